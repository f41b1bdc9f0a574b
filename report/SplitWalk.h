#pragma once

#include <cstdint>

#include "format/CollisionDecoder.h"
#include "report/ParallelReport.h"

// The first walk of a large file in two halves at once. Nothing can be
// written before the first walk has counted every record, so while it runs
// the other cores have little to do; a second walker takes the back half.
// It starts at a record it finds past the middle, and its half is kept only
// when the first walk lands on that very record: a walk from a record's
// start depends on nothing before it. Otherwise the first walk goes on alone.
namespace brantel {

class FileReader;

struct SplitWalkTuning {
    std::uint64_t runBytes = RunPlan::kRunBytes;
    // Smaller files are walked whole: their walk costs less than a thread.
    std::uint64_t minBytes = std::uint64_t{16} << 20;
};

// Publishes the runs of `file` and returns the walk's end, as
// RunCutter(runs, sections, tuning.runBytes).walk(file) does; the runs may be
// cut elsewhere. The runs are closed however the walk ends.
WalkResult CutRunsInTwo(FileReader& file, PublishedRuns& runs, const SectionOptions& sections,
                        const SplitWalkTuning& tuning = {});

}  // namespace brantel
