#include "shell/menus.h"

#include <iterator>

#include "core/settings.h"
#include "decode/protocol_table.h"
#include "kit/menu.h"
#include "platform/text.h"
#include "shell/about.h"
#include "shell/annotations.h"
#include "shell/decode_command.h"
#include "shell/edit_commands.h"
#include "shell/exits.h"
#include "shell/file_commands.h"
#include "shell/info.h"
#include "shell/panel.h"
#include "shell/protocol_dialog.h"
#include "shell/search_box.h"
#include "shell/window_commands.h"
#include "view/view.h"

namespace shell {

using platform::operator""_cp866;

MenusState menus_state;

void menus_reset() {
    // Only the pointers are dropped; no menu is destroyed here.
    menus_state = MenusState{};
}

namespace {

// Switching "Автозапуск декодера" on, or choosing another protocol while it is
// on, decodes at once: the same decode a finished recording runs.
uint16_t auto_decode_entry(kit::Frame*, kit::Control*) {
    auto_decode_hook();
    return 0;
}

// --- Handlers of this menu bar -------------------------------------------------

uint16_t save_settings_entry(kit::Frame*, kit::Control*) {
    // No message either way: a settings file that cannot be written leaves
    // the options live in memory.
    core::settings_save();
    return 0;
}

struct PlainEntry {
    const char* text;  // nullptr: a separator
    kit::Handler handler;
    bool active;
};

// Entries are appended in table order and a separator takes a number too, so a row's place counted
// from 1 is its entry number. In a row whose text is null, handler and active are not read.
void add_plain_entries(kit::Menu* menu, const PlainEntry* entries, int count) {
    for (int i = 0; i < count; ++i) {
        if (entries[i].text == nullptr) {
            kit::menu_add_separator(menu);
        } else {
            kit::menu_add_entry(menu, entries[i].text, entries[i].handler, entries[i].active);
        }
    }
}

void build_info_menu() {
    static constexpr PlainEntry ENTRIES[] = {
        {"О программе..."_cp866, about_command, true},
        {"Информация"_cp866, info_command, true},
    };
    menus_state.info = kit::menu_create(kit::FontId::f9x16);
    add_plain_entries(menus_state.info, ENTRIES, static_cast<int>(std::size(ENTRIES)));
}

void build_file_menu() {
    // "Сохранить блок" starts greyed: the buffer is cleared right after start-up
    // and the record length decides from then on.
    static constexpr PlainEntry ENTRIES[] = {
        {"Новый"_cp866, new_command, true},
        {nullptr, nullptr, false},
        {"Открыть"_cp866, open_command, true},
        {"Сохранить"_cp866, save_command, true},
        {"Сохранить всё"_cp866, save_all_command, true},
        {"Сохранить блок"_cp866, save_block_command, false},
        {nullptr, nullptr, false},
        {"Сохранить LOG"_cp866, save_log_command, true},
        {nullptr, nullptr, false},
        {"Экспорт"_cp866, nullptr, false},
        {nullptr, nullptr, false},
        {"Выход"_cp866, exit_command, true},
    };
    static_assert(std::size(ENTRIES) == FILE_MENU_EXIT);
    menus_state.file = kit::menu_create(kit::FontId::f9x16);
    add_plain_entries(menus_state.file, ENTRIES, static_cast<int>(std::size(ENTRIES)));
}

void build_commands_menu() {
    static constexpr PlainEntry ENTRIES[] = {
        {"Инверсия"_cp866, invert_command, true},
        {"Перестановка"_cp866, permute_command, true},
        {"Сжатие"_cp866, compress_command, true},
        {"Растяжение"_cp866, stretch_command, true},
        {nullptr, nullptr, false},
    };
    kit::Menu* menu = kit::menu_create(kit::FontId::f9x16);
    add_plain_entries(menu, ENTRIES, static_cast<int>(std::size(ENTRIES)));
    kit::menu_add_toggle(menu, "Редактор"_cp866, &view::view_state.editor_mode, editor_toggle);
    // Where to look: a sample or a time, in the buffer or in a long capture.
    kit::menu_add_separator(menu);
    kit::menu_add_entry(menu, "Перейти"_cp866, go_to_command, true);
    menus_state.commands = menu;
}

void build_options_menu() {
    struct ToggleEntry {
        const char* text;  // nullptr: a separator
        uint8_t* option;
        kit::Handler handler;
    };
    // "Дельта запись" greys the time/div value: a delta recording keeps no time.
    const ToggleEntry ENTRIES[] = {
        {"Запрет прерываний"_cp866, &core::settings.interrupts_off, nullptr},
        {"Дельта запись"_cp866, &core::settings.delta_recording, show_time_div},
        {"Инверсия входов"_cp866, &core::settings.invert_inputs, nullptr},
        {"Цикл-воспроизведение"_cp866, &core::settings.loop_playback, nullptr},
        {"Автозапуск декодера"_cp866, &core::settings.auto_decode, auto_decode_entry},
        {nullptr, nullptr, nullptr},
        {"Масштаб x2"_cp866, &core::settings.zoom_x2, view::view_refresh_command},
        // Kept in kalvero.opt, not in the settings record: its 70 bytes stay
        // what other versions read.
        {"Разметка"_cp866, &decode_state.options.annotations, annotations_toggle},
    };
    kit::Menu* menu = kit::menu_create(kit::FontId::f9x16);
    for (const ToggleEntry& entry : ENTRIES) {
        if (entry.text == nullptr) {
            kit::menu_add_separator(menu);
        } else {
            kit::menu_add_toggle(menu, entry.text, entry.option, entry.handler);
        }
    }
    // How long a recording from a device with its own clock is.
    kit::menu_add_entry(menu, "Длина записи"_cp866, record_length_command, true);
    kit::menu_add_separator(menu);
    kit::menu_add_entry(menu, "Сохранить..."_cp866, save_settings_entry, true);
    menus_state.options = menu;
}

void build_protocol_menu() {
    kit::Menu* menu = kit::menu_create(kit::FontId::f9x16);
    for (const decode::Protocol& entry : decode::protocols()) {
        kit::menu_add_radio(menu, entry.menu_name, &core::settings.protocol, entry.number,
                            auto_decode_entry);
    }
    kit::menu_add_separator(menu);
    kit::menu_add_entry(menu, "Параметры протокола"_cp866, protocol_options_command, true);
    kit::menu_add_entry(menu, "Поиск"_cp866, search_command, true);
    menus_state.protocol = menu;
}

}  // namespace

// The five builders do not depend on each other, but the hook is set last because it works on
// menus_state.file, which must exist before the view can call it.
void build_menus() {
    build_info_menu();
    build_file_menu();
    build_commands_menu();
    build_options_menu();
    build_protocol_menu();
    // The view offers "Сохранить блок" whenever it works out the record length.
    view::view_state.save_block_hook = set_save_block_active;
}

void add_menu_bar_entries() {
    kit::menu_bar_add(" Инфо "_cp866, menus_state.info);
    kit::menu_bar_add(" Файл "_cp866, menus_state.file);
    kit::menu_bar_add(" Команды "_cp866, menus_state.commands);
    kit::menu_bar_add(" Опции "_cp866, menus_state.options);
    kit::menu_bar_add(" Протокол "_cp866, menus_state.protocol);
    kit::menu_bar_add_command(" Декодер "_cp866, decode_command);
}

kit::Menu* file_menu() {
    return menus_state.file;
}

// Needs the " Файл " menu to be built already, as the pointer is passed on without a test.
void set_save_block_active(bool active) {
    kit::menu_set_active(menus_state.file, FILE_MENU_SAVE_BLOCK, active);
}

// The length is worked out before the redraw, so the view does not show the new mode with the old
// length. Through the view's hook this step can also grey or offer "Сохранить блок".
uint16_t editor_toggle(kit::Frame*, kit::Control*) {
    view::update_record_length();
    view::view_refresh();
    return 0;
}

}  // namespace shell
