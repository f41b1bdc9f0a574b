#pragma once

#include <string>

#include "compare/RecordCompare.h"
#include "compare/RecordData.h"

// Compares two collision files record by record.
//
// Pairing: records pair by name, the k-th record of a name in the old file
// with the k-th of that name in the new one. Order: both files are walked in
// step. Where the records under the two cursors do not pair, an old record
// whose name has no partner left in the new file is removed, and listed
// there; otherwise a new record without partner in the old file is added;
// otherwise one of the two has moved: the one whose partner lies farther
// ahead, counted in records of the other file (the old one on a tie). A moved
// new record is listed at once; a moved old one when the walk reaches its
// partner in the new file. So the findings follow the new file's records,
// and a removed record stands right after the findings that came before the
// walk reached it in the old file: after its predecessor, when that one kept
// its place.
//
// Memory: two records at a time, plus the names and offsets of records read
// ahead of the walk or passed over: nothing while the files agree, the rest
// of a file when a record has no partner (it takes a full read to know).
namespace brantel {

class DiffSink {
public:
    // Both files are open: nothing comes before this when either cannot be read.
    virtual void filesOpened() {}
    virtual void removed(const RecordEntry& before) = 0;
    virtual void added(const RecordEntry& after) = 0;
    // A pair whose data differ (diff.any()) or whose place among the records
    // changed (moved), or both.
    virtual void changed(const RecordData& before, const RecordData& after, bool moved, const RecordDiff& diff) = 0;
    // Bytes after the last record that form no record, when the two files'
    // differ. A note: it does not make the files differ.
    virtual void trailingBytesDiffer(const TrailingBytes& before, const TrailingBytes& after) = 0;

protected:
    ~DiffSink() = default;
};

struct DiffResult {
    bool differ = false;  // any finding but a note
};

// Throws Failure("Cannot open file <path>") when either file cannot be read;
// nothing reaches the sink then.
DiffResult CompareCollisionFiles(const std::string& beforePath, const std::string& afterPath, DiffSink& sink);

}  // namespace brantel
