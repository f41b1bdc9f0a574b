// Four-byte inputs: a float bit pattern (little-endian) whose text must equal
// the exact reference with either separator. Other inputs: up to eight bytes
// fed to every number writer, which must stay within its maximum length and
// write only up to the end it returns.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "format/CollisionFormat.h"
#include "report/NumberText.h"
#include "support/ExactFloatText.h"

namespace {

constexpr char kUnwritten = '\x7F';

void Require(bool condition) {
    if (!condition) std::abort();
}

// The writer's text; aborts when it goes beyond `limit` or beyond its end.
template <typename Writer>
std::optional<std::string> Checked(std::size_t limit, Writer write) {
    std::array<char, 64> buffer;
    buffer.fill(kUnwritten);
    char* const end = write(buffer.data());
    const std::size_t length = end == nullptr ? 0 : static_cast<std::size_t>(end - buffer.data());
    Require(length <= limit);
    Require(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(length), buffer.end(),
                        [](char c) { return c == kUnwritten; }));
    if (end == nullptr) return std::nullopt;
    return std::string(buffer.data(), length);
}

void CheckFloat(std::uint32_t bits) {
    for (const char separator : {'.', ','}) {
        const auto text = Checked(brantel::kFloatTextMax, [&](char* out) {
            return brantel::FormatFloatBits(out, bits, separator);
        });
        Require(text == brantel::test::ExactFloatText(bits, separator));
    }
}

void CheckIntegers(const std::uint8_t* data, std::size_t size) {
    std::array<unsigned char, 8> bytes{};
    std::copy_n(data, std::min(size, bytes.size()), bytes.begin());
    const std::uint32_t low = brantel::readU32le(bytes.data());
    const std::uint64_t value = std::uint64_t{brantel::readU32le(bytes.data() + 4)} << 32 | low;
    const auto signedValue = static_cast<std::int64_t>(value);

    Require(Checked(brantel::kUnsignedTextMax, [&](char* out) { return brantel::FormatUnsigned(out, value); }) ==
            std::to_string(value));
    Require(Checked(brantel::kSignedTextMax, [&](char* out) { return brantel::FormatSigned(out, signedValue); }) ==
            std::to_string(signedValue));
    std::string index = std::to_string(low);
    if (index.size() < 3) index.insert(0, 3 - index.size(), '0');
    Require(Checked(brantel::kIndexTextMax, [&](char* out) { return brantel::FormatIndex(out, low); }) == index);
    const auto hex = Checked(brantel::kHexByteTextLength,
                             [&](char* out) { return brantel::FormatHexByte(out, bytes[0]); });
    Require(hex.has_value() && hex->size() == 2 && hex->find_first_not_of("0123456789ABCDEF") == std::string::npos &&
            std::stoul(*hex, nullptr, 16) == bytes[0]);
    Checked(brantel::kFloatTextMax, [&](char* out) { return brantel::FormatFloatBits(out, low, '.'); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 4) {
        CheckFloat(brantel::readU32le(data));
    } else {
        CheckIntegers(data, size);
    }
    return 0;
}
