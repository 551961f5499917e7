/*
 * Turns decoded bus events into coloured, labelled boxes and hands them to the view. The layout
 * takes events in order of their starts, gives each the first free row its protocol family
 * prefers, and then picks a colour and two texts for it. Refreshing chooses the source first: the
 * long run's store, read around the open window, or else the current event list. With a window
 * open, boxes are laid out in capture samples and only then cut and renumbered to the window. The
 * protocol, the window and the options come from shared global state, so these must be up to date
 * before a refresh.
 */
#include "shell/annotations.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/capture_window.h"
#include "decode/protocol_table.h"
#include "kit/palette.h"
#include "shell/decode_command.h"
#include "shell/decoded_traffic.h"

namespace shell {

namespace {

using decode::Direction;
using decode::Event;
using decode::EventKind;
using decode::EventRow;

// Protocols that share a row layout; rows_for is the one place that tells them apart.
enum class Family : uint8_t { bus_i2c, uart, spi, flash, onewire };

// An empty or unknown name also ends as bus_i2c, so a missing protocol still gets a valid layout.
Family family_of(std::string_view name) {
    if (name == "uart") return Family::uart;
    if (name == "spi") return Family::spi;
    if (name == "25flash") return Family::flash;
    if (name == "1wire") return Family::onewire;
    return Family::bus_i2c;  // I2C, the 24C02 on it, and the other serial memories
}

// The rows an event may go in, the first it fits in taken; -1 ends the list.
using RowChoice = std::array<int8_t, 3>;

// Rows count from 0 here, in order of preference. The caller skips any row the band does not have,
// so a list may name row 2 even for a band of two rows.
RowChoice rows_for(Family family, const Event& e) {
    switch (family) {
        case Family::uart:
        case Family::spi:
            if (e.direction == Direction::rx || e.direction == Direction::mosi) return {0, 2, -1};
            if (e.direction == Direction::tx || e.direction == Direction::miso) return {1, 2, -1};
            // An event of neither line prefers the third row but may fall back on a line's own. In
            // a band of two rows, row 2 is refused and row 0 is tried next.
            return {2, 0, 1};
        case Family::flash:
            if (e.row == EventRow::memory) return {1, 2, -1};
            if (e.row == EventRow::warnings) return {2, 0, 1};
            return {0, 2, -1};
        case Family::onewire:
            if (e.row == EventRow::bits) return {1, 2, -1};
            if (e.row == EventRow::warnings || e.kind == EventKind::crc_result) return {2, 0, 1};
            return {0, 2, -1};
        case Family::bus_i2c:
            break;
    }
    // What a memory did stays off row 0, which belongs to the bus: in a band of one row it gets no
    // box at all.
    if (e.row == EventRow::memory) return {1, 2, -1};
    return {0, 2, 1};
}

// Decides the red boxes. A CRC result is judged by its value alone, 0 meaning a mismatch; kinds
// not listed count as errors when they are cut or sit in the warnings row.
bool is_error(const Event& e) {
    switch (e.kind) {
        case EventKind::nak:
        case EventKind::parity_error:
        case EventKind::framing_error:
        case EventKind::break_condition:
        case EventKind::cut_word:
        case EventKind::warning:
            return true;
        case EventKind::crc_result:
            return e.value == 0;
        default:
            return e.cut || e.row == EventRow::warnings;
    }
}

struct Colours {
    uint8_t fill, ink;
};

// Errors are tested before the row, so a cut data byte comes out red rather than cyan.
Colours colours_of(const Event& e) {
    if (is_error(e)) return {kit::RED, kit::WHITE};
    switch (e.row) {
        case EventRow::address:
            return {e.kind == EventKind::transfer || e.kind == EventKind::select ? kit::LIGHT_GREEN
                                                                                 : kit::YELLOW,
                    kit::BLACK};
        case EventRow::data:
            return {kit::LIGHT_CYAN, kit::BLACK};
        case EventRow::memory:
            return {kit::LIGHT_MAGENTA, kit::BLACK};
        case EventRow::bits:
        // Only a good CRC result can get here from the warnings row, since is_error has already
        // claimed everything else on it. It ends up grey.
        case EventRow::warnings:
            break;
    }
    // The bus's conditions apart from its bits: a START right after the
    // setup bit is a box of its own.
    if (e.kind == EventKind::start || e.kind == EventKind::repeated_start ||
        e.kind == EventKind::stop)
        return {kit::LIGHT_GREEN, kit::BLACK};
    return {kit::LIGHT_GREY, kit::BLACK};
}

// Copies at most N - 1 characters and always terminates. The length comes from the view, so the
// text needs no terminator of its own.
template <size_t N>
void put(char (&out)[N], std::string_view text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// A value in upper-case hex, a digit for each four bits ("A5", "1FF").
std::string_view hex(uint64_t value, unsigned bits, char (&out)[20]) {
    // Rounds up to whole digits: 9 bits give (9 + 3) / 4 = 3, 8 bits give 2, and 0 bits are raised
    // to 1. Sixteen digits and the terminator fit in the 20 characters.
    const int digits = static_cast<int>(std::clamp((bits + 3) / 4, 1u, 16u));
    std::snprintf(out, sizeof out, "%0*llX", digits, static_cast<unsigned long long>(value));
    return out;
}

// The event's full and short texts, as the log would say them, shortest last.
void texts_of(const decode::KeptEvent& kept, view::AnnotationBox& box) {
    const Event& e = kept.event;
    // Zeroed, so that an event without a value or an address prints as empty text instead of
    // leftover bytes.
    char value[20] = {}, address[20] = {};
    if (e.has_value()) hex(e.value, e.value_bits, value);
    if (e.has_address()) hex(e.address, e.address_bits, address);
    char full[40] = {};
    // Only a view: it has to point at a literal, the event's text or one of the buffers here, all
    // of which last until the copy at the end.
    std::string_view brief;
    auto say = [&](const char* format, auto... args) {
        std::snprintf(full, sizeof full, format, args...);
    };
    const std::string_view text = kept.text;
    switch (e.kind) {
        case EventKind::start:
            say("%s", "S"), brief = "S";
            break;
        case EventKind::repeated_start:
            say("%s", "Sr"), brief = "S";
            break;
        case EventKind::stop:
            say("%s", "P"), brief = "P";
            break;
        case EventKind::address_read:
            say("%s R", address), brief = address;
            break;
        case EventKind::address_write:
            say("%s W", address), brief = address;
            break;
        case EventKind::ack:
            say("%s", "ACK"), brief = "A";
            break;
        case EventKind::nak:
            say("%s", "NAK"), brief = "N";
            break;
        case EventKind::frame:
        case EventKind::byte:
        case EventKind::word:
        case EventKind::data:
            // Tested first, so that the bits of an incomplete word are not shown as if they were a
            // whole value.
            if (e.cut) {
                say("cut %u bits", static_cast<unsigned>(e.value_bits)), brief = "cut";
            } else if (e.kind == EventKind::frame && e.value >= 0x20 && e.value < 0x7F) {
                say("%s '%c'", value, static_cast<char>(e.value)), brief = value;
            } else {
                say("%s", value), brief = value;
            }
            break;
        case EventKind::parity_error:
            say("%s parity!", value), brief = "PE";
            break;
        case EventKind::framing_error:
            say("%s frame!", value), brief = "FE";
            break;
        case EventKind::break_condition:
            say("%s", "BREAK"), brief = "BRK";
            break;
        case EventKind::transfer:
            say("CS %u bytes", static_cast<unsigned>(kept.bytes.size())), brief = "CS";
            break;
        case EventKind::select:
            say("%s", "CS"), brief = "CS";
            break;
        case EventKind::cut_word:
            say("cut %u bits", static_cast<unsigned>(e.value_bits)), brief = "cut";
            break;
        case EventKind::reset:
            say("%s", "RESET"), brief = "R";
            break;
        case EventKind::presence:
            say("%s", e.value != 0 ? "presence" : "none"), brief = "P";
            break;
        case EventKind::bit:
            // The order matters: the view measures its length when assigned, so full must be
            // written before brief is pointed at it.
            say("%u", static_cast<unsigned>(e.value & 1)), brief = full;
            break;
        case EventKind::rom_command:
            // The precision carries the view's length, because a string_view is not bound to end
            // in a terminator.
            say("%.*s", static_cast<int>(text.size()), text.data()), brief = value;
            break;
        case EventKind::rom_code:
            say("ROM %s", value), brief = "ROM";
            break;
        case EventKind::crc_result:
            say("%s", e.value != 0 ? "CRC ok" : "CRC!"), brief = e.value != 0 ? "ok" : "!";
            break;
        case EventKind::read:
        case EventKind::write: {
            const char letter = e.kind == EventKind::read ? 'R' : 'W';
            const char* cell = e.has_address() ? address : "--";
            // Several bytes show their count instead of a value: 8 bytes read from 10 give "R 10
            // +8", while a single one gives "R 10=55".
            if (kept.bytes.size() > 1) {
                say("%c %s +%u", letter, cell, static_cast<unsigned>(kept.bytes.size())),
                    brief = e.kind == EventKind::read ? "R" : "W";
            } else {
                say("%c %s=%s", letter, cell, value), brief = value;
            }
            break;
        }
        case EventKind::erase:
            say("ERASE %s", e.has_address() ? address : "all"), brief = "E";
            break;
        case EventKind::command:
            if (text == "word address" && e.has_address()) {
                say("addr %s", address), brief = address;
            } else if (e.has_address()) {
                say("%.*s %s", static_cast<int>(text.size()), text.data(), address),
                    brief = text.substr(0, 4);
            } else {
                say("%.*s", static_cast<int>(text.size()), text.data()), brief = text.substr(0, 4);
            }
            break;
        case EventKind::warning:
        case EventKind::status:
            say("%.*s", static_cast<int>(text.size()), text.data()), brief = "!";
            break;
    }
    // A text of leading blanks ("  5 more bytes") is centred by its letters;
    // one too long for any box is none, and the short one stands in.
    std::string_view shown = full;
    // For an empty or all-blank text the search returns npos; the minimum turns that into the
    // text's size, since removing more than the view holds is undefined.
    shown.remove_prefix(std::min(shown.find_first_not_of(' '), shown.size()));
    if (shown.size() <= view::ANNOTATION_TEXT_CHARS) put(box.text, shown);
    // Checked apart from the full text, so a box may carry both, either or neither.
    if (brief.size() <= view::ANNOTATION_SHORT_CHARS) put(box.short_text, brief);
}

}  // namespace

std::vector<view::AnnotationBox> annotation_boxes(const std::vector<decode::KeptEvent>& events,
                                                  const char* protocol_short_name, int rows) {
    const Family family = family_of(protocol_short_name != nullptr ? protocol_short_name : "");
    // Keeps every accepted row inside free_from, which has ANNOTATION_MOST_ROWS entries. A count
    // of 0 or less is laid out as one row.
    rows = std::clamp(rows, 1, view::ANNOTATION_MOST_ROWS);
    // In order of their starts (the enclosing ones come late), each row
    // filled as the events come: the first of its rows free at its start.
    std::vector<const decode::KeptEvent*> order;
    // Pointers are sorted rather than copies, so the events must stay in place until the boxes are
    // built.
    order.reserve(events.size());
    for (const decode::KeptEvent& k : events) order.push_back(&k);
    // Stable, so of two events with the same start the one listed first gets first choice of the
    // rows.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return a->event.start < b->event.start; });
    // For each row, the first sample at which it can take another box.
    std::array<uint64_t, view::ANNOTATION_MOST_ROWS> free_from{};
    std::vector<view::AnnotationBox> boxes;
    boxes.reserve(order.size());
    for (const decode::KeptEvent* k : order) {
        const Event& e = k->event;
        for (const int8_t row : rows_for(family, e)) {
            // The end sample counts as occupied. After a UART RX frame on samples 100 to 180, row
            // 0 is free from 181: an RX event starting at 180 tries row 2 and, if that is missing
            // or taken, gets no box.
            if (row < 0 || row >= rows || e.start < free_from[static_cast<size_t>(row)]) continue;
            view::AnnotationBox box;
            // Events count samples in 64 bits, boxes in 32: positions beyond the limit stick at it
            // instead of wrapping round to the beginning.
            box.first = static_cast<uint32_t>(std::min<uint64_t>(e.start, UINT32_MAX));
            // An end before the start is raised to the start, so a box covers at least one sample.
            box.last =
                static_cast<uint32_t>(std::min<uint64_t>(std::max(e.end, e.start), UINT32_MAX));
            box.row = static_cast<uint8_t>(row);
            const Colours c = colours_of(e);
            box.fill = c.fill;
            box.ink = c.ink;
            texts_of(*k, box);
            boxes.push_back(box);
            free_from[static_cast<size_t>(row)] = e.end + 1;
            break;
        }
    }
    return boxes;
}

namespace {

// A long capture's boxes (its samples) as the window shows them: those it
// holds, numbered from its first sample, cut at its edges.
std::vector<view::AnnotationBox> boxes_in_window(std::vector<view::AnnotationBox> boxes) {
    const uint64_t first = core::capture_window.start;
    const uint64_t last = first + core::WINDOW_SAMPLES - 1;
    std::vector<view::AnnotationBox> shown;
    for (view::AnnotationBox box : boxes) {
        // Both ends are inclusive, so a box touching the window by a single sample is kept.
        if (box.last < first || box.first > last) continue;
        // Clamped before the subtraction, which is unsigned and would wrap for a box that begins
        // earlier. With the window at 1000, a box from 990 to 1020 becomes 0 to 20.
        box.first = static_cast<uint32_t>(std::max<uint64_t>(box.first, first) - first);
        box.last = static_cast<uint32_t>(std::min<uint64_t>(box.last, last) - first);
        shown.push_back(box);
    }
    return shown;
}

}  // namespace

// Each path either sets a new list of boxes or clears the old one, so boxes of an earlier decode
// do not linger.
void update_annotations() {
    const decode::Protocol* protocol = decode::protocol_by_number(decoded_traffic.protocol);
    const char* short_name = protocol != nullptr ? protocol->short_name : "";
    if (const EventStore* store = current_store(); store != nullptr && core::window_is_open()) {
        // Only the window's events (and those before them, which took the
        // rows they would have) are read back from the whole run's.
        const uint64_t first = core::capture_window.start;
        const std::vector<decode::KeptEvent> near =
            store->events_near(first, first + core::WINDOW_SAMPLES - 1);
        view::set_annotation_boxes(
            boxes_in_window(annotation_boxes(near, short_name, view::annotation_band().rows)));
        return;
    }
    // Reached without a store, and also with one while no window is open.
    const decode::EventList* events = current_events();
    if (events == nullptr || events->kept().empty()) {
        view::clear_annotation_boxes();
        return;
    }
    std::vector<view::AnnotationBox> boxes =
        annotation_boxes(events->kept(), short_name, view::annotation_band().rows);
    // These events are numbered from the start of the capture, so an open window needs them
    // shifted; otherwise they go to the view as they are.
    view::set_annotation_boxes(core::window_is_open() ? boxes_in_window(std::move(boxes))
                                                      : std::move(boxes));
}

// Reads the option as it stands, so the options must be loaded before this is called.
void start_annotations() {
    view::show_annotation_rows(decode_state.options.annotations != 0);
}

// The option already holds its new value on entry; flipping it here would undo the user's choice.
// Neither parameter is used.
uint16_t annotations_toggle(kit::Frame*, kit::Control*) {
    // Kept at once, as the dialog's options are: no message when kalvero.opt
    // cannot be written, the choice stays for this run.
    decode::save_protocol_options(decode_state.options_path, decode_state.options);
    view::show_annotation_rows(decode_state.options.annotations != 0);
    return 0;
}

}  // namespace shell
