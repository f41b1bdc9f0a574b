#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/ParallelReport.h"

// The check on several threads: a first walk cuts the records into runs and
// finds, for each record whose name came before, the record that had it
// first; each run is checked by a FileCheck of its own on whichever thread is
// free, and the problem lines go out in file order. The lines are byte for
// byte those of one walk.
namespace brantel {

class BufferedOutput;
class FileReader;

// Writes a line for every problem in `file`, opened from `path` (which must
// give the same bytes again), from its start: AppendProblemLine's with
// `shownName`, each ended by "\n". One thread walks the file once; more
// check it in runs of about `runBytes` of file. Returns the number of
// problems; throws Failure when the file changed between the walks or a run
// could not be read.
std::uint64_t CheckFileToLines(FileReader& file, const std::string& path, std::string_view shownName,
                               BufferedOutput& out, unsigned threads, std::uint64_t runBytes = RunPlan::kRunBytes);

}  // namespace brantel
