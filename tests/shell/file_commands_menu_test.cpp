// The " Файл " commands on the analyser's screen, through the kit's file
// selector: what "Новый", "Открыть", "Сохранить" and "Сохранить блок" do to
// the buffer, the view and the files, and what they leave alone.
#include <gtest/gtest.h>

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
#include "shell/window_commands.h"

namespace dialogs_test {
namespace {

namespace fs = std::filesystem;

int decodes = 0;
void count_decode() {
    ++decodes;
}

class FileCommands : public DialogsTest {
  protected:
    void SetUp() override {
        DialogsTest::SetUp();
        build_screen();
        decodes = 0;
        core::settings.auto_decode = 1;
        shell::shell_state.auto_decode = count_decode;
        const std::string mask = (dir.path() / "*.*").string();
        ASSERT_LT(mask.size(), core::PATH_BUFFER_BYTES);
        std::strcpy(shell::shell_state.directory_mask, mask.c_str());
    }
    std::string path(const std::string& name) const { return (dir.path() / name).string(); }

    // The next file selector: its title is noted, then `name` is chosen as
    // typed into its input line (nothing typed: the name it offers) or the
    // selector is cancelled.
    void choose(const std::string& name, bool typed = true) {
        probe([this] {
            const kit::Frame* w = kit::frame_top();
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->outer.x1, 150);
            EXPECT_EQ(w->outer.y1, 40);
            selector_titles.push_back(w->title);
        });
        if (typed) {
            // Empty the input line first.
            for (int i = 0; i < 12; ++i) key(platform::scan::BACKSPACE);
            for (char c : name) {
                kit::Event e;
                e.kind = kit::EventKind::key;
                e.key = platform::KeyStroke{0x20, static_cast<uint8_t>(c), 0};
                queue().push_back(kit_test::QueueItem{e, {}});
            }
        }
        key(platform::scan::ENTER);
    }
    void cancel_selector() {
        probe([this] { selector_titles.push_back(kit::frame_top()->title); });
        key(platform::scan::ESC);
    }
    void fill(uint8_t value) { std::fill(buffer.begin(), buffer.begin() + 60000, value); }
    std::string samples(size_t from, size_t count) const {
        return std::string(reinterpret_cast<const char*>(buffer.data()) + from, count);
    }
    static std::string title_for(unsigned count) {
        char title[64];
        std::snprintf(title, sizeof title, "Сохранить блок %u байт"_cp866, count);
        return title;
    }
    static bool panel_shows(const char* text_cp866) {
        return text_in_cells(shell::panel_window(), shell::FILE_NAME_COLUMN, shell::FILE_NAME_ROW,
                             text_cp866, 0);
    }

    shell_test::TempDir dir;
    std::vector<std::string> selector_titles;
};

TEST_F(FileCommands, NewClearsTheBufferAndGoesBackToTheStart) {
    for (size_t i = 0; i < 60000; ++i) buffer[i] = static_cast<uint8_t>(i % 3);
    view::update_record_length();
    view::view_refresh();
    view::set_position_slider(30000);
    std::strcpy(shell::shell_state.current_file_name, "kept.bin");
    shell::new_command();
    EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + 60000, 0), 60000);
    EXPECT_EQ(view::view_state.view_start, 0);
    EXPECT_EQ(view::view_state.record_length, 0);
    EXPECT_STREQ(shell::shell_state.current_file_name, "kept.bin");
    EXPECT_EQ(decodes, 1);
    // In editor mode the whole buffer counts, cleared or not.
    view::view_state.editor_mode = 1;
    shell::new_command();
    EXPECT_EQ(view::view_state.record_length, 60000);
}

TEST_F(FileCommands, OpenAShortFileRepeatsItsLastSample) {
    std::string contents(100, '\0');
    for (int i = 0; i < 100; ++i) contents[i] = static_cast<char>(i < 50 ? 0 : (i % 2) + 1);
    shell_test::write_file(path("Data100.bin"), contents);
    fill(0x0F);
    view::set_position_slider(5000);
    choose("Data100.bin");
    shell::open_command();
    EXPECT_EQ(selector_titles, std::vector<std::string>{"Открыть файл"_cp866});
    EXPECT_EQ(samples(0, 100), contents);
    EXPECT_EQ(std::count(buffer.begin() + 100, buffer.begin() + 60000, contents[99]), 59900);
    EXPECT_EQ(view::view_state.view_start, 0);
    EXPECT_EQ(view::view_state.record_length, 99);  // the last change is at 99
    EXPECT_EQ(std::string(shell::shell_state.current_file_name), path("Data100.bin"));
    EXPECT_TRUE(panel_shows("Файл: DATA100.BIN"_cp866));
    EXPECT_EQ(decodes, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(FileCommands, OpenALongFileTakesItsFirst60000Bytes) {
    std::string contents(70000, '\0');
    for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>((i / 7) & 0x0F);
    shell_test::write_file(path("long.bin"), contents);
    choose("long.bin");
    shell::open_command();
    // The buffer is the first window of the capture, which stays open: no box.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(core::window_is_open());
    EXPECT_EQ(core::capture_window.total, 70000u);
    EXPECT_EQ(core::capture_window.start, 0u);
    EXPECT_EQ(samples(0, 60000), contents.substr(0, 60000));
    // Nothing of the file lands behind the samples: the guard byte is the
    // view's copy of the last sample, the slack stays as it was.
    EXPECT_EQ(buffer[60000], buffer[59999]);
    EXPECT_EQ(std::count(buffer.begin() + 60001, buffer.end(), 0), 255);
    EXPECT_TRUE(starved_titles().empty());
}

// Edits of two windows of a long capture: each kept as the window moves on
// (and shown again when it comes back), and "Сохранить всё" writes the whole
// capture with both; the question before "Новый" guards them until then.
TEST_F(FileCommands, EditedWindowsAreKeptAndSavedWhole) {
    std::string contents(200000, '\0');
    for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>((i / 7) & 0x0F);
    shell_test::write_file(path("long.bin"), contents);
    choose("long.bin");
    shell::open_command();
    ASSERT_TRUE(core::window_is_open());
    // Window 0: sample 50000 (also in the next window's first quarter) and 100.
    buffer[50000] ^= 0x08;
    buffer[100] ^= 0x08;
    shell::window_forward();
    EXPECT_EQ(buffer[50000 - 45000], contents[50000] ^ 0x08);  // the kept edit shows
    buffer[60000 - 45000 + 20000] ^= 0x04;                     // sample 80000, window 45000
    shell::window_last();
    shell::window_first();
    EXPECT_EQ(buffer[100], contents[100] ^ 0x08);
    EXPECT_EQ(buffer[50000], contents[50000] ^ 0x08);
    std::string edited = contents;
    edited[100] ^= 0x08;
    edited[50000] ^= 0x08;
    edited[80000] ^= 0x04;
    // Not saved yet: "Новый" asks, and "Нет" keeps everything.
    answer_question(false);
    shell::new_command();
    EXPECT_EQ(questions, std::vector<std::string>{"Внимание"_cp866});
    ASSERT_TRUE(core::window_is_open());
    choose("all.bin");
    shell::save_all_command();
    EXPECT_EQ(selector_titles.back(), "Сохранить всё"_cp866);
    EXPECT_EQ(shell_test::read_file(path("all.bin")), edited);
    EXPECT_EQ(shell_test::read_file(path("long.bin")), contents);
    // Saved: "Новый" asks no more.
    shell::new_command();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_FALSE(core::window_is_open());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(starved_titles().empty());
}

// "Сохранить всё" over the capture's own file on a disk that fills: the old
// file stays whole, the box names the error, and the edits are still kept;
// with room, the file takes them and is the capture from then on.
TEST_F(FileCommands, SaveAllOntoAFullDiskKeepsTheOldFile) {
    std::string contents(200000, '\0');
    for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>((i / 5) & 0x0F);
    shell_test::write_file(path("long.bin"), contents);
    choose("long.bin");
    shell::open_command();
    buffer[7] ^= 0x01;
    {
        const FileSizeLimit limit(100000);
        choose("long.bin");
        answer_question(true);  // it exists: replace it
        answer_message();
        shell::save_all_command();
    }
    EXPECT_EQ(messages, std::vector<std::string>{"Ошибка записи файла"_cp866});
    EXPECT_EQ(shell_test::read_file(path("long.bin")), contents);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(core::window_unsaved(buffer.data()));
    choose("long.bin");
    answer_question(true);
    shell::save_all_command();
    std::string edited = contents;
    edited[7] ^= 0x01;
    EXPECT_EQ(shell_test::read_file(path("long.bin")), edited);
    EXPECT_FALSE(core::window_unsaved(buffer.data()));
    // The saved file is the capture: its windows read without a box.
    shell::window_last();
    EXPECT_EQ(samples(0, 60000), edited.substr(140000));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(starved_titles().empty());
}

// A jump to a sample of the whole capture (the log's, a search's): the
// window centred on it when it lies outside, the view alone moved inside.
TEST_F(FileCommands, AJumpToASampleOutsideTheWindowMovesTheWindow) {
    std::string contents(200000, '\0');
    for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>((i / 3) & 0x0F);
    shell_test::write_file(path("long.bin"), contents);
    choose("long.bin");
    shell::open_command();
    struct Case {
        uint64_t sample, window_start;
        uint16_t view_start;
    };
    for (const Case c : {Case{100000, 70000, 30000}, Case{110000, 70000, 40000},
                         Case{5000, 0, 5000}, Case{10000000, 140000, 59742}}) {
        SCOPED_TRACE(c.sample);
        EXPECT_TRUE(shell::show_capture_sample(c.sample));
        EXPECT_EQ(core::capture_window.start, c.window_start);
        EXPECT_EQ(view::view_state.view_start, c.view_start);
        EXPECT_EQ(samples(0, 60000), contents.substr(c.window_start, 60000));
    }
    EXPECT_TRUE(messages.empty());
}

// The long capture's file cut short while it is open: the window does not
// move, the buffer keeps what was read, and the box says the file changed;
// the capture is closed, so no later move reads the file again.
TEST_F(FileCommands, ALongFileThatShrinksIsNotReadAgain) {
    std::string contents(200000, '\0');
    for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>((i / 7) & 0x0F);
    shell_test::write_file(path("long.bin"), contents);
    choose("long.bin");
    shell::open_command();
    ASSERT_TRUE(core::window_is_open());
    fs::resize_file(path("long.bin"), 50000);
    answer_message();
    shell::window_forward();
    EXPECT_EQ(messages, std::vector<std::string>{"Файл изменён после открытия:"_cp866});
    EXPECT_EQ(samples(0, 60000), contents.substr(0, 60000));
    EXPECT_FALSE(core::window_is_open());
    shell::window_last();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(FileCommands, OpenThatLoadsNothingKeepsTheBufferButStillDecodes) {
    shell_test::write_file(path("zero.bin"), "");
    fs::create_directory(path("adir"));
    fill(0x03);
    buffer[7] = 1;
    const std::vector<uint8_t> before = buffer;

    cancel_selector();
    shell::open_command();
    EXPECT_STREQ(shell::shell_state.current_file_name, "");
    choose("zero.bin");
    shell::open_command();
    choose("nothere.bin");
    answer_message();
    shell::open_command();
    EXPECT_STREQ(shell::shell_state.current_file_name, "");

    EXPECT_EQ(buffer, before);
    EXPECT_EQ(decodes, 3);
    EXPECT_EQ(messages, std::vector<std::string>{"Невозможно открыть файл"_cp866});
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(FileCommands, SaveWritesTheTrimmedRecording) {
    struct Case {
        const char* name;
        uint8_t channel_mask;
        std::function<void(std::vector<uint8_t>&)> record;
        unsigned start, count;
    };
    const Case cases[] = {
        {"one change between 99 and 100", 0x0F,
         [](std::vector<uint8_t>& b) { std::fill(b.begin() + 100, b.begin() + 60000, 1); }, 99, 2},
        {"no change at all", 0x0F, [](std::vector<uint8_t>&) {}, 0, 0},
        {"changes on a disabled channel only", 0x0D,
         [](std::vector<uint8_t>& b) {
             for (size_t i = 0; i < 60000; i += 2) b[i] = 2;
         },
         0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(0);
        c.record(buffer);
        core::settings.channel_mask = c.channel_mask;
        selector_titles.clear();
        const std::string name = "save" + std::to_string(n++) + ".bin";
        choose(name);
        shell::save_command();
        EXPECT_EQ(selector_titles, std::vector<std::string>{title_for(c.count)});
        ASSERT_TRUE(fs::exists(path(name)));
        // Unmasked, as stored.
        EXPECT_EQ(shell_test::read_file(path(name)), samples(c.start, c.count));
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(FileCommands, SaveBlockTakesTheSelection) {
    for (size_t i = 0; i < 60000; ++i) buffer[i] = static_cast<uint8_t>((i / 3) & 0x0F);
    std::fill(buffer.begin() + 40000, buffer.begin() + 60000, 0x0F);  // last change at 40000
    ASSERT_EQ(view::find_last_change(), 40000);
    struct Case {
        const char* name;
        uint16_t start, mark;
        unsigned from, count;
    };
    const Case cases[] = {
        {"mark after the start", 1000, 2000, 1000, 1001},
        {"mark before the start", 1000, 500, 1000, 59000},
        {"mark at the start", 1000, 1000, 0, 40000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view::view_state.view_start = c.start;
        view::view_state.view_mark = c.mark;
        selector_titles.clear();
        const std::string name = "block" + std::to_string(n++) + ".bin";
        choose(name);
        shell::save_block_command();
        EXPECT_EQ(selector_titles, std::vector<std::string>{title_for(c.count)});
        EXPECT_EQ(shell_test::read_file(path(name)), samples(c.from, c.count));
    }
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(FileCommands, SavingOverAFileAnsweredNoLeavesItAndThePanel) {
    shell_test::write_file(path("there.bin"), "precious");
    std::fill(buffer.begin() + 100, buffer.begin() + 60000, 1);
    choose("first.bin");
    shell::save_command();
    ASSERT_TRUE(panel_shows("Файл:   FIRST.BIN"_cp866));

    choose("there.bin");
    answer_question(false);
    shell::save_command();
    EXPECT_EQ(questions, std::vector<std::string>{"Внимание"_cp866});
    EXPECT_EQ(shell_test::read_file(path("there.bin")), "precious");
    EXPECT_TRUE(panel_shows("Файл:   FIRST.BIN"_cp866));
    // "Да" replaces it.
    choose("there.bin");
    answer_question(true);
    shell::save_command();
    EXPECT_EQ(shell_test::read_file(path("there.bin")), samples(99, 2));
    EXPECT_TRUE(panel_shows("Файл:   THERE.BIN"_cp866));
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(FileCommands, CancellingTheSaveWritesNothing) {
    std::fill(buffer.begin() + 100, buffer.begin() + 60000, 1);
    cancel_selector();
    shell::save_command();
    cancel_selector();
    shell::save_block_command();
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_STREQ(shell::shell_state.current_file_name, "");
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(FileCommands, TheSelectorOffersTheCurrentNameAndKeepsItsCase) {
    shell_test::write_file(path("MiXeD.bin"), std::string(10, '\x01'));
    choose("MiXeD.bin");
    shell::open_command();
    ASSERT_EQ(std::string(shell::shell_state.current_file_name), path("MiXeD.bin"));
    EXPECT_TRUE(panel_shows("Файл:   MIXED.BIN"_cp866));
    // Saving again offers that name; it finds the same file, not MIXED.BIN.
    choose("", false);
    answer_question(false);
    shell::save_command();
    EXPECT_EQ(questions, std::vector<std::string>{"Внимание"_cp866});
    EXPECT_FALSE(fs::exists(path("MIXED.BIN")));
}

TEST_F(FileCommands, CommandLineLoadIsNotPadded) {
    std::string contents(100, '\0');
    for (int i = 50; i < 100; ++i) contents[i] = 1;
    shell_test::write_file(path("cmd.bin"), contents);
    std::strcpy(shell::shell_state.current_file_name, path("cmd.bin").c_str());
    shell::load_command_line_capture(shell::shell_state.current_file_name);
    EXPECT_EQ(samples(0, 100), contents);
    EXPECT_EQ(std::count(buffer.begin() + 100, buffer.begin() + 60000, 0), 59900);
    // The length runs over the loaded bytes and the zeros behind them.
    EXPECT_EQ(view::view_state.record_length, 100);
    EXPECT_TRUE(panel_shows("Файл:     CMD.BIN"_cp866));
    EXPECT_EQ(decodes, 1);
}

}  // namespace
}  // namespace dialogs_test
