// The settings-file facility against real files: what it opens, what it refuses, and that a
// rewrite replaces the bytes in place or, when it fails part-way, leaves the old ones.

#include "SettingsFile.h"

#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

using namespace playback;

namespace {

// The facility keeps one open file behind free functions, so its state outlives a test. The tests
// look for a written value on disk once something has closed the file: CloseSettings, another
// OpenSettings or the end of the process.
class SettingsFileTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        dir_ = scratch_.path();
        file_ = dir_ / "vol.pcs";
    }
    // Runs after a failed ASSERT as well, so an open file does not reach the next test, and before
    // scratch_ removes its folder.
    void TearDown() override { CloseSettings(); }
    // Runs body in a child process (with its own file size limit when given) and gives its
    // exit status; the child's own failures show as a non-zero code.
    int InChild(std::optional<rlim_t> fileSizeLimit, int (*body)(const std::string&)) {
        // The child works on a copy of this process, so the limit and the settings state it
        // changes do not touch the parent. body is a plain function pointer; a lambda passed here
        // cannot capture anything.
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (fileSizeLimit) {
                const rlimit limit{*fileSizeLimit, *fileSizeLimit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    ::_exit(90);
            }
            // std::exit runs the exit handlers and static destructors, which the write-back at
            // exit needs. It does not destroy the fixture, so the child leaves the scratch folder
            // to the parent.
            std::exit(body(file_.string()));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // This is the raw status from waitpid: callers check WIFEXITED before they take the code
        // out with WEXITSTATUS.
        return status;
    }

    ScratchDirectory scratch_;
    fs::path dir_;
    fs::path file_;
};

TEST_F(SettingsFileTest, MissingFileIsNotCreated) {
    EXPECT_FALSE(OpenSettings(file_.string()));
    // With no file open the write is dropped without an error, and a read hands back the default
    // as given, its trailing space included.
    WriteSetting("k", "1");
    CloseSettings();
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(ReadSetting("k", "d "), "d ");
}

TEST_F(SettingsFileTest, EmptyFileOpensAndTakesTheKey) {
    PutFile(file_, "");
    ASSERT_TRUE(OpenSettings(file_.string()));
    EXPECT_EQ(ReadSetting("k", " d "), " d ");
    WriteSetting("k", "1");
    CloseSettings();
    EXPECT_EQ(FileBytes(file_), "k = 1\r\n");
}

TEST_F(SettingsFileTest, ShorterContentCutsTheFile) {
    PutFile(file_, "k=1111111111111111111111111\n\n\n; comment\n");
    ASSERT_TRUE(OpenSettings(file_.string()));
    // The key matches whatever its case and takes the spelling of the write. Blank lines go and
    // the comment stays, which leaves 7 + 11 = 18 bytes; without a cut, the tail of the longer old
    // content would follow them.
    WriteSetting("K", "2");
    CloseSettings();
    EXPECT_EQ(FileBytes(file_), "K = 2\r\n; comment\r\n");
}

TEST_F(SettingsFileTest, SameValueStillRewrites) {
    PutFile(file_, "k=1");
    ASSERT_TRUE(OpenSettings(file_.string()));
    // The value does not change, yet the spacing and the line end do: the write alone, not a
    // difference in value, marks the file for rewriting.
    WriteSetting("k", ReadSetting("k", ""));
    CloseSettings();
    EXPECT_EQ(FileBytes(file_), "k = 1\r\n");
}

TEST_F(SettingsFileTest, UnchangedFileIsNotTouched) {
    PutFile(file_, "k=1\n\n");
    // A time far in the past makes a rewrite show in st_mtim however coarse the file system's
    // clock is.
    const timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), old, 0), 0);
    ASSERT_TRUE(OpenSettings(file_.string()));
    EXPECT_EQ(ReadSetting("k", ""), "1");
    CloseSettings();
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000);
    EXPECT_EQ(FileBytes(file_), "k=1\n\n");
}

TEST_F(SettingsFileTest, OpeningClosesTheOpenFileFirst) {
    const fs::path other = dir_ / "other.pcs";
    PutFile(file_, "k=1");
    PutFile(other, "k=5");
    ASSERT_TRUE(OpenSettings(file_.string()));
    WriteSetting("k", "2");
    // No CloseSettings in between: opening the second file has to write back the first. The second
    // is only read, so it keeps its "k=5" without the added spaces.
    ASSERT_TRUE(OpenSettings(other.string()));
    EXPECT_EQ(FileBytes(file_), "k = 2\r\n");
    EXPECT_EQ(ReadSetting("k", ""), "5");
    CloseSettings();
    EXPECT_EQ(FileBytes(other), "k=5");
}

TEST_F(SettingsFileTest, ReadOnlyFileReadsAndStaysAsItWas) {
    PutFile(file_, "k=30\n");
    fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Several rounds, because a write that cannot be kept must not spoil a later open or read.
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(OpenSettings(file_.string()));
        EXPECT_EQ(ReadSetting("k", ""), "30");
        WriteSetting("k", "32");
        CloseSettings();
    }
    EXPECT_EQ(FileBytes(file_), "k=30\n");
}

TEST_F(SettingsFileTest, DirectoryIsRefused) {
    fs::create_directory(file_);
    EXPECT_FALSE(OpenSettings(file_.string()));
    WriteSetting("k", "1");
    CloseSettings();
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_TRUE(fs::is_empty(file_));
}

TEST_F(SettingsFileTest, DanglingLinkCreatesNothing) {
    // Opening with a create flag would follow the link and make the target. fs::exists follows
    // links too, so the link itself is checked with is_symlink.
    fs::create_symlink(dir_ / "nowhere", file_);
    EXPECT_FALSE(OpenSettings(file_.string()));
    CloseSettings();
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
    EXPECT_TRUE(fs::is_symlink(file_));
}

TEST_F(SettingsFileTest, LinkToFileRewritesTheTargetInPlace) {
    PutFile(dir_ / "real", "k=1\n");
    // A rewrite done by renaming a new file over the path would replace the link with a plain file
    // and leave the target at its old value.
    fs::create_symlink(dir_ / "real", file_);
    ASSERT_TRUE(OpenSettings(file_.string()));
    WriteSetting("k", "2");
    CloseSettings();
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(FileBytes(dir_ / "real"), "k = 2\r\n");
}

TEST_F(SettingsFileTest, FifoIsRefusedWithoutBlocking) {
    // A blocking open for reading would wait here for a writer, so a mistake shows as a hang.
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    EXPECT_FALSE(OpenSettings(file_.string()));
}

TEST_F(SettingsFileTest, FileAboveTheCapIsNeitherReadNorWritten) {
    PutFile(file_, "k=1\n");
    // One byte over the cap, the added bytes being zeros. The size and the first line are compared
    // afterwards, since a refused file must be neither cut nor rewritten.
    fs::resize_file(file_, kMaxSettingsFileSize + 1);
    EXPECT_FALSE(OpenSettings(file_.string()));
    WriteSetting("k", "2");
    CloseSettings();
    EXPECT_EQ(fs::file_size(file_), kMaxSettingsFileSize + 1);
    EXPECT_EQ(FileBytes(file_)->substr(0, 4), "k=1\n");
}

TEST_F(SettingsFileTest, FileAtTheCapIsRead) {
    std::string content = "k=7\n";
    // Filled with newlines to exactly the cap, which is still accepted. Blank lines are dropped on
    // rewriting, so the whole file shrinks to the 7 bytes of one setting.
    content.resize(kMaxSettingsFileSize, '\n');
    PutFile(file_, content);
    ASSERT_TRUE(OpenSettings(file_.string()));
    EXPECT_EQ(ReadSetting("k", ""), "7");
    WriteSetting("k", "8");
    CloseSettings();
    EXPECT_EQ(FileBytes(file_), "k = 8\r\n");
}

TEST_F(SettingsFileTest, StillOpenAtExitIsWrittenBack) {
    PutFile(file_, "k=1");
    // The body returns without closing, so the value can reach the disk only through what runs
    // during std::exit.
    const int status = InChild(std::nullopt, [](const std::string& path) {
        if (!OpenSettings(path))
            return 1;
        WriteSetting("k", "2");
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FileBytes(file_), "k = 2\r\n");
}

// Writes a value long enough to pass the limit, then checks in the child that the limit really
// cut a write short and that SIGXFSZ is back to its default afterwards.
int RewriteWithLongValue(const std::string& path) {
    if (!OpenSettings(path))
        return 1;
    // 400 bytes exceed both limits used by the cases, 150 and 100, so the new content cannot fit.
    WriteSetting("k", std::string(400, 'x'));
    CloseSettings();
    struct sigaction now {};
    ::sigaction(SIGXFSZ, nullptr, &now);
    // By default SIGXFSZ ends the process. Reaching this line shows that the rewrite got past the
    // signal, and the check shows that it left no handler of its own behind.
    if (now.sa_handler != SIG_DFL)
        return 2;
    ::signal(SIGXFSZ, SIG_IGN);
    const std::string scratch = path + ".scratch";
    const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string big(400, 'y');
    // With the signal ignored, a write that crosses the limit stops there: under a limit of 100,
    // 100 of the 400 bytes are taken. A full write would mean that no limit was in force and the
    // test proved nothing, hence code 3.
    const ssize_t written = ::write(fd, big.data(), big.size());
    ::close(fd);
    ::unlink(scratch.c_str());
    return written >= 0 && written < static_cast<ssize_t>(big.size()) ? 0 : 3;
}

struct PartWayCase {
    const char* name;
    // The length before the closing newline, so the file has one byte more: 99 gives a file of
    // exactly 100 bytes, equal to that case's limit.
    std::size_t oldSize;
    rlim_t limit;
};

void PrintTo(const PartWayCase& c, std::ostream* os) {
    *os << c.name;
}

// SettingsFileTest is already a testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class PartWayFailureTest : public SettingsFileTest,
                           public testing::WithParamInterface<PartWayCase> {};

TEST_P(PartWayFailureTest, OldBytesStayWhole) {
    // These 15 bytes have a blank line and no spaces round the sign, both of which a finished
    // rewrite would change. An oldSize of 64 adds 49 letters and the newline, 65 bytes in all.
    std::string old = "a=1\n\n;note\n[s]\n";
    old.resize(GetParam().oldSize, 'z');
    old += "\n";
    PutFile(file_, old);
    const int status = InChild(GetParam().limit, RewriteWithLongValue);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FileBytes(file_), old);
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, PartWayFailureTest,
                         testing::Values(PartWayCase{"LimitAboveOldSize", 64, 150},
                                         PartWayCase{"LimitInsideOldContent", 300, 100},
                                         PartWayCase{"LimitAtOldSize", 99, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, RewriteWithinTheLimitSucceeds) {
    PutFile(file_, "k=1\n");
    // The new content is 4 + 400 + 2 = 406 bytes, under 1000. The same long value goes through, so
    // the failures above come from crossing the limit and not from having one.
    const int status = InChild(1000, [](const std::string& path) {
        if (!OpenSettings(path))
            return 1;
        WriteSetting("k", std::string(400, 'x'));
        CloseSettings();
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FileBytes(file_), "k = " + std::string(400, 'x') + "\r\n");
}

} // namespace
