#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brantel {

// Whole text converts to a signed 32-bit integer: after any leading blanks
// (space or tab), an optional "+" or "-" and decimal digits in the int32
// range, or a "$", "x", "X", "0x" or "0X" prefix and 1 to 8 hexadecimal
// digits (taken as the 32-bit pattern, so "$FFFFFFFF" is -1). Empty text, any
// other character (a trailing blank included), decimal out of range: false.
bool IsInteger(std::string_view text);
std::optional<std::int32_t> ToInteger(std::string_view text);

struct SettingsPlace {
    std::string iniPath;
    std::string programFolder;  // ends with "/"
};

// iniPath: $XDG_CONFIG_HOME/Mirelok.ini, or $HOME/.config/Mirelok.ini when
// XDG_CONFIG_HOME is unset, empty or relative. programFolder: the folder of
// the running executable.
SettingsPlace DefaultSettingsPlace();

// Reads "lang" in [LANGUAGE] (default "0") and "Brantel" in [PATHS] (default
// programFolder). languageIndex takes the lang value only when it is an
// integer (any int32); otherwise it keeps its value. lastFolder always takes
// the folder text read, or the default. A missing, unreadable or odd file
// gives the defaults; this never throws for file content.
void LoadSettings(std::int32_t& languageIndex, std::string& lastFolder, const SettingsPlace& place);

// Writes "lang" in [LANGUAGE], then "Brantel" in [PATHS], creating file,
// section or key as needed. Both land in one atomic rewrite, so a failure
// leaves the file exactly as it was. Throws Failure("Unable to write to
// Mirelok.ini") when the file cannot be written, when an existing file could
// not be read in full (rewriting it would lose what was not read), and when
// the folder text holds a line break or NUL (it would not read back).
void SaveSettings(std::int32_t languageIndex, std::string_view folder, const SettingsPlace& place);

// Where a tool window stood on screen: frame position and inner size.
struct WindowPlacement {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// "Left", "Top", "Width" and "Height" in [GEOMETRY]; nothing unless all four
// are integers and the size is positive.
std::optional<WindowPlacement> LoadGeometryPlacement(const SettingsPlace& place);

// The sections that keep the tool windows' placements.
inline constexpr std::string_view kGeometrySection = "GEOMETRY";
inline constexpr std::string_view kCheckSection = "CHECK";
inline constexpr std::string_view kCompareSection = "COMPARE";

// The same for the tool window whose section is `section`.
std::optional<WindowPlacement> LoadWindowPlacement(std::string_view section, const SettingsPlace& place);

// A tool window's placement and the section that keeps it.
struct SectionPlacement {
    std::string_view section;
    WindowPlacement placement;
};

// SaveSettings, and in the same rewrite the placements of the tool windows
// given, each in its section after the other sections. Only the windows a run
// opened are given, so one never opened leaves no trace.
void SaveSettings(std::int32_t languageIndex, std::string_view folder, std::span<const SectionPlacement> windows,
                  const SettingsPlace& place);

// SaveSettings, and in the same rewrite the geometry window's placement after
// the other sections. Without a placement the file is written exactly as by
// SaveSettings, so a run that never opened that window leaves no trace of it.
void SaveSettings(std::int32_t languageIndex, std::string_view folder,
                  const std::optional<WindowPlacement>& geometryWindow, const SettingsPlace& place);

// The folder remembered at closing: when currentFile with bytes <= 32 trimmed
// from both ends is non-empty, currentFile up to and including its last "/"
// (empty when it has none); otherwise dialogFolder.
std::string FolderToRemember(std::string_view currentFile, std::string_view dialogFolder);

// The form in which a dialog holds a starting folder: the text less one
// trailing "/", except the one-character root folder "/".
std::string DialogFolderForm(std::string_view folder);

}  // namespace brantel
