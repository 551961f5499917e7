#include "shell/event_jump.h"

#include <limits>
#include <optional>

#include "core/capture_window.h"
#include "decode/event.h"
#include "kit/hotkey.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "shell/decoded_traffic.h"
#include "shell/dialogs.h"
#include "shell/window_commands.h"
#include "view/position.h"
#include "view/view_state.h"

namespace shell {

using platform::operator""_cp866;

EventJumpState event_jump_state;

void event_jump_reset() {
    event_jump_state = EventJumpState{};
}

namespace {

// The buffer's first sample in the capture: a long capture's window's, else 0.
uint64_t window_offset() {
    return core::window_is_open() ? core::capture_window.start : 0;
}

}  // namespace

void show_event_at(uint64_t sample) {
    // A long capture's event may lie in another window: that one comes first.
    if (core::window_is_open() && !show_capture_sample(sample)) return;
    const uint64_t offset = window_offset();
    const uint64_t in_buffer = sample > offset ? sample - offset : 0;
    // The buffer's samples are numbered in 16 bits; an event past them (none
    // of the analyser's own decodes has one) is shown as far as they go.
    constexpr uint64_t LAST = std::numeric_limits<uint16_t>::max();
    const uint16_t at = static_cast<uint16_t>(in_buffer < LAST ? in_buffer : LAST);
    view::set_position_slider(at);
    view::view_state.view_mark = at;
    view::print_status_number(view::MARK_COLUMN, at);
    event_jump_state = EventJumpState{true, sample, offset + view::view_state.view_start};
}

uint64_t search_position() {
    const uint64_t start = window_offset() + view::view_state.view_start;
    const EventJumpState& j = event_jump_state;
    return j.jumped && j.view_start == start && j.sample > start ? j.sample : start;
}

namespace {

void not_found() {
    message_box("Не найдено"_cp866);
}

}  // namespace

uint16_t next_event_command(kit::Frame*, kit::Control*) {
    const decode::EventList* events = current_events();
    const uint64_t from = search_position();
    bool found = false;
    uint64_t best = 0;
    if (const EventStore* store = current_store()) {
        const std::optional<uint64_t> next = store->next_start_after(from);
        found = next.has_value();
        best = next.value_or(0);
    }
    // The kept events are in the order of their starts but for those that
    // enclose others (decode/event.h): the whole list is looked at.
    if (events != nullptr) {
        for (const decode::KeptEvent& k : events->kept()) {
            const uint64_t s = k.event.start;
            if (s > from && (!found || s < best)) {
                best = s;
                found = true;
            }
        }
    }
    if (!found) {
        not_found();
        return 0;
    }
    show_event_at(best);
    return 0;
}

uint16_t previous_event_command(kit::Frame*, kit::Control*) {
    const decode::EventList* events = current_events();
    const uint64_t from = search_position();
    bool found = false;
    uint64_t best = 0;
    if (const EventStore* store = current_store()) {
        const std::optional<uint64_t> previous = store->last_start_before(from);
        found = previous.has_value();
        best = previous.value_or(0);
    }
    if (events != nullptr) {
        for (const decode::KeptEvent& k : events->kept()) {
            const uint64_t s = k.event.start;
            if (s < from && (!found || s > best)) {
                best = s;
                found = true;
            }
        }
    }
    if (!found) {
        not_found();
        return 0;
    }
    show_event_at(best);
    return 0;
}

void define_event_keys() {
    namespace scan = platform::scan;
    constexpr uint8_t F3 = scan::F1 + 2;
    // F3 whatever else is held, but Ctrl (the previous event) and left Shift
    // (the next change of channel C), which ask for more and so come first.
    kit::hotkey_add_global(kit::key_code(F3), next_event_command);
    kit::hotkey_add_global(kit::key_code(F3, platform::SHIFT_CTRL), previous_event_command);
}

}  // namespace shell
