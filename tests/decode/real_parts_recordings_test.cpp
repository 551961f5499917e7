// The larger memories and the infrared remotes over real recordings of real
// parts (tests/captures: a 24LC64 read at power-up, a TV remote in NEC and a
// video recorder's in RC-5, each key held), beside sigrok-cli's eeprom24xx,
// ir_nec and ir_rc5 on the same files: the same cells and bytes, the same
// frames and repeats.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "core/settings.h"
#include "decode/event.h"
#include "decode/protocol_table.h"
#include "sigrok_cli.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;
using decode::EventKind;

// Decodes a recording with the project's event decoders and has sigrok-cli decode the same file,
// then compares the two as lists of strings. The path is kept beside the samples so that both read
// one capture, and the rate goes to the decoder through its options. Events are written in the
// form the patterns pull out of sigrok's output, so digits, case and separators have to agree.
// Each test also pins a count or the exact frames, since two empty lists would be equal.
struct Recording {
    std::vector<uint8_t> samples;
    uint64_t rate_hz = 0;
    std::string path;
};

// Returns a value, so it cannot use ASSERT: a failed read is recorded and the caller still goes on
// with what was filled in.
Recording read_recording(const std::string& name) {
    Recording r;
    r.path = (fs::path(LA_SOURCE_DIR) / "tests" / "captures" / name).string();
    core::CaptureInfo info;
    std::string error;
    EXPECT_TRUE(
        core::read_capture_samples(r.path, core::CaptureFormat::sr, {}, info, r.samples, error))
        << error;
    r.rate_hz = info.rate_hz;
    return r;
}

// Takes the options by value, so the rate set here stays out of the caller's copy.
std::vector<decode::KeptEvent> events_of(uint16_t protocol, const Recording& r,
                                         decode::ProtocolOptions options = {}) {
    // Has to come before the decoder is made, which is when the options are handed over; a rate
    // set by the caller is replaced.
    options.sample_rate_hz = r.rate_hz;
    decode::EventList list;
    std::unique_ptr<decode::Decoder> decoder = decode::make_event_decoder(protocol, list, options);
    EXPECT_NE(decoder, nullptr);
    // The expectation above does not stop the function, so this keeps the null from being used.
    if (decoder == nullptr) return {};
    decoder->feed(r.samples.data(), r.samples.size());
    decoder->finish();
    return list.kept();
}

// Upper case, padded with zeros to at least the given digits: 0x12 with 4 gives "0012". A wider
// value is not cut, and 16 digits, the most 64 bits need, fit the buffer.
std::string hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

TEST(RealPartRecordings, A24lc64ReadAtPowerUpIsSigroksEveryCell) {
    const Recording r = read_recording("eeprom_24lc64_fx2_powerup.sr");
    ASSERT_GT(r.rate_hz, 0u);
    decode::ProtocolOptions options;
    options.eeprom24_part = decode::Eeprom24Part::c64;
    std::vector<std::string> ours;
    for (const decode::KeptEvent& k : events_of(core::PROTOCOL_24C02, r, options)) {
        // A read without an address is left out here; its counterpart is taken off the front of
        // sigrok's list below.
        if (k.event.kind != EventKind::read || !k.event.has_address()) continue;
        // A read of several bytes gives one entry per cell, counting up from its address; the
        // single value is used only when there are no bytes, so no cell is listed twice.
        if (!k.bytes.empty()) {
            for (size_t i = 0; i < k.bytes.size(); ++i)
                ours.push_back(hex(k.event.address + i, 4) + ":" + hex(k.bytes[i], 2));
        } else if (k.event.has_value()) {
            ours.push_back(hex(k.event.address, 4) + ":" + hex(k.event.value, 2));
        }
    }
    // The two groups of the pattern come back as one string joined by a colon, the form built
    // above.
    std::vector<std::string> theirs =
        matches(sigrok("-i " + r.path +
                       " -P i2c:scl=SCL:sda=SDA,eeprom24xx:chip=microchip_24lc64 -A eeprom24xx"),
                "eeprom24xx-1: Data byte ([0-9A-F]{4}): ([0-9A-F]{2})\n");
    // First the one-byte current-address read, of a cell no traffic named:
    // sigrok calls it 0000, the log "----"; then the random read from 0000
    // on for 4109 bytes.
    ASSERT_EQ(theirs.size(), 4110u);
    // Makes sure that the entry dropped next is the one-byte read. The 4109 left run from 0000 to
    // 100C.
    EXPECT_EQ(theirs.front(), "0000:C2");
    theirs.erase(theirs.begin());
    EXPECT_EQ(ours, theirs);
}

TEST(RealPartRecordings, ANecRemoteHeldThreeTimesIsSigroksFramesAndRepeats) {
    const Recording r = read_recording("ir_nec_tv_power_hold.sr");
    std::vector<std::string> frames;
    size_t repeats = 0;
    for (const decode::KeptEvent& k : events_of(core::PROTOCOL_IR, r)) {
        if (k.event.kind == EventKind::frame)
            frames.push_back(hex(k.event.address, 2) + ":" + hex(k.event.value, 2));
        if (k.event.kind == EventKind::command && k.text == "repeat") ++repeats;
    }
    // The inner quotes keep a channel name with spaces in one argument.
    const std::string out = sigrok("-i " + r.path + " -P \"ir_nec:ir=IR Toy IRRX\" -A ir_nec");
    std::vector<std::string> theirs;
    const std::vector<std::string> addresses = matches(out, "Address: 0x([0-9A-F]{2})\n");
    const std::vector<std::string> commands = matches(out, "Command: 0x([0-9A-F]{2})\n");
    // Addresses and commands are matched apart and paired by position, so unequal counts would
    // pair wrongly or index past the end.
    ASSERT_EQ(addresses.size(), commands.size());
    for (size_t i = 0; i < addresses.size(); ++i)
        theirs.push_back(addresses[i] + ":" + commands[i]);
    EXPECT_EQ(frames, theirs);
    EXPECT_EQ(frames, (std::vector<std::string>(3, "40:12")));
    EXPECT_EQ(repeats, matches(out, "(Repeat code)\n").size());
    EXPECT_EQ(repeats, 13u);
}

TEST(RealPartRecordings, AnRc5RemoteHeldIsSigroksFramesWithTheToggleKept) {
    const Recording r = read_recording("ir_rc5_vcr_button1_hold.sr");
    std::vector<std::string> frames;
    for (const decode::KeptEvent& k : events_of(core::PROTOCOL_IR, r)) {
        // A frame, and each one sent again the same while the key is held.
        const bool again = k.event.kind == EventKind::command && k.text == "repeat";
        // Sigrok prints a held key's frames one by one, so repeats are listed too, in decimal as
        // its output has them.
        if (k.event.kind == EventKind::frame || again)
            frames.push_back(std::to_string(k.event.address) + ":" + std::to_string(k.event.value));
        // Only a first frame carries the toggle in its text; a repeat's text is just "repeat".
        if (k.event.kind == EventKind::frame) {
            EXPECT_EQ(k.text, "RC-5 T1");
        }
    }
    const std::string out = sigrok("-i " + r.path + " -P \"ir_rc5:ir=IR Toy IRRX\" -A ir_rc5");
    const std::vector<std::string> addresses = matches(out, "Address: ([0-9]+) ");
    const std::vector<std::string> commands = matches(out, "Command: ([0-9]+) ");
    ASSERT_EQ(addresses.size(), commands.size());
    std::vector<std::string> theirs;
    for (size_t i = 0; i < addresses.size(); ++i)
        theirs.push_back(addresses[i] + ":" + commands[i]);
    EXPECT_EQ(theirs.size(), 17u);
    EXPECT_EQ(frames, theirs);
    EXPECT_EQ(matches(out, "Togglebit: ([01])\n"), std::vector<std::string>(theirs.size(), "1"));
}

}  // namespace
}  // namespace decode_test
