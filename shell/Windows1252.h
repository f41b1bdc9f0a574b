#pragma once

#include <QChar>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace brantel {

// The report is 8-bit text shown as Windows-1252. The five bytes that code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their Latin-1 code point
// so that every byte decodes to exactly one character.
char16_t windows1252ToUnicode(std::uint8_t byte) noexcept;

inline QChar windows1252Char(char byte) noexcept {
    return QChar(windows1252ToUnicode(static_cast<std::uint8_t>(byte)));
}

enum class LineBreaks {
    Keep,       // every byte becomes one character
    CrLfToLf,   // a CR LF pair becomes "\n"; a lone CR or LF stays as it is
};

QString decodeWindows1252(std::string_view bytes, LineBreaks breaks = LineBreaks::Keep);

// The other way, for what the user types (a search text): characters the code
// page lacks become "?", which can then match only a "?".
std::string encodeWindows1252(const QString& text);

}  // namespace brantel
