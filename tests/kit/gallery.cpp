/*
 * Builds a complete demonstration screen from the kit's parts: a menu bar, two view windows, a
 * logo box and a command panel. build() resets the shared state, creates the parts in a fixed
 * order and leaves text output on the panel. After that, handlers are called by the kit's event
 * loop; they read or change state and repaint the figures that depend on it. confirm_box and
 * message_box instead run a loop of their own until an answer handler stores a nonzero
 * dialog_answer, the window disappears or the input ends.
 */
#include "gallery.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace gallery {

using platform::operator""_cp866;

// Handlers get no data of their own, so they share this. Menu entries, radio buttons and sliders
// are given the addresses of its fields, so it has to outlive the windows.
GalleryState state;

namespace {

// Leaves a count as its only trace, which is enough to tell from outside that a command was run.
uint16_t count_command(kit::Frame*, kit::Control*) {
    ++state.commands_run;
    return 0;
}

// --- The boxes -------------------------------------------------------------

uint16_t answer_no(kit::Frame* w, kit::Control* c) {
    // Also used as a close action and as a hot key handler, so c may be null or something other
    // than a picture button; button_track is called for picture buttons alone.
    if (c != nullptr && c->kind == kit::ControlKind::picture_button) kit::button_track(w, c);
    // Any nonzero value ends the waiting loop. 1 means no, or simply "seen" in message_box.
    state.dialog_answer = 1;
    return 0;
}

uint16_t answer_yes(kit::Frame* w, kit::Control* c) {
    if (c != nullptr && c->kind == kit::ControlKind::picture_button) kit::button_track(w, c);
    // 2 keeps yes apart from both no (1) and not answered yet (0); confirm_box turns it into a
    // return value of 1.
    state.dialog_answer = 2;
    return 0;
}

uint16_t close_window(kit::Frame* w, kit::Control*) {
    kit::window_close(w);
    return 0;
}

// --- Menus -----------------------------------------------------------------

uint16_t about_command(kit::Frame*, kit::Control*) {
    // Swallows the rest of the click that chose the menu entry, so its release does not reach the
    // window opened next.
    kit::wait_released();
    kit::Frame* w = kit::window_create(160, 100, 480, 285);
    // Nothing global has been changed yet, so a failed creation can simply return.
    if (w == nullptr) return 0;
    kit::window_set_modal(w, true);
    kit::window_set_title_colours(w, 9, 15);
    kit::window_set_title(w, "О программе..."_cp866);
    kit::window_set_close_action(w, close_window);
    kit::window_show(w);
    kit::hotkey_add(w, kit::key_code(platform::scan::ESC), close_window);
    kit::Rect saved = kit::viewport();
    // The drawing below uses screen coordinates, so the viewport is opened to the full 640 by 480
    // screen and the old one is put back at the end. The window is shown first, since painting it
    // would cover anything drawn earlier.
    kit::set_viewport(0, 0, 639, 479, true);
    kit::draw_sunken_well(w->client.x1 + 10, w->client.y1 + 10, w->client.x1 + 305,
                          w->client.y1 + 114, 7);
    kit::text_set_font(kit::FontId::f8x14);
    kit::text_set_justify(kit::HJustify::centre, kit::VJustify::top);
    // With centred text, x is the middle of the line: 320 is halfway between the window's edges at
    // 160 and 480.
    kit::draw_embossed_text(320, 140, "Логический анализатор"_cp866, 8, 6, 15);
    kit::draw_embossed_text(320, 160, "K A L V E R O", 9, 6, 1);
    kit::text_set_colour(0);
    kit::draw_text(w->client.x1 + 160, w->client.y1 + 96, "Галерея набора окон"_cp866);
    kit::text_set_colour(8);
    kit::draw_text(w->client.x1 + 160, w->client.y1 + 70, "Версия 2.00"_cp866);
    // Justification and colour are shared by all text drawing, so they go back to left, top and 0
    // before other code writes.
    kit::text_set_justify(kit::HJustify::left, kit::VJustify::top);
    kit::text_set_colour(0);
    kit::set_viewport(saved.x1, saved.y1, saved.x2, saved.y2, true);
    return 0;
}

// Runs no loop of its own and returns with the window still open. The calling loop serves it, the
// modal flag holds back the rest of the screen, and Esc or the close button removes it through
// close_window.
uint16_t info_command(kit::Frame*, kit::Control*) {
    kit::wait_released();
    kit::Frame* w = kit::window_create(180, 100, 460, 260);
    if (w == nullptr) return 0;
    kit::window_set_modal(w, true);
    kit::window_set_title_colours(w, 9, 15);
    kit::window_set_title(w, "Информация"_cp866);
    kit::window_set_close_action(w, close_window);
    kit::window_show(w);
    kit::hotkey_add(w, kit::key_code(platform::scan::ESC), close_window);
    // From here text_goto and text_printf work inside this window, so it has to be set before the
    // first line is written.
    kit::set_output_window(w);
    kit::text_goto(3, 3);
    kit::text_printf("Порт ввода:  %XH\n"_cp866, 0x379u);
    kit::text_goto(3, 5);
    kit::text_printf("Порт вывода: %XH\n"_cp866, 0x37Au);
    kit::text_goto(3, 9);
    kit::text_printf("Свободная память: %u K"_cp866, kit::heap_free_bytes() / 1024);
    // The output window is a global setting; putting it back on the panel keeps later text out of
    // a box that may be closed.
    kit::set_output_window(state.panel);
    return 0;
}

uint16_t open_command(kit::Frame*, kit::Control*) {
    // The mask and the name live in state, so the next opening starts in the directory where the
    // user left off. A cancel returns 0 and is not counted.
    if (kit::file_select(150, 40, state.directory_mask, state.file_name, "Открыть файл"_cp866) ==
        1) {
        ++state.commands_run;
    }
    return 0;
}

uint16_t exit_command(kit::Frame*, kit::Control*) {
    if (confirm_box("Выход из программы"_cp866, "\x03Закончить работу с программой ?"_cp866) == 1) {
        // The text has to be added first, because kit_exit ends the program.
        kit::exit_text_add("Bye ...");
        kit::kit_exit(0);
    }
    return 0;
}

uint16_t decoder_command(kit::Frame*, kit::Control*) {
    message_box("Опция неизвестна"_cp866);
    return 0;
}

void build_menus() {
    kit::Menu* info = kit::menu_create(kit::FontId::f9x16);
    kit::menu_add_entry(info, "О программе..."_cp866, about_command);
    kit::menu_add_entry(info, "Информация"_cp866, info_command);
    kit::Menu* file = kit::menu_create(kit::FontId::f9x16);
    // Kept in state so that code outside this function can reach the menu.
    state.file_menu = file;
    kit::menu_add_entry(file, "Новый"_cp866, count_command);
    kit::menu_add_separator(file);
    kit::menu_add_entry(file, "Открыть"_cp866, open_command);
    kit::menu_add_entry(file, "Сохранить блок"_cp866, count_command, false);
    kit::menu_add_separator(file);
    kit::menu_add_entry(file, "Экспорт"_cp866, nullptr, false);
    kit::menu_add_separator(file);
    kit::menu_add_entry(file, "Выход"_cp866, exit_command);
    kit::Menu* options = kit::menu_create(kit::FontId::f9x16);
    kit::menu_add_toggle(options, "Запрет прерываний"_cp866, &state.interrupts_off, nullptr);
    kit::menu_add_toggle(options, "Дельта запись"_cp866, &state.delta_recording, count_command);
    kit::menu_add_separator(options);
    kit::menu_add_entry(options, "Сохранить..."_cp866, count_command);
    kit::Menu* protocol = kit::menu_create(kit::FontId::f9x16);
    // The three entries share one variable and differ in the value they stand for, so protocol
    // holds 1, 2 or 3 for the chosen one.
    kit::menu_add_radio(protocol, "I2C", &state.protocol, 1, count_command);
    kit::menu_add_radio(protocol, "24C02", &state.protocol, 2, count_command);
    kit::menu_add_radio(protocol, "93C46", &state.protocol, 3, count_command);

    // Switched off before the fixed parts of the screen are made; build() switches it on again
    // after the last of them, so it applies to the boxes opened later.
    kit::set_save_under(false);
    kit::menu_bar_open(0, 0, 639, 18, kit::FontId::f9x16, 24);
    kit::menu_bar_add(" Инфо "_cp866, info);
    kit::menu_bar_add(" Файл "_cp866, file);
    kit::menu_bar_add(" Опции "_cp866, options);
    kit::menu_bar_add(" Протокол "_cp866, protocol);
    kit::menu_bar_add_command(" Декодер "_cp866, decoder_command);
    kit::menu_bar_add_close_button({621, 2, 637, 16}, 4, exit_command);
}

// --- The command panel ------------------------------------------------------

uint16_t show_time_div(kit::Frame*, kit::Control*) {
    // Needs state.time_slider, so build_panel creates the slider before it calls this function for
    // the first time.
    state.time_div = kit::slider_get(state.time_slider);
    kit::set_output_window(state.panel);
    // Opaque text paints its background too, so new digits replace the old ones. The fixed width
    // of four covers the slider's maximum of 2000, so no old digit is left standing.
    kit::text_set_opaque(true);
    kit::text_goto(31, 2);
    // Colour 8 marks the figure while delta recording is on, otherwise it is 0. The colour and the
    // opaque mode are both reset below because other text shares them.
    kit::text_set_colour(state.delta_recording ? 8 : 0);
    kit::text_printf("Время/дел:%04u"_cp866, state.time_div);
    kit::text_set_colour(0);
    kit::text_set_opaque(false);
    return 0;
}

// Serves as the handler of the sync radio buttons and is also called directly after a change of
// the count. That way the colour follows the mode (8 for mode 1, else 0) and the number follows
// the count.
uint16_t show_skip_count(kit::Frame*, kit::Control*) {
    kit::set_output_window(state.panel);
    kit::text_set_opaque(true);
    kit::text_goto(19, 9);
    kit::text_set_colour(state.sync_mode == 1 ? 8 : 0);
    kit::text_printf("%05u", state.skip_count);
    kit::text_set_colour(0);
    kit::text_set_opaque(false);
    return 0;
}

uint16_t skip_up(kit::Frame* w, kit::Control* c) {
    // c is used without a test because this handler is attached to a picture button and to no hot
    // key.
    kit::button_track(w, c);
    ++state.skip_count;
    return show_skip_count(w, c);
}

uint16_t skip_down(kit::Frame* w, kit::Control* c) {
    kit::button_track(w, c);
    --state.skip_count;
    return show_skip_count(w, c);
}

uint16_t time_div_up(kit::Frame*, kit::Control*) {
    uint16_t v = kit::slider_get(state.time_slider);
    // Stops at the slider's own maximum, so holding the key at 2000 leaves the value there.
    if (v < kit::slider_maximum(state.time_slider)) ++v;
    kit::slider_set(state.time_slider, v);
    return 0;
}

uint16_t time_div_down(kit::Frame*, kit::Control*) {
    uint16_t v = kit::slider_get(state.time_slider);
    // v is unsigned: without the test, stepping down from 0 would wrap to 65535.
    if (v > 0) --v;
    kit::slider_set(state.time_slider, v);
    return 0;
}

// Two parallel lines one pixel apart, colour 8 and then 15, give the engraved look. It expects a
// vertical or horizontal line. For (137, 324)-(137, 476) the second line runs at x 138 from y 325
// to 475, one pixel shorter at each end.
void draw_groove(int x1, int y1, int x2, int y2) {
    kit::draw_line(x1, y1, x2, y2, 8);
    if (x1 == x2) {
        kit::draw_line(x1 + 1, y1 + 1, x2 + 1, y2 - 1, 15);
    } else {
        kit::draw_line(x1, y1 + 1, x2, y2 + 1, 15);
    }
}

void build_panel() {
    kit::Frame* w = kit::window_create(0, 322, 389, 478);
    // Stored at once, since the functions called further down print into state.panel.
    state.panel = w;
    kit::window_set_colours(w, 15, 8, 7);
    kit::add_button(w, 17, 15, "Осциллограф"_cp866, count_command);
    kit::add_button(w, 17, 49, "   Запись  "_cp866, count_command);
    kit::add_button(w, 17, 83, "Воспроизвед"_cp866, count_command);
    kit::add_button(w, 17, 117, " Частотомер"_cp866, count_command);
    kit::add_radio_button(w, 145, 8, "Авт"_cp866, &state.sync_mode, 1, show_skip_count);
    kit::add_radio_button(w, 145, 28, "Жд.все"_cp866, &state.sync_mode, 2, show_skip_count);
    kit::add_radio_button(w, 145, 48, "Жд.синх"_cp866, &state.sync_mode, 3, show_skip_count);
    kit::add_static_text(w, 145, 85, "Пропуск:"_cp866);
    kit::PictureItem up{kit::Picture::arrow_up, 4, 3, 0};
    kit::PictureItem down{kit::Picture::arrow_down, 4, 3, 0};
    kit::Control* up_button =
        kit::add_picture_button(w, kit::rect_from_outer(w, {202, 112, 217, 122}), &up, 1, skip_up);
    kit::Control* down_button = kit::add_picture_button(
        w, kit::rect_from_outer(w, {202, 122, 217, 132}), &down, 1, skip_down);
    state.time_slider = kit::add_slider(w, 240, 45, 128, kit::Orientation::horizontal,
                                        &state.time_div, 2000, 1, show_time_div);
    // The well, the grooves and the text below are painted straight onto the screen, so the window
    // has to be there first.
    kit::window_show(w);
    kit::hotkey_add(w, kit::key_code(platform::scan::GREY_PLUS), time_div_up);
    kit::hotkey_add(w, kit::key_code(platform::scan::GREY_MINUS), time_div_down);
    // The client area starts 3 pixels inside the frame, which gives 0 + 3 and 322 + 3 = 325 as
    // offsets. The well covers (149, 434) to (218, 455) and so paints over both arrow buttons,
    // which is why they are drawn again next.
    kit::draw_sunken_well(146 + 3, 109 + 325, 215 + 3, 130 + 325, 7);
    kit::draw_control(up_button);  // they sit on the box's right edge
    kit::draw_control(down_button);
    draw_groove(137, 324, 137, 476);
    draw_groove(139, 397, 386, 397);
    draw_groove(230, 324, 230, 476);
    // The handlers double as painters here: calling them once puts the starting values on the
    // panel before any input arrives.
    show_skip_count(w, nullptr);
    show_time_div(w, nullptr);
    kit::set_output_window(w);
    kit::text_goto(30, 10);
    kit::text_set_opaque(true);
    // Right-aligned in 12 columns, so the 8 characters of RUN1.BIN get 4 spaces in front.
    kit::text_printf("Файл:%12s"_cp866, "RUN1.BIN");
    kit::text_set_opaque(false);
}

// --- The view windows -------------------------------------------------------

uint16_t position_changed(kit::Frame*, kit::Control*) {
    kit::pointer_hide();
    kit::set_output_window(state.waveform);
    kit::text_set_opaque(true);
    // Column 9 is where build_view left the zeros: "Начало: " is 8 characters long and starts in
    // column 1.
    kit::text_goto(9, 19);
    kit::text_printf("%05u", state.view_start);
    kit::text_set_opaque(false);
    kit::pointer_show();
    return 0;
}

uint16_t scroll_left(kit::Frame* w, kit::Control* c) {
    kit::button_track(w, c);
    uint16_t v = kit::slider_get(state.position);
    // Steps by 2 and stops at 0. The test comes before the subtraction, so 1 goes to 0 and not
    // below.
    kit::slider_set(state.position, v >= 2 ? v - 2 : 0);
    return 0;
}

uint16_t scroll_right(kit::Frame* w, kit::Control* c) {
    // This handler also serves the global RIGHT key, where no button is involved, so c may be
    // null.
    if (c != nullptr) kit::button_track(w, c);
    uint16_t v = kit::slider_get(state.position), m = kit::slider_maximum(state.position);
    // The sum is computed as int and cannot wrap at 16 bits. At 59743 with a maximum of 59744,
    // 59745 is not below the maximum, so the slider goes to 59744.
    kit::slider_set(state.position, v + 2 < m ? v + 2 : m);
    return 0;
}

uint16_t mark_drag(kit::Frame*, kit::Control*) {
    // Follows the drag with an XOR cursor line, as the traces' mark does.
    kit::PointerProtection p = kit::protect_area({102, 22, 636, 288});
    // -1 means that no line is on the screen at the moment, so there is nothing to erase.
    int drawn = -1;
    platform::MouseEvent m;
    kit::set_write_mode(platform::WriteMode::xor_);
    while (kit::event_state.left_down && kit::next_mouse_event(m)) {
        // Drawing the same line a second time in XOR mode restores the pixels under it, so the old
        // line must go before drawn changes.
        if (drawn >= 0) kit::draw_line(drawn, 30, drawn, 280, 4);
        // Only x from 112 to 622 gives a line, drawn one pixel to the right. A move to 112 draws
        // at 113, while one to 630 erases the old line and draws none.
        drawn = m.x >= 112 && m.x <= 622 ? m.x + 1 : -1;
        if (drawn >= 0) kit::draw_line(drawn, 30, drawn, 280, 4);
    }
    // The loop can end with a line still showing; this last pass takes it off before the write
    // mode changes.
    if (drawn >= 0) kit::draw_line(drawn, 30, drawn, 280, 4);
    // The write mode is global, and leaving it on XOR would spoil whatever is drawn next.
    kit::set_write_mode(platform::WriteMode::replace);
    kit::release_area(p);
    return 0;
}

void build_view() {
    kit::Frame* c = kit::window_create(0, 22, 100, 320);
    kit::window_set_colours(c, 9, 1, 1);
    kit::window_set_text_colour(c, 15);
    kit::window_show(c);
    kit::set_output_window(c);
    for (int i = 0; i < 4; ++i) {
        kit::text_goto(1, 2 + 5 * i);
        kit::text_put_char(static_cast<uint8_t>('A' + i));
        // Four fields, 70 pixels apart, in screen coordinates: the second one (i = 1) covers y 110
        // to 140. They are painted after window_show for that reason, as are the trace fields
        // further down.
        kit::fill_box(24, 40 + 70 * i, 87, 70 + 70 * i, 0);
        kit::add_click_area(c, kit::rect_from_outer(c, {6, 7 + 70 * i, 89, 47 + 70 * i}),
                            count_command);
    }

    kit::Frame* w = kit::window_create(102, 22, 636, 320);
    state.waveform = w;
    kit::window_set_colours(w, 9, 1, 1);
    kit::window_set_text_colour(w, 15);
    // The layout is given in screen positions but add_slider wants window positions. A rectangle
    // of a single point is converted, and just its corner is used.
    kit::Rect outer_to_client = kit::rect_from_screen(w, {120, 302, 120, 302});
    state.position = kit::add_slider(w, outer_to_client.x1, outer_to_client.y1, 481,
                                     kit::Orientation::horizontal, &state.view_start, 59744, 1,
                                     position_changed);
    // The same triangle twice, 4 pixels apart, makes a double arrow.
    kit::PictureItem left2[2] = {{kit::Picture::triangle_left, 4, 5, 0},
                                 {kit::Picture::triangle_left, 8, 5, 0}};
    kit::PictureItem right2[2] = {{kit::Picture::triangle_right, 4, 5, 0},
                                  {kit::Picture::triangle_right, 8, 5, 0}};
    kit::PictureItem next[2] = {{kit::Picture::triangle_right, 5, 5, 0},
                                {kit::Picture::bar, 9, 4, 0}};
    kit::add_picture_button(w, kit::rect_from_screen(w, {104, 302, 119, 318}), left2, 2,
                            scroll_left);
    kit::add_picture_button(w, kit::rect_from_screen(w, {601, 302, 616, 318}), right2, 2,
                            scroll_right);
    kit::add_picture_button(w, kit::rect_from_screen(w, {617, 302, 633, 318}), next, 2,
                            count_command);
    // One area spans the four trace fields, so a drag that starts on any of them runs mark_drag.
    kit::add_click_area(w, kit::rect_from_screen(w, {112, 29, 623, 270}), mark_drag);
    kit::window_show(w);
    for (int i = 0; i < 4; ++i) kit::fill_box(112, 30 + 60 * i, 623, 80 + 60 * i, 0);
    kit::set_output_window(w);
    kit::text_goto(1, 19);
    kit::text_write("Начало: 00000  Метка: 00000"_cp866);
    kit::text_goto(51, 19);
    kit::text_write("Длина: 60000"_cp866);
    // A global key, so it works without this window being on top; a modal window still blocks it.
    kit::hotkey_add_global(kit::key_code(platform::scan::RIGHT), scroll_right);
}

void build_logo() {
    kit::Frame* w = kit::window_create(390, 322, 636, 478);
    kit::window_set_colours(w, 15, 8, 7);
    kit::window_show(w);
    kit::text_set_font(kit::FontId::f9x16);
    kit::text_set_justify(kit::HJustify::centre, kit::VJustify::top);
    // 513 is the middle of the box, halfway between 390 and 636.
    kit::draw_embossed_text(513, 380, "KALVERO", 0, 6, 14);
    kit::text_set_font(kit::FontId::f8x8);
    kit::text_set_colour(0);
    kit::draw_text(513, 420, "8x8: the small font");
    // Justification and font are shared settings, and the panel built next writes text as well.
    kit::text_set_justify(kit::HJustify::left, kit::VJustify::top);
    kit::text_set_font(kit::FontId::f8x14);
}

}  // namespace

int confirm_box(const char* title_cp866, const char* question_cp866) {
    // Cleared first, because an answer left from an earlier box would end the loop before it
    // began.
    state.dialog_answer = 0;
    kit::Frame* w = kit::window_create(155, 150, 485, 255);
    if (w == nullptr) return 0;
    // Comes after the null check, so an early return leaves the frames enabled. Every path from
    // here on passes the call that enables them again.
    kit::frames_set_enabled(false);
    kit::window_set_title(w, title_cp866);
    kit::window_set_close_action(w, answer_no);
    kit::add_button(w, 107, 55, "Да"_cp866, answer_yes);
    kit::add_button(w, 177, 55, "Нет"_cp866, answer_no);
    // Read while the window is known to exist. A handler may close it during the loop, after which
    // w must not be dereferenced; frame_alive checks the pointer together with this number.
    uint32_t serial = w->serial;
    kit::window_show(w);
    kit::set_output_window(w);
    kit::text_goto(4, 2);
    kit::text_write(question_cp866);
    while (state.dialog_answer == 0 && kit::frame_alive(w, serial)) {
        // handle_event returns false when there is no more input, and the loop would otherwise
        // never end. The answer is then still 0, which counts as no.
        if (!kit::handle_event()) break;
    }
    // The answer handlers leave the window open, so it is closed here, unless it has already gone.
    if (kit::frame_alive(w, serial)) kit::window_close(w);
    kit::frames_set_enabled(true);
    kit::set_output_window(state.panel);
    return state.dialog_answer == 2 ? 1 : 0;
}

void message_box(const char* text_cp866) {
    state.dialog_answer = 0;
    // Lets go of the click that caused the message before the box appears, so its release is not
    // taken for an answer.
    kit::wait_released();
    kit::set_pointer_shape(platform::PointerShape::arrow);
    kit::Frame* w = kit::window_create(170, 110, 470, 220);
    if (w == nullptr) return;
    kit::window_set_modal(w, true);
    kit::window_set_title_colours(w, 12, 15);
    kit::window_set_movable(w, true);
    kit::window_set_title(w, "Ошибка"_cp866);
    kit::window_set_close_action(w, answer_no);
    kit::add_button(w, 120, 55, " OK ", answer_no);
    uint32_t serial = w->serial;
    kit::window_show(w);
    kit::hotkey_add(w, kit::key_code(platform::scan::ESC), answer_no);
    kit::text_set_colour(0);
    kit::text_set_justify(kit::HJustify::centre, kit::VJustify::top);
    kit::Rect saved = kit::viewport();
    // The message is drawn at screen positions, so the viewport is widened for this one line and
    // restored right after it.
    kit::set_viewport(0, 0, 639, 479, true);
    kit::draw_text(w->client.x1 + 150, w->client.y1 + 24, text_cp866);
    kit::set_viewport(saved.x1, saved.y1, saved.x2, saved.y2, true);
    kit::text_set_justify(kit::HJustify::left, kit::VJustify::top);
    while (state.dialog_answer == 0 && kit::frame_alive(w, serial)) {
        if (!kit::handle_event()) break;
    }
    if (kit::frame_alive(w, serial)) kit::window_close(w);
}

void build(const char* directory) {
    // Must come before the builders: they store pointers in state and hand out addresses of its
    // fields.
    state = GalleryState{};
    kit::set_palette(6, 35, 35, 35);
    kit::set_viewport(0, 0, 639, 479, true);
    kit::define_exit_key(kit::key_code(platform::scan::X, platform::SHIFT_ALT), "Exit", 0);
    kit::confine_pointer({0, 0, 626, 478});
    build_menus();
    // Hidden while the windows are painted, so that the drawing does not run over the pointer
    // image; shown again once the screen is complete.
    kit::pointer_hide();
    build_view();
    build_logo();
    build_panel();
    kit::set_save_under(true);
    kit::pointer_show();
    // Declared outside the if because directory may point into it until the mask has been put
    // together.
    char cwd[kit::PATH_BYTES] = {};
    if (directory == nullptr || directory[0] == '\0') {
        if (getcwd(cwd, sizeof cwd) == nullptr) std::strcpy(cwd, "/");
        directory = cwd;
    }
    std::string mask = std::string(std::strcmp(directory, "/") == 0 ? "" : directory) + "/*.*";
    // A mask that leaves no room for its NUL is replaced by the one for the root, so the copy
    // below fits.
    if (mask.size() >= sizeof state.directory_mask) mask = "/*.*";
    std::memcpy(state.directory_mask, mask.c_str(), mask.size() + 1);
    kit::set_output_window(state.panel);
}

}  // namespace gallery
