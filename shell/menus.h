#pragma once
// The menu bar and its five pull-down menus. The option entries are bound
// straight to the settings record, so choosing one changes the option at once
// and the code that runs later simply reads the field.
#include <cstdint>

#include "kit/menu.h"
#include "kit/types.h"

namespace shell {

// Entry numbers of the " Файл " menu (separators count), for the code that
// greys and offers entries later.
constexpr int FILE_MENU_NEW = 1;
constexpr int FILE_MENU_OPEN = 3;
constexpr int FILE_MENU_SAVE = 4;
constexpr int FILE_MENU_SAVE_ALL = 5;  // the whole of a long capture
constexpr int FILE_MENU_SAVE_BLOCK = 6;  // "Сохранить блок": offered while something is recorded
constexpr int FILE_MENU_SAVE_LOG = 8;
constexpr int FILE_MENU_EXPORT = 10;  // always greyed
constexpr int FILE_MENU_EXIT = 12;

struct MenusState {
    kit::Menu* info = nullptr;
    kit::Menu* file = nullptr;
    kit::Menu* commands = nullptr;
    kit::Menu* options = nullptr;
    kit::Menu* protocol = nullptr;
};
extern MenusState menus_state;

// Forgets the menus (the kit's own menus are forgotten by kit_reset).
void menus_reset();

// Builds the five pull-down menus with the menu font. Run before the bar opens.
void build_menus();
// Puts the five pull-downs and the direct " Декодер " entry on the open bar.
void add_menu_bar_entries();

// The " Файл " menu, null before build_menus.
kit::Menu* file_menu();

// Offers or greys "Сохранить блок"; the change shows the next time the menu opens.
void set_save_block_active(bool active);

// The handler of "Редактор", after the kit has flipped editor_mode: the record
// length follows the new mode and the view shows it.
uint16_t editor_toggle(kit::Frame* frame, kit::Control* control);

}  // namespace shell
