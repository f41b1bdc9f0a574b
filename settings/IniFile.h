#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brantel {

// An initialisation file kept as its raw lines, so that an edit touches only
// the lines it must: every other section, key, comment, blank line and line
// ending is written back byte for byte.
//
// Reading rules: section and key names compare case-insensitively (ASCII);
// blanks around the name, the "=" and the value are ignored; lines end in
// CR LF or LF; lines starting with ";" or "#" are comments; a UTF-8 BOM at
// the start is kept but not read. Keys before the first section belong to no
// section. When a section or key occurs twice, the first one counts, for
// reading and writing alike.
class IniFile {
public:
    // Values are handed on cut to this length (in bytes, never splitting a
    // UTF-8 sequence), the way a fixed-size profile buffer behaves.
    static constexpr std::size_t kMaxValueBytes = 2047;

    enum class Source {
        Missing,     // no file: an empty one to start from
        Read,        // read in full
        Unreadable,  // exists but cannot be opened or read
        NotAFile,    // a folder, device or pipe in its place
    };

    IniFile() = default;

    // Never throws for bad content; anything but Source::Read leaves the
    // file empty.
    static IniFile Load(const std::string& path);
    static IniFile Parse(std::string_view text);

    Source source() const { return source_; }
    // Writing is safe unless the file holds content we could not read. Whether
    // a folder, device or pipe in its place takes the write is the write's to find.
    bool CanRewrite() const { return source_ != Source::Unreadable; }

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string Get(std::string_view section, std::string_view key, std::string_view fallback) const;

    // Replaces the value of an existing key (keeping everything up to and
    // including the "=" and the blanks after it), or adds the key after the
    // last non-blank line of its section, or adds the section at the end.
    // Throws std::invalid_argument for text that would break the line
    // structure (CR, LF or NUL anywhere; "]" in a section; "=" in a key; a
    // name that is empty, has blanks around it or starts with a comment mark).
    // Blanks around a value are written but, as with any such file, not read.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    std::string Text() const;

private:
    struct Line {
        std::string text;    // without its line end
        std::string ending;  // "\r\n", "\n" or "" (last line only)
    };

    std::optional<std::size_t> FindSection(std::string_view section) const;
    std::size_t SectionEnd(std::size_t header) const;
    std::optional<std::size_t> FindKey(std::size_t header, std::string_view key) const;
    std::string NewLineEnding() const;
    void InsertLine(std::size_t at, std::string text);

    Source source_ = Source::Missing;
    std::string bom_;
    std::vector<Line> lines_;
    bool lfOnly_ = false;  // new lines follow a file that ends its lines in LF alone
};

// Replaces the file at path with text as one atomic step: a temporary file in
// the same folder is written, synced, given the old file's permission bits
// and renamed over the target. A symlink is written through to the file it
// names; a missing folder is created with mode 0700. On failure nothing is
// left behind and Failure("Unable to write to " + bare file name) is thrown.
void WriteFileAtomically(const std::string& path, std::string_view text);

// Throws Failure("Unable to write to " + the bare file name of path).
[[noreturn]] void ThrowWriteFailure(std::string_view path);

}  // namespace brantel
