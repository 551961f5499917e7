/*
 * Tests how the table of LPT and COM base addresses is built, either from Linux-style proc and sys
 * trees or from LA_ environment variables. A test writes fake port files or sets variables, builds
 * the table through init(), then checks it with the bios_ lookups, port_read or ports_state.
 * Environment and port table are process-wide, so the fixture clears both around each test. The
 * two sources do not mix: once one variable has a non-empty value, ports found by the scan stay
 * out of the table.
 */
#include "platform/bios.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// LA_LPT5 and LA_COM are not in this list, so clear_variables() leaves them set and whoever sets
// them must unset them by name.
const char* const PORT_VARIABLES[] = {"LA_LPT1", "LA_LPT2", "LA_LPT3", "LA_LPT4",
                                      "LA_COM1", "LA_COM2", "LA_COM3", "LA_COM4"};

// A fake /proc and /sys with the files the scan reads, so that no test
// depends on (or opens) the ports of the machine it runs on.
class FakeLinux {
  public:
    // Both roots exist even when a test adds no port, so the scan then meets empty trees rather
    // than missing ones.
    FakeLinux() {
        fs::create_directories(proc());
        fs::create_directories(sys());
    }
    std::string proc() const { return (root_ / "proc").string(); }
    std::string sys() const { return (root_ / "sys").string(); }
    // n counts from zero, so parport 0 stands for LPT1. The address is decimal text: "888" is
    // 378h.
    void parport(int n, const std::string& base_addr) {
        write(proc() + "/sys/dev/parport/parport" + std::to_string(n) + "/base-addr", base_addr);
    }
    // Unlike the parport file, the port text is hexadecimal. A type of "0" marks a slot without a
    // chip.
    void uart(const std::string& tty, const std::string& port, const std::string& type) {
        write(sys() + "/class/tty/" + tty + "/port", port);
        write(sys() + "/class/tty/" + tty + "/type", type);
    }

  private:
    // An ofstream does not create directories, hence the first step. The temporary stream closes
    // at the end of its statement, so the text is on file before a scan reads it.
    static void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    test_support::ScopedTempDir temp_{"fake-linux"};
    // Must stay declared after temp_: members are initialised in declaration order, and this one
    // reads temp_.
    fs::path root_ = temp_.path();
};

class BiosTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clear_variables();
        bios_reset();
        clock_init(true);
    }
    // Runs after a failed ASSERT too, so a bad name such as LA_LPT5 cannot stay set and make
    // init() fail in the next test.
    void TearDown() override {
        clear_variables();
        unsetenv("LA_LPT5");
        unsetenv("LA_COM");
        bios_reset();
    }
    static void clear_variables() {
        for (const char* name : PORT_VARIABLES) unsetenv(name);
    }
    bool init(std::string& error) { return bios_init_with_roots(fake.proc(), fake.sys(), error); }
    FakeLinux fake;
};

TEST_F(BiosTest, LinuxScanFindsParportsAndRealUarts) {
    fake.parport(0, "888\t1912\n");
    fake.parport(1, "956\t-1\n");  // 3BCh
    fake.parport(3, "0\t0\n");     // a port without an I/O address
    fake.uart("ttyS0", "0x3F8\n", "4\n");
    fake.uart("ttyS1", "0x2F8\n", "0\n");  // reserved slot, no chip
    fake.uart("ttyS2", "0x3E8\n", "4\n");
    fake.uart("ttyS3", "0x0\n", "4\n");
    // Slots keep their Linux number and do not close up: ttyS1 is rejected, yet ttyS2 still lands
    // in com[2].
    const LinuxPortScan scan = bios_scan_linux(fake.proc(), fake.sys());
    const io_port_t lpt[4] = {0x378, 0x3BC, 0, 0};
    const io_port_t com[4] = {0x3F8, 0, 0x3E8, 0};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(scan.lpt[n], lpt[n]) << "LPT" << n + 1;
        EXPECT_EQ(scan.com[n], com[n]) << "COM" << n + 1;
    }
}

TEST_F(BiosTest, WithoutVariablesTheTableIsLinuxsAndNothingIsOpened) {
    fake.parport(0, "956\t-1\n");
    fake.uart("ttyS0", "0x3F8\n", "4\n");
    std::string error;
    ASSERT_TRUE(init(error)) << error;
    // 956 is 3BCh. The scan numbers ports by device, so parport0 is LPT1 here, although a variable
    // for LPT1 would place it at 378h.
    EXPECT_EQ(bios_lpt_base(1), 0x3BC);
    EXPECT_EQ(bios_lpt_base(2), 0);
    EXPECT_EQ(bios_com_base(1), 0x3F8);
    // Port numbers run from 1 to 4; the numbers on either side give 0, the same answer as an
    // absent port.
    EXPECT_EQ(bios_com_base(0), 0);
    EXPECT_EQ(bios_com_base(5), 0);
    for (int i = 0; i < ports_state.range_count; ++i) {
        const PortRange& range = ports_state.ranges[i];
        if (range.alias_of < 0) {
            EXPECT_FALSE(range.opened) << range.name;
        }
    }
    // LPT1 at 3BCh is seen at 378h too, where fixed-address programs look.
    uint8_t offset = 0;
    // 379h is one past the alias start at 378h, so the result is the real base 3BCh with offset 1,
    // which means register 3BDh.
    const PortRange* alias = port_find_range(0x379, offset);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->base, 0x3BC);
    EXPECT_EQ(offset, 1);
}

TEST_F(BiosTest, VariablesGiveExactlyThePortsSetAtStandardAddresses) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> set;
        io_port_t lpt[4];
        io_port_t com[4];
    };
    const Case cases[] = {
        {{{"LA_LPT1", "sim:demo"}}, {0x378, 0, 0, 0}, {0, 0, 0, 0}},
        {{{"LA_LPT2", "sim:i2c"}, {"LA_COM3", "sim:counter:50"}},
         {0, 0x278, 0, 0},
         {0, 0, 0x3E8, 0}},
        {{{"LA_LPT3", "sim:loop"}, {"LA_LPT4", "sim:const:F"}}, {0, 0, 0x3BC, 0x2BC}, {0, 0, 0, 0}},
        {{{"LA_COM1", "sim:demo"}, {"LA_COM2", "sim:demo"}, {"LA_COM4", "sim:loop"}},
         {0, 0, 0, 0},
         {0x3F8, 0x2F8, 0, 0x2E8}},
        // An empty variable counts as not set.
        {{{"LA_LPT1", ""}, {"LA_COM2", "sim:loop"}}, {0, 0, 0, 0}, {0, 0x2F8, 0, 0}},
    };
    // Linux's own ports must not leak into a table the variables define.
    fake.parport(0, "888\t1912\n");
    fake.uart("ttyS0", "0x3F8\n", "4\n");
    // init() runs again without a bios_reset() between cases, so a port left from the previous
    // case would show up where a 0 is expected.
    for (const Case& c : cases) {
        clear_variables();
        for (const auto& [name, value] : c.set) setenv(name, value, 1);
        std::string error;
        ASSERT_TRUE(init(error)) << error;
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(bios_lpt_base(n + 1), c.lpt[n]) << "LPT" << n + 1;
            EXPECT_EQ(bios_com_base(n + 1), c.com[n]) << "COM" << n + 1;
        }
    }
}

TEST_F(BiosTest, AnAbsentPortSaysWhatWasTriedAndWhy) {
    fake.parport(1, "0\t0\n");  // listed, but without an I/O address
    fake.parport(2, "632\t1656\n");
    fake.uart("ttyS1", "0x2F8\n", "0\n");  // a slot without a chip
    std::string error;
    ASSERT_TRUE(init(error)) << error;
    EXPECT_EQ(bios_absence_reason(true, 1), "/dev/parport0: no such device");
    EXPECT_EQ(bios_absence_reason(true, 2), "/dev/parport1: Linux gives it no I/O address");
    // 632 is 278h, so parport2 is present as LPT3. The out-of-range LPT5 below gives an empty
    // reason as well, so an empty reason alone does not prove that a port exists.
    EXPECT_EQ(bios_absence_reason(true, 3), "");  // there
    EXPECT_EQ(bios_absence_reason(false, 1), "/dev/ttyS0: no such device");
    EXPECT_EQ(bios_absence_reason(false, 2), "/dev/ttyS1: no serial port chip behind it");
    EXPECT_EQ(bios_absence_reason(true, 5), "");
    // With the ports given by variables, one not given is not looked for.
    setenv("LA_COM1", "sim:demo", 1);
    ASSERT_TRUE(init(error)) << error;
    EXPECT_EQ(bios_absence_reason(true, 1),
              "LPT1: not mapped (LA_LPT1 is not set, and other LA_ ports are)");
    EXPECT_EQ(bios_absence_reason(false, 1), "");
}

TEST_F(BiosTest, MappedSimPortsAnswerAtTheirRegisters) {
    setenv("LA_LPT1", "sim:const:3", 1);
    setenv("LA_COM2", "sim:const:C", 1);
    std::string error;
    ASSERT_TRUE(init(error)) << error;
    // The digit in the scene names input lines, not the register byte, so the expected value goes
    // through the conversion helper. Status is at base + 1 (378h + 1), modem status at base + 6
    // (2F8h + 6).
    EXPECT_EQ(port_read(0x379), parallel_status_from_lines(0x3));
    EXPECT_EQ(port_read(0x2FE), modem_status_from_lines(0xC));
    EXPECT_EQ(port_read(0x279), 0xFF);  // LPT2 not set: nothing there
}

TEST_F(BiosTest, BadVariablesGiveAMessageNamingVariableAndReason) {
    const test_support::ScopedTempDir temp("bios-variables");
    const std::string empty_file = (temp / "empty-capture.bin").string();
    std::ofstream(empty_file).close();
    const std::string regular_file = (temp / "not-a-device").string();
    std::ofstream(regular_file) << "x";
    // The values are std::string because some rows are built from temporary paths. The message is
    // only a part of the expected error, matched anywhere in it.
    struct Case {
        std::vector<std::pair<const char*, std::string>> set;
        std::string message;
    };
    const Case cases[] = {
        {{{"LA_LPT1", "sim:rainbow"}}, "LA_LPT1=sim:rainbow: unknown scene \"rainbow\""},
        {{{"LA_COM2", "sim:counter:x"}}, "LA_COM2=sim:counter:x: counter needs"},
        {{{"LA_LPT2", "sim:file:/nonexistent.bin"}},
         "LA_LPT2=sim:file:/nonexistent.bin: cannot open capture file /nonexistent.bin: No such"},
        {{{"LA_LPT1", "sim:file:" + empty_file}}, "is empty"},
        {{{"LA_LPT1", "/dev/does-not-exist"}},
         "LA_LPT1=/dev/does-not-exist: no such device"},
        {{{"LA_COM1", regular_file}}, ": not a parallel or serial port device"},
        {{{"LA_COM1", "/dev/null"}}, "LA_COM1=/dev/null: not a parallel or serial port"},
        {{{"LA_LPT1", "parport0"}}, "LA_LPT1=parport0: not a device path"},
        {{{"LA_LPT5", "sim:demo"}}, "LA_LPT5: no such port variable"},
        {{{"LA_COM", "sim:demo"}}, "LA_COM: no such port variable"},
    };
    for (const Case& c : cases) {
        clear_variables();
        // These two names must go before the next case, or their own error would replace the one
        // that case expects.
        unsetenv("LA_LPT5");
        unsetenv("LA_COM");
        for (const auto& [name, value] : c.set) setenv(name, value.c_str(), 1);
        std::string error;
        EXPECT_FALSE(init(error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A failed start leaves nothing mapped.
        EXPECT_EQ(ports_state.range_count, 0) << c.message;
        EXPECT_EQ(bios_lpt_base(1), 0);
    }
}

TEST_F(BiosTest, ADeviceIsMappedOnlyOnce) {
    // Checked before anything is opened, so /dev/null (no port) shows it.
    setenv("LA_LPT1", "sim:demo", 1);
    setenv("LA_COM1", "/dev/null", 1);
    // Another spelling of the same path: the match must come from the resolved device, not from
    // comparing text. The error names the later variable, LA_COM3, and points back to LA_COM1.
    setenv("LA_COM3", "/dev/../dev/null", 1);
    std::string error;
    EXPECT_FALSE(init(error));
    EXPECT_NE(error.find("LA_COM3=/dev/../dev/null: the device is already mapped by LA_COM1"),
              std::string::npos)
        << error;
}

}  // namespace
