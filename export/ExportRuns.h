#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/BufferedOutput.h"
#include "format/CollisionDecoder.h"
#include "report/OrderedRuns.h"
#include "report/ParallelReport.h"

// What an export needs to be formatted on several threads: the runs a first
// walk finds, a reader per thread, and an ordered way out.
namespace brantel {

class FileReader;

// The runs of records from the reader's position on, found by a walk that
// skips every element; at least one run, starting there. The reader is left
// where it was.
std::vector<RecordRun> PlanExportRuns(FileReader& file, std::uint64_t runBytes);

// `file` and as many twins of it as can be made, `threads` readers at most.
std::vector<FileReader*> ExportReaders(FileReader& file, unsigned threads,
                                       std::vector<std::unique_ptr<FileReader>>& twins);

// The bytes of the runs, in order, into an output; no warnings.
class OrderedBufferedOutput final : public OrderedSink {
public:
    explicit OrderedBufferedOutput(BufferedOutput& out) noexcept : out_(out) {}
    bool write(std::string_view bytes) override {
        out_.writeThrough(bytes);  // a run's blocks: too large to be worth a copy
        return !out_.failed();
    }
    bool writeGathered(std::span<const std::string_view> pieces) override {
        out_.writeThrough(pieces);
        return !out_.failed();
    }
    void warn(std::string_view) override {}

private:
    BufferedOutput& out_;
};

// Records in run `run` (0: to the end of the walk).
inline std::int32_t RunRecordLimit(const std::vector<RecordRun>& runs, std::size_t run) noexcept {
    return run + 1 < runs.size() ? runs[run + 1].recordsBefore - runs[run].recordsBefore : 0;
}

// True when a run that is not the last ended exactly where the next begins,
// as the first walk found: else the file changed between the walks.
inline bool RunEndedAsPlanned(const std::vector<RecordRun>& runs, std::size_t run, const WalkResult& walk) noexcept {
    if (run + 1 == runs.size()) return true;
    return walk.end == WalkEnd::Stopped && walk.records == RunRecordLimit(runs, run) &&
           walk.endOffset == runs[run + 1].offset;
}

}  // namespace brantel
