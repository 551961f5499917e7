// The menu bar and its menus as the user sees them: the real program run
// headless in virtual time with a script, its screenshots read back and looked
// at text by text and pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus_panel_screen.h"
#include "shell/menus.h"

namespace {

using namespace menus_test;

const platform::BitmapFont& MENU_FONT = platform::FONT_9X16;

// The bar: each entry right after the previous, from x = 24, 9 pixels a character.
struct BarText {
    const char* text;
    int x;
};
const BarText BAR[] = {
    {" Инфо "_cp866, 24},   {" Файл "_cp866, 78},      {" Команды "_cp866, 132},
    {" Опции "_cp866, 213}, {" Протокол "_cp866, 276}, {" Декодер "_cp866, 366},
};

// A pull-down opens under its bar entry; its rows are 18 pixels high (9 for a
// separator) from y = 22, entry texts 13 pixels right of its left edge.
constexpr int MENU_FIRST_ROW_Y = 22;
constexpr int ROW_HEIGHT = 18;
constexpr int SEPARATOR_HEIGHT = 9;
constexpr int TEXT_INDENT = 13;

enum class Kind { active, greyed, separator };
struct Entry {
    const char* text;
    Kind kind;
    bool checked = false;
};
struct MenuCase {
    const char* name;
    int bar;  // index into BAR
    std::vector<Entry> entries;
};

const MenuCase MENUS[] = {
    {"info", 0, {{"О программе..."_cp866, Kind::active}, {"Информация"_cp866, Kind::active}}},
    {"file",
     1,
     {{"Новый"_cp866, Kind::active},
      {nullptr, Kind::separator},
      {"Открыть"_cp866, Kind::active},
      {"Сохранить"_cp866, Kind::active},
      {"Сохранить всё"_cp866, Kind::active},
      {"Сохранить блок"_cp866, Kind::greyed},  // nothing recorded yet
      {nullptr, Kind::separator},
      {"Сохранить LOG"_cp866, Kind::active},
      {nullptr, Kind::separator},
      {"Экспорт"_cp866, Kind::greyed},
      {nullptr, Kind::separator},
      {"Выход"_cp866, Kind::active}}},
    {"commands",
     2,
     {{"Инверсия"_cp866, Kind::active},
      {"Перестановка"_cp866, Kind::active},
      {"Сжатие"_cp866, Kind::active},
      {"Растяжение"_cp866, Kind::active},
      {nullptr, Kind::separator},
      {"Редактор"_cp866, Kind::active},
      {nullptr, Kind::separator},
      {"Перейти"_cp866, Kind::active}}},
    {"options",
     3,
     {{"Запрет прерываний"_cp866, Kind::active},
      {"Дельта запись"_cp866, Kind::active},
      {"Инверсия входов"_cp866, Kind::active},
      {"Цикл-воспроизведение"_cp866, Kind::active},
      {"Автозапуск декодера"_cp866, Kind::active},
      {nullptr, Kind::separator},
      {"Масштаб x2"_cp866, Kind::active},
      {"Разметка"_cp866, Kind::active},
      {"Длина записи"_cp866, Kind::active},
      {nullptr, Kind::separator},
      {"Сохранить..."_cp866, Kind::active}}},
    {"protocol",
     4,
     {{"I2C", Kind::active, true},
      {"24C02", Kind::active},
      {"93C46", Kind::active},
      {"SDA2506", Kind::active},
      {"CXK101X", Kind::active},
      {"UART", Kind::active},
      {"SPI", Kind::active},
      {"1-Wire", Kind::active},
      {"25xx Flash", Kind::active},
      {"25xx EEPROM", Kind::active},
      {"ИК-пульт"_cp866, Kind::active},
      {"--", Kind::separator},
      {"Параметры протокола"_cp866, Kind::active},
      {"Поиск"_cp866, Kind::active}}},
};

// The entries of " Опции " the tests choose.
constexpr int OPTIONS_ANNOTATIONS = 8;  // "Разметка"
constexpr int OPTIONS_SAVE = 11;        // "Сохранить..."

// Top pixel row of entry `number` (from 1) of a menu.
int entry_top(const std::vector<Entry>& entries, int number) {
    int y = MENU_FIRST_ROW_Y;
    for (int i = 0; i < number - 1; ++i) {
        y += entries[i].kind == Kind::separator ? SEPARATOR_HEIGHT : ROW_HEIGHT;
    }
    return y;
}

std::string open_menu(int bar) {
    return "click " + std::to_string(BAR[bar].x + 12) + " 8\n";
}

// Clicks entry `number` of the open menu `menu`.
std::string choose(const MenuCase& menu, int number) {
    return "click " + std::to_string(BAR[menu.bar].x + TEXT_INDENT + 20) + " " +
           std::to_string(entry_top(menu.entries, number) + ROW_HEIGHT / 2) + "\n";
}

const MenuCase& menu_named(const std::string& name) {
    for (const MenuCase& m : MENUS)
        if (name == m.name) return m;
    return MENUS[0];
}

// The check mark lies in the indent left of the entry's text.
bool checked(const IndexedImage& image, const MenuCase& menu, int number) {
    const int x = BAR[menu.bar].x + 3;
    const int top = entry_top(menu.entries, number);
    return count_colour(image, Box{x, top, x + 9, top + ROW_HEIGHT - 1}, BLACK) > 0;
}

bool entry_text(const IndexedImage& image, const MenuCase& menu, int number, uint8_t colour) {
    return text_at(image, BAR[menu.bar].x + TEXT_INDENT, entry_top(menu.entries, number) + 1,
                   menu.entries[number - 1].text, colour, MENU_FONT);
}

TEST(MenusScreen, BarAndEveryMenuShowTheirEntries) {
    Session run;
    std::string script = run.shot("start.png");
    for (const MenuCase& m : MENUS) {
        script += open_menu(m.bar) + run.shot(std::string(m.name) + ".png") + "key Esc\n";
    }
    run.run(script);

    const IndexedImage start = run.image("start.png");
    for (const BarText& b : BAR)
        EXPECT_TRUE(text_at(start, b.x, 1, b.text, BLACK, MENU_FONT)) << b.x;

    for (const MenuCase& m : MENUS) {
        SCOPED_TRACE(m.name);
        const IndexedImage shot = run.image(std::string(m.name) + ".png");
        for (int n = 1; n <= static_cast<int>(m.entries.size()); ++n) {
            SCOPED_TRACE(n);
            const Entry& e = m.entries[n - 1];
            const int top = entry_top(m.entries, n);
            if (e.kind == Kind::separator) {
                const int x = BAR[m.bar].x + TEXT_INDENT;
                EXPECT_EQ(pixel(shot, x, top + 3), GREY);
                EXPECT_EQ(pixel(shot, x, top + 4), WHITE);
                continue;
            }
            EXPECT_TRUE(entry_text(shot, m, n, e.kind == Kind::active ? BLACK : GREY));
            EXPECT_EQ(checked(shot, m, n), e.checked);
        }
        // Nothing below the menu's last entry belongs to it.
        const int bottom = entry_top(m.entries, static_cast<int>(m.entries.size()) + 1);
        EXPECT_EQ(region(shot, Box{0, bottom + 4, 639, 479}),
                  region(start, Box{0, bottom + 4, 639, 479}));
    }
}

TEST(MenusScreen, MainScreenMatchesItsGolden) {
    Session run;
    run.run(run.shot("main_screen.png"));
    expect_golden(run.shot_path("main_screen.png"), "main_screen.png");
}

// "Сохранить блок" is offered exactly while something is recorded: a
// recording of a busy input, then "Новый" (all samples equal), then "Редактор"
// (the whole buffer counts), then "Редактор" off again.
TEST(MenusScreen, SaveBlockFollowsTheRecordLength) {
    const MenuCase& file = menu_named("file");
    const MenuCase& commands = menu_named("commands");
    Session run;
    std::string script;
    auto look = [&](const std::string& name) {
        script += open_menu(file.bar) + run.shot(name) + "key Esc\n";
    };
    look("start.png");
    script += "click 60 380\n";  // "   Запись  "
    look("recorded.png");
    script += open_menu(file.bar) + choose(file, 1);  // "Новый"
    look("new.png");
    script += open_menu(commands.bar) + choose(commands, 6);  // "Редактор" on
    look("editor_on.png");
    script += open_menu(commands.bar) + run.shot("commands.png") + "key Esc\n";
    script += open_menu(commands.bar) + choose(commands, 6);  // and off
    look("editor_off.png");
    run.run(script, {{"LA_LPT1", "sim:counter:1000"}});

    struct Step {
        const char* shot;
        uint8_t colour;
    };
    const Step steps[] = {{"start.png", GREY},
                          {"recorded.png", BLACK},
                          {"new.png", GREY},
                          {"editor_on.png", BLACK},
                          {"editor_off.png", GREY}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.shot);
        EXPECT_TRUE(entry_text(run.image(s.shot), file, shell::FILE_MENU_SAVE_BLOCK, s.colour));
    }
    EXPECT_TRUE(checked(run.image("commands.png"), commands, 6));
}

// "Дельта запись" greys the time/div value and unchecking it makes it black
// again; the number stays the same.
TEST(MenusScreen, DeltaRecordingGreysTheTimeDivValue) {
    const MenuCase& options = menu_named("options");
    Session run;
    run.write_settings(settings_file([](core::SettingsRecord& s) { s.time_div = 1234; }));
    std::string script = run.shot("off.png");
    script += open_menu(options.bar) + choose(options, 2) + run.shot("on.png");
    script += open_menu(options.bar) + run.shot("menu.png") + "key Esc\n";
    script += open_menu(options.bar) + choose(options, 2) + run.shot("off_again.png");
    run.run(script);

    // "Время/дел:%04u" in text cell column 31, row 2 of the panel.
    constexpr int X = 3 + 31 * 8, Y = 325 + 14;
    const char* text = "Время/дел:1234"_cp866;
    EXPECT_TRUE(text_at(run.image("off.png"), X, Y, text, BLACK));
    EXPECT_TRUE(text_at(run.image("on.png"), X, Y, text, GREY));
    EXPECT_TRUE(text_at(run.image("off_again.png"), X, Y, text, BLACK));
    EXPECT_TRUE(checked(run.image("menu.png"), options, 2));
}

// "Сохранить..." writes kalvero.dat with every option as it is now, the
// slider's value and the skip count included; the other options stay as they were.
TEST(MenusScreen, SaveSettingsWritesTheCurrentValues) {
    const MenuCase& options = menu_named("options");
    const MenuCase& protocol = menu_named("protocol");
    Session run;
    run.write_settings(settings_file([](core::SettingsRecord& s) {
        s.reserved_block[0] = 0x5A;
        s.reserved_block[43] = 0xA5;
    }));
    std::string script;
    for (int n : {1, 3, 4, 7}) script += open_menu(options.bar) + choose(options, n);
    script += open_menu(protocol.bar) + choose(protocol, 3);    // "93C46"
    script += "click 170 380\n";                                // "Жд.синх"
    script += "click 209 438\nclick 209 438\nclick 209 438\n";  // skip 1 -> 4
    script += "key KPPlus\nkey KPPlus\n";                       // time/div 0 -> 2
    script += open_menu(options.bar) + run.shot("options.png") + "key Esc\n";
    script += open_menu(protocol.bar) + run.shot("protocol.png") + "key Esc\n";
    script += open_menu(options.bar) + choose(options, OPTIONS_SAVE);  // "Сохранить..."
    run.run(script);

    const core::SettingsRecord saved = run.saved_settings();
    EXPECT_TRUE(core::settings_valid(saved));
    EXPECT_EQ(saved.interrupts_off, 1);
    EXPECT_EQ(saved.delta_recording, 0);
    EXPECT_EQ(saved.invert_inputs, 1);
    EXPECT_EQ(saved.loop_playback, 1);
    EXPECT_EQ(saved.auto_decode, 0);
    EXPECT_EQ(saved.zoom_x2, 1);
    EXPECT_EQ(saved.protocol, core::PROTOCOL_93C46);
    EXPECT_EQ(saved.sync_mode, core::SYNC_MODE_WAIT_SYNC);
    EXPECT_EQ(uint16_t(saved.skip_count), 4);
    EXPECT_EQ(uint16_t(saved.time_div), 2);
    EXPECT_EQ(saved.reserved_block[0], 0x5A);
    EXPECT_EQ(saved.reserved_block[43], 0xA5);

    const IndexedImage opened = run.image("options.png");
    const bool expected_marks[] = {true, false, true, true, false};
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(checked(opened, options, n), expected_marks[n - 1]) << n;
    EXPECT_TRUE(checked(opened, options, 7));
    const IndexedImage radio = run.image("protocol.png");
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(checked(radio, protocol, n), n == 3) << n;
}

// "Разметка" starts off, is kept in kalvero.opt the moment it is chosen
// (kalvero.dat untouched) and is on again after a restart; off again, the
// next start finds it off.
TEST(MenusScreen, AnnotationsAreKeptAcrossARestart) {
    const MenuCase& options = menu_named("options");
    Session run;
    const std::string settings = settings_file();
    run.write_settings(settings);
    const fs::path opt = run.dir().file("kalvero.opt");
    run.run(open_menu(options.bar) + run.shot("first.png") + "key Esc\n" + open_menu(options.bar) +
            choose(options, OPTIONS_ANNOTATIONS));
    EXPECT_FALSE(checked(run.image("first.png"), options, OPTIONS_ANNOTATIONS));
    EXPECT_NE(shell_test::read_file(opt).find("\nview.annotations=yes\n"), std::string::npos);
    EXPECT_EQ(shell_test::read_file(run.dir().file("kalvero.dat")), settings);

    run.run(open_menu(options.bar) + run.shot("second.png") + "key Esc\n" + open_menu(options.bar) +
            choose(options, OPTIONS_ANNOTATIONS));
    EXPECT_TRUE(checked(run.image("second.png"), options, OPTIONS_ANNOTATIONS));
    EXPECT_NE(shell_test::read_file(opt).find("\nview.annotations=no\n"), std::string::npos);

    run.run(open_menu(options.bar) + run.shot("third.png") + "key Esc\n");
    EXPECT_FALSE(checked(run.image("third.png"), options, OPTIONS_ANNOTATIONS));
}

// Without "Сохранить..." nothing of the session reaches the file.
TEST(MenusScreen, OptionsAreNotSavedUnlessAsked) {
    const MenuCase& options = menu_named("options");
    Session run;
    const std::string before = settings_file();
    run.write_settings(before);
    run.run(open_menu(options.bar) + choose(options, 1) + "key KPPlus\n");
    EXPECT_EQ(shell_test::read_file(run.dir().file("kalvero.dat")), before);
}

// A settings file that cannot be written leaves the options in memory and
// says nothing: the screen after "Сохранить..." is the screen before it.
TEST(MenusScreen, SaveSettingsInAReadOnlyDirectorySaysNothing) {
    const MenuCase& options = menu_named("options");
    Session run;
    const std::string before = settings_file();
    run.write_settings(before);
    const fs::path home = run.dir().path();
    fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    std::string script = open_menu(options.bar) + choose(options, 1) + run.shot("before.png");
    script += open_menu(options.bar) + choose(options, OPTIONS_SAVE) + run.shot("after.png");
    run.run(script, {{"LA_LPT1", "sim:demo"}}, {}, shell_test::RunAs::unprivileged);
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::add);

    EXPECT_EQ(shell_test::read_file(home / "kalvero.dat"), before);
    EXPECT_EQ(region(run.image("after.png"), Box{0, 0, 639, 479}),
              region(run.image("before.png"), Box{0, 0, 639, 479}));
}

}  // namespace
