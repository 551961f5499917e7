#pragma once
// "25xx EEPROM": the SPI traffic of a 25-series serial EEPROM, 25x010 to
// 25x1024 (25AA, 25LC, AT25, M95 and the like: mode 0 or 3, MSB first, CS
// active low; A = SCK, B = MOSI, C = MISO, D = CS), one command a CS-low
// period, by name, its address as one number and its data:
//
//   ;25xx EEPROM decoder
//   ; 25x640 8K, page 32        the part as set (with --page: that page)
//   WREN
//   WRITE 0100                   a write, then its data, eight a line
//    4B 56 52 01 A5 00 11 22
//    wraps to page start 0100    the data ran past the page's end
//   RDSR 03*12 00                status polls, a run of equal values as V*N
//   READ 0100                    a read, then the data
//    0104=FF, not as written     a read back other than the last write
//    read wraps to 0000          it ran past the part's last cell
//   WRITE 0200 no WREN!          the write enable latch is known to be off:
//                                the part ignores the command
//   WRITE 0300                   CS rose inside a byte: the part ignores it
//    cut 2 bits, ignored
//   CMD 0B unknown               a command the part does not know
//    part 25x040?                (a 25x040's READ of its upper half)
//    5 more bytes
//   READ cut after 2 bytes       CS rose before the address was whole
//
// READ (03), WRITE (02), WREN (06), WRDI (04), RDSR (05) and WRSR (01) are
// the family's commands. The 25x040 takes its ninth address bit in bit 3 of
// READ and WRITE (0B and 0A for the upper 256 bytes). The 25x010, 25x020
// and 25x040 take one address byte, the 25x080 to 25x512 two, the 25x1024
// three; an address wraps at the part's size. The 25x512 and 25x1024 add
// PE (42, page erase), SE (D8, sector erase), CE (C7, chip erase), RDID (AB,
// release from deep power-down and read the ID, after the address bytes)
// and DPD (B9). A write wraps inside its page (a part's page, or --page); a
// read runs on through the part and wraps at its end. The write enable
// latch is followed (unknown until a WREN or WRDI; a write, an erase and a
// status write clear it).
//
// A part the traffic contradicts (a 0B or 0A READ or WRITE to a part other
// than the 25x040; reads that give back other values than were written at
// the addresses this part's address bytes make, where another address width
// makes them agree) is named: in the log where it comes, and at the end,
// before the map, which address width the traffic fits ("; fits 25x040
// best", with the bytes read back as written and not, there and as set),
// where at least eight bytes agree. The log's lines keep within 27
// characters, as many as the viewer shows beside its scroll bar.
//
// The log ends with the memory map: what reads showed and writes left,
// eight cells a line where the line fits the viewer, else four.
//
// The events (decode/event.h), one layer: the memory's. The words under it
// are the SPI framing's (SpiFramer); `-p spi` gives them.
//   command   row address, the code in `value`: what the command's first line
//             says, as its text ("READ 0100", "WRITE 0200 no WREN!", "CMD 0B
//             unknown", "READ cut after 2 bytes", `cut`), its address where it
//             has one (its bits the part's address bits), RDID's answer in
//             `bytes`; over the command byte
//   data      row data, MISO or MOSI: a byte of a command's data (read,
//             written, the status written)
//   status    row data, MISO: a status value an RDSR read
//   read      row memory: the bytes a READ gave and the cell of the first,
//             from the command byte to CS rising (a read of more than
//             READ_PIECE bytes in pieces of that many, each from its first
//             byte, the first from the command byte, each but the last to its
//             last byte's end); one the capture's end cut ends at its last
//             sample, `cut`
//   write     row memory: what a WRITE wrote (up to a page, the cell of the
//             first), from the command byte to CS rising, when the part takes
//             it (not with the latch off or a byte cut)
//   erase     row memory: a page, sector or chip erase, its first cell and
//             its size in `value`, over the same span
//   warning   row warnings: " 5 more bytes" (from the second byte), " wraps
//             to page start 0100" (the byte that wrapped), " read wraps to
//             0000" (the same), " 0104=FF, not as written" (the byte read),
//             " part 25x040?" (the command byte), "CS low at the end" (the
//             last sample, `cut`)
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
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "decode/decoder.h"
#include "decode/decoder_table.h"
#include "decode/memory_map.h"
#include "decode/spi_framer.h"

namespace decode {

// The parts of the family, smallest first (the option's words in this order).
enum class Eeprom25Part : uint8_t {
    x010,
    x020,
    x040,
    x080,
    x160,
    x320,
    x640,
    x128,
    x256,
    x512,
    x1024,
};
constexpr unsigned EEPROM25_PART_COUNT = 11;

struct Eeprom25PartInfo {
    const char* name = "";  // "25x640", as kvtool's --part takes it
    uint32_t size_bytes = 0;
    uint8_t address_bytes = 0;
    bool a8_in_code = false;    // the ninth address bit in bit 3 of READ and WRITE
    uint16_t page_bytes = 0;    // the page of most makers' parts of this size
    uint32_t sector_bytes = 0;  // what SE erases (0: no erase commands)
};

const Eeprom25PartInfo& eeprom25_part(Eeprom25Part part);

struct SpiEeprom25Options {
    Eeprom25Part part = Eeprom25Part::x640;
    unsigned page_bytes = 0;  // 0: the part's
};

class SpiEeprom25Decoder final : public Decoder {
  public:
    // Its events into `out`.
    SpiEeprom25Decoder(EventSink& out, const SpiEeprom25Options& options = {});
    // Its log into `log` (the decoder owns the log writer between them).
    explicit SpiEeprom25Decoder(LogSink& log, const SpiEeprom25Options& options = {});

    const MemoryMap* memory(unsigned chip = 0) const override {
        return chip == 0 ? &map_ : nullptr;
    }
    const Eeprom25PartInfo& part() const { return part_; }
    unsigned page_bytes() const { return page_; }

    static constexpr unsigned READ_PIECE = 4096;
    static constexpr unsigned MAX_PAGE = 256;

  protected:
    void begin() override;
    void first_sample(uint8_t sample) override;
    void scan(const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) override;
    void on_finish() override;

  private:
    SpiEeprom25Decoder(std::unique_ptr<EventSink> writer, const SpiEeprom25Options& options);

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
    void address_complete();
    [[gnu::always_inline]] void data(uint8_t value, Direction direction, const SpiWord& w);
    [[gnu::noinline]] void data_event(uint8_t value, Direction direction, const SpiWord& w);
    [[gnu::noinline]] void status_event(uint8_t value, const SpiWord& w);
    void cut_byte(uint64_t at, std::string_view text);
    [[gnu::noinline]] void read_piece(bool cut, uint64_t end = 0);
    [[gnu::noinline]] void read_wrapped(const SpiWord& w);
    [[gnu::noinline]] void conflict(uint32_t cell, uint8_t value, const SpiWord& w);
    void execute(uint64_t at);
    bool has_address() const;
    uint8_t address_bits() const;

    // What the traffic says of the part's address width: each other width's
    // reading of the same READs and WRITEs, compared with what was written.
    struct WidthModel {
        uint8_t address_bytes = 0;
        bool a8_in_code = false;
        uint32_t mask = 0;
        std::vector<int16_t> cells;  // -1: never written
        uint64_t agree = 0, conflict = 0;
        // The transfer under way.
        bool active = false, writing = false;
        uint32_t address = 0, offset = 0;
        unsigned page = 0;
    };
    void model_command(uint8_t code);
    void model_byte(uint64_t n, uint8_t mosi, uint8_t miso);
    void model_end();
    void fit_report();

    SpiEeprom25Options options_;
    Eeprom25PartInfo part_;
    unsigned page_ = 0;
    unsigned digits_ = 2;
    SpiFramer framer_;
    class SpiMemoryLogWriter* log_writer_ = nullptr;  // the sink, when it is the log
    MemoryMap map_;
    bool in_transfer_ = false;
    enum class Command : uint8_t {
        none,
        unknown,
        read,
        write,
        wren,
        wrdi,
        rdsr,
        wrsr,
        page_erase,
        sector_erase,
        chip_erase,
        rdid,
        dpd,
    } command_ = Command::none;
    const char* name_ = "";
    uint8_t code_ = 0;
    uint64_t bytes_ = 0;  // of the transfer, the command included
    // The first byte of a read's data, from which word() takes each byte as
    // data at once.
    static constexpr uint64_t NO_READ = UINT64_MAX;
    uint64_t read_data_at_ = NO_READ;
    uint64_t command_at_ = 0, second_at_ = 0, command_end_ = 0, last_end_ = 0;
    uint32_t address_ = 0;
    uint32_t offset_ = 0;     // data bytes after the address
    uint32_t next_read_ = 0;  // the cell the next read byte comes from
    bool wrapped_ = false;    // the wrap of this transfer is told
    enum class Latch : uint8_t { unknown, on, off } latch_ = Latch::unknown;
    bool refused_ = false;  // the command was given with the latch off
    uint8_t id_ = 0;
    // A write's page: the bytes go in when CS rises at a byte boundary.
    uint8_t page_data_[MAX_PAGE] = {};
    bool page_set_[MAX_PAGE] = {};
    // The bytes of the read piece under way: from the address, from `at`.
    uint8_t piece_[READ_PIECE] = {};
    unsigned piece_bytes_ = 0;
    uint32_t piece_address_ = 0;
    uint64_t piece_at_ = 0, piece_end_ = 0;
    uint64_t a8_codes_ = 0;  // 0B or 0A commands to a part other than the 25x040
    std::array<WidthModel, 4> models_{};
};

// The 25-series EEPROM log: the events as the lines above.
std::unique_ptr<EventSink> make_spi_eeprom_log(LogSink& log, const SpiEeprom25Options& options);

// The protocol table's row of the 25-series EEPROM (25eeprom), with its
// options part and page.
extern const DecoderTable EEPROM25_TABLE;

}  // namespace decode
