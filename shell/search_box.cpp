/*
 * Turns typed text into a match expression, looks it up in the last decode's traffic and moves the
 * view to the place found. search_command builds the modal box and runs it; while it is open,
 * typing_keys edits the input line and search_ok does the parsing and searching. They share
 * search_box_state, whose window and field pointers are set only while the box is open. A failed
 * search writes a note and leaves the box running; a hit is stored in the state and shown after
 * the window has closed.
 */
#include "shell/search_box.h"

#include <cctype>
#include <optional>
#include <span>
#include <vector>

#include "core/settings.h"
#include "decode/event.h"
#include "decode/match.h"
#include "decode/protocol_table.h"
#include "kit/controls.h"
#include "kit/event.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/hotkey.h"
#include "kit/palette.h"
#include "kit/pointer.h"
#include "kit/screen_scope.h"
#include "kit/text.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "shell/decoded_traffic.h"
#include "shell/event_jump.h"

namespace shell {

using platform::operator""_cp866;

SearchBoxState search_box_state;

// Forgets the last search text as well. The window and field pointers are only dropped, not
// closed, so this is for when no box is open.
void search_box_reset() {
    search_box_state = SearchBoxState{};
}

namespace {

constexpr int SEARCH_FOUND = 1;
constexpr int SEARCH_CANCELLED = 0;
constexpr kit::colour_t NOTE_COLOUR = kit::RED;

// The cast matters: isxdigit is undefined for a negative char, and CP866 letters are above 127.
bool is_hex_digit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The words of `text` between blanks.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        // find gives npos after the last word; the minimum turns that into the end of the text.
        // With trailing blanks, end equals at and no empty word is added.
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// "50A5" passes, "5" and "50A" do not: an odd count of digits leaves half a byte.
bool hex_pairs(std::string_view word) {
    if (word.empty() || word.size() % 2 != 0) return false;
    for (const char c : word)
        if (!is_hex_digit(c)) return false;
    return true;
}

}  // namespace

// The order of the tests decides the form: a leading quote first, then hex, then the grammar. So a
// word made only of hex digit pairs, such as "dead", becomes "hex:de ad" and is never taken as a
// kind.
std::string search_expression(std::string_view typed) {
    const std::vector<std::string_view> words = words_of(typed);
    if (words.empty()) return {};
    // Neither search can give npos here, since at least one word exists.
    const size_t first = typed.find_first_not_of(' ');
    const size_t last = typed.find_last_not_of(' ');
    const std::string_view text = typed.substr(first, last - first + 1);
    // A quoted text is the grammar's own form, its escapes and all.
    if (text.front() == '"') return std::string(text);
    // One word that is not hex pairs sends the whole text to the grammar: "50 A" is passed on as
    // "50 a", not as bytes.
    bool all_hex = true;
    for (const std::string_view w : words) all_hex = all_hex && hex_pairs(w);
    if (all_hex) {
        // "50A5" is the bytes 50 and A5, as "50 A5" is.
        std::string bytes = "hex:";
        for (const std::string_view w : words) {
            for (size_t i = 0; i < w.size(); i += 2) {
                // 4 is the length of "hex:", so the first byte gets no blank before it. "50A5 0D"
                // gives "hex:50 A5 0D".
                if (bytes.size() > 4) bytes += ' ';
                bytes += w.substr(i, 2);
            }
        }
        return bytes;
    }
    // A kind, and what else the grammar takes, in its lower case; a quoted
    // text inside it keeps its own.
    std::string words_text(text);
    // Lower case applies only outside quotes: WRITE "Ok" becomes write "Ok".
    bool quoted = false;
    for (size_t i = 0; i < words_text.size(); ++i) {
        const char c = words_text[i];
        if (c == '"' && (i == 0 || words_text[i - 1] != '\\')) quoted = !quoted;
        if (!quoted) words_text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return words_text;
}

namespace {

// The line under the input line: what went wrong, or nothing.
void show_note(const char* text_cp866) {
    // Without a shown window there is nowhere to draw, so the call does nothing.
    kit::Frame* w = search_box_state.window;
    if (w == nullptr || !w->shown) return;
    const kit::ScreenScope screen(platform::WriteMode::replace);
    const int x1 = w->client.x1 + SEARCH_FIELD_X, x2 = w->client.x2 - SEARCH_FIELD_X;
    const int y = w->client.y1 + SEARCH_NOTE_Y;
    kit::pointer_hide();
    // The text is drawn without a background, so the old note must be wiped first. An empty text
    // therefore just clears the line.
    kit::fill_box(x1, y, x2, y + kit::text_height(kit::FontId::f8x14) - 1, w->background);
    kit::text_set_font(kit::FontId::f8x14);
    kit::text_set_opaque(false);
    kit::text_set_colour(NOTE_COLOUR);
    kit::text_set_justify(kit::HJustify::left, kit::VJustify::top);
    kit::draw_text(x1, y, text_cp866);
    kit::pointer_show();
}

// Only kit::done ends the box; each failing path returns without it, so the user can correct the
// text.
uint16_t search_ok(kit::Frame* frame, kit::Control*) {
    SearchBoxState& s = search_box_state;
    const std::string expression = search_expression(s.line.text);
    // The protocol that found the events, or the one chosen when none did.
    const uint16_t number = decoded_traffic.events != nullptr || decoded_traffic.store != nullptr
                                ? decoded_traffic.protocol
                                : core::settings.protocol;
    const decode::Protocol* protocol = decode::protocol_by_number(number);
    decode::MatchExpression parsed;
    std::string error;
    // The order counts: protocol is dereferenced for parse_match only after the null test.
    if (expression.empty() || protocol == nullptr ||
        !decode::parse_match(expression, *protocol, parsed, error)) {
        show_note("Это не байты, не текст и не вид события"_cp866);
        return 0;
    }
    // Kept once the text parses, before the search, so a text that is not found is offered again
    // too.
    s.last_text = s.line.text;
    const decode::EventList* events = current_events();
    // Stays empty when there is neither an event list nor a store, which reads as not found. Both
    // searches start one past the current position, so that repeating a search moves on.
    std::optional<decode::KeptMatch> match;
    if (events != nullptr)
        match = decode::find_match(std::span<const decode::KeptEvent>(events->kept()), parsed,
                                   search_position() + 1);
    else if (const EventStore* store = current_store())
        match = store->find_match(parsed, search_position() + 1);
    if (!match) {
        show_note("Не найдено"_cp866);
        return 0;
    }
    s.found = true;
    s.found_sample = match->start;
    kit::done(frame, SEARCH_FOUND);
    return 0;
}

uint16_t search_cancel(kit::Frame* frame, kit::Control*) {
    kit::done(frame, SEARCH_CANCELLED);
    return 0;
}

// A press on the field needs no action; the control just has to be given a handler.
uint16_t field_pressed(kit::Frame*, kit::Control*) {
    return 0;
}

// The input line takes every key but those of the box: Esc, Enter, Tab.
bool typing_keys(const kit::Event& e) {
    // Returning false leaves the key to the box, which is how Enter reaches the focused button and
    // Esc the cancel hotkey. Alt and Ctrl combinations are passed on as well.
    SearchBoxState& s = search_box_state;
    if (e.kind != kit::EventKind::key || s.field == nullptr) return false;
    const platform::KeyStroke& k = e.key;
    if ((k.shift_bits & (platform::SHIFT_ALT | platform::SHIFT_CTRL)) != 0 ||
        k.scan_code == platform::scan::ESC || k.scan_code == platform::scan::ENTER ||
        k.scan_code == platform::scan::TAB)
        return false;
    // Compared afterwards, because a key may be taken without changing the text, and the note
    // should then stay.
    const std::string before = s.line.text;
    if (!kit::input_line_key(s.line, k)) return false;
    kit::draw_control(s.field);
    // What the note said was of the text before.
    if (s.line.text != before) show_note("");
    return true;
}

}  // namespace

uint16_t search_command(kit::Frame*, kit::Control*) {
    SearchBoxState& s = search_box_state;
    // The box and its notes change the kit's global text settings; they are put back before the
    // view is redrawn.
    const kit::TextState saved_text = kit::text_state;
    kit::wait_released();
    kit::set_pointer_shape(platform::PointerShape::arrow);
    const kit::Rect& r = SEARCH_BOX_RECT;
    kit::Frame* w = kit::window_create(r.x1, r.y1, r.x2, r.y2);
    if (w == nullptr) return 0;
    kit::window_set_font(w, kit::FontId::f8x14);
    kit::window_set_title(w, "Поиск"_cp866);
    kit::window_set_title_colours(w, kit::TITLE_BAR, kit::TITLE_TEXT);
    kit::window_set_modal(w, true);
    kit::window_set_close_action(w, search_cancel);
    s.window = w;
    // Cleared for each opening, or a hit from an earlier search could still count.
    s.found = false;

    kit::add_static_text(w, SEARCH_FIELD_X, SEARCH_HELP_Y,
                         "Байты: 50 A5  Текст: \"OK\\r\"  Вид: NAK"_cp866, kit::TEXT);
    s.line = kit::InputLine{};
    // The characters that fit: the client width less both margins and 4 pixels, at 8 pixels a
    // character.
    s.line.cells = (kit::rect_width(w->client) - 2 * SEARCH_FIELD_X - 4) / 8;
    s.line.max_bytes = SEARCH_TEXT_MAX_BYTES;
    // The last search offered: Enter alone finds its next place, a character
    // typed begins a new one.
    kit::input_line_set(s.line, s.last_text, !s.last_text.empty());
    s.field = kit::add_input_field(w, SEARCH_FIELD_X, SEARCH_FIELD_Y, &s.line, field_pressed);
    kit::add_button(w, SEARCH_OK_X, SEARCH_BUTTON_Y, " OK ", search_ok);
    kit::add_button(w, SEARCH_CANCEL_X, SEARCH_BUTTON_Y, "Отмена"_cp866, search_cancel);
    kit::hotkey_add(w, kit::key_code(platform::scan::ESC), search_cancel, false);
    kit::window_show(w);

    // Taken before the loop runs, since the window may already be gone when exec returns; it is
    // closed here only if this same frame is still alive.
    const uint32_t serial = w->serial;
    const int result = kit::exec(w, typing_keys);
    if (kit::frame_alive(w, serial)) kit::window_close(w);
    // show_note and typing_keys test these for null, so they must not keep pointing into a closed
    // window.
    s.window = nullptr;
    s.field = nullptr;
    kit::text_state = saved_text;
    // Shown once the box is gone, so what it covered is the new view.
    if (result == SEARCH_FOUND && s.found) show_event_at(s.found_sample);
    return 0;
}

}  // namespace shell
