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

namespace {

using dialogs_test::click;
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
        acquire::acquire_state.auto_decode = count_decode;
        shell::build_menus();
        kit::menu_bar_open(0, 0, 639, 18, kit::FontId::f9x16, 24);
        shell::add_menu_bar_entries();
        build_screen();
    }

    // Clicks entry `number` (from 1) of the menu under bar entry `bar`, whose
    // separators are the entries in `separators`.
    static void choose(int bar, int number, std::initializer_list<int> separators = {}) {
        int y = 22;
        for (int n = 1; n < number; ++n) {
            bool separator = false;
            for (int s : separators) separator |= s == n;
            y += separator ? 9 : 18;
        }
        click(BAR_X[bar] + 12, 8);
        click(BAR_X[bar] + 40, y + 9);
        run_queue();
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

// The entries whose commands come later, the greyed "Экспорт" and the direct
// " Декодер " change nothing and open nothing.
TEST_F(MenusCommands, EntriesWithoutACommandYetDoNothing) {
    buffer[10] = 0x3;
    const std::vector<uint8_t> screen = dialogs_test::screen_copy();
    const core::SettingsRecord settings = core::settings;
    const std::vector<uint8_t> samples = buffer;
    for (int n : {1, 2, 3, 4}) choose(COMMANDS_BAR, n, {5});
    choose_file(7);  // "Сохранить LOG"
    choose_file(9);  // "Экспорт"
    click(BAR_X[DECODER_BAR] + 12, 8);
    run_queue();
    EXPECT_EQ(dialogs_test::screen_copy(), screen);
    EXPECT_EQ(std::memcmp(&core::settings, &settings, sizeof settings), 0);
    EXPECT_EQ(buffer, samples);
    EXPECT_EQ(kit::frame_top(), shell::panel_window());
    EXPECT_EQ(decodes, 0);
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
