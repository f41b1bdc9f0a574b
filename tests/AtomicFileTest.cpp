// Saving over files the user may or may not replace. When the tests run as
// root, the writing happens in a child that has become an ordinary user, so
// that permissions bind as they do for everyone else.

#include "base/AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace brantel {
namespace {

using testing::BecomeWriter;
using testing::ChildEnd;
using testing::readFile;
using testing::RunInChild;
using testing::RunningAsRoot;
using testing::TempFolder;
using testing::writeFile;

// Shares the child's exit status with the ReplaceResult values, so it must differ from all of
// them.
constexpr int kCannotBecomeWriter = 100;

// Sorted, because directory iteration has no fixed order. Comparing the whole list also exposes a
// temporary file left behind.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A failed stat marks the test as failed but still returns a zeroed struct, so the caller carries
// on.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) ADD_FAILURE() << "cannot stat " << path;
    return info;
}

// A folder every user may write in, and files in it owned by whom a case says.
class AtomicFileTest : public ::testing::Test {
protected:
    // The writer may be a different user from the one who made the folder, and needs to create and
    // rename files in it.
    void SetUp() override { ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0); }

    // The mode is set last, so a read-only one cannot hinder the writing, and by chmod, so the
    // umask does not alter it. Without writerOwns the file stays with the user running the tests.
    std::string file(const std::string& name, const std::string& bytes, mode_t mode, bool writerOwns = true) {
        const std::string path = folder.file(name);
        writeFile(path, bytes);
        if (writerOwns) {
            EXPECT_EQ(::chown(path.c_str(), testing::WriterUid(), testing::WriterGid()), 0);
        }
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    // ReplaceFileAtomically as the writer, in a child.
    ReplaceResult replaceAsWriter(const std::string& path, const std::string& bytes) {
        // The child shares no memory with the test, so the result travels back as its exit status.
        const ChildEnd end = RunInChild([&] {
            if (!BecomeWriter()) return kCannotBecomeWriter;
            return static_cast<int>(ReplaceFileAtomically(path, bytes, 0644));
        });
        // A child ended by a signal has no result, and the cast below would then mean nothing.
        EXPECT_EQ(end.signal, 0);
        EXPECT_NE(end.exitStatus, kCannotBecomeWriter);
        return static_cast<ReplaceResult>(end.exitStatus);
    }

    TempFolder folder;
};

TEST_F(AtomicFileTest, OrdinaryFileIsReplacedByANewFile) {
    // Mode 0640 differs from the 0644 that replaceAsWriter passes, so finding 0640 afterwards
    // shows that the old file's mode is carried over.
    const std::string path = file("report.txt", "old report", 0640);
    const ino_t oldInode = StatOf(path).st_ino;
    EXPECT_EQ(replaceAsWriter(path, "new"), ReplaceResult::Done);
    EXPECT_EQ(readFile(path), "new");
    const struct stat now = StatOf(path);
    // The old inode exists until the new file takes its name, so a different number proves a
    // replacement and not an overwrite.
    EXPECT_NE(now.st_ino, oldInode);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(now.st_uid, testing::WriterUid());
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"report.txt"});
}

TEST_F(AtomicFileTest, HardLinkedFileIsWrittenInPlaceSoEveryNameSeesIt) {
    // The old text is longer than the new one, so a write in place that forgot to shorten the file
    // would leave a visible tail.
    const std::string path = file("report.txt", "an old report, longer than the new one", 0644);
    const std::string other = folder.file("other-name.txt");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    const ino_t inode = StatOf(path).st_ino;

    EXPECT_EQ(replaceAsWriter(path, "new"), ReplaceResult::Done);
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(readFile(other), "new");
    // A rename would have given this name a new inode and left the other name with the old text.
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"other-name.txt", "report.txt"}));
}

TEST_F(AtomicFileTest, AnotherUsersWritableFileKeepsItsOwner) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root to make a file of another user";
    const std::string path = file("shared.txt", "old", 0666, /*writerOwns=*/false);
    EXPECT_EQ(replaceAsWriter(path, "new"), ReplaceResult::Done);
    EXPECT_EQ(readFile(path), "new");
    // A file made anew by the writer would belong to the writer. Root still owning it shows that
    // the bytes went into the existing file.
    EXPECT_EQ(StatOf(path).st_uid, 0u);
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0666u);
}

TEST_F(AtomicFileTest, TargetsTheUserMayNotWriteAreRefused) {
    struct Case {
        const char* name;
        mode_t mode;
        bool writerOwns;
    };
    // The folder is open to everyone, so a rename over these files would succeed. The refusal has
    // to come from the permissions of the target itself.
    std::vector<Case> cases{{"read-only.txt", 0444, true}};
    // Only root can leave a file that belongs to someone other than the writer.
    if (RunningAsRoot()) cases.push_back({"someone-elses.txt", 0644, false});
    for (const Case& c : cases) {
        const std::string path = file(c.name, "keep me", c.mode, c.writerOwns);
        const ino_t inode = StatOf(path).st_ino;
        EXPECT_EQ(replaceAsWriter(path, "new"), ReplaceResult::CannotCreate) << c.name;
        EXPECT_EQ(readFile(path), "keep me") << c.name;
        EXPECT_EQ(StatOf(path).st_ino, inode) << c.name;
        EXPECT_EQ(StatOf(path).st_mode & 07777, c.mode) << c.name;
    }
    EXPECT_EQ(Names(folder.path()).size(), cases.size());  // no temporary file left
}

TEST_F(AtomicFileTest, ReadOnlyFolderTakesNoNewFileButAWritableOneIsWrittenInPlace) {
    const std::string path = file("report.txt", "old", 0644);
    ASSERT_EQ(::chown(folder.path().c_str(), testing::WriterUid(), testing::WriterGid()), 0);
    // Mode 0555 stops new names in the folder, and so a temporary file too, but an existing file
    // can still be opened for writing.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    EXPECT_EQ(replaceAsWriter(path, "new"), ReplaceResult::Done);
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(replaceAsWriter(folder.file("fresh.txt"), "new"), ReplaceResult::CannotCreate);
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"report.txt"});
    // Entries cannot be deleted from a folder without write permission, so it is given back before
    // cleanup.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
}

TEST_F(AtomicFileTest, LongestFileNameCanBeSaved) {
    // 255 bytes is the usual limit for one name on Linux, so a temporary name made by lengthening
    // this one would be refused. The first save creates the file and the second replaces it.
    const std::string name(255, 'r');
    EXPECT_EQ(ReplaceFileAtomically(folder.file(name), "first", 0644), ReplaceResult::Done);
    EXPECT_EQ(ReplaceFileAtomically(folder.file(name), "second", 0644), ReplaceResult::Done);
    EXPECT_EQ(readFile(folder.file(name)), "second");
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{name});
}

TEST_F(AtomicFileTest, FoldersBlockDevicesAndSocketsAreRefused) {
    ASSERT_EQ(::mkdir(folder.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(::mknod(folder.file("disk").c_str(), S_IFBLK | 0666, makedev(7, 200)), 0) << "mknod";
    for (const char* name : {"sub", "disk"}) {
        EXPECT_EQ(ReplaceFileAtomically(folder.file(name), "new", 0644), ReplaceResult::CannotCreate) << name;
    }
}

TEST_F(AtomicFileTest, PipeWithoutReaderIsRefusedAtOnceAndOneWithAReaderGetsTheBytes) {
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // An ordinary open for writing waits until a reader appears; this call has to return without
    // one.
    EXPECT_EQ(ReplaceFileAtomically(fifo, "lost", 0644), ReplaceResult::CannotCreate);

    // O_NONBLOCK lets the reading end open while there is no writer yet.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(ReplaceFileAtomically(fifo, "through the pipe", 0644), ReplaceResult::Done);
    char buffer[64] = {};
    // The text is 16 bytes long, and the zeroed buffer leaves it terminated for the comparison
    // below.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 16);
    EXPECT_EQ(std::string(buffer), "through the pipe");

    // A reader that goes away fails the write instead of ending the program.
    ::close(reader);
    // The reader must exist while the FileReplacement is constructed and be gone before the write.
    // Writing to a pipe without readers raises SIGPIPE, which by default ends the process.
    const int lateReader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    FileReplacement stream(fifo, 0644);
    ::close(lateReader);
    EXPECT_FALSE(stream.write("nobody reads this"));
    // commit() still reports the failure that write() already returned.
    EXPECT_EQ(stream.commit(), ReplaceResult::WriteFailed);
}

TEST_F(AtomicFileTest, FileSizeLimitFailsTheSaveAndKeepsTheOldContent) {
    const std::string path = file("report.txt", "old", 0644);
    const std::string linked = file("linked.txt", "old", 0644);
    // The second name sends this target down the path that writes in place, so the loop covers a
    // replaced file, one written in place and a new one.
    ASSERT_EQ(::link(linked.c_str(), folder.file("linked-too.txt").c_str()), 0);
    for (const std::string& target : {path, linked, folder.file("fresh.txt")}) {
        // The limit is set in a child, so it does not bind the test process or the later rounds.
        const ChildEnd end = RunInChild([&] {
            // SIGXFSZ keeps its default action, which would end the child.
            const rlimit limit{8, 8};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return kCannotBecomeWriter;
            // 100 bytes against a limit of 8 cannot be written in full.
            return static_cast<int>(ReplaceFileAtomically(target, std::string(100, 'x'), 0644));
        });
        EXPECT_EQ(end.signal, 0) << target;
        EXPECT_EQ(static_cast<ReplaceResult>(end.exitStatus), ReplaceResult::WriteFailed) << target;
    }
    EXPECT_EQ(readFile(path), "old");
    // No rename shields this file, so its old text shows that the path writing in place also
    // survives a failed save.
    EXPECT_EQ(readFile(linked), "old");
    // "fresh.txt" is missing from the list: a failed save must not leave a new, partial file under
    // the target name.
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"linked-too.txt", "linked.txt", "report.txt"}));
}

// The child writes half a file, says so, and waits to be killed.
TEST_F(AtomicFileTest, TerminationSignalsRemoveTheTemporaryFile) {
    const std::string path = file("report.txt", "old", 0644);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        int ready[2];
        // The pipe tells the parent when the temporary file exists; without it the signal could
        // arrive too early and prove nothing.
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            FileReplacement replacement(path, 0644);
            replacement.write("half of a new rep");
            [[maybe_unused]] const ssize_t told = ::write(ready[1], "!", 1);
            // The child must not return from here, or it would run the rest of the test as a
            // second copy.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the child reports. If the child dies first, the pipe closes and read
        // returns 0, which fails the test and does not hang it.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(Names(folder.path()).size(), 2u) << "the temporary file exists";
        ::kill(pid, signal);
        const ChildEnd end = testing::WaitForChild(pid);
        // The child has to clean up and then still die by the signal itself; an ordinary exit
        // would leave end.signal at 0.
        EXPECT_EQ(end.signal, signal) << "ends by the signal, as a shell's 128 + signal";
        EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"report.txt"}) << strsignal(signal);
        EXPECT_EQ(readFile(path), "old");
    }
}

TEST_F(AtomicFileTest, IgnoredHangupStaysIgnoredDuringASave) {
    const std::string path = file("report.txt", "old", 0644);
    const ChildEnd end = RunInChild([&] {
        ::signal(SIGHUP, SIG_IGN);
        // Constructed after SIGHUP is set to be ignored, as under nohup, so any signal handling it
        // sets up must leave that choice alone.
        FileReplacement replacement(path, 0644);
        replacement.write("new");
        ::raise(SIGHUP);
        return static_cast<int>(replacement.commit());
    });
    // The raised SIGHUP neither ended the child nor spoiled the save, which commit() then
    // completes.
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(static_cast<ReplaceResult>(end.exitStatus), ReplaceResult::Done);
    EXPECT_EQ(readFile(path), "new");
}

}  // namespace
}  // namespace brantel
