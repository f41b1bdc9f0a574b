#include "make/ObjExactNumbers.h"

#include <assimp/fast_atof.h>

#include <bit>
#include <charconv>
#include <fstream>
#include <unordered_set>

namespace brantel {
namespace {

constexpr FloatBits kAmbiguous = 0x7FC0DEADu;  // never a correction

// The library's reader throws its own error type, whose constructor the
// shared library does not export; the reader lets the caller name another.
struct NumberError {
    template <typename... Parts>
    explicit NumberError(Parts&&...) {}
};

// Calls `number` with each of the first three numbers of every "v" line.
template <typename Number>
void ForEachVertexNumber(const std::string& path, Number number) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line[0] != 'v' || (line[1] != ' ' && line[1] != '\t')) continue;
        std::size_t at = 1;
        for (int k = 0; k < 3; ++k) {
            at = line.find_first_not_of(" \t\r", at);
            if (at == std::string::npos) break;
            const std::size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
            number(std::string(line, at, end - at));
            at = end;
        }
    }
}

}  // namespace

ObjExactNumbers ObjExactNumbers::Read(const std::string& path) {
    ObjExactNumbers numbers;
    auto& map = numbers.corrections_;
    ForEachVertexNumber(path, [&map](const std::string& text) {
        float exact = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), exact);
        if (error != std::errc{} || end != text.data() + text.size()) return;
        float asRead = 0;
        try {
            // What the library's OBJ reader calls for every number.
            Assimp::fast_atoreal_move<float, NumberError>(text.c_str(), asRead);
        } catch (const NumberError&) {
            return;
        }
        const auto read = std::bit_cast<FloatBits>(asRead), named = std::bit_cast<FloatBits>(exact);
        if (read == named) return;
        const auto [at, isNew] = map.try_emplace(read, named);
        if (!isNew && at->second != named) at->second = kAmbiguous;
    });
    if (map.empty()) return numbers;
    // A value read wrongly from one text may be read rightly from another.
    ForEachVertexNumber(path, [&map](const std::string& text) {
        float exact = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), exact);
        if (error != std::errc{} || end != text.data() + text.size()) return;
        if (const auto at = map.find(std::bit_cast<FloatBits>(exact)); at != map.end()) at->second = kAmbiguous;
    });
    std::erase_if(map, [](const auto& entry) { return entry.second == kAmbiguous; });
    return numbers;
}

}  // namespace brantel
