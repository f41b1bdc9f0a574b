#pragma once

#include <optional>
#include <string>
#include <vector>

#include "make/ModelImport.h"

namespace brantel {

struct MakeOptions {
    enum class Action { Make, Help, Version };
    Action action = Action::Make;
    std::optional<std::string> outputPath;
    bool repair = false;
    std::optional<std::string> surfaceMapPath;
    ModelOptions model;  // its surfaceMap is read from surfaceMapPath when running
    std::vector<std::string> inputs;
};

// Parses the arguments after the program name. On a usage error returns
// nothing and sets `error` to a one-line description.
std::optional<MakeOptions> ParseMakeOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kMakeUsage;

}  // namespace brantel
