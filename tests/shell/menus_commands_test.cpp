// What the menu entries run, in-process: the menus and the panel built on a
// fresh kit screen, entries chosen with clicks from the kit tests' injected
// queue, and the decoder replaced by a counter so that the automatic decode
// can be seen.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dialogs_fixture.h"
#include "shell/menus.h"
#include "shell/panel.h"
#include "view/view.h"

namespace {

using dialogs_test::click;
using platform::operator""_cp866;
using dialogs_test::DialogsTest;
using kit_test::run_queue;

int decodes = 0;
void count_decode() {
    ++decodes;
}

// Bar entries (index, left x) and the pull-down rows: 18 pixels from y = 22,
// 9 for a separator.
constexpr int BAR_X[] = {24, 78, 132, 213, 276, 366};
constexpr int FILE_BAR = 1, COMMANDS_BAR = 2, OPTIONS_BAR = 3, PROTOCOL_BAR = 4, DECODER_BAR = 5;

class MenusCommands : public DialogsTest {
  protected:
    void SetUp() override {
        DialogsTest::SetUp();
        decodes = 0;
        shell::shell_state.auto_decode = count_decode;
        shell::build_menus();
        kit::menu_bar_open(0, 0, 639, 18, kit::FontId::f9x16, 24);
        shell::add_menu_bar_entries();
        build_screen();
    }

    // Clicks entry `number` (from 1) of the menu under bar entry `bar`, whose
    // separators are the entries in `separators`.
    static void choose(int bar, int number, std::initializer_list<int> separators = {}) {
        queue_choice(bar, number, separators);
        run_queue();
    }
    // The clicks only, for a choice whose box is answered from the queue too.
    static void queue_choice(int bar, int number, std::initializer_list<int> separators = {}) {
        int y = 22;
        for (int n = 1; n < number; ++n) {
            bool separator = false;
            for (int s : separators) separator |= s == n;
            y += separator ? 9 : 18;
        }
        click(BAR_X[bar] + 12, 8);
        click(BAR_X[bar] + 40, y + 9);
    }
    static void choose_option(int number) { choose(OPTIONS_BAR, number, {6, 8}); }
    static void choose_file(int number) { choose(FILE_BAR, number, {2, 6, 8, 10}); }
};

TEST_F(MenusCommands, ProtocolEntriesDecodeOnlyWhenAutoDecodeIsOnAndTheChoiceChanges) {
    choose(PROTOCOL_BAR, 2);  // "24C02", the option off
    EXPECT_EQ(core::settings.protocol, core::PROTOCOL_24C02);
    EXPECT_EQ(decodes, 0);

    core::settings.auto_decode = 1;
    choose(PROTOCOL_BAR, 2);  // the selected one again
    EXPECT_EQ(decodes, 0);
    choose(PROTOCOL_BAR, 5);  // "CXK101X"
    EXPECT_EQ(core::settings.protocol, core::PROTOCOL_CXK101X);
    EXPECT_EQ(decodes, 1);
}

TEST_F(MenusCommands, SwitchingAutoDecodeOnDecodesAtOnceAndOffDoesNothing) {
    choose_option(5);
    EXPECT_EQ(core::settings.auto_decode, 1);
    EXPECT_EQ(decodes, 1);
    choose_option(5);
    EXPECT_EQ(core::settings.auto_decode, 0);
    EXPECT_EQ(decodes, 1);
}

// Each toggle flips its own byte of the settings record, and only that one.
TEST_F(MenusCommands, OptionTogglesFlipTheirFields) {
    struct Toggle {
        int number;
        uint8_t core::SettingsRecord::*field;
    };
    const Toggle toggles[] = {
        {1, &core::SettingsRecord::interrupts_off}, {2, &core::SettingsRecord::delta_recording},
        {3, &core::SettingsRecord::invert_inputs},  {4, &core::SettingsRecord::loop_playback},
        {5, &core::SettingsRecord::auto_decode},    {7, &core::SettingsRecord::zoom_x2},
    };
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.number);
        const core::SettingsRecord before = core::settings;
        choose_option(t.number);
        core::SettingsRecord expected = before;
        expected.*t.field = 1;
        EXPECT_EQ(std::memcmp(&core::settings, &expected, sizeof expected), 0);
        choose_option(t.number);
        EXPECT_EQ(std::memcmp(&core::settings, &before, sizeof before), 0);
    }
}

// "Масштаб x2" redraws the view at once with 128 samples across.
TEST_F(MenusCommands, ZoomRefreshesTheView) {
    choose_option(7);
    EXPECT_EQ(view::view_state.samples_on_screen, view::SAMPLES_ZOOM);
    choose_option(7);
    EXPECT_EQ(view::view_state.samples_on_screen, view::SAMPLES_NORMAL);
}

// "Редактор" makes the whole buffer count as recorded, so there is a block to
// save; "Новый" on equal samples takes it away again.
TEST_F(MenusCommands, EditorAndNewDecideAboutSaveBlock) {
    ASSERT_NE(shell::file_menu(), nullptr);
    choose_file(1);  // "Новый"
    EXPECT_FALSE(kit::menu_entry_active(shell::file_menu(), shell::FILE_MENU_SAVE_BLOCK));
    choose(COMMANDS_BAR, 6, {5});  // "Редактор"
    EXPECT_EQ(view::view_state.editor_mode, 1);
    EXPECT_EQ(view::view_state.record_length, view::SAMPLE_COUNT);
    EXPECT_TRUE(kit::menu_entry_active(shell::file_menu(), shell::FILE_MENU_SAVE_BLOCK));
    choose(COMMANDS_BAR, 6, {5});
    EXPECT_EQ(view::view_state.editor_mode, 0);
    EXPECT_EQ(view::view_state.record_length, 0);
    EXPECT_FALSE(kit::menu_entry_active(shell::file_menu(), shell::FILE_MENU_SAVE_BLOCK));
}

// The greyed "Экспорт" changes nothing and opens nothing.
TEST_F(MenusCommands, TheGreyedExportDoesNothing) {
    buffer[10] = 0x3;
    const std::vector<uint8_t> screen = dialogs_test::screen_copy();
    const core::SettingsRecord settings = core::settings;
    const std::vector<uint8_t> samples = buffer;
    choose_file(9);  // "Экспорт"
    EXPECT_EQ(dialogs_test::screen_copy(), screen);
    EXPECT_EQ(std::memcmp(&core::settings, &settings, sizeof settings), 0);
    EXPECT_EQ(buffer, samples);
    EXPECT_EQ(kit::frame_top(), shell::panel_window());
    EXPECT_EQ(decodes, 0);
}

// --- " Команды ": the edits, and what each does after it.

constexpr int INVERT = 1, PERMUTE = 2, COMPRESS = 3, STRETCH = 4;

// The view somewhere in the middle, as a user leaves it before an edit.
void move_view() {
    view::set_position_slider(300);
    view::view_state.view_mark = 320;
}

TEST_F(MenusCommands, InversionAndPermutationRedrawTheStripsInPlaceAndDecode) {
    core::settings.auto_decode = 1;
    for (size_t i = 0; i < 60000; ++i) buffer[i] = static_cast<uint8_t>(i / 100 % 16);
    view::update_record_length();
    move_view();
    const uint16_t length = view::view_state.record_length;
    core::settings.channel_mask = 0x05;
    std::vector<uint8_t> screen = dialogs_test::screen_copy();

    choose(COMMANDS_BAR, INVERT);
    for (size_t i = 0; i < 60000; ++i) ASSERT_EQ(buffer[i], (i / 100 % 16) ^ 0x05) << i;
    EXPECT_NE(dialogs_test::screen_copy(), screen);  // the strips show the new data
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(view::view_state.view_start, 300);
    EXPECT_EQ(view::view_state.view_mark, 320);
    EXPECT_EQ(view::view_state.record_length, length);

    screen = dialogs_test::screen_copy();
    choose(COMMANDS_BAR, PERMUTE);  // A and C swap
    EXPECT_EQ(buffer[100], 0x01);   // C, from 0x01 ^ 0x05
    EXPECT_NE(dialogs_test::screen_copy(), screen);
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(view::view_state.view_start, 300);
}

TEST_F(MenusCommands, PermutationWithoutAnEnabledChannelDoesNothingAtAll) {
    core::settings.auto_decode = 1;
    for (size_t i = 0; i < 60000; ++i) buffer[i] = static_cast<uint8_t>(i % 7);
    const std::vector<uint8_t> samples = buffer;
    const std::vector<uint8_t> screen = dialogs_test::screen_copy();
    core::settings.channel_mask = 0;
    choose(COMMANDS_BAR, PERMUTE);
    EXPECT_EQ(buffer, samples);
    EXPECT_EQ(dialogs_test::screen_copy(), screen);
    EXPECT_EQ(decodes, 0);
}

TEST_F(MenusCommands, CompressionAndStretchShowTheRecordingFromItsStartWithoutDecoding) {
    core::settings.auto_decode = 1;
    std::fill(buffer.begin() + 10, buffer.begin() + 20, 0x01);
    move_view();
    choose(COMMANDS_BAR, COMPRESS);
    EXPECT_EQ(view::view_state.record_length, 11);
    EXPECT_EQ(view::view_state.view_start, 0);
    EXPECT_EQ(kit::slider_get(view::view_state.position_slider), 0);

    std::fill(buffer.begin(), buffer.end(), 0x00);
    buffer[100] = 0x01;  // the last change: 100 -> 101
    move_view();
    choose(COMMANDS_BAR, STRETCH);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(buffer[200], 0x01);
    EXPECT_EQ(buffer[201], 0x01);
    EXPECT_EQ(buffer[202], 0x00);
    EXPECT_EQ(view::view_state.record_length, 202);
    EXPECT_EQ(view::view_state.view_start, 0);
    EXPECT_EQ(decodes, 0);
}

TEST_F(MenusCommands, AStretchThatMayRunOffTheBufferAsksFirst) {
    // The last change at 29998 doubles to 59997 and fits: no question.
    buffer[29997] = 0x01;
    choose(COMMANDS_BAR, STRETCH);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(buffer[59994], 0x01);
    EXPECT_EQ(buffer[59995], 0x01);
    EXPECT_EQ(buffer[59996], 0x00);

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Да" : "Нет");
        std::fill(buffer.begin(), buffer.end(), 0x00);
        for (size_t i = 0; i < 29999; ++i) buffer[i] = static_cast<uint8_t>(i % 3);
        buffer[40000] = 0x02;  // the last change lies beyond what can be doubled
        const std::vector<uint8_t> samples = buffer;
        move_view();
        const std::vector<uint8_t> screen = dialogs_test::screen_copy();
        questions.clear();
        queue_choice(COMMANDS_BAR, STRETCH);
        kit_test::probe([] {
            // Two lines, each centred in the box's cells.
            const kit::Frame* w = kit::frame_top();
            const char* lines[] = {"Возможно переполнение буфера."_cp866, "Продолжить ?"_cp866};
            for (int row = 0; row < 2; ++row) {
                const int column =
                    (kit::window_columns(w) - static_cast<int>(std::strlen(lines[row]))) / 2;
                EXPECT_TRUE(dialogs_test::text_in_cells(w, column, shell::CONFIRM_TEXT_ROW + row,
                                                        lines[row], 0))
                    << row;
            }
        });
        answer_question(yes);
        run_queue();
        EXPECT_EQ(questions, std::vector<std::string>{"Внимание"_cp866});
        if (yes) {
            for (size_t k = 0; k < 30000; ++k) {
                ASSERT_EQ(buffer[2 * k], samples[k]) << k;
                ASSERT_EQ(buffer[2 * k + 1], samples[k]) << k;
            }
            EXPECT_EQ(view::view_state.view_start, 0);
        } else {
            EXPECT_EQ(buffer, samples);
            EXPECT_EQ(view::view_state.view_start, 300);
            EXPECT_EQ(view::view_state.view_mark, 320);
            EXPECT_EQ(dialogs_test::screen_copy(), screen);
        }
    }
}

// The slider's value reaches the settings record and the recording's delay.
TEST_F(MenusCommands, TimeDivDrivesTheSampleDelay) {
    kit::slider_set(shell::panel_state.time_div_slider, 1234);
    EXPECT_EQ(uint16_t(core::settings.time_div), 1234);
    EXPECT_EQ(acquire::acquire_state.sample_delay, 12340);
    kit::slider_set(shell::panel_state.time_div_slider, 2500);  // past the end
    EXPECT_EQ(uint16_t(core::settings.time_div), 2000);
    EXPECT_EQ(acquire::acquire_state.sample_delay, 20000);
}

}  // namespace
