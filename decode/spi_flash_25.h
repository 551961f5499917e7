#pragma once
// "SPI flash": the SPI traffic of a 25-series serial flash (mode 0 or 3, MSB
// first, CS active low; A = SCK, B = MOSI, C = MISO, D = CS), one command a
// CS-low period, by name, its address as one number and its data:
//
//   ;25xx Flash decoder
//   RDID C2 20 15: 2 MiB         the JEDEC ID: the capacity byte gives the size
//   WREN
//   SE 001000                    erase of the 4 KiB sector holding 001000
//   RDSR 03*12 00                status polls, a run of equal values as V*N
//   PP 001000                    a page program, then its data, eight a line
//    4B 56 52 01 A5 00 11 22
//   READ 001000                  a read, then the data
//   FAST READ 01A000             (after the address, one dummy byte)
//   PP 002000 no WREN!           the write enable latch is known to be off:
//                                the part ignores the command
//   SE 003000                    CS rose inside a byte: the part ignores it
//    cut 2 bits, ignored
//   CMD 7E unknown               a command of no known part
//    5 more bytes
//
// READ (03), FAST READ (0B), PP (02), SE (20), BE32 (52), BE (D8), CE (C7,
// 60), WREN (06), WRDI (04), RDSR (05), RDSR2 (35), RDCR (15), WRSR (01),
// RDID (9F), RES (AB), REMS (90), RDSFDP (5A), DP (B9), RSTEN (66), RST
// (99), EN4B (B7) and EX4B (E9) are read; the dual and quad commands (3B,
// 6B, BB, EB, 38) are named and their data, on more lines than these, left.
// The write enable latch is followed (unknown until a WREN or WRDI). The log
// ends with the memory map: what reads showed and programs and erases left
// (a program clears bits, an erase sets them), four bytes a line; its size
// `size_bytes` when given, else from the RDID, else 2 MiB.
//
// The events (decode/event.h), one layer: the flash's. The words under it
// are the SPI framing's (SpiFramer), not framed again; `-p spi` gives them.
//   command   row address, the code in `value`: what the command's first line
//             says, as its text ("READ 001000", "PP 002000 no WREN!", "RDID C2
//             20 15: 2 MiB", "CMD 7E unknown", "READ cut after 3 bytes",
//             `cut`), its address where it has one and RDID's and RES's
//             answer in `bytes`; over the command byte
//   data      row data, MISO or MOSI: a byte of a command's data (read,
//             programmed, a status value, REMS's IDs)
//   read      row memory: the bytes a READ or FAST READ gave and the cell
//             of the first (its address within the part's size), from the
//             command byte to CS rising (a read of more than READ_PIECE bytes
//             in pieces of that many, each from its first byte, the first
//             from the command byte, each but the last to its last byte's
//             end); one the capture's end cut ends at its last sample, `cut`
//   write     row memory: what a page program wrote (up to a page, the cell
//             of the first), from the command byte to CS rising, when the
//             part takes it (not with the latch off or a byte cut)
//   erase     row memory: an erase the part did, its first cell and its size
//             in `value`, over the same span
//   warning   row warnings: " 5 more bytes" (from the second byte), " data on
//             2 or 4 lines", "CS low at the end" (the last sample, `cut`)
//   cut_word  row warnings: the byte CS rose inside (" cut 3 bits, ignored",
//             "CS 3 bits" where no whole byte came), from its first bit's
//             sampling edge to CS rising
// A byte starts at the sampling edge of its first bit and ends at the edge
// closing its last (SpiFramer). The memory events come when CS rises, after
// the bytes they hold; everything else in the order of its start.
//
// The log's lines are numbered (kvtool decode --samples) at their event's
// start: a command's lines at the first bit of its command byte, a line of
// data or status values at the first bit of its first byte.
#include <cstdint>
#include <memory>
#include <string_view>

#include "decode/decoder.h"
#include "decode/decoder_table.h"
#include "decode/memory_map.h"
#include "decode/spi_framer.h"

namespace decode {

enum class SpiFlashKind : uint8_t {
    simple,      // no address, no data
    read,        // address, dummy bytes, data from MISO
    multi_read,  // address; data on two or four lines
    multi,       // address and data on more lines
    program,     // address, data from MOSI
    erase,       // address
    chip_erase,
    status,        // MISO, the same register again and again
    write_status,  // MOSI
    rdid,
    res,   // three dummy bytes, then the electronic signature
    rems,  // address, then manufacturer and device ID
    enable,
    disable,
    four_byte_on,
    four_byte_off,
};

// A command of the table: its code, name, how its bytes go, the dummy bytes
// after its address, what an erase clears, and whether a read is of the
// memory array (RDSFDP is not).
struct SpiFlashCommand {
    uint8_t code = 0;
    const char* name = "";
    SpiFlashKind kind = SpiFlashKind::simple;
    uint8_t dummy = 0;
    uint32_t erase_size = 0;
    bool memory = false;
};

struct SpiFlash25Options {
    uint32_t size_bytes = 0;  // 0: from the RDID, else DEFAULT_SIZE
    // size_bytes only until an RDID gives the part's own (kvtool's --size,
    // the dialog's): the part's answer is the better word on its size.
    bool rdid_first = false;
};

class SpiFlash25Decoder final : public Decoder {
  public:
    // Its events into `out`.
    SpiFlash25Decoder(EventSink& out, const SpiFlash25Options& options = {});
    // Its log into `log` (the decoder owns the log writer between them).
    explicit SpiFlash25Decoder(LogSink& log, const SpiFlash25Options& options = {});

    const MemoryMap* memory(unsigned chip = 0) const override {
        return chip == 0 ? &map_ : nullptr;
    }
    uint32_t size_bytes() const { return size_; }

    static constexpr uint32_t DEFAULT_SIZE = 2u << 20;
    static constexpr unsigned PAGE_BYTES = 256;
    static constexpr unsigned READ_PIECE = 4096;

  protected:
    void begin() override;
    void first_sample(uint8_t sample) override;
    void scan(const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) override;
    void on_finish() override;

  private:
    SpiFlash25Decoder(std::unique_ptr<EventSink> writer, const SpiFlash25Options& options);

    // The framer's handler.
    friend class SpiFramer;
    void select(uint64_t at, bool sck_high);
    [[gnu::always_inline]] void word(const SpiWord& w);
    [[gnu::noinline]] void other_word(const SpiWord& w, uint64_t n);
    [[gnu::always_inline]] void read_data(uint8_t miso, const SpiWord& w);
    void deselect(uint64_t at);

    void emit_here(const Event& e);
    void say(EventKind kind, EventRow row, uint64_t start, uint64_t end, std::string_view text);
    void command_line(std::string_view text, bool cut = false);
    void address_complete(uint64_t end);
    [[gnu::always_inline]] void data(uint8_t value, Direction direction, const SpiWord& w);
    [[gnu::noinline]] void data_event(uint8_t value, Direction direction, const SpiWord& w);
    void cut_byte(uint64_t at, std::string_view text);
    [[gnu::noinline]] void read_piece(bool cut, uint64_t end = 0);
    void execute(uint64_t at);
    unsigned address_bytes() const;
    unsigned mask(uint64_t address) const { return static_cast<unsigned>(address & (size_ - 1)); }

    SpiFlash25Options options_;
    SpiFramer framer_;
    class SpiMemoryLogWriter* log_writer_ = nullptr;  // the sink, when it is the log
    MemoryMap map_;
    uint32_t size_ = DEFAULT_SIZE;
    bool in_transfer_ = false;
    const SpiFlashCommand* command_ = nullptr;
    uint8_t code_ = 0;
    uint64_t bytes_ = 0;  // of the transfer, the command included
    // The first byte of a read's data (after its command, address and
    // dummies), from which word() takes each byte as data at once.
    static constexpr uint64_t NO_READ = UINT64_MAX;
    uint64_t read_data_at_ = NO_READ;
    // The first bits of the command byte and of the byte after it, the end
    // of the command byte and of the last whole byte.
    uint64_t command_at_ = 0, second_at_ = 0, command_end_ = 0, last_end_ = 0;
    uint32_t address_ = 0;
    uint32_t offset_ = 0;  // data bytes after the address and dummies
    bool four_byte_ = false;
    enum class Latch : uint8_t { unknown, on, off } latch_ = Latch::unknown;
    bool refused_ = false;  // the command was given with the latch off
    uint8_t id_[3] = {};
    // A program's page: the bytes go in when CS rises at a byte boundary.
    uint8_t page_[PAGE_BYTES] = {};
    bool page_set_[PAGE_BYTES] = {};
    // The bytes of the read piece under way: from the address, from `at`.
    uint8_t piece_[READ_PIECE] = {};
    unsigned piece_bytes_ = 0;
    uint32_t piece_address_ = 0;
    uint64_t piece_at_ = 0, piece_end_ = 0;
};

// The SPI flash log: the events as the lines above.
std::unique_ptr<EventSink> make_spi_flash_log(LogSink& log, const SpiFlash25Options& options);

// The protocol table's row of the 25-series flash (25flash), with its option size.
extern const DecoderTable FLASH25_TABLE;

}  // namespace decode
