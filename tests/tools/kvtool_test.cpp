// kvtool as a user runs it: round trips through every format, the real peers
// (sigrok-cli, GTKWave's vcd2fst) reading what it writes and it reading what
// they write, the decoder's log beside the analyser's own, and bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/sim/scene.h"
#include "tests/support/scene_samples.h"
#include "tool_dir.h"

namespace {

namespace fs = std::filesystem;
using tools_test::Bytes;
using tools_test::Ran;

class Kvtool : public tools_test::ToolDir {};

Bytes scene_samples(const std::string& scene_text, size_t count) {
    std::string error;
    Bytes s = test_support::scene_samples(scene_text, count, error);
    EXPECT_EQ(error, "");
    return s;
}

Bytes random_bytes(size_t count, unsigned mask) {
    std::mt19937 gen(7);
    Bytes b(count);
    for (auto& v : b) v = static_cast<uint8_t>(gen() & mask);
    return b;
}

// A zip of `entries` (name, bytes), as another tool would write a session;
// `stored`: each member as it stands, not deflated.
void make_zip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries,
              bool stored = false) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    std::vector<std::string> keep;
    keep.reserve(entries.size());
    for (const auto& [name, data] : entries) {
        keep.push_back(data);
        zip_source_t* source = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
        const zip_int64_t index = zip_file_add(z, name.c_str(), source, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0);
        if (stored) {
            ASSERT_EQ(
                zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
        }
    }
    ASSERT_EQ(zip_close(z), 0);
}

bool tool_found(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(Kvtool, RoundTripsThroughEveryFormatAreByteIdentical) {
    const std::vector<std::pair<std::string, Bytes>> captures = {
        {"empty", {}},
        {"one_sample", {0x05}},
        {"recording", random_bytes(60000, 0x0F)},
        {"ten_million", scene_samples("i2c", 10000000)},
        {"bits_4_to_7", random_bytes(5000, 0xFF)},
    };
    for (const auto& [name, capture] : captures) {
        write_bytes(name + ".bin", capture);
        for (const char* ext : {"vcd", "sr", "csv"}) {
            SCOPED_TRACE(name + " via " + ext);
            const std::string mid = name + "." + ext, back = name + "-" + ext + ".bin";
            const Ran to = kvtool("convert " + name + ".bin " + mid);
            ASSERT_EQ(to.status, 0) << to.err;
            const Ran from = kvtool("convert " + mid + " " + back);
            ASSERT_EQ(from.status, 0) << from.err;
            EXPECT_TRUE(read_bytes(back) == capture) << read_bytes(back).size() << " samples back";
        }
        // A session of several members says what its samples say, as they are.
        if (capture.size() <= (4u << 20)) continue;
        const Ran session = kvtool("info " + name + ".sr");
        ASSERT_EQ(session.status, 0) << session.err;
        EXPECT_EQ(session.out, kvtool("info --rate 1000000 " + name + ".bin").out);
    }
}

TEST_F(Kvtool, SigrokReadsWhatKvtoolWritesAndKvtoolReadsWhatSigrokWrites) {
    ASSERT_TRUE(tool_found("sigrok-cli"))
        << "sigrok-cli is not installed: scripts/install-deps installs it";
    const Bytes capture = scene_samples("i2c", 200000);
    write_bytes("in.bin", capture);
    ASSERT_EQ(kvtool("convert --rate 1000000 in.bin ours.sr").status, 0);
    ASSERT_EQ(kvtool("convert --rate 1000000 in.bin ours.vcd").status, 0);
    // sigrok-cli reads our session and our VCD with the same samples.
    for (const std::string input : {"-i ours.sr", "-I vcd -i ours.vcd"}) {
        SCOPED_TRACE(input);
        const Ran r = sh("sigrok-cli " + input + " -O binary -o back.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.find("rror") == std::string::npos) << r.err;
        Bytes back = read_bytes("back.bin");
        // sigrok-cli 0.7.2 puts its stray "META samplerate" line even before binary output.
        const std::string meta = "META ";
        if (back.size() > meta.size() && std::equal(meta.begin(), meta.end(), back.begin())) {
            back.erase(back.begin(), std::find(back.begin(), back.end(), '\n') + 1);
        }
        ASSERT_GE(back.size(), capture.size() - 1);
        back.resize(capture.size(), back.empty() ? 0 : back.back());
        for (auto& v : back) v &= 0x0F;
        EXPECT_TRUE(back == capture);
    }
    // And we read what sigrok-cli writes (its text outputs begin with a
    // stray "META samplerate" line: skipped with a warning).
    const std::string sigrok_in =
        "sigrok-cli -I binary:numchannels=4:samplerate=1000000 -i in.bin ";
    for (const auto& [output, file] : std::vector<std::pair<std::string, std::string>>{
             {"vcd", "theirs.vcd"}, {"srzip", "theirs.sr"}, {"csv", "theirs.csv"}}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(sh(sigrok_in + "-O " + output + " -o " + file).status, 0);
        const Ran r = kvtool("convert " + file + " back-" + output + ".bin");
        ASSERT_EQ(r.status, 0) << r.err;
        Bytes back = read_bytes("back-" + output + ".bin");
        // A VCD ends at its last change: the samples after it are that level.
        ASSERT_LE(back.size(), capture.size());
        ASSERT_FALSE(back.empty());
        back.resize(capture.size(), back.back());
        EXPECT_TRUE(back == capture) << back.size();
    }
}

TEST_F(Kvtool, GtkwaveAcceptsItsVcd) {
    ASSERT_TRUE(tool_found("vcd2fst"))
        << "vcd2fst is not installed: scripts/install-deps installs gtkwave";
    write_bytes("in.bin", scene_samples("demo", 100000));
    ASSERT_EQ(kvtool("convert in.bin ours.vcd").status, 0);
    const Ran r = sh("vcd2fst -v ours.vcd -f ours.fst");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_GT(fs::file_size(path("ours.fst")), 0u);
}

TEST_F(Kvtool, DecodeWritesWhatTheAnalysersDecoderWrites) {
    // A 60000-sample capture loaded from the analyser's command line and
    // decoded there, beside kvtool decode of the same file.
    struct Case {
        const char* protocol;
        uint16_t number;
        const char* scene;
    };
    for (const Case c : {Case{"i2c", 1, "i2c"}, Case{"24c02", 2, "i2c"}, Case{"93c46", 3, "93c46"},
                         Case{"sda2506", 4, "sda2506"}}) {
        SCOPED_TRACE(c.protocol);
        write_bytes("cap.bin", scene_samples(c.scene, 60000));
        write_text("kalvero.cfg", "INPORT=LPT1\nOUTPORT=LPT1\n");
        // The settings with the protocol: defaults otherwise (see the settings record).
        fs::remove(path("kalvero.dat"));
        fs::remove(path("decode.log"));
        const std::string select_protocol =
            "click 288 8\nclick 316 " + std::to_string(22 + 18 * (c.number - 1) + 9) + "\n";
        write_text("script.txt", select_protocol + "click 378 8\nkey X alt\n");
        fs::copy_file(KALVERO_PROGRAM, path("kalvero"), fs::copy_options::overwrite_existing);
        const Ran gui =
            sh("LA_VIDEO=headless LA_CLOCK=virtual LA_SCRIPT=script.txt LA_LPT1=sim:demo "
               "./kalvero cap.bin");
        ASSERT_EQ(gui.status, 0) << gui.out << gui.err;
        const Ran tool = kvtool(std::string("decode -p ") + c.protocol + " cap.bin");
        ASSERT_EQ(tool.status, 0) << tool.err;
        EXPECT_EQ(tool.out, read_text(path("decode.log")));
        // -o writes the same into a file.
        ASSERT_EQ(kvtool(std::string("decode -p ") + c.protocol + " -o out.log cap.bin").status, 0);
        EXPECT_EQ(read_text(path("out.log")), tool.out);
    }
}

TEST_F(Kvtool, DecodeReadsStandardInputAndAnyLengthInConstantMemory) {
    write_bytes("big.bin", scene_samples("i2c", 10000000));
    const Ran file = kvtool("decode -p 24c02 big.bin");
    ASSERT_EQ(file.status, 0) << file.err;
    const Ran in = kvtool("decode -p 24c02 -", path("big.bin").string());
    ASSERT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(in.out, file.out);
    // 100 loops of the scene's traffic: the same reads every time.
    size_t reads = 0;
    for (size_t at = 0; (at = file.out.find("\n R 24=A5 end\n", at)) != std::string::npos; ++at)
        ++reads;
    EXPECT_EQ(reads, 100u);
    // Standard input closed at once: the header alone.
    EXPECT_EQ(kvtool("decode -").out, ";I2C decoder\n");
}

// --samples: each line of an event begins with the sample where it starts,
// the rest of the line as without it; the START and STOP lines of a real bus
// name the samples where SDA moves with SCL high, the bytes' lines an SCL
// rise.
TEST_F(Kvtool, DecodeSamplesNumbersEachLineWhereItsEventStarts) {
    const Bytes capture = scene_samples("i2c", 200000);
    write_bytes("cap.bin", capture);
    const Ran plain = kvtool("decode -p 24c02 cap.bin");
    const Ran numbered = kvtool("decode -p 24c02 --samples cap.bin");
    ASSERT_EQ(numbered.status, 0) << numbered.err;
    std::string stripped;
    size_t lines = 0;
    for (size_t from = 0; from < numbered.out.size();) {
        const size_t end = numbered.out.find('\n', from) + 1;
        const std::string line = numbered.out.substr(from, end - from);
        from = end;
        if (line[0] == ';' || line.find(':') != std::string::npos) {  // header and map
            stripped += line;
            continue;
        }
        const size_t space = line.find(' ');
        const size_t at = std::stoul(line.substr(0, space));
        const std::string rest = line.substr(space + 1);
        stripped += rest;
        ++lines;
        ASSERT_LT(at, capture.size()) << line;
        ASSERT_GT(at, 0u) << line;
        const uint8_t before = capture[at - 1], now = capture[at];
        SCOPED_TRACE(line);
        if (rest[0] == 'S') {
            EXPECT_TRUE((before & 3) == 3 && (now & 3) == 1);  // SDA falls, SCL high
        } else if (rest[0] == 'P') {
            EXPECT_TRUE((before & 3) == 1 && (now & 3) == 3);  // SDA rises, SCL high
        } else {
            EXPECT_TRUE((before & 1) == 0 && (now & 1) == 1);  // the byte's first clock
        }
    }
    EXPECT_GT(lines, 20u);
    EXPECT_EQ(stripped, plain.out);
}

// A VCD has times, not sample numbers: its samples are numbered as they are
// read, at its rate or --rate's, so --samples has nothing to refuse.
TEST_F(Kvtool, DecodeSamplesOfAVcdAreItsSamplesAtTheRate) {
    write_text("bus.vcd",
               "$timescale 1 us $end\n$var wire 1 ! SCL $end\n$var wire 1 \" SDA $end\n"
               "$enddefinitions $end\n#0\n1!\n1\"\n#8\n0\"\n#12\n0!\n#20\n1\"\n#30\n");
    // Its own rate: from its closest changes, 4 us apart.
    const Ran own = kvtool("decode --samples bus.vcd");
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.out, ";I2C decoder\n2  START\n");
    EXPECT_EQ(kvtool("decode --samples --rate 1000000 bus.vcd").out, ";I2C decoder\n8  START\n");
    const Ran faster = kvtool("decode --samples --rate 2000000 bus.vcd");
    EXPECT_EQ(faster.out, ";I2C decoder\n16  START\n");
    EXPECT_EQ(kvtool("decode bus.vcd").out, ";I2C decoder\n START\n");
}

TEST_F(Kvtool, ReadsOtherAnalysersRecordingsAndPicksChannels) {
    const fs::path sr = fs::path(LA_SOURCE_DIR) / "tests/captures/24c02_fx2_powerup.sr";
    const Ran log = kvtool("decode -p 24c02 " + sr.string());
    ASSERT_EQ(log.status, 0) << log.err;
    EXPECT_NE(log.out.find(" R 00=C0\n R 01=B4\n"), std::string::npos) << log.out;
    // SDA and SCL swapped by name: the bus is nonsense, but it reads.
    EXPECT_EQ(kvtool("decode --channels SDA,SCL " + sr.string()).status, 0);
    const Ran bad = kvtool("decode --channels SDA,CLK " + sr.string());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("no channel \"CLK\" in the file (it has: SCL, SDA)"), std::string::npos)
        << bad.err;
    // A 16-channel session naming only probe5 and probe6: those become A and B.
    make_zip(path("gaps.sr"), {{"version", "2"},
                               {"metadata",
                                "[device 1]\ncapturefile=logic-1\ntotal probes=16\n"
                                "samplerate=2 MHz\nprobe5=CLK\nprobe6=DAT\nunitsize=2\n"},
                               {"logic-1-1", std::string("\x10\0\x30\0\x20\0\0\0", 8)}});
    ASSERT_EQ(kvtool("convert gaps.sr gaps.bin").status, 0);
    EXPECT_TRUE(read_bytes("gaps.bin") == (Bytes{0x01, 0x03, 0x02, 0x00}));
    // A sample of two bytes split over two logic members, as another writer
    // may cut them: it is one sample.
    make_zip(path("split.sr"), {{"version", "2"},
                                {"metadata",
                                 "[device 1]\ncapturefile=logic-1\ntotal probes=16\n"
                                 "samplerate=1 MHz\nprobe1=A\nprobe9=B\nunitsize=2\n"},
                                {"logic-1-1", std::string("\x01\x00\x00", 3)},
                                {"logic-1-2", std::string("\x01\x01\x01\x00\x00", 5)}});
    ASSERT_EQ(kvtool("convert split.sr split.bin").status, 0);
    EXPECT_TRUE(read_bytes("split.bin") == (Bytes{0x01, 0x02, 0x03, 0x00}));
    // The same with its members stored as they stand, not deflated.
    make_zip(path("stored.sr"),
             {{"version", "2"},
              {"metadata",
               "[device 1]\ncapturefile=logic-1\ntotal probes=16\n"
               "samplerate=1 MHz\nprobe1=A\nprobe9=B\nunitsize=2\n"},
              {"logic-1-1", std::string("\x01\x00\x00", 3)},
              {"logic-1-2", std::string("\x01\x01\x01\x00\x00", 5)}},
             true);
    ASSERT_EQ(kvtool("convert stored.sr stored.bin").status, 0);
    EXPECT_TRUE(read_bytes("stored.bin") == (Bytes{0x01, 0x02, 0x03, 0x00}));
    // An old session's one logic file, longer than a member inflated whole:
    // read as a stream, every sample.
    const Bytes many = random_bytes((9u << 20) + 3, 0x0F);
    make_zip(path("old.sr"), {{"version", "1"},
                              {"metadata",
                               "[device 1]\ncapturefile=logic-1\nsamplerate=1 MHz\n"
                               "probe1=A\nprobe2=B\nprobe3=C\nprobe4=D\nunitsize=1\n"},
                              {"logic-1", std::string(many.begin(), many.end())}});
    ASSERT_EQ(kvtool("convert old.sr old.bin").status, 0);
    EXPECT_TRUE(read_bytes("old.bin") == many);
    const Ran info = kvtool("info gaps.sr");
    EXPECT_NE(info.out.find("rate: 2 MHz\nCLK: 1 edges"), std::string::npos) << info.out;
}

TEST_F(Kvtool, RendersTracesAsAPicture) {
    write_bytes("in.bin", scene_samples("counter:100000", 1000));
    ASSERT_EQ(kvtool("render --count 200 in.bin a.png").status, 0);
    ASSERT_EQ(kvtool("render --start 100 --count 100 --zoom --channels 2 in.bin b.png").status, 0);
    EXPECT_GT(fs::file_size(path("a.png")), 100u);
    EXPECT_EQ(kvtool("render --count 40000 in.bin c.png").status, 0);  // 1000 samples: fits
    write_bytes("long.bin", Bytes(40000, 0));
    EXPECT_EQ(kvtool("render long.bin d.png").status, 2);  // 80000 pixels wide: --count
}

// An input longer than the widest picture is refused once the picture is
// full, not read to its end: the writer of the pipe finds it closed.
TEST_F(Kvtool, RenderStopsReadingWhenThePictureIsFull) {
    for (const char* options : {"", "--zoom", "--count 1000000000", "--start 100000"}) {
        SCOPED_TRACE(options);
        const Ran r =
            sh("{ head -c 100000000 /dev/zero; echo $? > head.rc; } | " +
               std::string(KVTOOL_PROGRAM) + " render --format raw " + options + " - big.png");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("wider than 65535 pixels"), std::string::npos) << r.err;
        EXPECT_EQ(read_text(path("head.rc")), "141\n");  // SIGPIPE: the rest was never read
        EXPECT_FALSE(fs::exists(path("big.png")));
    }
    // The widest picture there is: 65534 pixels.
    write_bytes("widest.bin", Bytes(32751, 0x01));
    ASSERT_EQ(kvtool("render widest.bin w.png").status, 0);
    write_bytes("wider.bin", Bytes(32752, 0x01));
    EXPECT_EQ(kvtool("render wider.bin w2.png").status, 2);
    EXPECT_EQ(kvtool("render --count 32751 wider.bin w3.png").status, 0);
}

// A session or a VCD keeps a sample rate: one the input did not give is
// assumed, and standard error says which.
TEST_F(Kvtool, ConvertSaysWhichRateItAssumed) {
    write_bytes("in.bin", Bytes{0, 1, 0, 1});
    write_text("in.csv", "A,B\n0,1\n1,1\n");
    write_text("in.vcd",
               "$timescale 1 us $end\n$var wire 1 ! A $end\n$enddefinitions $end\n"
               "#0\n0!\n#1\n1!\n#2\n");
    const std::string warning = "kvtool: warning: no --rate: the samples are written at 1 MHz\n";
    struct Case {
        const char* arguments;
        bool warned;
    };
    const Case cases[] = {
        {"convert in.bin out.sr", true},
        {"convert in.bin out.vcd", true},
        {"convert in.csv out.sr", true},
        {"convert --to vcd in.bin -", true},
        {"convert --rate 2000 in.bin out.sr", false},
        {"convert in.bin out.csv", false},
        {"convert in.bin out.bin", false},
        {"convert in.vcd out.sr", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Ran r = kvtool(c.arguments);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.warned ? warning : "");
    }
    // What it says is what was written.
    EXPECT_NE(kvtool("info out.sr").out.find("rate: 1 MHz"), std::string::npos);
}

TEST_F(Kvtool, InfoCountsEdgesPulsesAndFrequency) {
    Bytes b;
    for (int i = 0; i < 100; ++i) b.insert(b.end(), {1, 1, 1, 0});  // A: 3 high, 1 low, 99 rising
    write_bytes("in.bin", b);
    const Ran r = kvtool("info --rate 4000 in.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("samples: 400\nrecorded: 399 (the last change)\nfirst change: 3\n"
                         "rate: 4 kHz\n"
                         "A: 199 edges, first change 3, shortest high 3, shortest low 1, 990 Hz, "
                         "duty 75.0 %\n"
                         "B: 0 edges, first change -, shortest high -, shortest low -, 0 Hz, "
                         "duty 0.0 %\n"),
              std::string::npos)
        << r.out;
    // Nothing changes: no first change.
    write_bytes("flat.bin", Bytes(1000, 0x05));
    const Ran flat = kvtool("info flat.bin");
    EXPECT_NE(flat.out.find("recorded: 0 (the last change)\nfirst change: -\n"
                            "A: 0 edges, first change -, shortest high -, shortest low -\n"),
              std::string::npos)
        << flat.out;
}

// What info prints for channel `c` (named `name`) of `b` at `rate_hz`,
// and its lines of the capture's last and first change: from a walk
// through every sample.
std::string info_line_by_walk(const Bytes& b, int c, const std::string& name, uint64_t rate_hz) {
    uint64_t edges = 0, rising = 0, high = b[0] >> c & 1, since = 0, first_c = UINT64_MAX;
    uint64_t shortest[2] = {UINT64_MAX, UINT64_MAX};  // low, high
    bool whole = false;
    for (size_t i = 1; i < b.size(); ++i) {
        const unsigned now = b[i] >> c & 1, before = b[i - 1] >> c & 1;
        high += now;
        if (now == before) continue;
        ++edges;
        rising += now;
        first_c = std::min<uint64_t>(first_c, i);
        if (whole) shortest[before] = std::min<uint64_t>(shortest[before], i - since);
        whole = true;
        since = i;
    }
    const auto text = [](uint64_t x) {
        return x == UINT64_MAX ? std::string("-") : std::to_string(x);
    };
    const double n = static_cast<double>(b.size());
    char duty[32];
    std::snprintf(duty, sizeof duty, "%.1f %%", 100.0 * static_cast<double>(high) / n);
    char hz[32];
    std::snprintf(hz, sizeof hz, "%.6g Hz",
                  static_cast<double>(rising) / (n / static_cast<double>(rate_hz)));
    return name + ": " + std::to_string(edges) + " edges, first change " + text(first_c) +
           ", shortest high " + text(shortest[1]) + ", shortest low " + text(shortest[0]) + ", " +
           hz + ", duty " + duty + "\n";
}

std::string info_changes_by_walk(const Bytes& b) {
    uint64_t last = 0, first = UINT64_MAX;
    for (size_t i = 1; i < b.size(); ++i) {
        if (b[i] == b[i - 1]) continue;
        last = i;
        first = std::min<uint64_t>(first, i);
    }
    return "recorded: " + std::to_string(last) + " (the last change)\nfirst change: " +
           (first == UINT64_MAX ? std::string("-") : std::to_string(first)) + "\n";
}

// info takes the samples 64 at a time: what it counts is what a walk
// through every sample counts, on long runs and short ones, sparse and
// dense, with changes on the chunk boundaries of the reading (every 2^18
// samples) and in the first and the last sample.
TEST_F(Kvtool, InfoCountsWhatAWalkThroughEverySampleCounts) {
    std::mt19937 gen(11);
    // Sparse, and dense: runs of a sample or two on every channel.
    for (const unsigned per_mille : {3u, 400u}) {
        SCOPED_TRACE("changes per 1000 samples: " + std::to_string(per_mille));
        Bytes b(700000);
        uint8_t v = 0x81;
        for (size_t i = 0; i < b.size(); ++i) {
            const unsigned roll = gen() % 1000;
            if (roll < per_mille || i == 1 || i == b.size() - 1 || i % (1u << 18) == 0)
                v ^= 1u << (gen() % 8);
            if (roll == 999) v = static_cast<uint8_t>(gen());
            b[i] = v;
        }
        write_bytes("in.bin", b);
        const Ran all = kvtool("info --rate 1000 in.bin");
        ASSERT_EQ(all.status, 0) << all.err;
        EXPECT_NE(all.out.find(info_changes_by_walk(b)), std::string::npos) << all.out;
        for (int c = 0; c < 4; ++c) {
            const std::string line =
                info_line_by_walk(b, c, std::string(1, static_cast<char>('A' + c)), 1000);
            EXPECT_NE(all.out.find(line), std::string::npos) << line << all.out;
        }
    }
}

// info makes planes only of the blocks that change, and only of the channels
// that have changed so far: each of the eight channels begins to change late,
// at its own sample (in the first block, in a block's last sample, in the
// reading's next chunk, in the last part block), then changes in runs of
// changes that begin at each offset of a block, many across its end, with
// quiet blocks between them. What it counts is what a walk through every
// sample counts, in a raw file (A-D) and in a session of all eight.
TEST_F(Kvtool, InfoFollowsChannelsThatBeginLateAndRunsAtEveryOffset) {
    Bytes b((1u << 19) + 37, 0);
    const size_t begins[8] = {1,
                              63,
                              64 * 5 - 1,
                              64 * 40,
                              (1u << 18) - 1,
                              (1u << 18) + 64 * 7 + 9,
                              (1u << 19) - 64,
                              (1u << 19) + 30};
    for (int c = 0; c < 8; ++c) {
        const uint8_t bit = static_cast<uint8_t>(1u << c);
        std::vector<size_t> changes = {begins[c]};
        // A run of `o % 9 + 1` changes from offset `o` of a block, a few
        // samples apart (the shortest runs are each channel's own), every
        // few blocks.
        for (size_t o = 0, block = begins[c] / 64 + 1; o < 64; ++o, block += 2 + c % 3) {
            const size_t apart = 1 + c % 4 + o % 3;
            for (size_t k = 0; k <= o % 9; ++k) changes.push_back(block * 64 + o + k * apart);
        }
        changes.push_back(b.size() - 1 - static_cast<size_t>(c));
        for (const size_t at : changes)
            if (at < b.size()) b[at] ^= bit;  // the channels that change here, for now
    }
    for (size_t i = 1; i < b.size(); ++i) b[i] ^= b[i - 1];
    write_bytes("in.bin", b);
    const Ran raw = kvtool("info --rate 1000 in.bin");
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_NE(raw.out.find(info_changes_by_walk(b)), std::string::npos) << raw.out;
    ASSERT_EQ(kvtool("convert --rate 1000 in.bin in.sr").status, 0);
    const Ran session = kvtool("info in.sr");
    ASSERT_EQ(session.status, 0) << session.err;
    EXPECT_NE(session.out.find(info_changes_by_walk(b)), std::string::npos) << session.out;
    for (int c = 0; c < 8; ++c) {
        const std::string line =
            info_line_by_walk(b, c, std::string(1, static_cast<char>('A' + c)), 1000);
        if (c < 4) {
            EXPECT_NE(raw.out.find(line), std::string::npos) << line << raw.out;
        }
        EXPECT_NE(session.out.find(line), std::string::npos) << line << session.out;
    }
}

struct BadCase {
    const char* name;
    std::function<void(const Kvtool&)> make;  // writes bad.* into the directory
    const char* arguments;
    int status;
    const char* says;  // part of the one-line error
};

class KvtoolBadInput : public Kvtool, public ::testing::WithParamInterface<BadCase> {};

TEST_P(KvtoolBadInput, GivesAClearErrorAndLeavesNothingHalfWritten) {
    const BadCase& c = GetParam();
    if (c.make) c.make(*this);
    const Ran r = kvtool(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("out.bin")));
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".kvtool-"), std::string::npos) << e.path();
}

void sr_with(const Kvtool& k, const std::string& metadata, bool with_data = true,
             bool cut = false) {
    std::vector<std::pair<std::string, std::string>> entries = {{"version", "2"}};
    if (!metadata.empty()) entries.emplace_back("metadata", metadata);
    std::string data;
    for (int i = 0; i < 1600; ++i) data.push_back(static_cast<char>(i * 7 % 16));
    if (with_data) entries.emplace_back("logic-1-1", data);
    make_zip(k.path("bad.sr"), entries);
    if (cut) fs::resize_file(k.path("bad.sr"), fs::file_size(k.path("bad.sr")) / 2);
}

const std::string GOOD_META =
    "[device 1]\ncapturefile=logic-1\nsamplerate=1 MHz\nprobe1=A\nunitsize=1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, KvtoolBadInput,
    ::testing::Values(
        BadCase{"truncated_zip", [](const Kvtool& k) { sr_with(k, GOOD_META, true, true); },
                "convert bad.sr out.bin", 1, "bad.sr"},
        BadCase{"corrupt_zip", [](const Kvtool& k) { k.write_text("bad.sr", "PK\x03\x04garbage"); },
                "convert bad.sr out.bin", 1, "not a readable sigrok session"},
        BadCase{"no_metadata", [](const Kvtool& k) { sr_with(k, ""); }, "convert bad.sr out.bin", 1,
                "no readable metadata"},
        BadCase{
            "rate_zero",
            [](const Kvtool& k) { sr_with(k, "[device 1]\nsamplerate=0\nprobe1=A\nunitsize=1\n"); },
            "convert bad.sr out.bin", 1, "no sample rate"},
        BadCase{"vcd_huge_time",
                [](const Kvtool& k) {
                    k.write_text(
                        "bad.vcd",
                        "$timescale 1 fs $end\n$var wire 1 ! A $end\n$enddefinitions $end\n"
                        "#0\n1!\n#99999999999999999999\n");
                },
                "convert bad.vcd out.bin", 1, "bad.vcd"},
        BadCase{"vcd_negative_time",
                [](const Kvtool& k) {
                    k.write_text(
                        "bad.vcd",
                        "$timescale 1 us $end\n$var wire 1 ! A $end\n$enddefinitions $end\n"
                        "#0\n1!\n#-5\n0!\n");
                },
                "convert bad.vcd out.bin", 1, "negative time stamp"},
        BadCase{"vcd_vector",
                [](const Kvtool& k) {
                    k.write_text(
                        "bad.vcd",
                        "$timescale 1 us $end\n$var wire 8 ! BUS $end\n$enddefinitions $end\n");
                },
                "convert bad.vcd out.bin", 1, "no 1-bit wire; take one bit of a bus"},
        BadCase{"vcd_nine_wires",
                [](const Kvtool& k) {
                    std::string v = "$timescale 1 us $end\n";
                    for (int i = 0; i < 9; ++i)
                        v += "$var wire 1 " + std::string(1, char('a' + i)) + " w" +
                             std::to_string(i) + " $end\n";
                    k.write_text("bad.vcd", v + "$enddefinitions $end\n#0\n");
                },
                "convert bad.vcd out.bin", 1, "pick at most 8"},
        BadCase{"missing_file", nullptr, "convert missing.bin out.bin", 1, "missing.bin"},
        BadCase{"directory", [](const Kvtool& k) { fs::create_directory(k.path("bad.bin")); },
                "convert bad.bin out.bin", 1, "not a regular file"},
        BadCase{"unwritable_output",
                [](const Kvtool& k) {
                    k.write_text("in.bin", "\x01\x02");
                    fs::create_directory(k.path("ro"));
                    fs::permissions(k.path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
                },
                "convert in.bin ro/out.vcd && test $(id -u) != 0 || exit 1", 1, ""},
        BadCase{"unknown_option", nullptr, "convert --frobnicate a b", 2,
                "unknown option --frobnicate"},
        BadCase{"unknown_protocol", nullptr, "decode -p can x.bin", 2, "unknown protocol can"},
        BadCase{"no_command", nullptr, "", 2, "no command"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST_F(Kvtool, AcceptsWhatRealVcdsDo) {
    // Other tools' sections, $dumpvars, a first time above 0, CRLF lines,
    // sigrok's one-line style, x values; a sample a microsecond.
    write_text("in.vcd",
               "$date today $end\r\n$version other $end\r\n$comment\r\n made elsewhere\r\n$end\r\n"
               "$timescale 1 us $end\r\n$scope module top $end\r\n$var wire 1 % clk $end\r\n"
               "$var wire 1 & data $end\r\n$upscope $end\r\n$attrbegin weird 1 $end\r\n"
               "$enddefinitions $end\r\n#3\r\n$dumpvars\r\n0%\r\nx&\r\n$end\r\n#5 1% "
               "1&\r\n#7\r\n0%\r\n#9\r\n");
    const Ran r = kvtool("convert --rate 1000000 in.vcd out.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_bytes("out.bin") == (Bytes{0, 0, 0, 0, 0, 3, 3, 2, 2}));
    EXPECT_EQ(kvtool("--help").status, 0);
    for (const char* command : {"decode", "convert", "render", "info"}) {
        const Ran help = kvtool(std::string(command) + " --help");
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find(std::string("usage: kvtool ") + command), std::string::npos);
    }
}

}  // namespace
