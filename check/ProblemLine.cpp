#include <cstdio>

#include "base/DataText.h"
#include "check/Problem.h"

namespace brantel {

std::string ProblemLine(std::string_view file, const Problem& problem) {
    std::string line(file);
    line += ':';
    line += std::to_string(problem.offset);
    line += ": ";
    if (problem.record > 0) {
        line += std::to_string(problem.record);
        line += " '";
        // One problem, one line: nothing in a name may break it.
        for (const char c : Windows1252ToUtf8(problem.name)) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned{b});
                line += escaped;
            } else {
                if (c == '\'' || c == '\\') line += '\\';
                line += c;
            }
        }
        line += "': ";
    }
    line += problem.where;
    line += ": ";
    line += problem.text;
    return line;
}

}  // namespace brantel
