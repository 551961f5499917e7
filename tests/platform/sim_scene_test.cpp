/*
 * Checks the simulated probes from two sides: through mapped ports on the virtual clock, and by
 * calling the scene functions directly. In the port tests map() puts a scene at an address and
 * sample() reads it at a fixed period, spending machine time only in reads and delays, so sample k
 * falls at k periods and can be compared with plain arithmetic. The I2C tests decode such samples
 * back into events, or walk the scene's own event list and step table. The last tests cover step
 * arithmetic far into machine time, the step cache and the reasons given for refused scenes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/ports.h"
#include "platform/sim/scene.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;

constexpr io_port_t LPT1 = 0x378;
constexpr io_port_t LPT1_STATUS = LPT1 + LPT_STATUS;

class SimSceneTest : public ::testing::Test {
  protected:
    // The expected values count from machine time 0, so the virtual clock is restarted for each
    // test and the first read meets step 0 of its scene.
    void SetUp() override {
        bios_reset();
        clock_init(true);
    }
    void TearDown() override { bios_reset(); }
    // ASSERT_TRUE needs a void function, and its failure leaves only this helper: the calling test
    // still goes on.
    static void map(const std::string& scene, io_port_t base = LPT1,
                    PortKind kind = PortKind::parallel) {
        std::string error;
        ASSERT_TRUE(port_map_sim(base, kind, scene, error)) << error;
    }
    // The four lines as a capture loop sees them: one read every `period_ns`
    // of machine time, the rest of the period spent in the delay loop.
    static std::vector<uint8_t> sample(size_t count, machine_ns_t period_ns,
                                       io_port_t port = LPT1_STATUS) {
        // period_ns must not be less than the cost of a read, and the rest should be a whole
        // number of delay iterations: the division drops any remainder, and the samples would then
        // creep ahead of k periods.
        const uint32_t delay =
            static_cast<uint32_t>((period_ns - PORT_READ_COST_NS) / DELAY_ITERATION_COST_NS);
        std::vector<uint8_t> lines(count);
        for (uint8_t& l : lines) {
            // Status bits 3-6 come down to bits 0-3, so the port passed in has to be a parallel
            // status register; modem status holds its lines one bit higher.
            l = static_cast<uint8_t>((port_read(port) >> LPT_INPUT_SHIFT) & 0x0F);
            if (delay) delay_loop(delay);
        }
        return lines;
    }
    std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = (temp / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // An empty vector's data() may be null, so nothing is written for it; the file is still
        // created with length 0, which the empty-file cases rely on.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    test_support::ScopedTempDir temp{"sim-scene"};
};

// At 2000 counts a second one count lasts five samples: sample 7, at 700 us, reads 1. The 400
// samples span 80 counts, five full turns of the four-bit value.
TEST_F(SimSceneTest, CounterIsABinaryCountAtTwiceItsFrequency) {
    map("counter:1000");                     // counts every 500 us
    const auto lines = sample(400, 100000);  // every 100 us
    for (size_t k = 0; k < lines.size(); ++k) ASSERT_EQ(lines[k], (k / 5) & 0x0F) << "sample " << k;
}

TEST_F(SimSceneTest, CounterChannelsAreHalvingSquareWaves) {
    map("counter:1000");
    const auto lines = sample(16000, 10000);  // 160 ms at 100 kHz
    for (int channel = 0; channel < 4; ++channel) {
        // Channel i has a period of (2^i) ms: 10 * 2^i samples high, as many low.
        const size_t half = 50u << channel;
        // k / half is odd in the high half of the wave. Channel 3 has half = 400 samples, or 4 ms:
        // low for samples 0 to 399, high for 400 to 799.
        for (size_t k = 0; k < lines.size(); ++k)
            ASSERT_EQ((lines[k] >> channel) & 1, (k / half) & 1) << channel << " " << k;
    }
}

TEST_F(SimSceneTest, FileIsReplayedByteExactlyAtItsRateAndLoops) {
    std::vector<uint8_t> bytes;
    // The low nibbles of this pattern repeat every 128 bytes, and 997 is no multiple of that, so a
    // wrap at the wrong length shifts the pattern and shows up in the second or third pass.
    for (int i = 0; i < 997; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + (i >> 3)));
    const std::string path = write_temp("replay.bin", bytes);
    map("file:" + path + ":250000");  // 4 us a sample
    const auto lines = sample(3 * bytes.size(), 4000);
    for (size_t k = 0; k < lines.size(); ++k)
        ASSERT_EQ(lines[k], bytes[k % bytes.size()] & 0x0F) << "sample " << k;
}

TEST_F(SimSceneTest, FileDefaultRateIsOneMegasample) {
    const std::string path = write_temp("replay-default.bin", {1, 2, 3, 4, 5, 6, 7});
    map("file:" + path);
    const auto lines = sample(14, PORT_READ_COST_NS);  // back-to-back reads, 1 us apart
    for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k], k % 7 + 1) << k;
}

TEST_F(SimSceneTest, LoopEchoesTheDataBitsLastWritten) {
    map("loop");
    map("loop", 0x2F8, PortKind::serial);
    for (uint8_t value : {0x00, 0x01, 0x0A, 0xF5, 0xFF}) {
        port_write(LPT1 + LPT_DATA, value);
        EXPECT_EQ(port_read(LPT1_STATUS), parallel_status_from_lines(value & 0x0F));
        // The serial port gets the inverse, so the two low nibbles always differ (0x0A here, 0x5
        // there) and a latch shared between the two mappings would be noticed.
        port_write(0x2F8, static_cast<uint8_t>(~value));
        EXPECT_EQ(port_read(0x2F8 + UART_MSR), modem_status_from_lines(~value & 0x0F));
    }
    // Writing the control register changes nothing.
    port_write(LPT1 + LPT_CONTROL, 0x0F);
    EXPECT_EQ(port_read(LPT1_STATUS), parallel_status_from_lines(0x0F & 0xFF));
}

TEST_F(SimSceneTest, ConstHoldsItsLevels) {
    map("const:0x9");
    for (uint8_t lines : sample(50, 7000)) EXPECT_EQ(lines, 0x9);
}

// A small I2C decoder over (SCL = A, SDA = B) samples.
std::vector<I2cEvent> decode_i2c(const std::vector<uint8_t>& lines) {
    std::vector<I2cEvent> events;
    int bits = -1;  // -1: no transfer going on
    uint16_t shift = 0;
    for (size_t k = 1; k < lines.size(); ++k) {
        const bool scl0 = lines[k - 1] & 1, sda0 = lines[k - 1] & 2;
        const bool scl = lines[k] & 1, sda = lines[k] & 2;
        // SDA moving while SCL stays high is a start or a stop. Both branches also drop the lone
        // bit that the clock rise just before them has put into shift.
        if (scl0 && scl && sda0 && !sda) {
            events.push_back({I2cEventKind::start, 0, false});
            bits = 0;
            shift = 0;
        } else if (scl0 && scl && !sda0 && sda) {
            events.push_back({I2cEventKind::stop, 0, false});
            bits = -1;
        } else if (!scl0 && scl && bits >= 0) {
            shift = static_cast<uint16_t>((shift << 1) | (sda ? 1 : 0));
            // Eight data bits, highest first, then the acknowledge, where low means yes. A0h
            // acknowledged gives shift = 0x140: shifted right once it is 0xA0, and its bit 0 is 0.
            if (++bits == 9) {
                events.push_back(
                    {I2cEventKind::byte, static_cast<uint8_t>(shift >> 1), (shift & 1) == 0});
                bits = 0;
                shift = 0;
            }
        }
    }
    return events;
}

TEST_F(SimSceneTest, I2cTrafficDecodesToTheEventsTheSceneAnnounces) {
    const auto& expected = i2c_scene_events();
    ASSERT_GT(expected.size(), 20u);
    map("i2c");
    // Exactly one pass of the table is sampled, so no event is repeated or cut off. Multiplying
    // before dividing keeps the fraction of a second.
    const machine_ns_t loop_ns = i2c_scene_table().size() * NS_PER_S / I2C_STEPS_PER_S;
    const auto lines = sample(loop_ns / PORT_READ_COST_NS, PORT_READ_COST_NS);
    EXPECT_EQ(decode_i2c(lines), expected);
    for (uint8_t l : lines) ASSERT_EQ(l & 0x0C, 0) << "C and D stay low";
}

TEST_F(SimSceneTest, I2cTrafficIsA24C02Dialogue) {
    // What a reader of the log expects: writes to A0h, reads from A1h that
    // return what was written, the busy chip not acknowledging.
    const auto& events = i2c_scene_events();
    std::vector<uint8_t> acked_reads;
    int nacked_addresses = 0;
    bool reading = false;
    bool first_after_start = false;
    for (const I2cEvent& e : events) {
        if (e.kind == I2cEventKind::start) {
            first_after_start = true;
            continue;
        }
        if (e.kind != I2cEventKind::byte) continue;
        // The first byte after a start, repeated starts included, is the address, and its lowest
        // bit sets the direction for the bytes up to the next start.
        if (first_after_start) {
            EXPECT_TRUE(e.value == 0xA0 || e.value == 0xA1) << int(e.value);
            reading = e.value == 0xA1;
            nacked_addresses += e.ack ? 0 : 1;
        } else if (reading) {
            // Taken whatever its ack bit says: in I2C the reader leaves the last byte it wants
            // unacknowledged.
            acked_reads.push_back(e.value);
        }
        first_after_start = false;
    }
    EXPECT_EQ(nacked_addresses, 2);
    const std::vector<uint8_t> reads = {0x55, 'K', 'V', 'R', 0x01, 0xA5, 0xFF, 'K', 'V'};
    EXPECT_EQ(acked_reads, reads);
}

TEST_F(SimSceneTest, I2cClockRunsAt10kHzInBursts) {
    const auto& table = i2c_scene_table();
    std::vector<size_t> rises;
    for (size_t k = 1; k < table.size(); ++k)
        if (!(table[k - 1] & I2C_SCL_BIT) && (table[k] & I2C_SCL_BIT)) rises.push_back(k);
    ASSERT_GT(rises.size(), 100u);
    size_t in_byte = 0, long_gaps = 0;
    for (size_t i = 1; i < rises.size(); ++i) {
        const size_t gap = rises[i] - rises[i - 1];
        if (gap == 4) ++in_byte;  // 4 quarter steps = 100 us
        if (gap > 100) ++long_gaps;
    }
    EXPECT_GT(in_byte, rises.size() * 8 / 10);
    EXPECT_GE(long_gaps, 1u);
    // SDA never changes in the same step as SCL, except at start and stop.
    for (size_t k = 1; k < table.size(); ++k) {
        // decode_i2c needs SCL high in two neighbouring samples to see a start or stop; if both
        // lines flipped in one step it would miss the event or take it for a data bit.
        const uint8_t change = table[k - 1] ^ table[k];
        EXPECT_NE(change, I2C_SCL_BIT | I2C_SDA_BIT) << k;
    }
}

TEST_F(SimSceneTest, DemoAddsSquareWavesOnCAndD) {
    map("demo");
    // 100 ms is one full period of D: low for samples 0 to 999, high from sample 1000 on.
    const auto lines = sample(2000, 50000);  // 100 ms at 20 kHz
    for (size_t k = 0; k < lines.size(); ++k) {
        const machine_ns_t t = k * 50000;
        ASSERT_EQ((lines[k] >> 2) & 1, (t / 500000) & 1) << k;    // 1 kHz
        ASSERT_EQ((lines[k] >> 3) & 1, (t / 50000000) & 1) << k;  // 10 Hz
    }
}

TEST_F(SimSceneTest, StepIndexStaysExactFarIntoMachineTime) {
    // After a year of machine time the counter is still where arithmetic says.
    const machine_ns_t year_ns = 365ull * 24 * 3600 * NS_PER_S;
    // A year in ns times 1000000 is about 3.2e22, beyond 64 bits, so a plain product would
    // overflow. The extra 1500 ns add one whole step of 1 us; a length of 0 means no wrap.
    EXPECT_EQ(sim_step_index(year_ns + 1500, 1000000, 0), 365ull * 24 * 3600 * 1000000 + 1);
    EXPECT_EQ(sim_step_index(year_ns + 1500, 1000000, 997),
              (365ull * 24 * 3600 * 1000000 + 1) % 997);
}

// The step cache answers exactly what the step arithmetic gives, at every
// moment: reads within a step, across step, half-period and second
// boundaries, and times that jump back or far ahead.
TEST_F(SimSceneTest, SteppedScenesAnswerFromTheirCacheWhatTheStepArithmeticGives) {
    const uint8_t nibbles[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    struct Case {
        const char* name;
        SimScene scene;
    };
    std::vector<Case> cases;
    for (const char* text : {"demo", "i2c", "counter:1", "counter:1000", "counter:333333333"}) {
        SimScene scene;
        std::string error;
        ASSERT_TRUE(sim_scene_parse(text, scene, error)) << error;
        cases.push_back({text, scene});
    }
    // Rates whose steps do not last a whole number of ns, such as 3 a second, put step edges
    // between clock values, where a rounded cache boundary would be off by one.
    for (uint64_t rate : {uint64_t{3}, uint64_t{7777777}, uint64_t{999999937}, SIM_MAX_RATE}) {
        SimScene scene;
        scene.kind = SceneKind::table;
        scene.table = nibbles;
        scene.table_length = sizeof nibbles;
        scene.table_steps_per_s = rate;
        cases.push_back({"odd rate", scene});
    }
    const machine_ns_t year_ns = 365ull * 24 * 3600 * NS_PER_S;
    for (Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.scene.table_steps_per_s));
        ASSERT_TRUE(c.scene.counter_steps_per_s > 0 || c.scene.table_steps_per_s > 0);
        for (machine_ns_t start : {machine_ns_t{0}, NS_PER_S - 5000, year_ns + 123}) {
            // 24999 and 499999 are 1 ns short of an I2C step and of a 1 kHz half-period, so
            // successive reads slide slowly across those edges.
            for (machine_ns_t stride : {machine_ns_t{1}, machine_ns_t{37}, machine_ns_t{24999},
                                        machine_ns_t{499999}}) {
                machine_ns_t t = start;
                for (int i = 0; i < 3000; ++i, t += stride)
                    ASSERT_EQ(sim_scene_bits(c.scene, t, 0), sim_stepped_bits_at(c.scene, t)) << t;
                // Back in time, then far ahead.
                for (machine_ns_t back : {start, t / 2, t + year_ns})
                    ASSERT_EQ(sim_scene_bits(c.scene, back, 0), sim_stepped_bits_at(c.scene, back));
            }
        }
    }
}

TEST_F(SimSceneTest, BadScenesAreRefusedWithAReason) {
    const std::string empty = write_temp("empty.bin", {});
    struct Case {
        std::string text;
        std::string reason;
    };
    // A reason is only a part of the full message. The 20-digit frequency does not fit 64 bits,
    // and the empty file with rate 0 must be refused for its rate.
    const Case cases[] = {
        {"rainbow", "unknown scene \"rainbow\""},
        {"", "unknown scene"},
        {"counter", "counter needs a whole frequency"},
        {"counter:0", "counter needs a whole frequency"},
        {"counter:12.5", "counter needs a whole frequency"},
        {"counter:99999999999999999999", "counter needs a whole frequency"},
        {"const:10", "const needs one hexadecimal digit"},
        {"const:", "const needs one hexadecimal digit"},
        {"const:G", "const needs one hexadecimal digit"},
        {"demo:5", "takes no parameter"},
        {"loop:1", "takes no parameter"},
        {"file:", "file needs the path"},
        {"file:/nonexistent/capture.bin", "cannot open capture file /nonexistent/capture.bin"},
        {"file:" + empty, "is empty"},
        {"file:" + empty + ":0", "rate must be 1 to"},
        {"file:/tmp", "is not a regular file"},
    };
    for (const Case& c : cases) {
        SimScene scene{};
        std::string error;
        EXPECT_FALSE(sim_scene_parse(c.text, scene, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

}  // namespace
