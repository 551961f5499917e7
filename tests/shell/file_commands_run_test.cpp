// The file commands in the built analyser, driven by input scripts as a user
// drives them: the command line, "Открыть", "Сохранить" and "Сохранить блок"
// through the menu and the file selector, the question before a file is
// replaced, and the failures, each checked in the screenshots and on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "menus_panel_screen.h"
#include "platform/screenshot.h"
#include "run_helpers.h"

namespace dialogs_test {
namespace {

using shell_test::KalveroDir;
using shell_test::read_file;
using shell_test::RunAs;
using shell_test::RunResult;
using shell_test::write_file;
namespace fs = std::filesystem;

// Where things are on the analyser's screen.
constexpr int FILE_MENU_X = 100, BAR_Y = 9, ENTRY_X = 120;
constexpr int NEW_Y = 30, OPEN_Y = 57, SAVE_Y = 75, SAVE_ALL_Y = 93, SAVE_BLOCK_Y = 111;
constexpr int PANEL_FILE_X = 3 + 30 * 8, PANEL_FILE_Y = 325 + 9 * 14;  // panel cell (30, 10)
constexpr int STATUS_Y = 25 + 18 * 14;                                 // waveform window row 19
constexpr int START_X = 105 + 9 * 8, MARK_X = 105 + 23 * 8, LENGTH_X = 105 + 58 * 8;
constexpr int MESSAGE_CENTRE_X = 173 + 150, MESSAGE_Y = 132 + 24;
constexpr int CONFIRM_TEXT_X = 158, CONFIRM_TEXT_Y = 172;  // client (3, 22) of the box
constexpr int STATUS_COLOUR = 15;

std::string file_entry(int y) {
    return "click " + std::to_string(FILE_MENU_X) + " " + std::to_string(BAR_Y) + "\nclick " +
           std::to_string(ENTRY_X) + " " + std::to_string(y) + "\n";
}
// In the open file selector: the offered name wiped, `name` typed, Enter.
std::string choose(const std::string& name) {
    std::string s;
    for (int i = 0; i < 12; ++i) s += "key Backspace\n";
    return s + "type " + name + "\nkey Enter\n";
}
std::string open_file(const std::string& name) {
    return file_entry(OPEN_Y) + choose(name);
}
std::string save(const std::string& name) {
    return file_entry(SAVE_Y) + choose(name);
}
std::string save_block(const std::string& name) {
    return file_entry(SAVE_BLOCK_Y) + choose(name);
}

std::string bytes_of(const std::vector<uint8_t>& v, size_t from, size_t count) {
    return std::string(reinterpret_cast<const char*>(v.data()) + from, count);
}

class FileCommandsRun : public ::testing::Test {
  protected:
    void SetUp() override { dir.write_config(shell_test::good_config()); }
    RunResult run(const std::string& script, const std::vector<std::string>& args = {},
                  RunAs as = RunAs::self) {
        return dir.run({{"LA_LPT1", "sim:demo"}}, script + "key X alt\n", args, as);
    }
    std::string shot(const std::string& name) const { return dir.io_file(name).string(); }
    platform::IndexedImage image(const std::string& name) const {
        platform::IndexedImage img;
        std::string error;
        EXPECT_TRUE(platform::png_read_indexed(shot(name), img, error)) << error;
        return img;
    }
    // The error box's text, centred in it.
    static bool message_shown(const platform::IndexedImage& img, const char* text_cp866) {
        const int half = kit::text_width(text_cp866, kit::FontId::f8x14) / 2;
        for (int x = MESSAGE_CENTRE_X - half - 1; x <= MESSAGE_CENTRE_X - half + 1; ++x) {
            if (image_text(img, x, MESSAGE_Y, text_cp866, 0)) return true;
        }
        return false;
    }
    static bool any_message_shown(const platform::IndexedImage& img) {
        for (const char* text : {"Невозможно открыть файл"_cp866, "Ошибка записи файла"_cp866,
                                 "Ошибка чтения файла"_cp866, "Опция неизвестна"_cp866}) {
            if (message_shown(img, text)) return true;
        }
        return false;
    }
    static bool panel_shows(const platform::IndexedImage& img, const char* text_cp866) {
        return image_text(img, PANEL_FILE_X, PANEL_FILE_Y, text_cp866, 0);
    }
    static long status_number(const platform::IndexedImage& img, int x) {
        return image_number(img, x, STATUS_Y, 5, STATUS_COLOUR);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            found.push_back(e.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    KalveroDir dir;
};

// 100 bytes: 50 low, then channel A toggling, ending high.
std::vector<uint8_t> file_of_100() {
    std::vector<uint8_t> v(100, 0);
    for (int i = 50; i < 100; ++i) v[i] = static_cast<uint8_t>((i & 1) | 2);
    return v;
}

TEST_F(FileCommandsRun, CommandLineOptionThenFileThenAnIgnoredName) {
    const std::vector<uint8_t> data1 = file_of_100();
    write_file(dir.file("data1"), bytes_of(data1, 0, 100));
    write_file(dir.file("data2"), std::string(10, '\x05'));
    const RunResult r =
        run("shot " + shot("box.png") + "\nkey Enter\nshot " + shot("after.png") + "\n",
            {"-x", "data1", "data2"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, shell_test::banner_text() + "Exit\n");
    EXPECT_TRUE(message_shown(image("box.png"), "Опция неизвестна"_cp866));
    const platform::IndexedImage after = image("after.png");
    // One box only; data1 is loaded as it is: its 100 bytes, then zeros, so
    // the last change is where the zeros begin.
    EXPECT_FALSE(any_message_shown(after));
    EXPECT_TRUE(panel_shows(after, "Файл:       DATA1"_cp866));
    EXPECT_EQ(status_number(after, LENGTH_X), 100);
    EXPECT_EQ(status_number(after, START_X), 0);
}

TEST_F(FileCommandsRun, CommandLineFileThatCannotBeOpenedStopsTheArguments) {
    // "././.../data1" names a file that is there, in more than PATH_MAX bytes.
    std::string dotted_long_name;
    while (dotted_long_name.size() < PATH_MAX) dotted_long_name += "./";
    dotted_long_name += "data1";
    write_file(dir.file("data1"), "exists, but its name does not fit");
    const std::vector<std::vector<std::string>> cases = {
        {"missing.bin", "-x"}, {dotted_long_name, "-x"},  // longer than any path
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        const RunResult r =
            run("shot " + shot("box.png") + "\nkey Enter\nshot " + shot("after.png") + "\n", args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, shell_test::banner_text() + "Exit\n");
        EXPECT_TRUE(message_shown(image("box.png"), "Невозможно открыть файл"_cp866));
        // -x is not looked at: no second box.
        EXPECT_FALSE(any_message_shown(image("after.png")));
        EXPECT_EQ(status_number(image("after.png"), LENGTH_X), 0);
    }
    EXPECT_EQ(read_file(dir.file("data1")), "exists, but its name does not fit");
}

// Enter held 700 ms on a name that cannot be opened: the error box comes up
// while Enter is still down and waits for its release; the repeats that the
// held key sent meanwhile do not answer it.
TEST_F(FileCommandsRun, TheRepeatsOfAHeldEnterDoNotAnswerTheErrorBox) {
    std::string script = file_entry(OPEN_Y);
    for (int i = 0; i < 12; ++i) script += "key Backspace\n";
    run(script + "type missing.bin\nhold Enter 700\nshot " + shot("box.png") +
        "\nkey Enter\nshot " + shot("after.png") + "\n");
    EXPECT_TRUE(message_shown(image("box.png"), "Невозможно открыть файл"_cp866));
    EXPECT_FALSE(any_message_shown(image("after.png")));
}

TEST_F(FileCommandsRun, CommandLineDirectoryCannotBeOpened) {
    fs::create_directory(dir.file("adir"));
    // Like a file that cannot be opened: one box, and -x is not looked at.
    const RunResult r =
        run("shot " + shot("box.png") + "\nkey Enter\nshot " + shot("after.png") + "\n",
            {"adir", "-x"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(message_shown(image("box.png"), "Невозможно открыть файл"_cp866));
    EXPECT_FALSE(any_message_shown(image("after.png")));
    EXPECT_EQ(status_number(image("after.png"), LENGTH_X), 0);
    EXPECT_TRUE(fs::is_directory(dir.file("adir")));
}

TEST_F(FileCommandsRun, OpenThenSaveTrimmedKeepsOneChange) {
    std::vector<uint8_t> one(101, 0);
    one[100] = 1;
    write_file(dir.file("one.bin"), bytes_of(one, 0, 101));
    const RunResult r = run(open_file("one.bin") + "shot " + shot("opened.png") + "\n" +
                            save("out.bin") + "shot " + shot("saved.png") + "\n");
    EXPECT_EQ(r.exit_code, 0);
    // The last sample is repeated to the end: one change, between 99 and 100.
    EXPECT_EQ(status_number(image("opened.png"), LENGTH_X), 100);
    EXPECT_TRUE(panel_shows(image("opened.png"), "Файл:     ONE.BIN"_cp866));
    EXPECT_EQ(read_file(dir.file("out.bin")), std::string("\0\x01", 2));
    EXPECT_TRUE(panel_shows(image("saved.png"), "Файл:     OUT.BIN"_cp866));
}

TEST_F(FileCommandsRun, OpenA100AndA70000ByteFileAndSaveTheirBlocks) {
    const std::vector<uint8_t> small = file_of_100();
    std::vector<uint8_t> big(70000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i / 5 + i / 777) & 0x0F);
    std::fill(big.begin() + 45000, big.end(), 0x06);  // the last change at 45000
    write_file(dir.file("a100.bin"), bytes_of(small, 0, small.size()));
    write_file(dir.file("b70000.bin"), bytes_of(big, 0, big.size()));
    // With no mark set "Сохранить блок" takes the samples before the last change.
    const RunResult r =
        run(open_file("a100.bin") + "shot " + shot("small.png") + "\n" + save_block("small.out") +
            open_file("b70000.bin") + "shot " + shot("big.png") + "\n" + save_block("big.out"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(status_number(image("small.png"), LENGTH_X), 99);
    EXPECT_EQ(read_file(dir.file("small.out")), bytes_of(small, 0, 99));
    // The first 60000 of its 70000 bytes, a window onto the file that stays
    // open (the band under the strips says where), with no box in the way.
    EXPECT_TRUE(menus_test::text_at(image("big.png"), 112, 246, "Окно с отсчёта 0 из 70000"_cp866,
                                    menus_test::YELLOW));
    EXPECT_EQ(status_number(image("big.png"), LENGTH_X), 45000);
    EXPECT_TRUE(panel_shows(image("big.png"), "Файл:  B70000.BIN"_cp866));
    EXPECT_EQ(read_file(dir.file("big.out")), bytes_of(big, 0, 45000));
}

TEST_F(FileCommandsRun, BlockSavesWithTheMarkAfterAndBeforeTheStart) {
    std::vector<uint8_t> data(60000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i / 3) & 0x0F);
    write_file(dir.file("data.bin"), bytes_of(data, 0, data.size()));
    // A click on the traces sets the mark (2 pixels a sample from x 112); a
    // page on moves the start past it.
    const RunResult r = run(open_file("data.bin") + "click 312 50\nshot " + shot("mark.png") +
                            "\n" + save_block("after.bin") + "key PgDn\nshot " + shot("paged.png") +
                            "\n" + save_block("before.bin"));
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_EQ(status_number(image("mark.png"), MARK_X), 100);
    EXPECT_EQ(read_file(dir.file("after.bin")), bytes_of(data, 0, 101));
    const long start = status_number(image("paged.png"), START_X);
    ASSERT_GT(start, 100);
    EXPECT_EQ(status_number(image("paged.png"), MARK_X), 100);
    EXPECT_EQ(read_file(dir.file("before.bin")), bytes_of(data, start, 60000 - start));
}

TEST_F(FileCommandsRun, OverwriteAnsweredNoLeavesTheFileAndThePanel) {
    std::vector<uint8_t> one(101, 0);
    one[100] = 1;
    write_file(dir.file("one.bin"), bytes_of(one, 0, 101));
    write_file(dir.file("keep.bin"), "precious");
    const RunResult r =
        run(open_file("one.bin") + save("keep.bin") + "shot " + shot("question.png") +
            "\nkey Tab\nkey Enter\nshot " + shot("after.png") + "\n");
    EXPECT_EQ(r.exit_code, 0);
    const platform::IndexedImage question = image("question.png");
    EXPECT_TRUE(image_text(question, CONFIRM_TEXT_X + 4 * 8, CONFIRM_TEXT_Y + 14,
                           "Файл существует. Перезаписать ?"_cp866, 0));
    EXPECT_EQ(read_file(dir.file("keep.bin")), "precious");
    EXPECT_TRUE(panel_shows(image("after.png"), "Файл:     ONE.BIN"_cp866));
    EXPECT_FALSE(any_message_shown(image("after.png")));
}

TEST_F(FileCommandsRun, ARecordingSavedAndReopenedIsTheSame) {
    // "   Запись  " in the panel, on a counter probe in virtual time; saved
    // trimmed, opened again and saved again: the same bytes.
    const RunResult r =
        dir.run({{"LA_LPT1", "sim:counter:1000"}},
                "click 60 381\n" + save("rec1.bin") + open_file("rec1.bin") + "shot " +
                    shot("reopened.png") + "\n" + save("rec2.bin") + "key X alt\n");
    EXPECT_EQ(r.exit_code, 0);
    const std::string rec1 = read_file(dir.file("rec1.bin"));
    ASSERT_GT(rec1.size(), 1000u);
    EXPECT_EQ(read_file(dir.file("rec2.bin")), rec1);
    EXPECT_TRUE(panel_shows(image("reopened.png"), "Файл:    REC1.BIN"_cp866));
    // Channel A of the counter changes on every step, D on every eighth.
    int changes_a = 0, changes_d = 0;
    for (size_t i = 1; i < rec1.size(); ++i) {
        changes_a += ((rec1[i] ^ rec1[i - 1]) & 1) != 0;
        changes_d += ((rec1[i] ^ rec1[i - 1]) & 8) != 0;
    }
    EXPECT_GT(changes_d, 0);
    EXPECT_NEAR(changes_a, 8 * changes_d, 8);
}

// Writes past `bytes` fail in the program run from here (as on a full disk,
// or under `ulimit -f`). SIGXFSZ keeps its default, as a user's shell leaves
// it: the program must not die of it.
class ChildFileSizeLimit {
  public:
    explicit ChildFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_ = ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ChildFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, old_);
    }
    ChildFileSizeLimit(const ChildFileSizeLimit&) = delete;
    ChildFileSizeLimit& operator=(const ChildFileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    sighandler_t old_ = nullptr;
};

TEST_F(FileCommandsRun, AWriteThatFailsLeavesTheOldFileWhole) {
    std::vector<uint8_t> data(60000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 7);
    write_file(dir.file("data.bin"), bytes_of(data, 0, data.size()));
    const std::string old(60000, 'o');
    write_file(dir.file("old.bin"), old);
    write_file(dir.file("kalvero.dat"), shell_test::default_settings_image());
    RunResult r;
    {
        // Enough for the settings, the script's screenshots and the output.
        const ChildFileSizeLimit limit(40000);
        r = run(open_file("data.bin") + save_block("old.bin") + "key Enter\nshot " +
                shot("error.png") + "\nkey Enter\nshot " + shot("after.png") + "\n");
    }
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(message_shown(image("error.png"), "Ошибка записи файла"_cp866));
    EXPECT_FALSE(any_message_shown(image("after.png")));
    EXPECT_EQ(read_file(dir.file("old.bin")), old);
    EXPECT_EQ(names(), (std::vector<std::string>{"data.bin", "kalvero", "kalvero.cfg",
                                                 "kalvero.dat", "old.bin"}));
}

TEST_F(FileCommandsRun, WithoutPermissionNothingIsReadOrWritten) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (::geteuid() == 0 && !shell_test::unprivileged_ids(uid, gid))
        GTEST_SKIP() << "no unprivileged user";
    std::vector<uint8_t> one(101, 0);
    one[100] = 1;
    write_file(dir.file("one.bin"), bytes_of(one, 0, 101));
    write_file(dir.file("secret.bin"), "secret");
    write_file(dir.file("kalvero.dat"), shell_test::default_settings_image());
    fs::permissions(dir.file("secret.bin"), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir.path(), fs::perms(0555));
    const RunResult r =
        run(open_file("one.bin") + open_file("secret.bin") + "shot " + shot("unreadable.png") +
                "\nkey Enter\nshot " + shot("kept.png") + "\n" + save("new.bin") + "shot " +
                shot("unwritable.png") + "\nkey Enter\n",
            {}, RunAs::unprivileged);
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
    if (r.exit_code == 127) GTEST_SKIP() << "the unprivileged user cannot run the built program";
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(message_shown(image("unreadable.png"), "Невозможно открыть файл"_cp866));
    // The recording loaded before is still there; the failed name is gone.
    EXPECT_EQ(status_number(image("kept.png"), LENGTH_X), 100);
    EXPECT_TRUE(panel_shows(image("kept.png"), "Файл:            "_cp866));
    EXPECT_TRUE(message_shown(image("unwritable.png"), "Невозможно открыть файл"_cp866));
    EXPECT_FALSE(fs::exists(dir.file("new.bin")));
    EXPECT_EQ(read_file(dir.file("secret.bin")), "secret");
}

TEST_F(FileCommandsRun, AnEmptyFileOpensNothingAndSaysNothing) {
    std::vector<uint8_t> one(101, 0);
    one[100] = 1;
    write_file(dir.file("one.bin"), bytes_of(one, 0, 101));
    write_file(dir.file("zero.bin"), "");
    const RunResult r =
        run(open_file("one.bin") + open_file("zero.bin") + "shot " + shot("after.png") + "\n");
    EXPECT_EQ(r.exit_code, 0);
    const platform::IndexedImage after = image("after.png");
    EXPECT_FALSE(any_message_shown(after));
    EXPECT_EQ(status_number(after, LENGTH_X), 100);
    EXPECT_TRUE(panel_shows(after, "Файл:    ZERO.BIN"_cp866));
}

// A build under a deep home folder: the program through a link in a folder
// of 150 characters, a capture whose path has 200, given on the command line
// and reached through the selector (the 12-character input line composes
// with the folder the user went into).
TEST_F(FileCommandsRun, DeepFoldersAndLongPathsWork) {
    constexpr size_t HOME_CHARS = 150, CAPTURE_CHARS = 200;
    const size_t base =
        (fs::canonical(fs::temp_directory_path()) / "kalvero-test-XXXXXX").string().size();
    const KalveroDir deep(std::string(HOME_CHARS - base - 1, 'd'), "kalvero");
    ASSERT_EQ(deep.path().string().size(), HOME_CHARS);
    deep.write_config(shell_test::good_config());
    const std::string sub(CAPTURE_CHARS - HOME_CHARS - 2 - std::string("one.bin").size(), 's');
    fs::create_directory(deep.file(sub));
    const fs::path capture = deep.file(sub) / "one.bin";
    ASSERT_EQ(capture.string().size(), CAPTURE_CHARS);
    std::vector<uint8_t> one(101, 0);
    one[100] = 1;
    write_file(capture, bytes_of(one, 0, 101));
    auto image_of = [&](const std::string& name) {
        platform::IndexedImage img;
        std::string error;
        EXPECT_TRUE(platform::png_read_indexed(deep.io_file(name).string(), img, error)) << error;
        return img;
    };

    RunResult r = deep.run({{"LA_LPT1", "sim:demo"}},
                           "shot " + deep.io_file("cmdline.png").string() + "\nkey X alt\n",
                           {capture.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, shell_test::banner_text() + "Exit\n");
    EXPECT_TRUE(panel_shows(image_of("cmdline.png"), "Файл:     ONE.BIN"_cp866));
    EXPECT_EQ(status_number(image_of("cmdline.png"), LENGTH_X), 101);

    // The selector opens on the current folder; its only sub-folder is the
    // list's first row, entered by a double click.
    constexpr int ROW0_X = 153 + 4 + 20, ROW0_Y = 62 + 20 + 7;
    const std::string enter =
        "click " + std::to_string(ROW0_X) + " " + std::to_string(ROW0_Y) + "\n";
    r = deep.run({{"LA_LPT1", "sim:demo"}}, file_entry(OPEN_Y) + enter + enter + choose("one.bin") +
                                                "shot " + deep.io_file("selector.png").string() +
                                                "\nkey X alt\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const platform::IndexedImage img = image_of("selector.png");
    EXPECT_FALSE(any_message_shown(img));
    EXPECT_TRUE(panel_shows(img, "Файл:     ONE.BIN"_cp866));
    EXPECT_EQ(status_number(img, LENGTH_X), 100);
}

}  // namespace
}  // namespace dialogs_test
