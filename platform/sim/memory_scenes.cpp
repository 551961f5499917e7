#include "platform/sim/memory_scenes.h"

namespace platform {

namespace {

constexpr uint64_t LOOP_STEPS = MEMORY_SCENE_STEPS_PER_S / 20;  // each scene repeats every 50 ms

// Lines as a sequence of quarter-period steps.
struct Lines {
    std::vector<uint8_t> table;
    uint8_t bits = 0;

    void set(uint8_t bit, bool level) {
        bits = static_cast<uint8_t>(level ? bits | bit : bits & ~bit);
    }
    void put(int steps = 1) {
        for (int i = 0; i < steps; ++i) table.push_back(bits);
    }
    void pad_to(uint64_t steps) {
        while (table.size() < steps) put();
    }
};

// --- 93-series: A = CS, B = SK, C = DI, D = DO -------------------------------

constexpr uint8_t MW_CS = 0x01, MW_SK = 0x02, MW_DI = 0x04, MW_DO = 0x08;
constexpr int MW_WRITE_CYCLE_STEPS = 80;  // 2 ms busy after a programming command

// A controller and a 93-series part of `cells` words of `word_bits` bits,
// addressed with `address_bits` bits after the opcode.
struct Microwire {
    Lines l;
    unsigned address_bits;
    unsigned word_bits;
    std::vector<uint16_t> memory;
    bool enabled = false;  // programming disabled at power-up

    Microwire(unsigned address_bits_, unsigned word_bits_, unsigned cells)
        : address_bits(address_bits_),
          word_bits(word_bits_),
          memory(cells, static_cast<uint16_t>((1u << word_bits_) - 1)) {
        l.set(MW_DO, true);  // DO idles high (pulled up)
    }
    // One clock: DI set while SK is low, sampled at the rise; the memory
    // changes DO just after the rise (`drive`: what it drives, or keep).
    void clock(bool di, int drive = -1) {
        l.set(MW_SK, false);
        l.set(MW_DI, di);
        l.put();
        l.set(MW_SK, true);
        l.put();
        if (drive >= 0) l.set(MW_DO, drive != 0);
        l.put();
        l.set(MW_SK, false);
        l.put();
    }
    void select() {
        l.set(MW_CS, true);
        l.put(2);
    }
    void deselect() {
        l.set(MW_SK, false);
        l.set(MW_DI, false);
        l.put();
        l.set(MW_CS, false);
        l.set(MW_DO, true);
        l.put(4);
    }
    void command(unsigned opcode, unsigned address, int last_drive = -1) {
        clock(true);  // start bit
        clock(opcode & 2);
        clock(opcode & 1);
        for (int b = static_cast<int>(address_bits) - 1; b >= 0; --b)
            clock((address >> b) & 1, b == 0 ? last_drive : -1);
    }
    void data(uint16_t word) {
        for (int b = static_cast<int>(word_bits) - 1; b >= 0; --b) clock((word >> b) & 1);
    }
    // Busy after a programming command: the master raises CS and waits for DO.
    void wait_ready() {
        l.set(MW_CS, true);
        l.set(MW_DO, false);
        l.put(MW_WRITE_CYCLE_STEPS);
        l.set(MW_DO, true);
        l.put(2);
        l.set(MW_CS, false);
        l.put(4);
    }
    // The extended commands (opcode 00) tell themselves apart by the top two
    // address bits: 11 enables programming, 00 disables it.
    void ewen() {
        select();
        command(0, 3u << (address_bits - 2));
        deselect();
        enabled = true;
    }
    void ewds() {
        select();
        command(0, 0);
        deselect();
        enabled = false;
    }
    void write(unsigned address, uint16_t word) {
        select();
        command(1, address);
        data(word);
        deselect();
        if (!enabled) return;  // ignored by the memory: no write cycle
        memory[address] = word;
        wait_ready();
    }
    void erase(unsigned address) {
        select();
        command(3, address);
        deselect();
        if (!enabled) return;
        memory[address] = static_cast<uint16_t>((1u << word_bits) - 1);
        wait_ready();
    }
    // Reads `count` words from `address` on, the memory driving the dummy 0
    // after the last address bit and each data bit after its rise; the
    // address counter wraps at the part's end.
    void read(unsigned address, int count) {
        select();
        command(2, address, 0);
        for (int w = 0; w < count; ++w) {
            const uint16_t word = memory[(address + w) % memory.size()];
            for (int b = static_cast<int>(word_bits) - 1; b >= 0; --b)
                clock(false, (word >> b) & 1);
        }
        deselect();
    }
};

// 64 x 16.
std::vector<uint8_t> build_93c46() {
    Microwire m(6, 16, 64);
    m.l.put(40);
    m.ewen();
    m.write(0x05, 0x1234);
    m.write(0x06, 0xABCD);
    m.ewds();
    m.l.put(40);
    m.read(0x05, 2);
    m.l.put(40);
    m.write(0x07, 0x5555);  // disabled: the memory keeps FFFF
    m.read(0x07, 1);
    m.l.pad_to(LOOP_STEPS);
    return std::move(m.l.table);
}

// 512 x 8 (ORG low): nine address bits.
std::vector<uint8_t> build_93c66() {
    Microwire m(9, 8, 512);
    m.l.put(40);
    m.ewen();
    m.write(0x000, 0x12);
    m.write(0x0FF, 0x5A);
    m.write(0x100, 0x3C);
    m.write(0x1FF, 0xA5);  // the top address
    m.l.put(40);
    m.read(0x1FF, 2);  // the top cell, the counter wrapping to 000
    m.l.put(40);
    m.read(0x0FF, 2);  // across the 256-byte half
    m.l.put(40);
    m.erase(0x000);
    m.read(0x000, 1);  // FF after the erase
    m.ewds();
    m.l.pad_to(LOOP_STEPS);
    return std::move(m.l.table);
}

// --- SDA2506: 128 x 8, A = CLK, B = DATA, C = CE ------------------------------

constexpr uint8_t SDA_CLK = 0x01, SDA_DATA = 0x02, SDA_CE = 0x04;
constexpr int SDA_WRITE_STEPS = 200;  // 5 ms for an erase or a write

struct Sda2506 {
    Lines l;
    uint8_t memory[128] = {};

    Sda2506() {
        for (int a = 0; a < 128; ++a) memory[a] = static_cast<uint8_t>(a * 7 + 1);
        memory[0x65] = 0x37;
        memory[0x66] = 0x00;
        memory[0x67] = 0x12;
        memory[0x68] = 0x34;
    }
    void clock_bit(bool bit) {
        l.set(SDA_CLK, false);
        l.set(SDA_DATA, bit);
        l.put();
        l.set(SDA_CLK, true);
        l.put(2);
        l.set(SDA_CLK, false);
        l.put();
    }
    void bits(unsigned value, int count) {  // least significant first
        for (int b = 0; b < count; ++b) clock_bit((value >> b) & 1);
    }
    void ce_fall(bool data) {
        l.set(SDA_DATA, data);
        l.put();
        l.set(SDA_CE, false);
        l.put(2);
    }
    void read(unsigned address) {
        l.set(SDA_CE, true);
        l.put();
        bits(address, 7);
        bits(0, 1);
        ce_fall(false);
        // The byte out: the memory drives each bit within microseconds of a
        // CLK fall, so at this pace in the same step.
        for (int b = 0; b < 8; ++b) {
            l.set(SDA_CLK, true);
            l.put(2);
            l.set(SDA_CLK, false);
            l.set(SDA_DATA, (memory[address] >> b) & 1);
            l.put(2);
        }
        l.put(4);
        l.set(SDA_DATA, false);
    }
    // Erase, then write the same cell by lowering CE again without clocks.
    void erase_and_write(unsigned address, uint8_t value) {
        l.set(SDA_CE, true);
        l.put();
        bits(value, 8);
        bits(address, 7);
        bits(1, 1);
        ce_fall(true);
        memory[address] = 0xFF;
        l.put(SDA_WRITE_STEPS);
        l.set(SDA_CE, true);
        l.put(2);
        ce_fall(false);
        memory[address] = value;
        l.put(SDA_WRITE_STEPS);
    }
};

std::vector<uint8_t> build_sda2506() {
    Sda2506 m;
    m.l.put(40);
    for (unsigned a = 0x65; a <= 0x68; ++a) {
        m.read(a);
        m.l.put(8);
    }
    m.l.put(40);
    m.erase_and_write(0x66, 0x01);
    m.read(0x66);
    // The count goes back to 0, so the next loop reads what this one began with.
    m.l.put(40);
    m.erase_and_write(0x66, 0x00);
    m.l.pad_to(LOOP_STEPS);
    return std::move(m.l.table);
}

// --- CXK101X: A = CLK, B = DATA, C = enable -----------------------------------

constexpr uint8_t CX_CLK = 0x01, CX_DATA = 0x02, CX_EN = 0x04;

std::vector<uint8_t> build_cxk101x() {
    Lines l;
    l.put(40);
    const auto frame = [&](uint32_t value, int count) {
        l.set(CX_EN, true);
        l.put();
        for (int b = count - 1; b >= 0; --b) {  // most significant first
            l.set(CX_CLK, false);
            l.set(CX_DATA, (value >> b) & 1);
            l.put();
            l.set(CX_CLK, true);
            l.put(2);
            l.set(CX_CLK, false);
            l.put();
        }
        l.set(CX_DATA, false);
        l.put();
        l.set(CX_EN, false);
        l.put(40);
    };
    frame(0xA53C01, 24);
    frame(0x5A7, 12);
    frame(0x123456, 24);
    l.pad_to(LOOP_STEPS);
    return std::move(l.table);
}

}  // namespace

const std::vector<uint8_t>* memory_scene_table(const std::string& name) {
    if (name == "93c46") {
        static const std::vector<uint8_t> table = build_93c46();
        return &table;
    }
    if (name == "93c66") {
        static const std::vector<uint8_t> table = build_93c66();
        return &table;
    }
    if (name == "sda2506") {
        static const std::vector<uint8_t> table = build_sda2506();
        return &table;
    }
    if (name == "cxk101x") {
        static const std::vector<uint8_t> table = build_cxk101x();
        return &table;
    }
    return nullptr;
}

}  // namespace platform
