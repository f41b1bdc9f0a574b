/*
 * Converts between Windows-1252 bytes and UTF-16 text. Decoding is one lookup per byte in a table
 * built at compile time; encoding passes equal codes straight through and searches the 32 special
 * entries for the rest. Those entries are all different, so a byte decoded without line break
 * conversion encodes back to itself.
 */
#include "Windows1252.h"

#include <array>

namespace brantel {
namespace {

// 0x80..0x9F; everything else is the Latin-1 code point of the byte.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

constexpr std::array<char16_t, 256> makeTable() {
    std::array<char16_t, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        table[b] = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : static_cast<char16_t>(b);
    }
    return table;
}

constexpr std::array<char16_t, 256> kTable = makeTable();

}  // namespace

char16_t windows1252ToUnicode(std::uint8_t byte) noexcept { return kTable[byte]; }

QString decodeWindows1252(std::string_view bytes, LineBreaks breaks) {
    // A byte yields at most one character, so this size suffices; truncate() later drops the tail
    // that was never filled.
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* dest = out.data();
    qsizetype n = 0;
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        // The bounds test comes before the look ahead, so a CR as the last byte is kept. "a\r\nb"
        // shrinks from four bytes to three characters.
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
        char byte = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = static_cast<char>(u);
        } else {
            for (std::size_t i = 0; i < kHighControls.size(); ++i) {
                if (kHighControls[i] == u) {
                    byte = static_cast<char>(0x80 + i);
                    break;
                }
            }
        }
        out.push_back(byte);
    }
    return out;
}

}  // namespace brantel
