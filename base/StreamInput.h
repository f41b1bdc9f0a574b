#pragma once

#include <vector>

namespace brantel {

// Everything a pipe or socket delivers until its writer closes it, waiting for
// data as it comes (the descriptor is switched to blocking reads). A pipe with
// no writer at all ends at once. Appends to `bytes`; false on a read error.
bool ReadToEnd(int fd, std::vector<unsigned char>& bytes);

}  // namespace brantel
