#pragma once

#include "cli/CliOptions.h"

namespace brantel {

// The report of the input file on standard output or in the -o file; returns
// the exit status.
int RunReportCommand(const CliOptions& options);

}  // namespace brantel
