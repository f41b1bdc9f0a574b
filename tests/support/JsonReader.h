/*
 * A recursive descent parser that builds a JsonValue tree in one forward pass. Parse starts a
 * reader at offset 0, and value() picks the branch from the next character, calling itself for
 * array items and object members. Each parsing step leaves the shared cursor just past what it
 * consumed, and blanks are skipped between tokens, not inside them. The first error throws, so a
 * caller never gets a partial tree.
 */
#pragma once

// A strict reader of RFC 8259 JSON for tests and fuzzing: anything the
// grammar does not allow is an error, including malformed UTF-8. Numbers keep
// their text, so a float can be read back bit for bit.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brantel::testing {

// Declared ahead because the two types contain each other: JsonValue holds a vector of members,
// and a member holds a JsonValue directly.
struct JsonMember;

// kind tells which of the other fields has meaning; the rest keep their defaults.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a number's text or a string's decoded UTF-8
    std::vector<JsonValue> items;
    // In the order of the text, with repeated names kept.
    std::vector<JsonMember> members;

    const JsonValue* find(std::string_view key) const;
    const JsonValue& at(std::string_view key) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// The first of several equal names wins. A value that is not an object has no members, so it gives
// null. The pointer is into this value and lives no longer than it.
inline const JsonValue* JsonValue::find(std::string_view key) const {
    for (const JsonMember& member : members) {
        if (member.name == key) return &member.value;
    }
    return nullptr;
}

inline const JsonValue& JsonValue::at(std::string_view key) const {
    const JsonValue* v = find(key);
    if (!v) throw std::runtime_error("no key " + std::string(key));
    return *v;
}

class JsonReader {
public:
    // Throws std::runtime_error with the offset of the first error.
    static JsonValue Parse(std::string_view text) {
        JsonReader reader(text);
        reader.blank();
        JsonValue value = reader.value(0);
        reader.blank();
        // Without this test, "1 2" would pass as 1.
        if (reader.at_ != text.size()) reader.fail("text after the value");
        return value;
    }

private:
    explicit JsonReader(std::string_view text) : s_(text) {}

    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error(std::string(what) + " at offset " + std::to_string(at_));
    }
    bool more() const { return at_ < s_.size(); }
    // The '\0' at the end matches no token, so callers need no separate end test; string() uses
    // more() to tell the end from a real zero byte.
    char peek() const { return more() ? s_[at_] : '\0'; }
    void blank() {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
    }
    void expect(char c) {
        if (peek() != c) fail("unexpected character");
        ++at_;
    }
    // Moves the cursor only on a full match, so a failed try can be followed by another.
    bool word(std::string_view w) {
        if (s_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    JsonValue value(int depth) {
        // Bounds the recursion, and with it the stack, on hostile nesting. The outermost value has
        // depth 0, so depth 64 still parses and 65 fails.
        if (depth > 64) fail("nested too deep");
        JsonValue v;
        const char c = peek();
        if (c == '{') {
            v.kind = JsonValue::Kind::Object;
            ++at_;
            blank();
            // Empty objects are accepted only here; after a comma the loop demands another key, so
            // {"a":1,} fails.
            if (peek() == '}') { ++at_; return v; }
            for (;;) {
                blank();
                if (peek() != '"') fail("object key expected");
                std::string key = string();
                blank();
                expect(':');
                blank();
                JsonValue item = value(depth + 1);
                v.members.push_back({std::move(key), std::move(item)});
                blank();
                if (peek() == ',') { ++at_; continue; }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = JsonValue::Kind::Array;
            ++at_;
            blank();
            if (peek() == ']') { ++at_; return v; }
            for (;;) {
                blank();
                // After a comma a value must follow: in [1,] the ']' falls through to number(),
                // which rejects it.
                v.items.push_back(value(depth + 1));
                blank();
                if (peek() == ',') { ++at_; continue; }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            v.text = string();
            return v;
        }
        // kind is already Null. Letters after the word, as in "nullx", are left for the caller,
        // which finds no comma, bracket or end there.
        if (word("null")) return v;
        if (word("true") || word("false")) {
            v.kind = JsonValue::Kind::Bool;
            // The cursor is past the word, whose last two letters are "ue" for true and "se" for
            // false.
            v.boolean = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
            return v;
        }
        // Whatever matched nothing above lands here, so a stray character is reported as "number
        // expected".
        v.kind = JsonValue::Kind::Number;
        v.text = number();
        return v;
    }

    std::string number() {
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (peek() >= '0' && peek() <= '9') ++at_;
            return at_ - from;
        };
        if (peek() == '-') ++at_;
        // A leading zero stands alone: "01" ends after the 0, and the caller then rejects the 1.
        if (peek() == '0') {
            ++at_;
        } else if (digits() == 0) {
            fail("number expected");
        }
        if (peek() == '.') {
            ++at_;
            if (digits() == 0) fail("digits after the point expected");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') ++at_;
            if (digits() == 0) fail("exponent digits expected");
        }
        return std::string(s_.substr(start, at_ - start));
    }

    unsigned hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            // Steps before the check, so an error offset is one past the bad digit.
            ++at_;
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else fail("hex digit expected");
        }
        return v;
    }

    // Expects a code point that is not a surrogate; string() sees to that. For example, U+20AC
    // becomes E2 82 AC.
    static void putUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Length of a well-formed UTF-8 sequence at the position, else an error.
    std::size_t utf8Length() {
        // Past the end this reads 0, which is no continuation byte, so a sequence cut short fails
        // like a malformed one.
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(at_ + i < s_.size() ? s_[at_ + i] : 0); };
        const unsigned char b0 = b(0);
        std::size_t n = 0;
        // Range of the second byte, narrowed for four lead bytes: E0 and F0 raise lo to refuse
        // overlong forms, ED lowers hi to refuse surrogates, and F4 lowers it to stop at U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
        else if (b0 >= 0xE0 && b0 <= 0xEF) { n = 3; if (b0 == 0xE0) lo = 0xA0; if (b0 == 0xED) hi = 0x9F; }
        else if (b0 >= 0xF0 && b0 <= 0xF4) { n = 4; if (b0 == 0xF0) lo = 0x90; if (b0 == 0xF4) hi = 0x8F; }
        else fail("malformed UTF-8");
        if (b(1) < lo || b(1) > hi) fail("malformed UTF-8");
        for (std::size_t i = 2; i < n; ++i) {
            if (b(i) < 0x80 || b(i) > 0xBF) fail("malformed UTF-8");
        }
        return n;
    }

    // Serves both keys and values. Escapes are decoded, other bytes are copied as they are, and
    // the cursor ends past the closing quote.
    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            if (!more()) fail("unterminated string");
            const auto c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') { ++at_; return out; }
            if (c < 0x20) fail("control character in a string");
            if (c >= 0x80) {
                const std::size_t n = utf8Length();
                out.append(s_.substr(at_, n));
                at_ += n;
                continue;
            }
            ++at_;
            if (c != '\\') { out += static_cast<char>(c); continue; }
            const char e = peek();
            ++at_;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    char32_t u = hex4();
                    // Characters above U+FFFF come as two escapes that must adjoin: D83D then DE00
                    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    if (u >= 0xD800 && u <= 0xDBFF) {
                        if (!word("\\u")) fail("lone high surrogate");
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) fail("bad low surrogate");
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    } else if (u >= 0xDC00 && u <= 0xDFFF) {
                        fail("lone low surrogate");
                    }
                    putUtf8(out, u);
                    break;
                }
                default: fail("bad escape");
            }
        }
    }

    // A view of the caller's text, needed only during Parse; the tree owns copies of its strings.
    std::string_view s_;
    std::size_t at_ = 0;
};

}  // namespace brantel::testing
