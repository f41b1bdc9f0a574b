#pragma once

#include <QChar>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Windows1252.h"

namespace brantel {

// The report is 8-bit text shown as Windows-1252 (base/Windows1252.h).
inline QChar windows1252Char(char byte) noexcept {
    return QChar(Windows1252ToUnicode(static_cast<std::uint8_t>(byte)));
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
