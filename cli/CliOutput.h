#pragma once

#include <optional>
#include <string>
#include <string_view>

// What every mode of brantel-report shares: exit statuses, messages on
// standard error, data on standard output.
namespace brantel {

inline constexpr int kExitComplete = 0;
inline constexpr int kExitBadRecord = 1;  // a report that stopped at a bad record
inline constexpr int kExitFailed = 2;     // nothing usable; the output file is left as it was
inline constexpr int kExitUsage = 64;

// "brantel-report: <message>." on standard error, in the error box's form.
void PrintError(const std::string& message);

// All of `bytes` to standard output; false on a write error.
bool WriteStdout(std::string_view bytes);

// The path to read for a FILE argument: "-" is standard input, read through
// /dev/stdin (so the report names it so), like any other path.
std::string InputPathFor(const std::string& argument);

// A message when `output` names the same file as `input` (device and inode,
// so also through links), which writing would destroy before it is read.
std::optional<std::string> OutputOverInput(const std::string& input, const std::string& output);

}  // namespace brantel
