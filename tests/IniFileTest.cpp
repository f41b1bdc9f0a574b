/*
 * Checks how settings text is parsed, edited in place, loaded from disk and written back. The
 * reading and editing tests stay in memory: a text goes through IniFile::Parse, is queried with
 * Get or changed with Set, and Text gives back the bytes to compare. The loading and writing tests
 * build their own TempFolder, so they share no files. WriteFileAtomically is judged from outside,
 * by contents, mode bits and the exact names left in the folder, where a forgotten temporary file
 * would show as an extra name.
 */
#include "settings/IniFile.h"

#include "base/Failure.h"
#include "support/SettingsTestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brantel {
namespace {

using testing::ModeBits;
using testing::Names;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

using namespace std::string_literals;

// --- reading ---

struct ReadCase {
    const char* label;
    std::string text;
    const char* section;
    const char* key;
    // Holds no value when the key must not be found; an empty string means the key is there with
    // nothing after the equals sign.
    std::optional<std::string> expected;
};

TEST(IniFileRead, FollowsTheReadingRules) {
    const std::vector<ReadCase> cases = {
        {"CR LF", "[LANGUAGE]\r\nlang=1\r\n", "LANGUAGE", "lang", "1"},
        {"LF only", "[LANGUAGE]\nlang=2\n", "LANGUAGE", "lang", "2"},
        {"no final line end", "[PATHS]\r\nBrantel=/a/", "PATHS", "Brantel", "/a/"},
        {"names in other case", "[language]\nLANG=3\n", "LANGUAGE", "lang", "3"},
        {"blanks and tabs", "  [ LANGUAGE ]\t\n \t lang \t=  \t4 \t \n", "LANGUAGE", "lang", "4"},
        {"blanks inside a value stay", "[PATHS]\nBrantel = /My Files/ \n", "PATHS", "Brantel", "/My Files/"},
        {"UTF-8 BOM", "\xEF\xBB\xBF[LANGUAGE]\r\nlang=5\r\n", "LANGUAGE", "lang", "5"},
        {"empty value", "[LANGUAGE]\nlang=\n", "LANGUAGE", "lang", ""},
        {"= inside the value", "[PATHS]\nBrantel=/a=b/\n", "PATHS", "Brantel", "/a=b/"},
        {"blank lines and comments around", "\n; top\n[LANGUAGE]\n\n# why\nlang=6\n\n", "LANGUAGE", "lang", "6"},
        {"; comment is no key", "[LANGUAGE]\n;lang=7\n", "LANGUAGE", "lang", std::nullopt},
        {"# comment is no key", "[LANGUAGE]\n  #lang=7\n", "LANGUAGE", "lang", std::nullopt},
        {"line without =", "[LANGUAGE]\nlang\n", "LANGUAGE", "lang", std::nullopt},
        {"key before any section", "lang=8\n[LANGUAGE]\n", "LANGUAGE", "lang", std::nullopt},
        {"key in another section", "[LANGUAGE]\n[OTHER]\nlang=9\n", "LANGUAGE", "lang", std::nullopt},
        {"unclosed header is no section", "[LANGUAGE\nlang=10\n", "LANGUAGE", "lang", std::nullopt},
        {"first key of two counts", "[LANGUAGE]\nlang=11\nLang=12\n", "LANGUAGE", "lang", "11"},
        {"missing section", "[PATHS]\nBrantel=/a/\n", "LANGUAGE", "lang", std::nullopt},
        {"empty file", "", "LANGUAGE", "lang", std::nullopt},
        {"a name is not a prefix", "[LANGUAGES]\nlanguage=13\n", "LANGUAGE", "lang", std::nullopt},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(IniFile::Parse(c.text).Get(c.section, c.key), c.expected) << c.label;
    }
}

TEST(IniFileRead, FallbackOnlyWhenTheKeyIsMissing) {
    // The key is present with nothing after the equals sign, so Get must return the empty text and
    // not /prog/; a fallback chosen by testing for an empty value would fail here.
    const IniFile ini = IniFile::Parse("[PATHS]\nBrantel=\n");
    EXPECT_EQ(ini.Get("PATHS", "Brantel", "/prog/"), "");
    EXPECT_EQ(ini.Get("PATHS", "Other", "/prog/"), "/prog/");
}

TEST(IniFileRead, LongValuesAreCut) {
    const std::string ascii(3000, 'a');
    EXPECT_EQ(IniFile::Parse("[S]\nk=" + ascii + "\n").Get("S", "k"), std::string(IniFile::kMaxValueBytes, 'a'));

    // "é" would straddle the limit: it goes as a whole rather than leaving half a character.
    const std::string straddling = std::string(IniFile::kMaxValueBytes - 1, 'a') + "\xC3\xA9" + "tail";
    // The two bytes of the character are C3 and A9: C3 would be the last byte inside the limit and
    // A9 the first outside, so the cut moves back by one and the result is one byte short of
    // kMaxValueBytes.
    EXPECT_EQ(IniFile::Parse("[S]\nk=" + straddling + "\n").Get("S", "k"),
              std::string(IniFile::kMaxValueBytes - 1, 'a'));

    // A character ending exactly at the limit stays.
    const std::string fitting = std::string(IniFile::kMaxValueBytes - 2, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(IniFile::Parse("[S]\nk=" + fitting + "\n").Get("S", "k"),
              std::string(IniFile::kMaxValueBytes - 2, 'a') + "\xC3\xA9");

    // Bytes that are not UTF-8 at all are cut at the limit itself.
    const std::string binary(3000, '\x80');
    // 0x80 is a UTF-8 continuation byte, so a cut that kept stepping back in search of a
    // character's first byte would find none and lose the whole value.
    EXPECT_EQ(IniFile::Parse("[S]\nk=" + binary + "\n").Get("S", "k"), std::string(IniFile::kMaxValueBytes, '\x80'));
}

TEST(IniFileRead, ValueEndsAtNul) {
    // The s suffix gives the string its full length; a plain literal would already end at the NUL
    // before reaching Parse, and the test would pass without testing the rule.
    EXPECT_EQ(IniFile::Parse("[S]\nk=ab\0cd\n"s).Get("S", "k"), "ab");
}

TEST(IniFileText, UnchangedFileComesBackByteForByte) {
    // These hold what reading ignores or trims, such as a BOM, blanks around the equals sign and
    // mixed line ends, so Text cannot be rebuilt from parsed names and values but needs the bytes
    // as they came.
    const std::vector<std::string> texts = {
        "",
        "\n",
        "\r\n\r\n",
        "[A]\r\nx=1\r\n",
        "[A]\nx=1",
        "\xEF\xBB\xBF; bom\r\n[A]\nx = 1 \r\n\n",
        "mixed\r\nends\nand a lone \r inside\r\r\n",
        "bin\0ary\xFF\xFE\n\n\0"s,
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(IniFile::Parse(text).Text(), text);
    }
}

// --- editing ---

struct EditCase {
    const char* label;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

TEST(IniFileSet, ChangesOnlyTheLinesItMust) {
    // An added line ends in LF when every line end in the file is LF, and in CR LF when the ends
    // are mixed or there are none. A last line without an end gets one first. After a lone CR that
    // end is CR LF even in an LF file: a bare LF would join the CR to form a CR LF, and the CR
    // would no longer belong to the line.
    const std::vector<EditCase> cases = {
        {"empty file", "", "LANGUAGE", "lang", "0", "[LANGUAGE]\r\nlang=0\r\n"},
        {"replace keeps spelling and text before the value",
         "[Language]\r\n  LANG \t= \t1  \r\nnext=2\r\n", "LANGUAGE", "lang", "22",
         "[Language]\r\n  LANG \t= \t22\r\nnext=2\r\n"},
        {"replace with empty", "[S]\nk=old\n", "S", "k", "", "[S]\nk=\n"},
        {"replace only the first of two keys", "[S]\nk=1\nk=2\n", "S", "k", "3", "[S]\nk=3\nk=2\n"},
        {"missing key goes after the section's last non-blank line",
         "[LANGUAGE]\r\nlang=1\r\n; note\r\n\r\n\r\n[PATHS]\r\nBrantel=/a/\r\n", "LANGUAGE", "other", "x",
         "[LANGUAGE]\r\nlang=1\r\n; note\r\nother=x\r\n\r\n\r\n[PATHS]\r\nBrantel=/a/\r\n"},
        {"missing key in an empty section", "[PATHS]\r\n\r\n[Z]\r\n", "PATHS", "Brantel", "/a/",
         "[PATHS]\r\nBrantel=/a/\r\n\r\n[Z]\r\n"},
        {"missing key in the last section, no final line end", "[S]\nx=1", "S", "k", "v", "[S]\nx=1\nk=v\n"},
        {"header as the last line without line end", "[S]", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"missing section goes to the end", "[A]\r\nx=1\r\n\r\n", "PATHS", "Brantel", "/a/",
         "[A]\r\nx=1\r\n\r\n[PATHS]\r\nBrantel=/a/\r\n"},
        {"LF-only file gets LF lines", "[A]\nx=1", "PATHS", "Brantel", "/a/", "[A]\nx=1\n[PATHS]\nBrantel=/a/\n"},
        {"mixed line ends get CR LF", "[A]\nx=1\r\n", "B", "y", "2", "[A]\nx=1\r\n[B]\r\ny=2\r\n"},
        {"a single unended line gets CR LF", "; c", "B", "y", "2", "; c\r\n[B]\r\ny=2\r\n"},
        {"a lone CR ending the file stays a byte of its line", "[A]\nx=[P\r", "B", "y", "2",
         "[A]\nx=[P\r\r\n[B]\ny=2\n"},
        {"BOM stays in front", "\xEF\xBB\xBF[A]\n", "A", "x", "1", "\xEF\xBB\xBF[A]\nx=1\n"},
        {"section name in another case is the same section", "[paths]\n", "PATHS", "Brantel", "/a/",
         "[paths]\nBrantel=/a/\n"},
    };
    for (const EditCase& c : cases) {
        IniFile ini = IniFile::Parse(c.before);
        // Replacing keeps everything up to the value and drops the blanks after it: a value of 1
        // followed by two spaces becomes 22 with the CR LF right behind.
        ini.Set(c.section, c.key, c.value);
        EXPECT_EQ(ini.Text(), c.after) << c.label;
        EXPECT_EQ(ini.Get(c.section, c.key), c.value) << c.label;
    }
}

TEST(IniFileSet, RefusesTextThatWouldBreakTheLines) {
    // Apart from the empty names, each refused text would read back as something else: a line
    // break starts a new line, a NUL ends the value, an equals sign ends the key early, a leading
    // semicolon makes a comment, a leading blank is trimmed and a closing bracket ends the header.
    IniFile ini = IniFile::Parse("[S]\nk=1\n");
    EXPECT_THROW(ini.Set("S", "k", "a\nb"), std::invalid_argument);
    EXPECT_THROW(ini.Set("S", "k", "a\rb"), std::invalid_argument);
    EXPECT_THROW(ini.Set("S", "k", "a\0b"s), std::invalid_argument);
    EXPECT_THROW(ini.Set("S", "a=b", "v"), std::invalid_argument);
    EXPECT_THROW(ini.Set("S", ";k", "v"), std::invalid_argument);
    EXPECT_THROW(ini.Set("S", " k", "v"), std::invalid_argument);
    EXPECT_THROW(ini.Set("S", "", "v"), std::invalid_argument);
    EXPECT_THROW(ini.Set("a]b", "k", "v"), std::invalid_argument);
    EXPECT_THROW(ini.Set("", "k", "v"), std::invalid_argument);
    // Refusal must come before any edit, so after nine failed calls the text is still the one
    // parsed.
    EXPECT_EQ(ini.Text(), "[S]\nk=1\n");
}

// --- loading from disk ---

TEST(IniFileLoad, ReadsAFile) {
    TempFolder folder;
    writeFile(folder.file("Mirelok.ini"), "[LANGUAGE]\r\nlang=4\r\n");
    const IniFile ini = IniFile::Load(folder.file("Mirelok.ini"));
    EXPECT_EQ(ini.source(), IniFile::Source::Read);
    EXPECT_EQ(ini.Get("LANGUAGE", "lang"), "4");
}

TEST(IniFileLoad, OddPlacesGiveAnEmptyFile) {
    TempFolder folder;
    EXPECT_EQ(IniFile::Load(folder.file("Mirelok.ini")).source(), IniFile::Source::Missing);

    writeFile(folder.file("plain"), "x");
    // A regular file stands where a folder is needed, so the open fails with ENOTDIR instead of
    // ENOENT; both count as Missing.
    EXPECT_EQ(IniFile::Load(folder.file("plain/Mirelok.ini")).source(), IniFile::Source::Missing);

    ASSERT_EQ(::mkdir((folder.file("dir")).c_str(), 0700), 0);
    EXPECT_EQ(IniFile::Load(folder.file("dir")).source(), IniFile::Source::NotAFile);

    // A pipe nobody writes to must not block the reader.
    ASSERT_EQ(::mkfifo((folder.file("fifo")).c_str(), 0600), 0);
    const IniFile fifo = IniFile::Load(folder.file("fifo"));
    EXPECT_EQ(fifo.source(), IniFile::Source::NotAFile);
}

TEST(IniFileLoad, AnySizeIsRead) {
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    std::string text = "[Other]\n";
    while (text.size() < 2 * 1024 * 1024 + 17) text += "; filler line of another program\n";
    // The key comes last, past 2 MiB and without a line end, so a reader that stops at a smaller
    // fixed size or drops an unended line loses it.
    text += "[LANGUAGE]\nlang=7";
    writeFile(path, text);
    const IniFile ini = IniFile::Load(path);
    EXPECT_EQ(ini.source(), IniFile::Source::Read);
    EXPECT_TRUE(ini.CanRewrite());
    EXPECT_EQ(ini.Get("LANGUAGE", "lang"), "7");
    EXPECT_EQ(ini.Text(), text);
}

// --- atomic writes ---

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    WriteFileAtomically(path, "first\r\n");
    EXPECT_EQ(readFile(path), "first\r\n");
    WriteFileAtomically(path, "second");
    EXPECT_EQ(readFile(path), "second");
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"Mirelok.ini"});
}

TEST(WriteFileAtomically, KeepsThePermissionBits) {
    for (const unsigned mode : {0600U, 0640U, 0604U, 0755U}) {
        TempFolder folder;
        const std::string path = folder.file("Mirelok.ini");
        writeFile(path, "old");
        // Set with chmod because a mode given at creation is reduced by the umask. Replacing a
        // file by renaming another over it brings the new file's mode along, so the old bits have
        // to be carried over.
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
        WriteFileAtomically(path, "new");
        EXPECT_EQ(ModeBits(path), mode) << std::oct << mode;
        EXPECT_EQ(readFile(path), "new");
    }
}

TEST(WriteFileAtomically, CreatesMissingFoldersPrivate) {
    TempFolder folder;
    const std::string path = folder.file("home/.config/Mirelok.ini");
    WriteFileAtomically(path, "x");
    EXPECT_EQ(readFile(path), "x");
    EXPECT_EQ(ModeBits(folder.file("home/.config")), 0700U);
    EXPECT_EQ(ModeBits(folder.file("home")), 0700U);
}

TEST(WriteFileAtomically, WritesThroughSymlinks) {
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder.file("dotfiles")).c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder.file("config")).c_str(), 0700), 0);
    writeFile(folder.file("dotfiles/real.ini"), "old");
    // A relative link, as dotfile managers make them, resolved from the link's folder.
    ASSERT_EQ(::symlink("../dotfiles/real.ini", (folder.file("config/Mirelok.ini")).c_str()), 0);

    // Renaming over the path as given would replace the link with a regular file and leave
    // real.ini old; the link has to be followed first and the target replaced.
    WriteFileAtomically(folder.file("config/Mirelok.ini"), "new");

    struct stat info {};
    ASSERT_EQ(::lstat((folder.file("config/Mirelok.ini")).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(folder.file("dotfiles/real.ini")), "new");
    EXPECT_EQ(Names(folder.file("dotfiles")), std::vector<std::string>{"real.ini"});
    EXPECT_EQ(Names(folder.file("config")), std::vector<std::string>{"Mirelok.ini"});
}

TEST(WriteFileAtomically, DanglingSymlinkCreatesItsTarget) {
    TempFolder folder;
    // Neither the target nor its folder store exists yet, so both must be made, and reading
    // directly and through the link must reach the same file.
    ASSERT_EQ(::symlink((folder.file("store/real.ini")).c_str(), (folder.file("Mirelok.ini")).c_str()), 0);
    WriteFileAtomically(folder.file("Mirelok.ini"), "new");
    EXPECT_EQ(readFile(folder.file("store/real.ini")), "new");
    EXPECT_EQ(readFile(folder.file("Mirelok.ini")), "new");
}

// Passes only if a Failure with this exact text is thrown. Another exception type is not caught
// here and fails the calling test.
void ExpectWriteFailure(const std::string& path, const std::string& text) {
    try {
        WriteFileAtomically(path, text);
        ADD_FAILURE() << "no failure writing " << path;
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Unable to write to Mirelok.ini");
    }
}

TEST(WriteFileAtomically, FailuresLeaveNothingBehind) {
    TempFolder folder;
    // A regular file where a folder should be defeats root as well.
    writeFile(folder.file("plain"), "keep");
    ExpectWriteFailure(folder.file("plain/sub/Mirelok.ini"), "x");
    ExpectWriteFailure(folder.file("plain/Mirelok.ini"), "x");
    EXPECT_EQ(readFile(folder.file("plain")), "keep");

    // A folder in place of the file.
    ASSERT_EQ(::mkdir((folder.file("Mirelok.ini")).c_str(), 0700), 0);
    // A file cannot be renamed over a folder, so this can fail as late as the last step, with a
    // temporary file to clean up.
    ExpectWriteFailure(folder.file("Mirelok.ini"), "x");

    // Links that lead nowhere.
    ASSERT_EQ(::mkdir((folder.file("loop")).c_str(), 0700), 0);
    // The link names itself, so following it never ends; the system reports ELOOP, and code that
    // resolves links by hand needs a limit of its own.
    ASSERT_EQ(::symlink("Mirelok.ini", (folder.file("loop/Mirelok.ini")).c_str()), 0);
    ExpectWriteFailure(folder.file("loop/Mirelok.ini"), "x");

    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"Mirelok.ini", "loop", "plain"}));
    EXPECT_TRUE(Names(folder.file("Mirelok.ini")).empty());
    EXPECT_EQ(Names(folder.file("loop")), std::vector<std::string>{"Mirelok.ini"});
}

// Makes writes beyond a few bytes fail (EFBIG) even for root, after the
// temporary file exists.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Going past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
        // the write fail with EFBIG instead, so this has to come before the limit is lowered.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        // Only the soft limit is lowered. A process without privileges cannot raise its hard limit
        // again, so the destructor could not restore it.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        // The handler returns last, once the lowered limit can no longer trigger the signal.
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(WriteFileAtomically, FailedWriteKeepsTheOldFile) {
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    writeFile(path, "[LANGUAGE]\r\nlang=1\r\n");
    bool failed = false;
    {
        // The new text is 20 bytes, so at most 8 of them fit. The limit covers the whole process,
        // so the old file is written before it starts, and the checks come after the block, where
        // a test report written to a file is no longer cut.
        const FileSizeLimit limit(8);
        try {
            WriteFileAtomically(path, "[LANGUAGE]\r\nlang=2\r\n");
        } catch (const Failure&) {
            failed = true;
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(readFile(path), "[LANGUAGE]\r\nlang=1\r\n");
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"Mirelok.ini"});
}

}  // namespace
}  // namespace brantel
