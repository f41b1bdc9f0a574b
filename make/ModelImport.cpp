/*
 * Loads the model import module the first time a model is imported and forwards the work to it
 * through a struct holding a version and a function pointer. ImportModel takes the load result
 * shared by the whole process and either passes its arguments on or throws MakeFailure with the
 * reason the load left. Matching by name uses the compiled-in pattern list alone, so it works
 * without the module. ReadSurfaceMap parses text on its own, with SurfaceNumber judging each
 * value.
 */
#include "make/ModelImport.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <fstream>

#include "base/Paths.h"
#include "make/ModelImporter.h"

namespace brantel {
namespace {

// The module beside an installed program (bin/../lib/.../brantel), else the
// one this build made. Loaded once, never unloaded.
struct LoadedImporter {
    const ModelImporter* importer = nullptr;
    std::string error;  // why there is none
};

std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
    // counts as failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return FolderOf(path);
}

LoadedImporter Load() {
    std::vector<std::string> candidates;
    if (const std::string folder = ProgramFolder(); !folder.empty()) {
        candidates.push_back(folder + "/" BRANTEL_MODEL_IMPORT_FROM_BINDIR "/" BRANTEL_MODEL_IMPORT_NAME);
    }
    candidates.emplace_back(BRANTEL_MODEL_IMPORT_BUILT);
    for (const std::string& path : candidates) {
        // Only an absent file moves the search on. A module that exists but cannot be used ends it
        // with its own error, and the next candidate is not tried.
        if (!IsExistingFile(path)) continue;
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            return {nullptr, path + ": " + (why ? why : "cannot be loaded")};
        }
        void* entry = ::dlsym(handle, kModelImporterEntry);
        if (!entry) return {nullptr, path + ": no " + kModelImporterEntry};
        const ModelImporter* importer = std::bit_cast<const ModelImporter* (*)()>(entry)();
        // The version is compared before importModel is called, because that call passes C++ types
        // whose layout both sides must share.
        if (!importer || importer->version != kModelImporterVersion) {
            return {nullptr, path + ": from another build of this program"};
        }
        return {importer, {}};
    }
    // The built path is added unconditionally, so front() has an element even when the program's
    // folder is unknown.
    return {nullptr, "not found at " + candidates.front() + (candidates.size() > 1 ? " or " + candidates.back() : "")};
}

const LoadedImporter& Importer() {
    // A failed load is kept as well: later calls report the same error without searching again.
    static const LoadedImporter loaded = Load();
    return loaded;
}

constexpr std::string_view kModelPatterns[] = {
#include "make/ModelPatterns.inc"
};

}  // namespace

std::optional<std::uint32_t> SurfaceNumber(std::string_view text) {
    std::uint32_t value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12a" stops at the 'a' and is refused, as are "-1", " 7"
    // and 4294967296, which exceeds 32 bits.
    if (error != std::errc{} || at != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

bool IsModelFile(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    // ASCII only, whatever the locale: the patterns are.
    std::string pattern(1, '*');
    // Copying starts at the last dot, so "a.b.OBJ" becomes "*.obj".
    for (std::size_t i = dot; i < path.size(); ++i) {
        const char c = path[i];
        pattern += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return std::find(std::begin(kModelPatterns), std::end(kModelPatterns), pattern) != std::end(kModelPatterns);
}

void ImportModel(const std::string& path, const ModelOptions& options, RecordTarget& target, MakeMessages& messages,
                 WorkControl* control) {
    const LoadedImporter& loaded = Importer();
    if (!loaded.importer) {
        MadeRecord none;
        throw MakeFailure(path, RecordProblem(none, 0, "model", "cannot be read: the model import module is missing (" +
                                                                    loaded.error + ")"));
    }
    loaded.importer->importModel(path, options, target, messages, control);
}

std::vector<std::string> ModelFilePatterns() {
    return {std::begin(kModelPatterns), std::end(kModelPatterns)};
}

std::map<std::string, std::uint32_t> ReadSurfaceMap(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw Failure("Cannot open file " + path);
    std::map<std::string, std::uint32_t> map;
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        // The cut comes before any parsing, so a material name cannot contain '#'.
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        const auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
            return s;
        };
        if (trim(line).empty()) continue;
        // The last '=' divides the line, so a name may contain one: "a=b = 7" maps "a=b" to 7.
        const std::size_t eq = line.rfind('=');
        const auto value = eq == std::string::npos ? std::nullopt : SurfaceNumber(trim(std::string_view(line).substr(eq + 1)));
        const std::string_view name = eq == std::string::npos ? std::string_view() : trim(std::string_view(line).substr(0, eq));
        if (!value || name.empty()) {
            throw Failure(path + ":" + std::to_string(number) + ": 'material name = surface value' expected");
        }
        // A name given twice keeps its last value.
        map[std::string(name)] = *value;
    }
    return map;
}

}  // namespace brantel
