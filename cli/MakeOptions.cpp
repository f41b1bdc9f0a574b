/*
 * Turns the argument list into a MakeOptions, or into a one-line error and no options.
 * ParseMakeOptions walks the arguments with an ArgumentCursor, and the helpers ParseU32 and
 * ParseId check numeric values strictly. No file is opened here: paths are only stored, and inputs
 * keep their order on the command line.
 */
#include "cli/MakeOptions.h"

#include <charconv>

#include "cli/ArgumentCursor.h"

namespace brantel {

// The extern declaration in the header gives this constant external linkage; without it a
// namespace-level const would be visible in this file only.
const char* const kMakeUsage =
    "Usage: brantel-make [OPTION]... -o OUT.col INPUT...\n"
    "Write a collision file made from the INPUTs, their records in order: collision\n"
    "files, JSON documents as 'brantel-report --format json' writes them, and 3D\n"
    "models (OBJ, STL, PLY, glTF, COLLADA, FBX, 3DS and more). - reads standard\n"
    "input (a collision file or JSON). Without -o the file goes to standard output,\n"
    "which must not be a terminal.\n"
    "\n"
    "  -o FILE                  write to FILE, replaced only once complete\n"
    "  --repair                 mend what 'brantel-report --check' finds, each change\n"
    "                           reported on standard error\n"
    "  --one-record NAME        a model's objects as one record named NAME\n"
    "  --surface N              surface value of model faces whose material names\n"
    "                           none (default 0)\n"
    "  --surface-map FILE       'material = value' lines for model materials\n"
    "  --id A,B,C,D             the four id bytes of records made from models\n"
    "                           (default 0,0,0,0)\n"
    "  --help                   show this help and exit\n"
    "  --version                show the version and exit\n"
    "\n"
    "A model material named surface_N or N gives its faces the surface value N.\n"
    "Warnings go to standard error as FILE:OFFSET: INDEX 'NAME': WHERE: WHAT lines.\n"
    "Exit status: 0 written, 2 nothing written (the message says why), 64 usage error.\n";

namespace {

// Accepts decimal digits alone, and all of the text must be used: "12x" stops early and fails, as
// do "", "+1", "-1" and "4294967296", which overflows. After a failure value may still have
// changed ("12x" leaves 12), so callers must drop it.
bool ParseU32(const std::string& text, std::uint32_t& value) {
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && at == text.data() + text.size();
}

// Needs exactly four fields of 0 to 255. For "1,2,3,4" the fields start at 0, 2, 4 and 6, and
// start ends at 8, one past the size of 7. "1,2,3" fails for want of a third comma. Bytes before a
// bad field are already stored in id by then.
bool ParseId(const std::string& text, std::array<std::uint8_t, 4>& id) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The last field runs to the end of the text instead of to a comma, so a fifth value stays
        // inside it ("4,5") and ParseU32 refuses it.
        const std::size_t comma = i < 3 ? text.find(',', start) : text.size();
        if (comma == std::string::npos) return false;
        std::uint32_t value = 0;
        if (!ParseU32(text.substr(start, comma - start), value) || value > 255) return false;
        id[i] = static_cast<std::uint8_t>(value);
        start = comma + 1;
    }
    return start == text.size() + 1;
}

}  // namespace

std::optional<MakeOptions> ParseMakeOptions(const std::vector<std::string>& args, std::string& error) {
    MakeOptions options;
    // Sets the error and yields the empty result in one expression, so each refusal below is a
    // single return.
    auto fail = [&](std::string message) -> std::optional<MakeOptions> {
        error = std::move(message);
        return std::nullopt;
    };
    ArgumentCursor cursor(args);
    while (cursor.next()) {
        const std::string& name = cursor.name();
        if (cursor.isOperand()) {
            options.inputs.push_back(cursor.argument());
        } else if (name == "--help" || name == "-h") {
            // Help and version return at once, skipping the later arguments and the check for
            // inputs.
            options.action = MakeOptions::Action::Help;
            return options;
        } else if (name == "--version") {
            options.action = MakeOptions::Action::Version;
            return options;
        } else if (name == "-o" || name == "--output") {
            const auto path = cursor.value();
            if (!path || path->empty()) return fail("option '-o' needs a file name");
            // A repeated option overwrites the earlier value; only inputs accumulate.
            options.outputPath = *path;
        } else if (cursor.isFlag("--repair")) {
            options.repair = true;
        } else if (name == "--one-record") {
            const auto record = cursor.value();
            // Unlike the file name options, this one lets an empty value through: only a missing
            // one is an error.
            if (!record) return fail("option '--one-record' needs a name");
            options.model.oneRecord = *record;
        } else if (name == "--surface") {
            const auto surface = cursor.value();
            // Parses straight into the options; a partly read number does no harm because fail()
            // discards them all.
            if (!surface || !ParseU32(*surface, options.model.defaultSurface)) {
                return fail("option '--surface' needs a value from 0 to 4294967295");
            }
        } else if (name == "--surface-map") {
            const auto path = cursor.value();
            if (!path || path->empty()) return fail("option '--surface-map' needs a file name");
            // Only the path is kept; the map itself is read when the command runs.
            options.surfaceMapPath = *path;
        } else if (name == "--id") {
            const auto id = cursor.value();
            if (!id || !ParseId(*id, options.model.id)) return fail("option '--id' needs four bytes A,B,C,D (0 to 255)");
        } else {
            return fail("unknown option '" + name + "'");
        }
    }
    // Checked after the loop because inputs may stand before, between or after the options.
    if (options.inputs.empty()) return fail("no INPUT given");
    return options;
}

}  // namespace brantel
