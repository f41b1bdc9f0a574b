#include "cli/ReportStream.h"

#include <cstring>

namespace brantel {

std::int64_t BufferedLines::AddLine(std::string_view entry) {
    char* const room = out_.room(entry.size() + 2);
    if (entry.data() != room) std::memmove(room, entry.data(), entry.size());
    // Assembled in the room, or copied there: either way the CR LF follows.
    room[entry.size()] = '\r';
    room[entry.size() + 1] = '\n';
    out_.commit(room + entry.size() + 2);
    return 0;
}

}  // namespace brantel
