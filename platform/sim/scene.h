#pragma once
// Simulated probes: four input lines (A-D, bit i = channel i) as a function of
// machine time, so that a recording in virtual time is exactly repeatable.
//
// Evaluation is inline and allocation-free because it sits on the port-read
// fast path; everything a scene needs (a replay table, its rate) is prepared
// once when the scene is parsed.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform {

enum class SceneKind : uint8_t {
    constant,  // sim:const:HEX
    counter,   // sim:counter:HZ
    table,     // sim:i2c, sim:demo, sim:file: a looping table of nibbles at a fixed rate
    loop,      // sim:loop: the inputs follow the data register's bits 0-3
};

// The last answer of a counter or table scene and the span of machine time it holds
// for: a probe read many times within one step (the capture loops read far
// faster than any scene steps) is answered without the divisions of the
// step arithmetic. Empty while `from` > `until`.
struct SimStepCache {
    machine_ns_t from = 1;
    machine_ns_t until = 0;
    uint8_t bits = 0;
};

struct SimScene {
    SceneKind kind = SceneKind::constant;
    uint8_t constant_bits = 0;
    uint64_t counter_steps_per_s = 0;  // 2 x HZ for sim:counter:HZ
    const uint8_t* table = nullptr;    // nibbles, owned by the scene store (see sim_scene_parse)
    uint64_t table_length = 0;
    uint64_t table_steps_per_s = 0;
    bool demo_squares = false;  // sim:demo: C is 1 kHz and D is 10 Hz, over the table's A/B
    // Read on the thread that reads the port (only that one).
    mutable SimStepCache step_cache;
};

constexpr uint64_t NS_PER_S = 1000000000ull;

// Default replay rate of sim:file.
constexpr uint64_t SIM_FILE_DEFAULT_RATE = 1000000;
// Highest rate a scene may ask for: keeps every step at least 1 ns wide and
// the step arithmetic below inside 64 bits.
constexpr uint64_t SIM_MAX_RATE = 1000000000;
// A replayed capture larger than this is refused rather than read into memory.
constexpr uint64_t SIM_FILE_MAX_BYTES = 64ull << 20;

// The I2C scenes: SCL on channel A, SDA on channel B (the decoder reads them
// that way), 10 kHz SCL drawn in quarter periods of 25 us.
constexpr uint64_t I2C_SCL_HZ = 10000;
constexpr uint64_t I2C_STEPS_PER_S = 4 * I2C_SCL_HZ;
constexpr uint8_t I2C_SCL_BIT = 0x01;
constexpr uint8_t I2C_SDA_BIT = 0x02;
constexpr uint64_t DEMO_C_HALF_PERIOD_NS = 500000;    // 1 kHz
constexpr uint64_t DEMO_D_HALF_PERIOD_NS = 50000000;  // 10 Hz

// Number of whole steps of a `steps_per_s` clock that have passed at `t_ns`,
// reduced modulo `length` (length 0 = no reduction). Split into seconds and
// the rest so that nothing overflows even after centuries of machine time.
inline uint64_t sim_step_index(machine_ns_t t_ns, uint64_t steps_per_s, uint64_t length) {
    const uint64_t seconds = t_ns / NS_PER_S;
    const uint64_t rest_ns = t_ns % NS_PER_S;
    const uint64_t in_second = rest_ns * steps_per_s / NS_PER_S;  // < steps_per_s
    if (length == 0) return seconds * steps_per_s + in_second;    // wraps harmlessly mod 2^64
    return ((seconds % length) * (steps_per_s % length) + in_second) % length;
}

// The lines of a counter or table scene at `t_ns`, straight from the step
// arithmetic.
inline uint8_t sim_stepped_bits_at(const SimScene& scene, machine_ns_t t_ns) {
    if (scene.kind == SceneKind::counter)
        return static_cast<uint8_t>(sim_step_index(t_ns, scene.counter_steps_per_s, 0) & 0x0F);
    uint8_t bits = scene.table[sim_step_index(t_ns, scene.table_steps_per_s, scene.table_length)];
    if (scene.demo_squares) {
        bits = static_cast<uint8_t>((bits & 0x03) | (((t_ns / DEMO_C_HALF_PERIOD_NS) & 1) << 2) |
                                    (((t_ns / DEMO_D_HALF_PERIOD_NS) & 1) << 3));
    }
    return bits;
}

// The same, also filling the scene's step cache with the span around `t_ns`
// over which the answer holds.
uint8_t sim_stepped_bits_refresh(const SimScene& scene, machine_ns_t t_ns);

// The four input lines at machine time `t_ns`; `data_latch` is the last byte
// written to the port's data register (for the loop-back plug).
inline uint8_t sim_scene_bits(const SimScene& scene, machine_ns_t t_ns, uint8_t data_latch) {
    switch (scene.kind) {
        case SceneKind::constant:
            return scene.constant_bits;
        case SceneKind::counter:
        case SceneKind::table: {
            const SimStepCache& cache = scene.step_cache;
            if (t_ns >= cache.from && t_ns < cache.until) return cache.bits;
            return sim_stepped_bits_refresh(scene, t_ns);
        }
        case SceneKind::loop:
            return data_latch & 0x0F;
    }
    return 0;
}

// Parses the text after "sim:" (for example "counter:1000", "file:/tmp/x.bin:500000";
// a file path that itself ends in ":DIGITS" needs the rate written out)
// into `scene`. Tables (replayed files, the I2C traffic) are kept by the scene
// store until sim_scenes_release(). False with a reason in `error` for an
// unknown scene, a malformed parameter, or a capture file that is missing or empty.
bool sim_scene_parse(const std::string& text, SimScene& scene, std::string& error);

// The scenes a sim: port may name, one row each, in the order every list of
// them shows: the error for an unknown scene, kvtool ports --help and the
// man pages are made from this table, and the README's table is checked
// against it. `name` is written after "sim:", a parameter in capitals.
struct SimSceneEntry {
    const char* name;  // "uart", "counter:HZ"
    const char* what;  // what the lines carry, one sentence of plain ASCII
};
std::span<const SimSceneEntry> sim_scene_entries();

// How sim:file reads its capture: as raw bytes, unless the program hands over
// a reader that knows other analysers' formats too (the analyser's core does,
// before the machine starts). Bits 0-3 of each sample are replayed.
using SimFileReader = bool (*)(const std::string& path, std::vector<uint8_t>& samples,
                               std::string& error);
void sim_set_file_reader(SimFileReader reader);
void sim_scenes_release();

// The I2C traffic of sim:i2c and sim:demo, as a decoder should see it.
enum class I2cEventKind : uint8_t { start, byte, stop };
struct I2cEvent {
    I2cEventKind kind = I2cEventKind::start;
    uint8_t value = 0;  // byte only
    bool ack = false;   // byte only: SDA low in the ninth clock
    bool operator==(const I2cEvent&) const = default;
};
// One loop of the traffic, in order (a repeated start is a start without a stop before it).
const std::vector<I2cEvent>& i2c_scene_events();
// One loop of the traffic as nibbles at I2C_STEPS_PER_S (SCL bit 0, SDA bit 1, C = D = 0).
const std::vector<uint8_t>& i2c_scene_table();

}  // namespace platform
