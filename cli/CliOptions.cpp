/*
 * Turns the command line into a CliOptions, starting from defaults that the environment supplies.
 * ReadCliEnvironment takes the language and decimal separator from the locale; ParseCliOptions
 * copies them first, so an option given by the user overrides them. Arguments are read once from
 * left to right through an ArgumentCursor, and the first mistake ends the parse with a message in
 * `error`. Help and version requests end it early with success.
 */
#include "cli/CliOptions.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "cli/ArgumentCursor.h"
#include "cli/DataModes.h"
#include "locale/MessageCatalogue.h"

namespace brantel {

const char* const kCliUsage =
    "Usage: brantel-report [OPTION]... FILE\n"
    "  or:  brantel-report --diff [--format text|json] OLD NEW\n"
    "Write the report of the collision file FILE to standard output; with --diff,\n"
    "what changed from the collision file OLD to NEW. FILE may be a pipe; - reads\n"
    "standard input.\n"
    "\n"
    "  --lang de|en             language of the report (default: from the locale)\n"
    "  --no-spheres             leave out collision spheres\n"
    "  --no-boxes               leave out collision boxes\n"
    "  --no-vertex-face         leave out vertices and faces\n"
    "  --surface-summary        end the report with the distinct surface values\n"
    "  --decimal-separator C    decimal separator of numbers (default: from the locale)\n"
    "  -o FILE                  save the report (or the JSON or OBJ) to FILE instead\n"
    "  --format json|obj        write the records as JSON or Wavefront OBJ instead\n"
    "  --check                  list what is wrong with FILE instead\n"
    "  --diff OLD NEW           compare record by record; records pair by name, the\n"
    "                           k-th of a name in OLD with the k-th in NEW; one line\n"
    "                           per finding in NEW's order, a removed record where\n"
    "                           the walk through both files meets it in OLD\n"
    "  --format text|json       with --diff: lines (default) or one JSON document\n"
    "  --help                   show this help and exit\n"
    "  --version                show the version and exit\n"
    "\n"
    "Exit status: 0 complete report, 1 stopped at a bad record, 2 failed load,\n"
    "64 usage error; with --diff: 0 same records, 1 differences, 2 trouble.\n";

// A prefix test, so "de" and "de_DE.UTF-8" both count as German. Null, "C" and every other name
// give English.
int LanguageForLocale(const char* messageLocale) {
    return messageLocale && std::strncmp(messageLocale, "de", 2) == 0 ? kGerman : kEnglish;
}

CliEnvironment ReadCliEnvironment() {
    CliEnvironment environment;
    const char* messages = nullptr;
    // The first variable with a non-empty value decides, in the order POSIX gives them; one that
    // is set but empty is passed over. With LC_ALL empty and LANG=de_DE, the result is German.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            messages = value;
            break;
        }
    }
    environment.languageIndex = LanguageForLocale(messages);
    // An empty locale name makes setlocale read the environment. If that locale is not installed
    // the call fails and the default '.' stays.
    if (std::setlocale(LC_NUMERIC, "")) {
        const char* point = std::localeconv()->decimal_point;
        // A separator of more than one byte cannot stand in an 8-bit report.
        if (point && point[0] && !point[1]) environment.decimalSeparator = point[0];
    }
    // Back to "C" so that C library number formatting and parsing use '.' again whatever the
    // user's locale. The separator has to be copied before this, because localeconv's result may
    // change with the locale.
    std::setlocale(LC_NUMERIC, "C");
    return environment;
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args,
                                          const CliEnvironment& environment, std::string& error) {
    CliOptions options;
    options.languageIndex = environment.languageIndex;
    options.decimalSeparator = environment.decimalSeparator;
    bool haveInput = false;

    // Lets each error below be a single return statement: it stores the message and yields the
    // empty result.
    auto fail = [&](std::string message) -> std::optional<CliOptions> {
        error = std::move(message);
        return std::nullopt;
    };

    ArgumentCursor cursor(args);
    while (cursor.next()) {
        const std::string& name = cursor.name();
        // Operands are tested before any option name, so after "--" even "--help" is taken as the
        // input file.
        if (cursor.isOperand()) {
            if (haveInput) return fail("more than one FILE given");
            options.inputPath = cursor.argument();
            haveInput = true;
        } else if (name == "--help" || name == "-h") {
            // Returns at once: no FILE is needed and later arguments are not looked at. A mistake
            // further left has already been reported by then.
            options.action = CliOptions::Action::Help;
            return options;
        } else if (name == "--version") {
            options.action = CliOptions::Action::Version;
            return options;
        } else if (name == "--lang") {
            // value() may use up the next argument, so it is called once and its result kept. It
            // leaves the cursor's name_ alone, so `name` still holds this option.
            const auto lang = cursor.value();
            if (!lang) return fail("option '--lang' needs de or en");
            if (*lang == "de") {
                options.languageIndex = kGerman;
            } else if (*lang == "en") {
                options.languageIndex = kEnglish;
            } else {
                return fail("option '--lang' takes de or en, not '" + *lang + "'");
            }
        } else if (name == "--decimal-separator") {
            const auto separator = cursor.value();
            // The size is in bytes: a character that takes two bytes in UTF-8 is refused, and so
            // is the empty value of "--decimal-separator=".
            if (!separator || separator->size() != 1) {
                return fail("option '--decimal-separator' needs exactly one character");
            }
            options.decimalSeparator = (*separator)[0];
        } else if (name == "-o" || name == "--output") {
            // The cursor splits at '=' only for names that start with "--". "-o x" and
            // "--output=x" both work, while "-o=x" is a name of its own and ends as an unknown
            // option.
            const auto path = cursor.value();
            if (!path || path->empty()) return fail("option '-o' needs a file name");
            options.outputPath = *path;
        } else if (cursor.isFlag("--no-spheres")) {
            // isFlag is false when a value is attached, so "--no-spheres=1" falls through to the
            // unknown option error. The same holds for the other flags below.
            options.sections.showSpheres = false;
        } else if (cursor.isFlag("--no-boxes")) {
            options.sections.showBoxes = false;
        } else if (cursor.isFlag("--no-vertex-face")) {
            options.sections.showVertexFace = false;
        } else if (cursor.isFlag("--surface-summary")) {
            options.sections.surfaceSummary = true;
        } else if (name == "--format" || cursor.isFlag("--check")) {
            // --check takes no value, so its mode is supplied here and the next argument stays in
            // place; --format reads its mode from the cursor.
            const auto mode = name == "--check" ? std::optional<std::string>("check") : cursor.value();
            // ParseDataMode has already filled `error`, so this returns without going through
            // fail.
            if (!ParseDataMode(mode, options.output, error)) return std::nullopt;
        } else {
            return fail("unknown option '" + cursor.argument() + "'");
        }
    }
    // Checked after the loop, since FILE may stand before, between or after the options.
    if (!haveInput) return fail("no FILE given");
    return options;
}

}  // namespace brantel
