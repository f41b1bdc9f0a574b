/*
 * Turns the bytes of a ByteInput into JSON tokens, one per call of next(). stack_ holds the open
 * containers, and with first_, afterKey_ and done_ it decides which token may come next; value()
 * then picks the reader for a value by its first byte. Strings and numbers end up in text_, which
 * the next one overwrites, so a caller uses text() before asking for more. Syntax errors leave as
 * JsonError, with the token's start from fail() or the current read position from failHere().
 */
#include "make/JsonPull.h"

#include "base/DataText.h"
#include "make/ByteInput.h"

namespace brantel {

void JsonPull::fail(const std::string& what) const { throw JsonError(offset_, what); }
void JsonPull::failHere(const std::string& what) const { throw JsonError(in_.offset(), what); }

// Returns the next byte that is no blank without consuming it, or -1 at the end. A run of blanks
// that fills the buffered bytes makes the loop fetch more.
int JsonPull::skipBlanks() {
    for (;;) {
        const std::string_view bytes = in_.ready();
        if (bytes.empty()) return -1;
        std::size_t n = 0;
        while (n < bytes.size() && (bytes[n] == ' ' || bytes[n] == '\n' || bytes[n] == '\t' || bytes[n] == '\r')) ++n;
        in_.skip(n);
        if (n < bytes.size()) return static_cast<unsigned char>(bytes[n]);
    }
}

void JsonPull::push(Container c) {
    // Checked before pushing, so 256 open containers are accepted and the 257th fails.
    if (stack_.size() >= kMaxDepth) fail("JSON nested too deeply");
    stack_.push_back(c);
    first_ = true;
}

JsonPull::Token JsonPull::next() {
    int c = skipBlanks();
    offset_ = in_.offset();
    if (stack_.empty()) {
        if (!done_) {
            if (c < 0) fail("the JSON document is empty");
            in_.get();
            done_ = true;  // set before value(): a container pushes on top
            return value(c);
        }
        if (c >= 0) fail("text after the end of the JSON document");
        return Token::End;
    }
    if (afterKey_) {
        // Cleared before value(), because a container opened there starts with a key or element of
        // its own.
        afterKey_ = false;
        if (c < 0) fail("the JSON document ends too early");
        in_.get();
        return value(c);
    }
    const Container inside = stack_.back();
    const int close = inside == Container::Object ? '}' : ']';
    if (c == close) {
        in_.get();
        stack_.pop_back();
        // The closed container was itself an item of the one around it, so a comma or a close must
        // follow there.
        first_ = false;
        return inside == Container::Object ? Token::EndObject : Token::EndArray;
    }
    if (!first_) {
        if (c != ',') fail(c < 0 ? "the JSON document ends too early" : "',' or the container's end expected");
        in_.get();
        // After the comma the close is no longer looked for, so [1,] fails in value() and {"a":1,}
        // fails for want of a key.
        c = skipBlanks();
        offset_ = in_.offset();
    }
    first_ = false;
    if (inside == Container::Object) {
        if (c != '"') fail("a key in quotes expected");
        in_.get();
        readString();
        if (skipBlanks() != ':') failHere("':' expected after a key");
        in_.get();
        afterKey_ = true;
        return Token::Key;
    }
    if (c < 0) fail("the JSON document ends too early");
    in_.get();
    return value(c);
}

JsonPull::Token JsonPull::value(int c) {
    switch (c) {
        case '{': push(Container::Object); return Token::BeginObject;
        case '[': push(Container::Array); return Token::BeginArray;
        case '"': readString(); return Token::String;
        case 't': literal("rue"); return Token::True;
        case 'f': literal("alse"); return Token::False;
        case 'n': literal("ull"); return Token::Null;
        default: break;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        readNumber(c);
        return Token::Number;
    }
    fail("a JSON value expected");
}

void JsonPull::skipValue(Token first) {
    // A key's value is still unread; a scalar value is complete once next() has returned it.
    if (first == Token::Key) first = next();
    if (first != Token::BeginObject && first != Token::BeginArray) return;
    // The container just opened is already counted in depth, so the loop ends when its own closing
    // token pops it; nested ones only bring the stack back to depth. For [[1],2] at the top level
    // depth is 1: the inner array goes to 2 and back to 1, and the outer close gives 0.
    const std::size_t depth = stack_.size();
    while (stack_.size() >= depth) next();
}

void JsonPull::expect(Token wanted, const char* what) {
    if (next() != wanted) fail(std::string(what) + " expected");
}

void JsonPull::literal(std::string_view word) {
    for (const char w : word) {
        if (in_.get() != w) fail("a JSON value expected");
    }
}

// Gathers four digits from the highest down: 00e9 gives 0, 0, 14, 233.
std::uint32_t JsonPull::readHex4() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = in_.get();
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) failHere("four hex digits expected after \\u");
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
}

void JsonPull::readString() {
    text_.clear();
    for (;;) {
        // Plain runs straight from the buffer; escapes and the buffer's end
        // one byte at a time.
        const std::string_view bytes = in_.ready();
        std::size_t n = 0;
        while (n < bytes.size() && bytes[n] != '"' && bytes[n] != '\\' &&
               static_cast<unsigned char>(bytes[n]) >= 0x20) {
            ++n;
        }
        if (text_.size() + n > kMaxText) fail("a string longer than 1 MiB");
        text_.append(bytes.data(), n);
        in_.skip(n);
        // The run stopped at a quote, a backslash, a control character or merely the buffer's end;
        // in the last case this byte is the first of the next buffer and can be an ordinary one,
        // which is added below.
        const int c = in_.get();
        if (c < 0) fail("a string without its closing quote");
        if (c == '"') return;
        if (text_.size() >= kMaxText) fail("a string longer than 1 MiB");
        if (c < 0x20) failHere("a control character in a string");
        if (c != '\\') {
            // UTF-8 is checked where the text is used (names are converted).
            text_ += static_cast<char>(c);
            continue;
        }
        const int e = in_.get();
        switch (e) {
            case '"': text_ += '"'; break;
            case '\\': text_ += '\\'; break;
            case '/': text_ += '/'; break;
            case 'b': text_ += '\b'; break;
            case 'f': text_ += '\f'; break;
            case 'n': text_ += '\n'; break;
            case 'r': text_ += '\r'; break;
            case 't': text_ += '\t'; break;
            case 'u': {
                std::uint32_t code = readHex4();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (in_.get() != '\\' || in_.get() != 'u') failHere("a lone surrogate in a string");
                    const std::uint32_t low = readHex4();
                    if (low < 0xDC00 || low > 0xDFFF) failHere("a lone surrogate in a string");
                    // Each half of the pair gives ten bits: D83D and DE00 become 10000 + F400 +
                    // 200 = 1F600 in hex.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    failHere("a lone surrogate in a string");
                }
                char utf8[kUtf8PerCodePointMax];
                text_.append(utf8, FormatUtf8(utf8, code));
                break;
            }
            default: failHere("an unknown escape in a string");
        }
    }
}

void JsonPull::readNumber(int first) {
    text_.assign(1, static_cast<char>(first));
    // The usual case: the whole number lies in the buffer; its grammar is
    // checked below as it is read again from text_.
    const std::string_view bytes = in_.ready();
    const auto numberByte = [](char b) {
        return (b >= '0' && b <= '9') || b == '.' || b == 'e' || b == 'E' || b == '+' || b == '-';
    };
    std::size_t length = 0;
    while (length < bytes.size() && numberByte(bytes[length])) ++length;
    // The run must end inside the buffer, or the number might go on in the next one. Otherwise,
    // and for 64 bytes or more, the code below reads byte by byte.
    if (length < bytes.size() && length < 64) {
        text_.append(bytes.data(), length);
        in_.skip(length);
        checkNumber();
        return;
    }
    const auto digits = [this] {
        std::size_t n = 0;
        for (int c = in_.peek(); c >= '0' && c <= '9'; c = in_.peek(), ++n) {
            if (text_.size() >= kMaxText) fail("a number longer than 1 MiB");
            text_ += static_cast<char>(in_.get());
        }
        return n;
    };
    int lead = first;
    if (first == '-') {
        lead = in_.peek();
        if (lead < '0' || lead > '9') fail("a digit expected after '-'");
        text_ += static_cast<char>(in_.get());
    }
    // A lead of 0 ends the whole part, so 0.5 passes and 05 fails.
    if (lead != '0') digits();
    else if (const int c = in_.peek(); c >= '0' && c <= '9') fail("a number with a leading zero");
    if (in_.peek() == '.') {
        text_ += static_cast<char>(in_.get());
        if (digits() == 0) fail("a digit expected after '.'");
    }
    if (in_.peek() == 'e' || in_.peek() == 'E') {
        text_ += static_cast<char>(in_.get());
        if (in_.peek() == '+' || in_.peek() == '-') text_ += static_cast<char>(in_.get());
        if (digits() == 0) fail("a digit expected in the exponent");
    }
}

// Applies the grammar to the copy in text_, cutting each part it accepts off the front of t. For
// -1.5e3 the sign, 1, .5 and e3 go in turn and nothing remains; for 1-2 the rest -2 is refused.
void JsonPull::checkNumber() const {
    std::string_view t = text_;
    const auto digits = [&t] {
        std::size_t n = 0;
        while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
        t.remove_prefix(n);
        return n;
    };
    if (!t.empty() && t[0] == '-') t.remove_prefix(1);
    if (t.empty() || t[0] < '0' || t[0] > '9') fail("a digit expected after '-'");
    if (t[0] == '0' && t.size() > 1 && t[1] >= '0' && t[1] <= '9') fail("a number with a leading zero");
    digits();
    if (!t.empty() && t[0] == '.') {
        t.remove_prefix(1);
        if (digits() == 0) fail("a digit expected after '.'");
    }
    if (!t.empty() && (t[0] == 'e' || t[0] == 'E')) {
        t.remove_prefix(1);
        if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
        if (digits() == 0) fail("a digit expected in the exponent");
    }
    if (!t.empty()) fail("a number that does not end where it should");
}

}  // namespace brantel
