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
//   SE 003000 cut 2 bits         CS rose inside a byte: the part ignores it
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
// A command's lines are numbered (kvtool decode --samples) at the first bit
// of its command byte, a line of data or status values at the first bit of
// its first byte, " N more bytes" at the second byte's, a cut at the first
// bit of the byte cut; "CS low at the end" at the capture's last sample.
#include <cstdint>

#include "decode/decoder.h"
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
    explicit SpiFlash25Decoder(LogSink& log, const SpiFlash25Options& options = {});

    const MemoryMap* memory(unsigned chip = 0) const override {
        return chip == 0 ? &map_ : nullptr;
    }
    uint32_t size_bytes() const { return size_; }

    static constexpr uint32_t DEFAULT_SIZE = 2u << 20;
    static constexpr unsigned PAGE_BYTES = 256;

  protected:
    void begin() override;
    void first_sample(uint8_t sample) override;
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override;
    void on_finish() override;

  private:
    void transfer_begins();
    void byte(uint8_t mosi, uint8_t miso);
    void address_complete();
    void transfer_ends(uint8_t cut_bits);
    void data_token(uint8_t value);
    void end_data_line();
    void status_value(uint8_t value);
    void flush_status();
    void execute();
    unsigned address_bytes() const;
    unsigned mask(uint64_t address) const { return static_cast<unsigned>(address & (size_ - 1)); }

    SpiFlash25Options options_;
    SpiFramer framer_;
    MemoryMap map_;
    uint32_t size_ = DEFAULT_SIZE;
    uint64_t index_ = 0;
    bool in_transfer_ = false;
    const SpiFlashCommand* command_ = nullptr;
    uint8_t code_ = 0;
    uint64_t bytes_ = 0;  // of the transfer, the command included
    // The first bits of the command byte and of the byte after it: where the
    // command's lines and " N more bytes" start (kvtool decode --samples).
    uint64_t command_at_ = 0, second_at_ = 0;
    uint32_t address_ = 0;
    uint32_t offset_ = 0;  // data bytes after the address and dummies
    bool four_byte_ = false;
    enum class Latch : uint8_t { unknown, on, off } latch_ = Latch::unknown;
    bool refused_ = false;  // the command was given with the latch off
    uint8_t id_[3] = {};
    unsigned data_on_line_ = 0;
    // A program's page: the bytes go in when CS rises at a byte boundary.
    uint8_t page_[PAGE_BYTES] = {};
    bool page_set_[PAGE_BYTES] = {};
    // Status values: the run being counted, and the width of the line so far.
    bool status_open_ = false;
    uint8_t status_value_ = 0;
    uint64_t status_count_ = 0;
    uint64_t status_at_ = 0;  // the first bit of the run's first value
    unsigned column_ = 0;
};

}  // namespace decode
