/*
 * Gives the event enums their written names by table lookup, and implements two sinks: one that
 * keeps each event with its own copy of the bytes and text, and one that passes each call to a
 * first sink and then to a second.
 */
#include "decode/event.h"

#include <array>

namespace decode {

namespace {

// Read across, then down, in the enum's order. Too few names would still compile and leave empty
// ones at the end, so a new kind needs its name at the same place here.
constexpr std::array<std::string_view, EVENT_KIND_COUNT> KIND_NAMES = {
    "start",         "repeated_start",
    "stop",          "address_read",
    "address_write", "data",
    "ack",           "nak",
    "frame",         "parity_error",
    "framing_error", "break",
    "transfer",      "word",
    "cut_word",      "reset",
    "presence",      "bit",
    "byte",          "rom_command",
    "rom_code",      "crc",
    "read",          "write",
    "erase",         "command",
    "warning",       "select",
    "status",
};

constexpr std::array<std::string_view, EVENT_ROW_COUNT> ROW_NAMES = {
    "bits", "data", "address", "memory", "warnings",
};

constexpr std::array<std::string_view, DIRECTION_COUNT> DIRECTION_NAMES = {
    "", "rx", "tx", "mosi", "miso", "master", "slave",
};

// These two counts are written by hand in the header, so they are checked against the last
// enumerator; the kinds' count is computed from its own.
static_assert(static_cast<size_t>(EventRow::warnings) + 1 == EVENT_ROW_COUNT);
static_assert(static_cast<size_t>(Direction::slave) + 1 == DIRECTION_COUNT);

}  // namespace

std::string_view event_kind_name(EventKind kind) {
    const auto i = static_cast<size_t>(kind);
    return i < KIND_NAMES.size() ? KIND_NAMES[i] : std::string_view("?");
}

std::string_view event_row_name(EventRow row) {
    const auto i = static_cast<size_t>(row);
    return i < ROW_NAMES.size() ? ROW_NAMES[i] : std::string_view("?");
}

std::string_view direction_name(Direction direction) {
    const auto i = static_cast<size_t>(direction);
    return i < DIRECTION_NAMES.size() ? DIRECTION_NAMES[i] : std::string_view("?");
}

void EventList::event(const Event& e) {
    KeptEvent k{e, std::vector<uint8_t>(e.bytes.begin(), e.bytes.end()), std::string(e.text)};
    // The copied event still views the caller's bytes and text, which end with this call; they are
    // emptied here and set again in events().
    k.event.bytes = {};
    k.event.text = {};
    kept_.push_back(std::move(k));
}

std::vector<Event> EventList::events() const {
    std::vector<Event> out;
    out.reserve(kept_.size());
    for (const KeptEvent& k : kept_) {
        Event e = k.event;
        // The views point into `kept_`, so the list must outlive the result. A further event() may
        // move the kept entries, and a short text held inside its string moves with them: call
        // events() again after adding.
        e.bytes = k.bytes;
        e.text = k.text;
        out.push_back(e);
    }
    return out;
}

void EventTee::begin() {
    first_.begin();
    second_.begin();
}

void EventTee::event(const Event& e) {
    first_.event(e);
    second_.event(e);
}

void EventTee::info(std::string_view text) {
    first_.info(text);
    second_.info(text);
}

void EventTee::bit_time(double samples_per_bit) {
    first_.bit_time(samples_per_bit);
    second_.bit_time(samples_per_bit);
}

void EventTee::memory_map(const MemoryMap& map, unsigned per_line, std::string_view label) {
    first_.memory_map(map, per_line, label);
    second_.memory_map(map, per_line, label);
}

void EventTee::finish() {
    first_.finish();
    second_.finish();
}

}  // namespace decode
