/*
 * Turns the bytes a SpiFramer cuts from the samples into flash commands, events and a model of the
 * chip's memory. The framer calls back select() when CS falls, word() for each whole byte and
 * deselect() when CS rises; other_word() reads the command, address and answers, while a read's
 * data takes a short path to read_data(). Programs, erases and latch or address mode changes wait
 * for deselect(), which hands a complete command to execute(). The write enable latch, address
 * width, part size and map outlive a transfer; the rest is reset by select(). The protocol table's
 * row and its size option close the code.
 */
#include "decode/spi_flash_25.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "decode/protocol_options.h"
#include "decode/spi_memory_log.h"
#include "platform/text.h"

namespace decode {

namespace {

constexpr unsigned MAP_PER_LINE = 4;

using Kind = SpiFlashKind;

// The commands the 25-series parts share, and a few of one maker's.
constexpr SpiFlashCommand COMMANDS[] = {
    {0x03, "READ", Kind::read, 0, 0, true},
    {0x0B, "FAST READ", Kind::read, 1, 0, true},
    {0x5A, "RDSFDP", Kind::read, 1, 0, false},
    {0x3B, "DREAD", Kind::multi_read, 1, 0, true},
    {0x6B, "QREAD", Kind::multi_read, 1, 0, true},
    {0xBB, "2READ", Kind::multi, 0, 0, true},
    {0xEB, "4READ", Kind::multi, 0, 0, true},
    {0x38, "4PP", Kind::multi, 0, 0, true},
    {0x02, "PP", Kind::program, 0, 0, true},
    {0x20, "SE", Kind::erase, 0, 4096, true},
    {0x52, "BE32", Kind::erase, 0, 32768, true},
    {0xD8, "BE", Kind::erase, 0, 65536, true},
    {0xC7, "CE", Kind::chip_erase, 0, 0, true},
    {0x60, "CE", Kind::chip_erase, 0, 0, true},
    {0x06, "WREN", Kind::enable, 0, 0, false},
    {0x04, "WRDI", Kind::disable, 0, 0, false},
    {0x05, "RDSR", Kind::status, 0, 0, false},
    {0x35, "RDSR2", Kind::status, 0, 0, false},
    {0x15, "RDCR", Kind::status, 0, 0, false},
    {0x01, "WRSR", Kind::write_status, 0, 0, false},
    {0x9F, "RDID", Kind::rdid, 0, 0, false},
    {0xAB, "RES", Kind::res, 0, 0, false},
    {0x90, "REMS", Kind::rems, 0, 0, false},
    {0xB9, "DP", Kind::simple, 0, 0, false},
    {0x66, "RSTEN", Kind::simple, 0, 0, false},
    {0x99, "RST", Kind::simple, 0, 0, false},
    {0xB7, "EN4B", Kind::four_byte_on, 0, 0, false},
    {0xE9, "EX4B", Kind::four_byte_off, 0, 0, false},
};

// A linear search, run once a transfer by the decoder. The result points into the constant table,
// so command_ may keep it for the whole transfer; null means an unknown code, which callers must
// test for.
const SpiFlashCommand* find_command(uint8_t code) {
    for (const SpiFlashCommand& e : COMMANDS)
        if (e.code == code) return &e;
    return nullptr;
}

// The kinds whose address other_word() collects from MOSI alone. Kind::multi is left out because
// its address goes on several lines, so such a command is logged by name at once.
bool has_address(Kind k) {
    return k == Kind::read || k == Kind::multi_read || k == Kind::program || k == Kind::erase ||
           k == Kind::rems;
}

// The kinds the write enable latch gates. deselect() uses the same set for a second rule: these
// are dropped when CS rises inside a byte.
bool needs_latch(Kind k) {
    return k == Kind::program || k == Kind::erase || k == Kind::chip_erase ||
           k == Kind::write_status;
}

}  // namespace

namespace {

// The commands whose values (the status register's) follow on their line.
bool reads_status(uint8_t code) {
    // WRSR counts too: its values are written, not read, but they belong on the command's line
    // just the same.
    const SpiFlashCommand* c = find_command(code);
    return c != nullptr && (c->kind == Kind::status || c->kind == Kind::write_status);
}

}  // namespace

std::unique_ptr<EventSink> make_spi_flash_log(LogSink& log, const SpiFlash25Options&) {
    return std::make_unique<SpiMemoryLogWriter>(log, ";25xx Flash decoder\n", reads_status);
}

// The cast is done once here, so that the code run for each byte need only test a pointer to know
// whether the sink is the log.
SpiFlash25Decoder::SpiFlash25Decoder(EventSink& out, const SpiFlash25Options& options)
    : Decoder(out),
      options_(options),
      log_writer_(dynamic_cast<SpiMemoryLogWriter*>(&out)),
      map_(MemoryMap::MAX_CELLS, 2) {
    // Sizes that are no power of two, or past what three address bytes reach,
    // are not those of a 25-series part.
    const uint32_t s = options_.size_bytes;
    // mask() wraps addresses with size_ - 1, which works only for a power of two. 3 MiB fails:
    // 0x300000 & 0x2FFFFF is 0x200000, not 0, so size_ keeps DEFAULT_SIZE and begin() says so.
    if (s != 0 && s <= MemoryMap::MAX_CELLS && (s & (s - 1)) == 0) size_ = s;
    map_.resize(size_);
}

SpiFlash25Decoder::SpiFlash25Decoder(LogSink& log, const SpiFlash25Options& options)
    : SpiFlash25Decoder(make_spi_flash_log(log, options), options) {}

SpiFlash25Decoder::SpiFlash25Decoder(std::unique_ptr<EventSink> writer,
                                     const SpiFlash25Options& options)
    : SpiFlash25Decoder(*writer, options) {
    // Ownership is taken last, once the base exists. Moving the pointer doesn't move the writer,
    // so the sink reference and log_writer_ set by the delegated constructor stay valid.
    adopt(std::move(writer));
}

// The qualified name makes this a direct call instead of a virtual one. A class derived from
// SpiMemoryLogWriter that overrides event() would therefore be bypassed here.
void SpiFlash25Decoder::emit_here(const Event& e) {
    if (log_writer_ != nullptr)
        log_writer_->SpiMemoryLogWriter::event(e);
    else
        emit(e);
}

void SpiFlash25Decoder::say(EventKind kind, EventRow row, uint64_t start, uint64_t end,
                            std::string_view text) {
    Event e;
    e.start = start;
    e.end = end;
    e.kind = kind;
    e.row = row;
    e.text = text;
    emit_here(e);
}

void SpiFlash25Decoder::begin() {
    const uint32_t s = options_.size_bytes;
    // Reports a given size the constructor turned down, with the one used in its place; 0 means
    // none was given and needs no note.
    if (s != 0 && s != size_) {
        char text[64];
        std::snprintf(text, sizeof text, "; size %u? using %u\n", s, size_);
        info(text);
    }
    framer_.setup(0, false, 8, SpiCs::low);
}

void SpiFlash25Decoder::first_sample(uint8_t sample) {
    framer_.first_sample(sample);
    // With CS already low at the first sample there is no falling edge to open the transfer, so it
    // is opened here. The first byte framed then counts as the command.
    if (framer_.selected()) select(0, (sample & SpiFramer::SCK) != 0);
}

void SpiFlash25Decoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                             uint64_t first_index) {
    framer_.scan(samples, count, previous, first_index, *this);
}

// four_byte_ changes only in execute(), when CS rises, so the width is constant within a transfer
// and the byte counts compared with it stay consistent.
unsigned SpiFlash25Decoder::address_bytes() const {
    return four_byte_ ? 4 : 3;
}

// Clears what belongs to one transfer. page_ and id_ keep old bytes: page_set_ tells which page
// bytes are new, and the byte count tells when the ID is.
void SpiFlash25Decoder::select(uint64_t, bool) {
    in_transfer_ = true;
    read_data_at_ = NO_READ;
    command_ = nullptr;
    bytes_ = 0;
    address_ = 0;
    offset_ = 0;
    refused_ = false;
    piece_bytes_ = 0;
    std::memset(page_set_, 0, sizeof page_set_);
}

// The command's line: its code, its address where it has one.
void SpiFlash25Decoder::command_line(std::string_view text, bool cut) {
    Event e;
    e.start = command_at_;
    e.end = command_end_;
    e.kind = EventKind::command;
    e.row = EventRow::address;
    e.cut = cut;
    e.value = code_;
    e.value_bits = 8;
    // bytes_ includes the command byte, so a 3-byte address is whole from bytes_ = 4. A command
    // cut earlier gets its line without an address.
    if (command_ != nullptr && has_address(command_->kind) && bytes_ > address_bytes()) {
        e.address = address_;
        e.address_bits = static_cast<uint8_t>(8 * address_bytes());
    }
    // The same counting guards id_, which may hold an earlier answer: RDID needs the command and 3
    // bytes, RES the command, 3 dummies and the signature.
    if (command_ != nullptr && command_->kind == Kind::rdid && bytes_ >= 4) e.bytes = id_;
    if (command_ != nullptr && command_->kind == Kind::res && bytes_ >= 5) e.bytes = {id_, 1};
    e.text = text;
    emit_here(e);
}

// The log needs only the value and its start, so no Event is built for it; other sinks get the
// full event with direction and end.
inline void SpiFlash25Decoder::data(uint8_t value, Direction direction, const SpiWord& w) {
    if (log_writer_ != nullptr) {
        log_writer_->data_byte(value, w.start);
        return;
    }
    data_event(value, direction, w);
}

void SpiFlash25Decoder::data_event(uint8_t value, Direction direction, const SpiWord& w) {
    Event e;
    e.start = w.start;
    e.end = w.end;
    e.kind = EventKind::data;
    e.row = EventRow::data;
    e.direction = direction;
    e.value = value;
    e.value_bits = 8;
    emit_here(e);
}

// A byte of a READ's or FAST READ's data: most of what a busy bus carries.
inline void SpiFlash25Decoder::read_data(uint8_t miso, const SpiWord& w) {
    // The sum is made in 64 bits, then wrapped at the part's size as a sequential read does: in 2
    // MiB, 1FFFFF + 1 = 200000 becomes cell 0.
    const unsigned a = mask(uint64_t{address_} + offset_);
    ++offset_;
    // RDSFDP's bytes come from a table outside the array, so they are shown as data but must not
    // reach the map or a read event.
    if (command_->memory) {
        map_.read(a, miso, w.last);
        // A full piece is sent only when another byte arrives. A read of exactly READ_PIECE bytes
        // thus stays one piece, and deselect() can end it at CS rising.
        if (piece_bytes_ == READ_PIECE) read_piece(false);
        if (piece_bytes_ == 0) {
            piece_address_ = a;
            // offset_ has already been raised, so 1 marks the read's first byte, whose piece
            // starts at the command byte.
            piece_at_ = offset_ == 1 ? command_at_ : w.start;
        }
        piece_[piece_bytes_++] = miso;
        piece_end_ = w.end;
    }
    data(miso, Direction::miso, w);
}

inline void SpiFlash25Decoder::word(const SpiWord& w) {
    // n is the byte's index, the command being 0; bytes_ is already n + 1 in everything called
    // from here. For all but reads read_data_at_ is NO_READ, so the test below fails and
    // other_word() gets the byte.
    const uint64_t n = bytes_++;
    last_end_ = w.end;
    if (n >= read_data_at_) {
        read_data(static_cast<uint8_t>(w.miso), w);
        return;
    }
    other_word(w, n);
}

void SpiFlash25Decoder::other_word(const SpiWord& w, uint64_t n) {
    const uint8_t mosi = static_cast<uint8_t>(w.mosi), miso = static_cast<uint8_t>(w.miso);
    char text[64];
    if (n == 0) {
        command_at_ = w.start;
        command_end_ = w.end;
        code_ = mosi;
        command_ = find_command(mosi);
        if (command_ == nullptr) {
            std::snprintf(text, sizeof text, "CMD %02X unknown", mosi);
            command_line(text);
            return;
        }
        const Kind k = command_->kind;
        // The index of the first data byte: 3 + 0 + 1 = 4 for READ with a 3-byte address, 3 + 1 +
        // 1 = 5 for FAST READ, one more of each in 4-byte mode.
        if (k == Kind::read) read_data_at_ = address_bytes() + command_->dummy + 1;
        if (k == Kind::status) command_line(command_->name);
        // Only a latch known to be off refuses. While it is unknown, a WREN may have come before
        // the capture began, so the command is taken as accepted.
        if (needs_latch(k) && latch_ == Latch::off) refused_ = true;
        // The kinds left out here get their line later: those with an address once it is whole,
        // RDID and RES with their answer, WRSR at its first value or, without one, in deselect().
        // RDSR has just had its own.
        if (!has_address(k) && k != Kind::status && k != Kind::rdid && k != Kind::res &&
            k != Kind::write_status) {
            std::snprintf(text, sizeof text, "%s%s", command_->name, refused_ ? " no WREN!" : "");
            command_line(text);
        }
        return;
    }
    // Kept for the "more bytes" warnings, which deselect() starts at the byte after the command.
    if (n == 1) second_at_ = w.start;
    // An unknown command's further bytes are only counted, in bytes_, for deselect() to report.
    if (command_ == nullptr) return;
    const Kind k = command_->kind;
    const unsigned abytes = address_bytes();
    if (has_address(k) && n <= abytes) {
        // The address comes high byte first: 00, 10, 00 gives 001000.
        address_ = address_ << 8 | mosi;
        if (n == abytes) address_complete(w.end);
        return;
    }
    switch (k) {
        case Kind::read:
        case Kind::multi_read: {
            if (n <= abytes + command_->dummy) return;
            if (k == Kind::multi_read) {
                ++offset_;
                return;
            }
            read_data(miso, w);
            return;
        }
        case Kind::program: {
            // A program wraps inside its page: from 0010FE the third byte lands at page position
            // 0, not at 001100. Bytes past a page's worth overwrite earlier ones, and nothing
            // reaches the map before execute().
            const unsigned in_page = (address_ + offset_) % PAGE_BYTES;
            page_[in_page] = mosi;
            page_set_[in_page] = true;
            ++offset_;
            data(mosi, Direction::mosi, w);
            return;
        }
        case Kind::status:
            data(miso, Direction::miso, w);
            return;
        case Kind::write_status:
            // The command's line must precede its first value, as the values follow on it.
            if (n == 1) command_line("WRSR");
            data(mosi, Direction::mosi, w);
            return;
        case Kind::rdid:
            if (n <= 3) id_[n - 1] = miso;
            if (n == 3) {
                const uint8_t capacity = id_[2];
                const int head =
                    std::snprintf(text, sizeof text, "RDID %02X %02X %02X", id_[0], id_[1], id_[2]);
                // The capacity byte is the power of two of the size: 0x15 is 21, so 1 << 21 = 2
                // MiB; 0x13 gives 512 KiB. Outside 10-24, as with FF from a silent bus, the ID is
                // shown without a size and size_ is kept.
                if (capacity >= 10 && capacity <= 24) {
                    const uint32_t size = 1u << capacity;
                    if (size >= (1u << 20)) {
                        std::snprintf(text + head, sizeof text - head, ": %u MiB", size >> 20);
                    } else {
                        std::snprintf(text + head, sizeof text - head, ": %u KiB", size >> 10);
                    }
                    // A size given by the options holds against the RDID unless rdid_first is set.
                    // An answer equal to the current size leaves the map alone.
                    if ((options_.size_bytes == 0 || options_.rdid_first) && size != size_) {
                        size_ = size;
                        map_.resize(size_);
                    }
                }
                command_line(text);
            }
            return;
        case Kind::res:
            // Bytes 1 to 3 are dummies; the signature is byte 4. It is put in id_[0], where
            // command_line() takes it from.
            if (n == 4) {
                id_[0] = miso;
                std::snprintf(text, sizeof text, "RES ID %02X", miso);
                command_line(text);
            }
            return;
        case Kind::rems:
            data(miso, Direction::miso, w);
            return;
        default:
            return;
    }
}

void SpiFlash25Decoder::address_complete(uint64_t end) {
    // By hand: a dense bus gives a command every few bytes.
    static constexpr char HEX[] = "0123456789ABCDEF";
    // Room enough: the longest name with an address has 9 characters, then a space, at most 8
    // digits and the 9 of " no WREN!", 27 in all. No terminator is written, as the text is passed
    // by length.
    char text[64];
    const size_t name = std::strlen(command_->name);
    std::memcpy(text, command_->name, name);
    char* at = text + name;
    *at++ = ' ';
    // One hex digit per 4 bits from the top, 6 or 8 of them, leading zeros kept: 01A000.
    for (unsigned d = four_byte_ ? 8 : 6; d-- > 0;) *at++ = HEX[(address_ >> (4 * d)) & 0xF];
    if (refused_) {
        constexpr std::string_view NO_WREN = " no WREN!";
        NO_WREN.copy(at, NO_WREN.size());
        at += NO_WREN.size();
    }
    command_line(std::string_view(text, static_cast<size_t>(at - text)));
    if (command_->kind == Kind::multi_read)
        say(EventKind::warning, EventRow::warnings, command_at_, end, "data on 2 or 4 lines");
}

// The byte CS cut at `at`: MOSI's bits.
void SpiFlash25Decoder::cut_byte(uint64_t at, std::string_view text) {
    Event e;
    e.start = framer_.cut_at();
    e.end = at;
    e.kind = EventKind::cut_word;
    e.row = EventRow::warnings;
    e.direction = Direction::mosi;
    e.cut = true;
    e.value = framer_.cut_mosi();
    e.value_bits = static_cast<uint8_t>(framer_.cut_bits());
    e.text = text;
    emit_here(e);
}

// The read piece gathered, as a read event ending at `end` (where CS rose or
// the capture ended, `cut`; else at its last byte's end, 0).
void SpiFlash25Decoder::read_piece(bool cut, uint64_t end) {
    // Nothing is gathered for RDSFDP, for a read without data or for the other kinds, so
    // deselect() can call this for any known command. command_ must not be null, as its name is
    // used below.
    if (piece_bytes_ == 0) return;
    Event e;
    e.start = piece_at_;
    e.end = end != 0 ? end : piece_end_;
    e.kind = EventKind::read;
    e.row = EventRow::memory;
    e.cut = cut;
    e.address = piece_address_;
    e.address_bits = static_cast<uint8_t>(8 * address_bytes());
    e.bytes = {piece_, piece_bytes_};
    e.text = command_->name;
    emit_here(e);
    // An empty piece makes read_data() take a new address and start from the next byte.
    piece_bytes_ = 0;
}

// Settles the transfer in order: the last read piece, then a command cut short, then a cut byte,
// then lines still owed, and at last execute(). Each early return means that the part does
// nothing.
void SpiFlash25Decoder::deselect(uint64_t at) {
    in_transfer_ = false;
    read_data_at_ = NO_READ;
    const unsigned cut_bits = framer_.cut_bits();
    char text[64];
    // Either an unknown command, whose line is already out, or no whole byte at all. 7E and five
    // more bytes make bytes_ 6, hence "5 more bytes"; a CS pulse without clocks gives nothing.
    if (command_ == nullptr) {
        if (bytes_ > 1) {
            std::snprintf(text, sizeof text, "%llu more bytes",
                          static_cast<unsigned long long>(bytes_ - 1));
            say(EventKind::warning, EventRow::warnings, second_at_, last_end_, text);
        } else if (bytes_ == 0 && cut_bits != 0) {
            std::snprintf(text, sizeof text, "CS %u bits", cut_bits);
            cut_byte(at, text);
        }
        return;
    }
    read_piece(false, at);
    const Kind k = command_->kind;
    // The count in the message includes the command: "READ cut after 3 bytes" had two of its
    // address bytes.
    const bool address_whole = !has_address(k) || bytes_ > address_bytes();
    if (!address_whole) {
        std::snprintf(text, sizeof text, "%s cut after %llu bytes", command_->name,
                      static_cast<unsigned long long>(bytes_));
        command_line(text, true);
        return;
    }
    if (k == Kind::rdid && bytes_ < 4) {
        std::snprintf(text, sizeof text, "RDID cut after %llu bytes",
                      static_cast<unsigned long long>(bytes_));
        command_line(text, true);
        return;
    }
    if (cut_bits != 0) {
        std::snprintf(text, sizeof text, "cut %u bits%s", cut_bits,
                      needs_latch(k) ? ", ignored" : "");
        cut_byte(at, text);
        // A program, erase or status write takes effect only if CS rises on a byte boundary, so it
        // is dropped here and the latch stays as it was. Other kinds go on.
        if (needs_latch(k)) {
            map_.issue(at, std::string(command_->name) + " ignored: CS rose inside a byte");
            return;
        }
    }
    // RES may end before its signature, since the bare code also wakes the part from deep
    // power-down. Its line, held back for the answer, is due now.
    if (k == Kind::res && bytes_ < 5) command_line("RES");
    if (k == Kind::write_status && bytes_ == 1) command_line("WRSR");
    if (k == Kind::simple && bytes_ > 1) {
        std::snprintf(text, sizeof text, "%llu more bytes",
                      static_cast<unsigned long long>(bytes_ - 1));
        say(EventKind::warning, EventRow::warnings, second_at_, last_end_, text);
    }
    execute(at);
}

// What the part does when CS rises after a whole command.
void SpiFlash25Decoder::execute(uint64_t at) {
    // Cases that end in break reach the line clearing the latch; those that return leave it as it
    // is, so a read or a status poll between WREN and PP doesn't use the WREN up.
    const Kind k = command_->kind;
    if (refused_) {
        map_.issue(at, std::string(command_->name) + " with the write enable latch off");
        return;
    }
    Event e;
    e.start = command_at_;
    e.end = at;
    e.row = EventRow::memory;
    e.text = command_->name;
    e.address_bits = static_cast<uint8_t>(8 * address_bytes());
    switch (k) {
        case Kind::enable:
            // Set when CS rises, so it counts from the next command on.
            latch_ = Latch::on;
            return;
        case Kind::disable:
            latch_ = Latch::off;
            return;
        case Kind::four_byte_on:
            four_byte_ = true;
            return;
        case Kind::four_byte_off:
            four_byte_ = false;
            return;
        case Kind::program: {
            // The page's first cell: the address is wrapped at the part's size, then its low 8
            // bits are dropped, so 0010FE gives 001000.
            const unsigned base = mask(address_) & ~(PAGE_BYTES - 1);
            for (unsigned i = 0; i < PAGE_BYTES; ++i) {
                if (!page_set_[i]) continue;
                const unsigned a = base + i;
                // Programming only clears bits; a cell never seen is taken as erased.
                const uint8_t old = map_.seen(a) ? static_cast<uint8_t>(map_.value(a)) : 0xFF;
                // The AND is the clearing of bits: F0 programmed with 3C leaves 30. Cells the
                // program didn't send a byte for were skipped above and keep their state.
                map_.write(a, static_cast<uint8_t>(old & page_[i]), at);
            }
            // What the page holds of the data sent, in the order sent: past a
            // page's worth, the last page's worth (the part keeps those).
            const unsigned sent = offset_ < PAGE_BYTES ? offset_ : PAGE_BYTES;
            // The page position of the oldest byte kept. With 300 bytes sent from 001010, the
            // first 44 were overwritten, so it is (0x10 + 44) % 256 = 60, and the copy runs from
            // there round the page.
            const unsigned first = (address_ + (offset_ - sent)) % PAGE_BYTES;
            uint8_t bytes[PAGE_BYTES];
            for (unsigned i = 0; i < sent; ++i) bytes[i] = page_[(first + i) % PAGE_BYTES];
            e.kind = EventKind::write;
            e.address = base + first;
            e.bytes = {bytes, sent};
            // A PP without data writes nothing and gives no event, but still clears the latch
            // below.
            if (sent != 0) emit_here(e);
            break;
        }
        case Kind::erase: {
            const uint32_t size = command_->erase_size;
            // The start of the block holding the address, the table's erase sizes being powers of
            // two: SE 001234 erases from 001000.
            const unsigned first = mask(address_) & ~(size - 1);
            map_.fill(first, size, 0xFF, at);
            e.kind = EventKind::erase;
            e.address = first;
            e.value = size;
            e.value_bits = 32;
            emit_here(e);
            break;
        }
        case Kind::chip_erase:
            map_.fill(0, size_, 0xFF, at);
            e.kind = EventKind::erase;
            e.address = 0;
            e.value = size_;
            e.value_bits = 32;
            emit_here(e);
            break;
        // The value written isn't followed; only the latch changes.
        case Kind::write_status:
            break;
        default:
            return;
    }
    // The part clears the latch when the program, erase or status write begins.
    latch_ = Latch::off;
}

void SpiFlash25Decoder::on_finish() {
    // Without samples there is no last index, and samples_seen() - 1 would wrap round. The map is
    // handed over even then.
    if (samples_seen() != 0) {
        const uint64_t last = samples_seen() - 1;
        framer_.finish(last, *this);
        // CS never rose, so execute() isn't called: a program or erase still open leaves the map
        // unchanged, while the bytes a read has already given are sent as a cut piece.
        if (in_transfer_) {
            if (command_ != nullptr) read_piece(true, last);
            Event e;
            e.start = e.end = last;
            e.kind = EventKind::warning;
            e.row = EventRow::warnings;
            e.cut = true;
            e.text = "CS low at the end";
            emit_here(e);
        }
    }
    out().memory_map(map_, MAP_PER_LINE, "");
}

namespace {

using platform::operator""_cp866;

// The table's decoder always lets an RDID replace the size option: with 4M given, an RDID capacity
// of 0x15 makes it 2 MiB.
SpiFlash25Options flash25_options(const ProtocolOptions& options) {
    return SpiFlash25Options{options.flash_size_bytes, true};
}

std::unique_ptr<Decoder> make_flash25_events(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<SpiFlash25Decoder>(out, flash25_options(options));
}

std::unique_ptr<EventSink> make_flash25_log(LogSink& log, const ProtocolOptions& options) {
    return make_spi_flash_log(log, flash25_options(options));
}

constexpr EventRow FLASH25_ROWS[] = {EventRow::data, EventRow::address, EventRow::memory,
                                     EventRow::warnings};

// The sizes an RDID's capacity byte gives (10-24), as far as the map goes: a
// power of two, as the part's address wraps at its size. 0 is what the file
// keeps for none given, as the dialog's "по RDID".
constexpr uint64_t FLASH_SIZE_MIN = 1u << 10;
// The upper bound is the option's `high`. 1536 is refused: 0x600 & 0x5FF is 0x400, not 0.
constexpr bool flash_size_allowed(uint64_t n) {
    return n == 0 || (n >= FLASH_SIZE_MIN && (n & (n - 1)) == 0);
}

// "1M", "512K": a size as the dialog's choices show it (a size of the range,
// at most MemoryMap::MAX_CELLS).
void size_text(uint64_t bytes, char (&out)[16]) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        std::snprintf(out, sizeof out, "%uM", static_cast<unsigned>(bytes >> 20));
    else
        std::snprintf(out, sizeof out, "%uK", static_cast<unsigned>(bytes >> 10));
}

// Only the common sizes are offered; the option itself also takes those from 1K to 256K.
constexpr DialogChoice SIZES[] = {{"по RDID"_cp866, 0}, {"512K", 1u << 19}, {"1M", 1u << 20},
                                  {"2M", 2u << 20},     {"4M", 4u << 20},   {"8M", 8u << 20},
                                  {"16M", 16u << 20}};

constexpr DecoderOption FLASH25_OPTIONS[] = {
    {.name = "size",
     .type = OptionType::number,
     .help = "the part's size where no RDID gives it, a power of two from 1K to 16M (K and M of "
             "bytes are 1024 and 1048576: 2M = 2097152; 0, the default: 2M)",
     .value_name = "BYTES",
     .low = 0,
     .high = MemoryMap::MAX_CELLS,
     .multiples = core::Multiples::binary,
     .allowed = flash_size_allowed,
     .takes = "bytes, a power of two from 1K to 16M (K = 1024: 2M = 2097152), or 0 for 2M "
              "where no RDID gives the size",
     .field = option_field<&ProtocolOptions::flash_size_bytes>(),
     .dialog = {.label = "Объём:"_cp866,
                .choices = SIZES,
                .note = "если в записи есть RDID, объём из него"_cp866,
                .value_text = size_text}},
};

constexpr Direction MATCH_DIRECTIONS[] = {Direction::mosi, Direction::miso};

// The kinds this decoder emits. Status is not among them, as RDSR's values go out as data events.
constexpr EventKind MATCH_KINDS[] = {EventKind::command, EventKind::data,  EventKind::read,
                                     EventKind::write,   EventKind::erase, EventKind::cut_word,
                                     EventKind::warning};

}  // namespace

// Matches take 32 address bits because EN4B switches the part to 4-byte addresses.
const DecoderTable FLASH25_TABLE = {
    .menu_name = "25xx Flash",
    .short_name = "25flash",
    .make_events = make_flash25_events,
    .make_log = make_flash25_log,
    .lines = {"SCK", "MOSI", "MISO", "CS"},
    .memory_map = true,
    .event_rows = FLASH25_ROWS,
    .options = FLASH25_OPTIONS,
    .match = {.address_bits = 32,
              .value_bits = 8,
              .directions = MATCH_DIRECTIONS,
              .kinds = MATCH_KINDS},
};

}  // namespace decode
