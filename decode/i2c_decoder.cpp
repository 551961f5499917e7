#include "decode/i2c_decoder.h"

#include <array>
#include <cstring>
#include <string_view>

namespace decode {

namespace {

// A byte's line, "dddddddd a [HH]H\n", for the 9 bits of a byte gathered
// first-clocked in bit 0 (the acknowledge in bit 8): read from the table, not
// put together in the loop (a line built on the stack and copied at once
// waits for its stores).
constexpr size_t BYTE_LINE = 17;
constexpr auto BYTE_TEXT = [] {
    constexpr char HEX[] = "0123456789ABCDEF";
    std::array<std::array<char, 32>, 512> t{};
    for (unsigned v = 0; v < 512; ++v) {
        unsigned value = 0;
        for (unsigned k = 0; k < 8; ++k) {
            t[v][k] = static_cast<char>('0' + ((v >> k) & 1));
            value |= ((v >> k) & 1) << (7 - k);
        }
        const char tail[] = {' ',
                             static_cast<char>('0' + (v >> 8)),
                             ' ',
                             '[',
                             HEX[value >> 4],
                             HEX[value & 0xF],
                             'H',
                             ']',
                             '\n'};
        for (unsigned k = 0; k < sizeof tail; ++k) t[v][8 + k] = tail[k];
    }
    return t;
}();

constexpr std::string_view START_TEXT = " START\n", STOP_TEXT = " STOP\n";

// The most one block writes, with room for a line's copy of a whole table
// entry past its end: 32 rising edges and the 8 bits held give at most 40
// bits and 4 ends of a byte's line (9 bytes each), and SDA can change while
// SCL is high at most 64 times, each a START or STOP of 7 bytes.
constexpr size_t BLOCK_ROOM = 1024;
static_assert(40 + 4 * 9 + 64 * 7 + 32 <= BLOCK_ROOM);

// The log writer's lines for I2cWalk, where the decoder's sink is the
// writer: the same text its events give, from the walk's bits with no event
// built. Into the sink's buffer, its place in a register; the sample where
// an event starts is not kept (no line of this sink shows it).
struct BufferOut {
    static constexpr bool SAMPLES = false;
    static constexpr bool EVENTS = false;
    LogSink& log;
    LogSink::Room room;

    void block_begin() {
        if (static_cast<size_t>(room.end - room.at) < BLOCK_ROOM) {
            log.wrote(room.at);
            room = log.room(BLOCK_ROOM);
        }
    }
    void byte_line(const char* entry) {
        std::memcpy(room.at, entry, 32);
        room.at += BYTE_LINE;
    }
    void text(std::string_view s) {
        std::memcpy(room.at, s.data(), s.size());
        room.at += s.size();
    }
    void starts_at(uint64_t) {}
    void done() { log.wrote(room.at); }
};

// A write at a time, each line with the sample where its event starts.
struct WriteOut {
    static constexpr bool SAMPLES = true;
    static constexpr bool EVENTS = false;
    LogSink& log;

    void block_begin() {}
    void byte_line(const char* entry) { log.write(std::string_view(entry, BYTE_LINE)); }
    void text(std::string_view s) { log.write(s); }
    void starts_at(uint64_t sample) { log.event_at(sample); }
    void done() {}
};

// The walk's facts as the log's text, through one of the two above.
template <class To>
struct LogOut : To {
    template <class W>
    [[gnu::always_inline]] void byte(W& w, uint64_t) {
        const char* line = BYTE_TEXT[w.bits & 0x1FF].data();
        if (w.written == 0) {
            // The byte's line whole, a copy of known length.
            this->starts_at(w.byte_start);
            this->byte_line(line);
        } else {
            this->text(std::string_view(line + w.written, BYTE_LINE - w.written));
        }
    }
    template <class W>
    [[gnu::always_inline]] void condition(W& w, bool stop, uint64_t sample) {
        if (w.count == 0) this->starts_at(sample);
        pending(w);
        this->text(stop ? STOP_TEXT : START_TEXT);
    }
    template <class W>
    void ack_end(W&, uint64_t) {}
    // The bits of the byte that are not in the log yet.
    template <class W>
    [[gnu::always_inline]] void pending(W& w) {
        if (w.count == w.written) return;
        if (w.written == 0) this->starts_at(w.byte_start);
        this->text(
            std::string_view(BYTE_TEXT[w.bits & 0xFF].data() + w.written, w.count - w.written));
        w.written = w.count;
    }
    template <class W>
    void chunk_end(W& w) {
        this->block_begin();
        pending(w);
        this->done();
    }
};

// The bus's events to the decoder's sink, those of the kinds it wants.
struct ToSink {
    EventSink& sink;
    uint64_t wanted = sink.wanted_kinds();
    bool wants(const Event& e) const { return (wanted >> static_cast<unsigned>(e.kind)) & 1; }
    void bus(const Event& e) {
        if (wants(e)) sink.event(e);
    }
    void byte(const Event& e, bool) {
        if (wants(e)) sink.event(e);
    }
};

// A byte's 8 bits most significant first as the table's index (first clocked in bit 0).
unsigned clocked_order(uint64_t value) {
    unsigned bits = 0;
    for (unsigned k = 0; k < 8; ++k) bits |= static_cast<unsigned>((value >> (7 - k)) & 1) << k;
    return bits;
}

}  // namespace

void I2cLogWriter::begin() {
    log_.write(";I2C decoder\n");
}

void I2cLogWriter::event(const Event& e) {
    switch (e.kind) {
        case EventKind::address_read:
        case EventKind::address_write:
        case EventKind::data:
            if (!e.cut) {
                // Its line comes with the acknowledge.
                holding_ = true;
                held_bits_ = clocked_order(e.value);
                held_start_ = e.start;
                break;
            }
            // The digits a byte had when a START, STOP or the end cut it.
            log_.event_at(e.start);
            for (unsigned k = e.value_bits; k-- > 0;) log_.write((e.value >> k) & 1 ? "1" : "0");
            break;
        case EventKind::bit:
            log_.event_at(e.start);
            log_.write(e.value != 0 ? "1" : "0");
            break;
        case EventKind::ack:
        case EventKind::nak:
            if (!holding_) break;
            holding_ = false;
            log_.event_at(held_start_);
            log_.write(std::string_view(
                BYTE_TEXT[held_bits_ | (e.kind == EventKind::nak ? 0x100u : 0u)].data(),
                BYTE_LINE));
            break;
        case EventKind::start:
        case EventKind::repeated_start:
            log_.event_at(e.start);
            log_.write(START_TEXT);
            break;
        case EventKind::stop:
            log_.event_at(e.start);
            log_.write(STOP_TEXT);
            break;
        default:
            break;
    }
}

void I2cLogWriter::finish() {
    log_.flush();
}

I2cDecoder::I2cDecoder(EventSink& out)
    : Decoder(out), log_writer_(dynamic_cast<I2cLogWriter*>(&out)) {}

I2cDecoder::I2cDecoder(LogSink& log) : I2cDecoder(std::make_unique<I2cLogWriter>(log)) {}

I2cDecoder::I2cDecoder(std::unique_ptr<I2cLogWriter> writer)
    : Decoder(*writer), log_writer_(writer.get()) {
    adopt(std::move(writer));
}

void I2cDecoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                      uint64_t first_index) {
    if (log_writer_ == nullptr) {
        ToSink to{out()};
        i2c_walk(I2cEvents<ToSink>{&to, &bus_}, walk_, samples, count, previous, first_index);
        return;
    }
    LogSink& log = log_writer_->log();
    if (const LogSink::Room room = log.room(BLOCK_ROOM); room.at != nullptr)
        i2c_walk(LogOut<BufferOut>{{log, room}}, walk_, samples, count, previous, first_index);
    else
        i2c_walk(LogOut<WriteOut>{{log}}, walk_, samples, count, previous, first_index);
}

// The log has had every digit after each chunk; the events of what the end
// cut are still to come.
void I2cDecoder::on_finish() {
    if (log_writer_ != nullptr || samples_seen() == 0) return;
    ToSink to{out()};
    I2cEvents<ToSink>{&to, &bus_}.finish(walk_, samples_seen() - 1);
}

}  // namespace decode

namespace decode {

namespace {

std::unique_ptr<Decoder> make_i2c_events(EventSink& out, const ProtocolOptions&) {
    return std::make_unique<I2cDecoder>(out);
}

std::unique_ptr<EventSink> make_i2c_log(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<I2cLogWriter>(log);
}

std::unique_ptr<Decoder> make_i2c(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<I2cDecoder>(log);
}

constexpr EventRow I2C_ROWS[] = {EventRow::bits, EventRow::address, EventRow::data};

constexpr Direction MATCH_DIRECTIONS[] = {Direction::master, Direction::slave};

constexpr EventKind MATCH_KINDS[] = {EventKind::start,
                                     EventKind::repeated_start,
                                     EventKind::stop,
                                     EventKind::address_read,
                                     EventKind::address_write,
                                     EventKind::data,
                                     EventKind::ack,
                                     EventKind::nak,
                                     EventKind::bit};

}  // namespace

const DecoderTable I2C_TABLE = {
    .menu_name = "I2C",
    .short_name = "i2c",
    .make_events = make_i2c_events,
    .make_log = make_i2c_log,
    .make = make_i2c,
    .lines = {"SCL", "SDA"},
    .memory_map = false,
    .event_rows = I2C_ROWS,
    .match = {.address_bits = 7,
              .value_bits = 8,
              .directions = MATCH_DIRECTIONS,
              .kinds = MATCH_KINDS},
};

}  // namespace decode
