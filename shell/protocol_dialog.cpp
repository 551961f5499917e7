#include "shell/protocol_dialog.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "decode/decoder_table.h"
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
#include "shell/dialogs.h"

namespace shell {

using platform::operator""_cp866;

ProtocolDialogState protocol_dialog_state;

namespace {

// The rows' places: a heading, then its options' rows ROW_PITCH apart (a
// slider's SLIDER_PITCH), SECTION_GAP more before the next heading, the
// buttons BUTTONS_GAP below the last row and the box's bottom edge
// BOX_BELOW_BUTTONS below them.
constexpr int TOP_Y = 4;
constexpr int LABEL_X = 8;
constexpr int CHOICES_X = 120;
constexpr int CHOICE_GAP = 16;  // after each choice's text
constexpr int RADIO_MARK = 16;  // the mark and its space before the text
constexpr int ROW_PITCH = 18;
constexpr int SLIDER_PITCH = 20;
constexpr int SECTION_GAP = 6;
constexpr int BUTTONS_GAP = 22;
constexpr int BOX_BELOW_BUTTONS = 26;
constexpr int SLIDER_LENGTH = 200;
constexpr int SLIDER_TEXT_X = CHOICES_X + SLIDER_LENGTH + 8;
constexpr int CELL_PX = 8;  // the 8x14 font's
// An input line begins so far after its radio button's mark, clear of what
// the button draws (its text's place and its focus mark).
constexpr int FIELD_AFTER_MARK = 6;
constexpr int DIALOG_OK = 1;
constexpr int DIALOG_CANCEL = 2;

unsigned digits(uint64_t n) {
    unsigned count = 1;
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

bool typed(const DialogOption& d) {
    return d.option->dialog.typed && d.option->type == decode::OptionType::number;
}

// The radio buttons of an option: its choices, and the other value's.
uint16_t choice_count(const DialogOption& d) {
    return static_cast<uint16_t>(d.option->dialog.choices.size());
}

// The value typed in, when it is one of the option's.
bool typed_value(const DialogOption& d, uint64_t& value) {
    std::string error;
    return !d.typed.text.empty() && decode::option_value(*d.option, d.typed.text, value, error);
}

DialogOption* option_of(const uint16_t* variable) {
    ProtocolDialogState& s = protocol_dialog_state;
    for (size_t i = 0; i < s.count; ++i)
        if (&s.options[i].choice == variable) return &s.options[i];
    return nullptr;
}

// Where the controls go, walked twice: without a window it only measures
// (the rows' height, which the box is made for), then with it.
struct Layout {
    kit::Frame* w = nullptr;
    int width = 0;  // of the client area
    int y = TOP_Y;  // the next row's
};

void add_text(Layout& at, int x, const char* cp866, kit::colour_t colour) {
    if (at.w != nullptr) kit::add_static_text(at.w, x, at.y, cp866, colour);
}

// Typing in the input line, or a press on it with a text there, chooses the
// value there; " OK " tells when it is none of the range.
void choose_typed(DialogOption& d) {
    if (d.typed.text.empty() || d.choice == choice_count(d)) return;
    d.choice = choice_count(d);
    kit::radio_refresh(protocol_dialog_state.window, &d.choice);
}

uint16_t field_pressed(kit::Frame*, kit::Control* c) {
    ProtocolDialogState& s = protocol_dialog_state;
    for (size_t i = 0; i < s.count; ++i) {
        if (s.options[i].field == c) {
            s.typing = &s.options[i];
            choose_typed(s.options[i]);
        }
    }
    return 0;
}

// Radio buttons left to right from CHOICES_X, each as wide as its text (the
// typed value's as its input line), going on in a row below where one does
// not fit or the row has as many as its option allows.
void add_choices(Layout& at, DialogOption& d) {
    const decode::OptionDialog& look = d.option->dialog;
    add_text(at, LABEL_X, look.label, kit::TEXT);
    const uint16_t count = choice_count(d);
    const bool with_field = typed(d);
    const uint16_t buttons = count + (with_field || d.has_other ? 1 : 0);
    char other[16] = {};
    if (d.has_other && !with_field) {
        if (look.value_text != nullptr)
            look.value_text(d.other, other);
        else
            std::snprintf(other, sizeof other, "%llu", static_cast<unsigned long long>(d.other));
    }
    int x = CHOICES_X;
    unsigned in_row = 0;
    for (uint16_t i = 0; i < buttons; ++i) {
        const bool field = i == count && with_field;
        const char* text = i < count ? look.choices[i].text : field ? "" : other;
        const int text_px =
            field ? d.typed.cells * CELL_PX + 4 : kit::text_width(text, kit::FontId::f8x14);
        // The button reaches one pixel past its text, where its focus mark goes.
        if (x > CHOICES_X && (x + RADIO_MARK + text_px + 1 >= at.width ||
                              (look.per_row != 0 && in_row == look.per_row))) {
            x = CHOICES_X;
            at.y += ROW_PITCH;
            in_row = 0;
        }
        if (at.w != nullptr) {
            kit::add_radio_button(at.w, x, at.y, text, &d.choice, i, nullptr);
            if (field)
                d.field = kit::add_input_field(at.w, x + RADIO_MARK + FIELD_AFTER_MARK, at.y - 1,
                                               &d.typed, field_pressed);
        }
        x += RADIO_MARK + text_px + CHOICE_GAP;
        ++in_row;
    }
    at.y += ROW_PITCH;
}

uint16_t show_slider_value(kit::Frame*, kit::Control* c) {
    kit::Frame* w = protocol_dialog_state.window;
    const DialogOption* d = c != nullptr ? option_of(c->slider.variable) : nullptr;
    if (w == nullptr || !w->shown || d == nullptr) return 0;
    const kit::ScreenScope screen;
    char text[24];
    std::snprintf(text, sizeof text, "%*llu", static_cast<int>(digits(d->option->high)),
                  static_cast<unsigned long long>(d->option->low + d->choice));
    kit::text_set_font(kit::FontId::f8x14);
    kit::text_set_opaque(true);
    kit::text_set_background(kit::WINDOW_FACE);
    kit::text_set_colour(kit::TEXT);
    kit::text_set_justify(kit::HJustify::left, kit::VJustify::top);
    kit::draw_text(w->client.x1 + SLIDER_TEXT_X, w->client.y1 + d->slider_y, text);
    return 0;
}

void add_slider(Layout& at, DialogOption& d) {
    add_text(at, LABEL_X, d.option->dialog.label, kit::TEXT);
    d.slider_y = at.y;
    if (at.w != nullptr) {
        kit::add_slider(at.w, CHOICES_X, at.y - 1, SLIDER_LENGTH, kit::Orientation::horizontal,
                        &d.choice, static_cast<uint16_t>(d.option->high - d.option->low), 1,
                        show_slider_value);
    }
    at.y += SLIDER_PITCH;
}

// The keys of the input line that has them; Esc, Enter and Tab stay the box's.
bool typing_keys(const kit::Event& e) {
    DialogOption* d = protocol_dialog_state.typing;
    if (e.kind != kit::EventKind::key || d == nullptr || d->field == nullptr) return false;
    const platform::KeyStroke& k = e.key;
    if ((k.shift_bits & (platform::SHIFT_ALT | platform::SHIFT_CTRL)) != 0 ||
        k.scan_code == platform::scan::ESC || k.scan_code == platform::scan::ENTER ||
        k.scan_code == platform::scan::TAB)
        return false;
    if (!kit::input_line_key(d->typed, k)) return false;
    kit::draw_control(d->field);
    choose_typed(*d);
    return true;
}

uint16_t dialog_ok(kit::Frame* frame, kit::Control*) {
    // A typed value chosen must be one of its option's: else the box says
    // what the range is and stays.
    ProtocolDialogState& s = protocol_dialog_state;
    for (size_t i = 0; i < s.count; ++i) {
        DialogOption& d = s.options[i];
        uint64_t value = 0;
        if (!typed(d) || d.choice != choice_count(d) || typed_value(d, value)) continue;
        const std::string text = std::string(d.option->dialog.label) + " " + "от"_cp866 + " " +
                                 std::to_string(d.option->low) + " " + "до"_cp866 + " " +
                                 std::to_string(d.option->high);
        message_box(text.c_str());
        s.typing = &d;
        return 0;
    }
    kit::done(frame, DIALOG_OK);
    return 0;
}

uint16_t dialog_cancel(kit::Frame* frame, kit::Control*) {
    kit::done(frame, DIALOG_CANCEL);
    return 0;
}

std::string heading_text(const decode::Protocol& p) {
    return std::string(p.menu_name) + ": " + decode::protocol_lines_text(p);
}

// The rows, protocol by protocol; the buttons' row is where `at` ends.
void build(Layout& at) {
    ProtocolDialogState& s = protocol_dialog_state;
    const decode::Protocol* protocol = nullptr;
    for (size_t i = 0; i < s.count; ++i) {
        DialogOption& d = s.options[i];
        if (d.protocol != protocol) {
            if (protocol != nullptr) at.y += SECTION_GAP;
            protocol = d.protocol;
            add_text(at, LABEL_X, heading_text(*protocol).c_str(), kit::BLUE);
            at.y += ROW_PITCH;
        }
        if (d.option->dialog.control == decode::DialogControl::slider)
            add_slider(at, d);
        else
            add_choices(at, d);
        if (d.option->dialog.note != nullptr) {
            add_text(at, CHOICES_X, d.option->dialog.note, kit::DARK_GREY);
            at.y += ROW_PITCH;
        }
    }
    at.y += BUTTONS_GAP;
    if (at.w == nullptr) return;
    kit::add_button(at.w, PROTOCOL_OK_X, at.y, " OK ", dialog_ok);
    kit::add_button(at.w, PROTOCOL_CANCEL_X, at.y, "Отмена"_cp866, dialog_cancel);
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

// The box from its usual top-left corner, `height` pixels high; kept on the
// screen by moving it up when it would reach past the bottom.
kit::Rect box_rect(int height) {
    kit::Rect r = PROTOCOL_BOX_RECT;
    r.y2 = r.y1 + height - 1;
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
    s.count = 0;
    s.typing = nullptr;
    for (const decode::Protocol* p : decode::protocols_with_options()) {
        for (const decode::DecoderOption& option : p->options) {
            if (option.dialog.label == nullptr || s.count == s.options.size()) continue;
            DialogOption& d = s.options[s.count++];
            d = DialogOption{};
            d.protocol = p;
            d.option = &option;
            const uint64_t value = option.field.get(o);
            if (option.dialog.control == decode::DialogControl::slider) {
                d.choice = static_cast<uint16_t>(
                    std::min(std::max(value, option.low), option.high) - option.low);
                continue;
            }
            d.choice = choice_count(d);
            for (size_t i = 0; i < option.dialog.choices.size(); ++i)
                if (option.dialog.choices[i].value == value) d.choice = static_cast<uint16_t>(i);
            d.has_other = d.choice == choice_count(d);
            d.other = d.has_other ? value : 0;
            if (typed(d)) {
                d.typed.cells = static_cast<int>(digits(option.high)) + 1;
                d.typed.max_bytes = 16;
                kit::input_line_set(d.typed, d.has_other ? std::to_string(value) : "", false);
                if (s.typing == nullptr) s.typing = &d;
            }
        }
    }
}

decode::ProtocolOptions protocol_dialog_give(const decode::ProtocolOptions& options) {
    const ProtocolDialogState& s = protocol_dialog_state;
    decode::ProtocolOptions o = options;
    for (size_t i = 0; i < s.count; ++i) {
        const DialogOption& d = s.options[i];
        const decode::DecoderOption& option = *d.option;
        uint64_t value = 0;
        if (option.dialog.control == decode::DialogControl::slider)
            value = option.low + d.choice;
        else if (d.choice < choice_count(d))
            value = option.dialog.choices[d.choice].value;
        else if (typed(d) ? !typed_value(d, value) : !d.has_other)
            continue;
        else if (!typed(d))
            value = d.other;
        option.field.set(o, value);
    }
    return o;
}

uint16_t protocol_options_command(kit::Frame*, kit::Control*) {
    const kit::TextState saved_text = kit::text_state;
    kit::wait_released();
    kit::set_pointer_shape(platform::PointerShape::arrow);
    protocol_dialog_take(decode_state.options);
    // The rows' width is the box's; measured on the box at its usual place,
    // which is made again when the rows need another height.
    kit::Frame* w = create_box(PROTOCOL_BOX_RECT);
    if (w == nullptr) return 0;
    Layout measure;
    measure.width = kit::rect_width(w->client);
    build(measure);
    const int height = (w->client.y1 - w->outer.y1) + measure.y + BOX_BELOW_BUTTONS + 1;
    if (height != kit::rect_height(w->outer)) {
        kit::window_close(w);
        w = create_box(box_rect(height));
        if (w == nullptr) return 0;
    }
    protocol_dialog_state.window = w;
    Layout at;
    at.w = w;
    at.width = kit::rect_width(w->client);
    build(at);
    kit::hotkey_add(w, kit::key_code(platform::scan::ESC), dialog_cancel, false);
    kit::window_show(w);
    for (size_t i = 0; i < protocol_dialog_state.count; ++i) {
        DialogOption& d = protocol_dialog_state.options[i];
        if (d.option->dialog.control == decode::DialogControl::slider) {
            kit::Control probe;
            probe.slider.variable = &d.choice;
            show_slider_value(w, &probe);
        }
    }

    const uint32_t serial = w->serial;
    const int result = kit::exec(w, typing_keys);
    if (kit::frame_alive(w, serial)) kit::window_close(w);
    protocol_dialog_state.window = nullptr;
    protocol_dialog_state.typing = nullptr;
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
