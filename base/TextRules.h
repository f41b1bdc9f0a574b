#pragma once

#include <string_view>

// The program's rules for 8-bit text.
namespace brantel {

// ASCII a-z become A-Z; every other byte stays, letters with diacritics included.
inline unsigned char UpperAscii(unsigned char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// Whether trimming (dropping every byte of value 32 or less from both ends)
// leaves nothing.
inline bool IsBlank(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > ' ') return false;
    }
    return true;
}

}  // namespace brantel
