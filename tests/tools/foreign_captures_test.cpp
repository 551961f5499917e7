// Captures other tools write, as kvtool reads them: the sample rate a VCD
// gives or implies, round trips at rates its timescale does not divide,
// simulators' buses beside the wires, a channel taken twice, and files
// whose times or members are not whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tool_dir.h"

namespace {

namespace fs = std::filesystem;
using tools_test::Bytes;
using tools_test::Ran;

class ForeignCaptures : public tools_test::ToolDir {};

Bytes sparse_capture(size_t count) {
    std::mt19937 gen(11);
    Bytes b(count);
    uint8_t level = 0;
    for (auto& v : b) {
        if (gen() % 17 == 0) level = static_cast<uint8_t>(gen() & 0x0F);
        v = level;
    }
    return b;
}

// A simulator's dump: a 1 ps timescale, buses before and among the wires,
// changes 5 ns apart.
constexpr const char* SIMULATOR_VCD =
    "$date today $end\n$timescale 1ps $end\n$scope module tb $end\n"
    "$var wire 8 % data [7:0] $end\n$var wire 1 ! clk $end\n$var wire 1 \" cs $end\n"
    "$var reg 4 & count [3:0] $end\n$upscope $end\n$enddefinitions $end\n"
    "#0\n$dumpvars\nb00000000 %\n0!\n1\"\nb0000 &\n$end\n"
    "#5000\n1!\nb1 &\n#10000\n0!\n0\"\n#15000\n1!\nb10101010 %\n#20000\n0!\n#25000\n1\"\n";

// Buses with the index conventions VCD writers use, and one bit of a vector
// dumped as a 1-bit wire of its own.
constexpr const char* INDEX_CONVENTIONS_VCD =
    "$timescale 1 ns $end\n$scope module tb $end\n"
    "$var wire 8 ! down [7:0] $end\n$var wire 8 \" up [0:7] $end\n"
    "$var wire 8 # from_one [8:1] $end\n$var wire 8 $ joined[7:0] $end\n"
    "$var wire 8 % plain $end\n$var wire 1 & bit [5] $end\n"
    "$upscope $end\n$enddefinitions $end\n"
    "#0\n$dumpvars\nb0 !\nb0 \"\nb0 #\nb0 $\nb0 %\n0&\n$end\n"
    "#1\nb1000 !\nb1000 \"\nb1000 #\nb1000 $\nb1000 %\n1&\n"
    "#2\nb11110111 !\nb11110111 \"\nb11110111 #\nb11110111 $\nb11110111 %\n0&\n"
    "#3\nbz !\nbz \"\nbz #\nbz $\nbz %\n1&\n#4\n";

TEST_F(ForeignCaptures, AVcdIsSampledAtTheRateItGivesOrImplies) {
    struct Case {
        const char* name;
        std::string vcd;
        const char* rate;  // as info prints it
        Bytes samples;
    };
    const std::string wires = "$var wire 1 ! a $end\n$var wire 1 \" b $end\n$enddefinitions $end\n";
    const std::vector<Case> cases = {
        // Our own comment: a sample each 1/rate, whatever the timescale.
        {"own_comment",
         "$comment kvtool samplerate 2000 $end\n$timescale 1 us $end\n" + wires +
             "#0\n0!\n0\"\n#500\n1!\n#1500\n1\"\n#2000\n",
         "2 kHz",
         {0, 1, 1, 3}},
        // sigrok-cli's comment, times at a timescale finer than a sample.
        {"sigrok_comment",
         "$comment\n  Acquisition with 2/2 channels at 8 MHz\n$end\n$timescale 1 ns $end\n" +
             wires + "#0 0! 0\"\n#250 1!\n#375 1\"\n#500\n",
         "8 MHz",
         {0, 0, 1, 3}},
        // Neither: the closest two time stamps are a sample apart.
        {"finest_spacing",
         "$timescale 1 ps $end\n" + wires +
             "#0\n0!\n0\"\n#5000\n1!\n#15000\n1\"\n#20000\n0!\n#25000\n",
         "200 MHz",
         {0, 1, 1, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text("in.vcd", c.vcd);
        const Ran info = kvtool("info in.vcd");
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("rate: ") + c.rate + "\n"), std::string::npos)
            << info.out;
        ASSERT_EQ(kvtool("convert in.vcd out.bin").status, 0);
        EXPECT_EQ(read_bytes("out.bin"), c.samples);
        // Standard input, which is read once, gives the same.
        const Ran piped = kvtool("convert - piped.bin", path("in.vcd").string());
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(read_bytes("piped.bin"), c.samples);
    }
}

TEST_F(ForeignCaptures, RawToVcdAndBackIsByteIdenticalAtAnyRate) {
    const Bytes capture = sparse_capture(100000);
    write_bytes("in.bin", capture);
    // 9729606 Hz is what a recording measures: no timescale unit divides it.
    for (const char* rate : {"9729606", "1000000", "8000000", "3", "12345678901", "1"}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(kvtool(std::string("convert --rate ") + rate + " in.bin mid.vcd").status, 0);
        const Ran back = kvtool("convert mid.vcd back.bin");
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_TRUE(read_bytes("back.bin") == capture);
    }
    // A file from before, whose sample times were cut to whole femtoseconds
    // (102779084 fs at 9729606 Hz, not 102779084.79), reads back right too.
    constexpr uint64_t OLD_PERIOD_FS = 1000000000000000ull / 9729606;
    std::string old =
        "$comment kvtool samplerate 9729606 $end\n$timescale 1 fs $end\n"
        "$var wire 1 ! A $end\n$enddefinitions $end\n#0\n$dumpvars\n0!\n$end\n";
    Bytes expected(1000000, 0);
    for (uint64_t k = 1; k < expected.size(); k += 1000) {
        expected[k] = 1;
        old += "#" + std::to_string(k * OLD_PERIOD_FS) + "\n1!\n#" +
               std::to_string((k + 1) * OLD_PERIOD_FS) + "\n0!\n";
    }
    old += "#" + std::to_string(expected.size() * OLD_PERIOD_FS) + "\n";
    write_text("old.vcd", old);
    ASSERT_EQ(kvtool("convert old.vcd old.bin").status, 0);
    EXPECT_TRUE(read_bytes("old.bin") == expected);
}

// The fixtures are VCD as GTKWave reads it: written back by GTKWave (to FST
// and from there to VCD, every vector then as wide as its bus) they give the
// same channels.
TEST_F(ForeignCaptures, GtkwaveReadsTheFixturesAsKvtoolDoes) {
    ASSERT_EQ(sh("command -v vcd2fst && command -v fst2vcd").status, 0)
        << "vcd2fst is not installed: scripts/install-deps installs gtkwave";
    write_text("sim.vcd", SIMULATOR_VCD);
    write_text("index.vcd", INDEX_CONVENTIONS_VCD);
    struct Case {
        const char* file;
        const char* wires;
    };
    for (const Case& c : {Case{"sim", "clk,cs"}, Case{"sim", "data[3],clk,count[0],data[0]"},
                          Case{"index", "down[3],up[4],from_one[4],joined[3],plain[3],bit[5]"},
                          Case{"index", "down[0],up[7],from_one[1],joined[0],plain[0],bit"}}) {
        SCOPED_TRACE(std::string(c.file) + " " + c.wires);
        const std::string file = c.file;
        const Ran gtkwave = sh("vcd2fst -v " + file + ".vcd -f " + file + ".fst && fst2vcd " +
                               file + ".fst > " + file + "-back.vcd");
        ASSERT_EQ(gtkwave.status, 0) << gtkwave.out << gtkwave.err;
        for (const std::string& in : {file, file + "-back"}) {
            const Ran r = kvtool(std::string("convert --wires ") + c.wires + " " + in + ".vcd " +
                                 in + ".bin");
            ASSERT_EQ(r.status, 0) << in << ": " << r.err;
        }
        EXPECT_EQ(read_bytes(file + ".bin"), read_bytes(file + "-back.bin"));
        EXPECT_GT(read_bytes(file + ".bin").size(), 3u);
    }
}

// Buses among the wires: by default the 1-bit wires are the channels and the
// buses are left out, with a warning that says how to take one of their bits;
// --wires takes a bit by its index, and a whole bus is refused with advice
// that works.
TEST_F(ForeignCaptures, ASimulatorsBusesAreLeftOutAndTheirBitsTakenWherePicked) {
    write_text("sim.vcd", SIMULATOR_VCD);
    const std::string warning =
        "kvtool: warning: left out the wires wider than one bit: data, "
        "count (take one bit with --wires, as data[0])\n";
    for (const char* options : {"", "--wires clk,cs "}) {
        SCOPED_TRACE(options);
        const Ran r = kvtool(std::string("convert ") + options + "sim.vcd out.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes("out.bin"), (Bytes{2, 3, 0, 1, 0, 2}));
        EXPECT_EQ(r.err, warning);
    }
    const Ran info = kvtool("info sim.vcd");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("clk"), std::string::npos) << info.out;
    // Bit 3 of data (0 until 10101010 at 15 ns), clk, bit 0 of count (its
    // "b1" is 0001), and data's bit 0, which stays 0.
    const Ran bits = kvtool("convert --wires data[3],clk,count[0],data[0] sim.vcd bits.bin");
    ASSERT_EQ(bits.status, 0) << bits.err;
    EXPECT_EQ(read_bytes("bits.bin"), (Bytes{0, 6, 4, 7, 5, 5}));
    EXPECT_EQ(bits.err, "");

    struct Refused {
        const char* wires;
        const char* message;
    };
    for (const Refused& c :
         {Refused{"data",
                  "sim.vcd: wire data is 8 bits wide; take one of its bits, as --wires "
                  "data[0] (data[7] to data[0])\n"},
          Refused{"clk,count",
                  "sim.vcd: wire count is 4 bits wide; take one of its bits, as "
                  "--wires count[0] (count[3] to count[0])\n"},
          Refused{"data[7:0]",
                  "sim.vcd: wire data is 8 bits wide; take one of its bits, as "
                  "--wires data[0] (data[7] to data[0])\n"},
          Refused{"data[8]", "sim.vcd: wire data has no bit 8 (its bits are data[7] to data[0])\n"},
          Refused{"dat[3]",
                  "sim.vcd: no channel \"dat[3]\" in the file (it has: clk, cs, "
                  "data[7:0], count[3:0])\n"}}) {
        SCOPED_TRACE(c.wires);
        const Ran r = kvtool(std::string("info --wires ") + c.wires + " sim.vcd");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("kvtool: ") + c.message);
    }
    // Only buses: nothing to take by default, and the advice names one.
    write_text("buses.vcd",
               "$timescale 1 us $end\n$var wire 8 # data_bus [7:0] $end\n$enddefinitions $end\n"
               "#0\nb101 #\n#1\n");
    const Ran only_buses = kvtool("info buses.vcd");
    EXPECT_EQ(only_buses.status, 1);
    EXPECT_NE(only_buses.err.find("no 1-bit wire; take one bit of a bus with --wires, as --wires "
                                  "data_bus[0]"),
              std::string::npos)
        << only_buses.err;
    const Ran taken = kvtool("convert --wires data_bus[0],data_bus[1],data_bus[2] buses.vcd b.bin");
    ASSERT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(read_bytes("b.bin"), (Bytes{5}));
}

// The bit of a bus is the one its index names in the bus's own range: in
// [7:0] and in [8:1] counted up from the right end of the value, in [0:7]
// down; joined to the name ("bus[7:0]") as well. Each bus goes 0, 8 (as
// "b1000", filled on the left), all but 8, z.
TEST_F(ForeignCaptures, ABitIsTakenByTheIndexOfItsBussRange) {
    write_text("index.vcd", INDEX_CONVENTIONS_VCD);
    struct Case {
        const char* wire;
        Bytes samples;
    };
    for (const Case& c : {Case{"down[3]", {0, 1, 0, 0}}, Case{"down[0]", {0, 0, 1, 0}},
                          Case{"up[4]", {0, 1, 0, 0}}, Case{"up[7]", {0, 0, 1, 0}},
                          Case{"from_one[4]", {0, 1, 0, 0}}, Case{"from_one[1]", {0, 0, 1, 0}},
                          Case{"joined[3]", {0, 1, 0, 0}}, Case{"plain[3]", {0, 1, 0, 0}},
                          Case{"bit[5]", {0, 1, 0, 1}}, Case{"bit", {0, 1, 0, 1}}}) {
        SCOPED_TRACE(c.wire);
        const Ran r = kvtool(std::string("convert --wires ") + c.wire + " index.vcd out.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes("out.bin"), c.samples);
    }
    // Outside a range, or a range another way round.
    for (const char* wire : {"down[8]", "up[8]", "from_one[0]", "plain[8]"}) {
        SCOPED_TRACE(wire);
        const Ran r = kvtool(std::string("info --wires ") + wire + " index.vcd");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("has no bit"), std::string::npos) << r.err;
    }
    // The one 1-bit wire, one bit of a vector dumped on its own, goes by its index.
    const Ran info = kvtool("info index.vcd");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("bit[5]"), std::string::npos) << info.out;
}

TEST_F(ForeignCaptures, AChannelTakenTwiceFillsBothColumns) {
    write_bytes("in.bin", Bytes{0, 1, 1, 0, 1});
    ASSERT_EQ(kvtool("convert --rate 1000 in.bin in.vcd").status, 0);
    ASSERT_EQ(kvtool("convert --rate 1000 in.bin in.sr").status, 0);
    ASSERT_EQ(kvtool("convert --every in.bin in.csv").status, 0);
    for (const char* file : {"in.vcd", "in.sr", "in.csv"}) {
        SCOPED_TRACE(file);
        const Ran r = kvtool(std::string("convert --channels A,A,B ") + file + " out.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes("out.bin"), (Bytes{0, 3, 3, 0, 3}));
    }
}

TEST_F(ForeignCaptures, TimeThatGoesBackAndALostMemberAreRefusedNamed) {
    write_text("back.vcd",
               "$timescale 1 us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n"
               "#0\n0!\n#20\n1!\n#10\n0!\n#30\n");
    for (const char* rate : {"", "--rate 1000000 "}) {
        const Ran r = kvtool(std::string("info ") + rate + "back.vcd");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("time goes back at #10"), std::string::npos) << r.err;
    }
    // Three members of logic data, the middle one gone.
    write_bytes("big.bin", sparse_capture(10000000));
    ASSERT_EQ(kvtool("convert big.bin big.sr").status, 0);
    ASSERT_EQ(sh("python3 -c \"import zipfile\n"
                 "i = zipfile.ZipFile('big.sr'); o = zipfile.ZipFile('gap.sr', 'w')\n"
                 "[o.writestr(n, i.read(n)) for n in i.namelist() if n != 'logic-1-2']\n"
                 "o.close()\"")
                  .status,
              0);
    const Ran gap = kvtool("info gap.sr");
    EXPECT_EQ(gap.status, 1);
    EXPECT_NE(gap.err.find("gap.sr: the sigrok session has no logic-1-2"), std::string::npos)
        << gap.err;
}

}  // namespace
