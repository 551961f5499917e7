#pragma once
// The I2C bit framing both I2C decoders share: channel A is SCL, channel B is
// SDA. A change of SDA while SCL is high in the samples before and after it is
// a START (SDA now low) or a STOP (now high), and it is tested before the
// clock, so SDA falling in the same sample as SCL rises is a data bit, not a
// START. Every ninth rising edge of SCL after a START, a STOP or a completed
// byte closes a byte: eight data bits, most significant first, and the
// acknowledge bit. A START or STOP in the middle of a byte abandons it.
//
// I2cFramer takes a change at a time. I2cWalk follows the same framing 64
// samples at a time, on the bit planes of the blocks where SCL or SDA changes
// (core::changed_blocks): a dense bus changes every sample or two, and a
// step a change is most of the work. It hands what it finds to an `Out`
// inlined into its loop: the I2C log written straight into the sink's buffer
// (i2c_decoder.cpp), or the bus's events (I2cEvents below), which the I2C
// decoder hands to its sink and the 24C02 decoder reads as memory traffic.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/sample_scan.h"
#include "decode/event.h"

namespace decode {

struct I2cFramer {
    enum class Event : uint8_t { none, start, stop, bit, byte };

    uint8_t bit_count = 0;  // clock pulses since the last byte, START or STOP
    uint16_t value = 0;     // data bits gathered, most significant first

    // What the change from `previous` to `current` was. After Event::bit,
    // `last_bit` is the bit; after Event::byte, `byte_value` and `ack_bit`
    // (0: acknowledged) are set; after start and stop, `cut_bits` is the
    // number of clock pulses of the byte they abandoned (0 for none).
    uint8_t last_bit = 0;
    uint8_t byte_value = 0;
    uint8_t ack_bit = 0;
    uint8_t cut_bits = 0;
    // The sample of the first clock of the byte being gathered (or of the one
    // just closed, or cut): where its event starts. Kept when `index` is given.
    uint64_t byte_start = 0;

    Event step(uint8_t previous, uint8_t current, uint64_t index = 0) {
        const bool scl_before = (previous & SCL) != 0, scl_now = (current & SCL) != 0;
        const bool sda_before = (previous & SDA) != 0, sda_now = (current & SDA) != 0;
        if (sda_before != sda_now && scl_before && scl_now) {
            cut_bits = bit_count;
            bit_count = 0;
            value = 0;
            return sda_now ? Event::stop : Event::start;
        }
        if (scl_before == scl_now || !scl_now) return Event::none;
        last_bit = sda_now ? 1 : 0;
        if (bit_count == 0) byte_start = index;
        if (bit_count < 8) value = static_cast<uint16_t>(value + (last_bit << (7 - bit_count)));
        ++bit_count;
        if (bit_count < 9) return Event::bit;
        byte_value = static_cast<uint8_t>(value);
        ack_bit = last_bit;
        value = 0;
        bit_count = 0;
        return Event::byte;
    }

    static constexpr uint8_t SCL = 0x01;
    static constexpr uint8_t SDA = 0x02;
};

// What I2cWalk keeps between chunks: the byte being gathered.
struct I2cWalkState {
    uint64_t bits = 0;        // the first clocked in bit 0
    unsigned count = 0;       // bits gathered (0-8 between blocks)
    unsigned written = 0;     // of them already handed on (the log's digits)
    uint64_t byte_start = 0;  // the sample of its first clock (an Out that wants samples)
    uint64_t ack_at = 0;      // the ninth rise of the byte just closed ...
    bool ack_open = false;    // ... while SCL has not fallen after it (an Out of events)
};

// Whether `Out` wants the sample of each ninth rise.
template <class Out>
constexpr bool wants_ninth_rise() {
    if constexpr (requires { Out::NINTH; })
        return Out::EVENTS || Out::NINTH;
    else
        return Out::EVENTS;
}

// A byte's value from its 8 bits as clocked in (the first in bit 0).
inline uint8_t i2c_byte_value(uint64_t clocked) {
    static constexpr std::array<uint8_t, 256> VALUE = [] {
        std::array<uint8_t, 256> t{};
        for (unsigned v = 0; v < 256; ++v)
            for (unsigned k = 0; k < 8; ++k)
                t[v] = static_cast<uint8_t>(t[v] | ((v >> k) & 1) << (7 - k));
        return t;
    }();
    return VALUE[clocked & 0xFF];
}

// The blocks of one chunk, the state in registers (the steps are inlined
// into the loop, so nothing of them is in memory the copies of a log into
// its buffer could overwrite). `Out` gives:
//   SAMPLES    the byte's first clock is wanted (byte_start)
//   EVENTS     the samples of each ninth rise and of the end of its clock
//              pulse are wanted: ack_end(walk, last) is called with the
//              last sample of an acknowledge's clock pulse, the sample
//              before SCL falls (or before a START or STOP while SCL stays
//              high)
//   NINTH      (may be left out: false) the sample of each ninth rise is
//              wanted, the ends of the clock pulses not
//   block_begin()                    before a block's steps
//   byte(walk, ninth_rise)           the ninth rise closed a byte: walk.bits & 0x1FF
//                                    (ninth_rise 0 unless EVENTS or NINTH)
//   condition(walk, stop, sample)    a START or STOP; walk.count bits were gathered
//   chunk_end(walk)                  after the chunk's last block
template <class Out>
struct I2cWalk {
    Out out;
    uint64_t bits, byte_start, ack_at;
    unsigned count, written;
    bool ack_open;

    I2cWalk(Out o, const I2cWalkState& s)
        : out(o),
          bits(s.bits),
          byte_start(s.byte_start),
          ack_at(s.ack_at),
          count(s.count),
          written(s.written),
          ack_open(s.ack_open) {}
    I2cWalkState state() const { return {bits, count, written, byte_start, ack_at, ack_open}; }

    // One block: SCL's and SDA's planes, the lines' levels before each
    // sample, the sample of its bit 0.
    [[gnu::always_inline]] void block(uint64_t scl, uint64_t sda, uint64_t scl_before,
                                      uint64_t sda_before, uint64_t base) {
        out.block_begin();
        uint64_t rises = scl & ~scl_before;
        // SDA changing while SCL is high before and after: tested before the
        // clock, and never in the sample of a rising edge.
        const uint64_t conditions = (sda ^ sda_before) & scl & scl_before;
        // What ends an acknowledge's clock pulse: SCL falling, or a START or
        // STOP while it is still high.
        uint64_t closes = 0;
        if constexpr (Out::EVENTS) {
            closes = (scl_before & ~scl) | conditions;
            if (ack_open && closes != 0) {
                ack_open = false;
                out.ack_end(*this, base + static_cast<unsigned>(std::countr_zero(closes)) - 1);
            }
        }
        for (uint64_t edges = conditions; edges != 0; edges &= edges - 1) {
            const unsigned k = static_cast<unsigned>(std::countr_zero(edges));
            const uint64_t before = (uint64_t{1} << k) - 1;
            clock_in(rises & before, sda, base, closes);
            rises &= ~before;
            out.condition(*this, ((sda >> k) & 1) != 0, base + k);
            bits = 0;
            count = 0;
            written = 0;
        }
        clock_in(rises, sda, base, closes);
    }

    // The bits clocked in at the rising edges `rises` of a block.
    [[gnu::always_inline]] void clock_in(uint64_t rises, uint64_t sda, uint64_t base,
                                         uint64_t closes) {
        if (rises == 0) return;
        // A rising edge needs a low sample before it: at most 32 a block, so
        // 8 held and these fit.
        const unsigned n = core::count_bits(rises);
        if (Out::SAMPLES && count == 0)
            byte_start = base + static_cast<unsigned>(std::countr_zero(rises));
        bits |= core::extract_bits(sda, rises) << count;
        count += n;
        while (count >= 9) {
            count -= 9;
            if constexpr (Out::EVENTS) {
                // The ninth rise: rising edge n - count - 1 of the block.
                const unsigned p = core::nth_bit(rises, n - count - 1);
                ack_at = base + p;
                out.byte(*this, ack_at);
                const uint64_t after = closes & ~((uint64_t{2} << p) - 1);
                if (after != 0) {
                    out.ack_end(*this, base + static_cast<unsigned>(std::countr_zero(after)) - 1);
                } else {
                    ack_open = true;
                }
            } else if constexpr (wants_ninth_rise<Out>()) {
                out.byte(*this, base + core::nth_bit(rises, n - count - 1));
            } else {
                out.byte(*this, 0);
            }
            bits >>= 9;
            written = 0;
            // The next byte's first clock: rising edge n - count of the block.
            if (Out::SAMPLES && count != 0) byte_start = base + core::nth_bit(rises, n - count);
        }
    }
};

// The chunk's blocks with a change of SCL or SDA through `out`, from `state`
// (kept there after it): what a change-by-change walk with I2cFramer finds.
template <class Out>
void i2c_walk(Out out, I2cWalkState& state, const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) {
    constexpr size_t BATCH = 64;  // blocks a call of changed_blocks
    constexpr uint8_t LINES = I2cFramer::SCL | I2cFramer::SDA;
    static_assert(I2cFramer::SCL == 1 && I2cFramer::SDA == 2,
                  "the planes are taken as channels A, B");
    I2cWalk<Out> w(out, state);
    uint32_t changed[BATCH];
    uint64_t planes[2 * BATCH];
    // The levels before the next block: those of the last block that changed.
    uint64_t scl_top = previous & I2cFramer::SCL, sda_top = (previous & I2cFramer::SDA) >> 1;
    uint8_t before = previous;
    size_t at = 0;
    while (count - at >= core::CHANGE_BLOCK) {
        const size_t blocks = std::min((count - at) / core::CHANGE_BLOCK, BATCH);
        uint8_t differ = 0;
        const size_t n = core::changed_blocks(samples + at, before, blocks, LINES, LINES, changed,
                                              planes, differ);
        for (size_t j = 0; j < n; ++j) {
            const uint64_t scl = planes[2 * j], sda = planes[2 * j + 1];
            w.block(scl, sda, scl << 1 | scl_top, sda << 1 | sda_top,
                    first_index + at + changed[j] * core::CHANGE_BLOCK);
            scl_top = scl >> 63;
            sda_top = sda >> 63;
        }
        at += blocks * core::CHANGE_BLOCK;
        before = samples[at - 1];
    }
    if (at < count) {
        // The last part of a chunk.
        core::bit_planes_part(samples + at, count - at, LINES, planes);
        const size_t part = count - at;
        uint64_t scl = planes[0], sda = planes[1];
        // Past the samples both lines stay as they are in the last: no edge
        // there, and no fall to end an acknowledge's clock.
        const uint64_t past = ~((uint64_t{1} << part) - 1);
        if (((scl >> (part - 1)) & 1) != 0) scl |= past;
        if (((sda >> (part - 1)) & 1) != 0) sda |= past;
        const uint64_t scl_before = scl << 1 | scl_top, sda_before = sda << 1 | sda_top;
        if (((scl ^ scl_before) | (sda ^ sda_before)) != 0)
            w.block(scl, sda, scl_before, sda_before, first_index + at);
    }
    w.out.chunk_end(w);
    state = w.state();
}

// The bus's events from I2cWalk, handed to `Handler`:
//   bus(event)           a START, repeated START, STOP, the bit that sets a
//                        condition up, a byte cut short, an ACK or NAK
//   byte(event, acked)   an address or a data byte, its acknowledge to follow
// A byte runs from its first SCL rise to the sample before its ninth (the
// acknowledge's); the acknowledge from that rise to the last sample of its
// clock pulse (see I2cWalk). A START or STOP is the one sample SDA changes in.
// One clocked bit before a START or STOP is the SCL rise that sets it up (1
// before a START, 0 before a STOP): a `bit` event from that rise to the
// sample before the condition; two or more are a byte cut short, a data event
// marked cut with the bits it had (value_bits of them, most significant
// first). The first byte after a START is the address (7 bits and R/W); the
// bytes after it are written by the master or read from the slave, and an
// acknowledge is the receiver's. Bytes with no address before them (a
// capture that began inside a transfer, traffic after a STOP) have no
// direction.
struct I2cBusState {
    bool in_transfer = false;  // a START not yet followed by a STOP
    bool expect_address = false;
    Direction data = Direction::none;   // who drives the data bytes
    Direction acker = Direction::none;  // who acknowledges the byte being closed
    bool nak = false;                   // the byte being closed was not acknowledged
};

template <class Handler>
struct I2cEvents {
    static constexpr bool SAMPLES = true;
    static constexpr bool EVENTS = true;
    Handler* handler;
    I2cBusState* bus;

    static uint64_t msb_first(uint64_t bits, unsigned count) {
        uint64_t v = 0;
        for (unsigned k = 0; k < count; ++k) v = v << 1 | ((bits >> k) & 1);
        return v;
    }

    void block_begin() {}

    template <class W>
    [[gnu::always_inline]] void byte(const W& w, uint64_t ninth_rise) {
        const unsigned value = i2c_byte_value(w.bits);
        const bool acked = ((w.bits >> 8) & 1) == 0;
        Event e;
        e.start = w.byte_start;
        e.end = ninth_rise - 1;
        e.value = value;
        e.value_bits = 8;
        if (bus->expect_address) {
            bus->expect_address = false;
            const bool read = (value & 1) != 0;
            e.kind = read ? EventKind::address_read : EventKind::address_write;
            e.row = EventRow::address;
            e.direction = Direction::master;
            e.address = value >> 1;
            e.address_bits = 7;
            bus->data = read ? Direction::slave : Direction::master;
            bus->acker = Direction::slave;
        } else {
            e.kind = EventKind::data;
            e.row = EventRow::data;
            e.direction = bus->data;
            bus->acker = bus->data == Direction::master  ? Direction::slave
                         : bus->data == Direction::slave ? Direction::master
                                                         : Direction::none;
        }
        bus->nak = !acked;
        handler->byte(e, acked);
    }

    template <class W>
    [[gnu::always_inline]] void ack_end(const W& w, uint64_t last, bool cut = false) {
        Event e;
        e.start = w.ack_at;
        e.end = last;
        e.cut = cut;
        e.kind = bus->nak ? EventKind::nak : EventKind::ack;
        e.row = EventRow::bits;
        e.direction = bus->acker;
        handler->bus(e);
    }

    // The bits a START or STOP (or the capture's end, `at_end`) found
    // gathered, up to `last`.
    template <class W>
    void gathered(const W& w, uint64_t last, bool at_end) {
        if (w.count == 0) return;
        Event e;
        e.start = w.byte_start;
        e.end = last;
        e.value = msb_first(w.bits, w.count);
        e.value_bits = static_cast<uint8_t>(w.count);
        if (w.count == 1 && !at_end) {
            e.kind = EventKind::bit;
            e.row = EventRow::bits;
            e.direction = Direction::master;
        } else {
            e.kind = EventKind::data;
            e.row = EventRow::data;
            e.direction = bus->expect_address ? Direction::master : bus->data;
            e.cut = true;
        }
        handler->bus(e);
    }

    template <class W>
    void condition(const W& w, bool stop, uint64_t sample) {
        gathered(w, sample - 1, false);
        Event e;
        e.start = e.end = sample;
        e.row = EventRow::bits;
        e.direction = Direction::master;
        if (stop) {
            e.kind = EventKind::stop;
            bus->in_transfer = false;
            bus->expect_address = false;
            bus->data = Direction::none;
        } else {
            e.kind = bus->in_transfer ? EventKind::repeated_start : EventKind::start;
            bus->in_transfer = true;
            bus->expect_address = true;
        }
        handler->bus(e);
    }

    template <class W>
    void chunk_end(const W&) {}

    // The capture has ended at `last`: an acknowledge whose clock is still
    // high and the bits of a byte not closed, cut there.
    void finish(I2cWalkState& state, uint64_t last) {
        I2cWalk<I2cEvents> w(*this, state);
        if (w.ack_open) ack_end(w, last, true);
        gathered(w, last, true);
        state = I2cWalkState{};
    }
};

}  // namespace decode
