#pragma once

#include <string_view>

#include "make/MadeRecord.h"

namespace brantel {

class ByteInput;

// Reads the records of a JSON document as `brantel-report --format json`
// writes it, one record at a time, and hands each to `target`: memory is
// bounded by the largest record, not the document. Keys may come in any
// order; unknown keys are passed over. A record without "size" or without
// its bounds ("radius", "center", "minimum", "maximum") gets them computed;
// without "counts" its counts are the elements listed. Throws MakeFailure.
void ReadJsonRecords(ByteInput& in, std::string_view file, RecordTarget& target, MakeMessages& messages);

}  // namespace brantel
