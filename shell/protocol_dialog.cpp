#include "shell/protocol_dialog.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "kit/controls.h"
#include "kit/event.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/hotkey.h"
#include "kit/palette.h"
#include "kit/pointer.h"
#include "kit/screen_scope.h"
#include "kit/slider.h"
#include "kit/text.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "platform/video.h"
#include "shell/decode_command.h"

namespace shell {

using platform::operator""_cp866;

ProtocolDialogState protocol_dialog_state;

namespace {

constexpr int LABEL_X = 8;
constexpr int CHOICES_X = 120;
constexpr int CHOICE_GAP = 16;  // after each choice's text
constexpr int RADIO_MARK = 16;  // the mark and its space before the text
constexpr int ROW_PITCH = 18;
constexpr int SPI_BITS_MIN = 4;
constexpr int SPI_BITS_SLIDER_LENGTH = 200;
constexpr int SPI_BITS_Y = 190;
constexpr int SPI_BITS_TEXT_X = CHOICES_X + SPI_BITS_SLIDER_LENGTH + 8;
constexpr int DIALOG_OK = 1;
constexpr int DIALOG_CANCEL = 2;

template <size_t N>
uint16_t index_of(const uint32_t (&values)[N], uint32_t value) {
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value) return static_cast<uint16_t>(i);
    return static_cast<uint16_t>(N);
}

// Where the controls go. The rows have their places from the top; a row of
// choices that does not fit across the box goes on in a row of its own below,
// and everything after it moves down with it, so that a value of any length
// (a flash size or a baud rate from kalvero.opt) stays inside the box, which
// grows by as much. Without a window the same walk only measures.
struct Layout {
    kit::Frame* w = nullptr;
    int width = 0;  // of the client area
    int moved = 0;  // pixels the rows have moved down so far
    int y(int row_y) const { return row_y + moved; }
};

void add_text(Layout& at, int x, int y, const char* cp866, kit::colour_t colour) {
    if (at.w != nullptr) kit::add_static_text(at.w, x, at.y(y), cp866, colour);
}

// Radio buttons left to right from CHOICES_X, each as wide as its text.
struct Choice {
    const char* text;  // code page 866
    uint16_t value;
};
void add_choices(Layout& at, int y, const char* label_cp866, const Choice* choices, size_t count,
                 uint16_t* variable) {
    if (label_cp866 != nullptr) add_text(at, LABEL_X, y, label_cp866, kit::TEXT);
    int x = CHOICES_X;
    for (size_t i = 0; i < count; ++i) {
        const int text_px = kit::text_width(choices[i].text, kit::FontId::f8x14);
        // The button reaches one pixel past its text, where its focus mark goes.
        if (x > CHOICES_X && x + RADIO_MARK + text_px + 1 >= at.width) {
            x = CHOICES_X;
            at.moved += ROW_PITCH;
        }
        if (at.w != nullptr)
            kit::add_radio_button(at.w, x, at.y(y), choices[i].text, variable, choices[i].value,
                                  nullptr);
        x += RADIO_MARK + text_px + CHOICE_GAP;
    }
}

void heading(Layout& at, int y, const char* text) {
    add_text(at, LABEL_X, y, text, kit::BLUE);
}

// "1M", "512K": a size as the choices show it.
void size_text(uint32_t bytes, char (&out)[16]) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        std::snprintf(out, sizeof out, "%uM", bytes >> 20);
    else
        std::snprintf(out, sizeof out, "%uK", bytes >> 10);
}

uint16_t show_spi_bits(kit::Frame*, kit::Control*) {
    kit::Frame* w = protocol_dialog_state.window;
    if (w == nullptr || !w->shown) return 0;
    const kit::ScreenScope screen;
    char text[8];
    std::snprintf(text, sizeof text, "%2u", protocol_dialog_state.spi_bits + SPI_BITS_MIN);
    kit::text_set_font(kit::FontId::f8x14);
    kit::text_set_opaque(true);
    kit::text_set_background(kit::WINDOW_FACE);
    kit::text_set_colour(kit::TEXT);
    kit::text_set_justify(kit::HJustify::left, kit::VJustify::top);
    kit::draw_text(w->client.x1 + SPI_BITS_TEXT_X, w->client.y1 + protocol_dialog_state.spi_bits_y,
                   text);
    return 0;
}

uint16_t dialog_ok(kit::Frame* frame, kit::Control*) {
    kit::done(frame, DIALOG_OK);
    return 0;
}

uint16_t dialog_cancel(kit::Frame* frame, kit::Control*) {
    kit::done(frame, DIALOG_CANCEL);
    return 0;
}

void build(Layout& at) {
    ProtocolDialogState& s = protocol_dialog_state;
    heading(at, 4, "UART: A = RX, B = TX");
    static constexpr Choice BAUDS_LOW[] = {
        {"авто"_cp866, 0}, {"1200", 1}, {"2400", 2}, {"4800", 3}, {"9600", 4}};
    add_choices(at, 22, "Скорость:"_cp866, BAUDS_LOW, std::size(BAUDS_LOW), &s.baud);
    // A rate kept in kalvero.opt that none of these is: offered after them.
    static char other_baud[16];
    std::snprintf(other_baud, sizeof other_baud, "%u", s.other_baud);
    const Choice bauds_high[] = {{"19200", 5},
                                 {"38400", 6},
                                 {"57600", 7},
                                 {"115200", 8},
                                 {other_baud, static_cast<uint16_t>(std::size(DIALOG_BAUDS))}};
    add_choices(at, 40, nullptr, bauds_high, s.other_baud != 0 ? 5 : 4, &s.baud);
    static constexpr Choice BITS[] = {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}, {"9", 9}};
    add_choices(at, 58, "Биты:"_cp866, BITS, std::size(BITS), &s.uart_bits);
    static constexpr Choice PARITY[] = {
        {"нет"_cp866, 0}, {"нечёт"_cp866, 1}, {"чёт"_cp866, 2}, {"=1", 3}, {"=0", 4}};
    add_choices(at, 76, "Чётность:"_cp866, PARITY, std::size(PARITY), &s.parity);
    static constexpr Choice STOP[] = {{"1", 0}, {"1.5", 1}, {"2", 2}};
    add_choices(at, 94, "Стоп-биты:"_cp866, STOP, std::size(STOP), &s.stop);
    static constexpr Choice NO_YES[] = {{"нет"_cp866, 0}, {"да"_cp866, 1}};
    add_choices(at, 112, "Инверсия:"_cp866, NO_YES, std::size(NO_YES), &s.invert);

    heading(at, 136, "SPI: A = SCK, B = MOSI, C = MISO, D = CS");
    static constexpr Choice MODES[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}};
    add_choices(at, 154, "Режим:"_cp866, MODES, std::size(MODES), &s.spi_mode);
    static constexpr Choice ORDER[] = {{"старший бит первым"_cp866, 0},
                                       {"младший бит первым"_cp866, 1}};
    add_choices(at, 172, "Порядок:"_cp866, ORDER, std::size(ORDER), &s.lsb_first);
    add_text(at, LABEL_X, SPI_BITS_Y, "Биты:"_cp866, kit::TEXT);
    s.spi_bits_y = at.y(SPI_BITS_Y);
    if (at.w != nullptr)
        kit::add_slider(at.w, CHOICES_X, at.y(SPI_BITS_Y) - 1, SPI_BITS_SLIDER_LENGTH,
                        kit::Orientation::horizontal, &s.spi_bits, 32 - SPI_BITS_MIN, 1,
                        show_spi_bits);
    static constexpr Choice CS[] = {{"низкий"_cp866, 0}, {"высокий"_cp866, 1}, {"нет"_cp866, 2}};
    add_choices(at, 210, "CS:", CS, std::size(CS), &s.cs);

    heading(at, 234, "24C02: A = SCL, B = SDA");
    static constexpr Choice PAGES[] = {{"8 байт"_cp866, 8}, {"16 байт"_cp866, 16}};
    add_choices(at, 252, "Страница:"_cp866, PAGES, std::size(PAGES), &s.page);

    heading(at, 276, "25xx Flash: A = SCK, B = MOSI, C = MISO, D = CS");
    static char size_texts[std::size(DIALOG_FLASH_SIZES) + 1][16];
    Choice sizes[std::size(DIALOG_FLASH_SIZES) + 1];
    for (size_t i = 0; i < std::size(DIALOG_FLASH_SIZES); ++i) {
        size_text(DIALOG_FLASH_SIZES[i], size_texts[i]);
        sizes[i] = {i == 0 ? "по RDID"_cp866 : size_texts[i], static_cast<uint16_t>(i)};
    }
    const size_t other = std::size(DIALOG_FLASH_SIZES);
    size_text(s.other_flash_size, size_texts[other]);
    sizes[other] = {size_texts[other], static_cast<uint16_t>(other)};
    add_choices(at, 294, "Объём:"_cp866, sizes, s.other_flash_size != 0 ? other + 1 : other,
                &s.flash_size);
    add_text(at, CHOICES_X, 312, "если в записи есть RDID, объём из него"_cp866, kit::DARK_GREY);

    if (at.w == nullptr) return;
    kit::add_button(at.w, PROTOCOL_OK_X, at.y(PROTOCOL_BUTTONS_Y), " OK ", dialog_ok);
    kit::add_button(at.w, PROTOCOL_CANCEL_X, at.y(PROTOCOL_BUTTONS_Y), "Отмена"_cp866,
                    dialog_cancel);
}

kit::Frame* create_box(const kit::Rect& r) {
    kit::Frame* w = kit::window_create(r.x1, r.y1, r.x2, r.y2);
    if (w == nullptr) return nullptr;
    kit::window_set_font(w, kit::FontId::f8x14);
    kit::window_set_colours(w, w->edge_light, w->edge_dark, kit::WINDOW_FACE);
    kit::window_set_title(w, "Параметры протокола"_cp866);
    kit::window_set_title_colours(w, kit::TITLE_BAR, kit::TITLE_TEXT);
    kit::window_set_modal(w, true);
    kit::window_set_close_action(w, dialog_cancel);
    return w;
}

// The box at its usual place, or taller by what the rows moved down; kept on
// the screen by moving it up when it would reach past the bottom.
kit::Rect box_rect(int moved) {
    kit::Rect r = PROTOCOL_BOX_RECT;
    r.y2 += moved;
    const int bottom = platform::video.height - 1;
    if (r.y2 > bottom) {
        const int up = std::min(r.y2 - bottom, r.y1);
        r.y1 -= up;
        r.y2 -= up;
    }
    return r;
}

}  // namespace

void protocol_dialog_take(const decode::ProtocolOptions& o) {
    ProtocolDialogState& s = protocol_dialog_state;
    s.baud = index_of(DIALOG_BAUDS, o.uart.baud);
    s.other_baud = s.baud == std::size(DIALOG_BAUDS) ? o.uart.baud : 0;
    s.uart_bits = o.uart.data_bits;
    s.parity = static_cast<uint16_t>(o.uart.parity);
    s.stop = static_cast<uint16_t>(o.uart.stop);
    s.invert = o.uart.invert ? 1 : 0;
    s.spi_mode = o.spi.mode;
    s.lsb_first = o.spi.lsb_first ? 1 : 0;
    s.spi_bits = static_cast<uint16_t>(o.spi.bits - SPI_BITS_MIN);
    s.cs = static_cast<uint16_t>(o.spi.cs);
    s.page = static_cast<uint16_t>(o.page_bytes);
    s.flash_size = index_of(DIALOG_FLASH_SIZES, o.flash_size_bytes);
    s.other_flash_size = s.flash_size == std::size(DIALOG_FLASH_SIZES) ? o.flash_size_bytes : 0;
}

decode::ProtocolOptions protocol_dialog_give(const decode::ProtocolOptions& options) {
    const ProtocolDialogState& s = protocol_dialog_state;
    decode::ProtocolOptions o = options;
    o.uart.baud = s.baud < std::size(DIALOG_BAUDS) ? DIALOG_BAUDS[s.baud] : s.other_baud;
    o.uart.data_bits = static_cast<uint8_t>(s.uart_bits);
    o.uart.parity = static_cast<decode::UartParity>(s.parity);
    o.uart.stop = static_cast<decode::UartStop>(s.stop);
    o.uart.invert = s.invert != 0;
    o.spi.mode = static_cast<uint8_t>(s.spi_mode);
    o.spi.lsb_first = s.lsb_first != 0;
    o.spi.bits = static_cast<uint8_t>(s.spi_bits + SPI_BITS_MIN);
    o.spi.cs = static_cast<decode::SpiCs>(s.cs);
    o.page_bytes = s.page;
    o.flash_size_bytes = s.flash_size < std::size(DIALOG_FLASH_SIZES)
                             ? DIALOG_FLASH_SIZES[s.flash_size]
                             : s.other_flash_size;
    return o;
}

uint16_t protocol_options_command(kit::Frame*, kit::Control*) {
    const kit::TextState saved_text = kit::text_state;
    kit::wait_released();
    kit::set_pointer_shape(platform::PointerShape::arrow);
    protocol_dialog_take(decode_state.options);
    // The rows' width is the box's; measured on the box at its usual place,
    // which is made again taller when the rows need more.
    kit::Frame* w = create_box(PROTOCOL_BOX_RECT);
    if (w == nullptr) return 0;
    Layout measure;
    measure.width = kit::rect_width(w->client);
    build(measure);
    if (measure.moved != 0) {
        kit::window_close(w);
        w = create_box(box_rect(measure.moved));
        if (w == nullptr) return 0;
    }
    protocol_dialog_state.window = w;
    Layout at;
    at.w = w;
    at.width = kit::rect_width(w->client);
    build(at);
    kit::hotkey_add(w, kit::key_code(platform::scan::ESC), dialog_cancel, false);
    kit::window_show(w);
    show_spi_bits(w, nullptr);

    const uint32_t serial = w->serial;
    const int result = kit::exec(w);
    if (kit::frame_alive(w, serial)) kit::window_close(w);
    protocol_dialog_state.window = nullptr;
    kit::text_state = saved_text;
    if (result != DIALOG_OK) return 0;
    decode_state.options = protocol_dialog_give(decode_state.options);
    // No message when kalvero.opt cannot be written, as with kalvero.dat: the
    // options stay live for this run.
    decode::save_protocol_options(decode_state.options_path, decode_state.options);
    auto_decode_hook();
    return 0;
}

}  // namespace shell
