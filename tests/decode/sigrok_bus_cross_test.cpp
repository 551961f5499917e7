// The UART, SPI, 1-Wire and SPI flash decoders beside sigrok's uart, spi,
// onewire_link + onewire_network and spiflash on the same captures: the real
// recordings of tests/captures (sigrok sessions) and the sim scenes written
// as binary files. What is compared is what the traffic holds (the bytes in
// their order, the ROM codes, the addresses), not the text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "decode/onewire.h"
#include "decode/spi.h"
#include "decode/spi_flash_25.h"
#include "decode/uart.h"
#include "platform/sim/bus_scenes.h"
#include "serial_bus_builders.h"
#include "sigrok_cli.h"
#include "tests/support/scene_samples.h"
#include "tests/support/temp_dir.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;

// The hex values of the lines of ours that begin with `head`, in order.
std::vector<std::string> values_of_lines(const std::string& log, const std::string& head) {
    std::vector<std::string> values;
    size_t start = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = log.substr(start, end - start);
        if (line.rfind(head, 0) != 0) continue;
        for (const std::string& v : matches(line.substr(head.size()), " ([0-9A-F]{2,8})"))
            values.push_back(v);
    }
    return values;
}

// A capture for both: the file sigrok reads, the samples and rate we decode.
struct Capture {
    std::string name;
    std::string sigrok_input;
    Samples samples;
    uint64_t rate = 0;
};

Capture recording(const std::string& file) {
    const fs::path path = fs::path(LA_SOURCE_DIR) / "tests" / "captures" / file;
    Capture c{file, "-i " + path.string(), {}, 0};
    core::CaptureInfo info;
    std::string error;
    EXPECT_TRUE(core::read_capture_samples(path.string(), core::CaptureFormat::sr, {}, info,
                                           c.samples, error))
        << error;
    c.rate = info.rate_hz;
    return c;
}

// A scene recorded at one sample a microsecond, written as a binary capture.
Capture scene(const std::string& scene_text) {
    std::string error;
    Capture c{"sim:" + scene_text, "", test_support::scene_samples(scene_text, 200000, error),
              1000000};
    EXPECT_EQ(error, "");
    // In a folder of this test process's own (ctest runs the tests side by
    // side), removed when it ends.
    static const test_support::ScopedTempDir folder("kalvero-bus-cross");
    const fs::path file = folder / (scene_text + ".bin");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.samples.data()),
               static_cast<std::streamsize>(c.samples.size()));
    c.sigrok_input = "-I binary:numchannels=4:samplerate=1000000 -i " + file.string();
    return c;
}

class SigrokBusCrossCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v sigrok-cli >/dev/null 2>&1"), 0)
            << "sigrok-cli is not installed: scripts/install-deps installs it (Debian package "
               "sigrok-cli)";
    }
};

TEST_F(SigrokBusCrossCheck, UartFindsTheSameBytes) {
    struct Run {
        Capture capture;
        std::string rx, tx;  // sigrok's channel names, tx empty for none
    };
    for (const Run& r :
         {Run{recording("uart_counter_19200_8n1.sr"), "tx", ""}, Run{scene("uart"), "0", "1"}}) {
        SCOPED_TRACE(r.capture.name);
        for (bool auto_baud : {false, true}) {
            decode::UartOptions o;
            o.sample_rate_hz = r.capture.rate;
            if (!auto_baud) o.baud = 19200;
            const std::string ours = decoded_by<decode::UartDecoder>(o, r.capture.samples);
            for (int dir = 0; dir < (r.tx.empty() ? 1 : 2); ++dir) {
                const std::string theirs =
                    sigrok(r.capture.sigrok_input +
                           " -P uart:" + (dir == 0 ? "rx=" + r.rx : "tx=" + r.tx) +
                           ":baudrate=19200 -A uart=" + (dir == 0 ? "rx-data" : "tx-data"));
                const std::vector<std::string> expected =
                    matches(theirs, "uart-1: ([0-9A-F]{2})\n");
                ASSERT_FALSE(expected.empty()) << theirs;
                EXPECT_EQ(values_of_lines(ours, dir == 0 ? "RX" : "TX"), expected)
                    << (auto_baud ? "auto baud" : "19200 baud");
            }
            EXPECT_EQ(ours.find("error"), std::string::npos) << ours;
        }
    }
    // The scene's bytes are what its host and modem sent.
    const platform::BusSceneFacts& facts = platform::bus_scene_facts();
    decode::UartOptions o;
    o.sample_rate_hz = 1000000;
    std::string error;
    const std::string ours =
        decoded_by<decode::UartDecoder>(o, test_support::scene_samples("uart", 100000, error));
    std::vector<std::string> rx;
    for (uint8_t b : facts.uart_rx) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", b);
        rx.push_back(hex);
    }
    EXPECT_EQ(values_of_lines(ours, "RX"), rx);
}

TEST_F(SigrokBusCrossCheck, SpiFindsTheSameWords) {
    for (const Capture& c : {recording("spi_mode0_byte35.sr"), scene("spi")}) {
        SCOPED_TRACE(c.name);
        const bool real = c.name != "sim:spi";
        const std::string lines =
            real ? "clk=CLK:mosi=MOSI:miso=MISO:cs=CS#" : "clk=0:mosi=1:miso=2:cs=3";
        const std::string ours = decoded_by<decode::SpiDecoder>(decode::SpiOptions{}, c.samples);
        for (const char* line : {"mosi", "miso"}) {
            const std::string theirs =
                sigrok(c.sigrok_input + " -P spi:" + lines + " -A spi=" + line + "-data");
            const std::vector<std::string> expected = matches(theirs, "spi-1: ([0-9A-F]{2})\n");
            ASSERT_FALSE(expected.empty()) << theirs;
            EXPECT_EQ(values_of_lines(ours, line[1] == 'o' ? "MO" : "MI"), expected) << line;
        }
    }
}

// sigrok's onewire_network lines as ours are read: "cmd F0", "rom 3F...", "data BE".
std::vector<std::string> onewire_theirs(const std::string& text) {
    std::vector<std::string> items;
    for (const std::string& m :
         matches(text,
                 "onewire_network-1: (ROM command: 0x([0-9a-f]{2})|ROM: 0x([0-9a-f]{16})|"
                 "Data: 0x([0-9a-f]{2}))")) {
        std::vector<std::string> g;
        size_t from = 0;
        for (size_t to; (to = m.find(':', from)) != std::string::npos; from = to + 1)
            g.push_back(m.substr(from, to - from));
        g.push_back(m.substr(from));
        // The first group is the whole match (with its own colons): the
        // captured values are the last three groups.
        const std::string cmd = g[g.size() - 3], rom = g[g.size() - 2], data = g[g.size() - 1];
        if (!cmd.empty()) items.push_back("cmd " + upper(cmd));
        if (!rom.empty()) items.push_back("rom " + upper(rom));
        if (!data.empty()) items.push_back("data " + upper(data));
    }
    return items;
}

std::vector<std::string> onewire_ours(const std::string& log) {
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = log.substr(start, end - start);
        const std::vector<std::string> cmd =
            matches(line, "^(?:[A-Z ]+ ROM|ALARM SEARCH|RESUME) ([0-9A-F]{2})$");
        if (!cmd.empty()) {
            items.push_back("cmd " + cmd[0]);
            continue;
        }
        const std::vector<std::string> rom = matches(line, "^ ROM ([0-9A-F]{16})");
        if (!rom.empty()) {
            items.push_back("rom " + rom[0]);
            continue;
        }
        if (line.rfind(" ", 0) == 0 &&
            std::regex_match(line, std::regex("( [0-9A-F]{2})+( CRC!)?")))
            for (const std::string& v : matches(line, " ([0-9A-F]{2})"))
                items.push_back("data " + v);
    }
    return items;
}

// The data bytes after a Convert T (44), up to the next ROM command: the
// master's polling for the end of the conversion.
std::vector<std::string> without_polling(const std::vector<std::string>& items, size_t& polled) {
    std::vector<std::string> kept;
    bool after_convert = false;
    polled = 0;
    for (const std::string& item : items) {
        if (item.rfind("cmd", 0) == 0) after_convert = false;
        if (after_convert) {
            ++polled;
            continue;
        }
        kept.push_back(item);
        if (item == "data 44") after_convert = true;
    }
    return kept;
}

TEST_F(SigrokBusCrossCheck, OneWireFindsTheSameRomCodesAndBytes) {
    for (const Capture& c : {recording("onewire_ds18b20_owfs.sr"), scene("1wire")}) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> expected = onewire_theirs(
            sigrok(c.sigrok_input + " -P onewire_link:owr=0,onewire_network -A onewire_network"));
        ASSERT_FALSE(expected.empty());
        for (uint64_t rate : {c.rate, uint64_t{0}}) {
            const std::string log =
                decoded_by<decode::OneWireDecoder>(decode::OneWireOptions{rate}, c.samples);
            const std::vector<std::string> ours = onewire_ours(log);
            if (c.name == "sim:1wire") {
                EXPECT_EQ(ours, expected) << log;
                continue;
            }
            // In the recording the bridge's release rings: a one-sample low
            // a microsecond after each short slot of the polling after
            // Convert T. We take it for noise and find the twelve polls of
            // eight slots each; sigrok loses slots to it and finds eight
            // bytes. Everything else is the same.
            // And the recording ends just after the last slot of the
            // scratchpad's CRC byte: sigrok reports a byte only once its
            // slot time has passed, so it has that one byte fewer. Ours is
            // the CRC that makes the scratchpad right (no "CRC!").
            size_t ours_polled = 0, theirs_polled = 0;
            std::vector<std::string> kept = without_polling(ours, ours_polled);
            ASSERT_FALSE(kept.empty());
            EXPECT_EQ(kept.back(), "data 22");
            kept.pop_back();
            EXPECT_EQ(kept, without_polling(expected, theirs_polled)) << log;
            EXPECT_EQ(log.find("CRC!"), std::string::npos) << log;
            EXPECT_EQ(ours_polled, 12u) << log;
            EXPECT_EQ(theirs_polled, 8u);
        }
    }
}

TEST_F(SigrokBusCrossCheck, SpiFlashFindsTheSameReadsAndPrograms) {
    for (const Capture& c : {recording("flash_read_0x03_mx25l.sr"), scene("25flash")}) {
        SCOPED_TRACE(c.name);
        const bool real = c.name != "sim:25flash";
        const std::string lines =
            real ? "clk=CLK:mosi=MOSI:miso=MISO:cs=CS#" : "clk=0:mosi=1:miso=2:cs=3";
        const std::string theirs =
            sigrok(c.sigrok_input + " -P spi:" + lines + ",spiflash -A spiflash");
        std::vector<std::string> expected;
        for (const std::string& m : matches(theirs,
                                            "(Read data|Fast read data|Page program) \\(addr "
                                            "0x([0-9a-f]{6}), [0-9]+ bytes\\): ([0-9a-f ]+)\n")) {
            const size_t a = m.find(':'), b = m.find(':', a + 1);
            const std::string op = m.substr(0, a);
            const std::string name = op == "Read data"        ? "READ"
                                     : op == "Fast read data" ? "FAST READ"
                                                              : "PP";
            expected.push_back(name + " " + upper(m.substr(a + 1, b - a - 1)) + " " +
                               upper(m.substr(b + 1)));
        }
        ASSERT_FALSE(expected.empty()) << theirs;
        const std::string log =
            decoded_by<decode::SpiFlash25Decoder>(decode::SpiFlash25Options{}, c.samples);
        // Ours: the command line with its address, then its data lines.
        std::vector<std::string> ours;
        size_t start = 0;
        for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = log.substr(start, end - start);
            const std::vector<std::string> head =
                matches(line, "^(READ|FAST READ|PP) ([0-9A-F]{6})");
            if (!head.empty()) {
                ours.push_back(head[0].substr(0, head[0].find(':')) + " " +
                               head[0].substr(head[0].find(':') + 1) + " ");
                continue;
            }
            if (!ours.empty() && std::regex_match(line, std::regex("( [0-9A-F]{2})+")))
                ours.back() += line.substr(1) + " ";
        }
        for (std::string& s : ours) s.pop_back();
        for (std::string& s : expected)
            while (!s.empty() && s.back() == ' ') s.pop_back();
        EXPECT_EQ(ours, expected) << log;
        EXPECT_EQ(log.find("unknown"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace decode_test
