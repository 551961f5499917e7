// Every numeric option reads its value by one rule: digits, then at most one
// of k, M, G (either case), a thousand, a million and a milliard times in a
// count or a rate, 1024, 1048576 and 1073741824 times in a size in bytes;
// anything else, or a number beyond 64 bits, is a usage error. --size is
// what its message says: a power of two from 1K to 16M, or 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_dir.h"

namespace {

using tools_test::Ran;

class NumberOptions : public tools_test::ToolDir {
  protected:
    Ran run(const std::string& arguments) const {
        // Recordings from the simulated counter, in virtual time.
        return sh("env LA_CLOCK=virtual " + std::string(KVTOOL_PROGRAM) + " " + arguments);
    }
};

struct Taken {
    std::string arguments;
    const char* file;    // OUT, whose size is checked ("": the output instead)
    uint64_t bytes;      // OUT's size
    std::string output;  // in standard output
};

TEST_F(NumberOptions, MultiplesAreTakenByEveryNumericOption) {
    write_bytes("zeros.bin", tools_test::Bytes(5000, 0));
    const std::string sim = " --port sim:counter:1000 ";
    const std::vector<Taken> cases = {
        {"record" + sim + "--samples 2k out.bin", "out.bin", 2000, ""},
        {"record" + sim + "--samples 3K out.bin", "out.bin", 3000, ""},
        {"record" + sim + "--samples 1000 --time-div 2k out.bin", "out.bin", 1000, ""},
        {"record" + sim + "--samples 1000 --skip 1k out.bin", "out.bin", 1000, ""},
        {"info --rate 24M zeros.bin", "", 0, "rate: 24 MHz\n"},
        {"info --rate 500k zeros.bin", "", 0, "rate: 500 kHz\n"},
        {"info --rate 1g zeros.bin", "", 0, "rate: 1 GHz\n"},
        {"decode -p uart --baud 115k --rate 1M zeros.bin", "", 0, "; 115000 baud 8N1"},
        // A memory's size is binary.
        {"image -p 25flash --size 2M zeros.bin flash.bin", "flash.bin", 2097152, ""},
        {"image -p 25flash --size 1k zeros.bin flash.bin", "flash.bin", 1024, ""},
        {"image -p 25flash --size 16M zeros.bin flash.bin", "flash.bin", 16777216, ""},
        {"image -p 25flash --size 0 zeros.bin flash.bin", "flash.bin", 2097152, ""},
        {"image -p 25flash --size 4096 zeros.bin flash.bin", "flash.bin", 4096, ""},
        {"render --count 1k zeros.bin out.png", "out.png", 0, ""},
        {"render --every 1k zeros.bin out.png", "out.png", 0, ""},
        {"image -p 24c02 --at 1k zeros.bin eeprom.bin", "eeprom.bin", 256, ""},
    };
    for (const Taken& c : cases) {
        SCOPED_TRACE(c.arguments);
        if (*c.file != '\0') std::filesystem::remove(path(c.file));
        const Ran r = run(c.arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out;
        if (*c.file == '\0') continue;
        ASSERT_TRUE(std::filesystem::exists(path(c.file)));
        if (c.bytes != 0) {
            EXPECT_EQ(std::filesystem::file_size(path(c.file)), c.bytes);
        }
    }
}

struct Refused {
    std::string arguments;
    std::string error;  // the first line of standard error, after "kvtool: "
};

TEST_F(NumberOptions, WhatIsNoNumberOrOutOfItsRangeIsAUsageError) {
    write_bytes("zeros.bin", tools_test::Bytes(5000, 0));
    const std::string size_rule =
        "--size: bytes, a power of two from 1K to 16M (K = 1024: 2M = 2097152), or 0 for 2M "
        "where no RDID gives the size";
    const std::string rate_rule =
        "--rate needs a whole number of hertz above 0 (1000000, 500k, 24M)";
    const std::vector<Refused> cases = {
        {"image -p 25flash --size 512 zeros.bin flash.bin", size_rule},
        {"image -p 25flash --size 3000 zeros.bin flash.bin", size_rule},
        {"image -p 25flash --size 32M zeros.bin flash.bin", size_rule},
        {"decode -p 25flash --size 1.5M zeros.bin", size_rule},
        {"decode -p 25flash --size 2MiB zeros.bin", size_rule},
        {"info --rate 1.5M zeros.bin", rate_rule},
        {"info --rate 24MHz zeros.bin", rate_rule},
        {"info --rate k zeros.bin", rate_rule},
        {"info --rate +5 zeros.bin", rate_rule},
        {"info --rate 0k zeros.bin", rate_rule},
        {"info --rate 18446744073709551616 zeros.bin", rate_rule},
        {"info --rate 18446744073710G zeros.bin", rate_rule},
        {"record --samples 1x out.bin", "--samples needs a whole number above 0 (60000, 10k, 2M)"},
        {"record --samples 0k out.bin", "--samples needs a whole number above 0 (60000, 10k, 2M)"},
        {"image -p 24c02 --at 6k zeros.bin eeprom.bin",
         "--at 6000 lies beyond the capture's 5000 samples"},
        {"record --time-div 3k out.bin", "--time-div needs a whole number from 0 to 2000"},
        {"decode -p uart --baud 19.2k zeros.bin", "--baud: a baud rate (1 to 10000000) or auto"},
        {"decode -p uart --baud 20M zeros.bin", "--baud: a baud rate (1 to 10000000) or auto"},
        {"decode -p 24c02 --page 24 zeros.bin",
         "--page: 8, 16, 32, 64, 128 or 256 (bytes) or auto"},
        {"render --count 0k zeros.bin out.png", "--count needs a number of samples above 0"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Ran r = run(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "kvtool: " + c.error) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(path("flash.bin")));
    EXPECT_FALSE(std::filesystem::exists(path("out.bin")));
}

// The help says the rule where the options are listed.
TEST_F(NumberOptions, TheHelpStatesTheRule) {
    const Ran top = run("--help");
    EXPECT_NE(top.out.find("A number may end in k, M or G"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("(--size 2M is\n2097152)"), std::string::npos) << top.out;
    const Ran decode = run("decode --help");
    EXPECT_NE(decode.out.find("2M = 2097152; 0, the default: 2M"), std::string::npos) << decode.out;
}

}  // namespace
