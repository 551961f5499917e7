// The 1-Wire decoder's events: a table of hand-made captures (one sample a
// microsecond) with every event they must give, where it starts and ends, its
// row, direction, value and cut; the same events for any chunking and in
// order of their starts; the log written from them; and the events beside
// sigrok-cli's onewire_link and onewire_network on the real recording and
// the sim scene (values, order, first and last samples within a slot), with
// what sigrok does not check.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "decode/event.h"
#include "decode/onewire.h"
#include "serial_bus_builders.h"
#include "sigrok_cli.h"
#include "tests/support/scene_samples.h"
#include "tests/support/temp_dir.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;
using decode::Event;
using decode::EventKind;

constexpr uint64_t RATE = 1000000;
// The lowest byte, 28, goes over the bus first, and the highest, 3F, is the CRC of the seven
// before it. Changing any other byte alone, as the cases with ^ 0x100 do, makes the check fail.
constexpr uint64_t DS18B20_ROM = 0x3F000000C8CF9B28ull;  // of the real recording

// The events of `samples`, fed in chunks of `chunk` samples (0: whole).
std::vector<Event> events_of(decode::EventList& list, const Samples& samples, uint64_t rate,
                             size_t chunk = 0) {
    decode::OneWireDecoder decoder(list, decode::OneWireOptions{rate});
    // One more than the length makes the loop below run once with everything. With no samples
    // feed() is not called at all, and finish() alone decides what comes.
    if (chunk == 0) chunk = samples.size() + 1;
    for (size_t i = 0; i < samples.size(); i += chunk)
        decoder.feed(samples.data() + i, std::min(chunk, samples.size() - i));
    // Must come before the list is read: what is still open at the last sample, such as a cut byte
    // or presence window, is settled here.
    decoder.finish();
    // A copy of the list's events. The callers own the list and keep it alive as long as they read
    // the copy's texts and bytes.
    return list.events();
}

// Fills from the right and pads with zeros; digits of the value beyond `digits` are dropped. The
// product binds before the shift, so i = 1 shifts by 4. At most 16 digits may be asked for, since
// a shift by 64 is undefined.
std::string hex(uint64_t value, unsigned digits) {
    std::string s(digits, '0');
    for (unsigned i = 0; i < digits; ++i)
        s[digits - 1 - i] = "0123456789ABCDEF"[(value >> 4 * i) & 15];
    return s;
}

// "kind row start-end direction value:bits [cut] [text] [bytes]", "-" for none.
std::string text_of(const Event& e) {
    std::string s = std::string(decode::event_kind_name(e.kind)) + " " +
                    std::string(decode::event_row_name(e.row)) + " " + std::to_string(e.start) +
                    "-" + std::to_string(e.end) + " ";
    s += e.direction == decode::Direction::none ? "-"
                                                : std::string(decode::direction_name(e.direction));
    s += " ";
    // The width is rounded up to whole hex digits: 3 bits give one, 8 give two, 64 give sixteen.
    // The count after the colon tells 5 of three bits from 05 of eight.
    s += e.has_value() ? hex(e.value, (e.value_bits + 3) / 4) + ":" + std::to_string(e.value_bits)
                       : "-";
    if (e.cut) s += " cut";
    if (!e.text.empty()) s += " \"" + std::string(e.text) + "\"";
    if (!e.bytes.empty()) {
        s += " [";
        for (size_t i = 0; i < e.bytes.size(); ++i) s += (i ? " " : "") + hex(e.bytes[i], 2);
        s += "]";
    }
    return s;
}

// Without bits the expected lists stay short: a ROM code alone would add 64 lines. Warnings, CRCs
// and all other kinds stay in either way.
std::vector<std::string> texts_of(const std::vector<Event>& events, bool with_bits) {
    std::vector<std::string> out;
    for (const Event& e : events)
        if (with_bits || e.kind != EventKind::bit) out.push_back(text_of(e));
    return out;
}

// The expected counterpart of text_of: kind and row come as one string, and `rest` holds
// everything from the direction on, so the two must change together.
std::string ev(const std::string& kind_row, uint64_t start, uint64_t end, const std::string& rest) {
    return kind_row + " " + std::to_string(start) + "-" + std::to_string(end) + " " + rest;
}

// A standard slot lasts 70 samples here, its event 60 (to the end of the
// shortest slot); a byte's from its first slot's fall to its last's end.
constexpr uint64_t SLOT = 70, SLOT_END = 59;
uint64_t byte_end(uint64_t start) {
    // That is 7 * 70 + 59 = 549 samples after the start, the last sample being part of the event.
    // The 11 samples left of the eighth slot belong to no event.
    return start + 7 * SLOT + SLOT_END;
}
// A reset: 500 low; its presence window from its rise, 480 on.
std::vector<std::string> reset_events(uint64_t at, const char* presence) {
    // Both ends are the last sample inside, so 500 samples low from 100 are 100-599, and the
    // window that follows is 600-1080. `presence` is a value with its width: 1:1 for a device that
    // answered, 0:1 for none.
    return {ev("reset bits", at, at + 499, "master -"),
            ev("presence bits", at + 500, at + 980, std::string("slave ") + presence)};
}
// The bits of a byte at `at`, as the slots of `value`.
std::vector<std::string> bit_events(uint64_t at, unsigned value, const char* direction,
                                    unsigned count = 8) {
    std::vector<std::string> out;
    // The bus sends the lowest bit first, so CC comes as 0, 0, 1, 1, 0, 0, 1, 1. A count below 8
    // gives just the slots that a cut byte got through.
    for (unsigned i = 0; i < count; ++i)
        out.push_back(ev("bit bits", at + i * SLOT, at + i * SLOT + SLOT_END,
                         std::string(direction) + " " + std::to_string((value >> i) & 1) + ":1"));
    return out;
}

// Lets an expected list be written as a sum in the order of the events. The left side is taken by
// value and extended, so neither operand changes.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string rom_bytes(uint64_t code) {
    std::string s;
    // Lowest byte first, as on the wire: the recording's code gives 28 9B CF C8 00 00 00 3F, while
    // its value is printed from the 3F down.
    for (int i = 0; i < 8; ++i) s += (i ? " " : "") + hex((code >> 8 * i) & 0xFF, 2);
    return s;
}

struct EventCase {
    const char* name;
    // Decides for both sides: a case that sets it must list every bit event, and a case that does
    // not must list none.
    bool with_bits;
    // The capture, and the events it must give.
    std::function<void(Samples&, std::vector<std::string>&)> make;
};

class OneWireEventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P(OneWireEventTable, AreWhatTheBusDid) {
    Samples samples;
    std::vector<std::string> expected;
    GetParam().make(samples, expected);
    decode::EventList list;
    // The list stands in the test's own scope, so it outlives the events compared on the next
    // line.
    const std::vector<Event> events = events_of(list, samples, RATE);
    EXPECT_EQ(texts_of(events, GetParam().with_bits), expected);
}

// The marks of a builder: where the next low falls.
uint64_t here(const OneWireBus& b) {
    // The count of samples so far is the index of the next one. Take it before the call that pulls
    // the line low, since every builder call moves it on.
    return b.samples.size();
}

// Built once, on first use, and shared by the parameterized test and captures(). The cases hold
// functions, so the samples are made anew each time one is run.
const std::vector<EventCase>& event_cases() {
    static const std::vector<EventCase> cases = {
        EventCase{"skip_rom_and_a_function_command_with_their_bits", true,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      const uint64_t reset = here(b);
                      b.reset();
                      const uint64_t cmd = here(b);
                      b.byte(0xCC);
                      const uint64_t fn = here(b);
                      b.byte(0x44).high(100);
                      s = b.samples;
                      // A byte starts on the same sample as its first bit and comes before it,
                      // although its value is complete only at the eighth slot. The decoder
                      // therefore has to hold the bits back. After Skip ROM the next byte is plain
                      // data from the master.
                      want = reset_events(reset, "1:1") +
                             std::vector<std::string>{ev("rom_command address", cmd, byte_end(cmd),
                                                         "master CC:8 \"Skip ROM\"")} +
                             bit_events(cmd, 0xCC, "master") +
                             std::vector<std::string>{
                                 ev("byte data", fn, byte_end(fn), "master 44:8")} +
                             bit_events(fn, 0x44, "master");
                  }},
        EventCase{"read_rom_the_device_answers", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      const uint64_t reset = here(b);
                      // No device answers the reset, yet the command and the code after it are
                      // still expected in full: a missing presence does not stop the decoding.
                      b.reset(false);
                      const uint64_t cmd = here(b);
                      b.byte(0x33);
                      const uint64_t rom = here(b);
                      b.rom(DS18B20_ROM).high(100);
                      s = b.samples;
                      // The code is 64 slots in a row, so its last slot starts 63 * 70 samples on
                      // and the event ends 4469 after its start.
                      const uint64_t end = rom + 63 * SLOT + SLOT_END;
                      // The CRC's event covers the same samples and bytes as the code it checks. A
                      // check that holds has value 1 and stands in the code's own row; one that
                      // fails goes to the warnings.
                      want = reset_events(reset, "0:1") +
                             std::vector<std::string>{
                                 ev("rom_command address", cmd, byte_end(cmd),
                                    "master 33:8 \"Read ROM\""),
                                 ev("rom_code address", rom, end,
                                    "slave 3F000000C8CF9B28:64 [" + rom_bytes(DS18B20_ROM) + "]"),
                                 ev("crc address", rom, end,
                                    "- 1:1 [" + rom_bytes(DS18B20_ROM) + "]")};
                  }},
        EventCase{"match_rom_whose_crc_fails", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.reset();
                      b.byte(0x55);
                      const uint64_t rom = here(b);
                      // Flips the lowest bit of the second byte, 9B to 9A, and leaves the CRC byte
                      // 3F as it was.
                      b.rom(DS18B20_ROM ^ 0x100).high(100);
                      s = b.samples;
                      const uint64_t end = rom + 63 * SLOT + SLOT_END;
                      const std::string bytes = rom_bytes(DS18B20_ROM ^ 0x100);
                      want = reset_events(100, "1:1") +
                             std::vector<std::string>{
                                 ev("rom_command address", rom - 8 * SLOT, byte_end(rom - 8 * SLOT),
                                    "master 55:8 \"Match ROM\""),
                                 ev("rom_code address", rom, end,
                                    "master 3F000000C8CF9A28:64 [" + bytes + "]"),
                                 ev("crc warnings", rom, end, "- 0:1 [" + bytes + "]")};
                  }},
        // The CRC of a thermometer's scratchpad goes before its nine bytes,
        // which the device sends; Read Scratchpad is the master's.
        EventCase{"a_thermometer_scratchpad_and_its_crc", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      uint8_t pad[9] = {0xAC, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x04, 0x10, 0};
                      // The CRC comes from the decoder's own function, so this check holds
                      // whatever that function computes. The ROM codes, whose 3F is a literal, are
                      // what pins the function itself.
                      pad[8] = decode::onewire_crc8(pad, 8);
                      OneWireBus b;
                      b.reset().byte(0x55).rom(DS18B20_ROM);
                      const uint64_t be = here(b);
                      b.byte(0xBE);
                      const uint64_t first = here(b);
                      for (uint8_t v : pad) b.byte(v);
                      b.high(100);
                      s = b.samples;
                      std::string bytes;
                      for (int i = 0; i < 9; ++i) bytes += (i ? " " : "") + hex(pad[i], 2);
                      // The builder's chain ran through reset, command and code in one go, so
                      // their places are counted back from the BE: 64 slots for the code and 8
                      // more for the command.
                      const uint64_t rom = be - 64 * SLOT;
                      // The CRC's event spans all nine bytes. The ninth starts 64 slots after the
                      // first, so the end is first + 4480 + 549.
                      want = reset_events(100, "1:1") +
                             std::vector<std::string>{
                                 ev("rom_command address", rom - 8 * SLOT, byte_end(rom - 8 * SLOT),
                                    "master 55:8 \"Match ROM\""),
                                 ev("rom_code address", rom, rom + 63 * SLOT + SLOT_END,
                                    "master 3F000000C8CF9B28:64 [" + rom_bytes(DS18B20_ROM) + "]"),
                                 ev("crc address", rom, rom + 63 * SLOT + SLOT_END,
                                    "- 1:1 [" + rom_bytes(DS18B20_ROM) + "]"),
                                 ev("byte data", be, byte_end(be), "master BE:8"),
                                 ev("crc data", first, byte_end(first + 8 * 8 * SLOT),
                                    "- 1:1 [" + bytes + "]")};
                      // The bytes follow each other every 8 slots, 560 samples. Their direction is
                      // the device's, although the builder makes the same slots for either side:
                      // the decoder has to conclude it from the command.
                      for (int i = 0; i < 9; ++i) {
                          const uint64_t at = first + static_cast<uint64_t>(i) * 8 * SLOT;
                          want.push_back(ev("byte data", at, byte_end(at), "slave " + hex(pad[i], 2) + ":8"));
                      }
                  }},
        EventCase{"search_rom_finds_a_code", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.reset().byte(0xF0);
                      const uint64_t first = here(b);
                      // Each bit of the code takes three slots: the devices send the bit, then its
                      // complement, and the master writes the branch it follows. With a single
                      // device that branch is the bit itself.
                      for (int i = 0; i < 64; ++i) {
                          const bool bit = (DS18B20_ROM >> i) & 1;
                          b.triplet(bit, !bit, bit);
                      }
                      b.high(100);
                      s = b.samples;
                      // 64 triplets are 192 slots, so the last one starts 191 * 70 samples after
                      // the first. The code counts as the master's here, since its choices make it
                      // up.
                      const uint64_t end = first + 191 * SLOT + SLOT_END;
                      want = reset_events(100, "1:1") +
                             std::vector<std::string>{
                                 ev("rom_command address", first - 8 * SLOT, first - SLOT + SLOT_END,
                                    "master F0:8 \"Search ROM\""),
                                 ev("rom_code address", first, end,
                                    "master 3F000000C8CF9B28:64 [" + rom_bytes(DS18B20_ROM) + "]"),
                                 ev("crc address", first, end,
                                    "- 1:1 [" + rom_bytes(DS18B20_ROM) + "]")};
                  }},
        // Bit and complement both 1: no device is there. The devices' bits
        // and the master's direction; the slots after it are bits of nothing.
        EventCase{"search_with_no_device", true,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.reset(false).byte(0xF0);
                      const uint64_t t = here(b);
                      b.triplet(1, 1, 0).high(100);
                      s = b.samples;
                      // The warning covers the two slots that were read, and its value 3:2 holds
                      // both of their 1s. It starts with the first of them and so goes before the
                      // bits. The third slot has no direction, as the search is over by then.
                      want = reset_events(100, "0:1") +
                             std::vector<std::string>{ev("rom_command address", t - 8 * SLOT,
                                                         t - SLOT + SLOT_END,
                                                         "master F0:8 \"Search ROM\"")} +
                             bit_events(t - 8 * SLOT, 0xF0, "master") +
                             std::vector<std::string>{
                                 ev("warning warnings", t, t + SLOT + SLOT_END,
                                    "- 3:2 \"search: no device\""),
                                 ev("bit bits", t, t + SLOT_END, "slave 1:1"),
                                 ev("bit bits", t + SLOT, t + SLOT + SLOT_END, "slave 1:1"),
                                 ev("bit bits", t + 2 * SLOT, t + 2 * SLOT + SLOT_END, "- 0:1")};
                  }},
        EventCase{"a_reset_cuts_a_byte", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.reset().byte(0xCC);
                      const uint64_t cut = here(b);
                      b.bit(1).bit(0).bit(1);
                      const uint64_t reset = here(b);
                      b.reset().high(100);
                      s = b.samples;
                      // The bits 1, 0, 1 came lowest first and make 5, with 3 of 8 bits in. The
                      // byte ends with its last slot's event at cut + 199, not at the reset, which
                      // falls at cut + 210.
                      want = reset_events(100, "1:1") +
                             std::vector<std::string>{
                                 ev("rom_command address", cut - 8 * SLOT, cut - SLOT + SLOT_END,
                                    "master CC:8 \"Skip ROM\""),
                                 ev("byte data", cut, cut + 2 * SLOT + SLOT_END, "master 5:3 cut")} +
                             reset_events(reset, "1:1");
                  }},
        // Not one slot of the code Match ROM announced: a code of no bits,
        // cut where the reset falls.
        EventCase{"a_reset_before_the_rom_code", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.reset().byte(0x55);
                      const uint64_t reset = here(b);
                      b.reset().high(100);
                      s = b.samples;
                      // Start and end are both the reset's first sample, and there is no value.
                      // The code goes before the reset that shares its start.
                      want = reset_events(100, "1:1") +
                             std::vector<std::string>{
                                 ev("rom_command address", reset - 8 * SLOT,
                                    reset - SLOT + SLOT_END, "master 55:8 \"Match ROM\""),
                                 ev("rom_code address", reset, reset, "master - cut")} +
                             reset_events(reset, "1:1");
                  }},
        // A reset 30 us after the one before: no presence, its window cut.
        EventCase{"a_reset_inside_the_presence_window", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.low(500).high(30);
                      const uint64_t reset = here(b);
                      b.reset().high(100);
                      s = b.samples;
                      // The window closes on the sample before the new reset, 629. Its value is 0
                      // and not missing, because the next reset shows that no device had answered.
                      want = {ev("reset bits", 100, 599, "master -"),
                              ev("presence bits", 600, reset - 1, "slave 0:1 cut")};
                      want = want + reset_events(reset, "1:1");
                  }},
        EventCase{"the_end_inside_the_presence_window", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.low(500).high(100);
                      s = b.samples;
                      // Here the value is missing: a device could still have answered after the
                      // last sample. The case before, closed by a reset, has 0 in the same place.
                      want = {ev("reset bits", 100, 599, "master -"),
                              ev("presence bits", 600, s.size() - 1, "slave - cut")};
                  }},
        // The end cuts a byte in its third slot, still low.
        EventCase{"the_end_cuts_a_byte_and_a_slot", true,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.reset().byte(0xCC);
                      const uint64_t at = here(b);
                      // The line never rises again, so the third slot cannot be told as 0 or 1. It
                      // becomes a bit without a value, and the byte keeps the two bits before it,
                      // 3:2, but reaches to the last sample.
                      b.bit(1).bit(1).low(30);
                      s = b.samples;
                      const uint64_t last = s.size() - 1;
                      want = reset_events(100, "1:1") +
                             std::vector<std::string>{ev("rom_command address", at - 8 * SLOT,
                                                         at - SLOT + SLOT_END,
                                                         "master CC:8 \"Skip ROM\"")} +
                             bit_events(at - 8 * SLOT, 0xCC, "master") +
                             std::vector<std::string>{ev("byte data", at, last, "master 3:2 cut")} +
                             bit_events(at, 3, "master", 2) +
                             std::vector<std::string>{ev("bit bits", at + 2 * SLOT, last, "master - cut")};
                  }},
        // Its last slot's 1 is in, but the capture ends before the slot does:
        // the byte is whole and cut.
        EventCase{"the_end_cuts_the_last_slot_of_a_whole_byte", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.reset().byte(0xCC);
                      const uint64_t at = here(b);
                      for (int i = 0; i < 7; ++i) b.bit(0);
                      // A low of 6 makes a 1 as soon as the line rises, but 26 samples are too few
                      // for a slot's event of 60. All eight bits are there, 80, so `cut` says
                      // something about the time and nothing about the value.
                      b.low(6).high(20);
                      s = b.samples;
                      want = reset_events(100, "1:1") +
                             std::vector<std::string>{
                                 ev("rom_command address", at - 8 * SLOT, at - SLOT + SLOT_END,
                                    "master CC:8 \"Skip ROM\""),
                                 ev("byte data", at, s.size() - 1, "master 80:8 cut")};
                  }},
        // Ringing 2 us after a 1 is released (no slot can begin so soon), and a
        // low too long for a slot: warnings among the byte's slots, which go on.
        EventCase{"noise_and_a_long_low_inside_a_byte", true,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.reset().byte(0xCC);
                      const uint64_t at = here(b);
                      // The four pieces add up to 70 samples, so the ringing at at + 8 leaves the
                      // slot with its usual length and its value 1.
                      b.low(6).high(2).low(1).high(61);
                      const uint64_t low = here(b);
                      // 250 is longer than a slot's low and shorter than a reset's, so it must
                      // neither add a bit nor end the byte.
                      b.low(250).high(100);
                      const uint64_t rest = here(b);
                      for (int i = 1; i < 8; ++i) b.bit(i == 7);
                      b.high(100);
                      s = b.samples;
                      // The byte runs from its first slot to the end of the seven sent after the
                      // long low. Bit 0 and bit 7 are set, which makes 81, and both warnings lie
                      // between its bits in the order of their starts.
                      want = reset_events(100, "1:1") +
                             std::vector<std::string>{ev("rom_command address", at - 8 * SLOT,
                                                         at - SLOT + SLOT_END,
                                                         "master CC:8 \"Skip ROM\"")} +
                             bit_events(at - 8 * SLOT, 0xCC, "master") +
                             std::vector<std::string>{
                                 ev("byte data", at, rest + 6 * SLOT + SLOT_END, "master 81:8"),
                                 ev("bit bits", at, at + SLOT_END, "master 1:1"),
                                 ev("warning warnings", at + 8, at + 8, "- - \"noise\""),
                                 ev("warning warnings", low, low + 249, "- - \"low 250 us?\"")};
                      // Here i counts the slots after the long low, so i = 6 is bit 7 of the byte,
                      // the second of its two 1s.
                      for (uint64_t i = 0; i < 7; ++i)
                          want.push_back(ev("bit bits", rest + i * SLOT, rest + i * SLOT + SLOT_END,
                                            std::string("master ") + (i == 6 ? "1" : "0") + ":1"));
                  }},
        // DQ held down 20 ms: a warning and a reset; then a presence.
        EventCase{"dq_held_low", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.low(20000).high(30).low(120).high(400);
                      const uint64_t cmd = here(b);
                      b.byte(0xCC).high(100);
                      s = b.samples;
                      // The warning and the reset cover the same 20000 samples, warning first. The
                      // window runs from the rise at 20100 to 20580; the 550 samples built after
                      // the rise let it close before the command.
                      want = {ev("warning warnings", 100, 20099, "- - \"DQ low 20.0 ms: short?\""),
                              ev("reset bits", 100, 20099, "master -"),
                              ev("presence bits", 20100, 20580, "slave 1:1"),
                              ev("rom_command address", cmd, byte_end(cmd),
                                 "master CC:8 \"Skip ROM\"")};
                  }},
        EventCase{"dq_low_at_the_end", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.reset().byte(0xCC);
                      const uint64_t low = here(b);
                      b.low(3000);
                      s = b.samples;
                      // The low is long enough for a reset but never ends, so the reset is cut at
                      // the last sample and no presence window opens.
                      want = reset_events(100, "1:1") +
                             std::vector<std::string>{
                                 ev("rom_command address", low - 8 * SLOT, low - SLOT + SLOT_END,
                                    "master CC:8 \"Skip ROM\""),
                                 ev("reset bits", low, s.size() - 1, "master - cut")};
                  }},
        EventCase{"dq_low_throughout", false,
                  [](Samples& s, std::vector<std::string>& want) {
                      // Filled by hand, since the builder's captures begin with the line high.
                      // With no edge at all there is no reset either, just the one warning over
                      // every sample.
                      s.assign(5000, 0);
                      want = {ev("warning warnings", 0, 4999, "- - \"DQ low throughout\"")};
                  }},
        // Overdrive after 3C: a slot's event is 6 us, or the low of a 0 of 7.
        EventCase{"overdrive_slots", true,
                  [](Samples& s, std::vector<std::string>& want) {
                      OneWireBus b;
                      b.reset().byte(0x3C);
                      const uint64_t at = here(b);
                      // Slots of ten samples: one low for a 1, seven low for a 0. The first is the
                      // 1 and the lowest bit, so the byte is 01.
                      for (int i = 0; i < 8; ++i) i == 0 ? b.low(1).high(9) : b.low(7).high(3);
                      b.high(100);
                      s = b.samples;
                      // The eighth slot starts at at + 70, and its low of seven ends the byte at
                      // at + 76. A 1 is shorter than its event, which then takes six samples, at
                      // to at + 5.
                      want = reset_events(100, "1:1") +
                             std::vector<std::string>{ev("rom_command address", at - 8 * SLOT,
                                                         at - SLOT + SLOT_END,
                                                         "master 3C:8 \"Overdrive Skip ROM\"")} +
                             bit_events(at - 8 * SLOT, 0x3C, "master") +
                             std::vector<std::string>{
                                 ev("byte data", at, at + 70 + 6, "master 01:8"),
                                 ev("bit bits", at, at + 5, "master 1:1")};
                      for (uint64_t i = 1; i < 8; ++i)
                          want.push_back(ev("bit bits", at + 10 * i, at + 10 * i + 6, "master 0:1"));
                  }},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OneWire, OneWireEventTable, ::testing::ValuesIn(event_cases()),
                         [](const ::testing::TestParamInfo<EventCase>& info) {
                             // The names go into the tests' names: unique, and made of letters,
                             // digits and underscores.
                             return std::string(info.param.name);
                         });

// --- Captures: the table's, the real recording and the scene -----------------

struct Capture {
    std::string name;
    Samples samples;
    uint64_t rate = 0;
};

Capture recording() {
    Capture c{"onewire_ds18b20_owfs.sr", {}, 0};
    core::CaptureInfo info;
    std::string error;
    // A function that returns a value cannot use ASSERT, so a failed read is reported with the
    // reader's message and the capture is returned as it is.
    EXPECT_TRUE(core::read_capture_samples(
        (fs::path(LA_SOURCE_DIR) / "tests" / "captures" / c.name).string(), core::CaptureFormat::sr,
        {}, info, c.samples, error))
        << error;
    // Set from the file after the read, so everything that counts in time for the recording
    // follows the file and not RATE.
    c.rate = info.rate_hz;
    return c;
}

Capture scene() {
    std::string error;
    // The part up to the colon is dropped when sigrok_of makes a file name of it.
    Capture c{"sim:1wire", test_support::scene_samples("1wire", 200000, error), RATE};
    EXPECT_EQ(error, "");
    return c;
}

std::vector<Capture> captures() {
    std::vector<Capture> all = {recording(), scene()};
    for (const EventCase& c : event_cases()) {
        Capture made{c.name, {}, RATE};
        // Only the samples are wanted here; the expected events are made along with them and
        // thrown away.
        std::vector<std::string> ignored;
        c.make(made.samples, ignored);
        all.push_back(made);
    }
    return all;
}

TEST(OneWireEvents, AreTheSameForAnyChunkingInOrderOfTheirStarts) {
    for (const Capture& c : captures()) {
        SCOPED_TRACE(c.name);
        // A rate of 0 is the decoder without a known rate. Its events may differ from those at the
        // true rate, so each round compares with a whole run of its own.
        for (uint64_t rate : {c.rate, uint64_t{0}}) {
            decode::EventList whole_list;
            const std::vector<std::string> whole =
                texts_of(events_of(whole_list, c.samples, rate), true);
            ASSERT_FALSE(whole.empty());
            // Chunks of 1 put a border between every two samples, so nothing may depend on seeing
            // an edge and what follows it in one call. 7 does not divide the slot of 70 samples
            // unevenly, but shifts against the other lengths.
            for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
                decode::EventList list;
                EXPECT_EQ(texts_of(events_of(list, c.samples, rate, chunk), true), whole)
                    << "chunks of " << chunk << (rate == 0 ? ", no rate" : "");
            }
            uint64_t previous = 0;
            for (const Event& e : whole_list.events()) {
                // Equal starts are allowed, as a byte and its first bit share one. An event's end
                // is its last sample, so it must lie below the number of samples.
                EXPECT_GE(e.start, previous) << text_of(e);
                EXPECT_LE(e.start, e.end) << text_of(e);
                EXPECT_LT(e.end, c.samples.size()) << text_of(e);
                previous = e.start;
            }
        }
    }
}

// The log the decoder writes is its log writer's reading of the events it
// gives any sink: the same lines from the events kept and handed on.
TEST(OneWireEvents, TheLogIsWrittenFromThem) {
    for (const Capture& c : captures()) {
        SCOPED_TRACE(c.name);
        for (bool numbered : {false, true}) {
            decode::StringSink direct_text;
            decode::NumberedSink direct_numbered(direct_text);
            {
                // This decoder is given a text sink and writes the log itself. The block ends its
                // life before the texts are compared.
                decode::OneWireDecoder decoder(
                    numbered ? static_cast<decode::LogSink&>(direct_numbered) : direct_text,
                    decode::OneWireOptions{c.rate});
                decoder.feed(c.samples.data(), c.samples.size());
                decoder.finish();
            }
            // The second way round: the events are kept first and read by a log writer of their
            // own afterwards, so the log can rest on nothing but what the events carry.
            decode::EventList list;
            const std::vector<Event> events = events_of(list, c.samples, c.rate);
            decode::StringSink text;
            decode::NumberedSink numbered_text(text);
            decode::OneWireLog log(numbered ? static_cast<decode::LogSink&>(numbered_text) : text);
            log.begin();
            for (const Event& e : events) log.event(e);
            log.finish();
            // Compares what reached the plain sinks below; in the numbered round the numbering
            // sinks have written through to them.
            EXPECT_EQ(text.text(), direct_text.text());
        }
    }
}

// A ROM code Match ROM announced, cut by a reset before its first slot, is
// numbered where that reset falls (it named the start of the last ROM code
// read, or 0).
TEST(OneWireEvents, ARomCodeCutBeforeItsFirstSlotIsNumberedAtTheReset) {
    OneWireBus b;
    // The first, whole ROM code gives the decoder an earlier start that must not be used again for
    // the code that never began.
    b.reset().byte(0x33).rom(DS18B20_ROM).reset().byte(0x55);
    const uint64_t reset = here(b);
    b.reset().high(100);
    decode::StringSink text;
    decode::NumberedSink numbered(text);
    decode::OneWireDecoder decoder(numbered, decode::OneWireOptions{RATE});
    decoder.feed(b.samples.data(), b.samples.size());
    decoder.finish();
    EXPECT_NE(text.text().find(std::to_string(reset) + "  ROM cut at 0 bits\n"), std::string::npos)
        << text.text();
}

// A byte whose slots thousands of lows too long for a slot interrupt gives
// up its place, so that what waits behind it stays bounded: it comes when it
// is whole, after them; the log is as ever.
TEST(OneWireEvents, AByteInterruptedOverAndOverComesWhenWhole) {
    OneWireBus b;
    b.reset().byte(0xCC);
    const uint64_t at = here(b);
    b.bit(1);
    // One hundred more warnings than the decoder holds back behind an open byte, so the limit is
    // passed while the byte still lacks seven bits.
    constexpr size_t LOWS = decode::OneWireDecoder::HELD_EVENTS + 100;
    // A low of 200 is too long for a slot and too short for a reset: each gives one warning and
    // leaves the byte open.
    for (size_t i = 0; i < LOWS; ++i) b.low(200).high(60);
    for (int i = 1; i < 8; ++i) b.bit(0);
    b.high(100);
    decode::EventList list;
    const std::vector<Event> events = events_of(list, b.samples, RATE);
    size_t warnings = 0;
    for (const Event& e : events) {
        if (e.kind == EventKind::warning) ++warnings;
        // The byte keeps its true start, before all the lows, although it is handed on after them.
        // This is the case in which events do not come in the order of their starts. The Skip ROM
        // before it is of another kind and is not counted here.
        if (e.kind == EventKind::byte) {
            EXPECT_EQ(e.start, at);
            EXPECT_EQ(e.value, 0x01u);
            EXPECT_EQ(warnings, LOWS);
        }
    }
    const std::string log =
        decoded_by<decode::OneWireDecoder>(decode::OneWireOptions{RATE}, b.samples);
    // The log has one line for each low and then the byte, the 1 and seven 0s being 01.
    std::string want = ";1-Wire decoder\nRESET presence\nSKIP ROM CC\n";
    for (size_t i = 0; i < LOWS; ++i) want += " low 200 us?\n";
    EXPECT_EQ(log, want + " 01\n");
}

// --- Beside sigrok-cli ---------------------------------------------------------

// One annotation: its first and last samples (sigrok's end is the sample
// after), its decoder and text.
// What sigrok says of `c` (written for it as a binary file where it is no
// session of its own).
std::vector<Annotation> sigrok_of(const Capture& c, const std::string& decoders) {
    // Shared by all calls and kept until the program ends, so the files are there whenever sigrok
    // is started on them.
    static const test_support::ScopedTempDir folder("kalvero-events-1wire");
    std::string input;
    // A session file brings its own rate and channels. Other captures are written one byte a
    // sample, and sigrok has to be told the rate and the channel count.
    if (c.name.size() > 3 && c.name.substr(c.name.size() - 3) == ".sr") {
        input = "-i " + (fs::path(LA_SOURCE_DIR) / "tests" / "captures" / c.name).string();
    } else {
        // Cuts the name up to its colon: sim:1wire becomes 1wire.bin. In a name without one, find
        // gives npos, which plus 1 wraps to 0, and nothing is cut.
        const fs::path file =
            folder / (std::string(c.name).replace(0, c.name.find(':') + 1, "") + ".bin");
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before sigrok reads it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.samples.data()),
                   static_cast<std::streamsize>(c.samples.size()));
        input =
            "-I binary:numchannels=4:samplerate=" + std::to_string(c.rate) + " -i " + file.string();
    }
    return annotations(sigrok(input + " " + decoders + " --protocol-decoder-samplenum"));
}

// An item of either: its kind and value as both can say them, and where it is.
struct Item {
    std::string what;  // "reset", "presence 1", "bit 0", "cmd 55", "rom 3F...", "data BE"
    uint64_t start = 0, end = 0;
    bool cut = false;
};

std::string item_text(const std::vector<Item>& items) {
    std::string s;
    for (const Item& i : items)
        s += i.what + " " + std::to_string(i.start) + "-" + std::to_string(i.end) + "\n";
    return s;
}

std::vector<Item> their_items(const std::vector<Annotation>& found) {
    std::vector<Item> items;
    for (const Annotation& a : found) {
        // Brings sigrok's end, one past the last sample, to ours: 100-600 becomes 100-599. An
        // annotation of no length keeps its end, so that it never falls before the start.
        const uint64_t last = a.end > a.start ? a.end - 1 : a.end;
        // Stays empty for any annotation not recognized below, and that one is dropped. Hex digits
        // are raised to capitals, as our_items writes them.
        std::string what;
        if (a.decoder == "onewire_link") {
            if (a.text == "Reset") what = "reset";
            if (a.text == "Presence: true") what = "presence 1";
            if (a.text == "Presence: false") what = "presence 0";
            if (a.text.rfind("Bit: ", 0) == 0) what = "bit " + a.text.substr(5);
        } else if (const auto v = matches(a.text, "^ROM command: 0x([0-9a-f]{2})"); !v.empty()) {
            what = "cmd " + upper(v[0]);
        } else if (const auto r = matches(a.text, "^ROM: 0x([0-9a-f]{16})$"); !r.empty()) {
            what = "rom " + upper(r[0]);
        } else if (const auto d = matches(a.text, "^Data: 0x([0-9a-f]{2})$"); !d.empty()) {
            what = "data " + upper(d[0]);
        }
        if (!what.empty()) items.push_back({what, a.start, last, false});
    }
    return items;
}

std::vector<Item> our_items(const std::vector<Event>& events) {
    std::vector<Item> items;
    for (const Event& e : events) {
        // sigrok gives no part of a byte or code, nor a slot with no value.
        const bool whole = e.value_bits == (e.kind == EventKind::rom_code ? 64 : 8);
        // Stays empty for CRCs and warnings, which have no counterpart in sigrok's output, and for
        // parts of a byte or code. A byte with all its bits is kept even when the end of the
        // capture cuts it, and `cut` carries that on.
        std::string what;
        if (e.kind == EventKind::reset) what = "reset";
        if (e.kind == EventKind::presence && e.has_value())
            what = "presence " + std::to_string(e.value);
        if (e.kind == EventKind::bit && e.has_value()) what = "bit " + std::to_string(e.value);
        if (e.kind == EventKind::rom_command && whole) what = "cmd " + hex(e.value, 2);
        if (e.kind == EventKind::rom_code && whole) what = "rom " + hex(e.value, 16);
        if (e.kind == EventKind::byte && whole) what = "data " + hex(e.value, 2);
        if (!what.empty()) items.push_back({what, e.start, e.end, e.cut});
    }
    return items;
}

// The items of one layer: the link's (reset, presence, bits) or the
// network's (commands, codes, data), in order.
std::vector<Item> layer(const std::vector<Item>& items, bool link) {
    std::vector<Item> out;
    for (const Item& i : items) {
        // rfind with position 0 looks at the beginning of the text and nowhere else, so it tests a
        // prefix: "presence 1" and "bit 0" belong to the link.
        const bool is_link =
            i.what == "reset" || i.what.rfind("presence", 0) == 0 || i.what.rfind("bit", 0) == 0;
        if (is_link == link) out.push_back(i);
    }
    return out;
}

// The owfs bridge's release rings a microsecond after each short slot of the
// polling after Convert T (44): we take the ringing for noise and read the
// slots; sigrok takes it for a slot too short and loses slots. Both are left
// out from the end of the 44 to the next reset.
std::vector<Item> without_polling(const std::vector<Item>& items,
                                  const std::vector<Item>& network) {
    // Spans from the end of a 44 to a reset. The 44s come from `network`, as the link's items do
    // not know bytes.
    std::vector<std::pair<uint64_t, uint64_t>> polls;
    for (size_t i = 0; i < network.size(); ++i)
        if (network[i].what == "data 44") polls.push_back({network[i].end, UINT64_MAX});
    std::vector<Item> out;
    for (const Item& item : items) {
        bool polling = false;
        for (auto& [from, to] : polls) {
            // The items must be in order of their starts: a span stays open up to UINT64_MAX until
            // the first reset after it closes it. That reset starts at `to` and is therefore kept,
            // as is the 44 itself, which starts before `from`.
            if (item.what == "reset" && item.start > from && to == UINT64_MAX) to = item.start;
            if (item.start > from && item.start < to) polling = true;
        }
        if (!polling) out.push_back(item);
    }
    return out;
}

class OneWireEventsBesideSigrok : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT here keeps the test's body from running, so a machine without sigrok-cli
        // gives one clear failure.
        ASSERT_EQ(std::system("command -v sigrok-cli >/dev/null 2>&1"), 0)
            << "sigrok-cli is not installed: scripts/install-deps installs it (Debian package "
               "sigrok-cli)";
    }
};

TEST_F(OneWireEventsBesideSigrok, HaveTheirValuesInTheirOrderWithinASlot) {
    for (const Capture& c : {recording(), scene()}) {
        SCOPED_TRACE(c.name);
        // The line is channel 0 of both captures. The network decoder is stacked on the link's,
        // and the annotations of both come back in one list, which layer() takes apart again.
        const std::vector<Item> theirs = their_items(
            sigrok_of(c,
                      "-P onewire_link:owr=0,onewire_network -A onewire_link=bit:reset:presence,"
                      "onewire_network"));
        ASSERT_FALSE(theirs.empty());
        decode::EventList list;
        std::vector<Item> ours = our_items(events_of(list, c.samples, c.rate));
        // The recording ends just after the last slot of the scratchpad's CRC
        // byte: sigrok gives a slot when its time has passed, so it has
        // neither that slot nor its byte; ours are there, cut by the end.
        const bool real = c.name == "onewire_ds18b20_owfs.sr";
        // First the last bit goes, then the byte it completed. The checks around the two removals
        // hold them to exactly these items, so a decoder that ends the recording differently is
        // noticed and not trimmed to fit.
        if (real) {
            ASSERT_GE(ours.size(), 2u);
            EXPECT_EQ(ours.back().what, "bit 0");
            EXPECT_TRUE(ours.back().cut);
            ours.pop_back();
            std::vector<Item> kept;
            for (const Item& i : ours)
                if (!(i.cut && i.what == "data 22")) kept.push_back(i);
            EXPECT_EQ(kept.size() + 1, ours.size());
            ours = kept;
        }
        // The tolerance is one standard slot of 70 us, which is 70 samples at 1 MHz, and grows
        // with the capture's rate.
        const double slot = 70e-6 * static_cast<double>(c.rate);
        // Each layer is compared in its own order, so it does not matter how either side mixes
        // bytes with the bits they are made of.
        for (bool link : {true, false}) {
            SCOPED_TRACE(link ? "onewire_link" : "onewire_network");
            std::vector<Item> a = layer(ours, link), b = layer(theirs, link);
            if (real) {
                // The 44s are looked up in the full, untrimmed lists, each side in its own, since
                // the two may place them a few samples apart.
                a = without_polling(a, layer(ours, false));
                b = without_polling(b, layer(theirs, false));
            }
            ASSERT_EQ(a.size(), b.size()) << item_text(a) << "\nsigrok:\n" << item_text(b);
            // Guards the comparison itself: without a least number, two lists trimmed to nothing
            // would agree.
            EXPECT_GT(a.size(), link ? 500u : 20u);
            // Values must agree exactly and places within a slot. The samples are unsigned, so
            // they are turned into double before the subtraction; otherwise a start before
            // sigrok's would wrap to a huge number.
            for (size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(a[i].what, b[i].what) << i;
                EXPECT_LE(
                    std::abs(static_cast<double>(a[i].start) - static_cast<double>(b[i].start)),
                    slot)
                    << a[i].what << " " << a[i].start << " sigrok " << b[i].start;
                EXPECT_LE(std::abs(static_cast<double>(a[i].end) - static_cast<double>(b[i].end)),
                          slot)
                    << a[i].what << " " << a[i].end << " sigrok " << b[i].end;
            }
        }
    }
}

// sigrok's onewire_network checks no CRC: a ROM code and a thermometer's
// scratchpad whose CRCs fail are data to it like any other; ours say so.
TEST_F(OneWireEventsBesideSigrok, OnlyOursCheckTheCrcs) {
    uint8_t pad[9] = {0xAC, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x04, 0x10, 0};
    // One bit away from the right CRC, so the check must fail whatever the eight bytes are.
    pad[8] = static_cast<uint8_t>(decode::onewire_crc8(pad, 8) ^ 1);
    OneWireBus b;
    // Three checks in one capture: a code with a flipped bit, the good code, and the scratchpad
    // read after BE. The good one in the middle shows that a failure does not stick.
    b.reset().byte(0x55).rom(DS18B20_ROM ^ 0x100).reset().byte(0x55).rom(DS18B20_ROM).byte(0xBE);
    for (uint8_t v : pad) b.byte(v);
    b.high(100);
    const Capture c{"sim:bad-crcs", b.samples, RATE};
    const std::vector<Annotation> found =
        sigrok_of(c, "-P onewire_link:owr=0,onewire_network -A onewire_network");
    std::vector<std::string> theirs;
    for (const Annotation& a : found) {
        EXPECT_EQ(upper(a.text).find("CRC"), std::string::npos) << a.text;
        theirs.push_back(a.text);
    }
    // sigrok passes the spoiled code on as a plain ROM, 9a where the true code has 9b.
    EXPECT_NE(std::find(theirs.begin(), theirs.end(), "ROM: 0x3f000000c8cf9a28"), theirs.end());
    decode::EventList list;
    std::vector<uint64_t> crcs;
    for (const Event& e : events_of(list, c.samples, RATE))
        if (e.kind == EventKind::crc_result) {
            crcs.push_back(e.value);
            // A failed check must stand among the warnings; one that holds is merely counted here.
            if (e.value == 0) {
                EXPECT_EQ(e.row, decode::EventRow::warnings);
            }
        }
    // In the order of the bus: the spoiled code, the good code, the scratchpad.
    EXPECT_EQ(crcs, (std::vector<uint64_t>{0, 1, 0}));
}

}  // namespace
}  // namespace decode_test
