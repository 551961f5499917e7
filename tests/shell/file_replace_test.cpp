// Replacing a user's file when the folder will not take the new file beside
// it: written in place where the file itself may be written, refused (the old
// file kept) on every other failure.
#include "core/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "run_helpers.h"

namespace {

using namespace shell_test;

// File permissions checked as an ordinary user's while it lives (root passes
// every check); nothing when the tests already run as one.
class FileChecksAsNobody {
  public:
    FileChecksAsNobody() {
        if (::geteuid() != 0) return;
        active_ = true;
        ::setfsgid(NOBODY);
        ::setfsuid(NOBODY);
    }
    ~FileChecksAsNobody() {
        if (!active_) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    FileChecksAsNobody(const FileChecksAsNobody&) = delete;
    FileChecksAsNobody& operator=(const FileChecksAsNobody&) = delete;

  private:
    static constexpr unsigned NOBODY = 65534;
    bool active_ = false;
};

core::ReplaceResult replace(const fs::path& path, const std::string& text) {
    return core::replace_file(path.string(), reinterpret_cast<const uint8_t*>(text.data()),
                              text.size());
}

TEST(ReplaceFile, ALockedFolderTakesTheFileInPlace) {
    struct Case {
        const char* name;
        const char* file;     // the name saved to, in the locked folder
        fs::perms file_mode;  // of old.bin
        core::ReplaceResult result;
        std::string old_after;  // old.bin afterwards
    };
    const std::string old_text(300, 'o'), new_text = "new contents";
    const Case cases[] = {
        {"a file the user may write", "old.bin", fs::perms(0666), core::ReplaceResult::written,
         new_text},
        {"through a link beside it", "link.bin", fs::perms(0666), core::ReplaceResult::written,
         new_text},
        {"a file the user may not write", "old.bin", fs::perms(0444),
         core::ReplaceResult::not_created, old_text},
        {"a new name", "new.bin", fs::perms(0666), core::ReplaceResult::not_created, old_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::permissions(dir.path(), fs::perms(0755));  // the other user may pass through
        const fs::path locked = dir.path() / "locked";
        fs::create_directory(locked);
        write_file(locked / "old.bin", old_text);
        fs::create_symlink("old.bin", locked / "link.bin");
        fs::permissions(locked / "old.bin", c.file_mode);
        fs::permissions(locked, fs::perms(0555));
        struct stat before {};
        ASSERT_EQ(::stat((locked / "old.bin").c_str(), &before), 0);
        core::ReplaceResult result;
        {
            const FileChecksAsNobody as_user;
            result = replace(locked / c.file, new_text);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(read_file(locked / "old.bin"), c.old_after);
        struct stat after {};
        ASSERT_EQ(::stat((locked / "old.bin").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_TRUE(fs::is_symlink(locked / "link.bin"));
        fs::permissions(locked, fs::perms(0755));
        EXPECT_EQ(names_in(locked), (std::vector<std::string>{"link.bin", "old.bin"}));
    }
}

TEST(ReplaceFile, AnyOtherFailureKeepsTheOldFile) {
    // No descriptor left for the new file (EMFILE): not written in place.
    TempDir dir;
    write_file(dir.path() / "old.bin", "old");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit few = saved;
    few.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    const core::ReplaceResult result = replace(dir.path() / "old.bin", "new");
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(result, core::ReplaceResult::not_created);
    EXPECT_EQ(read_file(dir.path() / "old.bin"), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"old.bin"});
}

// The analyser's own saves follow the rule of every output: a link planted
// in a shared sticky folder by another user is neither followed nor replaced,
// and a named pipe someone reads is written where it is.
TEST(ReplaceFile, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the link another owner";
    TempDir dir;
    const fs::path shared = dir.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    write_file(dir.path() / "victim", "precious");
    fs::create_symlink(dir.path() / "victim", shared / "kalvero.dat");
    ASSERT_EQ(::lchown((shared / "kalvero.dat").c_str(), 65534, 65534), 0);
    EXPECT_EQ(replace(shared / "kalvero.dat", "new"), core::ReplaceResult::not_created);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(read_file(dir.path() / "victim"), "precious");
    EXPECT_TRUE(fs::is_symlink(shared / "kalvero.dat"));
    // The same link of this user's own is followed.
    ASSERT_EQ(::lchown((shared / "kalvero.dat").c_str(), 0, 0), 0);
    EXPECT_EQ(replace(shared / "kalvero.dat", "new"), core::ReplaceResult::written);
    EXPECT_EQ(read_file(dir.path() / "victim"), "new");
    EXPECT_TRUE(fs::is_symlink(shared / "kalvero.dat"));
    EXPECT_EQ(names_in(shared), std::vector<std::string>{"kalvero.dat"});
}

// A file root replaces stays its owner's, with its group and its mode; a
// writer that may not give the file away keeps a set-uid bit only for itself.
TEST(ReplaceFile, TheNewFileKeepsTheOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the old file another owner";
    struct Case {
        const char* name;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        bool as_nobody;  // written with nobody's rights, else root's
        uid_t uid_after;
        gid_t gid_after;
        mode_t mode_after;
    };
    const Case cases[] = {
        {"another user's file", 65534, 65534, 0640, false, 65534, 65534, 0640},
        {"root's, another group", 0, 65534, 0664, false, 0, 65534, 0664},
        {"another user's set-uid program", 65534, 0, 04755, false, 65534, 0, 04755},
        {"root's set-uid program written by nobody", 0, 65534, 04755, true, 65534, 65534, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::permissions(dir.path(), fs::perms(0777));
        const fs::path file = dir.path() / "old.bin";
        write_file(file, "old");
        ASSERT_EQ(::chown(file.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        core::ReplaceResult result;
        {
            std::optional<FileChecksAsNobody> nobody;
            if (c.as_nobody) nobody.emplace();
            result = replace(file, "new");
        }
        EXPECT_EQ(result, core::ReplaceResult::written);
        EXPECT_EQ(read_file(file), "new");
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.uid_after);
        EXPECT_EQ(after.st_gid, c.gid_after);
        EXPECT_EQ(after.st_mode & 07777, c.mode_after);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"old.bin"});
    }
}

// An output written as it comes takes its name early: a new file under its
// own, an old one's successor under a hidden one beside it, the old file
// whole until the close; a dropped output leaves nothing either way.
TEST(ReplaceFile, AnOutputNamedEarlyIsThereWhileItIsWritten) {
    for (const bool old : {false, true}) {
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(std::string(old ? "over an old file" : "a new file") +
                         (keep ? ", kept" : ", dropped"));
            TempDir dir;
            const fs::path file = dir.path() / "out.bin";
            if (old) write_file(file, "old");
            core::OutputFile out;
            std::string error;
            ASSERT_TRUE(out.open(file.string(), error)) << error;
            ASSERT_TRUE(out.name_now(error)) << error;
            ASSERT_EQ(std::fputs("new", out.get()), 1);
            ASSERT_EQ(std::fflush(out.get()), 0);
            const std::vector<std::string> names = names_in(dir.path());
            ASSERT_EQ(names.size(), old ? 2u : 1u);
            EXPECT_EQ(names.back(), "out.bin");
            const fs::path written = dir.path() / names.front();
            if (old) {
                EXPECT_EQ(names.front().rfind(".out.bin.new-", 0), 0u) << names.front();
                EXPECT_EQ(read_file(file), "old");
            }
            EXPECT_EQ(read_file(written), "new");
            EXPECT_EQ(out.close(keep, error), keep) << error;
            if (keep || old) {
                EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.bin"});
                EXPECT_EQ(read_file(file), keep ? "new" : "old");
            } else {
                EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
            }
        }
    }
}

TEST(ReplaceFile, ANamedPipeWithAReaderIsWrittenWhereItIs) {
    TempDir dir;
    const fs::path pipe = dir.path() / "capture.bin";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(replace(pipe, "samples"), core::ReplaceResult::written);
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    ::close(reader);
    EXPECT_EQ(std::string(got), "samples");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"capture.bin"});
}

}  // namespace
