// The command panel as the user sees and works it: the real program run
// headless in virtual time with a script, its screenshots read back and looked
// at text by text and pixel by pixel, and the settings file it saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus_panel_screen.h"

namespace {

using namespace menus_test;

// The panel's client area starts 3 pixels inside its outer corner (0,322);
// text cells are 8x14.
constexpr int CLIENT_X = 3;
constexpr int CLIENT_Y = 325;
constexpr int cell_x(int column) {
    return CLIENT_X + column * 8;
}
constexpr int cell_y(int row) {
    return CLIENT_Y + (row - 1) * 14;
}

constexpr int SKIP_X = cell_x(19), SKIP_Y = cell_y(9);
constexpr int TIME_DIV_X = cell_x(31), TIME_DIV_Y = cell_y(2);
const Box SLIDER{CLIENT_X + 240, CLIENT_Y + 45, CLIENT_X + 240 + 127, CLIENT_Y + 45 + 15};

struct Button {
    const char* label;
    int label_y;  // client
};
const Button BUTTONS[] = {{"Осциллограф"_cp866, 15},
                          {"   Запись  "_cp866, 49},
                          {"Воспроизвед"_cp866, 83},
                          {" Частотомер"_cp866, 117}};
constexpr int BUTTON_LABEL_X = CLIENT_X + 17;

struct Radio {
    const char* label;
    int y;  // client
};
const Radio RADIOS[] = {{"Авт"_cp866, 8}, {"Жд.все"_cp866, 28}, {"Жд.синх"_cp866, 48}};
constexpr int RADIO_X = CLIENT_X + 145;
constexpr int RADIO_LABEL_X = RADIO_X + 16;

std::string click_button(int index) {
    return "click " + std::to_string(BUTTON_LABEL_X + 40) + " " +
           std::to_string(CLIENT_Y + BUTTONS[index].label_y + 7) + "\n";
}
std::string click_radio(int index) {
    return "click " + std::to_string(RADIO_LABEL_X + 8) + " " +
           std::to_string(CLIENT_Y + RADIOS[index].y + 7) + "\n";
}
// The skip arrows at (202,112)-(217,122) and (202,122)-(217,132) of the
// window's outer corner.
const std::string SKIP_UP = "click 209 438\n";
const std::string SKIP_DOWN = "click 209 450\n";
// " Опции " -> "Сохранить..." (its eleventh entry, below "Разметка" and "Длина записи").
const std::string SAVE_SETTINGS = "click 225 8\nclick 246 193\n";

std::string time_div_text(unsigned value) {
    char text[24];
    std::snprintf(text, sizeof text, "%s%04u", "Время/дел:"_cp866, value);
    return text;
}

// The dotted focus mark around a push button's label, or a radio button's.
int button_focus_dots(const IndexedImage& image, int index) {
    const int y = CLIENT_Y + BUTTONS[index].label_y - 2;
    return count_colour(image, Box{BUTTON_LABEL_X - 3, y, BUTTON_LABEL_X + 88 + 2, y}, BLACK);
}
int radio_focus_dots(const IndexedImage& image, int index) {
    const int y = CLIENT_Y + RADIOS[index].y - 1;
    const int width = static_cast<int>(std::strlen(RADIOS[index].label)) * 8;
    return count_colour(image, Box{RADIO_LABEL_X - 2, y, RADIO_LABEL_X + width + 1, y}, BLACK);
}

TEST(PanelScreen, ControlsTextsAndGroovesWhereTheyBelong) {
    Session run;
    run.run(run.shot("start.png"));
    const IndexedImage s = run.image("start.png");

    // The window: light outer edge at the top left, dark at the bottom right.
    EXPECT_EQ(pixel(s, 0, 322), WHITE);
    EXPECT_EQ(pixel(s, 389, 478), GREY);
    EXPECT_EQ(pixel(s, 60, 400), LIGHT_GREY);

    for (const Button& b : BUTTONS) {
        SCOPED_TRACE(b.label_y);
        const int label_y = CLIENT_Y + b.label_y;
        EXPECT_TRUE(text_at(s, BUTTON_LABEL_X, label_y, b.label, BLACK));
        // A raised box 8 pixels wider than the label on each side, 5 higher.
        EXPECT_EQ(pixel(s, BUTTON_LABEL_X - 8, label_y - 5), WHITE);
        EXPECT_EQ(pixel(s, BUTTON_LABEL_X + 88 + 7, label_y + 14 + 4), GREY);
        EXPECT_EQ(pixel(s, BUTTON_LABEL_X - 9, label_y - 6), LIGHT_GREY);
    }
    for (const Radio& r : RADIOS) {
        EXPECT_TRUE(text_at(s, RADIO_LABEL_X, CLIENT_Y + r.y, r.label, BLACK)) << r.y;
    }
    // The mark of "Авт" (sync_mode 1) is the only one with the black dot.
    for (int i = 0; i < 3; ++i) {
        const int cx = RADIO_X + 5, cy = CLIENT_Y + RADIOS[i].y + 7;
        EXPECT_EQ(pixel(s, cx, cy) == BLACK, i == 0) << i;
    }
    EXPECT_TRUE(text_at(s, CLIENT_X + 145, CLIENT_Y + 85, "Пропуск:"_cp866, BLACK));
    EXPECT_TRUE(text_at(s, SKIP_X, SKIP_Y, "00001", GREY));
    EXPECT_TRUE(text_at(s, TIME_DIV_X, TIME_DIV_Y, time_div_text(0).c_str(), BLACK));

    // The sunken box around the skip value, and its two arrow buttons.
    EXPECT_EQ(pixel(s, CLIENT_X + 146, CLIENT_Y + 120), GREY);
    EXPECT_EQ(pixel(s, CLIENT_X + 180, CLIENT_Y + 109), GREY);
    EXPECT_EQ(pixel(s, CLIENT_X + 180, CLIENT_Y + 130), WHITE);
    EXPECT_EQ(pixel(s, 202, 434), WHITE);
    EXPECT_EQ(pixel(s, 202, 444), WHITE);
    EXPECT_EQ(pixel(s, 217, 454), GREY);
    EXPECT_EQ(count_colour(s, Box{206, 437, 212, 440}, BLACK), 16);  // up arrow
    EXPECT_EQ(count_colour(s, Box{206, 447, 212, 450}, BLACK), 16);  // down arrow
    EXPECT_EQ(pixel(s, 206, 440), BLACK);                            // wide end at the bottom
    EXPECT_EQ(pixel(s, 206, 447), BLACK);                            // wide end at the top

    // The slider: 128 pixels from (240,45), the thumb at the left end for 0.
    EXPECT_EQ(pixel(s, SLIDER.x1 + 60, SLIDER.y1 + 8), GREY);
    EXPECT_EQ(pixel(s, SLIDER.x1 + 16, SLIDER.y1), WHITE);
    EXPECT_EQ(pixel(s, SLIDER.x2 + 1, SLIDER.y1 + 8), LIGHT_GREY);

    // The grooves: a dark line and a light one beside it.
    for (int y = 324; y <= 476; ++y) {
        EXPECT_EQ(pixel(s, 137, y), GREY) << y;
        EXPECT_EQ(pixel(s, 230, y), GREY) << y;
    }
    for (int y = 325; y <= 475; ++y) {
        EXPECT_EQ(pixel(s, 138, y), WHITE) << y;
        EXPECT_EQ(pixel(s, 231, y), WHITE) << y;
    }
    for (int x = 139; x <= 386; ++x) {
        if (x == 230 || x == 231) continue;  // where the grooves cross
        EXPECT_EQ(pixel(s, x, 397), GREY) << x;
        EXPECT_EQ(pixel(s, x, 398), WHITE) << x;
    }

    // The keyboard focus starts on "Осциллограф".
    EXPECT_GT(button_focus_dots(s, 0), 40);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(button_focus_dots(s, i), 0) << i;
}

// The skip count does not apply in the mode "Авт": it is grey there and black
// in both waiting modes, always with the same number.
TEST(PanelScreen, SkipCountIsGreyOnlyInAuto) {
    Session run;
    run.write_settings(settings_file([](core::SettingsRecord& r) { r.skip_count = 12345; }));
    std::string script = run.shot("auto.png");
    script += click_radio(1) + run.shot("wait_all.png");
    script += click_radio(2) + run.shot("wait_sync.png");
    script += click_radio(0) + run.shot("auto_again.png");
    run.run(script);

    const struct {
        const char* shot;
        uint8_t colour;
        int selected;
    } steps[] = {{"auto.png", GREY, 0},
                 {"wait_all.png", BLACK, 1},
                 {"wait_sync.png", BLACK, 2},
                 {"auto_again.png", GREY, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.shot);
        const IndexedImage s = run.image(step.shot);
        EXPECT_TRUE(text_at(s, SKIP_X, SKIP_Y, "12345", step.colour));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pixel(s, RADIO_X + 5, CLIENT_Y + RADIOS[i].y + 7) == BLACK,
                      i == step.selected);
        }
    }
}

// Grey + and grey - step the slider and stop at its ends, however long they
// are held (a held key repeats); the slider shows the same as after a start
// with that value, and "Сохранить..." saves it.
TEST(PanelScreen, HeldGreyKeysStopAtTheEnds) {
    const struct {
        const char* key;
        uint16_t from;
        uint16_t to;
    } cases[] = {{"KPPlus", 1995, 2000}, {"KPMinus", 3, 0}, {"KPPlus", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.from));
        Session run;
        run.write_settings(settings_file([&](core::SettingsRecord& r) { r.time_div = c.from; }));
        const bool held = c.to != 1;
        std::string script =
            held ? "hold " + std::string(c.key) + " 2000\n" : "key " + std::string(c.key) + "\n";
        run.run(script + run.shot("after.png") + SAVE_SETTINGS);
        EXPECT_EQ(uint16_t(run.saved_settings().time_div), c.to);

        Session reference;
        reference.write_settings(
            settings_file([&](core::SettingsRecord& r) { r.time_div = c.to; }));
        reference.run(reference.shot("start.png"));

        const IndexedImage after = run.image("after.png");
        EXPECT_TRUE(text_at(after, TIME_DIV_X, TIME_DIV_Y, time_div_text(c.to).c_str(), BLACK));
        EXPECT_EQ(region(after, SLIDER), region(reference.image("start.png"), SLIDER));
    }
}

// The skip counter is 16 bits without bounds: 00000 - 1 shows 65535, and
// 65535 + 1 shows 00000 again.
TEST(PanelScreen, SkipArrowsWrapRound) {
    Session run;
    run.write_settings(settings_file([](core::SettingsRecord& r) {
        r.skip_count = 0;
        r.sync_mode = core::SYNC_MODE_WAIT_ANY;
    }));
    std::string script = run.shot("zero.png");
    script += SKIP_DOWN + run.shot("down.png") + SAVE_SETTINGS;
    script += SKIP_UP + run.shot("up.png");
    run.run(script);

    EXPECT_TRUE(text_at(run.image("zero.png"), SKIP_X, SKIP_Y, "00000", BLACK));
    EXPECT_TRUE(text_at(run.image("down.png"), SKIP_X, SKIP_Y, "65535", BLACK));
    EXPECT_TRUE(text_at(run.image("up.png"), SKIP_X, SKIP_Y, "00000", BLACK));
    EXPECT_EQ(uint16_t(run.saved_settings().skip_count), 65535);
    // The arrow is raised again once the click is over.
    EXPECT_EQ(region(run.image("up.png"), Box{202, 434, 217, 454}),
              region(run.image("zero.png"), Box{202, 434, 217, 454}));
}

// Tab and Shift+Tab move the focus through the four buttons and then the
// three sync modes; Enter presses the focused one as a click would.
TEST(PanelScreen, FocusGoesThroughButtonsThenSyncModes) {
    Session run;
    std::string script = "key Tab\n" + run.shot("tab1.png");
    script += "key Tab\nkey Tab\nkey Tab\n" + run.shot("tab4.png");
    script += "key Tab\nkey Enter\n" + run.shot("wait_all.png");
    script += "key Tab shift\nkey Enter\n" + run.shot("auto.png");
    script += "key Tab shift\nkey Tab shift\nkey Tab shift\nkey Tab shift\n" + run.shot("back.png");
    run.run(script);

    const IndexedImage tab1 = run.image("tab1.png");
    EXPECT_EQ(button_focus_dots(tab1, 0), 0);
    EXPECT_GT(button_focus_dots(tab1, 1), 40);
    const IndexedImage tab4 = run.image("tab4.png");
    EXPECT_EQ(button_focus_dots(tab4, 3), 0);
    EXPECT_GT(radio_focus_dots(tab4, 0), 10);

    const IndexedImage wait_all = run.image("wait_all.png");
    EXPECT_GT(radio_focus_dots(wait_all, 1), 10);
    EXPECT_EQ(radio_focus_dots(wait_all, 0), 0);
    EXPECT_EQ(pixel(wait_all, RADIO_X + 5, CLIENT_Y + RADIOS[1].y + 7), BLACK);
    EXPECT_TRUE(text_at(wait_all, SKIP_X, SKIP_Y, "00001", BLACK));

    const IndexedImage autom = run.image("auto.png");
    EXPECT_EQ(pixel(autom, RADIO_X + 5, CLIENT_Y + RADIOS[0].y + 7), BLACK);
    EXPECT_TRUE(text_at(autom, SKIP_X, SKIP_Y, "00001", GREY));

    // From "Авт" back through the buttons to "Осциллограф".
    const IndexedImage back = run.image("back.png");
    EXPECT_GT(button_focus_dots(back, 0), 40);
    EXPECT_EQ(radio_focus_dots(back, 0), 0);
}

// While a box is open the panel rests: its keys and clicks do nothing; once
// the box is closed they work again.
TEST(PanelScreen, RestsWhileABoxIsOpen) {
    Session run;
    std::string script = "click 36 8\nclick 60 31\n";  // " Инфо " -> "О программе..."
    script += run.shot("open.png") + "key KPPlus\n" + click_radio(1) + "key Esc\n" +
              run.shot("closed.png");
    script += "key KPPlus\n" + run.shot("again.png");
    run.run(script);

    const IndexedImage closed = run.image("closed.png");
    const Box about_box{160, 100, 480, 285};
    EXPECT_NE(region(run.image("open.png"), about_box), region(closed, about_box));
    EXPECT_TRUE(text_at(closed, TIME_DIV_X, TIME_DIV_Y, time_div_text(0).c_str(), BLACK));
    EXPECT_TRUE(text_at(closed, SKIP_X, SKIP_Y, "00001", GREY));
    EXPECT_EQ(pixel(closed, RADIO_X + 5, CLIENT_Y + RADIOS[0].y + 7), BLACK);
    EXPECT_TRUE(
        text_at(run.image("again.png"), TIME_DIV_X, TIME_DIV_Y, time_div_text(1).c_str(), BLACK));
}

// A recording started from the panel, by a click on "   Запись  " or by
// Enter on it: on a counting input the view then holds changes ("Длина" is no
// longer 0), the same whichever way it was started in the same machine state.
TEST(PanelScreen, RecordingStartsFromThePanel) {
    const std::map<std::string, std::string> counter{{"LA_LPT1", "sim:counter:1000"}};
    // The number of "Длина:" in the waveform window's status line (column 58,
    // row 19 of that window, whose client area starts at (105,25)).
    constexpr int LENGTH_X = 105 + 58 * 8, LENGTH_Y = 25 + 18 * 14;
    const Box length_field = text_box(LENGTH_X, LENGTH_Y, 5);

    Session clicked;
    clicked.run(clicked.shot("before.png") + click_button(1) + clicked.shot("after.png"), counter);
    const IndexedImage before = clicked.image("before.png");
    const IndexedImage after = clicked.image("after.png");
    EXPECT_TRUE(text_at(before, LENGTH_X, LENGTH_Y, "00000", WHITE));
    EXPECT_FALSE(text_at(after, LENGTH_X, LENGTH_Y, "00000", WHITE));
    EXPECT_NE(region(after, length_field), region(before, length_field));
    EXPECT_NE(region(after, Box{102, 22, 636, 270}), region(before, Box{102, 22, 636, 270}));

    Session keyed;
    keyed.run("key Tab\nkey Enter\n" + keyed.shot("after.png"), counter);
    EXPECT_NE(region(keyed.image("after.png"), length_field), region(before, length_field));
}

}  // namespace
