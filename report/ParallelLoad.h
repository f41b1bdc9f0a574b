#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "format/CollisionDecoder.h"
#include "report/LoadHost.h"
#include "report/ParallelReport.h"

// A load's records formatted on several threads while the loading thread
// appends their lines to the report in file order, pumps the host's events
// between records, shows warnings where they arise and stops when asked: the
// report, the object index and the surface values come out as one walk on
// the loading thread makes them.
namespace brantel {

class ElementBytes;
class FileReader;
class ObjectIndex;
class ReportText;
class SurfaceValues;

struct ParallelLoadEnd {
    // True: the walk is over and `walk` says how it ended. False: the rest of
    // the file, from `offset` on, is for one walk on the loading thread (the
    // host changed what the report shows, or the file no longer matched the
    // first look at it).
    bool walked = false;
    WalkResult walk;
    std::uint64_t offset = 0;
    // Chunks the load made, reused as the loading thread gives them back: at
    // most chunksPerThread per formatting thread.
    std::size_t chunksMade = 0;
};

// How the work is cut up; tests make everything small to cut records apart.
struct ParallelLoadTuning {
    std::uint64_t runBytes = RunPlan::kRunBytes;  // of file per run
    // Of report per chunk: what the loading thread appends at a time. At
    // least two entries' worth. A chunk keeps the pages it once filled, so
    // many small chunks cost less than a few large ones for the same lead.
    std::size_t chunkBytes = 128 * 1024;
    // A chunk goes on at the first record end past this: chunks of whole
    // records, few enough to cost little to hand over.
    std::size_t handOnFrom = 64 * 1024;
    // Chunks filled ahead of the loading thread, per formatting thread: the
    // run being appended holds at most this many, the runs after it share
    // the rest. Enough for a later run of tiny records to get well ahead.
    std::size_t chunksPerThread = 8;
};

// Formats the records of `file` from its start with the report's walk rules,
// on `threads` formatting threads (at least 2 to be worth it). `records` is
// kept at the number of records appended so far, also when this throws: a
// header that cannot be printed throws Failure after its lines, as the walk
// on one thread does.
// With `elementBytes`, long runs of element lines go into the text as runs
// kept by reference (ElementRun) reading the file through it.
ParallelLoadEnd LoadRecordsInParallel(FileReader& file, ReportText& text, ObjectIndex& objects,
                                      SurfaceValues* values, LoadHost& host, unsigned threads,
                                      std::int32_t& records, const ParallelLoadTuning& tuning = {},
                                      const std::shared_ptr<const ElementBytes>& elementBytes = nullptr);

}  // namespace brantel
