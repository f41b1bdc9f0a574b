#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brantel {

class ByteInput;

// A JSON syntax error at a byte offset of the document.
class JsonError : public std::runtime_error {
public:
    JsonError(std::uint64_t offset, const std::string& what) : std::runtime_error(what), offset_(offset) {}
    std::uint64_t offset() const noexcept { return offset_; }

private:
    std::uint64_t offset_;
};

// A pull reader of RFC 8259 JSON: one token at a time, so a document of any
// size is read holding only the token at hand (plus the nesting). Strings are
// decoded to UTF-8; numbers keep their text, so that a float is read exactly
// by whoever takes it. Anything the grammar does not allow throws JsonError.
class JsonPull {
public:
    enum class Token : std::uint8_t {
        BeginObject, EndObject, BeginArray, EndArray,
        Key, String, Number, True, False, Null,
        End,  // the document is over and nothing but blanks follows
    };

    explicit JsonPull(ByteInput& in) : in_(in) {}

    Token next();
    // The key or string (decoded) or the number's text of the last token.
    std::string_view text() const noexcept { return text_; }
    // Where the last token began.
    std::uint64_t offset() const noexcept { return offset_; }
    // After a Key, or a token that begins a value: reads to the end of that value.
    void skipValue(Token first);
    // The next token, which must be `wanted`; `what` names it in the error.
    void expect(Token wanted, const char* what);

    // No string or number longer than this: the reader's memory stays bounded.
    static constexpr std::size_t kMaxText = std::size_t{1} << 20;
    static constexpr std::size_t kMaxDepth = 256;

private:
    enum class Container : std::uint8_t { Object, Array };

    int skipBlanks();
    [[noreturn]] void fail(const std::string& what) const;
    [[noreturn]] void failHere(const std::string& what) const;
    Token value(int c);
    void readString();
    std::uint32_t readHex4();
    void readNumber(int first);
    void checkNumber() const;
    void literal(std::string_view word);
    void push(Container c);

    ByteInput& in_;
    std::string text_;
    std::uint64_t offset_ = 0;
    std::vector<Container> stack_;
    bool first_ = true;   // nothing read yet in the innermost container
    bool done_ = false;   // the top-level value is complete
    bool afterKey_ = false;  // a key was read: its value comes next
};

}  // namespace brantel
