#pragma once
// The simulated buses the UART, SPI, 1-Wire and SPI flash decoders read,
// each a looping table of line states at a rate of its own, with realistic
// timing, and a recording at time/div 0 (60 ms at 1 MHz) holding a whole
// loop:
//
//   sim:uart     A = RX, B = TX, 19200 baud 8N1: a host sends AT commands on
//                TX, the modem answers on RX
//   sim:spi      A = SCK, B = MOSI, C = MISO, D = CS (low), mode 0 at 100 kHz:
//                a register write, a register read and a burst read of a sensor
//   sim:1wire    A = DQ, standard speed: a master and a DS18B20: Search ROM,
//                Match ROM with Convert T and busy polling, Match ROM with
//                Read Scratchpad (its CRC correct)
//   sim:25flash  A = SCK, B = MOSI, C = MISO, D = CS, mode 0 at 100 kHz: a
//                controller and a 2 MiB flash part: RDID, erase and program
//                with status polling, reads that answer what was programmed,
//                a program without WREN that the part ignores
//   sim:25eeprom A = SCK, B = MOSI, C = MISO, D = CS, mode 0 at 100 kHz: a
//                controller and a 25LC640 (two address bytes, 32-byte pages):
//                writes with status polling, one that wraps in its page, reads
//                of what was written, one past the part's end, a write
//                without WREN that the part ignores
//   sim:25eeprom040  the same lines: a 25x040 (one address byte, the ninth
//                in bit 3 of READ and WRITE, 16-byte pages) written and read
//                in both halves
//   sim:ir       A = a receiver module's output (low in a burst), 1 us steps:
//                RC-5 frames (one sent again while held, a new press with the
//                toggle flipped, a command of 64-127), then NEC: a frame and
//                three repeat codes, an extended NEC frame and its repeat, a
//                frame; every 1.77 s
//   sim:24c256   A = SCL, B = SDA, 100 kHz: a controller and a 24C256 (two
//                address bytes, 64-byte pages): a page write that wraps in
//                its page, a write of the next page, a random read, a
//                sequential read across the page boundary, a current-address
//                read
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct BusScene {
    std::vector<uint8_t> table;  // the lines, bit i = channel i
    uint64_t steps_per_s = 0;
};

constexpr uint64_t UART_SCENE_BAUD = 19200;
constexpr uint64_t SPI_SCENE_SCK_HZ = 100000;
constexpr uint64_t I2C_256_SCENE_SCL_HZ = 100000;

// The scene `name` ("uart", "spi", "1wire", "25flash", "25eeprom",
// "25eeprom040", "ir", "24c256"), or nullptr.
const BusScene* bus_scene(const std::string& name);

// What the scenes hold, as the decoders should find it.
struct BusSceneFacts {
    std::vector<uint8_t> uart_rx, uart_tx;  // one loop's bytes
    uint64_t onewire_rom = 0;               // the DS18B20's ROM code, family in the low byte
    std::vector<uint8_t> scratchpad;        // its nine bytes, CRC last
    uint64_t ir_nec_from = 0;               // the step in the idle between RC-5 and NEC
};
const BusSceneFacts& bus_scene_facts();

}  // namespace platform
