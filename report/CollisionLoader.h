#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/LoadHost.h"
#include "report/ParallelLoad.h"
#include "report/ReportBuilder.h"
#include "report/Session.h"

namespace brantel {

enum class LoadOutcome {
    Complete,            // read to the end of the file
    StoppedAtBadRecord,  // a header that could not be read or lacked its tag
    Failed,              // could not open, or a failure the loader does not catch
    Stopped,             // the host asked to stop
};

struct LoadResult {
    LoadOutcome outcome = LoadOutcome::Complete;
    std::string failure;  // the failure's message when outcome is Failed
    std::int32_t records = 0;
};

// How the end of a walk ends a load: its outcome and, when it failed, the
// failure's message (records are not set).
LoadResult LoadResultOf(const WalkResult& walk);
// The decoder's rules for a report: a header it cannot print ends the walk.
WalkRules ReportWalkRules();

// When a load formats its records on several threads.
struct LoadThreading {
    unsigned threads = ReportThreads();
    // Smaller files load on one thread: the threads would cost more than they save.
    std::uint64_t fromBytes = std::uint64_t{4} << 20;
    ParallelLoadTuning tuning;
    // Long runs of element lines are kept by reference to the file, when it
    // can be leased, instead of as bytes (ElementRun).
    bool keepElementRuns = true;
};

// Builds the report of `currentFile` into `session` (the steps after the file
// was chosen and the caption set). Never throws for anything in the file.
LoadResult LoadCollisionFile(Session& session, const std::string& currentFile, LoadHost& host);
// The same for records read from `recordsFile` on behalf of `currentFile`
// (a 3D model turned into collision records): the report names
// `currentFile`, the bytes and objects are those of `recordsFile`.
LoadResult LoadCollisionFile(Session& session, const std::string& currentFile, const std::string& recordsFile,
                             LoadHost& host, const LoadThreading& threading = {});

}  // namespace brantel
