/*
 * Turns a scene text such as "counter:1000" into a SimScene and finds the levels a stepped scene
 * shows at a given machine time. sim_scene_parse splits the text at its first colon and fills in
 * constant levels, a counter rate, the loop-back kind or a looping table. Tables come from the I2C
 * traffic built here, from the memory and bus scenes, or from a capture file. A table scene holds
 * a bare pointer into its table, so the table has to outlive it: file tables last until
 * sim_scenes_release, the I2C traffic lives in a function static. sim_stepped_bits_refresh then
 * caches, in the scene itself, the levels and the time span over which they hold.
 */
#include "platform/sim/scene.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/printable_text.h"
#include "platform/sim/bus_scenes.h"
#include "platform/sim/memory_scenes.h"

namespace platform {

namespace {

// Replay tables of the sim:file scenes parsed so far. A scene points into one
// of them, so they live until sim_scenes_release (the map is dropped first).
struct SceneStore {
    // Each table sits behind its own pointer, so growing this vector moves the pointers but not
    // the samples that parsed scenes refer to.
    std::vector<std::unique_ptr<std::vector<uint8_t>>> tables;
};
SceneStore* scene_store = nullptr;

// Appends an empty table and returns it for the caller to fill; the store is created on first use,
// and again on the first use after a release.
std::vector<uint8_t>& store_new_table() {
    if (!scene_store) scene_store = new SceneStore;
    scene_store->tables.push_back(std::make_unique<std::vector<uint8_t>>());
    return *scene_store->tables.back();
}

// Whole decimal number, nothing else; false on overflow or stray characters.
bool parse_decimal(const std::string& text, uint64_t& value) {
    // from_chars skips no blanks and takes no sign for an unsigned type, so " 5" and "+5" fail;
    // "10x" parses 10 but stops short of the end and fails as well.
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    return ec == std::errc() && ptr == end;
}

// Tells whether a suffix is meant as a number, whatever its size, so that a rate too large for 64
// bits is reported as a bad rate instead of being taken as part of a path.
bool all_digits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Feeds the scene listing and the unknown-scene message; sim_scene_parse does not look names up
// here, so a new scene needs both an entry and a branch there.
constexpr SimSceneEntry SCENE_TABLE[] = {
    {"demo",
     "A/B: I2C traffic of a 24C02 EEPROM (writes, random and sequential reads) at 10 kHz SCL "
     "in bursts; C: 1 kHz square; D: 10 Hz square"},
    {"i2c", "A = SCL, B = SDA: the same I2C traffic; C, D low"},
    {"24c256",
     "A = SCL, B = SDA, 100 kHz: a 24C256 (two address bytes): a page write that wraps, "
     "random, sequential and current-address reads"},
    {"93c46",
     "A = CS, B = SK, C = DI, D = DO: a 93C46 Microwire EEPROM written, read back, written "
     "while disabled"},
    {"93c66",
     "the same lines: a 93C66 in its 8-bit organisation written up to its top address, read "
     "back, erased"},
    {"sda2506", "A = CLK, B = DATA, C = CE: an SDA2506 read, erased and written, read back"},
    {"cxk101x", "A = CLK, B = DATA, C = enable: framed three-wire transfers"},
    {"uart",
     "A = RX, B = TX, 19200 baud 8N1: a host sends AT commands on TX, the modem answers on RX"},
    {"spi",
     "A = SCK, B = MOSI, C = MISO, D = CS (low), mode 0 at 100 kHz: a register write, a "
     "register read and a burst read of a sensor"},
    {"1wire",
     "A = DQ, standard speed: a master and a DS18B20: Search ROM, Match ROM with Convert T and "
     "busy polling, Match ROM with Read Scratchpad"},
    {"25flash",
     "A = SCK, B = MOSI, C = MISO, D = CS, mode 0 at 100 kHz: a controller and a 2 MiB flash "
     "part: RDID, erase and program with status polling, reads of what was programmed, a "
     "program without WREN that the part ignores"},
    {"25eeprom",
     "A = SCK, B = MOSI, C = MISO, D = CS, mode 0 at 100 kHz: a controller and a 25LC640: "
     "writes with status polling, one wrapping in its page, reads of what was written, one "
     "past the part's end, a write without WREN that the part ignores"},
    {"25eeprom040",
     "the same lines: a 25x040 written and read in both halves (the ninth address bit in "
     "READ and WRITE)"},
    {"ir",
     "A = an IR receiver's output (low in a burst): RC-5 frames with a repeat, the toggle "
     "flipped and a command of 64-127, then NEC frames with repeat codes, extended NEC among "
     "them"},
    {"counter:HZ",
     "a 4-bit binary counter counting up at 2 x HZ: A is HZ hertz, B HZ/2, C HZ/4, D HZ/8"},
    {"const:HEX", "constant levels, bit i = channel i"},
    {"file:PATH[:RATE]",
     "replays a capture file (bits 0-3 of each sample) at RATE samples/s (default 1000000), "
     "looping"},
    {"loop", "the four inputs follow data bits 0-3 last written to that port (a loop-back plug)"},
};

// "demo, i2c, ..., loop": the names of the table.
std::string scene_names() {
    std::string names;
    for (const SimSceneEntry& entry : SCENE_TABLE) {
        if (!names.empty()) names += ", ";
        names += entry.name;
    }
    return names;
}

// --- The I2C traffic -------------------------------------------------------
//
// A bus master talking to a 24C02 at device address A0h: a byte write, a page
// write, acknowledge polling during the write cycle, a random read and a
// sequential read, in two bursts. The EEPROM is modelled, so what the reads
// return is what the writes stored. Each bit takes four quarter periods: SCL
// falls, SDA changes while SCL is low, SCL rises and stays high for two
// quarters, so SDA never changes in the same step as SCL.

constexpr uint8_t EEPROM_WRITE = 0xA0;
constexpr uint8_t EEPROM_READ = 0xA1;
// Has to be a power of two, because write() uses it less one as a mask.
constexpr int EEPROM_PAGE_BYTES = 8;
constexpr uint64_t I2C_LOOP_STEPS = I2C_STEPS_PER_S / 10;  // the traffic repeats every 100 ms
constexpr int GAP_STEPS = 40;                              // 1 ms between transactions
constexpr int WRITE_CYCLE_STEPS = 200;                     // 5 ms: the EEPROM is busy writing

// Plays both the master and the EEPROM, adding one table entry per quarter period and one event
// per start, byte and stop. The line levels, the address counter and the memory carry over from
// call to call, so the order of calls shapes the traffic.
struct I2cBuilder {
    std::vector<uint8_t> table;
    std::vector<I2cEvent> events;
    bool scl = true;
    bool sda = true;
    uint8_t memory[256] = {};
    uint8_t address = 0;  // the EEPROM's address counter
    bool in_transfer = false;

    // Cells start as FF, the erased state, which is what a read of an unwritten address returns.
    I2cBuilder() {
        for (uint8_t& b : memory) b = 0xFF;
    }
    void put() {
        table.push_back(static_cast<uint8_t>((scl ? I2C_SCL_BIT : 0) | (sda ? I2C_SDA_BIT : 0)));
    }
    void idle(int steps) {
        scl = sda = true;
        for (int i = 0; i < steps; ++i) put();
    }
    // Without a transfer in progress this relies on both lines being high already, as idle() and
    // stop() leave them.
    void start() {
        // After an acknowledged byte SDA is low while SCL is high; releasing it right there would
        // look like a stop condition.
        if (in_transfer) {  // repeated start: release SDA while SCL is low, then raise SCL
            scl = false;
            put();
            sda = true;
            put();
            scl = true;
            put();
        }
        sda = false;  // SDA falls while SCL is high
        put();
        in_transfer = true;
        events.push_back({I2cEventKind::start, 0, false});
    }
    void bit(bool level) {
        scl = false;
        put();
        sda = level;
        put();
        scl = true;
        put();
        put();
    }
    // Eight data bits MSB first and the acknowledge bit; `ack` true = SDA low.
    void byte(uint8_t value, bool ack) {
        // A byte takes nine bits of four steps, 36 steps in all.
        for (int i = 7; i >= 0; --i) bit(((value >> i) & 1) != 0);
        bit(!ack);
        events.push_back({I2cEventKind::byte, value, ack});
    }
    void stop() {
        // SDA may be high after a refused byte, so it is pulled low while SCL is low; otherwise
        // there would be no rising edge left to mark the stop.
        scl = false;
        put();
        sda = false;
        put();
        scl = true;
        put();
        sda = true;  // SDA rises while SCL is high
        put();
        in_transfer = false;
        events.push_back({I2cEventKind::stop, 0, false});
    }

    // Stores each byte as it is sent and moves the counter inside the 8-byte page: from 27h the
    // upper bits give 20h and (28h & 7) gives 0, so the next byte lands at 20h.
    void write(uint8_t word_address, const std::vector<uint8_t>& data) {
        start();
        byte(EEPROM_WRITE, true);
        byte(word_address, true);
        address = word_address;
        for (uint8_t value : data) {
            byte(value, true);
            memory[address] = value;
            // A page write wraps inside its page, as the chip does.
            address = static_cast<uint8_t>((address & ~(EEPROM_PAGE_BYTES - 1)) |
                                           ((address + 1) & (EEPROM_PAGE_BYTES - 1)));
        }
        stop();
    }
    void busy_poll() {  // the chip ignores its address during the write cycle
        start();
        byte(EEPROM_WRITE, false);
        stop();
    }
    // Sets the address counter with a write that carries no data, then turns the transfer round
    // with a repeated start. Unlike write(), the counter runs on across pages and wraps from FFh
    // to 00h through its 8-bit type.
    void read(uint8_t word_address, int count) {
        start();
        byte(EEPROM_WRITE, true);
        byte(word_address, true);
        address = word_address;
        start();
        byte(EEPROM_READ, true);
        for (int i = 0; i < count; ++i) {
            byte(memory[address], i + 1 < count);  // the master does not acknowledge the last
            address = static_cast<uint8_t>(address + 1);
        }
        stop();
    }
};

struct I2cTraffic {
    std::vector<uint8_t> table;
    std::vector<I2cEvent> events;
};

// The reads come after the writes they depend on, so the table can loop without a read
// contradicting what the previous pass left behind.
I2cTraffic build_i2c_traffic() {
    I2cBuilder b;
    b.idle(GAP_STEPS);
    // First burst: writes.
    b.write(0x10, {0x55});
    b.idle(GAP_STEPS);
    b.busy_poll();
    b.idle(WRITE_CYCLE_STEPS);
    b.write(0x20, {'K', 'V', 'R', 0x01, 0xA5});
    b.idle(GAP_STEPS);
    b.busy_poll();
    b.idle(WRITE_CYCLE_STEPS);
    // Second burst: reads of what was written.
    b.read(0x10, 1);
    b.idle(GAP_STEPS);
    b.read(0x20, 5);
    b.idle(GAP_STEPS);
    // Returns FF, 'K', 'V': cell 1Fh was not written, 20h and 21h were.
    b.read(0x1F, 3);  // crosses from an unwritten cell into the page written above
    // Quiet bus for the rest of the loop.
    b.idle(static_cast<int>(I2C_LOOP_STEPS - b.table.size()));
    return {std::move(b.table), std::move(b.events)};
}

// Built on the first call and kept, so the pointers and references handed out from it stay valid
// between calls.
const I2cTraffic& i2c_traffic() {
    static const I2cTraffic traffic = build_i2c_traffic();
    return traffic;
}

// While null, capture files are read from the file system directly.
SimFileReader file_reader = nullptr;

// Fills `nibbles` with one sample per byte, the upper four bits cleared. On false `error` is meant
// for the user and `nibbles` may hold partial data; an empty capture is refused because a looping
// table needs at least one step.
bool read_capture_file(const std::string& path, std::vector<uint8_t>& nibbles, std::string& error) {
    if (file_reader != nullptr) {
        if (!file_reader(path, nibbles, error)) return false;
        if (nibbles.empty()) {
            error = "capture file " + printable_text(path) + " is empty";
            return false;
        }
        for (uint8_t& b : nibbles) b &= 0x0F;
        return true;
    }
    // Without waiting: a named pipe would block the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) ::close(fd);
        error = "cannot open capture file " + printable_text(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Checked on the open descriptor, so the answer concerns the very file that is read below;
    // directories, pipes and devices are turned away here.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        error = "capture file " + printable_text(path) + " is not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > SIM_FILE_MAX_BYTES) {
        std::fclose(file);
        error = "capture file " + printable_text(path) + " is larger than " +
                std::to_string(SIM_FILE_MAX_BYTES >> 20) + " MiB";
        return false;
    }
    nibbles.resize(static_cast<size_t>(info.st_size));
    const size_t got = nibbles.empty() ? 0 : std::fread(nibbles.data(), 1, nibbles.size(), file);
    const bool read_error = std::ferror(file) != 0;
    std::fclose(file);
    // A file that shrank after fstat gives fewer bytes than its size promised and is refused,
    // rather than replayed with a tail of zeros.
    if (read_error || got != nibbles.size()) {
        error = "cannot read capture file " + printable_text(path);
        return false;
    }
    if (nibbles.empty()) {
        error = "capture file " + printable_text(path) + " is empty";
        return false;
    }
    for (uint8_t& b : nibbles) b &= 0x0F;
    return true;
}

}  // namespace

// Works on a local result and assigns `scene` at the end, so a failed parse leaves the caller's
// scene as it was and sets `error`.
bool sim_scene_parse(const std::string& text, SimScene& scene, std::string& error) {
    SimScene result{};
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const std::string param = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    // Kept apart from `param`, so that "demo:" with nothing after the colon is still refused.
    const bool has_param = colon != std::string::npos;

    if (name == "demo" || name == "i2c") {
        if (has_param) {
            error = "scene " + name + " takes no parameter";
            return false;
        }
        const I2cTraffic& traffic = i2c_traffic();
        result.kind = SceneKind::table;
        result.table = traffic.table.data();
        result.table_length = traffic.table.size();
        result.table_steps_per_s = I2C_STEPS_PER_S;
        // Both names share one table; "demo" differs by this flag, which adds the square waves on
        // C and D.
        result.demo_squares = name == "demo";
    } else if (const std::vector<uint8_t>* memory = memory_scene_table(name)) {
        if (has_param) {
            error = "scene " + name + " takes no parameter";
            return false;
        }
        result.kind = SceneKind::table;
        result.table = memory->data();
        result.table_length = memory->size();
        result.table_steps_per_s = MEMORY_SCENE_STEPS_PER_S;
    } else if (const BusScene* bus = bus_scene(name)) {
        if (has_param) {
            error = "scene " + name + " takes no parameter";
            return false;
        }
        result.kind = SceneKind::table;
        result.table = bus->table.data();
        result.table_length = bus->table.size();
        result.table_steps_per_s = bus->steps_per_s;
    } else if (name == "loop") {
        if (has_param) {
            error = "scene loop takes no parameter";
            return false;
        }
        result.kind = SceneKind::loop;
    } else if (name == "counter") {
        uint64_t hz = 0;
        // The limit is halved because the counter steps twice per period of A: counter:1000 makes
        // 2000 steps per second. A missing parameter fails here too, as empty text.
        if (!parse_decimal(param, hz) || hz == 0 || hz > SIM_MAX_RATE / 2) {
            error = "counter needs a whole frequency in Hz from 1 to " +
                    std::to_string(SIM_MAX_RATE / 2) + " (counter:HZ), not \"" +
                    printable_text(param) + "\"";
            return false;
        }
        result.kind = SceneKind::counter;
        result.counter_steps_per_s = 2 * hz;
    } else if (name == "const") {
        std::string digits = param;
        // from_chars does not accept a 0x prefix in base 16, so it is cut off first. A bare "0x"
        // is left alone and fails, since parsing stops at the x.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
            digits = digits.substr(2);
        unsigned value = 0;
        const char* end = digits.data() + digits.size();
        auto [ptr, ec] = std::from_chars(digits.data(), end, value, 16);
        // The value is limited, not the number of digits: "0x0F" gives 15, while "1F" gives 31 and
        // is refused.
        if (digits.empty() || ec != std::errc() || ptr != end || value > 0x0F) {
            error = "const needs one hexadecimal digit 0-F, bit i = channel i (const:HEX), not \"" +
                    printable_text(param) + "\"";
            return false;
        }
        result.kind = SceneKind::constant;
        result.constant_bits = static_cast<uint8_t>(value);
    } else if (name == "file") {
        std::string path = param;
        uint64_t rate = SIM_FILE_DEFAULT_RATE;
        const size_t last = param.rfind(':');
        // The last colon starts a rate only if digits alone follow, so "a:b" is a whole path and
        // "a:500" is path "a" at 500 samples/s. A path that itself ends in a colon and digits
        // needs an explicit rate: "log:7:1000" replays "log:7".
        if (last != std::string::npos && all_digits(param.substr(last + 1))) {
            path = param.substr(0, last);
            if (!parse_decimal(param.substr(last + 1), rate) || rate == 0 || rate > SIM_MAX_RATE) {
                error = "file replay rate must be 1 to " + std::to_string(SIM_MAX_RATE) +
                        " samples/s, not " + printable_text(param.substr(last + 1));
                return false;
            }
        }
        if (path.empty()) {
            error = "file needs the path of a capture file (file:PATH[:RATE])";
            return false;
        }
        std::vector<uint8_t> nibbles;
        if (!read_capture_file(path, nibbles, error)) return false;
        // Taken after the read has succeeded, so a failed parse leaves no empty table behind. The
        // pointer below must be fetched after the move, which replaces the table's buffer.
        std::vector<uint8_t>& table = store_new_table();
        table = std::move(nibbles);
        result.kind = SceneKind::table;
        result.table = table.data();
        result.table_length = table.size();
        result.table_steps_per_s = rate;
    } else {
        error = "unknown scene \"" + printable_text(text) + "\" (scenes: " + scene_names() + ")";
        return false;
    }
    scene = result;
    return true;
}

std::span<const SimSceneEntry> sim_scene_entries() {
    return SCENE_TABLE;
}

// Affects file scenes parsed from now on; nullptr goes back to reading the file system.
void sim_set_file_reader(SimFileReader reader) {
    file_reader = reader;
}

// Scenes parsed from "file:" point into freed memory after this, so they have to be out of use
// first. Calling it with nothing stored does nothing.
void sim_scenes_release() {
    delete scene_store;
    scene_store = nullptr;
}

const std::vector<I2cEvent>& i2c_scene_events() {
    return i2c_traffic().events;
}

const std::vector<uint8_t>& i2c_scene_table() {
    return i2c_traffic().table;
}

// Computes the levels at t_ns and the span [from, until) around it in which they cannot change,
// then stores both in the scene's cache although the scene is const. The step rate is a divisor
// here, so it has to be nonzero; sim_scene_parse sets one for counter and table scenes.
uint8_t sim_stepped_bits_refresh(const SimScene& scene, machine_ns_t t_ns) {
    const uint8_t bits = sim_stepped_bits_at(scene, t_ns);
    // The step of the scene's clock that holds t_ns: its index k within the
    // second counts the rests r with floor(r * steps / 1 s) = k, which are
    // ceil(k * 1 s / steps) <= r < ceil((k + 1) * 1 s / steps).
    const uint64_t steps =
        scene.kind == SceneKind::counter ? scene.counter_steps_per_s : scene.table_steps_per_s;
    const machine_ns_t second_start = t_ns / NS_PER_S * NS_PER_S;
    // Counting from the start of the second keeps the product below steps * NS_PER_S instead of
    // letting it grow with machine time.
    const uint64_t k = (t_ns - second_start) * steps / NS_PER_S;
    const auto ceil_div = [](uint64_t a, uint64_t b) { return (a + b - 1) / b; };
    // Rounding up matters when the rate does not divide a second: at 3 steps/s, step 1 begins at
    // 333333334 ns, because 333333333 * 3 is still short of one second. It ends at 666666667 ns.
    machine_ns_t from = second_start + ceil_div(k * NS_PER_S, steps);
    machine_ns_t until =
        second_start + std::min<uint64_t>(NS_PER_S, ceil_div((k + 1) * NS_PER_S, steps));
    if (scene.demo_squares) {
        // C and D change on their own edges, so the span is cut down to the part that also lies
        // within the current half period of each square.
        for (uint64_t half : {DEMO_C_HALF_PERIOD_NS, DEMO_D_HALF_PERIOD_NS}) {
            const machine_ns_t edge = t_ns / half * half;
            from = std::max(from, edge);
            // Near the end of machine time the next edge would not fit.
            until = std::min(until, edge > CLOCK_NO_HOLD - half ? until : edge + half);
        }
    }
    scene.step_cache = SimStepCache{from, until, bits};
    return bits;
}

}  // namespace platform
