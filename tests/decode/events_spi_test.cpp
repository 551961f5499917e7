// The events of the SPI and 25-series flash decoders: a table of hand-made
// captures with the events each must give (kind, row, direction, value,
// first and last sample, cut), the same events for any chunking, and beside
// sigrok-cli's spi and spiflash (--protocol-decoder-samplenum) on the real
// recordings and the sim scenes: the same values in the same order, each
// start and end within one bit time of sigrok's annotation.
//
// SpiBus draws a bit in 4 steps of 2 samples; in mode 0 the data is set at
// the bit's first sample, SCK rises 2 samples later and falls 4 after that.
// So from the select (CS at sample 8, the first bit at 12) bit k of a
// transfer rises at 14 + 8k and falls at 18 + 8k: a word runs from its first
// bit's rise to the fall after its last, 14-74 for the first byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "decode/event.h"
#include "decode/spi.h"
#include "decode/spi_flash_25.h"
#include "serial_bus_builders.h"
#include "sigrok_cli.h"
#include "tests/support/scene_samples.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;
using decode::Direction;
using decode::EventKind;
using decode::EventRow;
using decode::KeptEvent;
using decode::SpiCs;
using decode::SpiFlash25Decoder;
using decode::SpiFlash25Options;
using decode::SpiOptions;

// The events of decoder `D` over `samples`, fed in chunks of `chunk` (0: whole).
template <class D, class Options>
std::vector<KeptEvent> events_of(const Options& options, const Samples& samples, size_t chunk = 0) {
    decode::EventList list;
    D decoder(static_cast<decode::EventSink&>(list), options);
    if (chunk == 0) chunk = samples.size() + 1;
    for (size_t i = 0; i < samples.size(); i += chunk)
        decoder.feed(samples.data() + i, std::min(chunk, samples.size() - i));
    decoder.finish();
    return list.kept();
}

// An event as the tables write it.
struct Want {
    EventKind kind;
    EventRow row;
    Direction direction;
    uint64_t start, end;
    uint64_t value = 0;
    unsigned value_bits = 0;
    bool cut = false;
    std::string text = {};
    uint32_t address = 0;
    unsigned address_bits = 0;
    std::vector<uint8_t> bytes = {};
};

std::string shown(const KeptEvent& k) {
    const decode::Event& e = k.event;
    std::string s = std::string(decode::event_kind_name(e.kind)) + " " +
                    std::string(decode::event_row_name(e.row)) + " " +
                    std::string(decode::direction_name(e.direction)) + " " +
                    std::to_string(e.start) + "-" + std::to_string(e.end) + " value " +
                    std::to_string(e.value) + "/" + std::to_string(e.value_bits) +
                    (e.cut ? " cut" : "") + " address " + std::to_string(e.address) + "/" +
                    std::to_string(e.address_bits) + " bytes";
    for (uint8_t b : k.bytes) s += " " + std::to_string(b);
    return s + " \"" + k.text + "\"";
}

std::string shown(const Want& w) {
    KeptEvent k;
    k.event.kind = w.kind;
    k.event.row = w.row;
    k.event.direction = w.direction;
    k.event.start = w.start;
    k.event.end = w.end;
    k.event.value = w.value;
    k.event.value_bits = static_cast<uint8_t>(w.value_bits);
    k.event.cut = w.cut;
    k.event.address = w.address;
    k.event.address_bits = static_cast<uint8_t>(w.address_bits);
    k.bytes = w.bytes;
    k.text = w.text;
    return shown(k);
}

std::string all_shown(const std::vector<KeptEvent>& events) {
    std::string s;
    for (const KeptEvent& k : events) s += shown(k) + "\n";
    return s;
}

std::string all_shown(const std::vector<Want>& events) {
    std::string s;
    for (const Want& w : events) s += shown(w) + "\n";
    return s;
}

struct EventCase {
    const char* name;
    std::function<std::vector<KeptEvent>()> events;
    std::vector<Want> expected;
};

class SpiEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(SpiEvents, AreWhatTheBusDid) {
    const EventCase& c = GetParam();
    EXPECT_EQ(all_shown(c.events()), all_shown(c.expected));
}

std::string case_name(const ::testing::TestParamInfo<EventCase>& info) {
    return info.param.name;
}

std::vector<KeptEvent> spi_events(const SpiOptions& o, const SpiBus& b) {
    return events_of<decode::SpiDecoder>(o, b.samples);
}

SpiOptions spi(uint8_t mode = 0, uint8_t bits = 8, bool lsb = false, SpiCs cs = SpiCs::low) {
    return SpiOptions{mode, lsb, bits, cs};
}

constexpr auto MOSI = Direction::mosi;
constexpr auto MISO = Direction::miso;
constexpr auto NONE = Direction::none;
constexpr auto WORD = EventKind::word;

Want select(uint64_t at) {
    return {EventKind::select, EventRow::address, NONE, at, at};
}
Want transfer(uint64_t start, uint64_t end, bool cut = false) {
    return {EventKind::transfer, EventRow::address, NONE, start, end, 0, 0, cut};
}
Want word(Direction d, uint64_t start, uint64_t end, uint64_t value, unsigned bits = 8) {
    return {WORD, EventRow::data, d, start, end, value, bits};
}
Want cut_word(Direction d, uint64_t start, uint64_t end, uint64_t value, unsigned bits) {
    return {EventKind::cut_word, EventRow::warnings, d, start, end, value, bits, true};
}
Want warning(uint64_t at, const std::string& text) {
    return {EventKind::warning, EventRow::warnings, NONE, at, at, 0, 0, false, text};
}

INSTANTIATE_TEST_SUITE_P(
    Spi, SpiEvents,
    ::testing::Values(
        EventCase{"mode_0_two_words",
                  [] {
                      return spi_events(
                          spi(0), SpiBus(0).select().bytes({0x9F, 0x00}, {0xFF, 0xC2}).deselect());
                  },
                  {select(8), word(MOSI, 14, 74, 0x9F), word(MISO, 14, 74, 0xFF),
                   word(MOSI, 78, 138, 0x00), word(MISO, 78, 138, 0xC2), transfer(8, 140)}},
        // Mode 1: SCK rises to shift, falls to sample; a word closes at the
        // next word's rise, the last at CS rising.
        EventCase{"mode_1_closing_edges",
                  [] {
                      return spi_events(
                          spi(1), SpiBus(1).select().bytes({0x9F, 0x00}, {0xFF, 0xC2}).deselect());
                  },
                  {select(8), word(MOSI, 16, 76, 0x9F), word(MISO, 16, 76, 0xFF),
                   word(MOSI, 80, 140, 0x00), word(MISO, 80, 140, 0xC2), transfer(8, 140)}},
        // Mode 3: idle high, sampled at the rise: no edge after the last bit
        // but CS.
        EventCase{"mode_3_ends_at_cs",
                  [] {
                      return spi_events(spi(3), SpiBus(3).select().word(0x81, 0x42).deselect());
                  },
                  {select(8), word(MOSI, 16, 76, 0x81), word(MISO, 16, 76, 0x42),
                   transfer(8, 76)}},
        EventCase{"lsb_first_twelve_bits",
                  [] {
                      return spi_events(spi(0, 12, true),
                                        SpiBus(0).select().word(0xABC, 0x123, 12, true).deselect());
                  },
                  {select(8), word(MOSI, 14, 106, 0xABC, 12), word(MISO, 14, 106, 0x123, 12),
                   transfer(8, 108)}},
        EventCase{"thirty_two_bits",
                  [] {
                      return spi_events(spi(0, 32),
                                        SpiBus(0).select().word(0xDEADBEEF, 0x01234567, 32).deselect());
                  },
                  {select(8), word(MOSI, 14, 266, 0xDEADBEEF, 32),
                   word(MISO, 14, 266, 0x01234567, 32), transfer(8, 268)}},
        EventCase{"a_word_cut_by_cs",
                  [] {
                      return spi_events(
                          spi(), SpiBus(0).select().word(0x11, 0x22).word(0x1F, 0, 5).deselect());
                  },
                  {select(8), word(MOSI, 14, 74, 0x11), word(MISO, 14, 74, 0x22),
                   cut_word(MOSI, 78, 116, 0x1F, 5), cut_word(MISO, 78, 116, 0, 5),
                   transfer(8, 116)}},
        // The capture ends inside a word of a transfer: both cut, at its last sample.
        EventCase{"a_transfer_cut_by_the_end",
                  [] { return spi_events(spi(), SpiBus(0).select().word(0x11, 0x22).word(3, 5, 3)); },
                  {select(8), word(MOSI, 14, 74, 0x11), word(MISO, 14, 74, 0x22),
                   cut_word(MOSI, 78, 99, 3, 3), cut_word(MISO, 78, 99, 5, 3),
                   transfer(8, 99, true)}},
        // Without CS the words run from the first sample; the bits left at
        // the end are a cut word.
        EventCase{"no_cs",
                  [] {
                      return spi_events(spi(0, 8, false, SpiCs::none),
                                        SpiBus(0).word(0x01, 0x02).word(0x05, 0x06, 3));
                  },
                  {word(MOSI, 10, 70, 0x01), word(MISO, 10, 70, 0x02), cut_word(MOSI, 74, 95, 5, 3),
                   cut_word(MISO, 74, 95, 6, 3)}},
        EventCase{"the_mode_hint_at_the_select",
                  [] { return spi_events(spi(0), SpiBus(3).select().word(0x81, 0x42).deselect()); },
                  {select(8), warning(8, "SCK 1 at CS: mode?"), word(MOSI, 16, 76, 0x81),
                   word(MISO, 16, 76, 0x42), transfer(8, 76)}},
        EventCase{"clocks_and_cs_never_on",
                  [] {
                      SpiBus b(0, true);
                      b.word(0x11, 0x22);
                      return spi_events(spi(0, 8, false, SpiCs::high), b);
                  },
                  {warning(71, "8 clocks, CS never on")}},
        EventCase{"a_capture_beginning_inside_a_transfer",
                  [] {
                      SpiBus b(0);
                      b.samples.clear();
                      b.set(SpiBus::CS, false);
                      b.hold(1).word(0x77, 0x88).deselect();
                      return spi_events(spi(), b);
                  },
                  {select(0), word(MOSI, 4, 64, 0x77), word(MISO, 4, 64, 0x88),
                   transfer(0, 66)}}),
    case_name);

// --- 25-series flash ---------------------------------------------------------

std::vector<KeptEvent> flash_events(const SpiBus& b) {
    return events_of<SpiFlash25Decoder>(SpiFlash25Options{}, b.samples);
}

SpiBus& command(SpiBus& b, std::initializer_list<unsigned> out,
                std::initializer_list<unsigned> in = {}) {
    return b.select().bytes(out, in).deselect();
}

Want flash_command(uint64_t start, unsigned code, const std::string& text, uint32_t address = 0,
                   unsigned address_bits = 0, std::vector<uint8_t> bytes = {}) {
    return {EventKind::command,
            EventRow::address,
            NONE,
            start,
            start + 60,
            code,
            8,
            false,
            text,
            address,
            address_bits,
            std::move(bytes)};
}
Want data(Direction d, uint64_t start, unsigned value) {
    return {EventKind::data, EventRow::data, d, start, start + 60, value, 8};
}
Want memory(EventKind kind, uint64_t start, uint64_t end, const std::string& text, uint32_t address,
            std::vector<uint8_t> bytes, uint64_t value = 0, unsigned value_bits = 0,
            bool cut = false) {
    return {kind, EventRow::memory, NONE, start,           end, value, value_bits, cut,
            text, address,          24,   std::move(bytes)};
}

// Each command from a select 8 samples after the last: its byte i from
// 64 i + 6 samples after the select.
INSTANTIATE_TEST_SUITE_P(
    SpiFlash, SpiEvents,
    ::testing::Values(
        EventCase{"rdid_then_read",
                  [] {
                      SpiBus b;
                      command(b, {0x9F, 0, 0, 0}, {0xFF, 0xEF, 0x40, 0x14});
                      command(b, {0x03, 0x11, 0x7C, 0x00, 0, 0},
                              {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34});
                      return flash_events(b);
                  },
                  {flash_command(14, 0x9F, "RDID EF 40 14: 1 MiB", 0, 0, {0xEF, 0x40, 0x14}),
                   flash_command(282, 0x03, "READ 117C00", 0x117C00, 24),
                   data(MISO, 538, 0x12), data(MISO, 602, 0x34),
                   memory(EventKind::read, 282, 664, "READ", 0x17C00, {0x12, 0x34})}},
        EventCase{"erase_and_program_with_the_latch",
                  [] {
                      SpiBus b;
                      command(b, {0x06});
                      command(b, {0x20, 0x00, 0x10, 0x00});
                      command(b, {0x06});
                      command(b, {0x02, 0x00, 0x10, 0xFE, 0xA1, 0xA2});
                      command(b, {0xD8, 0x01, 0x00, 0x00});  // the latch is off again
                      return flash_events(b);
                  },
                  {flash_command(14, 0x06, "WREN"),
                   flash_command(90, 0x20, "SE 001000", 0x1000, 24),
                   memory(EventKind::erase, 90, 344, "SE", 0x1000, {}, 4096, 32),
                   flash_command(358, 0x06, "WREN"),
                   flash_command(434, 0x02, "PP 0010FE", 0x10FE, 24), data(MOSI, 690, 0xA1),
                   data(MOSI, 754, 0xA2),
                   memory(EventKind::write, 434, 816, "PP", 0x10FE, {0xA1, 0xA2}),
                   flash_command(830, 0xD8, "BE 010000 no WREN!", 0x10000, 24)}},
        EventCase{"a_program_cut_inside_a_byte_writes_nothing",
                  [] {
                      SpiBus b;
                      command(b, {0x06});
                      b.select().bytes({0x02, 0x00, 0x20, 0x00, 0x55}, {}).word(0x3, 0, 3).deselect();
                      return flash_events(b);
                  },
                  {flash_command(14, 0x06, "WREN"),
                   flash_command(90, 0x02, "PP 002000", 0x2000, 24), data(MOSI, 346, 0x55),
                   Want{EventKind::cut_word, EventRow::warnings, MOSI, 410, 432, 3, 3, true,
                        "cut 3 bits, ignored"}}},
        EventCase{"a_read_cut_by_the_end",
                  [] {
                      SpiBus b;
                      b.select().bytes({0x03, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0x42}).hold(10);
                      return flash_events(b);
                  },
                  {flash_command(14, 0x03, "READ 000000", 0, 24), data(MISO, 270, 0x42),
                   memory(EventKind::read, 14, 351, "READ", 0, {0x42}, 0, 0, true),
                   Want{EventKind::warning, EventRow::warnings, NONE, 351, 351, 0, 0, true,
                        "CS low at the end"}}},
        EventCase{"an_unknown_command",
                  [] {
                      SpiBus b;
                      command(b, {0x7E, 1, 2});
                      return flash_events(b);
                  },
                  {flash_command(14, 0x7E, "CMD 7E unknown"),
                   Want{EventKind::warning, EventRow::warnings, NONE, 78, 202, 0, 0, false,
                        "2 more bytes"}}}),
    case_name);

// A dense capture of every kind of trouble: words of random length, CS
// toggling anywhere, SCK changing every sample or every few.
Samples rough_spi(uint32_t seed, size_t count) {
    Samples s;
    uint32_t random = seed;
    const auto next = [&](uint32_t n) {
        random = random * 1103515245u + 12345u;
        return (random >> 8) % n;
    };
    uint8_t lines = SpiBus::CS;
    while (s.size() < count) {
        switch (next(16)) {
            case 0:
                lines ^= SpiBus::CS;
                break;
            case 1:
            case 2:
                lines ^= static_cast<uint8_t>(next(8) << 1);
                break;
            default:
                lines ^= SpiBus::SCK;
                break;
        }
        s.insert(s.end(), 1 + next(next(8) == 0 ? 100 : 3), lines);
    }
    return s;
}

TEST(SpiEventChunks, AnyChunkingGivesTheSameEvents) {
    std::string error;
    const Samples spi_scene = test_support::scene_samples("spi", 120000, error);
    const Samples flash_scene = test_support::scene_samples("25flash", 120000, error);
    ASSERT_EQ(error, "");
    const Samples rough = rough_spi(7, 60000);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
        SCOPED_TRACE(chunk);
        for (const Samples* s : {&spi_scene, &rough}) {
            for (const SpiOptions& o :
                 {spi(0), spi(1), spi(3, 12, true), spi(2, 8, false, SpiCs::none)})
                EXPECT_EQ(all_shown(events_of<decode::SpiDecoder>(o, *s, chunk)),
                          all_shown(events_of<decode::SpiDecoder>(o, *s)));
        }
        for (const Samples* s : {&flash_scene, &rough})
            EXPECT_EQ(all_shown(events_of<SpiFlash25Decoder>(SpiFlash25Options{}, *s, chunk)),
                      all_shown(events_of<SpiFlash25Decoder>(SpiFlash25Options{}, *s)));
    }
    EXPECT_GT(events_of<decode::SpiDecoder>(spi(), rough).size(), 100u);
}

// --- beside sigrok-cli ---------------------------------------------------------

// A capture for both: the samples we decode and the file sigrok reads (a
// scene's written out, and removed with it).
struct Capture {
    std::string name;
    std::string sigrok_input;
    std::string lines;  // spi's channel options
    Samples samples;
    fs::path made;

    Capture() = default;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    ~Capture() {
        std::error_code ignored;
        if (!made.empty()) fs::remove(made, ignored);
    }

    std::string sigrok_run(const std::string& decoders) const {
        return sigrok(sigrok_input + " -P spi:" + lines + decoders +
                      " --protocol-decoder-samplenum");
    }
};

void recording(Capture& c, const std::string& file) {
    const fs::path path = fs::path(LA_SOURCE_DIR) / "tests" / "captures" / file;
    c.name = file;
    c.sigrok_input = "-i " + path.string();
    c.lines = "clk=CLK:mosi=MOSI:miso=MISO:cs=CS#";
    core::CaptureInfo info;
    std::string error;
    ASSERT_TRUE(core::read_capture_samples(path.string(), core::CaptureFormat::sr, {}, info,
                                           c.samples, error))
        << error;
}

void scene(Capture& c, const std::string& scene_text) {
    std::string error;
    c.name = "sim:" + scene_text;
    c.samples = test_support::scene_samples(scene_text, 200000, error);
    ASSERT_EQ(error, "");
    c.made = fs::temp_directory_path() /
             ("kalvero-events-spi-" + std::to_string(::getpid()) + "-" + scene_text + ".bin");
    std::ofstream(c.made, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.samples.data()),
               static_cast<std::streamsize>(c.samples.size()));
    c.sigrok_input = "-I binary:numchannels=4:samplerate=1000000 -i " + c.made.string();
    c.lines = "clk=0:mosi=1:miso=2:cs=3";
}

uint64_t distance(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

std::string hex(uint64_t v, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(v));
    return text;
}

// `ours` beside `theirs`, in order: the same text, the start and the end
// within `bit` samples.
void expect_beside(const std::vector<Annotation>& ours, const std::vector<Annotation>& theirs,
                   double bit) {
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_FALSE(ours.empty());
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ours[i].text, theirs[i].text);
        EXPECT_LE(static_cast<double>(distance(ours[i].start, theirs[i].start)), bit)
            << ours[i].start << " beside " << theirs[i].start;
        EXPECT_LE(static_cast<double>(distance(ours[i].end, theirs[i].end)), bit)
            << ours[i].end << " beside " << theirs[i].end;
    }
}

class SigrokSpiEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v sigrok-cli >/dev/null 2>&1"), 0)
            << "sigrok-cli is not installed: scripts/install-deps installs it (Debian package "
               "sigrok-cli)";
    }
};

// Words by their value, transfers by their MOSI words. sigrok's word ends a
// bit time after its last bit's sampling edge, ours at the edge that closes
// that bit: half a bit after it in mode 0. sigrok says nothing of a transfer
// the capture's end cuts (the recording's last); we give it, cut.
TEST_F(SigrokSpiEvents, WordsAndTransfersAreSigroks) {
    for (bool real : {true, false}) {
        Capture c;
        if (real)
            recording(c, "spi_mode0_byte35.sr");
        else
            scene(c, "spi");
        SCOPED_TRACE(c.name);
        const std::vector<KeptEvent> events = events_of<decode::SpiDecoder>(spi(), c.samples);
        for (Direction d : {MOSI, MISO}) {
            const std::string name = d == MOSI ? "mosi" : "miso";
            std::vector<Annotation> ours, theirs;
            for (const KeptEvent& k : events)
                if (k.event.kind == WORD && k.event.direction == d)
                    ours.push_back({k.event.start, k.event.end, hex(k.event.value, 2)});
            for (const Annotation& a : annotations(c.sigrok_run(" -A spi=" + name + "-data")))
                if (a.text.size() == 2) theirs.push_back({a.start, a.end, upper(a.text)});
            ASSERT_FALSE(theirs.empty());
            expect_beside(ours, theirs, static_cast<double>(theirs[0].end - theirs[0].start) / 8);
        }
        std::vector<Annotation> ours, theirs;
        std::string words;
        size_t cut = 0;
        for (const KeptEvent& k : events) {
            if (k.event.kind == EventKind::select) words.clear();
            if (k.event.kind == WORD && k.event.direction == MOSI)
                words += (words.empty() ? "" : " ") + hex(k.event.value, 2);
            if (k.event.kind != EventKind::transfer) continue;
            if (k.event.cut) {
                ++cut;
                EXPECT_EQ(k.event.end, c.samples.size() - 1);
                continue;
            }
            ours.push_back({k.event.start, k.event.end, words});
        }
        for (const Annotation& a : annotations(c.sigrok_run(" -A spi=mosi-transfer")))
            theirs.push_back({a.start, a.end, upper(a.text)});
        // Of a transfer, sigrok's first word, for the bit time.
        const double bit =
            static_cast<double>(events.at(1).event.end - events.at(1).event.start) / 8;
        expect_beside(ours, theirs, bit);
        EXPECT_EQ(cut, real ? 1u : 0u);
    }
}

// The flash's commands by sigrok's name for them (in its brackets, "FAST/READ";
// "Unknown command: 0x7e" for ours of no name), its reads and page programs by
// their address and bytes. sigrok repeats an RDSR's command annotation for
// each status value, each time longer: its first is the command byte's. By
// design sigrok reports a page program given with the write enable latch off
// (the scene's PP 002000) as programmed; the part ignores it, and we give no
// write, only the command with "no WREN!".
TEST_F(SigrokSpiEvents, FlashCommandsReadsAndProgramsAreSigroks) {
    for (bool real : {true, false}) {
        Capture c;
        if (real)
            recording(c, "flash_read_0x03_mx25l.sr");
        else
            scene(c, "25flash");
        SCOPED_TRACE(c.name);
        std::vector<Annotation> ours_commands, ours_memory, commands, memory;
        std::vector<uint64_t> refused;
        for (const KeptEvent& k : events_of<SpiFlash25Decoder>(SpiFlash25Options{}, c.samples)) {
            const decode::Event& e = k.event;
            if (e.kind == EventKind::command && !e.cut) {
                const std::vector<std::string> name =
                    matches(k.text, "^(FAST READ|[A-Z0-9]+)( |$)");
                std::string n = name.at(0).substr(0, name[0].find(':'));
                for (char& ch : n)
                    if (ch == ' ') ch = '/';
                if (n == "CMD") n = "0x" + hex(e.value, 2);
                ours_commands.push_back({e.start, e.end, n});
                if (k.text.find(" no WREN!") != std::string::npos) refused.push_back(e.start);
            }
            if (e.kind == EventKind::read || e.kind == EventKind::write) {
                std::string text = e.kind == EventKind::write ? "Page program"
                                   : k.text == "READ"         ? "Read data"
                                                              : "Fast read data";
                text += " (addr 0x" + hex(e.address, 6) + ", " + std::to_string(k.bytes.size()) +
                        " bytes):";
                for (uint8_t b : k.bytes) text += " " + hex(b, 2);
                ours_memory.push_back({e.start, e.end, upper(text)});
            }
        }
        std::vector<uint64_t> starts;
        size_t programs_refused = 0;
        for (const Annotation& a : annotations(c.sigrok_run(",spiflash -A spiflash"))) {
            const std::vector<std::string> name = matches(a.text, "^Command: .*\\((.+)\\)$");
            const std::vector<std::string> unknown = matches(a.text, "^Unknown command: (0x..)$");
            if (!name.empty() || !unknown.empty()) {
                if (!starts.empty() && starts.back() == a.start) continue;
                starts.push_back(a.start);
                commands.push_back(
                    {a.start, a.end, name.empty() ? "0x" + upper(unknown[0].substr(2)) : name[0]});
            }
            if (a.text.rfind("Page program (", 0) == 0 &&
                std::find(refused.begin(), refused.end(), a.start) != refused.end()) {
                ++programs_refused;
                continue;
            }
            if (a.text.rfind("Read data (", 0) == 0 || a.text.rfind("Fast read data (", 0) == 0 ||
                a.text.rfind("Page program (", 0) == 0)
                memory.push_back({a.start, a.end, upper(a.text)});
        }
        const double bit = static_cast<double>(commands.at(0).end - commands.at(0).start) / 8;
        expect_beside(ours_commands, commands, bit);
        expect_beside(ours_memory, memory, bit);
        EXPECT_EQ(programs_refused, real ? 0u : 4u);
    }
}

}  // namespace
}  // namespace decode_test
