/*
 * Runs the menu bar and its pull-downs from the fixed tables in menu_state. Control enters at
 * menu_open: a direct entry goes to run_direct, one with a menu to run_pull_down, which shows a
 * frame and handles its events through exec. The event code does not run entries itself; it leaves
 * a MenuOutcome in the PullDown and ends the loop. Once the pull-down is gone, menu_open either
 * opens another menu or passes the choice to run_entry. A bar has to be open before entries can be
 * added to it.
 */
#include "kit/menu.h"

#include <algorithm>
#include <cstring>

#include "kit/controls.h"
#include "kit/detail.h"
#include "kit/event.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/screen_scope.h"
#include "kit/text.h"

namespace kit {

MenuState menu_state;

void menu_reset() {
    menu_state = MenuState{};
    // The bar's frame can be destroyed from elsewhere; clearing the pointer here lets the null
    // tests in the drawing and hit-testing code stand for "no bar".
    frame_listen_gone([](Frame* f) {
        if (menu_state.bar == f) menu_state.bar = nullptr;
    });
}

void set_menu_look(const MenuLook& look) {
    menu_state.look = look;
}

namespace {

constexpr int MENU_EDGE = 3;  // outline and bevel around a pull-down's rows

// Cuts the text at 39 characters. strncpy writes no terminator when the text is that long, so the
// last byte is set by hand; null gives an empty text.
void copy_text(char* out, const char* cp866) {
    std::strncpy(out, cp866 ? cp866 : "", MENU_TEXT_CHARS);
    out[MENU_TEXT_CHARS] = '\0';
}

// Entry texts may hold tabs: each moves to the next multiple of the tab width.
int menu_text_width(const char* text, FontId font) {
    int cell = font_of(font).cell_width, tab = menu_state.look.tab_cells * cell;
    int x = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        // With 9-pixel cells and 12-cell tabs the stops lie 108 pixels apart: a tab at x = 45 goes
        // to 108, and one exactly at 108 goes on to 216. With a tab width of 0 the tab counts as
        // an ordinary character, which also avoids dividing by 0.
        if (*p == '\t' && tab > 0) {
            x = (x / tab + 1) * tab;
        } else {
            x += cell;
        }
    }
    return x;
}

// Draws character by character with the same tab rule as menu_text_width; the two must stay in
// step, or texts outgrow the box measured for them. The global text_state is borrowed and put back
// at the end, so the caller's font and justification survive.
void draw_menu_text(int x, int y, const char* text, FontId font, colour_t colour) {
    TextState saved = text_state;
    text_state.font = font;
    text_state.opaque = false;
    text_state.colour = colour;
    text_state.hjustify = HJustify::left;
    text_state.vjustify = VJustify::top;
    int cell = font_of(font).cell_width, tab = menu_state.look.tab_cells * cell;
    int dx = 0;
    char one[2] = {0, 0};
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\t' && tab > 0) {
            dx = (dx / tab + 1) * tab;
            continue;
        }
        one[0] = *p;
        draw_text(x + dx, y, one);
        dx += cell;
    }
    text_state = saved;
}

bool selectable(const MenuEntry& e) {
    return e.active && e.kind != MenuEntryKind::separator;
}

bool checked(const MenuEntry& e) {
    if (e.kind == MenuEntryKind::toggle) return e.toggle != nullptr && *e.toggle != 0;
    if (e.kind == MenuEntryKind::radio) return e.radio != nullptr && *e.radio == e.value;
    return false;
}

// Returns the new entry's number, counted from 1, which is simply the count after adding; its
// index is one less. 0 means no entry was made: the menu is null, not in use or full.
int add(Menu* m, MenuEntryKind kind, const char* text) {
    if (m == nullptr || !m->in_use || m->entry_count >= MAX_MENU_ENTRIES) return 0;
    MenuEntry& e = m->entries[m->entry_count++];
    e = MenuEntry{};
    e.kind = kind;
    copy_text(e.text, text);
    return m->entry_count;
}

// --- The bar ----------------------------------------------------------------

int bar_text_y() {
    // Needs a bar; draw_bar_entry tests for one before it calls this.
    return menu_state.bar->outer.y1 + 1;
}

void draw_bar_entry(int index, bool highlighted) {
    Frame* bar = menu_state.bar;
    if (bar == nullptr || !bar->shown) return;
    const BarEntry& be = menu_state.bar_entries[index];
    const MenuLook& look = menu_state.look;
    ScreenScope screen(platform::WriteMode::replace);
    int h = text_height(menu_state.bar_font);
    fill_box(be.x1, bar_text_y(), be.x2, bar_text_y() + h - 1,
             highlighted ? look.highlight : look.background);
    draw_menu_text(be.x1, bar_text_y(), be.text, menu_state.bar_font,
                   highlighted ? look.highlight_text : look.text_active);
}

int bar_entry_at(int x, int y) {
    Frame* bar = menu_state.bar;
    // The whole height of the bar counts as a hit, not just the rows of the text; only the columns
    // tell the entries apart.
    if (bar == nullptr || !bar->outer.contains(x, y)) return -1;
    for (int i = 0; i < menu_state.bar_entry_count; ++i) {
        const BarEntry& be = menu_state.bar_entries[i];
        if (x >= be.x1 && x <= be.x2) return i;
    }
    return -1;
}

int add_bar_entry(const char* text, Menu* menu, Handler command) {
    if (menu_state.bar == nullptr || menu_state.bar_entry_count >= MAX_BAR_ENTRIES) return -1;
    int index = menu_state.bar_entry_count++;
    BarEntry& be = menu_state.bar_entries[index];
    // menu_bar_open resets only the count, so this slot may still hold an entry of the previous
    // bar.
    be = BarEntry{};
    copy_text(be.text, text);
    be.menu = menu;
    be.command = command;
    be.x1 = menu_state.next_entry_x;
    int width = menu_text_width(be.text, menu_state.bar_font);
    // Columns are inclusive: a 45-pixel text starting at 24 covers 24 to 68 and the next entry
    // starts at 69. An empty text still gets one column, so x2 never falls left of x1.
    be.x2 = be.x1 + std::max(width, 1) - 1;
    menu_state.next_entry_x = be.x1 + width;
    draw_bar_entry(index, false);
    return index;
}

// --- Pull-downs ---------------------------------------------------------------

int row_height(const Menu* m) {
    // One spare pixel row above the text and one below; draw_entry starts the text at y1 + 1 to
    // match.
    return text_height(m->font) + 2;
}
int entry_height(const Menu* m, const MenuEntry& e) {
    // For a text height of 16 a row takes 18 pixels and a separator 9.
    return e.kind == MenuEntryKind::separator ? row_height(m) / 2 : row_height(m);
}

Rect pull_down_rect(const Menu* m, const BarEntry& be) {
    int width = 0, height = 0;
    for (int i = 0; i < m->entry_count; ++i) {
        const MenuEntry& e = m->entries[i];
        if (e.kind != MenuEntryKind::separator) {
            width = std::max(width, menu_text_width(e.text, m->font));
        }
        height += entry_height(m, e);
    }
    // A widest text of 90 pixels with an indent of 10 gives 6 + 20 + 90 = 116 pixels. The indent
    // is counted on both sides, though only the left one holds the check mark.
    int outer_w = 2 * MENU_EDGE + 2 * menu_state.look.indent + width;
    // A menu without entries still gets half a row, so the box does not collapse to its edges.
    int outer_h = 2 * MENU_EDGE + std::max(height, row_height(m) / 2);
    int x1 = be.x1, y1 = menu_state.bar->outer.y2 + 1;
    // Shifts the box left until its right edge fits: on a 640-pixel screen a 116-pixel box wanted
    // at 600 starts at 524. The outer max comes last, so a box wider than the screen starts at 0
    // rather than at a negative column.
    x1 = std::max(0, std::min(x1, platform::SCREEN_WIDTH - outer_w));
    return Rect{x1, y1, x1 + outer_w - 1, std::min(y1 + outer_h - 1, platform::video.height - 1)};
}

// Top pixel row of entry i inside the open pull-down.
int entry_top(const Frame* f, const Menu* m, int index) {
    int y = f->outer.y1 + MENU_EDGE;
    for (int i = 0; i < index; ++i) y += entry_height(m, m->entries[i]);
    return y;
}

// Adds up the same heights as entry_top, so the row that reacts is the row that was drawn. With
// 18-pixel rows from y = 20, y = 37 is still the first entry and y = 38 the second. The edges and
// anything past the last row give -1.
int entry_at(const Frame* f, const Menu* m, int x, int y) {
    if (x < f->outer.x1 + MENU_EDGE || x > f->outer.x2 - MENU_EDGE) return -1;
    int top = f->outer.y1 + MENU_EDGE;
    for (int i = 0; i < m->entry_count; ++i) {
        int h = entry_height(m, m->entries[i]);
        if (y >= top && y < top + h) return i;
        top += h;
    }
    return -1;
}

void draw_entry(const Frame* f, const Menu* m, int index, bool highlighted) {
    const MenuEntry& e = m->entries[index];
    const MenuLook& look = menu_state.look;
    ScreenScope screen(platform::WriteMode::replace);
    int x1 = f->outer.x1 + MENU_EDGE, x2 = f->outer.x2 - MENU_EDGE;
    int y1 = entry_top(f, m, index), h = entry_height(m, e);
    // Greyed entries and separators stay unlit even when the caller asks for the highlight.
    bool lit = highlighted && selectable(e);
    // The fill covers the entire row, so redrawing one entry is enough to remove an old highlight
    // or check mark.
    fill_box(x1, y1, x2, y1 + h - 1, lit ? look.highlight : look.background);
    if (e.kind == MenuEntryKind::separator) {
        // The groove is two adjoining lines around the middle: a height of 9 puts them 3 and 4
        // pixels below y1.
        int y = y1 + h / 2 - 1;
        draw_line(x1 + 2, y, x2 - 2, y, 8);
        draw_line(x1 + 2, y + 1, x2 - 2, y + 1, 15);
        return;
    }
    colour_t colour = lit ? look.highlight_text : (e.active ? look.text_active : look.text_greyed);
    if (checked(e)) {
        PictureSize size = picture_size(Picture::check_mark);
        // Centres the mark in the indent; a picture wider than the indent starts at the row's left
        // edge instead of to the left of it.
        draw_picture(x1 + std::max(0, (look.indent - size.width) / 2), y1 + (h - size.height) / 2,
                     Picture::check_mark, colour);
    }
    draw_menu_text(x1 + look.indent, y1 + 1, e.text, m->font, colour);
}

void draw_pull_down(const Frame* f, const Menu* m, int highlighted) {
    {
        ScreenScope screen(platform::WriteMode::replace);
        const Rect& o = f->outer;
        fill_box(o.x1, o.y1, o.x2, o.y2, menu_state.look.background);
        draw_box(o.x1, o.y1, o.x2, o.y2, 0);
        draw_3d_box(o.x1 + 1, o.y1 + 1, o.x2 - 1, o.y2 - 1, menu_state.look.bar_border, 8, 1);
    }
    for (int i = 0; i < m->entry_count; ++i) draw_entry(f, m, i, i == highlighted);
}

// Steps through the entries, wrapping at both ends and passing over those that cannot be chosen.
// The last step lands on the starting entry again, so a sole selectable entry finds itself; -1
// means there is none.
int next_selectable(const Menu* m, int from, int direction) {
    int n = m->entry_count;
    if (n == 0) return -1;
    // With nothing lit, the start is chosen so that the first step reaches an end: for 5 entries,
    // down goes from 4 to 0 and up from 0 to 4.
    int start = from < 0 ? (direction > 0 ? n - 1 : 0) : from;
    for (int step = 1; step <= n; ++step) {
        // The remainder of a negative number is not positive in C++, hence the added n: -1 % 5 is
        // -1, and (-1 + 5) % 5 is 4.
        int i = ((start + direction * step) % n + n) % n;
        if (selectable(m->entries[i])) return i;
    }
    return -1;
}

// Looks for the nearest bar entry with a pull-down, wrapping round and passing over direct
// entries. Getting bar_index itself back means there is no other, and pull_down_key then leaves
// the menu open.
int neighbour_menu(int bar_index, int direction) {
    int n = menu_state.bar_entry_count;
    for (int step = 1; step < n; ++step) {
        int i = ((bar_index + direction * step) % n + n) % n;
        if (menu_state.bar_entries[i].menu != nullptr) return i;
    }
    return bar_index;
}

// What a pull-down's loop ended with.
struct MenuOutcome {
    // Both fields at -1 mean the menu closed without a choice.
    int chosen = -1;     // entry index to run
    int switch_to = -1;  // another bar entry's menu to open instead
};

// The pull-down that is open, while its loop runs.
struct PullDown {
    Frame* frame = nullptr;
    Menu* menu = nullptr;
    int bar_index = 0;
    int lit = -1;           // the highlighted entry
    bool tracking = false;  // the left button went down in the menu (or opened it)
    MenuOutcome out{};
};
// pull_down_event receives nothing but the event, so the handlers find the open menu through this
// pointer. It is null while no pull-down loop runs, and light and close_with must not be called
// then.
PullDown* pull_down = nullptr;

// Moves the highlight by redrawing just the row that loses it and the row that gains it. An index
// of -1 puts it out, and an unchanged index draws nothing, so pointer movement within a row costs
// no redraw.
void light(int index) {
    PullDown& p = *pull_down;
    if (index == p.lit) return;
    if (p.lit >= 0) draw_entry(p.frame, p.menu, p.lit, false);
    p.lit = index;
    if (p.lit >= 0) draw_entry(p.frame, p.menu, p.lit, true);
}

// Records the result and asks the loop to end; run_pull_down still needs the frame afterwards and
// destroys it itself.
void close_with(int chosen, int switch_to) {
    pull_down->out.chosen = chosen;
    pull_down->out.switch_to = switch_to;
    done(pull_down->frame, 0);
}

void pull_down_key(const platform::KeyStroke& key) {
    if (event_state.left_down) return;  // keys wait while a button is held
    PullDown& p = *pull_down;
    switch (key.scan_code) {
        case platform::scan::ESC:
            close_with(-1, -1);
            break;
        case platform::scan::UP:
            light(next_selectable(p.menu, p.lit, -1));
            break;
        case platform::scan::DOWN:
            light(next_selectable(p.menu, p.lit, +1));
            break;
        case platform::scan::ENTER:
            if (p.lit >= 0 && selectable(p.menu->entries[p.lit])) close_with(p.lit, -1);
            break;
        case platform::scan::LEFT:
        case platform::scan::RIGHT: {
            int to = neighbour_menu(p.bar_index, key.scan_code == platform::scan::LEFT ? -1 : 1);
            if (to != p.bar_index) close_with(-1, to);
            break;
        }
        default:
            break;
    }
}

// Another bar entry with a menu under the pointer: the one to open instead.
bool other_menu(int bar_at) {
    return bar_at >= 0 && bar_at != pull_down->bar_index &&
           menu_state.bar_entries[bar_at].menu != nullptr;
}

void pull_down_mouse(const platform::MouseEvent& ms) {
    PullDown& p = *pull_down;
    const bool inside = p.frame->outer.contains(ms.x, ms.y);
    const int at = inside ? entry_at(p.frame, p.menu, ms.x, ms.y) : -1;
    const bool on_entry = at >= 0 && selectable(p.menu->entries[at]);
    const int bar_at = bar_entry_at(ms.x, ms.y);
    switch (ms.kind) {
        case platform::MouseEventKind::move:
            if (inside) {
                light(on_entry ? at : -1);
            } else if (p.tracking) {
                light(-1);
                // Dragging along the bar opens the menu under the pointer.
                if (other_menu(bar_at)) close_with(-1, bar_at);
            }
            break;
        case platform::MouseEventKind::press:
            if (ms.button != 0) break;
            if (inside) {
                // From here on the matching release decides, so the entry can still be changed by
                // dragging before the button is let go.
                p.tracking = true;
                light(on_entry ? at : -1);
            } else if (other_menu(bar_at)) {
                close_with(-1, bar_at);
            } else {
                // Elsewhere, the bar entry of this menu included: it closes.
                close_with(-1, -1);
            }
            break;
        case platform::MouseEventKind::release:
            // A release counts only if its press belonged to this menu.
            if (ms.button != 0 || !p.tracking) break;
            p.tracking = false;
            // Letting go over a selectable entry chooses it. Over a greyed row, a separator or the
            // menu's own bar entry the menu stays open, so a plain click on the bar opens it and a
            // second click can choose.
            if (on_entry) {
                close_with(at, -1);
            } else if (!inside && bar_at != p.bar_index) {
                close_with(-1, -1);
            }
            break;
    }
}

// The pull-down takes every event while it is open.
bool pull_down_event(const Event& e) {
    if (e.kind == EventKind::key) {
        pull_down_key(e.key);
    } else if (e.kind == EventKind::mouse) {
        pull_down_mouse(e.mouse);
    }
    return true;
}

MenuOutcome run_pull_down(int bar_index) {
    BarEntry& be = menu_state.bar_entries[bar_index];
    PullDown p;
    p.menu = be.menu;
    p.bar_index = bar_index;
    p.frame = frame_create(FrameKind::pull_down, pull_down_rect(p.menu, be), true);
    // The untouched outcome holds -1 twice, so menu_open returns without running anything.
    if (p.frame == nullptr) return p.out;
    // The frame may be destroyed while the loop runs; pointer and serial together tell frame_alive
    // whether this is still the same one.
    const uint32_t serial = p.frame->serial;
    frame_show(p.frame);
    draw_bar_entry(bar_index, true);
    draw_pull_down(p.frame, p.menu, p.lit);
    // This lets one drag from the bar to an entry choose it on release. It also carries the drag
    // over when the user slides to another menu, since a switch does not wait for the button
    // below.
    p.tracking = event_state.left_down;  // the button that opened it is still down

    // p is a local, so the pointer has to be put back before returning. Restoring the former value
    // rather than null keeps an outer pull-down working if this one was opened from within its
    // loop.
    PullDown* outer = pull_down;
    pull_down = &p;
    exec(p.frame, pull_down_event);
    pull_down = outer;

    if (frame_alive(p.frame, serial)) frame_destroy(p.frame);
    draw_bar_entry(bar_index, false);
    // A press that closed the menu stays pressed: let it go before the
    // screen below reacts to anything.
    if (p.out.switch_to < 0 && event_state.left_down) {
        platform::MouseEvent rest;
        while (event_state.left_down && next_mouse_event(rest)) {
        }
    }
    return p.out;
}

// Changes the bound variable first, so that the handler already sees the new state.
void run_entry(Menu* m, int index) {
    MenuEntry& e = m->entries[index];
    switch (e.kind) {
        case MenuEntryKind::plain:
            break;
        case MenuEntryKind::separator:
            return;
        case MenuEntryKind::toggle:
            // Any value other than 0 counts as checked, so 5 becomes 0, not 1. A toggle without a
            // variable still runs its handler, while a radio without one returns before reaching
            // it.
            if (e.toggle != nullptr) *e.toggle = *e.toggle ? 0 : 1;
            break;
        case MenuEntryKind::radio:
            if (e.radio == nullptr || *e.radio == e.value) return;
            *e.radio = e.value;
            break;
    }
    if (e.handler != nullptr) e.handler(menu_state.bar, nullptr);
}

// Works like a push button: the command runs only if the last mouse event read while waiting for
// the release lay over this entry, so dragging away cancels it. `over` starts as true so that a
// call with no button held, as from a key, runs the command at once.
void run_direct(int bar_index) {
    BarEntry& be = menu_state.bar_entries[bar_index];
    Handler command = be.command;
    draw_bar_entry(bar_index, true);
    bool over = true;
    platform::MouseEvent m;
    while (event_state.left_down && next_mouse_event(m)) {
        over = bar_entry_at(m.x, m.y) == bar_index;
    }
    draw_bar_entry(bar_index, false);
    if (over && command != nullptr) command(menu_state.bar, nullptr);
}

}  // namespace

// Returns a slot of the fixed table, or null when all are taken. Only menu_reset gives slots back;
// replacing the bar does not.
Menu* menu_create(FontId font) {
    for (Menu& m : menu_state.menus) {
        if (m.in_use) continue;
        m = Menu{};
        m.in_use = true;
        m.font = font;
        return &m;
    }
    return nullptr;
}

int menu_add_entry(Menu* m, const char* cp866, Handler handler, bool active) {
    int n = add(m, MenuEntryKind::plain, cp866);
    if (n > 0) {
        m->entries[n - 1].handler = handler;
        m->entries[n - 1].active = active;
    }
    return n;
}

int menu_add_separator(Menu* m) {
    int n = add(m, MenuEntryKind::separator, "--");
    if (n > 0) m->entries[n - 1].active = false;
    return n;
}

// Keeps the pointer, not the value, so the variable must outlive the menu. It is read whenever the
// row is drawn, which lets the program change it directly; menu_add_radio works the same way.
int menu_add_toggle(Menu* m, const char* cp866, uint8_t* variable, Handler handler) {
    int n = add(m, MenuEntryKind::toggle, cp866);
    if (n > 0) {
        m->entries[n - 1].toggle = variable;
        m->entries[n - 1].handler = handler;
    }
    return n;
}

int menu_add_radio(Menu* m, const char* cp866, uint16_t* variable, uint16_t value,
                   Handler handler) {
    int n = add(m, MenuEntryKind::radio, cp866);
    if (n > 0) {
        m->entries[n - 1].radio = variable;
        m->entries[n - 1].value = value;
        m->entries[n - 1].handler = handler;
    }
    return n;
}

// Takes the number a menu_add function returned; the 0 of a failed add is ignored. Nothing is
// redrawn here, so a pull-down that is already open keeps its look until the entry is next drawn.
void menu_set_active(Menu* m, int number, bool active) {
    if (m == nullptr || number < 1 || number > m->entry_count) return;
    MenuEntry& e = m->entries[number - 1];
    if (e.kind == MenuEntryKind::separator) return;  // never selectable
    e.active = active;
}

bool menu_entry_active(const Menu* m, int number) {
    if (m == nullptr || number < 1 || number > m->entry_count) return false;
    return selectable(m->entries[number - 1]);
}

Frame* menu_bar_open(int x1, int y1, int x2, int y2, FontId font, int first_x) {
    if (menu_state.bar != nullptr) frame_destroy(menu_state.bar);
    Frame* bar = frame_create(FrameKind::menu_bar, Rect{x1, y1, x2, y2}, frame_state.save_under);
    if (bar == nullptr) return nullptr;
    bar->font = font;
    bar->background = menu_state.look.background;
    bar->draw_self = [](Frame*) { draw_menu_bar(); };
    menu_state.bar = bar;
    menu_state.bar_font = font;
    // Only the bar's entries are forgotten; the menus they led to stay in the table and can be
    // added to the new bar.
    menu_state.bar_entry_count = 0;
    menu_state.next_entry_x = bar->outer.x1 + first_x;
    // Has to come before the drawing, because draw_menu_bar does nothing while the bar is hidden.
    frame_show(bar);
    draw_menu_bar();
    return bar;
}

void menu_bar_add(const char* cp866, Menu* menu) {
    // A null menu would otherwise make an entry that menu_open takes for a direct one, with no
    // command behind it.
    if (menu != nullptr) add_bar_entry(cp866, menu, nullptr);
}

void menu_bar_add_command(const char* cp866, Handler command) {
    add_bar_entry(cp866, nullptr, command);
}

Control* menu_bar_add_close_button(const Rect& screen, int inset, Handler handler) {
    Frame* bar = menu_state.bar;
    if (bar == nullptr) return nullptr;
    // The control belongs to the bar's frame, so draw_menu_bar repaints it along with the entries.
    Control* c = control_alloc(bar, ControlKind::close_button);
    if (c == nullptr) return nullptr;
    // The corners may be given in any order; they are sorted here into top-left and bottom-right.
    c->rect = Rect{std::min(screen.x1, screen.x2), std::min(screen.y1, screen.y2),
                   std::max(screen.x1, screen.x2), std::max(screen.y1, screen.y2)};
    c->handler = handler;
    c->pictures[0] = PictureItem{Picture::close_cross, inset, inset, 0};
    c->picture_count = 1;
    draw_control(c);
    return c;
}

bool menu_bar_press(int x, int y) {
    int index = bar_entry_at(x, y);
    if (index < 0) return false;
    // Returns only after the menu has closed and any chosen entry has run. The press counts as
    // used even if the bar is disabled and nothing opens.
    menu_open(index);
    return true;
}

void menu_open(int bar_index) {
    if (menu_state.bar == nullptr || bar_index < 0 || bar_index >= menu_state.bar_entry_count) {
        return;
    }
    if (!frame_enabled(menu_state.bar)) return;
    if (menu_state.bar_entries[bar_index].menu == nullptr) {
        run_direct(bar_index);
        return;
    }
    int current = bar_index;
    // Each pass runs one pull-down; moving sideways goes round again instead of nesting a loop
    // inside a loop.
    for (;;) {
        MenuOutcome out = run_pull_down(current);
        if (out.switch_to >= 0) {
            current = out.switch_to;
            continue;
        }
        // Uses `current`, not bar_index, because the user may have moved to another menu before
        // choosing.
        if (out.chosen >= 0) run_entry(menu_state.bar_entries[current].menu, out.chosen);
        return;
    }
}

void draw_menu_bar() {
    Frame* bar = menu_state.bar;
    if (bar == nullptr || !bar->shown) return;
    const MenuLook& look = menu_state.look;
    {
        ScreenScope screen(platform::WriteMode::replace);
        const Rect& o = bar->outer;
        // The box stops one row short of y2, which is kept for the line under the bar.
        fill_box(o.x1, o.y1, o.x2, o.y2 - 1, look.background);
        draw_box(o.x1, o.y1, o.x2, o.y2 - 1, look.bar_border);
        draw_line(o.x1, o.y2, o.x2, o.y2, look.bar_line);
    }
    // The fill above wiped the texts and the controls, so both are drawn again on top of it.
    for (int i = 0; i < menu_state.bar_entry_count; ++i) draw_bar_entry(i, false);
    for (int i = 0; i < bar->control_count; ++i) draw_control(bar->controls[i]);
}

}  // namespace kit
