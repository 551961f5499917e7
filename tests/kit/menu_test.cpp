/*
 * Drives a menu bar with queued mouse and key events and checks which handlers ran, which
 * variables changed and what is on the screen. Events are only stored when pushed; run_queue then
 * feeds them to the kit, and a probe placed between them looks at the screen while a menu is still
 * open. Each handler appends its own number to a shared list, so one comparison shows both which
 * handlers ran and in what order. Positions are computed from the bar entries and row heights, so
 * a change to the menu layout must be matched in the helpers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kit/look.h"
#include "kit_fixture.h"

namespace kit_test {
namespace {

// Shared by all handlers below and cleared in SetUp, so no test sees the numbers of an earlier
// one.
std::vector<int> ran;
// The comma operator records the number and then yields 0 as the handler's result; the other
// handlers work the same way.
uint16_t entry_a(kit::Frame*, kit::Control*) {
    return ran.push_back(1), 0;
}
uint16_t entry_b(kit::Frame*, kit::Control*) {
    return ran.push_back(2), 0;
}
uint16_t after_toggle(kit::Frame*, kit::Control*) {
    return ran.push_back(3), 0;
}
uint16_t after_radio(kit::Frame*, kit::Control*) {
    return ran.push_back(4), 0;
}
uint16_t decoder(kit::Frame*, kit::Control*) {
    return ran.push_back(5), 0;
}
uint16_t close_bar(kit::Frame*, kit::Control*) {
    return ran.push_back(6), 0;
}

class KitMenu : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        ran.clear();
        kit::set_menu_look(kit::MENU_LOOK);
        info = kit::menu_create(kit::FontId::f9x16);
        kit::menu_add_entry(info, "О программе..."_cp866, entry_a);
        kit::menu_add_entry(info, "Информация"_cp866, entry_b);
        file = kit::menu_create(kit::FontId::f9x16);
        kit::menu_add_entry(file, "Новый"_cp866, entry_a);
        kit::menu_add_separator(file);
        kit::menu_add_entry(file, "Экспорт"_cp866, entry_b, false);
        kit::menu_add_entry(file, "Выход"_cp866, entry_b);
        options = kit::menu_create(kit::FontId::f9x16);
        // The menu is given the address of the fixture's byte, so the test reads the new state
        // directly from the member. This toggle has no handler, which covers the null case.
        kit::menu_add_toggle(options, "Запрет прерываний"_cp866, &interrupts_off, nullptr);
        kit::menu_add_toggle(options, "Дельта запись"_cp866, &delta, after_toggle);
        protocol = kit::menu_create(kit::FontId::f9x16);
        // The three radio entries share one variable and differ in the value they stand for; proto
        // starts at 1, so I2C is the selected one.
        kit::menu_add_radio(protocol, "I2C", &proto, 1, after_radio);
        kit::menu_add_radio(protocol, "24C02", &proto, 2, after_radio);
        kit::menu_add_radio(protocol, "93C46", &proto, 3, after_radio);
        kit::set_save_under(false);
        bar = kit::menu_bar_open(0, 0, 639, 18, kit::FontId::f9x16, 24);
        kit::menu_bar_add(" Инфо "_cp866, info);
        kit::menu_bar_add(" Файл "_cp866, file);
        kit::menu_bar_add(" Опции "_cp866, options);
        kit::menu_bar_add(" Протокол "_cp866, protocol);
        kit::menu_bar_add_command(" Декодер "_cp866, decoder);
        kit::menu_bar_add_close_button({621, 2, 637, 16}, 4, close_bar);
        // Saving is off just while the bar is opened. It has to be on again here, because several
        // tests expect the pixels under a closed menu to come back.
        kit::set_save_under(true);
    }
    // Screen x of the middle of bar entry i.
    int bar_x(int i) const {
        // The index follows the order of adding, direct command included. Entry 0 covers x 24..77,
        // so its middle is 50.
        const kit::BarEntry& e = kit::menu_state.bar_entries[i];
        return (e.x1 + e.x2) / 2;
    }
    // Screen y of the middle of entry `number` (from 1) of the open menu:
    // rows of 18 pixels, separators 9, from 3 below the bar.
    static int entry_y(const kit::Menu* m, int number) {
        // For entry 4 of the file menu: 22 + 18 + 9 + 18 = 67, plus 8 gives 75. For the separator,
        // 40 + 8 = 48 is the last of its 9 rows, still inside it.
        int y = 19 + 3;
        for (int i = 0; i < number - 1; ++i) {
            y += m->entries[i].kind == kit::MenuEntryKind::separator ? 9 : 18;
        }
        return y + 8;
    }
    kit::Menu* info = nullptr;
    kit::Menu* file = nullptr;
    kit::Menu* options = nullptr;
    kit::Menu* protocol = nullptr;
    kit::Frame* bar = nullptr;
    uint8_t interrupts_off = 0;
    uint8_t delta = 1;
    uint16_t proto = 1;
};

TEST_F(KitMenu, BarLook) {
    // Border in 15, the line under the bar in 6, the grey background.
    EXPECT_EQ(px(0, 0), 15);
    EXPECT_EQ(px(639, 10), 15);
    EXPECT_EQ(px(300, 17), 15);
    for (int x = 0; x < 640; x += 37) EXPECT_EQ(px(x, 18), 6);
    EXPECT_EQ(px(5, 5), 7);
    // Entries start at x 24, each right after the previous, as wide as its text.
    const kit::BarEntry* e = kit::menu_state.bar_entries.data();
    EXPECT_EQ(e[0].x1, 24);
    EXPECT_EQ(e[1].x1, 24 + 6 * 9);
    EXPECT_EQ(e[2].x1, 24 + 12 * 9);
    // The five texts have 38 characters at 9 pixels each, so the last entry ends at 24 + 342 - 1 =
    // 365.
    EXPECT_EQ(e[4].x2, 24 + (6 + 6 + 7 + 10 + 9) * 9 - 1);
    // Text in black in the 9x16 font, one pixel below the top.
    int black = count_colour({e[0].x1, 1, e[0].x2, 16}, 0);
    EXPECT_GT(black, 20);
    EXPECT_EQ(count_colour({0, 1, 23, 16}, 0), 0);
    // The close button with its cross 4 pixels in from its corner.
    EXPECT_EQ(px(621, 2), 15);
    // The cross is 9 by 7 pixels, so an inset of 4 from (621,2) centres it in the 17 by 15 button.
    EXPECT_EQ(px(625, 6), 0);
    EXPECT_EQ(px(637, 16), 8);
}

// No button is held during these moves, so neither a pull-down nor a lit bar entry may appear; the
// whole screen is compared to catch both.
TEST_F(KitMenu, PassingOverTheBarOpensNothing) {
    std::vector<uint8_t> before(platform::video.pixels.begin(), platform::video.pixels.end());
    for (int i = 0; i < 5; ++i) move(bar_x(i), 8);
    run_queue();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::video.pixels.begin()));
}

// The button stays down from the bar to the second entry, and it is the release that chooses. The
// first entry is only passed over and must not run.
TEST_F(KitMenu, PressDragReleaseChoosesAnEntry) {
    press(bar_x(0), 8);
    move(bar_x(0), entry_y(info, 1));
    move(bar_x(0), entry_y(info, 2));
    release(bar_x(0), entry_y(info, 2));
    run_queue();
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST_F(KitMenu, ClickOpensThenClickChooses) {
    std::vector<uint8_t> before(platform::video.pixels.begin(), platform::video.pixels.end());
    click(bar_x(1), 8);
    probe([&] {
        // Open: the pull-down is drawn below the bar entry, the entry lit.
        EXPECT_EQ(px(kit::menu_state.bar_entries[1].x1, 8), 1);
        EXPECT_GT(count_colour({80, 22, 200, 40}, 0), 10);
        EXPECT_TRUE(ran.empty());
    });
    // The menu stays open after the first click's release, so this second click is what picks the
    // entry.
    click(bar_x(1) + 10, entry_y(file, 1));
    run_queue();
    EXPECT_EQ(ran, std::vector<int>{1});
    // Closed: the screen under the menu is back, the bar entry unlit.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::video.pixels.begin()));
}

TEST_F(KitMenu, GreyedEntriesAndSeparatorsAreNotChosen) {
    click(bar_x(1), 8);
    click(bar_x(1) + 10, entry_y(file, 2));  // separator: stays open
    click(bar_x(1) + 10, entry_y(file, 3));  // greyed: stays open
    click(bar_x(1) + 10, entry_y(file, 4));
    run_queue();
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_FALSE(kit::menu_entry_active(file, 2));
    EXPECT_FALSE(kit::menu_entry_active(file, 3));
}

TEST_F(KitMenu, GreyedEntryTextIsGreyAndCanBeMadeActive) {
    click(bar_x(1), 8);
    int y = entry_y(file, 3);
    probe([&] {
        // Text starts 3 pixels of border and 10 of mark column to the right of the bar entry; the
        // rectangle is 7 characters of 9 pixels wide.
        int x = kit::menu_state.bar_entries[1].x1 + 3 + 10;
        EXPECT_GT(count_colour({x, y - 7, x + 7 * 9 - 1, y + 7}, 8), 10);
        EXPECT_EQ(count_colour({x, y - 7, x + 7 * 9 - 1, y + 7}, 0), 0);
    });
    // Closes the menu without choosing, so the list is still empty when the entry is made active.
    key(platform::scan::ESC);
    run_queue();
    kit::menu_set_active(file, 3, true);
    kit::menu_set_active(file, 2, true);  // a separator never becomes selectable
    EXPECT_FALSE(kit::menu_entry_active(file, 2));
    click(bar_x(1), 8);
    click(bar_x(1) + 10, entry_y(file, 3));
    run_queue();
    // The entry that was greyed now runs its handler, and exactly once.
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST_F(KitMenu, ToggleFlipsTheByteThenRunsItsHandler) {
    click(bar_x(2), 8);
    click(bar_x(2), entry_y(options, 1));
    run_queue();
    EXPECT_EQ(interrupts_off, 1);
    EXPECT_TRUE(ran.empty());
    click(bar_x(2), 8);
    click(bar_x(2), entry_y(options, 2));
    run_queue();
    EXPECT_EQ(delta, 0);
    EXPECT_EQ(ran, std::vector<int>{3});
    // The check mark shows the byte.
    click(bar_x(2), 8);
    // The mark column is the 10 pixels before the text. By now interrupts_off is 1 and delta 0, so
    // the first row must show a mark and the second none.
    int x1 = kit::menu_state.bar_entries[2].x1 + 3;
    probe([&] {
        EXPECT_GT(count_colour({x1, entry_y(options, 1) - 8, x1 + 9, entry_y(options, 1) + 8}, 0),
                  5);
        EXPECT_EQ(count_colour({x1, entry_y(options, 2) - 8, x1 + 9, entry_y(options, 2) + 8}, 0),
                  0);
    });
    // Nothing in the queue closes the menu, so the loop ends when the events run out while it is
    // still open.
    run_queue();
}

// Choosing the entry already selected must not run the handler either; otherwise the list would
// not be empty after the first round.
TEST_F(KitMenu, RadioStoresItsValueOnlyWhenNotSelected) {
    click(bar_x(3), 8);
    click(bar_x(3), entry_y(protocol, 1));  // already selected: nothing
    run_queue();
    EXPECT_TRUE(ran.empty());
    click(bar_x(3), 8);
    click(bar_x(3), entry_y(protocol, 3));
    run_queue();
    EXPECT_EQ(proto, 3);
    EXPECT_EQ(ran, std::vector<int>{4});
}

TEST_F(KitMenu, KeysWorkInAnOpenMenu) {
    click(bar_x(1), 8);
    key(platform::scan::DOWN);  // Новый
    key(platform::scan::DOWN);  // skips the separator and the greyed entry: Выход
    key(platform::scan::ENTER);
    run_queue();
    EXPECT_EQ(ran, std::vector<int>{2});
    click(bar_x(1), 8);
    key(platform::scan::RIGHT);  // to " Опции "
    key(platform::scan::UP);     // wraps to the last entry
    key(platform::scan::ENTER);
    run_queue();
    // The last options entry is the delta toggle, so its byte going from 1 to 0 shows that both
    // the move to the next menu and the wrap took place.
    EXPECT_EQ(delta, 0);
}

TEST_F(KitMenu, ClickElsewhereClosesAndRestores) {
    std::vector<uint8_t> before(platform::video.pixels.begin(), platform::video.pixels.end());
    click(bar_x(0), 8);
    click(400, 300);
    click(400, 300);  // nothing there after the menu closed
    run_queue();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::video.pixels.begin()));
}

// A single click on the other bar entry both closes the first menu and opens the second; if it
// only closed the first, the click on 24C02 would hit nothing and proto would stay 1.
TEST_F(KitMenu, PressOnAnotherBarEntrySwitchesMenus) {
    click(bar_x(0), 8);
    click(bar_x(3), 8);
    click(bar_x(3), entry_y(protocol, 2));
    run_queue();
    EXPECT_EQ(proto, 2);
}

TEST_F(KitMenu, DirectEntryAndCloseButton) {
    click(bar_x(4), 8);
    // This is the centre of the close button's rectangle, x 621..637 and y 2..16.
    click(629, 9);
    run_queue();
    EXPECT_EQ(ran, (std::vector<int>{5, 6}));
}

TEST_F(KitMenu, DisabledBarDoesNotReact) {
    kit::Frame* box = kit::window_create(170, 110, 470, 220);
    // The clicks all land outside the box, so what keeps the handlers from running is the modal
    // state, not the box covering the bar.
    kit::window_set_modal(box, true);
    kit::window_show(box);
    click(bar_x(4), 8);
    click(bar_x(0), 8);
    click(bar_x(0), entry_y(info, 1));
    click(629, 9);
    run_queue();
    EXPECT_TRUE(ran.empty());
}

}  // namespace
}  // namespace kit_test
