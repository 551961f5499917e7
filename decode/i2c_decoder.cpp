#include "decode/i2c_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "core/sample_scan.h"
#include "decode/i2c_framer.h"

namespace decode {

namespace {

static_assert(I2cFramer::SCL == 1 && I2cFramer::SDA == 2, "the planes are taken as channels A, B");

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

constexpr size_t BATCH = 64;  // blocks a call of changed_blocks
constexpr uint8_t LINES = I2cFramer::SCL | I2cFramer::SDA;

// The most one block writes, with room for a line's copy of a whole table
// entry past its end: 32 rising edges and the 8 bits held give at most 40
// bits and 4 ends of a byte's line (9 bytes each), and SDA can change while
// SCL is high at most 64 times, each a START or STOP of 7 bytes.
constexpr size_t BLOCK_ROOM = 1024;
static_assert(40 + 4 * 9 + 64 * 7 + 32 <= BLOCK_ROOM);

// Into the sink's buffer, its place in a register; the sample where an event
// starts is not kept (no line of this sink shows it).
struct BufferOut {
    static constexpr bool SAMPLES = false;
    LogSink& log;
    LogSink::Room room;

    void block_room() {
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
    LogSink& log;

    void block_room() {}
    void byte_line(const char* entry) { log.write(std::string_view(entry, BYTE_LINE)); }
    void text(std::string_view s) { log.write(s); }
    void starts_at(uint64_t sample) { log.event_at(sample); }
    void done() {}
};

// One chunk's walk over the blocks, the byte and the place in the buffer in
// registers (the steps are inlined into the loop, so nothing of them is in
// memory the copies into the buffer could overwrite).
template <class Out>
struct Walk {
    Out out;
    uint64_t bits, line_start;
    unsigned count, written;

    // One block: SCL's and SDA's planes, the lines' levels before each
    // sample, the sample of its bit 0.
    [[gnu::always_inline]] void block(uint64_t scl, uint64_t sda, uint64_t scl_before,
                                      uint64_t sda_before, uint64_t base) {
        out.block_room();
        uint64_t rises = scl & ~scl_before;
        // SDA changing while SCL is high before and after: tested before the
        // clock, and never in the sample of a rising edge.
        for (uint64_t edges = (sda ^ sda_before) & scl & scl_before; edges != 0;
             edges &= edges - 1) {
            const unsigned k = static_cast<unsigned>(std::countr_zero(edges));
            const uint64_t before = (uint64_t{1} << k) - 1;
            clock_in(rises & before, sda, base);
            rises &= ~before;
            start_or_stop(((sda >> k) & 1) != 0, base + k);
        }
        clock_in(rises, sda, base);
    }

    // The bits clocked in at the rising edges `rises` of a block.
    [[gnu::always_inline]] void clock_in(uint64_t rises, uint64_t sda, uint64_t base) {
        if (rises == 0) return;
        // A rising edge needs a low sample before it: at most 32 a block, so
        // 8 held and these fit.
        const unsigned n = core::count_bits(rises);
        if (Out::SAMPLES && count == 0)
            line_start = base + static_cast<unsigned>(std::countr_zero(rises));
        bits |= core::extract_bits(sda, rises) << count;
        count += n;
        while (count >= 9) {
            const char* line = BYTE_TEXT[bits & 0x1FF].data();
            if (written == 0) {
                // The byte's line whole, a copy of known length.
                out.starts_at(line_start);
                out.byte_line(line);
            } else {
                out.text(std::string_view(line + written, BYTE_LINE - written));
            }
            bits >>= 9;
            count -= 9;
            written = 0;
            // The next byte's first clock: rising edge n - count of the block.
            if (Out::SAMPLES && count != 0) line_start = base + core::nth_bit(rises, n - count);
        }
    }

    [[gnu::always_inline]] void start_or_stop(bool stop, uint64_t sample) {
        if (count == 0) out.starts_at(sample);
        write_pending();
        out.text(stop ? " STOP\n" : " START\n");
        bits = 0;
        count = 0;
        written = 0;
    }

    // The bits of the byte that are not in the log yet.
    [[gnu::always_inline]] void write_pending() {
        if (count == written) return;
        if (written == 0) out.starts_at(line_start);
        out.text(std::string_view(BYTE_TEXT[bits & 0xFF].data() + written, count - written));
        written = count;
    }
};

}  // namespace

void I2cDecoder::begin() {
    put(";I2C decoder\n");
}

void I2cDecoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                      uint64_t first_index) {
    if (const LogSink::Room room = log().room(BLOCK_ROOM); room.at != nullptr)
        walk(BufferOut{log(), room}, samples, count, previous, first_index);
    else
        walk(WriteOut{log()}, samples, count, previous, first_index);
}

template <class Out>
void I2cDecoder::walk(Out out, const uint8_t* samples, size_t count, uint8_t previous,
                      uint64_t first_index) {
    Walk<Out> w{out, byte_.bits, byte_.line_start, byte_.count, byte_.written};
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
        // The last part of a chunk, its bits past the samples clear (no
        // rising edge, no START or STOP).
        core::bit_planes_part(samples + at, count - at, LINES, planes);
        const uint64_t scl = planes[0], sda = planes[1];
        const uint64_t scl_before = scl << 1 | scl_top, sda_before = sda << 1 | sda_top;
        if (((scl ^ scl_before) | (sda ^ sda_before)) != 0)
            w.block(scl, sda, scl_before, sda_before, first_index + at);
    }
    w.out.block_room();
    w.write_pending();
    w.out.done();
    byte_ = Byte{w.bits, w.count, w.written, w.line_start};
}

}  // namespace decode
