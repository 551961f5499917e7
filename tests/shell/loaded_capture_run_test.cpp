// A capture loaded into the built analyser, as a user meets it: a short
// sigrok session whose lines idle high ends where the file ends, for the
// decoder and for a save, and "Сохранить" writes the format the name's
// extension says, with the session's rate, readable by the tools of that format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "menus_panel_screen.h"

namespace {

using namespace menus_test;
namespace fs = std::filesystem;
using Samples = std::vector<uint8_t>;

constexpr uint64_t RATE_HZ = 2000000;  // not the writers' 1 MHz default: a lost rate shows
constexpr size_t FILE_SAMPLES = 820;

// 820 samples of SPI mode 0 (A SCK, B MOSI, C MISO, D CS low): every line but
// SCK idles high; CS falls at 744, two words from 747 (MOSI 35 A6, MISO CA
// 5B, a bit every two samples), CS rises at 780 and stays up to the end.
Samples short_spi() {
    Samples s(FILE_SAMPLES, 0x0E);
    for (size_t i = 744; i < 780; ++i) s[i] = 0x06;
    const uint8_t mosi[] = {0x35, 0xA6}, miso[] = {0xCA, 0x5B};
    size_t k = 747;
    for (int word = 0; word < 2; ++word) {
        for (int bit = 7; bit >= 0; --bit) {
            const auto level = static_cast<uint8_t>(((mosi[word] >> bit) & 1) << 1 |
                                                    ((miso[word] >> bit) & 1) << 2);
            s[k++] = level;
            s[k++] = level | 1;
        }
    }
    return s;
}

// "Сохранить" keeps the recording from the last sample of its idle beginning
// to the first of its idle end: 743 .. 780 here, nothing of what the buffer
// holds behind the file.
constexpr size_t SAVED_START = 743, SAVED_COUNT = 780 - 743 + 1;

void write_session(const fs::path& path, const Samples& samples) {
    core::WriteOptions options;
    options.rate_hz = RATE_HZ;
    options.channel_names = {"SCK", "MOSI", "MISO", "CS"};
    std::string error;
    ASSERT_TRUE(
        core::write_capture(path.string(), core::CaptureFormat::sr, samples, options, error))
        << error;
}

// Output of a command run in `dir`, from a file there (removed with it).
std::string output_of(const fs::path& dir, const std::string& command) {
    const fs::path out = dir / ("output_" + std::to_string(::getpid()));
    const std::string line = command + " > '" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << line << "\n" << shell_test::read_file(out);
    const std::string text = shell_test::read_file(out);
    fs::remove(out);
    return text;
}

std::string kvtool() {
    return std::string(LA_BINARY_DIR) + "/tools/kvtool";
}

// " Файл " -> "Сохранить", the offered name wiped and `name` typed.
std::string save_as(const std::string& name) {
    std::string s = "click 100 9\nclick 120 75\n";
    for (int i = 0; i < 12; ++i) s += "key Backspace\n";
    return s + "type " + name + "\nkey Enter\n";
}

const std::string CHOOSE_SPI = "click 300 8\nclick 320 138\n";
const std::string DECODE = "click 378 8\n";

// The decoder sees the file's 820 samples, not a fall of CS, MOSI and MISO
// at sample 820 where the file's end leaves the buffer's zeros: its log is
// kvtool's for the same file. The same holds after "Открыть", which repeats
// the last sample to the buffer's end.
TEST(LoadedCaptureRun, AShortCaptureIsDecodedToItsEndAsKvtoolDecodesIt) {
    Session run;
    write_session(run.dir().file("short.sr"), short_spi());
    const std::string expected =
        output_of(run.dir().path(),
                  kvtool() + " decode -p spi '" + run.dir().file("short.sr").string() + "'");
    ASSERT_NE(expected.find("CS off, 2 words"), std::string::npos) << expected;
    ASSERT_EQ(expected.find("at the end"), std::string::npos) << expected;

    run.run(CHOOSE_SPI + DECODE, {{"LA_LPT1", "sim:demo"}}, {"short.sr"});
    EXPECT_EQ(shell_test::read_file(run.dir().file("decode.log")), expected);

    Session menu;
    write_session(menu.dir().file("short.sr"), short_spi());
    std::string open = "click 100 9\nclick 120 57\n";
    for (int i = 0; i < 12; ++i) open += "key Backspace\n";
    menu.run(CHOOSE_SPI + open + "type short.sr\nkey Enter\n" + DECODE);
    EXPECT_EQ(shell_test::read_file(menu.dir().file("decode.log")), expected);
}

// "Сохранить" after loading the session: x.sr is a sigrok session and x.vcd
// a VCD, both at the session's rate, x.csv a CSV; x.bin (any other name) the
// raw bytes. Each holds exactly the samples the save keeps, none past the file.
TEST(LoadedCaptureRun, SaveWritesTheFormatItsNameSaysAtTheCapturesRate) {
    Session run;
    const Samples file = short_spi();
    write_session(run.dir().file("short.sr"), file);
    const Samples kept(file.begin() + SAVED_START, file.begin() + SAVED_START + SAVED_COUNT);
    const char* const names[] = {"x.sr", "x.vcd", "x.csv", "x.bin", "x"};
    std::string script;
    for (const char* name : names) script += save_as(name);
    run.run(script + run.shot("saved.png"), {{"LA_LPT1", "sim:demo"}}, {"short.sr"});
    // No box was left open on the way: the last save shows its name.
    EXPECT_TRUE(text_at(run.image("saved.png"), 3 + 30 * 8, 325 + 9 * 14, "Файл:           X"_cp866,
                        BLACK));

    for (const char* name : names) {
        SCOPED_TRACE(name);
        const fs::path path = run.dir().file(name);
        const core::CaptureFormat format = core::format_from_name(name);
        core::CaptureInfo info;
        Samples read;
        std::string error;
        ASSERT_TRUE(core::read_capture_samples(path.string(), format, core::ReadOptions{}, info,
                                               read, error))
            << error;
        EXPECT_EQ(read, kept);
        if (format == core::CaptureFormat::raw) {
            EXPECT_EQ(shell_test::read_file(path), std::string(kept.begin(), kept.end()));
        }
        // The CSV of the formats table numbers the samples and has no place for a rate.
        if (format == core::CaptureFormat::sr || format == core::CaptureFormat::vcd) {
            EXPECT_EQ(info.rate_hz, RATE_HZ);
        }
    }
    // Each opens again as what was saved: "Открыть", then "Сохранить" as raw.
    Session again;
    std::string reopen;
    for (const char* name : {"x.sr", "x.vcd", "x.csv"}) {
        fs::copy_file(run.dir().file(name), again.dir().file(name));
        reopen += "click 100 9\nclick 120 57\n";
        for (int i = 0; i < 12; ++i) reopen += "key Backspace\n";
        reopen +=
            std::string("type ") + name + "\nkey Enter\n" + save_as(name + std::string(".bin"));
    }
    again.run(reopen);
    for (const char* name : {"x.sr", "x.vcd", "x.csv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shell_test::read_file(again.dir().file(name + std::string(".bin"))),
                  std::string(kept.begin(), kept.end()));
    }
    // The tools users have take the session for one, with its rate.
    const std::string info =
        output_of(run.dir().path(), kvtool() + " info '" + run.dir().file("x.sr").string() + "'");
    EXPECT_NE(info.find("samples: 38\n"), std::string::npos) << info;
    EXPECT_NE(info.find("rate: 2 MHz\n"), std::string::npos) << info;
    const std::string shown = output_of(
        run.dir().path(), "sigrok-cli -i '" + run.dir().file("x.sr").string() + "' --show");
    EXPECT_NE(shown.find("Samplerate: 2000000"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Logic sample count: 38"), std::string::npos) << shown;
}

// "Сохранить блок" with the mark before the start takes the samples up to the
// end of the capture: the file's last sample, not the buffer's.
TEST(LoadedCaptureRun, SaveBlockEndsWhereTheFileEnds) {
    Session run;
    const Samples file = short_spi();
    write_session(run.dir().file("short.sr"), file);
    // The mark stays at 0, the start moves on by one step of Right (two samples).
    std::string script = "key Right\n";
    script += "click 100 9\nclick 120 111\n";
    for (int i = 0; i < 12; ++i) script += "key Backspace\n";
    script += "type block.bin\nkey Enter\n";
    run.run(script, {{"LA_LPT1", "sim:demo"}}, {"short.sr"});
    const std::string saved = shell_test::read_file(run.dir().file("block.bin"));
    EXPECT_EQ(saved, std::string(file.begin() + 2, file.end()));
}

}  // namespace
