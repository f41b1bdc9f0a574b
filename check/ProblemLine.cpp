/*
 * Builds the one-line text of a problem by appending to a string that the caller owns. The
 * record's index and quoted name go in only when the problem belongs to a record; the place and
 * the description follow either way. ProblemLine does the same work into a fresh string.
 */
#include "base/DataText.h"
#include "check/Problem.h"
#include "format/CollisionFormat.h"
#include "report/NumberText.h"

namespace brantel {
namespace {

void AppendNumber(std::string& line, std::uint64_t value) {
    char digits[kUnsignedTextMax];
    line.append(digits, FormatUnsigned(digits, value));
}

}  // namespace

void AppendProblemLine(std::string& line, std::string_view file, const Problem& problem) {
    line += file;
    line += ':';
    AppendNumber(line, problem.offset);
    line += ": ";
    if (problem.record > 0) {
        AppendNumber(line, static_cast<std::uint64_t>(problem.record));
        line += " '";
        // One problem, one line: nothing in a name may break it. A name longer
        // than its field (a test's) is converted in pieces.
        char utf8[kNameFieldSize * kUtf8PerWindows1252Byte];
        // An empty name skips the loop and leaves just the two quotes. Cutting anywhere is
        // harmless, because each Windows-1252 byte is a whole character.
        for (std::string_view name = problem.name; !name.empty();) {
            const std::string_view piece = name.substr(0, kNameFieldSize);
            name.remove_prefix(piece.size());
            const char* end = Windows1252ToUtf8(utf8, piece);
            for (const char* at = utf8; at != end; ++at) {
                const char c = *at;
                const auto b = static_cast<unsigned char>(c);
                // Testing single bytes of UTF-8 is enough here: bytes of a multi-byte character
                // are all 0x80 or above, so they match neither this test nor the quote and
                // backslash below.
                if (b < 0x20 || b == 0x7F) {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    // A line feed, 0x0A, gives the high digit 0 and the low digit A, written as
                    // \x0A.
                    const char escaped[] = {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
                    line.append(escaped, sizeof escaped);
                } else {
                    if (c == '\'' || c == '\\') line += '\\';
                    line += c;
                }
            }
        }
        line += "': ";
    }
    line += problem.where;
    line += ": ";
    line += problem.text;
}

std::string ProblemLine(std::string_view file, const Problem& problem) {
    std::string line;
    AppendProblemLine(line, file, problem);
    return line;
}

}  // namespace brantel
