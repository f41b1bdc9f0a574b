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

// "Cannot open file X" with why, where the reason can be found again
// ("Cannot open file X: No such file or directory"); any other message as it is.
std::string WithOpenReason(const std::string& message, const std::string& path);

// A text for a terminal: UTF-8 from the file's 8-bit names, with control
// characters as \xHH and "\" doubled, so no name can move the cursor, ring,
// or break the line.
std::string TerminalSafe(std::string_view text);

}  // namespace brantel
