/*
 * Checks how settings text becomes values and how values go back to disk, mostly by running load
 * and save on real files in temporary folders. Loading goes through Load or LoadText, which start
 * from marker values, so a test can tell a setting that was given a default from one left alone.
 * Saving is judged by the exact bytes of the file afterwards, and in several tests by the folder
 * listing, which would show a leftover temporary file. The later tests cover where the file lives,
 * which folder is remembered, and the optional window placement. The expected texts spell out
 * blanks and line ends, so a change in formatting fails here even if the values still read back.
 */
#include "settings/Settings.h"

#include "base/Failure.h"
#include "settings/IniFile.h"
#include "support/SettingsTestFiles.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace brantel {
namespace {

using testing::Names;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

using namespace std::string_literals;

// --- integers ---

TEST(ToInteger, AcceptsOnlyWholeIntegers) {
    // An empty value means that the text must be refused.
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // Blanks may lead but not trail, and a sign goes with decimal digits only. Decimal text may
    // have leading zeros without limit, but hex is held to eight digits: $00000001 is 1, while
    // $000000001 is refused although its value would fit. Eight hex digits are taken as the 32-bit
    // pattern, so $FFFFFFFF gives -1 and $80000000 the smallest integer, where decimal 2147483648
    // is out of range.
    const std::vector<Case> cases = {
        {"0", 0},
        {"1", 1},
        {"7", 7},
        {"-2", -2},
        {"+5", 5},
        {"-0", 0},
        {"007", 7},
        {"  12", 12},
        {"\t12", 12},
        {"12 ", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"$1F", 31},
        {"x1f", 31},
        {"X1F", 31},
        {"0x1f", 31},
        {"0X1F", 31},
        {"  $10", 16},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"x", std::nullopt},
        {"$1G", std::nullopt},
        {"-$1F", std::nullopt},
        {"+0x1F", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-2147483649", std::nullopt},
        {"00000000000000000000042", 42},
        {"99999999999999999999999", std::nullopt},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", std::numeric_limits<std::int32_t>::min()},
        {"$FFFFFFFF", -1},
        {"$00000001", 1},
        {"$100000000", std::nullopt},
        {"$000000001", std::nullopt},
        {"1.5", std::nullopt},
        {"--1", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToInteger(c.text), c.value) << '"' << c.text << '"';
        // The yes-or-no answer must agree with the conversion, so the same table serves both.
        EXPECT_EQ(IsInteger(c.text), c.value.has_value()) << '"' << c.text << '"';
    }
    // The s suffix keeps the zero byte in the string. In the table above, a plain C string would
    // end there and be tested as a valid "1".
    EXPECT_FALSE(IsInteger("1\0"s));
}

// --- loading ---

constexpr std::int32_t kUntouched = 99;
// Expected wherever the file has no Brantel key; a key that is present but empty gives an empty
// folder instead.
const std::string kProgramFolder = "/opt/brantel/";

// The starting values are ones the test files don't contain, so finding them after a load means
// that LoadSettings didn't assign that variable.
struct Loaded {
    std::int32_t language = kUntouched;
    std::string folder = "untouched";
};

// LoadSettings writes through references, so what it leaves alone comes back with the starting
// value from Loaded.
Loaded Load(const std::string& iniPath) {
    Loaded loaded;
    LoadSettings(loaded.language, loaded.folder, SettingsPlace{iniPath, kProgramFolder});
    return loaded;
}

// The temporary folder lives until the return value has been built, so the file is still there
// while it is read.
Loaded LoadText(const std::string& text) {
    TempFolder folder;
    writeFile(folder.file("Mirelok.ini"), text);
    return Load(folder.file("Mirelok.ini"));
}

TEST(LoadSettings, ReadsLanguageAndFolder) {
    // The label is printed on a mismatch, because the ini text itself spans several lines.
    struct Case {
        const char* label;
        std::string text;
        std::int32_t language;
        std::string folder;
    };
    // A missing lang key and an unreadable one differ: without the key the language becomes 0, but
    // lang=abc or an empty lang leaves the caller's 99. The folder has a similar split, with the
    // program folder for a missing key and "" for an empty one. Blanks around a value are dropped
    // before conversion, which is why "  3 " reads as 3 although ToInteger refuses trailing
    // blanks.
    const std::vector<Case> cases = {
        {"lang 1", "[LANGUAGE]\r\nlang=1\r\n[PATHS]\r\nBrantel=/home/u/\r\n", 1, "/home/u/"},
        {"lang 7 is not clamped", "[LANGUAGE]\r\nlang=7\r\n", 7, kProgramFolder},
        {"lang -2", "[LANGUAGE]\r\nlang=-2\r\n", -2, kProgramFolder},
        {"hex lang", "[LANGUAGE]\r\nlang=$10\r\n", 16, kProgramFolder},
        {"lang abc leaves the index", "[LANGUAGE]\r\nlang=abc\r\n[PATHS]\r\nBrantel=/x/\r\n", kUntouched, "/x/"},
        {"empty lang leaves the index", "[LANGUAGE]\r\nlang=\r\n", kUntouched, kProgramFolder},
        {"no LANGUAGE section reads 0", "[PATHS]\r\nBrantel=/x/\r\n", 0, "/x/"},
        {"no lang key reads 0", "[LANGUAGE]\r\nlanguage=3\r\n", 0, kProgramFolder},
        {"empty folder stays empty", "[PATHS]\r\nBrantel=\r\n", 0, ""},
        {"names in other case", "[Language]\r\nLANG=2\r\n[paths]\r\nbrantel=/y/\r\n", 2, "/y/"},
        {"blanks around =", "[LANGUAGE]\r\n lang  =  3 \r\n[PATHS]\r\nBrantel =\t/My Files/ \r\n", 3, "/My Files/"},
        {"LF only", "[LANGUAGE]\nlang=4\n[PATHS]\nBrantel=/lf/\n", 4, "/lf/"},
        {"BOM and comments", "\xEF\xBB\xBF; Brantel\r\n[LANGUAGE]\r\n#lang=9\r\nlang=5\r\n", 5, kProgramFolder},
        {"empty file", "", 0, kProgramFolder},
    };
    for (const Case& c : cases) {
        const Loaded loaded = LoadText(c.text);
        EXPECT_EQ(loaded.language, c.language) << c.label;
        EXPECT_EQ(loaded.folder, c.folder) << c.label;
    }
}

// Three different failures must end in the same defaults, with no exception reaching the caller:
// no such file, a folder at the path, and a plain file where a parent folder should be.
TEST(LoadSettings, MissingOrUnusableFileGivesDefaults) {
    TempFolder folder;
    const Loaded missing = Load(folder.file("Mirelok.ini"));
    EXPECT_EQ(missing.language, 0);
    EXPECT_EQ(missing.folder, kProgramFolder);

    // On Linux a folder can be opened for reading and fails only at the read, so this takes
    // another path than a missing file.
    ASSERT_EQ(::mkdir((folder.file("dir")).c_str(), 0700), 0);
    const Loaded aFolder = Load(folder.file("dir"));
    EXPECT_EQ(aFolder.language, 0);
    EXPECT_EQ(aFolder.folder, kProgramFolder);

    writeFile(folder.file("plain"), "[LANGUAGE]\r\nlang=3\r\n");
    const Loaded underAFile = Load(folder.file("plain/Mirelok.ini"));
    EXPECT_EQ(underAFile.language, 0);
    EXPECT_EQ(underAFile.folder, kProgramFolder);
}

// The folder is 3002 characters long and the first 2047 are kept: the leading slash and 2046
// letters. The closing slash is lost with the rest.
TEST(LoadSettings, LongFolderIsCut) {
    const std::string longFolder = "/" + std::string(3000, 'd') + "/";
    EXPECT_EQ(LoadText("[PATHS]\r\nBrantel=" + longFolder + "\r\n").folder, longFolder.substr(0, 2047));
}

// The fixed seed makes a failing run repeatable. The distribution is over int because the standard
// doesn't allow character types there, hence the cast.
std::string Garbage(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(byte(random));
    return bytes;
}

TEST(LoadSettings, BinaryGarbage) {
    const Loaded garbage = LoadText(Garbage(256 * 1024, 1));
    EXPECT_EQ(garbage.language, 0);
    EXPECT_EQ(garbage.folder, kProgramFolder);

    // Settings lines amid garbage are still found.
    const Loaded mixed = LoadText(Garbage(4096, 2) + "\n[LANGUAGE]\nlang=6\n[PATHS]\nBrantel=/g/\n" + Garbage(4096, 3));
    // The newline before [LANGUAGE] ends the last garbage line, so the header starts a line of its
    // own. The one after /g/ keeps the garbage that follows out of the folder.
    EXPECT_EQ(mixed.language, 6);
    EXPECT_EQ(mixed.folder, "/g/");
}

// Other programs may keep much in the file; its size must not stop us from
// reading our keys or closing the window (which saves them).
TEST(Settings, LargeFileIsReadAndRewrittenWhole) {
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    // Keys are named after the length so far, which keeps them distinct: the header takes 9 bytes,
    // so the first is key9. Our sections come after more than 3 MiB of them, so a reader that
    // stopped early would miss both.
    std::string other = "[Other]\r\n";
    while (other.size() < 3 * 1024 * 1024) other += "key" + std::to_string(other.size()) + "=some value\r\n";
    writeFile(path, other + "[LANGUAGE]\r\nlang=1\r\n[PATHS]\r\nBrantel=/big/\r\n");

    const Loaded loaded = Load(path);
    EXPECT_EQ(loaded.language, 1);
    EXPECT_EQ(loaded.folder, "/big/");

    SaveSettings(0, "/new/", SettingsPlace{path, kProgramFolder});
    EXPECT_EQ(readFile(path), other + "[LANGUAGE]\r\nlang=0\r\n[PATHS]\r\nBrantel=/new/\r\n");
    // A temporary file left behind by the save would show up in this list.
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"Mirelok.ini"});
}

// --- saving ---

TEST(SaveSettings, CreatesTheFile) {
    TempFolder folder;
    const std::string path = folder.file(".config/Mirelok.ini");
    SaveSettings(-2, "/home/u/", SettingsPlace{path, kProgramFolder});
    EXPECT_EQ(readFile(path), "[LANGUAGE]\r\nlang=-2\r\n[PATHS]\r\nBrantel=/home/u/\r\n");
    // The save has to make the missing parent folder too, open to its owner alone.
    EXPECT_EQ(testing::ModeBits(folder.file(".config")), 0700U);
    EXPECT_EQ(Names(folder.file(".config")), std::vector<std::string>{"Mirelok.ini"});
}

// Only the two values may change. The lang in [Other] belongs to another section and stays. In "
// Lang = 1 " the indent, the key's case and the blanks before the value survive, but the blank
// after the old value goes. The last line has no line end and must not gain one.
TEST(SaveSettings, PreservesEverythingElse) {
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    writeFile(path,
               "\xEF\xBB\xBF; Mirelok settings\r\n"
               "\r\n"
               "[Other]\r\n"
               "lang=keep\r\n"
               "\r\n"
               "[language]\r\n"
               "  Lang = 1 \r\n"
               "# comment\r\n"
               "unrelated=yes\r\n"
               "\r\n"
               "[PATHS]\r\n"
               "Brantel\t=\t/old/\r\n"
               "Tool=/usr/bin/\r\n"
               "[Tail]\r\n"
               "x=1");
    SaveSettings(4, "/new folder/", SettingsPlace{path, kProgramFolder});
    EXPECT_EQ(readFile(path),
              "\xEF\xBB\xBF; Mirelok settings\r\n"
              "\r\n"
              "[Other]\r\n"
              "lang=keep\r\n"
              "\r\n"
              "[language]\r\n"
              "  Lang = 4\r\n"
              "# comment\r\n"
              "unrelated=yes\r\n"
              "\r\n"
              "[PATHS]\r\n"
              "Brantel\t=\t/new folder/\r\n"
              "Tool=/usr/bin/\r\n"
              "[Tail]\r\n"
              "x=1");
}

// The missing [PATHS] section must be added with the line ends the file already uses, not with the
// CR LF of a newly created file.
TEST(SaveSettings, KeepsLfOnlyFilesLfOnly) {
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    writeFile(path, "; mine\n[LANGUAGE]\nlang=1\n");
    SaveSettings(2, "/lf/", SettingsPlace{path, kProgramFolder});
    EXPECT_EQ(readFile(path), "; mine\n[LANGUAGE]\nlang=2\n[PATHS]\nBrantel=/lf/\n");
}

// Another program's value must read the same after our sections are added.
TEST(SaveSettings, LoneCarriageReturnAtTheEndStaysPartOfItsLine) {
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    // The final \r has no \n after it, so it is part of the value. Adding a bare \n would turn the
    // two into a line end and shorten the value to "[Path". The save therefore adds a whole \r\n,
    // and the new sections still use LF like the rest of the file.
    writeFile(path, "[Other]\nk=[Path\r");
    SaveSettings(1, "/lf/", SettingsPlace{path, kProgramFolder});
    EXPECT_EQ(readFile(path), "[Other]\nk=[Path\r\r\n[LANGUAGE]\nlang=1\n[PATHS]\nBrantel=/lf/\n");
    EXPECT_EQ(IniFile::Load(path).Get("Other", "k"), "[Path\r");
}

// A dotfile kept as a hard link elsewhere stays one file; a read-only one is
// not replaced behind the user's back.
TEST(SaveSettings, HardLinkedFileIsUpdatedAndReadOnlyFileIsRefused) {
    TempFolder folder;
    // Anyone may create or replace files in this folder, so the refusal further down comes from
    // the file's own mode and not from the folder's.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const std::string path = folder.file("Mirelok.ini"), kept = folder.file("kept.ini");
    writeFile(path, "[LANGUAGE]\r\nlang=1\r\n");
    ASSERT_EQ(::link(path.c_str(), kept.c_str()), 0);
    SaveSettings(0, "/a/", SettingsPlace{path, kProgramFolder});
    // Read through the second name: a save that renamed a new file over the first would leave the
    // old text here.
    EXPECT_EQ(readFile(kept), "[LANGUAGE]\r\nlang=0\r\n[PATHS]\r\nBrantel=/a/\r\n");

    // With the second name gone the file has a single link, so the read-only part doesn't depend
    // on the hard-link case. The writer owns the file, but mode 0444 gives even the owner no write
    // access.
    ASSERT_EQ(::unlink(kept.c_str()), 0);
    ASSERT_EQ(::chown(path.c_str(), testing::WriterUid(), testing::WriterGid()), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Root ignores permission bits, so the attempt runs as another user, in a child process so
    // that this one keeps its rights. The child reports by exit status, which the message below
    // decodes.
    const testing::ChildEnd end = testing::RunInChild([&] {
        if (!testing::BecomeWriter()) return 3;
        try {
            SaveSettings(1, "/b/", SettingsPlace{path, kProgramFolder});
        } catch (const Failure& failure) {
            return std::string(failure.what()) == "Unable to write to Mirelok.ini" ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(end.exitStatus, 0) << "1: written, 2: another message, 3: could not drop root";
    EXPECT_EQ(readFile(path), "[LANGUAGE]\r\nlang=0\r\n[PATHS]\r\nBrantel=/a/\r\n");
}

// A new key goes after the last line with content in its section, before the blank lines that
// separate it from the next.
TEST(SaveSettings, AddsMissingKeysToExistingSections) {
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    writeFile(path, "[LANGUAGE]\r\nfont=big\r\n\r\n[PATHS]\r\nTool=/t/\r\n\r\n");
    SaveSettings(3, "/p/", SettingsPlace{path, kProgramFolder});
    EXPECT_EQ(readFile(path), "[LANGUAGE]\r\nfont=big\r\nlang=3\r\n\r\n[PATHS]\r\nTool=/t/\r\nBrantel=/p/\r\n\r\n");
}

// Mode 0640 differs from the usual 0644 and 0600, so a file recreated with common permissions
// would be noticed.
TEST(SaveSettings, KeepsTheFilesPermissions) {
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    writeFile(path, "[LANGUAGE]\r\nlang=1\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    SaveSettings(2, "/p/", SettingsPlace{path, kProgramFolder});
    EXPECT_EQ(testing::ModeBits(path), 0640U);
}

// A save that succeeds is recorded without ending the test, so the caller's checks of the file
// still run. The folder is passed as a view with its length, which lets a zero byte inside it
// reach SaveSettings.
void ExpectSaveFailure(std::int32_t language, std::string_view folderText, const std::string& path) {
    try {
        SaveSettings(language, folderText, SettingsPlace{path, kProgramFolder});
        ADD_FAILURE() << "no failure saving to " << path;
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Unable to write to Mirelok.ini");
    }
}

TEST(SaveSettings, UnwritablePlaceFails) {
    TempFolder folder;
    // Read-only folders do not stop root; a file in place of the folder does.
    writeFile(folder.file(".config"), "not a folder");
    ExpectSaveFailure(1, "/p/", folder.file(".config/Mirelok.ini"));
    EXPECT_EQ(readFile(folder.file(".config")), "not a folder");
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{".config"});
}

// A line break would end the value early, and the folder would read back as "/a". The refusal must
// come before anything is written, so the language stays 1 as well.
TEST(SaveSettings, FolderThatWouldNotReadBackFailsAndChangesNothing) {
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    const std::string before = "[LANGUAGE]\r\nlang=1\r\n";
    writeFile(path, before);
    ExpectSaveFailure(2, "/a\nb/", path);
    // Without the s suffix the text would stop at the zero byte, and "/a" is a folder that can be
    // saved.
    ExpectSaveFailure(2, "/a\0b/"s, path);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"Mirelok.ini"});
}

// Mode 0200 allows writing but not reading. Loading may fall back to defaults for such a file, but
// a save that took it for missing would wipe the other program's section.
TEST(SaveSettings, UnreadableFileIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    writeFile(path, "[Other]\r\nprecious=1\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    ExpectSaveFailure(2, "/p/", path);
    // The test needs read access again to compare the contents.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(readFile(path), "[Other]\r\nprecious=1\r\n");
}

TEST(SaveSettings, RoundTrip) {
    struct Case {
        std::int32_t language;
        std::string folder;
    };
    // Marks that mean something elsewhere in the file, such as =, ; and #, must survive inside a
    // value. The empty folder must come back empty, not as the program folder.
    const std::vector<Case> cases = {
        {0, "/"},
        {1, "/home/u/My Files/"},
        {std::numeric_limits<std::int32_t>::min(), "/tmp/x=y;z#/"},
        {std::numeric_limits<std::int32_t>::max(), "relative/\xC3\xBC/"},
        {5, ""},
    };
    // One file serves all the cases, so each save after the first replaces what the previous case
    // stored.
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    writeFile(path, "[LANGUAGE]\nlang=9\n");
    for (const Case& c : cases) {
        SaveSettings(c.language, c.folder, SettingsPlace{path, kProgramFolder});
        const Loaded loaded = Load(path);
        EXPECT_EQ(loaded.language, c.language) << c.folder;
        EXPECT_EQ(loaded.folder, c.folder);
    }
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"Mirelok.ini"});
}

// --- where the settings live ---

class DefaultSettingsPlaceTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so both variables are saved here and put back
    // in TearDown, which also runs after a failed assertion.
    void SetUp() override {
        Remember("HOME", home_);
        Remember("XDG_CONFIG_HOME", config_);
    }
    void TearDown() override {
        Restore("HOME", home_);
        Restore("XDG_CONFIG_HOME", config_);
    }

    // Null removes the variable, which is a different case from setting it to an empty string; the
    // tests need both.
    static void Set(const char* name, const char* value) {
        if (value == nullptr) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value, 1);
        }
    }

private:
    // The value is copied because a later setenv may invalidate the pointer from getenv. An unset
    // variable leaves the slot empty, and Restore then unsets it again.
    static void Remember(const char* name, std::optional<std::string>& slot) {
        const char* value = std::getenv(name);
        if (value != nullptr) slot = value;
    }
    static void Restore(const char* name, const std::optional<std::string>& slot) {
        Set(name, slot ? slot->c_str() : nullptr);
    }

    std::optional<std::string> home_;
    std::optional<std::string> config_;
};

TEST_F(DefaultSettingsPlaceTest, ConfigFolder) {
    struct Case {
        const char* config;
        const char* expected;
    };
    // XDG_CONFIG_HOME counts only as an absolute path. Unset, empty or relative, it gives way to
    // .config under HOME. A trailing slash must not be doubled.
    const std::vector<Case> cases = {
        {"/xdg", "/xdg/Mirelok.ini"},
        {"/xdg/", "/xdg/Mirelok.ini"},
        {nullptr, "/home/u/.config/Mirelok.ini"},
        {"", "/home/u/.config/Mirelok.ini"},
        {"relative/config", "/home/u/.config/Mirelok.ini"},
    };
    Set("HOME", "/home/u");
    for (const Case& c : cases) {
        Set("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(DefaultSettingsPlace().iniPath, c.expected) << (c.config ? c.config : "(unset)");
    }
}

TEST_F(DefaultSettingsPlaceTest, ProgramFolderHoldsThisProgram) {
    const std::string programFolder = DefaultSettingsPlace().programFolder;
    // Fatal, because front and back are undefined on an empty string.
    ASSERT_FALSE(programFolder.empty());
    EXPECT_EQ(programFolder.front(), '/');
    EXPECT_EQ(programFolder.back(), '/');
    // The word struct is needed, since the function stat hides the type of the same name.
    struct stat info {};
    // The GNU variable holds the last part of the name this program was started by. Joining the
    // two without a separator relies on the trailing slash checked above.
    EXPECT_EQ(::stat((programFolder + program_invocation_short_name).c_str(), &info), 0)
        << programFolder << program_invocation_short_name;
}

// --- folder remembered at closing ---

TEST(FolderToRemember, TakesTheOpenFilesFolderElseTheDialogs) {
    struct Case {
        std::string currentFile;
        const char* dialogFolder;
        const char* expected;
    };
    // The result is everything up to and including the last slash, or nothing if there is none. A
    // name made only of spaces and control characters up to 0x1F counts as no file, and the
    // dialog's folder is used; 0x7F isn't among them, so it is a name without a folder. Blanks are
    // ignored for that test only: " /home/u/a.col " keeps its leading one.
    const std::vector<Case> cases = {
        {"/home/u/a.col", "/dlg", "/home/u/"},
        {"/a.col", "/dlg", "/"},
        {"a.col", "/dlg", ""},
        {"/home/u/", "/dlg", "/home/u/"},
        {"", "/dlg", "/dlg"},
        {"  ", "/dlg", "/dlg"},
        {"\t\r\n \x01\x1F ", "/dlg", "/dlg"},
        {" /home/u/a.col ", "/dlg", " /home/u/"},
        {"\x7F", "/dlg", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderToRemember(c.currentFile, c.dialogFolder), c.expected) << '"' << c.currentFile << '"';
    }
}

TEST(DialogFolderForm, DropsOneTrailingSlashExceptTheRoot) {
    struct Case {
        const char* folder;
        const char* expected;
    };
    // One slash goes, not the whole run: "/home/u//" becomes "/home/u/". The root is left alone
    // because it would otherwise become an empty folder.
    const std::vector<Case> cases = {
        {"/home/u/", "/home/u"},
        {"/home/u", "/home/u"},
        {"/home/u//", "/home/u/"},
        {"/", "/"},
        {"a", "a"},
        {"a/", "a"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DialogFolderForm(c.folder), c.expected) << '"' << c.folder << '"';
    }
}

// --- the geometry window's placement ---

TEST(GeometryPlacement, WrittenAfterTheOtherSectionsOnlyWhenGiven) {
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    const SettingsPlace place{path, kProgramFolder};
    // With no placement given, the file must not gain a [GEOMETRY] section at all.
    SaveSettings(1, "/a/", std::nullopt, place);
    EXPECT_EQ(readFile(path), "[LANGUAGE]\r\nlang=1\r\n[PATHS]\r\nBrantel=/a/\r\n");
    EXPECT_EQ(LoadGeometryPlacement(place), std::nullopt);

    SaveSettings(1, "/a/", WindowPlacement{-20, 30, 640, 480}, place);
    EXPECT_EQ(readFile(path),
              "[LANGUAGE]\r\nlang=1\r\n[PATHS]\r\nBrantel=/a/\r\n"
              "[GEOMETRY]\r\nLeft=-20\r\nTop=30\r\nWidth=640\r\nHeight=480\r\n");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(LoadGeometryPlacement(place), (WindowPlacement{-20, 30, 640, 480}));

    // A later run without the window keeps the stored placement as it is.
    SaveSettings(0, "/b/", std::nullopt, place);
    EXPECT_EQ(readFile(path),
              "[LANGUAGE]\r\nlang=0\r\n[PATHS]\r\nBrantel=/b/\r\n"
              "[GEOMETRY]\r\nLeft=-20\r\nTop=30\r\nWidth=640\r\nHeight=480\r\n");
}

TEST(GeometryPlacement, IncompleteOrOddValuesGiveNothing) {
    // One bad part discards the whole placement: a missing key, text that isn't a number, or a
    // size of zero or less. The last entry is complete but under another section's name.
    const std::vector<std::string> sections = {
        "[GEOMETRY]\r\nLeft=1\r\nTop=2\r\nWidth=300\r\n",
        "[GEOMETRY]\r\nLeft=1\r\nTop=2\r\nWidth=300\r\nHeight=abc\r\n",
        "[GEOMETRY]\r\nLeft=1\r\nTop=2\r\nWidth=0\r\nHeight=200\r\n",
        "[GEOMETRY]\r\nLeft=1\r\nTop=2\r\nWidth=300\r\nHeight=-5\r\n",
        "[OTHER]\r\nLeft=1\r\nTop=2\r\nWidth=300\r\nHeight=200\r\n",
    };
    for (const std::string& text : sections) {
        TempFolder folder;
        const std::string path = folder.file("Mirelok.ini");
        writeFile(path, text);
        EXPECT_EQ(LoadGeometryPlacement(SettingsPlace{path, kProgramFolder}), std::nullopt) << text;
    }
    TempFolder folder;
    const std::string path = folder.file("Mirelok.ini");
    // Key order and case don't matter, and numbers follow the same forms as lang, so $10 is a
    // height of 16. A negative top is accepted, unlike a negative size.
    writeFile(path, "[geometry]\nheight = $10\nwidth=20\ntop=-3\nleft=4\n");
    EXPECT_EQ(LoadGeometryPlacement(SettingsPlace{path, kProgramFolder}), (WindowPlacement{4, -3, 20, 16}));
}

}  // namespace
}  // namespace brantel
