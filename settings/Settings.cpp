/*
 * Finds, reads and rewrites the INI file that keeps the language number, the last folder and the
 * geometry window's placement. DefaultSettingsPlace picks the path from the environment, and the
 * load and save functions take the result, so they share no state but the file itself. A load
 * parses the file anew each time. A save also loads it first, changes its own keys in that copy
 * and writes the whole text back. Numbers read from the file pass through ToInteger, which takes
 * decimal and hexadecimal text.
 */
#include "settings/Settings.h"

#include "base/Failure.h"
#include "settings/IniFile.h"
#include "base/Paths.h"
#include "base/TextRules.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace brantel {

namespace {

constexpr std::string_view kIniName = "Mirelok.ini";
constexpr std::string_view kGeometrySection = "GEOMETRY";
constexpr std::string_view kPlacementKeys[4] = {"Left", "Top", "Width", "Height"};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The cap of eight digits keeps the shifts from pushing bits out of the 32-bit value. Leading
// zeros count too, so "000000001" is refused.
std::optional<std::int32_t> HexInteger(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        // Earlier digits move up four bits: "1F" gives 1, then 16 + 15 = 31.
        value = (value << 4U) | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);  // the bit pattern: "$FFFFFFFF" is -1
}

// One sign at most is taken: "+-5" fails at the second sign, and "-" alone fails because nothing
// is left.
std::optional<std::int32_t> DecimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate the magnitude in 64 bits; -2147483648 has no positive twin.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // Testing after each digit keeps the magnitude far below the 64-bit range, however long
        // the text is. "2147483648" stops here, one above its limit, while "-2147483648" just
        // meets its own.
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string HomeFolder() {
    // An empty HOME counts as unset, and the user database is asked instead.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, so `found` needs its own test. Its
    // strings lie in `buffer`, so the folder must be copied out before returning.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return found->pw_dir;
    }
    return {};
}

std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator and cuts a long path without an error. A length that fills the
    // buffer may therefore be a cut path and is not used.
    if (length > 0 && static_cast<std::size_t>(length) < path.size()) {
        path.resize(static_cast<std::size_t>(length));
        if (const std::string_view folder = FolderPartOf(path); !folder.empty()) return std::string(folder);
    }
    return "./";
}

std::string JoinPath(std::string folder, std::string_view name) {
    // An empty folder would turn into the root, so callers pass text that is not empty.
    if (folder.empty() || folder.back() != '/') folder += '/';
    folder += name;
    return folder;
}

}  // namespace

std::optional<std::int32_t> ToInteger(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    // At least one character is left here, so front() is valid. A sign cannot precede a prefix:
    // "-$5" goes to DecimalInteger and fails at "$".
    if (text.front() == '$' || text.front() == 'x' || text.front() == 'X') return HexInteger(text.substr(1));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return HexInteger(text.substr(2));
    return DecimalInteger(text);
}

bool IsInteger(std::string_view text) {
    return ToInteger(text).has_value();
}

SettingsPlace DefaultSettingsPlace() {
    SettingsPlace place;
    place.programFolder = ProgramFolder();
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        place.iniPath = JoinPath(config, kIniName);
    } else if (const std::string home = HomeFolder(); !home.empty()) {
        place.iniPath = JoinPath(JoinPath(home, ".config"), kIniName);
    } else {
        // Reached only when no home folder is found either. programFolder already ends in "/", so
        // the name is simply appended.
        place.iniPath = place.programFolder + std::string(kIniName);
    }
    return place;
}

void LoadSettings(std::int32_t& languageIndex, std::string& lastFolder, const SettingsPlace& place) {
    const IniFile ini = IniFile::Load(place.iniPath);
    if (const auto language = ToInteger(ini.Get("LANGUAGE", "lang", "0"))) languageIndex = *language;
    lastFolder = ini.Get("PATHS", "Brantel", place.programFolder);
}

void SaveSettings(std::int32_t languageIndex, std::string_view folder, const SettingsPlace& place) {
    // std::nullopt selects the overload with an optional placement, which then leaves the geometry
    // keys untouched.
    SaveSettings(languageIndex, folder, std::nullopt, place);
}

std::optional<WindowPlacement> LoadGeometryPlacement(const SettingsPlace& place) {
    const IniFile ini = IniFile::Load(place.iniPath);
    std::int32_t values[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto text = ini.Get(kGeometrySection, kPlacementKeys[i]);
        const auto value = text ? ToInteger(*text) : std::nullopt;
        if (!value) return std::nullopt;
        values[i] = *value;
    }
    // Only the size must be positive; Left and Top may be negative, as on a screen to the left of
    // the primary one.
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return WindowPlacement{values[0], values[1], values[2], values[3]};
}

void SaveSettings(std::int32_t languageIndex, std::string_view folder,
                  const std::optional<WindowPlacement>& geometryWindow, const SettingsPlace& place) {
    IniFile ini = IniFile::Load(place.iniPath);
    if (!ini.CanRewrite()) ThrowWriteFailure(place.iniPath);
    // Only the copy in memory changes inside this block, so a value that Set rejects leaves the
    // disk untouched.
    try {
        ini.Set("LANGUAGE", "lang", std::to_string(languageIndex));
        ini.Set("PATHS", "Brantel", folder);
        if (geometryWindow) {
            const std::int32_t values[4] = {geometryWindow->left, geometryWindow->top, geometryWindow->width,
                                            geometryWindow->height};
            for (std::size_t i = 0; i < 4; ++i) ini.Set(kGeometrySection, kPlacementKeys[i], std::to_string(values[i]));
        }
    } catch (const std::invalid_argument&) {
        ThrowWriteFailure(place.iniPath);
    }
    WriteFileAtomically(place.iniPath, ini.Text());
}

// "/a/b.txt" gives "/a/", but a bare "b.txt" gives empty text, not dialogFolder.
std::string FolderToRemember(std::string_view currentFile, std::string_view dialogFolder) {
    if (IsBlank(currentFile)) return std::string(dialogFolder);
    return std::string(FolderPartOf(currentFile));
}

std::string DialogFolderForm(std::string_view folder) {
    // One slash goes at most: "/a/" becomes "/a", and "/a//" becomes "/a/".
    if (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    return std::string(folder);
}

}  // namespace brantel
