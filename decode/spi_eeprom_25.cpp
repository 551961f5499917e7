/*
 * Follows the commands sent to a 25xx serial EEPROM and rebuilds the contents of its memory from
 * them. The framer delivers bytes between select() and deselect(): the first names the command,
 * the next ones form the address, and the rest are data. Reads are entered in the map as they
 * arrive, whereas writes, erases and latch changes take effect in execute(), once CS has risen.
 * Beside this, four models replay the same traffic with other address widths, so that fit_report()
 * can tell at the end whether another part would explain it better. Latch, map and models last for
 * the whole capture; the other command state is reset by select().
 */
#include "decode/spi_eeprom_25.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "decode/spi_memory_log.h"

namespace decode {

namespace {

// The parts in the order of Eeprom25Part. Pages as the 25AA/25LC parts of
// each size have them (AT25 and M95 parts of the smallest sizes page at 8 or
// 16: --page).
constexpr Eeprom25PartInfo PARTS[EEPROM25_PART_COUNT] = {
    {"25x010", 128, 1, false, 16, 0},          {"25x020", 256, 1, false, 16, 0},
    {"25x040", 512, 1, true, 16, 0},           {"25x080", 1024, 2, false, 16, 0},
    {"25x160", 2048, 2, false, 16, 0},         {"25x320", 4096, 2, false, 32, 0},
    {"25x640", 8192, 2, false, 32, 0},         {"25x128", 16384, 2, false, 64, 0},
    {"25x256", 32768, 2, false, 64, 0},        {"25x512", 65536, 2, false, 128, 16384},
    {"25x1024", 131072, 3, false, 256, 32768},
};

// Command codes as the first byte of a transfer carries them. The next line's codes are recognised
// only on parts that have sectors.
constexpr uint8_t READ = 0x03, WRITE = 0x02, WREN = 0x06, WRDI = 0x04, RDSR = 0x05, WRSR = 0x01;
constexpr uint8_t PE = 0x42, SE = 0xD8, CE = 0xC7, RDID = 0xAB, DPD = 0xB9;
constexpr uint8_t A8_BIT = 0x08;  // a 25x040's ninth address bit in READ and WRITE

// Counts the digits of the last address, not of the size: 512 bytes end at 1FF and need 3, 65536
// end at FFFF and need 4. Small parts still get 2.
unsigned hex_digits_of(uint32_t size) {
    unsigned digits = 1;
    for (uint32_t last = size - 1; last >= 16; last >>= 4) ++digits;
    return std::max(2u, digits);
}

// What the address widths a capture may hold are called, for the fit report.
const char* width_parts(uint8_t address_bytes, bool a8) {
    if (a8) return "25x040";
    if (address_bytes == 1) return "25x010/25x020";
    if (address_bytes == 2) return "25x080-25x512";
    return "25x1024";
}

}  // namespace

// A value outside the table falls back to the 25x640, so the reference returned refers to an
// existing row.
const Eeprom25PartInfo& eeprom25_part(Eeprom25Part part) {
    const unsigned i = static_cast<unsigned>(part);
    return PARTS[i < EEPROM25_PART_COUNT ? i : static_cast<unsigned>(Eeprom25Part::x640)];
}

namespace {

// The commands whose values (the status register's) follow on their line.
bool reads_status(uint8_t code) {
    return code == RDSR || code == WRSR;
}

}  // namespace

// The callback tells the log writer which command codes have their data bytes on the command's own
// line.
std::unique_ptr<EventSink> make_spi_eeprom_log(LogSink& log, const SpiEeprom25Options&) {
    return std::make_unique<SpiMemoryLogWriter>(log, ";25xx EEPROM decoder\n", reads_status);
}

SpiEeprom25Decoder::SpiEeprom25Decoder(EventSink& out, const SpiEeprom25Options& options)
    : Decoder(out),
      options_(options),
      part_(eeprom25_part(options.part)),
      log_writer_(dynamic_cast<SpiMemoryLogWriter*>(&out)),
      map_(eeprom25_part(options.part).size_bytes, 2) {
    // A page is a power of two the part holds; anything else is the part's.
    const unsigned p = options_.page_bytes;
    // The power-of-two test clears the lowest set bit: 32 & 31 is 0 and passes, 48 & 47 is 32 and
    // fails. The rest of the class depends on it, since page bases are found by masking with page_
    // - 1.
    page_ = p >= 8 && p <= MAX_PAGE && (p & (p - 1)) == 0 ? p : part_.page_bytes;
    // A page cannot exceed the memory: 256 asked for on a 128-byte part becomes 128.
    page_ = std::min<unsigned>(page_, part_.size_bytes);
    digits_ = hex_digits_of(part_.size_bytes);
    // The four address widths the family uses; the part's own as the part has it.
    const struct {
        // Each pair of address bytes and ninth-bit flag occurs once here, and each part in the
        // table matches one of them. That is why fit_report() finds exactly one model to call its
        // own.
        uint8_t bytes;
        bool a8;
        uint32_t size;
        unsigned page;
    } WIDTHS[4] = {
        {1, false, 256, 16}, {1, true, 512, 16}, {2, false, 65536, 128}, {3, false, 131072, 256}};
    for (size_t i = 0; i < models_.size(); ++i) {
        WidthModel& m = models_[i];
        m.address_bytes = WIDTHS[i].bytes;
        m.a8_in_code = WIDTHS[i].a8;
        const bool own = m.address_bytes == part_.address_bytes && m.a8_in_code == part_.a8_in_code;
        // Sizes are powers of two, so size - 1 serves as an address mask. The configured width
        // uses the real part's size and page; the others use the largest part of their width,
        // since their real size is unknown.
        m.mask = (own ? part_.size_bytes : WIDTHS[i].size) - 1;
        m.page = own ? page_ : WIDTHS[i].page;
    }
}

SpiEeprom25Decoder::SpiEeprom25Decoder(LogSink& log, const SpiEeprom25Options& options)
    : SpiEeprom25Decoder(make_spi_eeprom_log(log, options), options) {}

SpiEeprom25Decoder::SpiEeprom25Decoder(std::unique_ptr<EventSink> writer,
                                       const SpiEeprom25Options& options)
    : SpiEeprom25Decoder(*writer, options) {
    // Ownership passes only now; until then the parameter keeps alive the writer that the
    // delegated constructor refers to.
    adopt(std::move(writer));
}

// The qualified call goes straight to the log writer's own event() without virtual dispatch; other
// sinks go through emit().
void SpiEeprom25Decoder::emit_here(const Event& e) {
    if (log_writer_ != nullptr)
        log_writer_->SpiMemoryLogWriter::event(e);
    else
        emit(e);
}

void SpiEeprom25Decoder::say(EventKind kind, EventRow row, uint64_t start, uint64_t end,
                             std::string_view text) {
    Event e;
    e.start = start;
    e.end = end;
    e.kind = kind;
    e.row = row;
    e.text = text;
    emit_here(e);
}

void SpiEeprom25Decoder::begin() {
    char size[16];
    if (part_.size_bytes < 1024)
        std::snprintf(size, sizeof size, "%u bytes", part_.size_bytes);
    else
        std::snprintf(size, sizeof size, "%uK", part_.size_bytes >> 10);
    char text[64];
    std::snprintf(text, sizeof text, "; %s %s, page %u\n", part_.name, size, page_);
    info(text);
    const unsigned p = options_.page_bytes;
    // An option of 0 means the part's own page and needs no remark. Another value is mentioned
    // only if it was not used as given.
    if (p != 0 && p != page_) {
        std::snprintf(text, sizeof text, "; page %u? using %u\n", p, page_);
        info(text);
    }
    // The bus form is fixed here: mode 0, most significant bit first, 8-bit words, CS active low.
    // It has to be in place before the first sample reaches the framer.
    framer_.setup(0, false, 8, SpiCs::low);
}

void SpiEeprom25Decoder::first_sample(uint8_t sample) {
    framer_.first_sample(sample);
    // When the capture starts with CS already low there is no falling edge to report, so the
    // transfer is opened at sample 0.
    if (framer_.selected()) select(0, (sample & SpiFramer::SCK) != 0);
}

void SpiEeprom25Decoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                              uint64_t first_index) {
    framer_.scan(samples, count, previous, first_index, *this);
}

// True for commands whose code is followed by address bytes. It decides how other_word() splits
// the bytes and when deselect() calls a command incomplete.
bool SpiEeprom25Decoder::has_address() const {
    return command_ == Command::read || command_ == Command::write ||
           command_ == Command::page_erase || command_ == Command::sector_erase ||
           command_ == Command::rdid;
}

// The 25x040 sends one address byte plus a ninth bit inside the command code, so its width is 9
// and not a multiple of 8.
uint8_t SpiEeprom25Decoder::address_bits() const {
    return static_cast<uint8_t>(part_.a8_in_code ? 9 : 8 * part_.address_bytes);
}

// Clears what belongs to a single transfer. The write enable latch, the map and the models are
// left alone, because they carry over from one command to the next.
void SpiEeprom25Decoder::select(uint64_t, bool) {
    in_transfer_ = true;
    // Keeps word() off its fast path until a READ command has been recognised.
    read_data_at_ = NO_READ;
    command_ = Command::none;
    name_ = "";
    bytes_ = 0;
    address_ = 0;
    offset_ = 0;
    refused_ = false;
    wrapped_ = false;
    piece_bytes_ = 0;
    // Clearing the flags is enough: page_data_ is read only where its flag is set or where the
    // bytes of this transfer went.
    std::memset(page_set_, 0, sizeof page_set_);
}

// The command's line: its code, its address where it has one.
void SpiEeprom25Decoder::command_line(std::string_view text, bool cut) {
    Event e;
    e.start = command_at_;
    e.end = command_end_;
    e.kind = EventKind::command;
    e.row = EventRow::address;
    e.cut = cut;
    e.value = code_;
    e.value_bits = 8;
    // bytes_ includes the command code, so the address is complete only when it exceeds the
    // address bytes: 3 against 2 on a 25x640. An incomplete address is left out of the event.
    if (has_address() && bytes_ > part_.address_bytes) {
        e.address = address_;
        e.address_bits = address_bits();
    }
    if (command_ == Command::rdid && bytes_ > part_.address_bytes + 1u) e.bytes = {&id_, 1};
    e.text = text;
    emit_here(e);
}

// The log needs only the value and its place, so the event is built just for other sinks.
inline void SpiEeprom25Decoder::data(uint8_t value, Direction direction, const SpiWord& w) {
    if (log_writer_ != nullptr) {
        log_writer_->data_byte(value, w.start);
        return;
    }
    data_event(value, direction, w);
}

void SpiEeprom25Decoder::data_event(uint8_t value, Direction direction, const SpiWord& w) {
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

// Takes the log's shortcut as data() does, but other sinks get a status event, which keeps
// register values apart from memory data.
void SpiEeprom25Decoder::status_event(uint8_t value, const SpiWord& w) {
    if (log_writer_ != nullptr) {
        log_writer_->data_byte(value, w.start);
        return;
    }
    Event e;
    e.start = w.start;
    e.end = w.end;
    e.kind = EventKind::status;
    e.row = EventRow::data;
    e.direction = Direction::miso;
    e.value = value;
    e.value_bits = 8;
    emit(e);
}

// A byte of a READ's data: most of what a busy bus carries.
inline void SpiEeprom25Decoder::read_data(uint8_t miso, const SpiWord& w) {
    const uint32_t a = next_read_;
    // The part runs on from its last cell to cell 0, which the mask reproduces: on a 25x640 the
    // address after 1FFF is 0000.
    next_read_ = (a + 1) & (part_.size_bytes - 1);
    ++offset_;
    // Reaching address 0 means a wrap unless it is the very first byte, where the command simply
    // asked for address 0.
    if (a == 0 && offset_ != 1) [[unlikely]]
        read_wrapped(w);
    // Comparing the map's issue count before and after the read shows whether this byte
    // contradicted what the map held.
    const uint64_t conflicts = map_.issue_count();
    map_.read(a, miso, w.last);
    if (map_.issue_count() != conflicts) [[unlikely]] {
        conflict(a, miso, w);
    }
    // A full piece is sent only when a further byte arrives. The final piece therefore stays held
    // until CS rises or the capture ends, and can be given that end.
    if (piece_bytes_ == READ_PIECE) read_piece(false);
    if (piece_bytes_ == 0) {
        piece_address_ = a;
        // The first piece of a READ reaches back to the command byte; later ones begin at their
        // own first data byte.
        piece_at_ = offset_ == 1 ? command_at_ : w.start;
    }
    piece_[piece_bytes_++] = miso;
    piece_end_ = w.end;
    // word() has already advanced bytes_, so one less is this byte's index in the transfer.
    model_byte(bytes_ - 1, static_cast<uint8_t>(w.mosi), miso);
    data(miso, Direction::miso, w);
}

void SpiEeprom25Decoder::conflict(uint32_t cell, uint8_t value, const SpiWord& w) {
    char text[48];
    std::snprintf(text, sizeof text, "%0*X=%02X, not as written", static_cast<int>(digits_), cell,
                  value);
    say(EventKind::warning, EventRow::warnings, w.start, w.end, text);
}

void SpiEeprom25Decoder::read_wrapped(const SpiWord& w) {
    // A long read may pass the end several times; one warning for the transfer is enough.
    if (wrapped_) return;
    wrapped_ = true;
    char text[48];
    std::snprintf(text, sizeof text, "read wraps to %0*X", static_cast<int>(digits_), 0);
    say(EventKind::warning, EventRow::warnings, w.start, w.end, text);
}

// n is the byte's index in the transfer, the command code being 0. The single comparison sends
// READ data directly to read_data(); everything else, including the READ's code and address, goes
// to other_word().
inline void SpiEeprom25Decoder::word(const SpiWord& w) {
    const uint64_t n = bytes_++;
    last_end_ = w.end;
    if (n >= read_data_at_) {
        read_data(static_cast<uint8_t>(w.miso), w);
        return;
    }
    other_word(w, n);
}

void SpiEeprom25Decoder::other_word(const SpiWord& w, uint64_t n) {
    const uint8_t mosi = static_cast<uint8_t>(w.mosi), miso = static_cast<uint8_t>(w.miso);
    char text[64];
    if (n == 0) {
        command_at_ = w.start;
        command_end_ = w.end;
        code_ = mosi;
        // The models see the code before it is judged for the configured part. A 0B is unknown to
        // a 25x640 but is a READ for the 25x040 model, which must follow it.
        model_command(mosi);
        const bool big = part_.sector_bytes != 0;
        // Removes the ninth address bit, so that on a 25x040 both 03 and 0B come out as READ. The
        // test below accepts that bit only for READ and WRITE: 0E does not pass as WREN.
        const uint8_t code = part_.a8_in_code ? static_cast<uint8_t>(mosi & ~A8_BIT) : mosi;
        if (part_.a8_in_code && (mosi & A8_BIT) != 0 && code != READ && code != WRITE)
            command_ = Command::unknown;
        else if (code == READ)
            command_ = Command::read, name_ = "READ";
        else if (code == WRITE)
            command_ = Command::write, name_ = "WRITE";
        else if (code == WREN)
            command_ = Command::wren, name_ = "WREN";
        else if (code == WRDI)
            command_ = Command::wrdi, name_ = "WRDI";
        else if (code == RDSR)
            command_ = Command::rdsr, name_ = "RDSR";
        else if (code == WRSR)
            command_ = Command::wrsr, name_ = "WRSR";
        else if (big && code == PE)
            command_ = Command::page_erase, name_ = "PE";
        else if (big && code == SE)
            command_ = Command::sector_erase, name_ = "SE";
        else if (big && code == CE)
            command_ = Command::chip_erase, name_ = "CE";
        else if (big && code == RDID)
            command_ = Command::rdid, name_ = "RDID";
        else if (big && code == DPD)
            command_ = Command::dpd, name_ = "DPD";
        else
            command_ = Command::unknown;
        if (command_ == Command::unknown) {
            std::snprintf(text, sizeof text, "CMD %02X unknown", mosi);
            command_line(text);
            // The 25x040's upper half, on a part set for another.
            if (!part_.a8_in_code && (mosi == (READ | A8_BIT) || mosi == (WRITE | A8_BIT))) {
                ++a8_codes_;
                say(EventKind::warning, EventRow::warnings, w.start, w.end, "part 25x040?");
            }
            return;
        }
        // The ninth bit is planted first and the address byte shifted in after it: command 0B
        // followed by 23 gives 1 << 8 | 23, which is address 123.
        if (part_.a8_in_code && (command_ == Command::read || command_ == Command::write))
            address_ = (mosi & A8_BIT) != 0 ? 1 : 0;
        // Data begins after the code and the address, at index 3 for a part with two address
        // bytes.
        if (command_ == Command::read) read_data_at_ = part_.address_bytes + 1u;
        const bool needs_latch = command_ == Command::write || command_ == Command::wrsr ||
                                 command_ == Command::page_erase ||
                                 command_ == Command::sector_erase ||
                                 command_ == Command::chip_erase;
        // Settled at the command byte, since the latch can change only when CS rises. The transfer
        // is still decoded, but execute() will leave the memory as it was.
        if (needs_latch && latch_ == Latch::off) refused_ = true;
        // Written at once, so that the status bytes which follow can go on its line. WRSR waits
        // for its first data byte, or for CS to rise without one.
        if (command_ == Command::rdsr) command_line(name_);
        if (!has_address() && command_ != Command::rdsr && command_ != Command::wrsr) {
            std::snprintf(text, sizeof text, "%s%s", name_, refused_ ? " no WREN!" : "");
            command_line(text);
        }
        return;
    }
    if (n == 1) second_at_ = w.start;
    // Stands before the return for unknown commands, because another width may understand a
    // command that the configured part does not.
    model_byte(n, mosi, miso);
    if (command_ == Command::unknown) return;
    const unsigned abytes = part_.address_bytes;
    if (has_address() && n <= abytes) {
        // Address bytes come highest first: 12 then 34 gives 1234.
        address_ = address_ << 8 | mosi;
        if (n == abytes) address_complete();
        return;
    }
    switch (command_) {
        case Command::write: {
            const unsigned start = address_ % page_;
            // Data past the end of a page goes back to its start. With 32-byte pages and address
            // 1E, the first two bytes go to offsets 30 and 31 and the third to offset 0, which
            // sets off the warning.
            const unsigned in_page = (start + offset_) % page_;
            if (in_page == 0 && offset_ != 0 && !wrapped_) {
                wrapped_ = true;
                const unsigned base = address_ & ~(page_ - 1);
                std::snprintf(text, sizeof text, "wraps to page start %0*X",
                              static_cast<int>(digits_), base);
                say(EventKind::warning, EventRow::warnings, w.start, w.end, text);
            }
            // Held until CS rises, because the command may still be dropped. After a wrap, a later
            // byte replaces the earlier one at the same offset.
            page_data_[in_page] = mosi;
            page_set_[in_page] = true;
            ++offset_;
            data(mosi, Direction::mosi, w);
            return;
        }
        case Command::rdsr:
            status_event(miso, w);
            return;
        case Command::wrsr:
            if (n == 1) {
                std::snprintf(text, sizeof text, "WRSR%s", refused_ ? " no WREN!" : "");
                command_line(text, false);
            }
            data(mosi, Direction::mosi, w);
            return;
        case Command::rdid:
            // The first byte after the address is the ID, and the line is written now that it is
            // known. Further bytes are ignored.
            if (n == abytes + 1u) {
                id_ = miso;
                std::snprintf(text, sizeof text, "RDID %0*X ID %02X", static_cast<int>(digits_),
                              address_, miso);
                command_line(text);
            }
            return;
        default:
            return;
    }
}

void SpiEeprom25Decoder::address_complete() {
    // Address bits above the part's size are dropped: on a 1024-byte part, 1234 becomes 234.
    // Masking comes before the line is written, so the log shows the cell actually used.
    address_ &= part_.size_bytes - 1;
    next_read_ = address_;
    if (command_ == Command::rdid) return;  // its line comes with its ID
    char text[64];
    std::snprintf(text, sizeof text, "%s %0*X%s", name_, static_cast<int>(digits_), address_,
                  refused_ ? " no WREN!" : "");
    command_line(text);
}

// The byte CS cut at `at`: MOSI's bits.
void SpiEeprom25Decoder::cut_byte(uint64_t at, std::string_view text) {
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
void SpiEeprom25Decoder::read_piece(bool cut, uint64_t end) {
    // Commands other than READ gather no piece, so callers may call this without checking.
    if (piece_bytes_ == 0) return;
    Event e;
    e.start = piece_at_;
    e.end = end != 0 ? end : piece_end_;
    e.kind = EventKind::read;
    e.row = EventRow::memory;
    e.cut = cut;
    e.address = piece_address_;
    e.address_bits = address_bits();
    e.bytes = {piece_, piece_bytes_};
    e.text = name_;
    emit_here(e);
    piece_bytes_ = 0;
}

void SpiEeprom25Decoder::deselect(uint64_t at) {
    in_transfer_ = false;
    read_data_at_ = NO_READ;
    const unsigned cut_bits = framer_.cut_bits();
    char text[64];
    // None means that CS rose before a whole byte came. Neither case has anything to execute, so
    // only the leftover bytes or bits are reported.
    if (command_ == Command::none || command_ == Command::unknown) {
        model_end();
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
    model_end();
    // Comes before the report of a cut byte, so the bytes read in full are given first.
    read_piece(false, at);
    const bool needs_latch = command_ == Command::write || command_ == Command::wrsr ||
                             command_ == Command::page_erase || command_ == Command::sector_erase ||
                             command_ == Command::chip_erase;
    // The address never became complete, so nothing is executed. WRITE and a single address byte
    // on a 25x640 give "WRITE cut after 2 bytes", the code being counted.
    if (has_address() && bytes_ <= part_.address_bytes) {
        std::snprintf(text, sizeof text, "%s cut after %llu bytes", name_,
                      static_cast<unsigned long long>(bytes_));
        command_line(text, true);
        return;
    }
    if (cut_bits != 0) {
        std::snprintf(text, sizeof text, "cut %u bits%s", cut_bits, needs_latch ? ", ignored" : "");
        cut_byte(at, text);
        // Commands that change the part count only if CS rises on a byte boundary. Returning here
        // skips execute(), so neither the memory nor the latch changes.
        if (needs_latch) {
            map_.issue(at, std::string(name_) + " ignored: CS rose inside a byte");
            return;
        }
    }
    // The address was complete but no ID byte followed, so the line other_word() was holding back
    // is written without one.
    if (command_ == Command::rdid && bytes_ == part_.address_bytes + 1u) {
        std::snprintf(text, sizeof text, "RDID %0*X", static_cast<int>(digits_), address_);
        command_line(text);
    }
    // No data byte came to bring out the WRSR line, so it is written here.
    if (command_ == Command::wrsr && bytes_ == 1) command_line(refused_ ? "WRSR no WREN!" : "WRSR");
    const bool simple = command_ == Command::wren || command_ == Command::wrdi ||
                        command_ == Command::chip_erase || command_ == Command::dpd;
    if (simple && bytes_ > 1) {
        std::snprintf(text, sizeof text, "%llu more bytes",
                      static_cast<unsigned long long>(bytes_ - 1));
        say(EventKind::warning, EventRow::warnings, second_at_, last_end_, text);
    }
    execute(at);
}

// What the part does when CS rises after a whole command.
void SpiEeprom25Decoder::execute(uint64_t at) {
    // The attempt is noted as an issue in the map, while the memory and the latch keep their
    // state.
    if (refused_) {
        map_.issue(at, std::string(name_) + " with the write enable latch off");
        return;
    }
    Event e;
    e.start = command_at_;
    e.end = at;
    e.row = EventRow::memory;
    e.text = name_;
    e.address_bits = address_bits();
    switch (command_) {
        case Command::wren:
            // The latch turns on as CS rises, so it applies from the next transfer on.
            latch_ = Latch::on;
            return;
        case Command::wrdi:
            latch_ = Latch::off;
            return;
        case Command::write: {
            // A write of no data starts no write cycle.
            if (offset_ == 0) return;
            const unsigned base = address_ & ~(page_ - 1);
            for (unsigned i = 0; i < page_; ++i)
                if (page_set_[i]) map_.write(base + i, page_data_[i], at);
            // What the page holds of the data sent, in the order sent: past a
            // page's worth, the last page's worth (the part keeps those).
            const unsigned sent = std::min(offset_, page_);
            // Finds the oldest byte that survived. With 16-byte pages, a write of 20 bytes at
            // offset 14 keeps 16, and first is (14 + 4) % 16 = 2; the last byte sent lies at
            // offset 1, just before it.
            const unsigned first = (address_ % page_ + (offset_ - sent)) % page_;
            uint8_t bytes[MAX_PAGE];
            for (unsigned i = 0; i < sent; ++i) bytes[i] = page_data_[(first + i) % page_];
            e.kind = EventKind::write;
            // The bytes follow the order of sending, so the list may run past the page end;
            // whoever places them must continue at the page start.
            e.address = base + first;
            e.bytes = {bytes, sent};
            emit_here(e);
            break;
        }
        case Command::page_erase:
        case Command::sector_erase: {
            const uint32_t size = command_ == Command::page_erase
                                      ? page_
                                      : std::min(part_.sector_bytes, part_.size_bytes);
            // Any address inside the block selects it: with sectors of 16384 bytes, address 5123
            // erases from 4000.
            const uint32_t first = address_ & ~(size - 1);
            map_.fill(first, size, 0xFF, at);
            e.kind = EventKind::erase;
            e.address = first;
            e.value = size;
            e.value_bits = 32;
            emit_here(e);
            break;
        }
        case Command::chip_erase:
            map_.fill(0, part_.size_bytes, 0xFF, at);
            e.kind = EventKind::erase;
            e.address = 0;
            e.value = part_.size_bytes;
            e.value_bits = 32;
            emit_here(e);
            break;
        case Command::wrsr:
            // Without a data byte no register write begins, so the latch is kept.
            if (bytes_ < 2) return;
            break;
        // Reads, status and ID commands and DPD end here; they leave the latch as it is.
        default:
            return;
    }
    // The part clears the latch when the write cycle begins.
    latch_ = Latch::off;
}

// --- what the traffic says of the address width -----------------------------

void SpiEeprom25Decoder::model_command(uint8_t code) {
    // Each model interprets the code by its own rules. 0B is a READ with address bit 8 set for the
    // 25x040 model, and leaves the other three inactive for this transfer.
    for (WidthModel& m : models_) {
        const uint8_t plain = m.a8_in_code ? static_cast<uint8_t>(code & ~A8_BIT) : code;
        m.active = plain == READ || plain == WRITE;
        m.writing = plain == WRITE;
        m.address = m.a8_in_code && (code & A8_BIT) != 0 ? 1 : 0;
        m.offset = 0;
    }
}

void SpiEeprom25Decoder::model_byte(uint64_t n, uint8_t mosi, uint8_t miso) {
    for (WidthModel& m : models_) {
        if (!m.active) continue;
        // The widths split the same bytes differently: the second byte after the code is data for
        // a one-byte model and still address for the others.
        if (n <= m.address_bytes) {
            m.address = m.address << 8 | mosi;
            if (n == m.address_bytes) m.address &= m.mask;
            continue;
        }
        if (m.writing) {
            // The latch is the same whatever the width: a refused write
            // leaves the part as it was.
            if (refused_) continue;
            // Cells are allocated at a model's first write, and -1 marks one whose content is not
            // known from a write. The signed 16-bit type keeps that mark apart from all byte
            // values.
            if (m.cells.empty()) m.cells.assign(m.mask + 1, -1);
            const uint32_t base = m.address & ~(m.page - 1);
            // The offset wraps inside the page while the page base stays put, as in the part. With
            // page 16 and address 1E, the third byte goes to 10.
            m.cells[(base | ((m.address + m.offset++) & (m.page - 1))) & m.mask] = mosi;
            continue;
        }
        // Nothing has been written under this width, so there is nothing to compare a read with.
        if (m.cells.empty()) continue;
        int16_t& c = m.cells[(m.address + m.offset++) & m.mask];
        if (c < 0) continue;
        if (c == miso) {
            ++m.agree;
        } else {
            // What was read is what the part holds from then on.
            ++m.conflict;
            // Forgetting the cell also means that reading it again does not count the same
            // difference twice; it counts again only after another write.
            c = -1;
        }
    }
}

// Only stops the models from following bytes; their cells and counts stay for later transfers and
// the final report.
void SpiEeprom25Decoder::model_end() {
    for (WidthModel& m : models_) m.active = false;
}

// Which address width the read-backs agree with, where it is not the part's.
void SpiEeprom25Decoder::fit_report() {
    const WidthModel* own = nullptr;
    for (const WidthModel& m : models_)
        if (m.address_bytes == part_.address_bytes && m.a8_in_code == part_.a8_in_code) own = &m;
    // More bytes read back as written than other than written: the width
    // the controller used (a width of another page wraps elsewhere, so a few
    // others do not rule it out).
    const auto score = [](const WidthModel& m) {
        // Signed, because differences can outnumber matches: 3 and 5 give -2, where an unsigned
        // subtraction would wrap to a huge score.
        return static_cast<int64_t>(m.agree) - static_cast<int64_t>(m.conflict);
    };
    // A few bytes that agree by chance are no evidence.
    constexpr uint64_t EVIDENCE = 8;
    // The search starts from the configured width and asks for a strictly higher score, so a tie
    // keeps the setting.
    const WidthModel* best = own;
    for (const WidthModel& m : models_)
        if (m.agree >= EVIDENCE && score(m) > score(*best)) best = &m;
    char text[64];
    if (best != own) {
        std::snprintf(text, sizeof text, "; fits %s best\n",
                      width_parts(best->address_bytes, best->a8_in_code));
        info(text);
        std::snprintf(text, sizeof text, "; read back %llu, other %llu\n",
                      static_cast<unsigned long long>(best->agree),
                      static_cast<unsigned long long>(best->conflict));
        info(text);
        std::snprintf(text, sizeof text, "; as set: back %llu, other %llu\n",
                      static_cast<unsigned long long>(own->agree),
                      static_cast<unsigned long long>(own->conflict));
        info(text);
        // And for kvtool image, whose report names what the traffic contradicts.
        char issue[160];
        std::snprintf(issue, sizeof issue,
                      "the traffic fits %s better: %llu bytes read back as written, %llu "
                      "not; as %s %llu and %llu",
                      width_parts(best->address_bytes, best->a8_in_code),
                      static_cast<unsigned long long>(best->agree),
                      static_cast<unsigned long long>(best->conflict), part_.name,
                      static_cast<unsigned long long>(own->agree),
                      static_cast<unsigned long long>(own->conflict));
        // Dated to the last sample, or to 0 for a capture without samples.
        map_.issue(samples_seen() != 0 ? samples_seen() - 1 : 0, issue);
    } else if (a8_codes_ != 0) {
        info("; 0B/0A: part 25x040?\n");
        map_.issue(samples_seen() != 0 ? samples_seen() - 1 : 0,
                   "0B or 0A commands: the 25x040's READ and WRITE of its upper half");
    }
}

void SpiEeprom25Decoder::on_finish() {
    if (samples_seen() != 0) {
        const uint64_t last = samples_seen() - 1;
        // The framer may still deliver a final word, so this runs before the open transfer is
        // looked at.
        framer_.finish(last, *this);
        // A transfer without a CS rise does not reach execute(): a pending write or erase leaves
        // the map unchanged, and only the bytes already read are reported, marked cut.
        if (in_transfer_) {
            if (command_ != Command::none) read_piece(true, last);
            Event e;
            e.start = e.end = last;
            e.kind = EventKind::warning;
            e.row = EventRow::warnings;
            e.cut = true;
            e.text = "CS low at the end";
            emit_here(e);
        }
    }
    // Must come before the map is handed over, since it may add issues to it and its remarks
    // belong above the map in the log.
    fit_report();
    // Eight cells a line where the line fits the viewer's 28 columns.
    const unsigned per_line = digits_ + 1 + 3 * 8 <= SpiMemoryLogWriter::LINE_CHARACTERS ? 8 : 4;
    out().memory_map(map_, per_line, "");
}

}  // namespace decode
