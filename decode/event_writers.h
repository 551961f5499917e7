#pragma once
// Decoded traffic for other programs: the events as CSV or as JSON Lines,
// one line an event in the order the decoder gives them (time order of their
// starts, across directions), the same fields in both, in this order:
//
//   start_sample, end_sample  the first and the last sample the event covers
//   start_time_s, end_time_s  the times of those samples in seconds from the
//                             capture's first, where its rate is known: a
//                             decimal, exact where a sample lasts a decimal
//                             fraction of a second (1 MHz: 6 fraction digits,
//                             8 MHz: 9), else with as many as tell one sample
//                             from the next (24 MHz: 8), cut off, not rounded,
//                             so a later sample never reads as earlier
//   row, kind, direction      their names (event.h: "data", "address_write",
//                             "mosi"); no direction where the bus has one
//   address                   upper-case hex, as many digits as its bits take
//                             (an I2C address "50", a flash address "001000")
//   value                     the same of the value ("A0", a 9-bit frame
//                             "1FF", a ROM code "3F000000C8CF9B28"); an event
//                             that carries several bytes (a memory read) has
//                             them here instead, in the order given, with a
//                             space between two ("4B 41 4C")
//   cut                       the end of the capture (or the bus) cut it short
//   text                      what the event says beyond its fields
//
// CSV: a header line of the field names, then a row an event (RFC 4180: a
// text with a comma, a quote or a line break is quoted, its quotes doubled;
// lines end in "\n"). What an event does not have is an empty field, the
// times too where the rate is unknown; cut is 1 or 0.
//
// JSON Lines: an object a line with the same names; what an event does not
// have is null (the times without a rate, an address, a value, a direction),
// start_sample and end_sample and the times are numbers, cut is true or
// false, the others strings. The text is a JSON string: `"` and `\` escaped,
// control characters (and DEL) as \u00XX, UTF-8 as it stands; a byte that is
// no part of a UTF-8 character as \u00XX of its value, so nothing is lost and
// every line is valid JSON.
//
// Neither writes the log's header lines (info) or a memory map: they are no
// events. The text goes into a LogSink a buffer at a time (a FileSink for a
// file); the numbers and hex are made by hand, from tables, as the log's are.
#include <cstdint>
#include <string_view>
#include <vector>

#include "decode/event.h"
#include "decode/log_sink.h"

namespace decode {

// What the two writers share: the sink, the rate and the way to the sink's
// buffer.
class EventTextWriter : public EventSink {
  public:
    // `rate_hz`: the capture's samples a second, 0 when not known.
    EventTextWriter(LogSink& out, uint64_t rate_hz);
    // Hands on what is held.
    void finish() override;

  protected:
    // Where an event's text is made: the free part of the sink's buffer, or,
    // from a sink that keeps none, a buffer of the writer's own handed on
    // with each event.
    class Line;

    // A time written last: its sample, whole seconds and samples left over,
    // and the text of the whole seconds written last, with its point.
    struct SampleTime {
        uint64_t sample = 0;
        uint64_t whole = 0;
        uint64_t rest = 0;
        uint64_t text_whole = 0;
        uint8_t text_size = 0;  // 0: none yet
        char text[32] = {};     // 20 digits and the point, and room to copy it at once
    };
    // The time of `sample` in seconds at `at` (the rate is known), from
    // `last`, which it becomes.
    char* put_time(char* at, uint64_t sample, SampleTime& last) const;

    // A name of event.h with a slot of its own, copied at once.
    static constexpr size_t NAME_BYTES = 32;
    struct Name {
        std::string_view text;
        char slot[NAME_BYTES] = {};
    };
    static char* put_name(char* at, const Name& name);
    const Name& kind_slot(EventKind kind) const {
        const auto i = static_cast<size_t>(kind);
        return i < EVENT_KIND_COUNT ? kinds_[i] : unknown_;
    }
    const Name& row_slot(EventRow row) const {
        const auto i = static_cast<size_t>(row);
        return i < EVENT_ROW_COUNT ? rows_[i] : unknown_;
    }
    const Name& direction_slot(Direction direction) const {
        const auto i = static_cast<size_t>(direction);
        return i < DIRECTION_COUNT ? directions_[i] : unknown_;
    }

    LogSink& out_;
    uint64_t rate_hz_;
    unsigned fraction_digits_ = 0;      // of a time's seconds
    uint64_t fraction_scale_ = 1;       // 10 to the power of fraction_digits_
    uint64_t fraction_multiplier_ = 0;  // fraction_scale_ / rate where exact, else 0
    SampleTime start_time_, end_time_;
    Name kinds_[EVENT_KIND_COUNT], rows_[EVENT_ROW_COUNT], directions_[DIRECTION_COUNT], unknown_;
    size_t names_bytes_ = 0;  // the longest name
    size_t fixed_room_ = 0;   // what an event but its bytes and text takes at most
    std::vector<char> own_;
};

class CsvEventWriter final : public EventTextWriter {
  public:
    CsvEventWriter(LogSink& out, uint64_t rate_hz = 0) : EventTextWriter(out, rate_hz) {}
    // The header line.
    void begin() override;
    void event(const Event& e) override;
};

class JsonLinesEventWriter final : public EventTextWriter {
  public:
    JsonLinesEventWriter(LogSink& out, uint64_t rate_hz = 0) : EventTextWriter(out, rate_hz) {}
    void event(const Event& e) override;
};

// The CSV header line, with its "\n".
std::string_view csv_event_header();

}  // namespace decode
