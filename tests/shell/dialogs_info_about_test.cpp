// The two information boxes: they stay open after their command returned,
// show what they should where they should, and close with Esc or their close
// button. The Info box measures the rate again every time it opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs_fixture.h"
#include "shell/about.h"
#include "shell/info.h"

namespace dialogs_test {
namespace {

// Drives the two command handlers directly: each returns with its box still on top, so a test
// reads the frame's fields and the screen's pixels before it queues a key or a click and runs the
// loop to close the box. Expected texts are built from the same shared state the boxes print, the
// ports in hardware_config and the rate and host label in acquire_state. One test needs no screen
// and checks only how rates and times are turned into text.
class InfoAndAbout : public DialogsTest {
  protected:
    void SetUp() override {
        DialogsTest::SetUp();
        // Set after the base SetUp, whose hardware_config_reset would overwrite them. The box
        // prints them in hex with an H: 379H and 378H.
        core::hardware_config.input_port = 0x379;
        core::hardware_config.output_port = 0x378;
    }
    // The rate as the box prints it.
    static std::string rate_line() {
        char line[64];
        // Whole kHz, the remainder cut off by the integer division. It reads the state at the
        // moment of the call, so call it after the box has opened and measured.
        std::snprintf(line, sizeof line, "Макс. частота: %lu кГц (%s)"_cp866,
                      static_cast<unsigned long>(acquire::acquire_state.max_rate / 1000u),
                      acquire::acquire_state.host_label);
        return line;
    }
    static void close_with(uint8_t scan) {
        key(scan);
        kit_test::run_queue();
    }
};

// Planted in max_rate before a box opens; if it is still there afterwards, the command did not
// measure.
constexpr uint32_t NOT_MEASURED = 0xDEADBEEF;

TEST_F(InfoAndAbout, InfoShowsPortsRateAndMemoryAndStaysOpen) {
    acquire::acquire_state.max_rate = NOT_MEASURED;
    EXPECT_EQ(shell::info_command(nullptr, nullptr), 0);
    kit::Frame* w = kit::frame_top();
    ASSERT_TRUE(title_is(w, "Информация"_cp866));
    EXPECT_EQ(w->outer.x1, 180);
    EXPECT_EQ(w->outer.y1, 100);
    EXPECT_EQ(w->outer.x2, 460);
    // This height holds while no sample rate is known; a capture with a rate moves the bottom edge
    // down to 344.
    EXPECT_EQ(w->outer.y2, 260);
    EXPECT_TRUE(w->modal);
    EXPECT_EQ(w->title_bar, 9);
    EXPECT_EQ(w->title_text, 15);
    EXPECT_EQ(w->background, 7);
    // Needed beside the next check, because the marker is itself greater than 0.
    EXPECT_NE(acquire::acquire_state.max_rate, NOT_MEASURED);
    EXPECT_GT(acquire::acquire_state.max_rate, 0u);

    EXPECT_TRUE(text_in_cells(w, 3, 3, "Порт ввода:  379H"_cp866, 0));
    EXPECT_TRUE(text_in_cells(w, 3, 5, "Порт вывода: 378H"_cp866, 0));
    EXPECT_TRUE(text_in_cells(w, 3, 7, rate_line().c_str(), 0)) << rate_line();
    char memory[64];
    // Worked out while the box is open, so it has to agree to the whole K with what the box
    // printed.
    std::snprintf(memory, sizeof memory, "Свободная память: %u K"_cp866,
                  static_cast<unsigned>(kit::heap_free_bytes() / 1024));
    EXPECT_TRUE(text_in_cells(w, 3, 9, memory, 0)) << memory;
    // No window asked for input, so the command came back without waiting for an answer.
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(InfoAndAbout, InfoMeasuresAgainEachTimeItOpens) {
    // A label of the test's own shows that the box prints the one in the state.
    std::snprintf(acquire::acquire_state.host_label, acquire::HOST_LABEL_BYTES, "Win");
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        // Planted on each pass, or the second opening could pass on the first one's result.
        acquire::acquire_state.max_rate = NOT_MEASURED;
        shell::info_command(nullptr, nullptr);
        EXPECT_NE(acquire::acquire_state.max_rate, NOT_MEASURED);
        EXPECT_TRUE(text_in_cells(kit::frame_top(), 3, 7, rate_line().c_str(), 0)) << rate_line();
        close_with(platform::scan::ESC);
        EXPECT_EQ(kit::frame_top(), nullptr);
    }
}

TEST(InfoTimes, RatesAndTimesInTheirUnitsToThreeDecimals) {
    // Three decimals, rounded, trailing zeros dropped: 9999999 Hz is 9,999999 МГц and becomes 10
    // МГц, while 9999 Hz stays 9,999 кГц.
    const std::pair<uint64_t, const char*> rates[] = {
        {2000000, "2 МГц"_cp866},  {19200, "19,2 кГц"_cp866}, {333333, "333,333 кГц"_cp866},
        {300, "300 Гц"_cp866},     {1, "1 Гц"_cp866},         {2500000000, "2,5 ГГц"_cp866},
        {9999999, "10 МГц"_cp866}, {9999, "9,999 кГц"_cp866},
    };
    for (const auto& [hz, text] : rates) {
        SCOPED_TRACE(hz);
        EXPECT_EQ(shell::info_rate_text(hz), text);
    }
    struct Time {
        uint64_t samples, rate_hz;
        const char* text;
    };
    // Samples divided by rate: 820 / 2000000 s is 410 мкс, and 59999 / 8000000 s is 7,499875 ms,
    // rounded to 7,5. The ends of the scale keep their unit: 60000 s stays in seconds and a third
    // of a nanosecond in нс.
    const Time times[] = {
        {820, 2000000, "410 мкс"_cp866},   {60000, 1000000, "60 мс"_cp866},
        {0, 8000000, "0 с"_cp866},         {1, 3, "333,333 мс"_cp866},
        {1, 16000000, "62,5 нс"_cp866},    {60000, 1, "60000 с"_cp866},
        {59999, 8000000, "7,5 мс"_cp866},  {3, 2000000000, "1,5 нс"_cp866},
        {1, 3000000000, "0,333 нс"_cp866},
    };
    for (const Time& t : times) {
        SCOPED_TRACE(testing::Message() << t.samples << " at " << t.rate_hz);
        EXPECT_EQ(shell::info_time_text(t.samples, t.rate_hz), t.text);
    }
}

TEST_F(InfoAndAbout, BothBoxesCloseWithEscOrTheirCloseButtonAndLeaveTheScreen) {
    // Something for the box to disable and cover, so that both can be seen undone when it closes.
    kit::Frame* below = kit::window_create(0, 322, 389, 478);
    kit::window_show(below);
    const auto before = screen_copy();
    struct Case {
        const char* name;
        kit::Handler command;
        bool by_button;
    };
    const Case cases[] = {
        {"Info, Esc", shell::info_command, false},
        {"Info, close button", shell::info_command, true},
        {"About, Esc", shell::about_command, false},
        {"About, close button", shell::about_command, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.command(nullptr, nullptr);
        kit::Frame* box = kit::frame_top();
        ASSERT_NE(box, below);
        EXPECT_FALSE(kit::frame_enabled(below));
        // Keys that are not Esc leave it open.
        key(platform::scan::ENTER);
        key(platform::scan::TAB);
        kit_test::run_queue();
        // Fatal on failure, since the click below takes its position from this frame.
        ASSERT_EQ(kit::frame_top(), box);
        if (c.by_button) {
            // For the Info box this is (448,111), inside the title bar at its right end.
            click(box->outer.x2 - 12, box->outer.y1 + 11);
            kit_test::run_queue();
        } else {
            close_with(platform::scan::ESC);
        }
        EXPECT_EQ(kit::frame_top(), below);
        EXPECT_TRUE(kit::frame_enabled(below));
        // The whole screen is compared, so a pixel left behind anywhere by the closed box fails.
        EXPECT_EQ(screen_copy(), before);
    }
}

TEST_F(InfoAndAbout, AboutShowsTheNameInASunkenWellWithAuthorsAndVersion) {
    EXPECT_EQ(shell::about_command(nullptr, nullptr), 0);
    kit::Frame* w = kit::frame_top();
    ASSERT_TRUE(title_is(w, "О программе..."_cp866));
    EXPECT_EQ(w->outer.x1, 160);
    EXPECT_EQ(w->outer.y1, 100);
    EXPECT_EQ(w->outer.x2, 480);
    EXPECT_EQ(w->outer.y2, 285);
    EXPECT_TRUE(w->modal);
    EXPECT_EQ(w->title_bar, 9);
    EXPECT_EQ(w->title_text, 15);

    // The well: dark grey 2 pixels outside on top and left, white on bottom
    // and right, filled with colour 7.
    const int x1 = w->client.x1 + 10, y1 = w->client.y1 + 10;
    const int x2 = w->client.x1 + 305, y2 = w->client.y1 + 114;
    // Sampled at the middle of each side, away from the corners where the two edge colours meet.
    for (int d = 1; d <= 2; ++d) {
        EXPECT_EQ(px(x1 - d, (y1 + y2) / 2), 8);
        EXPECT_EQ(px((x1 + x2) / 2, y1 - d), 8);
        EXPECT_EQ(px(x2 + d, (y1 + y2) / 2), 15);
        EXPECT_EQ(px((x1 + x2) / 2, y2 + d), 15);
    }
    EXPECT_EQ(px(x1, y1), 7);
    EXPECT_EQ(px(x2, y2), 7);

    // The embossed faces, centred on the screen's middle; their outline and
    // shadow colours around them.
    EXPECT_TRUE(centred_text_shown(320, 140, "Логический анализатор"_cp866, 15));
    EXPECT_TRUE(centred_text_shown(320, 160, "K A L V E R O", 1));
    // Lower bounds only; the exact pixels of the shading are held by the golden image in the run
    // tests.
    EXPECT_GT(kit_test::count_colour({230, 139, 410, 156}, 8), 100);
    EXPECT_GT(kit_test::count_colour({230, 139, 410, 156}, 6), 50);
    EXPECT_GT(kit_test::count_colour({260, 159, 380, 176}, 9), 50);
    EXPECT_GT(kit_test::count_colour({260, 159, 380, 176}, 6), 50);
    // Authors and version, centred on x 160 of the client area.
    EXPECT_TRUE(centred_text_shown(w->client.x1 + 160, w->client.y1 + 96, shell::ABOUT_AUTHORS, 0));
    EXPECT_TRUE(centred_text_shown(w->client.x1 + 160, w->client.y1 + 70, "Версия 2.00"_cp866, 8));
    // Justification is state shared by later text drawing, so the box must put it back after
    // centring its lines.
    EXPECT_EQ(kit::text_state.hjustify, kit::HJustify::left);
    EXPECT_EQ(kit::text_state.vjustify, kit::VJustify::top);
}

}  // namespace
}  // namespace dialogs_test
