// Capture files on disk: what is written and read, the question before an
// existing file is replaced, every way a write or a read can fail (and that
// nothing is lost then), the ranges "Сохранить" and "Сохранить блок" take,
// and the file name in the panel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/capture_window.h"
#include "dialogs_fixture.h"
#include "file_size_limit.h"
#include "run_helpers.h"
#include "shell/capture_file.h"
#include "shell/file_commands.h"

namespace dialogs_test {
namespace {

namespace fs = std::filesystem;
using shell::SampleRange;

// --- The ranges ------------------------------------------------------------

struct TrimCase {
    const char* name;
    std::vector<std::pair<uint16_t, uint8_t>> from;  // from sample k on, the value v
    uint8_t channel_mask;
    SampleRange expected;
};

// The expected range begins one sample before the first change on an enabled channel and ends with
// the last changed sample. With mask 0x01 and the values 0, 2, 3, 2 from samples 0, 10, 100 and
// 300, bit 0 changes at 100 and 300 only: samples 99 to 300, which is 202 of them.
TEST(FileCommandsRanges, SaveTrimsTheIdleBeginningAndEnd) {
    const TrimCase cases[] = {
        {"never changes", {{0, 5}}, 0x0F, {0, 0}},
        {"one change between 99 and 100", {{0, 0}, {100, 1}}, 0x0F, {99, 2}},
        {"changes only on a disabled channel", {{0, 0}, {100, 2}, {200, 0}}, 0x01, {0, 0}},
        {"a disabled channel does not extend it",
         {{0, 0}, {10, 2}, {100, 3}, {300, 2}},
         0x01,
         {99, 202}},
        {"change after the first sample", {{0, 1}, {1, 0}}, 0x0F, {0, 2}},
        {"change into the last sample", {{0, 0}, {59999, 8}}, 0x0F, {59998, 2}},
        {"several changes", {{0, 0}, {10, 1}, {20, 0}, {5000, 4}}, 0x0F, {9, 4992}},
        {"a pulse", {{0, 0}, {1000, 1}, {1001, 0}}, 0x0F, {999, 3}},
    };
    // Shared by the cases without clearing: each list starts at sample 0 and its last value runs
    // to SAMPLE_COUNT, so nothing of the case before survives.
    std::vector<uint8_t> samples(core::SAMPLE_BUFFER_BYTES);
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.from.size(); ++i) {
            // A value holds until the next entry's sample, the last one until the end of the
            // samples.
            const size_t end = i + 1 < c.from.size() ? c.from[i + 1].first : core::SAMPLE_COUNT;
            std::fill(samples.begin() + c.from[i].first, samples.begin() + end, c.from[i].second);
        }
        const SampleRange r = shell::trimmed_range(samples.data(), c.channel_mask);
        EXPECT_EQ(r.start, c.expected.start);
        EXPECT_EQ(r.count, c.expected.count);
    }
}

// `last_change` decides the result only when start and mark are equal; in the other rows it is
// there to be ignored.
struct BlockCase {
    uint16_t start, mark, last_change;
    SampleRange expected;
};

TEST(FileCommandsRanges, SaveBlockTakesStartToMark) {
    // Both ends belong to the block: 1000 to 2000 is 2000 - 1000 + 1 = 1001 samples. With the mark
    // before the start, the count is 60000 - 1000 = 59000. Without a selection the last change is
    // itself the count, so 4321 takes samples 0 to 4320, and a capture with no change gives an
    // empty range.
    const BlockCase cases[] = {
        {1000, 2000, 7, {1000, 1001}},  // mark after the start: both included
        {1000, 500, 7, {1000, 59000}},  // mark before: to the end of the buffer
        {1000, 1000, 4321, {0, 4321}},  // no selection: the samples before the last change
        {0, 0, 0, {0, 0}},
        {0, 59999, 0, {0, 60000}},
        {59999, 0, 0, {59999, 1}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.mark);
        const SampleRange r = shell::block_range(c.start, c.mark, c.last_change);
        EXPECT_EQ(r.start, c.expected.start);
        EXPECT_EQ(r.count, c.expected.count);
    }
}

// Both the slash and the backslash end a directory, while the colon of "A:run" does not. A path
// that ends in a separator has an empty last element. The Cyrillic name shows that the UTF-8 path
// is turned into CP866 and that "ё" is upper-cased with the other letters.
TEST(FileCommandsRanges, DisplayedNameIsTheLastElementUpperCased) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\DATA\\run1.bin", "RUN1.BIN"},
        {"/home/user/data/Run1.Bin", "RUN1.BIN"},
        {"run1.bin", "RUN1.BIN"},
        {"A:run", "A:RUN"},
        {"/home/user/запись ёлки.bin", "ЗАПИСЬ ЁЛКИ.BIN"_cp866},
        {"/home/user/dir/", ""},
        {"", ""},
    };
    for (auto [name, shown] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shell::file_name_display(name), shown);
    }
}

// --- Files -------------------------------------------------------------------

// File permissions as an ordinary user sees them, also when the tests run as
// root (whom no permission stops): file accesses of this thread go through
// the unprivileged user's rights while it lives.
class AsUnprivileged {
  public:
    // On Linux, moving the filesystem user away from 0 also drops the capabilities that let root
    // pass over permission bits, which is what makes a mode such as 0555 count. An ordinary user
    // is held by the modes already, so nothing is changed for one.
    AsUnprivileged() {
        if (::geteuid() != 0) return;
        active_ = true;
        ::setfsgid(NOBODY);
        ::setfsuid(NOBODY);
    }
    // Gives root its file rights back at the end of the scope. The tests keep that scope tight
    // around the call under test, so their own checks and clean-up run with full rights.
    ~AsUnprivileged() {
        if (!active_) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    // A copy would give root's rights back when it dies, while the first object still lives.
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;

  private:
    static constexpr unsigned NOBODY = 65534;
    // Set only when the constructor changed the ids, so the destructor never tries to become root
    // for an ordinary user.
    bool active_ = false;
};

class CaptureFiles : public DialogsTest {
  protected:
    // The panel has to be on the screen before a test can compare the file name drawn in it.
    void SetUp() override {
        DialogsTest::SetUp();
        build_screen();
        // Reachable for the unprivileged user too.
        fs::permissions(dir.path(), fs::perms::all);
        // The product alone repeats every 256 bytes; the second term raises each such stretch by
        // one. data[0] is 0 and data[256] is 1793 mod 256 = 1, so a block written at the wrong
        // multiple of 256 is noticed.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    // Some tests take the permissions of files and folders away. The owner gets them back here so
    // that the tree can be removed; the error code keeps a failing change from throwing during the
    // clean-up.
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path(), ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        DialogsTest::TearDown();
    }
    std::string path(const std::string& name) const { return (dir.path() / name).string(); }
    // The names in the directory: what a write left behind.
    std::vector<std::string> names() const {
        // Sorted below, because a directory iterator gives its entries in no fixed order.
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // The length is passed on, since samples contain zero bytes and a plain C string would end at
    // the first.
    static std::string bytes(const uint8_t* p, size_t n) {
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    // Saves the first `count` bytes of `data` and hands back save_capture's result. It leaves
    // shell_state.current_file_name alone, so a test that looks at the panel sets that name
    // itself.
    int write(const std::string& name, uint16_t count) {
        return shell::save_capture(path(name).c_str(), data.data(), count);
    }
    // The panel's file-name field.
    static bool panel_shows(const char* text_cp866) {
        return text_in_cells(shell::panel_window(), shell::FILE_NAME_COLUMN, shell::FILE_NAME_ROW,
                             text_cp866, 0);
    }
    // Takes the pixels from column 30 to the right edge of the panel, more than the text field
    // itself, so two snapshots are equal only if nothing was redrawn differently beside it either.
    static std::vector<uint8_t> panel_field() {
        const kit::Frame* w = shell::panel_window();
        std::vector<uint8_t> pixels;
        for (int y = kit::cell_y(w, 10); y < kit::cell_y(w, 11); ++y) {
            for (int x = kit::cell_x(w, 30); x < w->client.x2; ++x) pixels.push_back(px(x, y));
        }
        return pixels;
    }

    shell_test::TempDir dir;
    std::vector<uint8_t> data = std::vector<uint8_t>(core::SAMPLE_COUNT);
};

TEST_F(CaptureFiles, ANewFileIsWrittenWithoutAQuestion) {
    std::strcpy(shell::shell_state.current_file_name, "/somewhere/New1.bin");
    EXPECT_EQ(write("New1.bin", 60000), shell::CAPTURE_WRITTEN);
    EXPECT_EQ(shell_test::read_file(path("New1.bin")), bytes(data.data(), 60000));
    // Also rules out a helper file left behind by the write.
    EXPECT_EQ(names(), std::vector<std::string>{"New1.bin"});
    EXPECT_TRUE(panel_shows("Файл:    NEW1.BIN"_cp866));
    // The name kept for the next save is the user's, not the shown one.
    EXPECT_STREQ(shell::shell_state.current_file_name, "/somewhere/New1.bin");
    EXPECT_TRUE(starved_titles().empty());
}

// A capture that never changes trims to a count of 0, so this is an ordinary save: the file is
// made, with no bytes in it, and the result is success.
TEST_F(CaptureFiles, AnEmptyRangeWritesAnEmptyFile) {
    EXPECT_EQ(write("empty.bin", 0), shell::CAPTURE_WRITTEN);
    EXPECT_TRUE(fs::exists(path("empty.bin")));
    EXPECT_EQ(fs::file_size(path("empty.bin")), 0u);
}

TEST_F(CaptureFiles, AnExistingFileAnsweredNoIsLeftAlone) {
    shell_test::write_file(path("old.bin"), "keep me");
    // A time far from now, so that any write would visibly move it. It is read back before use
    // because a filesystem may store it more coarsely than it was given.
    fs::last_write_time(path("old.bin"), fs::file_time_type{} + std::chrono::hours(24 * 365 * 40));
    const auto stamp = fs::last_write_time(path("old.bin"));
    std::strcpy(shell::shell_state.current_file_name, "first.bin");
    // Draws "first.bin" before the snapshot, so a refused save that put its own name in the panel
    // would change the pixels.
    shell::show_file_name();
    const auto field = panel_field();

    answer_question(false);
    EXPECT_EQ(write("old.bin", 100), shell::CAPTURE_NOT_WRITTEN);
    EXPECT_EQ(questions, std::vector<std::string>{"Внимание"_cp866});
    EXPECT_EQ(shell_test::read_file(path("old.bin")), "keep me");
    EXPECT_EQ(fs::last_write_time(path("old.bin")), stamp);
    EXPECT_EQ(names(), std::vector<std::string>{"old.bin"});
    EXPECT_EQ(panel_field(), field);
    // Closing the question is a "Нет" too.
    click(shell::CONFIRM_BOX_RECT.x2 - 12, shell::CONFIRM_BOX_RECT.y1 + 11);
    EXPECT_EQ(write("old.bin", 100), shell::CAPTURE_NOT_WRITTEN);
    EXPECT_EQ(shell_test::read_file(path("old.bin")), "keep me");
    // Declining is not an error, so no message box follows either answer.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(CaptureFiles, TheQuestionIsCentredInTheBox) {
    shell_test::write_file(path("old.bin"), "x");
    // Queued now and run while write() below waits in the question, the only time that box is the
    // top frame. The line has 31 characters in a box 40 cells wide, so it starts in column (40 -
    // 31) / 2 = 4.
    probe([] {
        const kit::Frame* w = kit::frame_top();
        ASSERT_TRUE(title_is(w, "Внимание"_cp866));
        const char* line = "Файл существует. Перезаписать ?"_cp866;
        EXPECT_TRUE(text_in_cells(w, (40 - 31) / 2, 2, line, 0));
    });
    // Tab then Enter takes the other button, which is "Нет", as the result below confirms.
    key(platform::scan::TAB);
    key(platform::scan::ENTER);
    EXPECT_EQ(write("old.bin", 1), shell::CAPTURE_NOT_WRITTEN);
}

TEST_F(CaptureFiles, AnExistingFileAnsweredYesIsReplacedKeepingItsPermissions) {
    // Far longer than the 300 bytes that replace it: a file overwritten without being cut would
    // still end in 'o'.
    shell_test::write_file(path("old.bin"), std::string(70000, 'o'));
    // A mode that a newly made file would not usually get, so it survives only if the save carries
    // it over.
    fs::permissions(path("old.bin"), fs::perms(0640));
    answer_question(true);
    EXPECT_EQ(write("old.bin", 300), shell::CAPTURE_WRITTEN);
    EXPECT_EQ(shell_test::read_file(path("old.bin")), bytes(data.data(), 300));
    EXPECT_EQ(fs::status(path("old.bin")).permissions(), fs::perms(0640));
    EXPECT_EQ(names(), std::vector<std::string>{"old.bin"});
}

// Putting a new file in the place of the given path would turn the link into a plain file and
// leave the target old. The save has to reach the target through the link.
TEST_F(CaptureFiles, ReplacingThroughALinkKeepsTheLink) {
    fs::create_directory(path("real"));
    shell_test::write_file(path("real/target.bin"), "old");
    fs::create_symlink(path("real/target.bin"), path("link.bin"));
    answer_question(true);
    EXPECT_EQ(write("link.bin", 10), shell::CAPTURE_WRITTEN);
    EXPECT_TRUE(fs::is_symlink(path("link.bin")));
    EXPECT_EQ(shell_test::read_file(path("real/target.bin")), bytes(data.data(), 10));
}

TEST_F(CaptureFiles, AFailedWriteLeavesTheOldFileWhole) {
    const std::string old(60000, 'o');
    shell_test::write_file(path("old.bin"), old);
    // Answers are queued in the order the boxes come: first the question about the existing file,
    // then the error message.
    answer_question(true);
    answer_message();
    {
        // Lets only the first 4096 of the 60000 bytes be written, so the failure comes in the
        // middle of the data and not at the opening. The inner scope lifts the limit before the
        // files are examined.
        const FileSizeLimit limit(4096);
        EXPECT_EQ(write("old.bin", 60000), shell::CAPTURE_NOT_WRITTEN);
    }
    EXPECT_EQ(messages, std::vector<std::string>{"Ошибка записи файла"_cp866});
    EXPECT_EQ(shell_test::read_file(path("old.bin")), old);
    // The part-written new file is gone again.
    EXPECT_EQ(names(), std::vector<std::string>{"old.bin"});
    // A new file that cannot be written completely is not left half there.
    answer_message();
    {
        const FileSizeLimit limit(4096);
        // Nothing exists under this name, so no question comes and only the message needed an
        // answer.
        EXPECT_EQ(write("new.bin", 60000), shell::CAPTURE_NOT_WRITTEN);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"old.bin"});
    EXPECT_TRUE(starved_titles().empty());
}

// Three ways in which the file cannot even be opened. None of them leads to the question, not even
// the directory whose name exists: the refusal comes before it.
TEST_F(CaptureFiles, PlacesThatTakeNoFileAreRefused) {
    fs::create_directory(path("adir"));
    fs::create_directory(path("locked"));
    shell_test::write_file(path("locked/old.bin"), "keep");
    fs::permissions(path("locked/old.bin"), fs::perms(0666));
    // Without write permission on the folder no entry can be added to it, whatever the modes of
    // the files inside.
    fs::permissions(path("locked"), fs::perms(0555));
    const std::string too_deep = path("missing/dir/x.bin");
    struct Case {
        const char* name;
        std::string file;
        bool asks;
    };
    const Case cases[] = {
        {"a directory", path("adir"), false},
        {"a directory that does not exist", too_deep, false},
        {"a directory without write permission", path("locked/new.bin"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture collects titles over the whole test, so each case starts with empty lists.
        messages.clear();
        questions.clear();
        if (c.asks) answer_question(true);
        answer_message();
        {
            // Only the save runs without root's rights; the scope ends before the results are
            // checked.
            const AsUnprivileged as_user;
            EXPECT_EQ(shell::save_capture(c.file.c_str(), data.data(), 100),
                      shell::CAPTURE_NOT_WRITTEN);
        }
        EXPECT_EQ(messages, std::vector<std::string>{"Невозможно открыть файл"_cp866});
        EXPECT_EQ(questions.size(), c.asks ? 1u : 0u);
        EXPECT_TRUE(starved_titles().empty());
    }
    EXPECT_TRUE(fs::is_directory(path("adir")));
    // Nothing was made inside the directory on the way to refusing it.
    EXPECT_TRUE(fs::is_empty(path("adir")));
    EXPECT_EQ(shell_test::read_file(path("locked/old.bin")), "keep");
    // Opened again so that the folder can be listed and later emptied. The one entry expected is
    // old.bin.
    fs::permissions(path("locked"), fs::perms(0755));
    EXPECT_EQ(std::distance(fs::directory_iterator(path("locked")), fs::directory_iterator()), 1);
}

// A folder that takes no new file, holding a file the user may write: after
// "Да" the file is written in place, nothing is made beside it.
TEST_F(CaptureFiles, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    // Such a folder blocks the usual replacement by a new file, but the mode 0666 of old.bin still
    // allows writing into it.
    fs::create_directory(path("locked"));
    shell_test::write_file(path("locked/old.bin"), std::string(300, 'k'));
    fs::permissions(path("locked/old.bin"), fs::perms(0666));
    fs::permissions(path("locked"), fs::perms(0555));
    // The inode number tells the two ways apart: a file moved over the old name would bring its
    // own, one written in place keeps it.
    struct stat before {};
    ASSERT_EQ(::stat(path("locked/old.bin").c_str(), &before), 0);
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    answer_question(true);
    {
        const AsUnprivileged as_user;
        EXPECT_EQ(shell::save_capture(path("locked/old.bin").c_str(), data.data(), 100),
                  shell::CAPTURE_WRITTEN);
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(questions.size(), 1u);
    struct stat after {};
    ASSERT_EQ(::stat(path("locked/old.bin").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Exactly 100 bytes: the old 300 had to be cut, or 200 of the 'k' would remain.
    EXPECT_EQ(shell_test::read_file(path("locked/old.bin")),
              std::string(reinterpret_cast<const char*>(data.data()), 100));
    fs::permissions(path("locked"), fs::perms(0755));
    EXPECT_EQ(std::distance(fs::directory_iterator(path("locked")), fs::directory_iterator()), 1);
}

// Both limits of the count: a file that fits is loaded whole, and one of 70000 bytes fills the
// 60000 asked for and stays open as a capture of which the buffer shows the start.
TEST_F(CaptureFiles, ReadLoadsAtMostTheMaximum) {
    struct Case {
        size_t file_bytes;
        uint16_t loaded;
    };
    for (const Case c : {Case{100, 100}, Case{60000, 60000}, Case{70000, 60000}}) {
        SCOPED_TRACE(c.file_bytes);
        std::string contents(c.file_bytes, '\0');
        // A period of 251 does not fall in step with powers of two, so data shifted by a block is
        // noticed: byte 256 is 5, not 0 again.
        for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i % 251);
        shell_test::write_file(path("in.bin"), contents);
        // The filler shows how far the load wrote. For the 70000-byte file, byte 60000 would be
        // 60000 mod 251 = 11, so one byte too many would replace the 0xEE.
        std::vector<uint8_t> into(core::SAMPLE_BUFFER_BYTES, 0xEE);
        std::snprintf(shell::shell_state.current_file_name, core::PATH_BUFFER_BYTES, "%s",
                      path("in.bin").c_str());
        EXPECT_EQ(shell::load_capture(path("in.bin").c_str(), into.data(), 60000), c.loaded);
        // A longer file stays open, the buffer its first window.
        EXPECT_EQ(core::window_is_open(), c.file_bytes > c.loaded);
        if (core::window_is_open()) {
            EXPECT_EQ(core::capture_window.total, c.file_bytes);
        }
        EXPECT_EQ(bytes(into.data(), c.loaded), contents.substr(0, c.loaded));
        // What lies behind is read_capture's caller's business.
        EXPECT_EQ(into[c.loaded], 0xEE);
        EXPECT_TRUE(panel_shows("Файл:      IN.BIN"_cp866));
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(starved_titles().empty());
}

// Returns 0 just as a failed load does. What tells them apart is that no message appears and that
// the name is kept, in the state and in the panel.
TEST_F(CaptureFiles, AnEmptyFileLoadsNothingWithoutAMessage) {
    shell_test::write_file(path("zero.bin"), "");
    std::snprintf(shell::shell_state.current_file_name, core::PATH_BUFFER_BYTES, "%s",
                  path("zero.bin").c_str());
    EXPECT_EQ(shell::load_capture(path("zero.bin").c_str(), buffer.data(), 60000), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(starved_titles().empty());
    EXPECT_EQ(std::string(shell::shell_state.current_file_name), path("zero.bin"));
    EXPECT_TRUE(panel_shows("Файл:    ZERO.BIN"_cp866));
}

TEST_F(CaptureFiles, ReadsThatFailKeepTheBufferAndForgetTheName) {
    shell_test::write_file(path("secret.bin"), "secret");
    // With no permission bits at all, root could still read it; the load below therefore runs
    // under AsUnprivileged.
    fs::permissions(path("secret.bin"), fs::perms::none);
    fs::create_directory(path("adir"));
    // An ordinary open of a pipe for reading waits until somebody opens it for writing. The load
    // has to refuse it instead of hanging the program.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0666), 0);
    // Sysfs files promise a page and give a line: a read that breaks off.
    const std::string short_file = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    };
    std::vector<Case> cases = {
        {"missing", path("missing.bin"), "Невозможно открыть файл"_cp866},
        {"no permission", path("secret.bin"), "Невозможно открыть файл"_cp866},
        {"a directory", path("adir"), "Невозможно открыть файл"_cp866},
        {"a named pipe nobody writes to", path("pipe"), "Невозможно открыть файл"_cp866},
    };
    struct stat info {};
    // The case joins only where the system has this file with a size of 4096; elsewhere the others
    // run without it.
    if (::stat(short_file.c_str(), &info) == 0 && info.st_size == 4096) {
        cases.push_back({"breaks off", short_file, "Ошибка чтения файла"_cp866});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Filled with one value so that the comparison below covers the whole buffer. In the case
        // that breaks off some bytes were already read, and even those must not show up in it.
        std::vector<uint8_t> into(core::SAMPLE_BUFFER_BYTES, 0x5A);
        std::snprintf(shell::shell_state.current_file_name, core::PATH_BUFFER_BYTES, "%s",
                      c.file.c_str());
        answer_message();
        {
            const AsUnprivileged as_user;
            EXPECT_EQ(shell::load_capture(c.file.c_str(), into.data(), 60000), 0);
        }
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(into, std::vector<uint8_t>(core::SAMPLE_BUFFER_BYTES, 0x5A));
        // The caller stored the name before the load, so a failure has to clear it; otherwise the
        // panel and the next save would offer a file that was never loaded.
        EXPECT_STREQ(shell::shell_state.current_file_name, "");
        EXPECT_TRUE(panel_shows("Файл:            "_cp866));
        EXPECT_TRUE(starved_titles().empty());
    }
}

TEST_F(CaptureFiles, LongAndShortNamesInThePanel) {
    // The label takes 5 cells and the name 12, padded on the left: "X" comes after 11 spaces, and
    // "EXACTLY12.AB" fills the field without any.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\DATA\\run1.bin", "Файл:    RUN1.BIN"_cp866},
        {"/data/exactly12.ab", "Файл:EXACTLY12.AB"_cp866},
        // Longer names run on to the panel's edge; the next short one covers them.
        {"/data/a-very-long-capture-name.bin", "Файл:A-VERY-LONG-"_cp866},
        {"/data/x", "Файл:           X"_cp866},
        {"", "Файл:            "_cp866},
    };
    // The cases share one screen and their order counts: "X" comes straight after the name that
    // ran past the field, so it has to wipe what that one left.
    for (auto [name, shown] : cases) {
        SCOPED_TRACE(name);
        std::strcpy(shell::shell_state.current_file_name, name);
        shell::show_file_name();
        EXPECT_TRUE(panel_shows(shown));
        EXPECT_STREQ(shell::shell_state.current_file_name, name);
        // Nothing of an earlier name is left past the field.
        const kit::Frame* w = shell::panel_window();
        // The text expected for the long name is cut to 17 characters as well, so the length of
        // the name itself has to rule that case out. For the others no pixel of the text colour 0
        // may remain from column 47, which is 30 + 17, to the edge of the panel.
        if (std::strlen(shown) == 17 && shell::file_name_display(name).size() <= 12) {
            EXPECT_EQ(kit_test::count_colour({kit::cell_x(w, 47), kit::cell_y(w, 10), w->client.x2,
                                              kit::cell_y(w, 11) - 1},
                                             0),
                      0);
        }
    }
}

}  // namespace
}  // namespace dialogs_test
