// kvtool image: the part's contents from the traffic, against the sim scenes'
// own memories, the real recordings beside sigrok-cli, objcopy reading the
// Intel HEX, the conflicts, --diff, and the decode log's map beside the image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/sim/scene.h"
#include "tests/decode/bus_builders.h"
#include "tests/support/scene_samples.h"
#include "tool_dir.h"

namespace {

namespace fs = std::filesystem;
using tools_test::Bytes;
using tools_test::Ran;

// The image tests' directory: reading and writing its files by name.
class Image : public tools_test::ToolDir {
  public:
    // Takes a full path where `bytes` and `write` take a bare name, so callers wrap the name in
    // path().
    static std::string read(const fs::path& p) { return read_text(p); }
    Bytes bytes(const std::string& name) const { return read_bytes(name); }
    void write(const std::string& name, const Bytes& b) const { write_bytes(name, b); }
};

// Checks with EXPECT, since gtest's ASSERT macros need a function returning void. A scene that
// fails to parse marks the test failed, but the caller still runs on with whatever samples came
// back.
Bytes scene(const std::string& text, size_t count) {
    std::string error;
    Bytes b = test_support::scene_samples(text, count, error);
    EXPECT_EQ(error, "");
    return b;
}

// Points into the source tree through LA_SOURCE_DIR, so a recording is found whatever the working
// directory is, and is read in place, not copied into the test's directory.
fs::path recording(const std::string& name) {
    return fs::path(LA_SOURCE_DIR) / "tests/captures" / name;
}

// A part's bytes: `fill` everywhere but the cells given.
Bytes part(size_t size, std::map<size_t, uint8_t> cells, uint8_t fill = 0xFF) {
    Bytes b(size, fill);
    // Addresses are byte offsets and must lie below `size`: operator[] does not check them.
    for (const auto& [a, v] : cells) b[a] = v;
    return b;
}

// Runs each scene through the whole chain: samples to cap.bin, `kvtool image` to a raw file, then
// every byte of the part against the table. The coverage count is checked as well, because the raw
// file alone cannot tell a cell read as FF from one the traffic left out.
TEST_F(Image, TheSimScenesMemoriesByteForByte) {
    struct Case {
        const char* part;
        const char* scene;
        size_t samples;
        Bytes expected;
        const char* coverage;
    };
    // The coverage may exceed the cells listed, since a cell seen as FF equals the fill. The i2c
    // case lists 6 cells and counts 7 with the read of 1F; the 93c46 case lists 4 and counts 6, so
    // two bytes were seen holding FF.
    const Case cases[] = {
        // One loop of the I2C scene: the byte write, the page write, and the read
        // of 1F, which was never written (FF, the erased state).
        {"24c02", "i2c", 100000,
         part(256,
              {{0x10, 0x55}, {0x20, 0x4B}, {0x21, 0x56}, {0x22, 0x52}, {0x23, 0x01}, {0x24, 0xA5}}),
         "7 of 256 bytes seen"},
        {"93c46", "93c46", 50000, part(128, {{10, 0x12}, {11, 0x34}, {12, 0xAB}, {13, 0xCD}}),
         "6 of 128 bytes seen"},
        {"sda2506", "sda2506", 60000,
         part(128, {{0x65, 0x37}, {0x66, 0x00}, {0x67, 0x12}, {0x68, 0x34}}),
         "4 of 128 bytes seen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        write("cap.bin", scene(c.scene, c.samples));
        const Ran r = kvtool(std::string("image -p ") + c.part + " cap.bin out.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(bytes("out.bin") == c.expected);
        // Without --report the coverage line goes to standard error; the tests with --report look
        // for it on standard output.
        EXPECT_NE(r.err.find(c.coverage), std::string::npos) << r.err;
    }
    // Words low byte first for programmers that want them so.
    write("cap.bin", scene("93c46", 50000));
    // The same words as in the table: word 5 is 1234, which the default order stores as 12 34 at
    // bytes 10 and 11, and little as 34 12.
    ASSERT_EQ(kvtool("image -p 93c46 --word-order little cap.bin little.bin").status, 0);
    EXPECT_TRUE(bytes("little.bin") == part(128, {{10, 0x34}, {11, 0x12}, {12, 0xCD}, {13, 0xAB}}));
}

TEST_F(Image, AtASampleBeforeAWriteGivesTheOldValue) {
    decode_test::I2cBus b;
    b.start().byte(0xA0, true).byte(0x10, true).byte(0x11, true).stop();
    // The length after the STOP is the index just past the first write, so --at with this number
    // takes in the whole first transaction and nothing of the second.
    const size_t first_write_done = b.samples.size();
    b.start().byte(0xA0, true).byte(0x10, true).byte(0x22, true).stop();
    write("cap.bin", b.samples);
    ASSERT_EQ(kvtool("image -p 24c02 cap.bin end.bin").status, 0);
    EXPECT_EQ(bytes("end.bin")[0x10], 0x22);
    ASSERT_EQ(kvtool("image -p 24c02 --at " + std::to_string(first_write_done) + " cap.bin at.bin")
                  .status,
              0);
    EXPECT_EQ(bytes("at.bin")[0x10], 0x11);
    // Beyond the end: a usage error, nothing written.
    EXPECT_EQ(kvtool("image -p 24c02 --at 99999999 cap.bin late.bin").status, 2);
    EXPECT_FALSE(fs::exists(path("late.bin")));
}

// Compares with a second, independent decoder for the two parts sigrok has one for here; the
// SDA2506 recording is held against four fixed values instead.
TEST_F(Image, TheRealRecordingsAsSigrokReadsThem) {
    // A missing sigrok-cli fails the test and does not skip it, so the comparison cannot drop out
    // unnoticed.
    ASSERT_EQ(std::system("command -v sigrok-cli >/dev/null"), 0) << "sigrok-cli is not installed";
    // 24LC02B: sigrok's eeprom24xx bytes (its first, the power-up current-address
    // read, has no known address and stays out).
    Ran s = sh("sigrok-cli -i " + recording("24c02_fx2_powerup.sr").string() +
               " -P i2c:scl=SCL:sda=SDA,eeprom24xx -A eeprom24xx");
    ASSERT_EQ(
        kvtool("image -p 24c02 " + recording("24c02_fx2_powerup.sr").string() + " a.txt").status,
        0);
    // Keyed by the address text, so when an address is read more than once the last value stands.
    std::map<std::string, std::string> theirs;
    const std::regex byte("Data byte ([0-9A-F]{2}): ([0-9A-F]{2})");
    bool first = true;
    for (auto it = std::sregex_iterator(s.out.begin(), s.out.end(), byte);
         it != std::sregex_iterator(); ++it) {
        // std::exchange hands back the old value of `first` and clears it: true for the first
        // match alone, which is thereby dropped.
        if (!std::exchange(first, false)) theirs[(*it)[1]] = (*it)[2];
    }
    const std::string dump = read(path("a.txt"));
    // With no matches the loop below would compare nothing and pass, for instance if sigrok's
    // wording changed.
    ASSERT_FALSE(theirs.empty());
    for (const auto& [address, value] : theirs) {
        const unsigned a = std::stoul(address, nullptr, 16);
        // Builds the row label from the address: 1F gives "00" + "1" + "0:", which is "0010:". A
        // row is 53 characters: 6 for the label and its space, then 16 cells of two digits with 15
        // spaces between them.
        const std::string line =
            dump.substr(dump.find(std::string(4 - 2, '0') + address.substr(0, 1) + "0:"), 53);
        // Cells lie 3 characters apart after the 6 of the label, so address 1F, column 15, is read
        // at 6 + 45 = 51.
        EXPECT_EQ(line.substr(6 + 3 * (a % 16), 2), value) << address;
    }
    // 93LC46B: every word sigrok's eeprom93xx reads.
    s = sh("sigrok-cli -I binary:numchannels=4:samplerate=8000000 -i " +
           recording("93c46_ftdi_powerup_second_read.bin").string() +
           " -P microwire:cs=0:sk=1:si=2:so=3,eeprom93xx:addresssize=6:wordsize=16 -A eeprom93xx");
    ASSERT_EQ(kvtool("image -p 93c46 " + recording("93c46_ftdi_powerup_second_read.bin").string() +
                     " m.bin")
                  .status,
              0);
    const Bytes m = bytes("m.bin");
    // The pattern spans a line break: sigrok prints the address and the data of one read on two
    // lines, and only such a pair counts as a word.
    const std::regex word("Address: 0x([0-9a-f]{4})\neeprom93xx-1: Data: 0x([0-9a-f]{4})");
    int words = 0;
    for (auto it = std::sregex_iterator(s.out.begin(), s.out.end(), word);
         it != std::sregex_iterator(); ++it, ++words) {
        // sigrok numbers words and the image numbers bytes, so word `a` is at 2a and 2a + 1, high
        // byte first.
        const unsigned a = std::stoul((*it)[1], nullptr, 16), v = std::stoul((*it)[2], nullptr, 16);
        EXPECT_EQ(m[2 * a], v >> 8) << a;
        EXPECT_EQ(m[2 * a + 1], v & 0xFF) << a;
    }
    // Keeps the loop from passing with few or no matches.
    EXPECT_GT(words, 10);
    // SDA2506: the four reads of the radio.
    ASSERT_EQ(
        kvtool("image -p sda2506 " + recording("sda2506_radio_start_locked.sr").string() + " s.bin")
            .status,
        0);
    // Compares the whole part, so a stray byte outside the four reads fails too.
    EXPECT_TRUE(bytes("s.bin") ==
                part(128, {{0x65, 0x37}, {0x66, 0x56}, {0x67, 0x13}, {0x68, 0x81}}));
}

TEST_F(Image, IntelHexReadByObjcopyGivesBackTheBin) {
    write("cap.bin", scene("i2c", 100000));
    ASSERT_EQ(kvtool("image -p 24c02 cap.bin out.bin").status, 0);
    ASSERT_EQ(kvtool("image -p 24c02 cap.bin out.hex").status, 0);
    // No --gap-fill here: objcopy fills gaps with zeros, so the result equals out.bin only if the
    // hex file also carries the FF of the cells the traffic did not touch.
    const Ran r = sh("objcopy -I ihex -O binary out.hex from_hex.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(bytes("from_hex.bin") == bytes("out.bin"));
}

TEST_F(Image, ConflictsDisabledWritesAndCutCommandsAreReported) {
    // A read that gives back another value than the write before it.
    decode_test::I2cBus i2c;
    i2c.start().byte(0xA0, true).byte(0x10, true).byte(0x55, true).stop();
    // The address is set by a write without data, then a repeated START turns to reading (A1). The
    // byte 54 is not acknowledged, which ends the read.
    i2c.start().byte(0xA0, true).byte(0x10, true).start().byte(0xA1, true).byte(0x54, false).stop();
    // Gives the "2 bytes to other devices" below: the select byte 90 is counted along with the 01
    // after it.
    i2c.start().byte(0x90, true).byte(0x01, true).stop();  // another device
    write("i2c.bin", i2c.samples);
    Ran r = kvtool("image -p 24c02 --report i2c.bin out.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    // The conflict is warned of on standard error even with --report; the summary and the value
    // written before are in the report on standard output.
    EXPECT_NE(r.err.find("read 10=54 at sample "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("1 conflict, 2 bytes to other devices"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", written 55 at sample "), std::string::npos) << r.out;
    // A write while programming is disabled, and a write cut short.
    decode_test::MicrowireBus mw;
    mw.select().command(0, 0x00).deselect();                     // EWDS
    mw.select().command(1, 0x05).data_in(0x1234).deselect();     // refused
    // The refused write must come before the EWEN and the cut one after it, so that each is
    // reported for its own reason.
    mw.select().command(0, 0x30).deselect();                     // EWEN
    // Sends 9 of the word's 16 data bits before the part is deselected, hence "cut 9 bits".
    mw.select().command(1, 0x06).data_in(0x1234, 9).deselect();  // cut
    write("mw.bin", mw.samples);
    r = kvtool("image -p 93c46 --report mw.bin mw.hex");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("WRITE 05=1234 while programming was disabled"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("WRITE 06 cut 9 bits"), std::string::npos) << r.out;
}

TEST_F(Image, DiffAgainstADump) {
    write("cap.bin", scene("i2c", 100000));
    ASSERT_EQ(kvtool("image -p 24c02 cap.bin img.bin").status, 0);
    // The image itself serves as the dump, so no seen cell can differ. 249 is 256 less the 7 bytes
    // the scene touches.
    write("same.bin", bytes("img.bin"));
    Ran r = kvtool("image -p 24c02 --diff same.bin cap.bin img2.bin");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("0 bytes differ, 249 not touched by the traffic"), std::string::npos)
        << r.out;
    Bytes other = bytes("img.bin");
    other[0x21] = 0x00;
    other[0x80] = 0x12;  // not touched: no difference
    write("other.bin", other);
    r = kvtool("image -p 24c02 --diff other.bin cap.bin img3.bin");
    // Status 3 means the comparison ran and found differences, apart from 1 for a file that cannot
    // be used and 2 for bad arguments.
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("0021: traffic 56, dump 00\n1 byte differs,"), std::string::npos) << r.out;
    write("short.bin", Bytes(100, 0));
    r = kvtool("image -p 24c02 --diff short.bin cap.bin img4.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("100 bytes, the part has 256"), std::string::npos) << r.err;
    // One of a thing is said in the singular.
    write("one.bin", Bytes(1, 0));
    r = kvtool("image -p 24c02 --diff one.bin cap.bin img5.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("one.bin: 1 byte, the part has 256"), std::string::npos) << r.err;
    // one.bin serves as the capture here, not as the dump: a single sample, so --at 5 lies past
    // its end.
    r = kvtool("image -p 24c02 --at 5 one.bin img6.bin");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--at 5 lies beyond the capture's 1 sample\n"), std::string::npos)
        << r.err;
}

// The dump is the part's size or refused unread: a file far larger than any
// part, a named pipe nobody writes into (a read would wait for ever), a device.
TEST_F(Image, DiffRefusesADumpThatIsNotThePartsSize) {
    write("cap.bin", scene("i2c", 100000));
    {
        // The block around the stream closes it before kvtool runs, so the last byte is in the
        // file by then.
        std::ofstream big(path("big.bin"), std::ios::binary);
        big.seekp(1LL << 40);  // 1 TiB, sparse: read whole, it would never end
        big.put('\0');
    }
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    struct Case {
        const char* dump;
        const char* error;
    };
    // Seeking to 2^40 and putting one byte there makes 2^40 + 1 bytes, the 1099511627777 of the
    // message.
    const Case cases[] = {{"big.bin", "big.bin: 1099511627777 bytes, the part has 256"},
                          {"pipe", "pipe: not a regular file"},
                          {"/dev/null", "/dev/null: not a regular file"},
                          {"missing.bin", "missing.bin: No such file or directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dump);
        // timeout ends a kvtool that hangs on the pipe or the huge file and exits with 124, so a
        // hang shows as a wrong status and does not stall the whole run.
        const Ran r = sh("timeout 20 " + std::string(KVTOOL_PROGRAM) + " image -p 24c02 --diff " +
                         c.dump + " cap.bin img.bin");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

// A 17-byte page write from 20 to a part with 16-byte pages: the 17th byte
// wraps to 20, and a read-back of 20-2F gives it. Wrapped at 8, the same
// writes put bytes 9-15 at 21-27, which the read-back contradicts.
// Every size of part as its image: the file is the part's size, the bytes
// the traffic wrote where their addressing puts them (block bits, two address
// bytes, A16; each page's wrap), the same through Intel HEX (objcopy, with the
// extended address above 64 KiB) and the hex dump; --diff against a dump.
TEST_F(Image, EachPartSizeIsItsImage) {
    // `options` choose the part, `traffic` puts the writes on the bus, and `cells` are where those
    // bytes must end up; all other cells must be FF.
    struct Case {
        const char* options;
        size_t size;
        std::function<void(decode_test::I2cBus&)> traffic;
        std::map<size_t, uint8_t> cells;
    };
    // Sends the bytes as they are, address bytes included: the caller puts one or two of them in
    // front of the data, as the part wants.
    auto write24 = [](decode_test::I2cBus& b, uint8_t select, std::vector<uint8_t> bytes) {
        b.start().byte(select, true);
        for (uint8_t v : bytes) b.byte(v, true);
        b.stop();
    };
    const std::vector<Case> cases = {
        {"--part 24c01",
         128,
         [&](auto& b) {
             // The part has 128 bytes, so address FF loses its top bit and means 7F. The second
             // byte wraps in the 8-byte page, from 7F to 78.
             write24(b, 0xA0, {0xFF, 1, 2});
         },
         {{0x7F, 1}, {0x78, 2}}},
        {"--part 24c16",
         2048,
         [&](auto& b) {
             // The select byte AA carries block 5 in its three low address bits, so 0F means 50F.
             // The second byte wraps in the 16-byte page to 500.
             write24(b, 0xAA, {0x0F, 1, 2});
         },
         {{0x50F, 1}, {0x500, 2}}},
        {"--part 24c64",
         8192,
         [&](auto& b) {
             // Two address bytes, high first: 1FFF is the part's last cell, and the second byte
             // wraps in a 32-byte page to 1FE0.
             write24(b, 0xA0, {0x1F, 0xFF, 1, 2});
         },
         {{0x1FFF, 1}, {0x1FE0, 2}}},
        {"--part 24c256 --page 32",
         32768,
         [&](auto& b) {
             // --page 32 sets where the second byte goes: from 7FFF back to 7FE0, the start of the
             // last 32 bytes.
             write24(b, 0xA0, {0x7F, 0xFF, 1, 2});
         },
         {{0x7FFF, 1}, {0x7FE0, 2}}},
        {"--part 24c1024",
         131072,
         [&](auto& b) {
             // Bit 1 of the select byte is A16 on this part: A2 with 2345 means 12345, while A0
             // below stays in the lower 64 KiB. The hex file therefore needs an extended address.
             write24(b, 0xA2, {0x23, 0x45, 1});
             write24(b, 0xA0, {0x00, 0x10, 2});
         },
         {{0x12345, 1}, {0x00010, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        decode_test::I2cBus b;
        c.traffic(b);
        write("cap.bin", b.samples);
        const std::string options = std::string(" ") + c.options + " ";
        // -p 24c02 stays for every size: it picks the decoder, and --part in the options says
        // which part of that family is on the bus.
        Ran r = kvtool("image -p 24c02" + options + "cap.bin out.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(bytes("out.bin") == part(c.size, c.cells));
        ASSERT_EQ(kvtool("image -p 24c02" + options + "cap.bin out.hex").status, 0);
        // The gap fill gives any range the hex file leaves out the FF of the image. The first and
        // last addresses must still be there, as objcopy's output runs from the lowest address to
        // the highest.
        r = sh("objcopy -I ihex -O binary --gap-fill 0xFF out.hex from_hex.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(bytes("from_hex.bin") == part(c.size, c.cells));
        ASSERT_EQ(kvtool("image -p 24c02" + options + "cap.bin out.txt").status, 0);
        const std::string dump_text = read(path("out.txt"));
        // One line for each 16 bytes, so a 24c01 gives 8 lines and a 24c1024 gives 8192.
        EXPECT_EQ(static_cast<size_t>(std::count(dump_text.begin(), dump_text.end(), '\n')),
                  c.size / 16);
        // The chip's own dump, one byte changed.
        Bytes dump = part(c.size, c.cells);
        // The changed cell must be one the traffic wrote, since --diff passes over untouched
        // cells. Flipping all bits makes it differ whatever its value.
        dump[c.cells.begin()->first] ^= 0xFF;
        write("dump.bin", dump);
        r = kvtool("image -p 24c02" + options + "--diff dump.bin cap.bin d.bin");
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.out.find("1 byte differs"), std::string::npos) << r.out;
    }
    // Two-byte addresses to a 24c02: --report names the parts they fit.
    decode_test::I2cBus two;
    // Sets addresses 0100 and 7F00 and reads a byte at each. 7F00 lies beyond 16 KiB, so the parts
    // that fit begin at the 24c256.
    for (uint8_t hi : {0x01, 0x7F}) {
        two.start().byte(0xA0, true).byte(hi, true).byte(0x00, true);
        two.start().byte(0xA1, true).byte(0x42, false).stop();
    }
    write("two.bin", two.samples);
    Ran report = kvtool("image -p 24c02 --report two.bin two_out.bin");
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("the traffic's addresses contradict --part 24c02: it fits --part "
                              "24c256-24c1024\n"),
              std::string::npos)
        << report.out;
    // The same capture with a part that fits: the report must drop the contradiction.
    report = kvtool("image -p 24c02 --part 24c256 --report two.bin two_out.bin");
    EXPECT_EQ(report.out.find("contradict"), std::string::npos) << report.out;
    // A block bit is no chip.
    const Ran r = kvtool("image -p 24c02 --part 24c16 --chip 1 cap.bin u.bin");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--chip 1: the 24c16's select takes that bit for an address bit"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(path("u.bin")));
    // A 93-series part in bytes.
    decode_test::MicrowireBus mw;
    // Clocked bit by bit: a start bit, two opcode bits, then 9 address bits, as 512 separate bytes
    // need.
    mw.select().clock(true).clock(false).clock(false);
    // Only bits 8 and 7 are ones: opcode 00 with 11 on top of the address enables programming,
    // without which the write after it would be refused.
    for (int bit = 8; bit >= 0; --bit) mw.clock(bit >= 7);  // EWEN: 00 11xxxxxxx
    mw.deselect();
    mw.select().clock(true).clock(false).clock(true);
    // Address and data go out highest bit first. With --org 8 an address is a byte offset, so 3C
    // lands at 1A5 itself, not at twice that as a word would.
    for (int bit = 8; bit >= 0; --bit) mw.clock((0x1A5 >> bit) & 1);
    for (int bit = 7; bit >= 0; --bit) mw.clock((0x3C >> bit) & 1);
    mw.deselect();
    write("mw.bin", mw.samples);
    ASSERT_EQ(kvtool("image -p 93c46 --part 93c66 --org 8 mw.bin mw_out.bin").status, 0);
    EXPECT_TRUE(bytes("mw_out.bin") == part(512, {{0x1A5, 0x3C}}));
}

TEST_F(Image, APageWriteWrapsInThePartsPage) {
    decode_test::I2cBus i2c;
    i2c.start().byte(0xA0, true).byte(0x20, true);
    // Seventeen values, 40 to 50, so the last one passes the end of a 16-byte page.
    for (int i = 0; i < 17; ++i) i2c.byte(static_cast<uint8_t>(0x40 + i), true);
    i2c.stop();
    // The expected page after the wrap: 20 holds 50, which replaced the 40 sent first, and 21 to
    // 2F hold 41 to 4F.
    Bytes sixteen = part(256, {{0x20, 0x50}});
    for (size_t a = 0x21; a < 0x30; ++a) sixteen[a] = static_cast<uint8_t>(0x40 + a - 0x20);
    i2c.start().byte(0xA0, true).byte(0x20, true).start().byte(0xA1, true);
    // Reads the page back as a part with 16-byte pages would give it; the last byte, at 2F, is not
    // acknowledged.
    for (size_t a = 0x20; a < 0x30; ++a) i2c.byte(sixteen[a], a != 0x2F);
    i2c.stop();
    write("page.bin", i2c.samples);

    Ran r = kvtool("image -p 24c02 --page 16 --report page.bin sixteen.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(", 16 of 256 bytes seen, 0 conflicts,"), std::string::npos) << r.out;
    // Without conflicts there is no better page size to suggest, so the hint must be absent.
    EXPECT_EQ(r.out.find("fits"), std::string::npos) << r.out;
    EXPECT_TRUE(bytes("sixteen.bin") == sixteen);

    r = kvtool("image -p 24c02 --report page.bin eight.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    // With 8-byte pages, bytes 8 to 15 overwrite 20 to 27 and the 17th goes to 20 again. That
    // leaves 49 to 4F at 21 to 27 where the read-back says 41 to 47: 7 conflicts. 20 holds 50
    // either way, and 28 to 2F are only read.
    EXPECT_NE(r.out.find(", 16 of 256 bytes seen, 7 conflicts,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the traffic fits 16-byte pages (24AA025, M24C02, 24C02C) better: "
                         "0 conflicts with --page 16\n"),
              std::string::npos)
        << r.out;
    // The other way: 8-byte pages named when --page 16 gives the conflicts.
    decode_test::I2cBus wrap8;
    wrap8.start().byte(0xA0, true).byte(0x06, true).byte(0x11, true).byte(0x22, true);
    wrap8.byte(0x33, true).stop();  // 06 07 00 on an 8-byte page, 06 07 08 on a 16-byte one
    // The read-back of an 8-byte-page part: 08 kept its old FF, 00 took 33.
    wrap8.start().byte(0xA0, true).byte(0x06, true).start().byte(0xA1, true);
    wrap8.byte(0x11, true).byte(0x22, true).byte(0xFF, false).stop();
    wrap8.start().byte(0xA0, true).byte(0x00, true).start().byte(0xA1, true).byte(0x33, false);
    wrap8.stop();
    write("wrap8.bin", wrap8.samples);
    // At 16 bytes the third value, 33, is placed at 08, where the read-back gives FF: a conflict.
    // At 8 bytes it goes to 00, which reads 33, and nothing disagrees.
    r = kvtool("image -p 24c02 --page 16 --report wrap8.bin w.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("the traffic fits 8-byte pages (24LC02B, AT24C02) better: "
                         "0 conflicts with --page 8\n"),
              std::string::npos)
        << r.out;
    // The decode log follows --page too.
    r = kvtool("decode -p 24c02 --page 16 page.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" W 2F=4F\n W 20=50\nP\n"), std::string::npos) << r.out;
    r = kvtool("decode -p 24c02 page.bin");
    // With 8-byte pages the wrap already follows 27, so the ninth byte, 48, goes to 20.
    EXPECT_NE(r.out.find(" W 27=47\n W 20=48\n"), std::string::npos) << r.out;
    // Page sizes are refused when the number is not usable (24, x) and when the protocol has no
    // page to set (93c46, plain i2c).
    for (const char* bad :
         {"image -p 24c02 --page 24 page.bin u.bin", "image -p 93c46 --page 16 page.bin u.bin",
          "decode -p i2c --page 8 page.bin", "decode -p 24c02 --page x page.bin"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(kvtool(bad).status, 2);
    }
    EXPECT_FALSE(fs::exists(path("u.bin")));
}

TEST_F(Image, BadInputGivesAClearErrorAndLeavesNothingHalfWritten) {
    // Every line stays high for 1000 samples, so there is no START and nothing to decode. That is
    // a valid capture: status 0, a warning, and an image made of the fill alone.
    write("quiet.bin", Bytes(1000, 0x0F));
    Ran r = kvtool("image -p 24c02 quiet.bin q.bin");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("0 of 256 bytes seen"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("warning: no traffic for the part"), std::string::npos) << r.err;
    EXPECT_TRUE(bytes("q.bin") == Bytes(256, 0xFF));
    EXPECT_EQ(kvtool("image -p 24c02 --fill 00 quiet.bin z.bin").status, 0);
    EXPECT_TRUE(bytes("z.bin") == Bytes(256, 0x00));
    for (const char* bad :
         {"--fill 123", "--fill GG", "--chip 8", "-p i2c", "--word-order middle", "--at x"}) {
        SCOPED_TRACE(bad);
        // rfind with position 0 tests for a leading "-p": the case that brings its own protocol
        // must not get -p 24c02 in front of it.
        const Ran u = kvtool(std::string("image ") +
                             (std::string(bad).rfind("-p", 0) == 0 ? "" : "-p 24c02 ") + bad +
                             " quiet.bin u.bin");
        EXPECT_EQ(u.status, 2);
        EXPECT_FALSE(fs::exists(path("u.bin")));
    }
    EXPECT_EQ(kvtool("image -p 24c02 missing.bin m.bin").status, 1);
    fs::create_directory(path("ro"));
    fs::permissions(path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write into a directory whatever its permission bits say, so the refusal can only be
    // tested as another user.
    if (::geteuid() != 0) {
        EXPECT_EQ(kvtool("image -p 24c02 quiet.bin ro/x.bin").status, 1);
        // Empty means that no temporary file stayed behind either.
        EXPECT_TRUE(fs::is_empty(path("ro")));
    }
}

// The decode log's map and the image are the same map: compared cell by cell
// on every capture.
TEST_F(Image, TheDecodeLogsMapIsTheImage) {
    struct Case {
        const char* part;
        fs::path capture;
    };
    write("i2c.bin", scene("i2c", 100000));
    write("93c46.bin", scene("93c46", 60000));
    write("sda2506.bin", scene("sda2506", 60000));
    // Recordings as well as scenes, for each of the three protocols, so both byte-wide and
    // word-wide maps are compared.
    const Case cases[] = {{"24c02", recording("24c02_fx2_powerup.sr")},
                          {"93c46", recording("93c46_ftdi_powerup_second_read.bin")},
                          {"sda2506", recording("sda2506_radio_start_locked.sr")},
                          {"24c02", path("i2c.bin")},
                          {"93c46", path("93c46.bin")},
                          {"sda2506", path("sda2506.bin")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture.string());
        const Ran log = kvtool(std::string("decode -p ") + c.part + " " + c.capture.string());
        ASSERT_EQ(log.status, 0) << log.err;
        ASSERT_EQ(kvtool(std::string("image -p ") + c.part + " " + c.capture.string() + " img.txt")
                      .status,
                  0);
        // The log's cells ("10: 55 -- ..."), as bytes; words split high byte first.
        std::string from_log;
        // The map closes the log, so everything from its heading on is taken; the loop below
        // starts after the heading's line.
        const std::string map = log.out.substr(log.out.find("; memory map"));
        // A cell is two characters for a byte or four for a word, with dashes where nothing was
        // seen. The space in front is part of the match.
        const std::regex cell(" ([0-9A-F]{2,4}|-{2,4})");
        for (auto line_start = map.find('\n') + 1; line_start < map.size();) {
            const auto line_end = map.find('\n', line_start);
            // Skips the three characters of the label, such as "10:", and keeps the space after
            // it, which the pattern needs for the first cell.
            const std::string line = map.substr(line_start + 3, line_end - line_start - 3);
            for (auto it = std::sregex_iterator(line.begin(), line.end(), cell);
                 it != std::sregex_iterator(); ++it)
                from_log += (*it)[1].str().size() == 4
                                ? (*it)[1].str().substr(0, 2) + " " + (*it)[1].str().substr(2) + " "
                                : (*it)[1].str() + " ";
            line_start = line_end + 1;
        }
        std::string from_image;
        const std::string txt = read(path("img.txt"));
        for (size_t at = 0; at < txt.size();) {
            const size_t end = txt.find('\n', at);
            // Skips the 6 characters of a label such as "0010: " and adds a space, so that rows
            // join just as the cells of the log do. Unseen cells must be dashes here too, not the
            // FF of a raw image.
            from_image += txt.substr(at + 6, end - at - 6) + " ";
            at = end + 1;
        }
        EXPECT_EQ(from_log, from_image);
    }
}

}  // namespace
