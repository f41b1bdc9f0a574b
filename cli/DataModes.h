#pragma once

#include <optional>
#include <string>

#include "cli/CliOptions.h"

// The modes of brantel-report that write data rather than the report:
// --format json, --format obj and --check.
namespace brantel {

// Takes the value of --format ("json", "obj") or "check" for --check into
// `output`; false with a one-line `error` for anything else, or for a second,
// different mode.
bool ParseDataMode(const std::optional<std::string>& mode, CliOptions::Output& output, std::string& error);

// What --help adds about the data modes.
extern const char* const kDataModesUsage;

// Runs the mode `options.output` names; returns the exit status.
int RunDataMode(const CliOptions& options);

}  // namespace brantel
