#include "platform/ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/bios.h"

namespace {

using namespace platform;

constexpr io_port_t LPT1 = 0x378;
constexpr io_port_t COM1 = 0x3F8;

class PortsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bios_reset();
        clock_init(true);
    }
    void TearDown() override {
        timer_set_handler(nullptr);
        bios_reset();
    }
    static void map_sim(io_port_t base, PortKind kind, const std::string& scene) {
        std::string error;
        ASSERT_TRUE(port_map_sim(base, kind, scene, error)) << error;
    }
};

std::atomic<uint8_t> tick_countdown{0};
void count_down() {
    tick_countdown.fetch_sub(1);
}

// The calibration loop's count: reads from a tick edge until the next tick.
uint32_t reads_in_one_tick(io_port_t port) {
    const uint8_t seen = tick_countdown.load();
    while (tick_countdown.load() == seen) clock_spin_wait();
    tick_countdown = 1;
    uint32_t n = 0;
    do {
        port_read(port);
        ++n;
    } while (tick_countdown.load() != 0);
    return n;
}

TEST_F(PortsTest, ReadsInOneVirtualTickAreWhatTheAccessCostImplies) {
    map_sim(LPT1, PortKind::parallel, "demo");
    timer_set_handler(count_down);
    for (int run = 0; run < 2; ++run) {
        clock_init(true);
        tick_countdown = 0;
        for (uint64_t tick = 1; tick <= 4; ++tick) {
            const uint32_t n = reads_in_one_tick(LPT1 + LPT_STATUS);
            // The wait ends exactly on tick `tick`; the read that crosses the
            // next boundary is the last one counted.
            const uint64_t period = tick_time_ns(tick + 1) - tick_time_ns(tick);
            EXPECT_EQ(n, (period + PORT_READ_COST_NS - 1) / PORT_READ_COST_NS) << "tick " << tick;
        }
    }
}

TEST_F(PortsTest, AccessesCostTheirTimeAndASampleIsTakenAtTheStart) {
    map_sim(LPT1, PortKind::parallel, "counter:500");  // counts every 1 ms
    clock_advance_to(1000000 - 1);
    // Sampled 1 ns before the count changes, even though the read ends after it.
    EXPECT_EQ(port_read(LPT1 + LPT_STATUS), parallel_status_from_lines(0));
    EXPECT_EQ(machine_time_ns(), 1000000 - 1 + PORT_READ_COST_NS);
    EXPECT_EQ(port_read(LPT1 + LPT_STATUS), parallel_status_from_lines(1));
    port_write(LPT1, 0);
    EXPECT_EQ(machine_time_ns(), 1000000 - 1 + 2 * PORT_READ_COST_NS + PORT_WRITE_COST_NS);
}

// In real time a simulated read lasts the cost set for it, the input and the
// idle registers alike; only a lower bound on the time is certain.
TEST_F(PortsTest, ARealTimeReadOfASimulatedPortLastsItsCost) {
    constexpr int READS = 2000;
    clock_init(false);
    map_sim(LPT1, PortKind::parallel, "demo");
    sim_backend_settings.real_read_cost_ns = PORT_READ_COST_NS;
    for (const io_port_t address : {io_port_t{LPT1 + LPT_STATUS}, io_port_t{LPT1 + LPT_CONTROL}}) {
        SCOPED_TRACE(address);
        const machine_ns_t start = machine_time_ns();
        for (int i = 0; i < READS; ++i) port_read(address);
        EXPECT_GE(machine_time_ns() - start, READS * PORT_READ_COST_NS);
    }
    sim_backend_settings = SimBackendSettings{};
    clock_shutdown();
}

TEST_F(PortsTest, InputLinesAreEncodedForThePortKindWithIdleBitsSet) {
    map_sim(LPT1, PortKind::parallel, "const:5");
    map_sim(COM1, PortKind::serial, "const:A");
    EXPECT_EQ(port_read(LPT1 + LPT_STATUS), 0x87 | (0x5 << 3));  // status bits 3-6
    EXPECT_EQ(port_read(COM1 + UART_MSR), 0x0F | (0xA << 4));    // modem status bits 4-7
    // An unmapped address floats high.
    EXPECT_EQ(port_read(0x2F8 + UART_MSR), 0xFF);
    EXPECT_EQ(port_read(0x300), 0xFF);
}

TEST_F(PortsTest, OtherRegistersReadAsAnIdlePortsDo) {
    map_sim(LPT1, PortKind::parallel, "const:0");
    map_sim(COM1, PortKind::serial, "const:0");
    port_write(LPT1 + LPT_DATA, 0x5A);
    port_write(LPT1 + LPT_CONTROL, 0x04);
    EXPECT_EQ(port_read(LPT1 + LPT_DATA), 0x5A);
    EXPECT_EQ(port_read(LPT1 + LPT_CONTROL), 0xC4);
    EXPECT_EQ(port_read(COM1 + UART_LSR), 0x60);  // transmitter empty, nothing received
    EXPECT_EQ(port_read(COM1 + 2), 0x01);         // no interrupt pending
    port_write(COM1 + 7, 0x3C);
    EXPECT_EQ(port_read(COM1 + 7), 0x3C);  // scratch register keeps its byte
}

TEST_F(PortsTest, TtyModemLinesBecomeModemStatusBits4To7) {
    struct Case {
        int tiocm;
        uint8_t msr;
    };
    const Case cases[] = {
        {0, 0x00},
        {TIOCM_CTS, 0x10},
        {TIOCM_DSR, 0x20},
        {TIOCM_RNG, 0x40},
        {TIOCM_CAR, 0x80},
        {TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CAR, 0xF0},
        // Output and other lines never show as inputs.
        {TIOCM_DTR | TIOCM_RTS | TIOCM_LE | TIOCM_ST | TIOCM_SR, 0x00},
        {TIOCM_CAR | TIOCM_DTR, 0x80},
    };
    for (const Case& c : cases) EXPECT_EQ(tty_modem_status(c.tiocm), c.msr) << c.tiocm;
}

TEST_F(PortsTest, AnAliasShowsTheSameRegistersAndState) {
    map_sim(0x3BC, PortKind::parallel, "loop");
    std::string error;
    ASSERT_TRUE(port_map_alias(LPT1, 0x3BC, error)) << error;
    port_write(LPT1 + LPT_DATA, 0x06);
    EXPECT_EQ(port_read(0x3BC + LPT_STATUS), parallel_status_from_lines(0x6));
    EXPECT_EQ(port_read(LPT1 + LPT_STATUS), parallel_status_from_lines(0x6));
    // 3BCh has only data, status and control: 3BFh is not part of it.
    EXPECT_EQ(port_span_for(PortKind::parallel, 0x3BC), 4);
    EXPECT_EQ(port_read(0x3BF), 0xFF);
}

TEST_F(PortsTest, OverlappingRangesAreRefusedNamingTheOwner) {
    map_sim(LPT1, PortKind::parallel, "demo");
    std::string error;
    EXPECT_FALSE(port_map_sim(LPT1 + 4, PortKind::serial, "loop", error));
    EXPECT_NE(error.find("sim:demo"), std::string::npos) << error;
}

TEST_F(PortsTest, ADeviceThatFailsInUseReadsIdleAndReportsOnce) {
    // A device found at start but gone by its first access, as a USB adapter
    // pulled out between start and measurement.
    const std::string path = ::testing::TempDir() + "no-such-parport";
    std::string error;
    ASSERT_TRUE(port_map_device(LPT1, PortKind::parallel, path, false, error)) << error;
    EXPECT_FALSE(port_failed(LPT1 + LPT_STATUS));
    EXPECT_EQ(port_read(LPT1 + LPT_STATUS), 0xFF);
    EXPECT_TRUE(port_failed(LPT1 + LPT_STATUS));
    std::string message;
    ASSERT_TRUE(port_take_failure(message));
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("no such device"), std::string::npos) << message;
    EXPECT_EQ(port_read(LPT1 + LPT_STATUS), 0xFF);
    EXPECT_FALSE(port_take_failure(message));  // told once
    EXPECT_FALSE(port_open_raw(LPT1 + LPT_STATUS, error));
}

TEST_F(PortsTest, OpeningMappedPortsChecksTheirDevices) {
    map_sim(LPT1, PortKind::parallel, "demo");
    std::string error;
    EXPECT_TRUE(port_open_raw(LPT1 + LPT_STATUS, error)) << error;
    EXPECT_TRUE(port_open_raw(LPT1 + LPT_CONTROL, error)) << error;
    // Not a port at all: the message says what the path is.
    ASSERT_TRUE(port_map_device(COM1, PortKind::serial, "/dev/null", false, error)) << error;
    EXPECT_FALSE(port_open_raw(COM1 + UART_MSR, error));
    EXPECT_NE(error.find("/dev/null: not a parallel or serial port"), std::string::npos) << error;
}

TEST_F(PortsTest, DirectAccessToAnUnmappedAddressNeedsRoot) {
    if (geteuid() == 0) GTEST_SKIP() << "as root this would touch real hardware";
    std::string error;
    EXPECT_FALSE(port_open_raw(0x300, error));
    EXPECT_NE(error.find("needs root"), std::string::npos) << error;
}

TEST_F(PortsTest, APseudoTerminalHasNoModemLines) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    std::string error;
    EXPECT_FALSE(port_map_device(COM1, PortKind::serial, slave, true, error));
    EXPECT_NE(error.find(slave + ": has no modem-status lines"), std::string::npos) << error;
    EXPECT_EQ(ports_state.range_count, 0);  // nothing left half-mapped
    close(master);
}

// A key named twice in a port name would let the second setting win without
// a word: refused, naming the key, before anything is mapped or opened.
TEST_F(PortsTest, APortNameNamesEachOfItsKeysOnce) {
    struct Case {
        const char* value;
        const char* error;  // "" when the form is good
    };
    const Case cases[] = {
        {"sigrok:demo", ""},
        {"sigrok:demo:pattern=incremental:channels=D0,D1", ""},
        {"sigrok:fx2lafw:conn=1.7:channels=D2,D3", ""},
        {"sigrok:demo:pattern=a:pattern=b", "the key pattern is given twice"},
        {"sigrok:demo:Pattern=a:pattern=b", "the key pattern is given twice"},
        {"sigrok:demo:channels=D0:pattern=a:channels=D1", "the key channels is given twice"},
        {"sigrok:demo:conn=1.7:x=1:conn=1.8", "the key conn is given twice"},
        {"sigrok:demo:a\033[2J=1:a\033[2J=2", "the key a\\033[2j is given twice"},
        {"sim:demo", ""},
        {"/dev/parport0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string error;
        EXPECT_EQ(port_value_check(c.value, error), *c.error == '\0');
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_FALSE(
        port_map_value(LPT1, PortKind::parallel, "sigrok:demo:pattern=a:pattern=b", error));
    EXPECT_EQ(error, "sigrok:demo:pattern=a:pattern=b: the key pattern is given twice");
    EXPECT_EQ(ports_state.range_count, 0);
}

}  // namespace
