#include "platform/sim/bus_scenes.h"

#include <map>

namespace platform {

namespace {

// Lines as a sequence of steps.
struct Lines {
    std::vector<uint8_t> table;
    uint8_t bits = 0;

    void set(uint8_t bit, bool level) {
        bits = static_cast<uint8_t>(level ? bits | bit : bits & ~bit);
    }
    void put(uint64_t steps = 1) {
        for (uint64_t i = 0; i < steps; ++i) table.push_back(bits);
    }
    void pad_to(uint64_t steps) {
        while (table.size() < steps) put();
    }
};

// --- UART: A = RX, B = TX, 19200 baud 8N1 -----------------------------------
//
// Eight steps a bit. The host's TX frames and the modem's RX answers are
// drawn on their own timelines and merged, so the answer can begin while the
// host's last stop bit is still on the line.

constexpr uint64_t UART_STEPS_PER_BIT = 8;
constexpr uint64_t UART_STEPS_PER_S = UART_SCENE_BAUD * UART_STEPS_PER_BIT;
constexpr uint64_t UART_LOOP_STEPS = UART_STEPS_PER_S / 10;  // 100 ms

struct UartLine {
    std::vector<bool> level;  // one entry a step, true = mark
    void idle(uint64_t bits) { level.insert(level.end(), bits * UART_STEPS_PER_BIT, true); }
    void frame(uint8_t value) {
        level.insert(level.end(), UART_STEPS_PER_BIT, false);
        for (int b = 0; b < 8; ++b) level.insert(level.end(), UART_STEPS_PER_BIT, (value >> b) & 1);
        level.insert(level.end(), UART_STEPS_PER_BIT, true);
    }
    void text(const std::string& s, std::vector<uint8_t>& sent, uint64_t gap_bits = 0) {
        for (char c : s) {
            frame(static_cast<uint8_t>(c));
            sent.push_back(static_cast<uint8_t>(c));
            idle(gap_bits);
        }
    }
    void until(uint64_t step) {
        if (level.size() < step) level.resize(step, true);
    }
};

BusScene build_uart(BusSceneFacts& facts) {
    UartLine rx, tx;
    tx.idle(20);
    rx.idle(20);
    // Typed by hand: a pause between the characters of the first command.
    tx.text("AT\r", facts.uart_tx, 40);
    rx.until(tx.level.size() + 2 * UART_STEPS_PER_BIT);
    rx.text("\r\nOK\r\n", facts.uart_rx);
    tx.until(rx.level.size() + 200 * UART_STEPS_PER_BIT);
    tx.text("ATI\r", facts.uart_tx);
    rx.until(tx.level.size() + 30 * UART_STEPS_PER_BIT);
    rx.text("\r\nKALVERO 1.0\r\n", facts.uart_rx);
    rx.text("\r\nOK\r\n", facts.uart_rx);
    tx.until(rx.level.size() + 100 * UART_STEPS_PER_BIT);
    tx.text("AT+B?\r", facts.uart_tx);
    rx.until(tx.level.size() + 10 * UART_STEPS_PER_BIT);
    rx.text("\r\n+B: 19200\r\n", facts.uart_rx);
    rx.until(UART_LOOP_STEPS);
    tx.until(UART_LOOP_STEPS);
    BusScene scene;
    scene.steps_per_s = UART_STEPS_PER_S;
    for (uint64_t i = 0; i < UART_LOOP_STEPS; ++i)
        scene.table.push_back(static_cast<uint8_t>((rx.level[i] ? 1 : 0) | (tx.level[i] ? 2 : 0)));
    return scene;
}

// --- SPI: A = SCK, B = MOSI, C = MISO, D = CS, mode 0 ----------------------
//
// Each bit takes four quarter periods: MOSI and MISO change while SCK is
// low, SCK rises (both sides take the bit) and falls.

constexpr uint8_t SCK = 0x01, MOSI = 0x02, MISO = 0x04, CS = 0x08;
constexpr uint64_t SPI_STEPS_PER_S = 4 * SPI_SCENE_SCK_HZ;
constexpr uint64_t SPI_LOOP_STEPS = SPI_STEPS_PER_S / 20;  // 50 ms

struct SpiLines : Lines {
    SpiLines() {
        set(CS, true);
        set(MISO, true);  // released: pulled up
        put(40);
    }
    void select() {
        set(CS, false);
        put(2);
    }
    void deselect() {
        put(1);
        set(CS, true);
        set(MOSI, false);
        set(MISO, true);
        put(8);
    }
    // One byte each way, most significant bit first.
    uint8_t exchange(uint8_t out, uint8_t in) {
        for (int b = 7; b >= 0; --b) {
            set(MOSI, (out >> b) & 1);
            set(MISO, (in >> b) & 1);
            put();
            set(SCK, true);
            put(2);
            set(SCK, false);
            put();
        }
        return in;
    }
    void gap(uint64_t steps) { put(steps); }
};

BusScene build_spi() {
    SpiLines l;
    uint8_t registers[128] = {};
    registers[0x0F] = 0x33;  // WHO_AM_I
    for (int i = 0; i < 6; ++i) registers[0x28 + i] = static_cast<uint8_t>(0x10 * i + 0x05);
    // Write CTRL1 (20h) = 47h: bit 7 clear for a write.
    l.select();
    l.exchange(0x20, 0xFF);
    l.exchange(0x47, 0xFF);
    registers[0x20] = 0x47;
    l.deselect();
    l.gap(400);
    // Read WHO_AM_I: bit 7 set for a read.
    l.select();
    l.exchange(0x8F, 0xFF);
    l.exchange(0x00, registers[0x0F]);
    l.deselect();
    l.gap(400);
    // Read CTRL1 back.
    l.select();
    l.exchange(0xA0, 0xFF);
    l.exchange(0x00, registers[0x20]);
    l.deselect();
    l.gap(400);
    // Burst read of six bytes from 28h (bit 6: the address goes on).
    l.select();
    l.exchange(0xE8, 0xFF);
    for (int i = 0; i < 6; ++i) l.exchange(0x00, registers[0x28 + i]);
    l.deselect();
    l.pad_to(SPI_LOOP_STEPS);
    BusScene scene;
    scene.table = std::move(l.table);
    scene.steps_per_s = SPI_STEPS_PER_S;
    return scene;
}

// --- SPI flash: a controller and a 2 MiB 25-series part --------------------

struct Flash {
    SpiLines l;
    std::map<uint32_t, uint8_t> cells;  // what differs from erased (FF)
    bool latch = false;
    static constexpr uint32_t SIZE = 2u << 20;

    uint8_t at(uint32_t a) const {
        const auto it = cells.find(a & (SIZE - 1));
        return it == cells.end() ? 0xFF : it->second;
    }
    void command(uint8_t code) {
        l.select();
        l.exchange(code, 0xFF);
    }
    void address(uint32_t a) {
        l.exchange(static_cast<uint8_t>(a >> 16), 0xFF);
        l.exchange(static_cast<uint8_t>(a >> 8), 0xFF);
        l.exchange(static_cast<uint8_t>(a), 0xFF);
    }
    void rdid() {
        command(0x9F);
        for (uint8_t b : {0xC2, 0x20, 0x15}) l.exchange(0x00, b);  // Macronix, 2 MiB
        l.deselect();
        l.gap(100);
    }
    void wren() {
        command(0x06);
        l.deselect();
        latch = true;
        l.gap(20);
    }
    void wrdi() {
        command(0x04);
        l.deselect();
        latch = false;
        l.gap(20);
    }
    // Status polling: busy (WIP and WEL set) for `busy` reads, then ready.
    void poll(int busy) {
        command(0x05);
        for (int i = 0; i < busy; ++i) l.exchange(0x00, 0x03);
        l.exchange(0x00, 0x00);
        l.deselect();
        l.gap(20);
    }
    void sector_erase(uint32_t a) {
        command(0x20);
        address(a);
        l.deselect();
        if (!latch) return;
        a &= ~0xFFFu;
        for (auto it = cells.lower_bound(a); it != cells.end() && it->first < a + 4096;)
            it = cells.erase(it);
        latch = false;
        poll(6);
    }
    void program(uint32_t a, const std::vector<uint8_t>& data) {
        command(0x02);
        address(a);
        for (uint8_t b : data) l.exchange(b, 0xFF);
        l.deselect();
        if (!latch) {
            l.gap(20);
            return;
        }
        for (size_t i = 0; i < data.size(); ++i) {
            const uint32_t cell = (a & ~0xFFu) | ((a + i) & 0xFF);
            cells[cell] = static_cast<uint8_t>(at(cell) & data[i]);
        }
        latch = false;
        poll(3);
    }
    void read(uint32_t a, int count, bool fast) {
        command(fast ? 0x0B : 0x03);
        address(a);
        if (fast) l.exchange(0x00, 0xFF);
        for (int i = 0; i < count; ++i) l.exchange(0x00, at(a + static_cast<uint32_t>(i)));
        l.deselect();
        l.gap(40);
    }
};

BusScene build_flash() {
    Flash f;
    f.rdid();
    f.poll(0);
    f.wren();
    f.sector_erase(0x001000);
    f.wren();
    const std::string text = "KALVERO FLASH 25";
    f.program(0x001000, std::vector<uint8_t>(text.begin(), text.end()));
    f.read(0x001000, 16, false);
    f.read(0x000FFC, 8, false);  // from the unwritten sector below into the page
    f.read(0x001008, 8, true);
    f.wrdi();
    f.program(0x002000, {0x00, 0x11, 0x22, 0x33});  // the latch is off: ignored
    f.read(0x002000, 4, false);
    f.l.pad_to(SPI_LOOP_STEPS);
    BusScene scene;
    scene.table = std::move(f.l.table);
    scene.steps_per_s = SPI_STEPS_PER_S;
    return scene;
}

// --- 25-series EEPROMs: a controller and a 25LC640, or a 25x040 -----------

struct SpiEeprom {
    SpiLines l;
    std::vector<uint8_t> cells;
    unsigned address_bytes = 2;
    bool a8_in_code = false;  // the 25x040's ninth address bit in READ and WRITE
    unsigned page = 32;
    bool latch = false;

    SpiEeprom(uint32_t size, unsigned bytes, bool a8, unsigned page_bytes)
        : cells(size, 0xFF), address_bytes(bytes), a8_in_code(a8), page(page_bytes) {}

    void command(uint8_t code, uint32_t a) {
        l.select();
        if (a8_in_code && (a & 0x100) != 0) code |= 0x08;
        l.exchange(code, 0xFF);
        for (unsigned i = address_bytes; i-- > 0;)
            l.exchange(static_cast<uint8_t>(a >> (8 * i)), 0xFF);
    }
    void simple(uint8_t code) {
        l.select();
        l.exchange(code, 0xFF);
        l.deselect();
        l.gap(20);
    }
    void wren() {
        simple(0x06);
        latch = true;
    }
    void wrdi() {
        simple(0x04);
        latch = false;
    }
    // Status polling: busy (WIP and WEL set) for `busy` reads, then ready.
    void poll(int busy) {
        l.select();
        l.exchange(0x05, 0xFF);
        for (int i = 0; i < busy; ++i) l.exchange(0x00, 0x03);
        l.exchange(0x00, latch ? 0x02 : 0x00);
        l.deselect();
        l.gap(20);
    }
    // A page write: past the page's end the part's counter wraps to its start.
    void write(uint32_t a, const std::vector<uint8_t>& data) {
        command(0x02, a);
        for (uint8_t b : data) l.exchange(b, 0xFF);
        l.deselect();
        if (!latch) {
            l.gap(20);
            return;
        }
        const uint32_t mask = static_cast<uint32_t>(cells.size() - 1);
        for (size_t i = 0; i < data.size(); ++i)
            cells[((a & ~(page - 1)) | ((a + i) & (page - 1))) & mask] = data[i];
        latch = false;
        poll(4);
    }
    void read(uint32_t a, unsigned count) {
        command(0x03, a);
        const uint32_t mask = static_cast<uint32_t>(cells.size() - 1);
        for (unsigned i = 0; i < count; ++i) l.exchange(0x00, cells[(a + i) & mask]);
        l.deselect();
        l.gap(40);
    }
    BusScene scene() {
        l.pad_to(SPI_LOOP_STEPS);
        BusScene s;
        s.table = std::move(l.table);
        s.steps_per_s = SPI_STEPS_PER_S;
        return s;
    }
};

std::vector<uint8_t> text_bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

BusScene build_eeprom_640() {
    SpiEeprom e(8192, 2, false, 32);
    e.poll(0);
    e.wren();
    e.write(0x0100, text_bytes("KALVERO EEPROM25"));
    e.wren();
    e.write(0x011C, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});  // the last two wrap to 0100
    e.read(0x0100, 32);
    e.read(0x1FFC, 8);  // the counter runs past the part's end to 0000
    e.wrdi();
    e.write(0x0200, {0xDE, 0xAD, 0xBE, 0xEF});  // the latch is off: ignored
    e.read(0x0200, 4);
    return e.scene();
}

BusScene build_eeprom_040() {
    SpiEeprom e(512, 1, true, 16);
    e.poll(0);
    e.wren();
    e.write(0x1F0, text_bytes("UPPER HALF 25040"));  // 0A: the ninth bit set
    e.wren();
    e.write(0x010, {0x01, 0x02, 0x03, 0x04});
    e.read(0x1F0, 16);  // 0B
    e.read(0x008, 16);
    e.read(0x1FC, 8);  // past the last cell to 000
    return e.scene();
}

// --- 1-Wire: A = DQ, standard speed, one step a microsecond ----------------

constexpr uint64_t ONEWIRE_STEPS_PER_S = 1000000;
constexpr uint64_t ONEWIRE_LOOP_STEPS = ONEWIRE_STEPS_PER_S / 20;  // 50 ms

uint8_t crc8(const uint8_t* bytes, size_t count) {
    uint8_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ b) & 1) != 0;
            crc = static_cast<uint8_t>(crc >> 1);
            if (mix) crc ^= 0x8C;
            b = static_cast<uint8_t>(b >> 1);
        }
    }
    return crc;
}

struct OneWire {
    Lines l;
    uint8_t rom[8] = {0x28, 0xA2, 0x1C, 0x5B, 0x07, 0x00, 0x00, 0};

    OneWire() {
        rom[7] = crc8(rom, 7);
        l.set(1, true);
        l.put(200);
    }
    void low(uint64_t us) {
        l.set(1, false);
        l.put(us);
    }
    void high(uint64_t us) {
        l.set(1, true);
        l.put(us);
    }
    // Reset 500 us; the device waits 30 us and answers with 120 us of presence.
    void reset() {
        low(500);
        high(30);
        low(120);
        high(350);
    }
    void write_bit(bool bit) {
        if (bit) {
            low(6);
            high(64);
        } else {
            low(60);
            high(10);
        }
    }
    // The master pulls 6 us; a 0 is the device holding the line to 30 us.
    void read_bit(bool bit) {
        low(bit ? 6 : 30);
        high(bit ? 64 : 40);
    }
    void write_byte(uint8_t v) {
        for (int b = 0; b < 8; ++b) write_bit((v >> b) & 1);
    }
    void read_byte(uint8_t v) {
        for (int b = 0; b < 8; ++b) read_bit((v >> b) & 1);
    }
    void search() {
        reset();
        write_byte(0xF0);
        for (int i = 0; i < 64; ++i) {
            const bool bit = (rom[i / 8] >> (i % 8)) & 1;
            read_bit(bit);
            read_bit(!bit);
            write_bit(bit);
        }
    }
    void match() {
        reset();
        write_byte(0x55);
        for (uint8_t b : rom) write_byte(b);
    }
};

BusScene build_onewire(BusSceneFacts& facts) {
    OneWire w;
    w.search();
    w.high(500);
    w.match();
    w.write_byte(0x44);  // Convert T, then polling: 0 while converting
    w.read_byte(0x00);
    w.high(5000);
    w.read_byte(0xFF);
    w.high(500);
    uint8_t pad[9] = {0x91, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x0C, 0x10, 0};  // 25.0625 C
    pad[8] = crc8(pad, 8);
    w.match();
    w.write_byte(0xBE);
    for (uint8_t b : pad) w.read_byte(b);
    w.l.pad_to(ONEWIRE_LOOP_STEPS);
    uint64_t code = 0;
    for (int i = 7; i >= 0; --i) code = code << 8 | w.rom[i];
    facts.onewire_rom = code;
    facts.scratchpad.assign(pad, pad + 9);
    BusScene scene;
    scene.table = std::move(w.l.table);
    scene.steps_per_s = ONEWIRE_STEPS_PER_S;
    return scene;
}

// --- IR remote: A = a receiver module's output, one step a microsecond ---
//
// Low while the remote's carrier is received. A receiver lengthens each
// burst by a few carrier periods: RECEIVER_LAG_US taken from the space after
// it, so the times from burst to burst are the remote's.

constexpr uint64_t IR_STEPS_PER_S = 1000000;
constexpr uint64_t RECEIVER_LAG_US = 40;
constexpr uint64_t NEC_PERIOD_US = 108000;  // a frame and each repeat code begin so far apart
constexpr uint64_t RC5_PERIOD_US = 113778;  // a frame sent again

struct IrRemote {
    Lines l;
    uint64_t frame_at = 0;  // where the frame being sent began

    IrRemote() {
        l.set(1, true);
        l.put(5000);
    }
    void burst(uint64_t us, uint64_t space_us) {
        l.set(1, false);
        l.put(us + RECEIVER_LAG_US);
        l.set(1, true);
        l.put(space_us - RECEIVER_LAG_US);
    }
    // Idle until `us` after the frame before began.
    void next(uint64_t us) {
        l.pad_to(frame_at + us);
        frame_at = l.table.size();
    }
    void nec(uint8_t b0, uint8_t b1, uint8_t command) {
        frame_at = l.table.size();
        burst(9000, 4500);
        const uint32_t data = b0 | b1 << 8 | command << 16 | static_cast<uint8_t>(~command) << 24;
        for (int i = 0; i < 32; ++i) burst(562, (data >> i) & 1 ? 1688 : 563);
        burst(562, 1000);
    }
    void nec_repeat() {
        next(NEC_PERIOD_US);
        burst(9000, 2250);
        burst(562, 1000);
    }
    // Manchester halves of 889 us: a 1 is space then burst.
    void rc5(bool toggle, uint8_t address, uint8_t command) {
        frame_at = l.table.size();
        const uint16_t bits = static_cast<uint16_t>(1 << 13 | (command & 0x40 ? 0 : 1 << 12) |
                                                    (toggle ? 1 << 11 : 0) | (address & 0x1F) << 6 |
                                                    (command & 0x3F));
        std::vector<bool> low;
        for (int i = 13; i >= 0; --i) {
            const bool one = (bits >> i) & 1;
            low.push_back(!one);
            low.push_back(one);
        }
        low.push_back(false);
        // The first half of the first start bit is the idle line.
        size_t i = 1;
        while (i + 1 < low.size()) {
            uint64_t mark = 0, space = 0;
            for (; low[i]; ++i) mark += 889;
            for (; i < low.size() && !low[i]; ++i) space += 889;
            burst(mark, i < low.size() ? space : 889);
        }
    }
};

BusScene build_ir(BusSceneFacts& facts) {
    IrRemote r;
    // RC-5 first, so that the analyser's 60 ms at 1 MHz hold a whole frame.
    // Each command ends in a 0 bit, burst then space: sigrok's ir_rc5 takes
    // the rise that ends a frame's last 1 for the next frame's start.
    r.rc5(false, 0x05, 0x34);
    r.next(RC5_PERIOD_US);
    r.rc5(false, 0x05, 0x34);  // held: the same frame again
    r.next(RC5_PERIOD_US * 2);
    r.rc5(true, 0x05, 0x34);  // pressed again: the toggle flips
    r.next(RC5_PERIOD_US * 2);
    r.rc5(false, 0x1F, 0x4A);  // a command of 64-127: field bit 0
    r.next(RC5_PERIOD_US * 2);
    facts.ir_nec_from = r.l.table.size() - 2000;
    r.nec(0x04, 0xFB, 0x08);  // held: three repeat codes
    for (int i = 0; i < 3; ++i) r.nec_repeat();
    r.next(NEC_PERIOD_US * 2);
    r.nec(0x2B, 0x1A, 0x0C);  // extended NEC: address 1A2B
    r.nec_repeat();
    r.next(NEC_PERIOD_US * 2);
    r.nec(0x00, 0xFF, 0x45);
    r.next(NEC_PERIOD_US);
    BusScene scene;
    scene.table = std::move(r.l.table);
    scene.steps_per_s = IR_STEPS_PER_S;
    return scene;
}

// --- 24C256: A = SCL, B = SDA, 100 kHz -------------------------------------
//
// A controller and a 24C256 (32 KiB, two address bytes, 64-byte pages) at
// device address A0h. Each bit takes four quarter periods of 2.5 us: SCL
// falls, SDA changes while SCL is low, SCL rises and stays high for two
// quarters, so SDA never changes in the same step as SCL. The part is
// modelled, so the reads return what the writes stored.

constexpr uint64_t I2C256_STEPS_PER_S = 4 * I2C_256_SCENE_SCL_HZ;
constexpr uint8_t I2C256_SCL = 0x01, I2C256_SDA = 0x02;
constexpr uint8_t I2C256_WRITE = 0xA0, I2C256_READ = 0xA1;
constexpr unsigned I2C256_CELLS = 32768, I2C256_PAGE = 64;
constexpr uint64_t I2C256_GAP_STEPS = 400;                       // 1 ms between transactions
constexpr uint64_t I2C256_WRITE_CYCLE_STEPS = 2000;              // 5 ms: the part is busy writing
constexpr uint64_t I2C256_LOOP_STEPS = I2C256_STEPS_PER_S / 20;  // 50 ms

struct Eeprom24c256 {
    Lines l;
    std::vector<uint8_t> memory = std::vector<uint8_t>(I2C256_CELLS, 0xFF);
    unsigned counter = 0;  // the part's address counter
    bool in_transfer = false;

    Eeprom24c256() {
        l.set(I2C256_SCL, true);
        l.set(I2C256_SDA, true);
    }
    void idle(uint64_t steps) {
        l.set(I2C256_SCL, true);
        l.set(I2C256_SDA, true);
        l.put(steps);
    }
    void start() {
        if (in_transfer) {  // repeated start: release SDA while SCL is low, then raise SCL
            l.set(I2C256_SCL, false);
            l.put();
            l.set(I2C256_SDA, true);
            l.put();
            l.set(I2C256_SCL, true);
            l.put();
        }
        l.set(I2C256_SDA, false);  // SDA falls while SCL is high
        l.put();
        in_transfer = true;
    }
    void bit(bool level) {
        l.set(I2C256_SCL, false);
        l.put();
        l.set(I2C256_SDA, level);
        l.put();
        l.set(I2C256_SCL, true);
        l.put(2);
    }
    // Eight data bits MSB first and the acknowledge bit; `ack` true = SDA low.
    void byte(uint8_t value, bool ack) {
        for (int i = 7; i >= 0; --i) bit(((value >> i) & 1) != 0);
        bit(!ack);
    }
    void stop() {
        l.set(I2C256_SCL, false);
        l.put();
        l.set(I2C256_SDA, false);
        l.put();
        l.set(I2C256_SCL, true);
        l.put();
        l.set(I2C256_SDA, true);  // SDA rises while SCL is high
        l.put();
        in_transfer = false;
    }
    void address(unsigned cell) {
        byte(static_cast<uint8_t>(cell >> 8), true);
        byte(static_cast<uint8_t>(cell), true);
        counter = cell;
    }
    // A page write: past the page's last byte the part goes on at its first.
    void write(unsigned cell, const std::vector<uint8_t>& data) {
        start();
        byte(I2C256_WRITE, true);
        address(cell);
        for (uint8_t value : data) {
            byte(value, true);
            memory[counter] = value;
            counter = (counter & ~(I2C256_PAGE - 1)) | ((counter + 1) & (I2C256_PAGE - 1));
        }
        stop();
        idle(I2C256_WRITE_CYCLE_STEPS);
    }
    // `count` bytes from the counter on, across pages; the controller does
    // not acknowledge the last.
    void read_on(int count) {
        start();
        byte(I2C256_READ, true);
        for (int i = 0; i < count; ++i) {
            byte(memory[counter], i + 1 < count);
            counter = (counter + 1) % I2C256_CELLS;
        }
        stop();
    }
    void read(unsigned cell, int count) {  // a dummy write sets the counter
        start();
        byte(I2C256_WRITE, true);
        address(cell);
        read_on(count);
    }
};

BusScene build_24c256() {
    Eeprom24c256 e;
    e.idle(I2C256_GAP_STEPS);
    // Twelve bytes from 1FF8h: the last four wrap to the page's start, 1FC0h.
    e.write(0x1FF8, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B});
    e.write(0x2000, {'K', 'V', 'R', 0x5A, 0xA5});
    e.read(0x1FC2, 1);  // a random read of a wrapped byte
    e.idle(I2C256_GAP_STEPS);
    e.read(0x1FFC, 8);  // across the page boundary into 2000h
    e.idle(I2C256_GAP_STEPS);
    e.read_on(1);  // the current address: 2004h
    e.l.pad_to(I2C256_LOOP_STEPS);
    BusScene scene;
    scene.table = std::move(e.l.table);
    scene.steps_per_s = I2C256_STEPS_PER_S;
    return scene;
}

struct AllScenes {
    BusSceneFacts facts;
    BusScene uart, spi, onewire, flash, eeprom_640, eeprom_040, ir, eeprom_24c256;
    AllScenes()
        : uart(build_uart(facts)),
          spi(build_spi()),
          onewire(build_onewire(facts)),
          flash(build_flash()),
          eeprom_640(build_eeprom_640()),
          eeprom_040(build_eeprom_040()),
          ir(build_ir(facts)),
          eeprom_24c256(build_24c256()) {}
};

const AllScenes& all_scenes() {
    static const AllScenes scenes;
    return scenes;
}

}  // namespace

const BusScene* bus_scene(const std::string& name) {
    const AllScenes& s = all_scenes();
    if (name == "uart") return &s.uart;
    if (name == "spi") return &s.spi;
    if (name == "1wire") return &s.onewire;
    if (name == "25flash") return &s.flash;
    if (name == "25eeprom") return &s.eeprom_640;
    if (name == "25eeprom040") return &s.eeprom_040;
    if (name == "ir") return &s.ir;
    if (name == "24c256") return &s.eeprom_24c256;
    return nullptr;
}

const BusSceneFacts& bus_scene_facts() {
    return all_scenes().facts;
}

}  // namespace platform
