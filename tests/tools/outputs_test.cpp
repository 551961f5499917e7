// What every command does with its output, as a user (and root) sees it: a
// device or a named pipe is written where it is, a link is followed only where
// the kernel's protected_symlinks rule would follow it, a killed or failing
// command leaves nothing behind and the old file whole, an output that is its
// own input is refused, and a set-uid copy reads nothing as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scene_samples.h"
#include "tool_dir.h"

namespace {

namespace fs = std::filesystem;
using tools_test::Bytes;
using tools_test::Ran;

// Fixture for the tests below: each starts in a folder holding just cap.bin and the harness's own
// files. The tests compare the folder's complete list of names with what they expect, so a stray
// temporary file fails them whatever it is called.
class Outputs : public tools_test::ToolDir {
  protected:
    void SetUp() override {
        ToolDir::SetUp();
        std::string error;
        capture_ = test_support::scene_samples("i2c", 200000, error);
        ASSERT_EQ(error, "");
        write_bytes("cap.bin", capture_);
    }
    // The folder's names, without the harness's own output files.
    std::vector<std::string> names(const fs::path& folder) const {
        // Hidden names are kept in the list, so a leftover that starts with a dot shows up too.
        // The sort is needed because directory_iterator gives the entries in no fixed order.
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name != ".out" && name != ".err") found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    std::vector<std::string> names() const { return names(dir_); }
    static bool is_root() { return ::geteuid() == 0; }
    // The command prefix that runs a program as nobody.
    static std::string as_nobody() {
        // Without a nobody account the prefix is empty, which callers test before they use it. The
        // trailing space lets a program path follow directly. --clear-groups matters: root's
        // supplementary groups would otherwise stay and could still open files that root's group
        // may read.
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) return {};
        return "setpriv --reuid=" + std::to_string(nobody->pw_uid) +
               " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups ";
    }
    // 0 stands for "no such account". It is also root's id, so the sudo test skips when it gets 0
    // here.
    static uid_t nobody_uid() {
        const passwd* nobody = ::getpwnam("nobody");
        return nobody != nullptr ? nobody->pw_uid : 0;
    }
    static gid_t nobody_gid() {
        const passwd* nobody = ::getpwnam("nobody");
        return nobody != nullptr ? nobody->pw_gid : 0;
    }
    // Empty when `err` says what went wrong in one line (image's count of the
    // bytes seen comes before it).
    static std::string one_line(const std::string& err) {
        size_t lines = 0;
        // Steps from line start to line start and counts those that begin with the prefix. For
        // "kvtool: a\n" (10 bytes) the start at 0 counts, the newline is at 9, the next start is
        // 10 and the loop ends with one line. An empty text counts none and is reported as "not
        // one line".
        for (size_t at = 0; at < err.size(); at = err.find('\n', at) + 1) {
            if (err.compare(at, 8, "kvtool: ") == 0) ++lines;
            // Must come before the loop's own step: find would give npos there, npos + 1 wraps to
            // 0, and the scan would begin again without end.
            if (err.find('\n', at) == std::string::npos) return "not ended by a newline: " + err;
        }
        return lines == 1 ? "" : "not one line: " + err;
    }

    // What cap.bin held at the start, kept in memory so that a test can prove the input unchanged.
    Bytes capture_;
};

// The commands that write an output, each with OUT in its place.
struct Writer {
    // Shown in the failure trace, and compared with "image" where a test needs that command's
    // suffix or has to leave a command out.
    const char* name;
    std::string (*arguments)(const std::string& out);
};

// The lambdas capture nothing, so they convert to plain function pointers. image's entry adds
// ".bin" to the name it is given: for "out" the file is out.bin, and the tests must add the same
// suffix when they look for it.
const Writer WRITERS[] = {
    {"decode", [](const std::string& out) { return "decode -o " + out + " cap.bin"; }},
    {"convert",
     [](const std::string& out) { return "convert --to vcd --rate 1000000 cap.bin " + out; }},
    {"image", [](const std::string& out) { return "image -p 24c02 cap.bin " + out + ".bin"; }},
    {"render", [](const std::string& out) { return "render --count 30000 cap.bin " + out; }},
};

// Each command runs first to a regular file, and those bytes are the measure for the pipe. Had a
// command put a new file in the place of OUT, the pipe, device or link would have changed its
// type, which the checks after each run look for.
TEST_F(Outputs, ADeviceOrANamedPipeIsWrittenWhereItIs) {
    for (const Writer& w : WRITERS) {
        SCOPED_TRACE(w.name);
        // What the command writes to a regular file.
        const std::string image_suffix = std::string(w.name) == "image" ? ".bin" : "";
        ASSERT_EQ(kvtool(w.arguments("expected")).status, 0);
        const std::string expected = read_text(path("expected" + image_suffix));
        fs::remove(path("expected" + image_suffix));

        // A named pipe: its reader gets the output, and the pipe stays a pipe.
        const std::string pipe = "pipe" + image_suffix;
        ASSERT_EQ(::mkfifo(path(pipe).c_str(), 0644), 0);
        // The reader starts in the background because opening a pipe for writing waits for a
        // reader. The timeout ends a cat whose pipe is never written. kvtool's status is saved
        // before wait, which would overwrite it, and wait makes sure that "got" is complete before
        // it is read.
        const Ran r = sh("timeout 20 cat " + pipe + " > got & " + std::string(KVTOOL_PROGRAM) +
                         " " + w.arguments("pipe") + "; s=$?; wait; exit $s");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_fifo(path(pipe)));
        EXPECT_EQ(read_text(path("got")), expected);
        EXPECT_EQ(names(), (std::vector<std::string>{"cap.bin", "got", pipe}));
        fs::remove(path(pipe));
        fs::remove(path("got"));

        // A device (a scratch copy of /dev/null, as root may make one), also
        // through a link: root's run leaves it a device for the whole system.
        if (!is_root()) continue;
        const std::string node = "null" + image_suffix;
        ASSERT_EQ(::mknod(path(node).c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        fs::create_symlink(node, path("link" + image_suffix));
        // For image these become null.bin and link.bin through its entry in WRITERS, matching the
        // suffixed node and link made above.
        for (const char* out : {"null", "link"}) {
            SCOPED_TRACE(out);
            const Ran d = kvtool(w.arguments(out));
            EXPECT_EQ(d.status, 0) << d.err;
            EXPECT_TRUE(fs::is_character_file(path(node)));
            EXPECT_TRUE(fs::is_symlink(path("link" + image_suffix)));
            EXPECT_EQ(names(), (std::vector<std::string>{"cap.bin", "link" + image_suffix, node}));
        }
        fs::remove(path(node));
        fs::remove(path("link" + image_suffix));
    }
}

// Every writer meets every case. A link in the folder "shared" points at a file outside it, and
// the victim's contents tell whether the link was followed. The link itself must survive in both
// outcomes.
TEST_F(Outputs, ALinkIsFollowedOnlyAsTheKernelsProtectedSymlinksRuleFollowsIt) {
    if (!is_root()) GTEST_SKIP() << "needs root to give the link and the folder other owners";
    struct Case {
        const char* name;
        bool link_by_nobody;    // else by the user running kvtool (root)
        bool folder_by_nobody;  // else root's
        mode_t folder_mode;
        bool followed;
    };
    // The first case is the one refused, and each of the others changes a single thing in it: the
    // link's owner, the folder's owner, or the sticky bit. So a failure points at the condition
    // that was misjudged.
    const Case cases[] = {
        {"another user's link in a shared sticky folder", true, false, 01777, false},
        {"the user's own link there", false, false, 01777, true},
        {"the folder owner's link", true, true, 01777, true},
        {"another user's link in a folder that is not sticky", true, false, 0777, true},
    };
    for (const Writer& w : WRITERS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ": " + c.name);
            const std::string suffix = std::string(w.name) == "image" ? ".bin" : "";
            const fs::path shared = path("shared");
            // The umask cuts the mode a new folder gets, so the chmod after it sets the exact
            // bits, the sticky bit and write permission for others included.
            fs::create_directory(shared);
            ::chmod(shared.c_str(), c.folder_mode);
            if (c.folder_by_nobody) {
                ASSERT_EQ(::chown(shared.c_str(), nobody_uid(), nobody_gid()), 0);
            }
            write_text("victim" + suffix, "precious");
            ::chmod(path("victim" + suffix).c_str(), 0640);
            const fs::path link = shared / ("out" + suffix);
            // A relative target is resolved from the link's own folder, so "../victim" leads out
            // of "shared" to the file in the test folder.
            fs::create_symlink("../victim" + suffix, link);
            if (c.link_by_nobody) {
                // lchown changes the owner of the link itself. chown would follow it and give the
                // victim away instead, leaving the link root's.
                ASSERT_EQ(::lchown(link.c_str(), nobody_uid(), nobody_gid()), 0);
            }

            const Ran r = kvtool(w.arguments("shared/out"));
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(names(shared), (std::vector<std::string>{"out" + suffix}));
            struct stat victim {};
            ASSERT_EQ(::stat(path("victim" + suffix).c_str(), &victim), 0);
            if (c.followed) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_NE(read_text(path("victim" + suffix)), "precious");
                // The new data must come with the old file's permissions: 0640 is neither the
                // usual mode of a new file nor that of the folder. The mask drops the file type
                // bits from st_mode.
                EXPECT_EQ(victim.st_mode & 07777, 0640u);
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(one_line(r.err), "");
                EXPECT_NE(r.err.find("shared/out" + suffix + ": a link another user made"),
                          std::string::npos)
                    << r.err;
                EXPECT_EQ(read_text(path("victim" + suffix)), "precious");
            }
            // The folder's owner and mode differ from case to case, so it is made afresh rather
            // than reused.
            fs::remove_all(shared);
            fs::remove(path("victim" + suffix));
        }
    }
}

// Runs kvtool with `arguments` on an input pipe that is never closed, feeds it
// `feed` bytes and kills it (SIGKILL) in the middle of its work.
void kill_in_the_middle(const fs::path& dir, const std::vector<std::string>& arguments,
                        size_t feed) {
    // A failed ASSERT in this helper leaves the helper alone; the calling test goes on with its
    // own checks.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child is a copy of the test process, so it leaves by _exit: a normal exit would run
        // the parent's exit handlers and flush its copied buffers a second time.
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(pipe_fds[0], STDIN_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        // execv wants pointers to non-const char but does not change the strings. They belong to
        // `arguments`, which outlives the call, and a null pointer must end the list.
        std::vector<char*> argv{const_cast<char*>(KVTOOL_PROGRAM)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(KVTOOL_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[0]);
    // The pipe holds 64 KiB: once all is written the command is reading (and
    // writing) its way through it.
    const std::vector<char> chunk(feed, '\x03');
    size_t done = 0;
    // A write may take fewer bytes than asked, so the loop goes on from what was accepted. With 4
    // MiB fed and at most 64 KiB left in the pipe, the command has read at least 4194304 - 65536 =
    // 4128768 bytes when the loop ends.
    while (done < chunk.size()) {
        const ssize_t n = ::write(pipe_fds[1], chunk.data() + done, chunk.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(pipe_fds[1]);
    // The write end stays open until the child has been waited for, so the command never sees the
    // end of its input. Death by a signal therefore shows that it was still at work and had not
    // finished or failed by itself.
    EXPECT_TRUE(WIFSIGNALED(status));
}

// SIGKILL gives a program no chance to clean up. Whatever had a name in the folder at that moment
// would still be there, so the unfinished output must not have one.
TEST_F(Outputs, AKilledCommandLeavesNothingBesideOut) {
    const std::vector<std::vector<std::string>> commands = {
        {"decode", "-o", "out.log", "--from", "raw", "-"},
        {"convert", "--from", "raw", "-", "out.log"},
    };
    for (const auto& arguments : commands) {
        for (const bool old : {false, true}) {
            SCOPED_TRACE(arguments[0] + (old ? " over an old file" : " to a new file"));
            if (old) write_text("out.log", "old");
            kill_in_the_middle(dir_, arguments, size_t{4} << 20);
            EXPECT_EQ(names(), old ? (std::vector<std::string>{"cap.bin", "out.log"})
                                   : (std::vector<std::string>{"cap.bin"}));
            if (old) {
                EXPECT_EQ(read_text(path("out.log")), "old");
            }
            // For a new file there is nothing to remove; fs::remove then returns false and does
            // not throw.
            fs::remove(path("out.log"));
        }
    }
}

TEST_F(Outputs, AnOutputThatIsItsInputIsRefusedAndTheInputKept) {
    // Exit 1 (a bad file): only the files tell that OUT is the input.
    fs::create_symlink("cap.bin", path("link.bin"));
    // A hard link is a second name for the same inode, so neither comparing paths nor resolving
    // links would reveal that it is the input.
    fs::create_hard_link(path("cap.bin"), path("hard.bin"));
    write_bytes("dump.bin", Bytes(256, 0xFF));
    const std::vector<std::string> names_before = names();
    // The same file is reached by its own name, by both kinds of link, as standard input and as
    // standard output. The append redirection uses ">>" because ">" would have the shell empty
    // cap.bin before kvtool starts. In the --diff line the output is the dump, the second file
    // being read, and not the capture.
    const char* lines[] = {
        "decode -o cap.bin cap.bin",
        "decode -o link.bin cap.bin",
        "decode -o hard.bin cap.bin",
        "decode -o ./cap.bin - < cap.bin",
        "decode cap.bin >> cap.bin",
        "convert cap.bin cap.bin",
        "convert --to vcd cap.bin link.bin",
        "convert --from raw hard.bin cap.bin",
        "image -p 24c02 cap.bin cap.bin",
        "image -p 24c02 cap.bin link.bin",
        "image -p 24c02 --diff dump.bin cap.bin dump.bin",
        "render cap.bin cap.bin",
        "render --count 100 link.bin hard.bin",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const Ran r = sh(std::string(KVTOOL_PROGRAM) + " " + line);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(one_line(r.err), "");
        EXPECT_NE(r.err.find("the same file as the input"), std::string::npos) << r.err;
        // Checked after every line because they all share these files: damage done by one would
        // otherwise spoil the later ones.
        EXPECT_EQ(read_bytes("cap.bin"), capture_);
        EXPECT_EQ(read_bytes("dump.bin"), Bytes(256, 0xFF));
        EXPECT_TRUE(fs::is_symlink(path("link.bin")));
        EXPECT_EQ(names(), names_before);
    }
}

TEST_F(Outputs, AFullFileAndAFolderThatTakesNoFileAreOneLineAndKeepTheOldFile) {
    // A file-size limit (ulimit -f, in KiB): the new file cannot be written whole.
    for (const Writer& w : WRITERS) {
        if (std::string(w.name) == "image") continue;  // its output fits in the limit
        for (const bool old : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (old ? " over an old file" : " to a new file"));
            if (old) write_text("out", "old");
            const Ran r =
                sh("ulimit -f 2; " + std::string(KVTOOL_PROGRAM) + " " + w.arguments("out"));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(one_line(r.err), "");
            EXPECT_NE(r.err.find("out: write error (File too large)"), std::string::npos) << r.err;
            EXPECT_EQ(names(), old ? (std::vector<std::string>{"cap.bin", "out"})
                                   : (std::vector<std::string>{"cap.bin"}));
            if (old) {
                EXPECT_EQ(read_text(path("out")), "old");
            }
            fs::remove(path("out"));
        }
    }

    // A full file system: a small tmpfs of the test's own, where root may mount one.
    if (is_root()) {
        const fs::path small = path("small");
        fs::create_directory(small);
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") == 0) {
            struct Unmount {
                fs::path at;
                ~Unmount() { ::umount(at.c_str()); }
            } unmount{small};
            write_text("small/out", "old");
            // Noise: the log and the VCD are larger than the file system.
            Bytes noise(1 << 20);
            for (size_t i = 0; i < noise.size(); ++i)
                noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
            write_bytes("noise.bin", noise);
            for (const Writer& w : WRITERS) {
                // A picture compresses to less than the file system holds.
                if (std::string(w.name) == "image" || std::string(w.name) == "render") continue;
                SCOPED_TRACE(std::string(w.name) + " on a full file system");
                std::string arguments = w.arguments("small/out");
                arguments.replace(arguments.find("cap.bin"), 7, "noise.bin");
                const Ran r = kvtool(arguments);
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(one_line(r.err), "");
                // A conversion measures its output first and is refused before it starts.
                EXPECT_NE(r.err.find(std::string(w.name) == "convert"
                                         ? "small/out: the output would take more than the "
                                         : "small/out: write error (No space left on device)"),
                          std::string::npos)
                    << r.err;
                EXPECT_EQ(names(small), std::vector<std::string>{"out"});
                EXPECT_EQ(read_text(path("small/out")), "old");
            }
        }
    }

    // A folder the user may not write, as an ordinary user (root passes every
    // permission check).
    const std::string nobody = as_nobody();
    if (!is_root() || nobody.empty()) GTEST_SKIP() << "needs root to run kvtool as nobody";
    const fs::path locked = path("locked");
    fs::create_directory(locked);
    write_text("locked/theirs.log", "old");
    ::chmod(path("locked/theirs.log").c_str(), 0644);
    write_text("locked/mine.log", "old");
    ASSERT_EQ(::chown(path("locked/mine.log").c_str(), nobody_uid(), nobody_gid()), 0);
    ::chmod(path("locked/mine.log").c_str(), 0600);
    ::chmod(locked.c_str(), 0755);
    const std::string decode = nobody + KVTOOL_PROGRAM + " decode -o ";
    {
        SCOPED_TRACE("a new file");
        const Ran r = sh(decode + "locked/new.log cap.bin");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(one_line(r.err), "");
        EXPECT_NE(r.err.find("locked/new.log: cannot create the file (Permission denied)"),
                  std::string::npos)
            << r.err;
    }
    {
        SCOPED_TRACE("a file the user may not write either");
        const Ran r = sh(decode + "locked/theirs.log cap.bin");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("locked/theirs.log: cannot create the file"), std::string::npos)
            << r.err;
        EXPECT_EQ(read_text(path("locked/theirs.log")), "old");
    }
    {
        SCOPED_TRACE("a file the user may write: written in place, as the analyser does");
        const Ran r = sh(decode + "locked/mine.log cap.bin");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_text(path("locked/mine.log")), kvtool("decode cap.bin").out);
        struct stat info {};
        ASSERT_EQ(::stat(path("locked/mine.log").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
    {
        SCOPED_TRACE("written in place past the limit: the damage is named");
        write_text("locked/mine.log", "old");
        const Ran r = sh("ulimit -f 2; " + decode + "locked/mine.log cap.bin");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(one_line(r.err), "");
        EXPECT_NE(r.err.find("locked/mine.log: write error (File too large); it was written in "
                             "place and holds part of the new data"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(names(locked), (std::vector<std::string>{"mine.log", "theirs.log"}));
}

// A few bytes of CSV that ask for 2^36 samples: an output past 1 GiB is
// refused without --force, one past the disk's free space even with it, each
// in one line before anything is kept (the file-size limit only keeps a
// fault here from filling the disk).
TEST_F(Outputs, AConversionPast1GiBOrTheFreeSpaceIsRefused) {
    write_text("big.csv", "sample,A,B\n0,1,0\n68719476736,0,1\n");
    const std::string convert =
        "prlimit --fsize=2147483648 " + std::string(KVTOOL_PROGRAM) + " convert ";
    const std::vector<std::string> before = names();
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(dir_.c_str(), &disk), 0);
    const bool roomy = uint64_t{disk.f_bavail} * disk.f_frsize > (uint64_t{1} << 30);
    for (const char* line : {"big.csv out.bin", "big.csv - > out.bin"}) {
        SCOPED_TRACE(line);
        const Ran r = sh(convert + line);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(one_line(r.err), "");
        const std::string name = std::string(line).find(" - ") != std::string::npos
                                     ? "standard output"
                                     : std::string(line).substr(std::string(line).rfind(' ') + 1);
        const std::string said = "kvtool: " + name + ": the output would take more than ";
        EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
        if (roomy) {
            EXPECT_EQ(r.err.rfind(said + "1 GiB (", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(" free on its disk): give --force to write it\n"),
                      std::string::npos)
                << r.err;
        }
        // Standard output got nothing of it either.
        if (name == "standard output") {
            EXPECT_EQ(fs::file_size(path("out.bin")), 0u);
            fs::remove(path("out.bin"));
        }
        EXPECT_EQ(names(), before);
    }

    // A disk with 1 MiB free: refused with --force too, also from standard
    // input (read once: measured as it is written, and dropped).
    if (!is_root()) GTEST_SKIP() << "needs root to mount a small file system";
    const fs::path small = path("small");
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no small file system could be mounted";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount(at.c_str()); }
    } unmount{small};
    for (const char* line : {"big.csv small/out.bin", "--force big.csv small/out.bin",
                             "--force --from csv - small/out.bin < big.csv"}) {
        SCOPED_TRACE(line);
        const Ran r = sh(convert + line);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "kvtool: small/out.bin: the output would take more than the 1.0 MiB free on its "
                  "disk\n");
        EXPECT_EQ(names(small), std::vector<std::string>{});
    }
    // What fits is written.
    const Ran r = kvtool("convert --to vcd --rate 1000000 cap.bin small/out.vcd");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names(small), std::vector<std::string>{"out.vcd"});
}

TEST_F(Outputs, ASetUidOrSetGidCopyReadsNothingWithTheBorrowedIdentity) {
    const std::string nobody = as_nobody();
    if (!is_root() || nobody.empty()) GTEST_SKIP() << "needs root to make a set-uid copy";
    // A capture only root (and root's group) may read.
    write_bytes("secret.bin", capture_);
    ::chmod(path("secret.bin").c_str(), 0640);
    const fs::path writable = path("writable");
    fs::create_directory(writable);
    ::chmod(writable.c_str(), 0777);
    // secret.bin is 0640 and root's, so a set-uid copy could open it as its owner and a set-gid
    // copy through its group. Each mode tries one of these two ways in.
    for (const mode_t mode : {04755, 02755}) {
        SCOPED_TRACE(mode == 04755 ? "set-uid" : "set-gid");
        fs::copy_file(KVTOOL_PROGRAM, path("kvtool"), fs::copy_options::overwrite_existing);
        // The owner is set before the mode, since Linux clears the set-uid and set-gid bits when a
        // program's owner changes.
        ASSERT_EQ(::chown(path("kvtool").c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(path("kvtool").c_str(), mode), 0);
        const Ran info = sh(nobody + "./kvtool info secret.bin");
        EXPECT_EQ(info.status, 1) << info.out;
        EXPECT_EQ(info.out.find("samples:"), std::string::npos) << info.out;
        EXPECT_NE(info.err.find("secret.bin: Permission denied"), std::string::npos) << info.err;
        // record still works, and what it writes is the user's.
        const Ran record =
            sh(nobody + "./kvtool record --port sim:const:5 --samples 100 writable/rec.bin");
        EXPECT_EQ(record.status, 0) << record.err;
        struct stat rec {};
        ASSERT_EQ(::stat(path("writable/rec.bin").c_str(), &rec), 0);
        // With the borrowed identity the new file would belong to root in the set-uid round and to
        // root's group in the set-gid round, so both ids are checked each time.
        EXPECT_EQ(rec.st_uid, nobody_uid());
        EXPECT_EQ(rec.st_gid, nobody_gid());
        // The next round must create the file anew; an existing one could keep the owner from this
        // round.
        fs::remove(path("writable/rec.bin"));
    }
}

// Here kvtool really runs as root, and SUDO_UID and SUDO_GID alone tell it who the user is. Root
// could read a 0600 file, so "Permission denied" proves that the user's rights were applied.
TEST_F(Outputs, UnderSudoRecordReadsKalveroCfgWithTheUsersRights) {
    if (!is_root() || nobody_uid() == 0) GTEST_SKIP() << "needs root to play sudo";
    const fs::path writable = path("writable");
    fs::create_directory(writable);
    ::chmod(writable.c_str(), 0777);
    fs::create_symlink(KVTOOL_PROGRAM, writable / "kvtool");
    // The record command gives no --port. LPT1 here matches LA_LPT1 in its environment, which
    // stands for a simulated source.
    write_text("writable/kalvero.cfg", "INPORT=LPT1\nOUTPORT=LPT1\nCHANNELS=4\n");
    const std::string record = "SUDO_UID=" + std::to_string(nobody_uid()) +
                               " SUDO_GID=" + std::to_string(nobody_gid()) +
                               " LA_LPT1=sim:const:5 writable/kvtool record --samples 100 ";
    {
        SCOPED_TRACE("a kalvero.cfg only root may read");
        ::chmod(path("writable/kalvero.cfg").c_str(), 0600);
        const Ran r = sh(record + "writable/rec.bin");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("kalvero.cfg (Permission denied)"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path("writable/rec.bin")));
    }
    {
        SCOPED_TRACE("one the user may read: recorded, and the file is the user's");
        ::chmod(path("writable/kalvero.cfg").c_str(), 0644);
        const Ran r = sh(record + "writable/rec.bin");
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat rec {};
        ASSERT_EQ(::stat(path("writable/rec.bin").c_str(), &rec), 0);
        EXPECT_EQ(rec.st_uid, nobody_uid());
        // One byte for each of the 100 samples asked for.
        EXPECT_EQ(rec.st_size, 100);
    }
}

}  // namespace
