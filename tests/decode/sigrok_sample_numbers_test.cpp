// The sample numbers of the bus decoders' lines (kvtool decode --samples)
// beside sigrok-cli's (--protocol-decoder-samplenum) on the same captures:
// the real recordings of tests/captures and the sim scenes written as binary
// files. Each line must name the start of its first event within one bit
// time of where sigrok's annotation of that event starts: a UART line its
// first byte's start bit, an SPI line its first word's first bit, a 1-Wire
// line its reset or its first byte, an SPI flash line its command or its
// first byte. The header lines carry no number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "decode/onewire.h"
#include "decode/spi.h"
#include "decode/spi_flash_25.h"
#include "decode/uart.h"
#include "serial_bus_builders.h"
#include "sigrok_cli.h"
#include "tests/support/scene_samples.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;

// The log of decoder `D` with each line's sample number in front.
template <class D, class Options>
std::string numbered_by(const Options& options, const Samples& samples) {
    decode::StringSink text;
    decode::NumberedSink sink(text);
    D decoder(sink, options);
    decoder.feed(samples.data(), samples.size());
    decoder.finish();
    return text.text();
}

struct Line {
    uint64_t sample = 0;
    std::string text;  // after the number and its space
};

// The numbered lines of a log up to its memory map ("; map, ..."); every
// other line must be the header's (";").
std::vector<Line> numbered_lines(const std::string& log) {
    std::vector<Line> lines;
    size_t start = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = log.substr(start, end - start);
        if (line.rfind("; map,", 0) == 0) break;
        const size_t space = line.find(' ');
        if (line.empty() || line[0] < '0' || line[0] > '9' || space == std::string::npos) {
            EXPECT_EQ(line.rfind(";", 0), 0u) << "a line with no number: \"" << line << "\"";
            continue;
        }
        lines.push_back({std::stoull(line.substr(0, space)), line.substr(space + 1)});
    }
    return lines;
}

// The hex values of a line's text after `head`.
std::vector<std::string> values_after(const std::string& text, size_t head) {
    return matches(text.substr(head), " ([0-9A-F]{2,8})(?= |$)");
}

// A capture for both: the file sigrok reads, the samples and rate we decode.
// A scene's file is removed with it.
struct Capture {
    std::string name;
    std::string sigrok_input;
    Samples samples;
    uint64_t rate = 0;
    fs::path made;

    Capture() = default;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    ~Capture() {
        std::error_code ignored;
        if (!made.empty()) fs::remove(made, ignored);
    }
};

void recording(Capture& c, const std::string& file) {
    const fs::path path = fs::path(LA_SOURCE_DIR) / "tests" / "captures" / file;
    c.name = file;
    c.sigrok_input = "-i " + path.string();
    core::CaptureInfo info;
    std::string error;
    ASSERT_TRUE(core::read_capture_samples(path.string(), core::CaptureFormat::sr, {}, info,
                                           c.samples, error))
        << error;
    c.rate = info.rate_hz;
}

// A scene at one sample a microsecond, written as a binary capture.
void scene(Capture& c, const std::string& scene_text, size_t samples = 200000) {
    std::string error;
    c.name = "sim:" + scene_text;
    c.samples = test_support::scene_samples(scene_text, samples, error);
    c.rate = 1000000;
    ASSERT_EQ(error, "");
    c.made = fs::temp_directory_path() /
             ("kalvero-sample-numbers-" + std::to_string(::getpid()) + "-" + scene_text + ".bin");
    std::ofstream(c.made, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.samples.data()),
               static_cast<std::streamsize>(c.samples.size()));
    c.sigrok_input = "-I binary:numchannels=4:samplerate=1000000 -i " + c.made.string();
}

std::string sigrok_numbered(const Capture& c, const std::string& decoders) {
    return sigrok(c.sigrok_input + " " + decoders + " --protocol-decoder-samplenum");
}

uint64_t distance(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

// Of `found`, the one whose text is `text` and whose start is nearest
// `sample`; nullptr for none.
const Annotation* nearest(const std::vector<Annotation>& found, const std::string& text,
                          uint64_t sample) {
    const Annotation* best = nullptr;
    for (const Annotation& a : found)
        if (a.text == text &&
            (best == nullptr || distance(a.start, sample) < distance(best->start, sample)))
            best = &a;
    return best;
}

class SigrokSampleNumbers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v sigrok-cli >/dev/null 2>&1"), 0)
            << "sigrok-cli is not installed: scripts/install-deps installs it (Debian package "
               "sigrok-cli)";
    }
};

TEST_F(SigrokSampleNumbers, UartLinesStartAtTheirFirstStartBit) {
    struct Run {
        const char* file;    // a recording, or nullptr for the scene
        std::string rx, tx;  // sigrok's channel names, tx empty for none
    };
    for (const Run& r : {Run{"uart_counter_19200_8n1.sr", "tx", ""}, Run{nullptr, "0", "1"}}) {
        Capture c;
        if (r.file != nullptr)
            recording(c, r.file);
        else
            scene(c, "uart");
        SCOPED_TRACE(c.name);
        const double bit = static_cast<double>(c.rate) / 19200;
        for (bool auto_baud : {false, true}) {
            SCOPED_TRACE(auto_baud ? "auto baud" : "19200 baud");
            decode::UartOptions o;
            o.sample_rate_hz = c.rate;
            if (!auto_baud) o.baud = 19200;
            const std::vector<Line> ours =
                numbered_lines(numbered_by<decode::UartDecoder>(o, c.samples));
            for (int dir = 0; dir < (r.tx.empty() ? 1 : 2); ++dir) {
                const std::string name = dir == 0 ? "rx" : "tx";
                const std::vector<Annotation> theirs = annotations(sigrok_numbered(
                    c, "-P uart:" + name + "=" + (dir == 0 ? r.rx : r.tx) +
                           ":baudrate=19200 -A uart=" + name + "-start:" + name + "-data"));
                // Each byte's start bit, then its value.
                std::vector<uint64_t> starts;
                std::vector<std::string> bytes;
                for (const Annotation& a : theirs) {
                    if (a.text == "Start bit") starts.push_back(a.start);
                    if (a.text.size() == 2) bytes.push_back(a.text);
                }
                ASSERT_EQ(starts.size(), bytes.size());
                ASSERT_FALSE(bytes.empty());
                const std::string head = dir == 0 ? "RX" : "TX";
                size_t k = 0, lines = 0;
                for (const Line& line : ours) {
                    if (line.text.rfind(head + " ", 0) != 0) continue;
                    const std::vector<std::string> values = values_after(line.text, head.size());
                    ASSERT_FALSE(values.empty()) << line.text;
                    ASSERT_LE(k + values.size(), bytes.size());
                    EXPECT_EQ(values.front(), bytes[k]) << line.text;
                    EXPECT_LE(static_cast<double>(distance(line.sample, starts[k])), bit)
                        << line.sample << " " << line.text << ": sigrok's start bit at "
                        << starts[k];
                    k += values.size();
                    ++lines;
                }
                EXPECT_EQ(k, bytes.size());
                EXPECT_GT(lines, 1u);
            }
        }
    }
}

TEST_F(SigrokSampleNumbers, SpiWordLinesStartAtTheirFirstWordsFirstBit) {
    for (bool real : {true, false}) {
        Capture c;
        if (real)
            recording(c, "spi_mode0_byte35.sr");
        else
            scene(c, "spi");
        SCOPED_TRACE(c.name);
        const std::string lines =
            real ? "clk=CLK:mosi=MOSI:miso=MISO:cs=CS#" : "clk=0:mosi=1:miso=2:cs=3";
        const std::vector<Line> ours =
            numbered_lines(numbered_by<decode::SpiDecoder>(decode::SpiOptions{}, c.samples));
        for (const char* head : {"MO", "MI"}) {
            std::vector<Annotation> words;
            for (const Annotation& a :
                 annotations(sigrok_numbered(c, "-P spi:" + lines + " -A spi=" +
                                                    (head[1] == 'O' ? "mosi" : "miso") + "-data")))
                if (a.text.size() == 2) words.push_back(a);
            ASSERT_FALSE(words.empty());
            size_t k = 0, checked = 0;
            for (size_t i = 0; i < ours.size(); ++i) {
                const Line& line = ours[i];
                if (line.text.rfind(std::string(head) + " ", 0) != 0) continue;
                const std::vector<std::string> values = values_after(line.text, 2);
                ASSERT_FALSE(values.empty()) << line.text;
                ASSERT_LE(k + values.size(), words.size());
                const Annotation& first = words[k];
                const double bit = static_cast<double>(first.end - first.start) / 8;
                EXPECT_EQ(values.front(), first.text) << line.text;
                EXPECT_LE(static_cast<double>(distance(line.sample, first.start)), bit)
                    << line.sample << " " << line.text << ": sigrok's word at " << first.start;
                // The pair's lines carry one number.
                if (head[1] == 'I') {
                    EXPECT_EQ(line.sample, ours.at(i - 1).sample);
                }
                k += values.size();
                ++checked;
            }
            EXPECT_EQ(k, words.size());
            EXPECT_GT(checked, 0u);
        }
    }
}

// The data after a Convert T (44) up to the next reset: the polling, where the
// bridge's ringing makes sigrok lose slots (see sigrok_bus_cross_test).
TEST_F(SigrokSampleNumbers, OneWireLinesStartAtTheirResetOrFirstByte) {
    for (bool real : {true, false}) {
        Capture c;
        if (real)
            recording(c, "onewire_ds18b20_owfs.sr");
        else
            scene(c, "1wire");
        SCOPED_TRACE(c.name);
        const std::vector<Annotation> theirs = annotations(sigrok_numbered(
            c, "-P onewire_link:owr=0,onewire_network -A onewire_link=reset,onewire_network"));
        // A standard time slot with its recovery.
        const double slot = 70e-6 * static_cast<double>(c.rate);
        for (uint64_t rate : {c.rate, uint64_t{0}}) {
            SCOPED_TRACE(rate == 0 ? "no rate" : "the rate");
            const std::vector<Line> ours = numbered_lines(
                numbered_by<decode::OneWireDecoder>(decode::OneWireOptions{rate}, c.samples));
            size_t checked = 0;
            bool polling = false;
            for (const Line& line : ours) {
                const std::string& t = line.text;
                std::string want;
                if (t.rfind("RESET", 0) == 0) {
                    polling = false;
                    want = "Reset";
                } else if (const std::vector<std::string> cmd =
                               matches(t, "^[A-Z][A-Z ]* ([0-9A-F]{2})$");
                           !cmd.empty()) {
                    want = "ROM command: 0x" + cmd[0];
                } else if (const std::vector<std::string> rom = matches(t, "^ ROM ([0-9A-F]{16})");
                           !rom.empty()) {
                    want = "ROM: 0x" + rom[0];
                } else if (const std::vector<std::string> data = values_after(t, 0);
                           !data.empty() && t[0] == ' ' && !polling) {
                    want = "Data: 0x" + data[0];
                    if (t.find(" 44") == 0) polling = true;
                } else {
                    continue;
                }
                // sigrok's hex is lower case, its command named after it.
                std::vector<Annotation> found;
                for (const Annotation& a : theirs)
                    if (upper(a.text).rfind(upper(want), 0) == 0)
                        found.push_back({a.start, a.end, want});
                const Annotation* at = nearest(found, want, line.sample);
                ASSERT_NE(at, nullptr) << line.sample << " " << t;
                EXPECT_LE(static_cast<double>(distance(line.sample, at->start)), slot)
                    << line.sample << " " << t << ": sigrok's at " << at->start;
                ++checked;
            }
            EXPECT_GT(checked, 8u);
        }
    }
}

TEST_F(SigrokSampleNumbers, SpiFlashLinesStartAtTheirCommandOrFirstByte) {
    for (bool real : {true, false}) {
        Capture c;
        if (real)
            recording(c, "flash_read_0x03_mx25l.sr");
        else
            scene(c, "25flash");
        SCOPED_TRACE(c.name);
        const std::string lines =
            real ? "clk=CLK:mosi=MOSI:miso=MISO:cs=CS#" : "clk=0:mosi=1:miso=2:cs=3";
        // The commands by the name in their brackets ("FAST/READ"), the bytes
        // by their value.
        std::vector<Annotation> commands, bytes;
        for (const Annotation& a :
             annotations(sigrok_numbered(c, "-P spi:" + lines + ",spiflash -A spiflash"))) {
            const std::vector<std::string> name = matches(a.text, "^Command: .*\\((.+)\\)$");
            if (!name.empty()) commands.push_back({a.start, a.end, name[0]});
        }
        for (const Annotation& a :
             annotations(sigrok_numbered(c, "-P spi:" + lines + " -A spi=mosi-data:miso-data")))
            if (a.text.size() == 2) bytes.push_back(a);
        ASSERT_FALSE(commands.empty());
        const std::vector<Line> ours = numbered_lines(
            numbered_by<decode::SpiFlash25Decoder>(decode::SpiFlash25Options{}, c.samples));
        size_t checked = 0;
        for (const Line& line : ours) {
            const std::string& t = line.text;
            const Annotation* at = nullptr;
            if (const std::vector<std::string> name =
                    matches(t, "^(FAST READ|READ|PP|SE|WREN|WRDI|RDSR|RDID)( |$)");
                !name.empty()) {
                std::string n = name[0].substr(0, name[0].find(':'));
                for (char& ch : n)
                    if (ch == ' ') ch = '/';
                at = nearest(commands, n, line.sample);
            } else if (const std::vector<std::string> data = values_after(t, 0);
                       !data.empty() && t[0] == ' ') {
                at = nearest(bytes, data[0], line.sample);
            } else {
                continue;
            }
            ASSERT_NE(at, nullptr) << line.sample << " " << t;
            const double bit = static_cast<double>(at->end - at->start) / 8;
            EXPECT_LE(static_cast<double>(distance(line.sample, at->start)), bit)
                << line.sample << " " << t << ": sigrok's at " << at->start;
            ++checked;
        }
        EXPECT_GT(checked, 2u);
    }
}

}  // namespace
}  // namespace decode_test
