/*
 * Turns an initialisation file into a list of raw lines, looks values up and edits them there, and
 * puts the bytes back on disk. Load reads a file and hands its bytes to Parse, which splits them
 * into text and line ending. Nothing is indexed: Get and Set find the section header first, then
 * scan the lines up to the next header, parsing them afresh. Set changes memory only; to save,
 * pass the result of Text to WriteFileAtomically. Neither of those consults CanRewrite, so that
 * check is left to the caller.
 */
#include "settings/IniFile.h"

#include "base/AtomicFile.h"
#include "base/Failure.h"
#include "base/FileDescriptor.h"
#include "base/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace brantel {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// CR is not a blank here, so a CR that is not part of a CR LF stays in the line's text and counts
// as content.
constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Bytes outside A to Z pass unchanged, so names with UTF-8 letters match only byte for byte,
// whatever the locale.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

bool IsComment(std::string_view trimmed) {
    return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
    // The first "]" ends the name and the rest of the line is ignored: "[ Main ] x" yields "Main".
    // Without a "]" the line is no header and does not end the section above it.
    const std::size_t close = trimmed.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(trimmed.substr(1, close - 1));
}

struct KeyLine {
    std::string_view name;
    std::string_view value;
    std::size_t equals;  // position of "=" in the raw line
};

// The views in the result point into `line`, so they hold only while that text is neither changed
// nor moved.
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || IsComment(trimmed) || trimmed.front() == '[') return std::nullopt;
    // Searched in the raw line, not the trimmed one, because Set uses the position to edit that
    // line. The first "=" separates, so "a=b=c" has the name "a" and the value "b=c".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = Trim(line.substr(0, equals));
    if (name.empty()) return std::nullopt;
    return KeyLine{name, Trim(line.substr(equals + 1)), equals};
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// A C-string profile reader stops at NUL, and its buffer holds 2047 bytes.
std::string CutValue(std::string_view value) {
    value = value.substr(0, value.find('\0'));
    if (value.size() > IniFile::kMaxValueBytes) {
        // value[cut] is the first byte dropped, so a continuation byte there means the limit falls
        // inside a sequence. With a two-byte character at 2046 and 2047, cut steps back from 2047
        // to 2046 and the whole character goes.
        std::size_t cut = IniFile::kMaxValueBytes;
        // Drop a UTF-8 sequence the limit would split (sequences are at most 4 bytes).
        for (int back = 0; back < 3 && cut > 0 && IsContinuationByte(value[cut]); ++back) --cut;
        if (IsContinuationByte(value[cut])) cut = IniFile::kMaxValueBytes;  // not UTF-8 after all
        value = value.substr(0, cut);
    }
    return std::string(value);
}

bool HasLineBreakOrNul(std::string_view text) {
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
    // would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}


}  // namespace

IniFile IniFile::Load(const std::string& path) {
    IniFile file;
    // O_NONBLOCK: a pipe in place of the file must not hang us.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        // With no file at the path there is nothing to lose, so this counts as Missing and may be
        // written. Other errors, such as denied access, hide content that a rewrite would destroy.
        file.source_ = (errno == ENOENT || errno == ENOTDIR) ? Source::Missing : Source::Unreadable;
        return file;
    }
    struct stat info {};
    // Asked of the open descriptor rather than the path, so the answer concerns the very file that
    // is read below.
    if (::fstat(fd.get(), &info) != 0) {
        file.source_ = Source::Unreadable;
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.source_ = Source::NotAFile;
        return file;
    }
    // Any size: the size is only a first guess, the file may grow meanwhile.
    std::string text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 1, '\0');
    std::size_t total = 0;
    for (;;) {
        // The buffer starts one byte larger than the reported size, so it is never empty and
        // doubling always grows it. For 100 bytes it holds 101: once those are in, a read for the
        // last byte returns 0 and ends the loop without a resize.
        if (total == text.size()) text.resize(text.size() * 2);
        const ssize_t got = ::read(fd.get(), text.data() + total, text.size() - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            file.source_ = Source::Unreadable;
            return file;
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    text.resize(total);
    file = Parse(text);
    file.source_ = Source::Read;
    return file;
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile file;
    file.source_ = Source::Read;
    if (text.substr(0, kBom.size()) == kBom) {
        file.bom_ = kBom;
        text.remove_prefix(kBom.size());
    }
    bool sawCrLf = false;
    bool sawLf = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        // Text after the last LF becomes a line with an empty ending. A file that ends in LF gets
        // no extra empty line.
        if (lf == std::string_view::npos) {
            file.lines_.push_back({std::string(text.substr(pos)), ""});
            break;
        }
        std::size_t end = lf;
        // `end > pos` keeps the look back within this line. For "a\r\nb" the LF is at 2 and end
        // becomes 1, giving the text "a" and the ending CR LF.
        if (end > pos && text[end - 1] == '\r') {
            --end;
            sawCrLf = true;
        } else {
            sawLf = true;
        }
        file.lines_.push_back({std::string(text.substr(pos, end - pos)), std::string(text.substr(end, lf + 1 - end))});
        pos = lf + 1;
    }
    // Mixed line ends, or none at all, leave this false, and new lines then get CR LF.
    file.lfOnly_ = sawLf && !sawCrLf;
    return file;
}

std::optional<std::size_t> IniFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].text);
        if (name && SameName(*name, section)) return i;
    }
    return std::nullopt;
}

// Returns the index one past the section's last line, which is lines_.size() for the last section.
std::size_t IniFile::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !SectionName(lines_[i].text)) ++i;
    return i;
}

std::optional<std::size_t> IniFile::FindKey(std::size_t header, std::string_view key) const {
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto parsed = ParseKeyLine(lines_[i].text);
        if (parsed && SameName(parsed->name, key)) return i;
    }
    return std::nullopt;
}

// An absent key gives nullopt, while "key=" gives an empty string. Only the returned copy is cut;
// the stored line keeps its full length.
std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const auto header = FindSection(section);
    if (!header) return std::nullopt;
    const auto line = FindKey(*header, key);
    if (!line) return std::nullopt;
    return CutValue(ParseKeyLine(lines_[*line].text)->value);
}

std::string IniFile::Get(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto value = Get(section, key);
    return value ? std::move(*value) : std::string(fallback);
}

std::string IniFile::NewLineEnding() const {
    return lfOnly_ ? "\n" : "\r\n";
}

// `at` may equal lines_.size(), which appends.
void IniFile::InsertLine(std::size_t at, std::string text) {
    // Only the last line can lack an ending; it needs one once a line follows.
    // After a lone CR that ending is CR LF, so the CR stays the line's own byte
    // rather than becoming half of a line break.
    if (at > 0 && lines_[at - 1].ending.empty()) {
        lines_[at - 1].ending = lines_[at - 1].text.ends_with('\r') ? "\r\n" : NewLineEnding();
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), NewLineEnding()});
}

// All checks come before the first change, so a throw leaves the lines as they were. They refuse
// names that the parsing above would read back differently or not find again.
void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || Trim(section) != section || HasLineBreakOrNul(section) ||
        section.find(']') != std::string_view::npos) {
        throw std::invalid_argument("section name unusable in an initialisation file");
    }
    if (key.empty() || Trim(key) != key || HasLineBreakOrNul(key) || key.find('=') != std::string_view::npos ||
        IsComment(key) || key.front() == '[') {
        throw std::invalid_argument("key name unusable in an initialisation file");
    }
    if (HasLineBreakOrNul(value)) throw std::invalid_argument("value unusable in an initialisation file");

    std::string keyLine(key);
    keyLine += '=';
    keyLine += value;
    const auto header = FindSection(section);
    if (!header) {
        // No blank line before the new section: a file we create holds only
        // our own lines.
        std::string headerLine = "[";
        headerLine += section;
        headerLine += ']';
        InsertLine(lines_.size(), std::move(headerLine));
        InsertLine(lines_.size(), std::move(keyLine));
        return;
    }
    if (const auto found = FindKey(*header, key)) {
        std::string& text = lines_[*found].text;
        const std::size_t equals = ParseKeyLine(text)->equals;
        // Keeps the blanks after "=" and replaces the rest of the line. In "Size = 10" the "=" is
        // at 5 and keep is 7, so 25 gives "Size = 25". With nothing but blanks after "=", the
        // search returns npos and min turns it into the end of the text.
        const std::size_t keep = std::min(text.find_first_not_of(kBlanks, equals + 1), text.size());
        text.replace(keep, std::string::npos, value);
        return;
    }
    // Starting at the header puts the first key of an empty section right below it. Blank lines at
    // the section's end stay behind the new key, still parting it from the next header; comments
    // count as content.
    std::size_t after = *header;
    const std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        if (!Trim(lines_[i].text).empty()) after = i;
    }
    InsertLine(after + 1, std::move(keyLine));
}

std::string IniFile::Text() const {
    std::size_t size = bom_.size();
    for (const Line& line : lines_) size += line.text.size() + line.ending.size();
    std::string text;
    text.reserve(size);
    text += bom_;
    for (const Line& line : lines_) {
        text += line.text;
        text += line.ending;
    }
    return text;
}

namespace {

// Creates missing parents first, by recursion. An existing path must be a directory, and an error
// other than ENOENT gives up at once; the depth limit bounds the recursion.
bool EnsureFolder(const std::string& folder, int depth = 0) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    if (errno != ENOENT || depth > 64) return false;
    const std::string parent = FolderOf(folder);
    if (parent != folder && !EnsureFolder(parent, depth + 1)) return false;
    // EEXIST counts as success because another process may have created the folder since the stat
    // above.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

void ThrowWriteFailure(std::string_view path) {
    throw Failure("Unable to write to " + std::string(FileNameOf(path)));
}

void WriteFileAtomically(const std::string& path, std::string_view text) {
    // The link is resolved first so that the folder check and the replacement both apply to the
    // file it names. A failure still reports the path the caller gave.
    const std::string target = FollowSymlinks(path);
    // The settings file is private to the user.
    if (target.empty() || !EnsureFolder(FolderOf(target)) ||
        ReplaceFileAtomically(target, text, 0600) != ReplaceResult::Done) {
        ThrowWriteFailure(path);
    }
}

}  // namespace brantel
