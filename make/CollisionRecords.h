#pragma once

#include <string_view>

#include "make/MadeRecord.h"

namespace brantel {

class FileReader;

// Reads the records of a collision file one at a time (memory bounded by the
// largest record) and hands each to `target`; a record cut short by the end
// of the file comes marked truncated, with the elements it has. Bytes after
// the last record that do not form one are reported as a warning and left out.
void ReadCollisionRecords(FileReader& file, std::string_view name, RecordTarget& target, MakeMessages& messages);

}  // namespace brantel
