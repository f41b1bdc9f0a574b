/*
 * Converts between Windows-1252 bytes and QString. Decoding looks each byte up in a table built at
 * compile time; encoding converts one UTF-16 unit at a time.
 */
#include "ui/common/Windows1252.h"

#include <array>

#include "base/Windows1252.h"

namespace brantel {
namespace {

constexpr std::array<char16_t, 256> makeTable() {
    std::array<char16_t, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) table[b] = Windows1252ToUnicode(static_cast<std::uint8_t>(b));
    return table;
}

// The view converts whole screens of text: a table lookup beats the branch.
constexpr std::array<char16_t, 256> kTable = makeTable();

}  // namespace

QString decodeWindows1252(std::string_view bytes, LineBreaks breaks) {
    // The result is at most as long as the input, so it is sized once and cut to n at the end.
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* dest = out.data();
    qsizetype n = 0;
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        // With CrLfToLf, "a\r\nb" gives three characters from four bytes. The bound check keeps a
        // CR in last place from reading past the end.
        if (c == '\r' && breaks == LineBreaks::CrLfToLf && i + 1 < size && bytes[i + 1] == '\n') {
            dest[n++] = QLatin1Char('\n');
            ++i;
            continue;
        }
        dest[n++] = QChar(kTable[static_cast<std::uint8_t>(c)]);
    }
    out.truncate(n);
    return out;
}

std::string encodeWindows1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out.push_back(static_cast<char>(UnicodeToWindows1252(u).value_or('?')));
    }
    return out;
}

}  // namespace brantel
