#pragma once

#include <optional>
#include <string>
#include <vector>

// brantel-report --diff OLD NEW: the comparison of two collision files.
namespace brantel {

struct DiffOptions {
    bool help = false;  // --help among the arguments: show the usage instead
    bool json = false;
    std::string beforePath, afterPath;
};

// True when the arguments ask for a comparison (--diff before any "--").
bool IsDiffCommand(const std::vector<std::string>& args);

// Parses the arguments after the program name. On a usage error returns
// nothing and sets `error` to a one-line description.
std::optional<DiffOptions> ParseDiffOptions(const std::vector<std::string>& args, std::string& error);

// Writes the findings to standard output. Exit status: 0 the files hold the
// same records in the same order with the same data, 1 they differ, 2 either
// cannot be read or the output cannot be written.
int RunDiff(const DiffOptions& options);

}  // namespace brantel
