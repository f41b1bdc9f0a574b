#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/CollisionDecoder.h"
#include "report/LoadHost.h"
#include "report/OrderedRuns.h"

// The report formatted on several threads: a first walk cuts the records
// into runs, each run is formatted by whichever thread is free, and the
// bytes go out in file order. The output is byte for byte what one walk
// through a ReportBuilder writes.
namespace brantel {

class FileReader;
class SurfaceValues;

// Where a run of records begins, as a first walk over the file found it.
struct RecordRun {
    std::uint64_t offset = 0;        // of the first record's tag
    std::int32_t recordsBefore = 0;  // records in the runs before
};

// Cuts the records a walk meets into runs of about `runBytes` of file each.
class RunPlan {
public:
    // A few hundred kilobytes of file: many runs to share out, each worth
    // more than the hand-over between threads.
    static constexpr std::uint64_t kRunBytes = 256 * 1024;

    explicit RunPlan(std::uint64_t runBytes = kRunBytes) noexcept : runBytes_(runBytes) {}
    void recordStart(const RecordStart& record) {
        if (runs_.empty() || record.offset - runs_.back().offset >= runBytes_) {
            runs_.push_back({record.offset, record.index - 1});
        }
    }
    const std::vector<RecordRun>& runs() const noexcept { return runs_; }

private:
    std::uint64_t runBytes_;
    std::vector<RecordRun> runs_;
};

// What every run is formatted with.
struct ReportFormat {
    SectionOptions sections;
    int languageIndex = 0;
    char decimalSeparator = ',';

    bool operator==(const ReportFormat&) const = default;
};

struct ParallelReportResult {
    WalkResult walk;                     // how the walk over all runs ended
    std::int32_t records = 0;            // records formatted, as one walk would count them
    std::optional<std::string> failure;  // what a run threw (a header it cannot print, no memory)
    bool outputFailed = false;
};

// Threads worth starting on this machine, at least 1.
unsigned ReportThreads() noexcept;

// Formats the records of `file` from runs[0] on with the report's walk rules.
// `values`, when given, gathers the surface values in order of first
// appearance. With no runs, the walk starts at the reader's position 0.
ParallelReportResult FormatReportInParallel(FileReader& file, std::span<const RecordRun> runs,
                                            const ReportFormat& format, SurfaceValues* values, OrderedSink& sink,
                                            unsigned threads);

}  // namespace brantel
