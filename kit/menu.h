#pragma once
// The menu bar along the top of the screen with pull-down option menus and
// direct entries. Bar entries react to a button press only (not to the pointer
// passing over them). A pull-down shows its entries; releasing or clicking the
// button over an active entry chooses it, a click elsewhere closes the menu,
// the keys Up, Down, Enter and Esc work while it is open.
//
// Entries are numbered from 1 in the order added, separators included:
// - plain: a text, active or greyed, and a handler;
// - separator: the text "--", never active, drawn as a groove;
// - toggle: bound to a byte, checked while it is not 0; choosing flips it
//   between 0 and 1, then runs the handler;
// - radio: bound to a 16-bit variable with a value, checked while they are
//   equal; choosing an unchecked one stores the value and runs the handler,
//   choosing the checked one does nothing.
#include <array>
#include <cstdint>

#include "kit/types.h"

namespace kit {

constexpr int MAX_MENUS = 12;
constexpr int MAX_MENU_ENTRIES = 24;
constexpr int MAX_BAR_ENTRIES = 12;
constexpr int MENU_TEXT_CHARS = 39;

enum class MenuEntryKind : uint8_t { plain, separator, toggle, radio };

struct MenuEntry {
    MenuEntryKind kind = MenuEntryKind::plain;
    char text[MENU_TEXT_CHARS + 1] = {};
    bool active = true;
    Handler handler = nullptr;
    uint8_t* toggle = nullptr;
    uint16_t* radio = nullptr;
    uint16_t value = 0;
};

struct Menu {
    bool in_use = false;
    FontId font = FontId::f9x16;
    std::array<MenuEntry, MAX_MENU_ENTRIES> entries{};
    int entry_count = 0;
};

struct BarEntry {
    char text[MENU_TEXT_CHARS + 1] = {};
    Menu* menu = nullptr;       // pull-down, or
    Handler command = nullptr;  // direct entry
    int x1 = 0;                 // screen columns of its text
    int x2 = 0;
};

// The look of bars and menus (the programs set it once at start-up).
struct MenuLook {
    colour_t bar_border = 15;
    colour_t bar_line = 6;  // line under the bar
    colour_t background = 7;
    colour_t text_active = 0;
    colour_t text_greyed = 8;
    colour_t highlight = 1;  // background of the entry under the pointer
    colour_t highlight_text = 15;
    int indent = 10;     // pixels left of an entry's text (room for the check mark)
    int tab_cells = 12;  // tab stops of entry texts, in character cells
};

struct MenuState {
    std::array<Menu, MAX_MENUS> menus{};
    std::array<BarEntry, MAX_BAR_ENTRIES> bar_entries{};
    int bar_entry_count = 0;
    Frame* bar = nullptr;
    FontId bar_font = FontId::f9x16;
    int next_entry_x = 24;
    MenuLook look{};
};
extern MenuState menu_state;
void menu_reset();

void set_menu_look(const MenuLook& look);

Menu* menu_create(FontId font = FontId::f9x16);
int menu_add_entry(Menu* m, const char* cp866, Handler handler, bool active = true);
int menu_add_separator(Menu* m);
int menu_add_toggle(Menu* m, const char* cp866, uint8_t* variable, Handler handler);
int menu_add_radio(Menu* m, const char* cp866, uint16_t* variable, uint16_t value, Handler handler);
void menu_set_active(Menu* m, int number, bool active);  // number from 1
bool menu_entry_active(const Menu* m, int number);

// Opens the menu bar frame over (x1, y1)-(x2, y2) with the given font; the
// first entry starts at `first_x`, each further one right after the previous.
Frame* menu_bar_open(int x1, int y1, int x2, int y2, FontId font, int first_x = 24);
void menu_bar_add(const char* cp866, Menu* menu);               // pull-down entry
void menu_bar_add_command(const char* cp866, Handler command);  // direct entry
// A close button on the bar (screen rectangle) showing the cross picture
// `inset` pixels in from its top-left corner.
Control* menu_bar_add_close_button(const Rect& screen, int inset, Handler handler);

// Internal (kit): a press on the bar at a screen pixel.
bool menu_bar_press(int x, int y);
// Opens pull-down `bar_index` and runs its loop until it closes; then runs the
// chosen entry. Public for tests and for programs that open a menu from a key.
void menu_open(int bar_index);
void draw_menu_bar();

}  // namespace kit
