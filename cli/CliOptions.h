#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/CollisionLoader.h"

namespace brantel {

struct CliOptions {
    enum class Action { Report, Help, Version };
    Action action = Action::Report;
    // What a Report action writes: the report, or a mode of DataModes.h.
    enum class Output { Report, Json, Obj, Check };
    Output output = Output::Report;
    int languageIndex = 1;
    char decimalSeparator = '.';
    SectionOptions sections;
    std::optional<std::string> outputPath;
    std::string inputPath;
};

// Environment defaults, passed in so tests need not touch the real environment.
struct CliEnvironment {
    int languageIndex = 1;        // from LC_ALL, LC_MESSAGES, LANG
    char decimalSeparator = '.';  // from LC_NUMERIC
};

CliEnvironment ReadCliEnvironment();

// Parses the arguments after the program name. On a usage error returns
// nothing and sets `error` to a one-line description.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args,
                                          const CliEnvironment& environment, std::string& error);

// Language index for a message locale name: German for names starting "de".
int LanguageForLocale(const char* messageLocale);

extern const char* const kCliUsage;

}  // namespace brantel
