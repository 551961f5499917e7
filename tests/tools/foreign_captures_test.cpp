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

TEST_F(ForeignCaptures, ASimulatorsBusesAreLeftOutAndRefusedOnlyWherePicked) {
    write_text("sim.vcd", SIMULATOR_VCD);
    const Ran picked = kvtool("convert --wires clk,cs sim.vcd out.bin");
    ASSERT_EQ(picked.status, 0) << picked.err;
    EXPECT_EQ(read_bytes("out.bin"), (Bytes{2, 3, 0, 1, 0, 2}));
    EXPECT_NE(picked.err.find("left out the wires wider than one bit: data, count"),
              std::string::npos)
        << picked.err;
    // A bus among the first four would shift the channels A-D: refused, named.
    const Ran by_default = kvtool("info sim.vcd");
    EXPECT_EQ(by_default.status, 1);
    EXPECT_NE(by_default.err.find("wire data is 8 bits wide"), std::string::npos) << by_default.err;
    const Ran bus = kvtool("info --wires clk,count sim.vcd");
    EXPECT_EQ(bus.status, 1);
    EXPECT_NE(bus.err.find("wire count is 4 bits wide"), std::string::npos) << bus.err;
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
