// kvtool image -p 25eeprom: the 25LC640 and 25x040 scenes' parts byte for
// byte in .bin and .txt, each part its own size, and the Intel HEX of a part
// past 64 KiB (a 25x1024) as objcopy reads it back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/scene_samples.h"
#include "tool_dir.h"

namespace {

using tools_test::Bytes;
using tools_test::Ran;

class Eeprom25Image : public tools_test::ToolDir {
  protected:
    void scene(const std::string& name, const std::string& file) const {
        std::string error;
        const Bytes s = test_support::scene_samples(name, 50000, error);
        ASSERT_EQ(error, "");
        write_bytes(file, s);
    }
};

// A part's bytes: FF but where given.
Bytes part(size_t size, const std::map<size_t, Bytes>& runs) {
    Bytes b(size, 0xFF);
    for (const auto& [at, run] : runs)
        for (size_t i = 0; i < run.size(); ++i) b[at + i] = run[i];
    return b;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST_F(Eeprom25Image, TheScenesPartsByteForByte) {
    scene("25eeprom", "e640.bin");
    scene("25eeprom040", "e040.bin");
    // The 25LC640's: its first write, the two bytes the second wrapped to the
    // page's start, the four it left at the end, what the reads showed.
    Bytes page = text("\x55\x66LVERO EEPROM25");
    const Bytes e640 = part(8192, {{0x0100, page}, {0x011C, {0x11, 0x22, 0x33, 0x44}}});
    ASSERT_EQ(kvtool("image -p 25eeprom e640.bin e640_image.bin").status, 0);
    EXPECT_TRUE(read_bytes("e640_image.bin") == e640);
    // The 25x040's upper half (written with 0A) and lower.
    const Bytes e040 = part(512, {{0x010, {1, 2, 3, 4}}, {0x1F0, text("UPPER HALF 25040")}});
    ASSERT_EQ(kvtool("image -p 25eeprom --part 25x040 e040.bin e040_image.bin").status, 0);
    EXPECT_TRUE(read_bytes("e040_image.bin") == e040);

    // The dump: "--" where nothing was seen (0120 on: the reads ended at 011F).
    const Ran txt = kvtool("image -p 25eeprom e640.bin e640.txt");
    ASSERT_EQ(txt.status, 0) << txt.err;
    const std::string dump = read_text(path("e640.txt"));
    EXPECT_NE(dump.find("\n0100: 55 66 4C 56 45 52 4F 20 45 45 50 52 4F 4D 32 35\n"
                        "0110: FF FF FF FF FF FF FF FF FF FF FF FF 11 22 33 44\n"
                        "0120: -- -- -- --"),
              std::string::npos)
        << dump;
    EXPECT_EQ(dump.rfind("0000: FF FF FF FF -- --", 0), 0u) << dump;
    // The write the part ignored is a conflict on standard error.
    EXPECT_NE(txt.err.find("WRITE with the write enable latch off"), std::string::npos) << txt.err;
    EXPECT_NE(txt.err.find("44 of 8192 bytes seen"), std::string::npos) << txt.err;
}

// The report says which part the traffic fits where the part set is another.
TEST_F(Eeprom25Image, TheReportNamesThePartTheTrafficFits) {
    scene("25eeprom040", "e040.bin");
    const Ran fits = kvtool("image -p 25eeprom --part 25x040 --report e040.bin ok.bin");
    ASSERT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(fits.out,
              "25eeprom e040.bin, 36 of 512 bytes seen, 0 conflicts, 0 bytes to other "
              "devices\n");
    const Ran other = kvtool("image -p 25eeprom --report e040.bin wrong.bin");
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.out.find(": the traffic fits 25x040 better: 24 bytes read back as written, 0 "
                             "not; as 25x640 0 and 0\n"),
              std::string::npos)
        << other.out;
}

// Past 64 KiB a record's 16-bit address needs the extended linear address
// records: objcopy reads the whole 25x1024 back as the .bin.
TEST_F(Eeprom25Image, IntelHexOfAPartPast64KiBReadsBackWhole) {
    scene("25eeprom", "e640.bin");
    ASSERT_EQ(kvtool("image -p 25eeprom --part 25x1024 e640.bin big.bin").status, 0);
    ASSERT_EQ(read_bytes("big.bin").size(), 131072u);
    ASSERT_EQ(kvtool("image -p 25eeprom --part 25x1024 e640.bin big.hex").status, 0);
    EXPECT_NE(read_text(path("big.hex")).find("\n:020000040001F9\n"), std::string::npos);
    const Ran r = sh("objcopy -I ihex -O binary big.hex from_hex.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_bytes("from_hex.bin") == read_bytes("big.bin"));
}

}  // namespace
