// The 93C46 decoder's events: each command, word read, status and warning
// with its first and last sample, on hand-made captures, on the recording and
// the scene, in any chunking, and beside sigrok-cli's microwire + eeprom93xx.
//
// MicrowireBus draws two samples a step: select() raises CS at the size
// before it; a clock(), 8 samples, rises 2 and falls 6 samples in; a
// deselect() lowers CS 2 samples in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "memory_events.h"

namespace decode_test {
namespace {

constexpr uint16_t MW = core::PROTOCOL_93C46;
using Mw = MicrowireBus;

struct EventCase {
    const char* name;
    // Draws the capture and says which events it must give.
    std::function<void(Samples&, std::vector<std::string>&)> make;
};

class NinetyThreeC46EventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P(NinetyThreeC46EventTable, AreWhatTheBusDid) {
    Samples s;
    std::vector<std::string> want;
    GetParam().make(s, want);
    EXPECT_EQ(event_lines(MW, s), want);
    expect_chunking_invariant(MW, s);
}

// The sample `b` is at now, and where the CS fall of a deselect() from here
// leaves the last sample CS is high.
uint64_t at(const Mw& b) {
    return b.samples.size();
}
uint64_t cs_end(const Mw& b) {
    return b.samples.size() + 1;
}

INSTANTIATE_TEST_SUITE_P(Microwire, NinetyThreeC46EventTable,
                         ::testing::Values(
                             EventCase{
                                 "commands_status_and_a_read",
                                 [](Samples& s, std::vector<std::string>& want) {
                                     Mw b;
                                     const uint64_t ewen = at(b);
                                     b.select().command(0, 0x30);
                                     const uint64_t ewen_end = cs_end(b);
                                     b.deselect();
                                     const uint64_t write = at(b);
                                     b.select().command(1, 0x05).data_in(0x1234);
                                     const uint64_t write_end = cs_end(b);
                                     b.deselect();
                                     // CS rises with DO low (busy); DO rises 8 samples later.
                                     const uint64_t ready = at(b) + 8;
                                     b.busy_then_ready();
                                     const uint64_t read = at(b);
                                     b.select().command(2, 0x05, 0);
                                     // The dummy 0 is taken at the last address bit's fall.
                                     const uint64_t dummy = at(b) - 2;
                                     const uint64_t word = at(b) + 6;
                                     b.data_out(0x1234).deselect();
                                     s = b.samples;
                                     want = {
                                         "command EWEN address master " + span(ewen, ewen_end),
                                         "write 05=1234/16 memory master " + span(write, write_end),
                                         "status ready 1/1 bits slave " + span(ready, ready),
                                         "command READ 05 address master " + span(read, dummy),
                                         "read 05=1234/16 memory slave " +
                                             span(word, word + 15 * 8),
                                         "memory map"};
                                 }},
                             // Programming refused: each command, then the warning over it.
                             EventCase{
                                 "disabled",
                                 [](Samples& s, std::vector<std::string>& want) {
                                     Mw b;
                                     const uint64_t ewds = at(b);
                                     b.select().command(0, 0x00);
                                     const uint64_t ewds_end = cs_end(b);
                                     b.deselect();
                                     const uint64_t write = at(b);
                                     b.select().command(1, 0x05).data_in(0x1234);
                                     const uint64_t write_end = cs_end(b);
                                     b.deselect();
                                     const uint64_t erase = at(b);
                                     b.select().command(3, 0x06);
                                     const uint64_t erase_end = cs_end(b);
                                     b.deselect();
                                     const uint64_t eral = at(b);
                                     b.select().command(0, 0x20);
                                     const uint64_t eral_end = cs_end(b);
                                     b.deselect();
                                     s = b.samples;
                                     want = {
                                         "command EWDS address master " + span(ewds, ewds_end),
                                         "write 05=1234/16 memory master " + span(write, write_end),
                                         "warning disabled! warnings - " + span(write, write_end),
                                         "erase 06 memory master " + span(erase, erase_end),
                                         "warning disabled! warnings - " + span(erase, erase_end),
                                         "command ERAL address master " + span(eral, eral_end),
                                         "warning disabled! warnings - " + span(eral, eral_end),
                                         "memory map"};
                                 }},
                             EventCase{"whole_memory",
                                       [](Samples& s, std::vector<std::string>& want) {
                                           Mw b;
                                           b.select().command(0, 0x30).deselect();
                                           const uint64_t wral = at(b);
                                           b.select().command(0, 0x10).data_in(0xA55A);
                                           const uint64_t wral_end = cs_end(b);
                                           b.deselect();
                                           s = b.samples;
                                           want = {"command EWEN address master 8-83",
                                                   "command WRAL A55A/16 address master " +
                                                       span(wral, wral_end),
                                                   "memory map"};
                                       }},
                             // A read that goes on into the next word, its dummy bit 1, the FTDI
                             // chip's lone one-bit packet, and a word and a write CS cut.
                             EventCase{
                                 "continued_read_lone_bit_and_cuts",
                                 [](Samples& s, std::vector<std::string>& want) {
                                     Mw b;
                                     const uint64_t read = at(b);
                                     b.select().command(2, 0x3F, 1);
                                     const uint64_t dummy = at(b) - 2;
                                     const uint64_t first = at(b) + 6;
                                     b.data_out(0xBEEF);
                                     const uint64_t second = at(b) + 6;
                                     b.data_out(0x0102);
                                     const uint64_t cut = at(b) + 6;
                                     b.data_out(0xFFFF, 7);
                                     const uint64_t read_end = cs_end(b);
                                     b.deselect(1);
                                     const uint64_t lone = at(b);
                                     b.select().clock(true);
                                     const uint64_t lone_end = cs_end(b);
                                     b.deselect(1);
                                     const uint64_t write = at(b);
                                     b.select().command(1, 0x09).data_in(0x1234, 10);
                                     const uint64_t write_end = cs_end(b);
                                     b.deselect();
                                     s = b.samples;
                                     want = {
                                         "command READ 3F address master " + span(read, dummy),
                                         "warning 'dummy bit 1' warnings - " + span(dummy, dummy),
                                         "read 3F=BEEF/16 memory slave " + span(first, first + 120),
                                         "read 00=0102/16 memory slave " +
                                             span(second, second + 120),
                                         "read 01=7F/7 memory slave " + span(cut, read_end) +
                                             " cut",
                                         "warning 'short 1 bit' warnings - " + span(lone, lone_end),
                                         "write 09=048/10 memory master " + span(write, write_end) +
                                             " cut",
                                         "memory map"};
                                 }}),
                         [](const ::testing::TestParamInfo<EventCase>& info) {
                             return std::string(info.param.name);
                         });

// What the end of the capture cuts: each packet's event ends at the last
// sample, marked cut, after the memory map; the log (which never showed them)
// is as it was.
TEST(NinetyThreeC46Events, WhatTheCaptureEndCutsComesAfterTheMap) {
    struct Cut {
        const char* name;
        std::function<void(Mw&)> draw;  // from a select() on, CS left high
        std::string event;              // without its span
        uint64_t start_after_select;    // its start, from the select's sample
        bool words_began = false;       // a read whose command came whole before
    };
    const Cut cuts[] = {
        {"read_word", [](Mw& b) { b.command(2, 0x05, 0).data_out(0xA000, 3); },
         "read 05=5/3 memory slave", 80, true},
        // The last address bit's rise, not its fall: the dummy bit not yet taken.
        {"read_command",
         [](Mw& b) {
             b.clock(true).clock(true).clock(false);
             for (int bit = 5; bit > 0; --bit) b.clock((0x05 >> bit) & 1);
             b.set(Mw::SK, false).set(Mw::DI, true).put().set(Mw::SK, true).put();
         },
         "command READ 05 address master", 0},
        {"write_word", [](Mw& b) { b.command(1, 0x07).data_in(0xC000, 2); },
         "write 07=3/2 memory master", 0},
        {"write_not_run", [](Mw& b) { b.command(1, 0x07).data_in(0x4321); },
         "write 07=4321/16 memory master", 0},
        {"command_bits", [](Mw& b) { b.clock(true).clock(true); },
         "warning 'short 2 bits' warnings -", 0},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        Mw b;
        b.select().command(0, 0x30).deselect();  // EWEN, so a write would run
        const uint64_t select = at(b);
        b.select();
        c.draw(b);
        b.put(2);
        const uint64_t last = b.samples.size() - 1;
        std::vector<std::string> want = {"command EWEN address master 8-83"};
        if (c.words_began)
            want.push_back("command READ 05 address master " + span(select, select + 72));
        want.push_back("memory map");
        want.push_back(c.event + " " + span(select + c.start_after_select, last) + " cut");
        EXPECT_EQ(event_lines(MW, b.samples), want);
        expect_chunking_invariant(MW, b.samples);
        EXPECT_EQ(without_map(decoded(MW, b.samples)), ";93C46 decoder\nEWEN\n");
    }
}

TEST(NinetyThreeC46Events, AnyChunkingOfTheRecordingAndTheScene) {
    expect_chunking_invariant(MW, recording("93c46_ftdi_powerup_second_read.bin", 8000000).samples);
    std::string error;
    expect_chunking_invariant(MW, test_support::scene_samples("93c46", 200000, error));
}

// sigrok's eeprom93xx: each annotation of a command or a word, in order,
// with its samples.
struct Theirs {
    std::string what;  // "READ 05", "WRITE 05", "EWEN", "data 1234", "short"
    uint64_t start, end;
};

std::vector<Theirs> sigrok_93c46(const CrossCapture& c) {
    std::vector<Theirs> out;
    for (const Annotation& a :
         sigrok_annotations(c,
                            "-P microwire:cs=0:sk=1:si=2:so=3,eeprom93xx:addresssize=6:"
                            "wordsize=16 -A eeprom93xx")) {
        if (a.text == "Read word" || a.text == "Write word" || a.text == "Erase word")
            out.push_back({a.text == "Read word"    ? "READ"
                           : a.text == "Write word" ? "WRITE"
                                                    : "ERASE",
                           a.start, a.end});
        else if (a.text.rfind("Address: 0x", 0) == 0 && !out.empty())
            out.back().what += " " + upper(a.text.substr(a.text.size() - 2));
        else if (a.text.rfind("Data: 0x", 0) == 0)
            out.push_back({"data " + upper(a.text.substr(8)), a.start, a.end});
        else if (a.text == "Write enable" || a.text == "Write disable")
            out.push_back({a.text == "Write enable" ? "EWEN" : "EWDS", a.start, a.end});
        else if (a.text == "Erase all memory" || a.text == "Write all memory")
            out.push_back({a.text == "Erase all memory" ? "ERAL" : "WRAL", a.start, a.end});
        else if (a.text == "Not enough packet bits")
            out.push_back({"short", a.start, a.end});
    }
    return out;
}

// Ours in the same terms: a READ command and its words, a write as its
// command and its word, the others by name.
struct Ours {
    std::string what;
    const decode::Event* event;
};

std::vector<Ours> ours_93c46(const std::vector<decode::Event>& events,
                             const std::vector<std::string>& lines) {
    std::vector<Ours> out;
    char hex[16];
    for (size_t i = 0; i < events.size(); ++i) {
        const decode::Event& e = events[i];
        if (e.cut) continue;
        std::snprintf(hex, sizeof hex, "%02X", e.address);
        const std::string& line = lines[i];
        if (e.kind == decode::EventKind::read || e.kind == decode::EventKind::write) {
            if (e.kind == decode::EventKind::write)
                out.push_back({"WRITE " + std::string(hex), &e});
            std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(e.value));
            out.push_back({"data " + std::string(hex), &e});
        } else if (e.kind == decode::EventKind::erase) {
            out.push_back({"ERASE " + std::string(hex), &e});
        } else if (e.kind == decode::EventKind::command) {
            const std::string name = line.substr(8, 4);
            out.push_back({name == "READ" ? "READ " + std::string(hex) : name, &e});
        } else if (e.kind == decode::EventKind::warning &&
                   line.find("'short ") != std::string::npos) {
            out.push_back({"short", &e});
        }
    }
    return out;
}

// Our events and sigrok's: the same commands and words in the same order;
// a word within one bit time at both ends, the lone packets too. By design
// the two differ where a command begins: ours at the CS rise, sigrok's at the first opcode bit,
// after the start bit (and a write's word is its command's event for us,
// from the CS rise, where sigrok gives the word's own bits).
TEST(NinetyThreeC46Events, AreSigroksCommandsAndWords) {
    ASSERT_TRUE(sigrok_found()) << "sigrok-cli is not installed: scripts/install-deps installs it";
    const test_support::ScopedTempDir folder("kalvero-events-93c46");
    for (const CrossCapture& c : {recording("93c46_ftdi_powerup_second_read.bin", 8000000),
                                  scene_capture("93c46", folder)}) {
        SCOPED_TRACE(c.name);
        ToldEvents told;
        auto d = decode::make_event_decoder(MW, told, {});
        d->feed(c.samples.data(), c.samples.size());
        d->finish();
        const std::vector<Ours> ours = ours_93c46(told.events, told.lines);
        const std::vector<Theirs> theirs = sigrok_93c46(c);
        std::vector<std::string> our_names, their_names;
        for (const Ours& o : ours) our_names.push_back(o.what);
        for (const Theirs& t : theirs) their_names.push_back(t.what);
        ASSERT_EQ(our_names, their_names);
        // A bit: the SK period, from a word sigrok gives whole.
        uint64_t bit = 0;
        for (const Theirs& t : theirs)
            if (t.what.rfind("data ", 0) == 0) {
                bit = (t.end - t.start + 15) / 16;
                break;
            }
        ASSERT_GT(bit, 0u);
        size_t words = 0, writes = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(ours[i].what + " at " + std::to_string(theirs[i].start));
            const decode::Event& e = *ours[i].event;
            const bool word = ours[i].what.rfind("data ", 0) == 0;
            if (word && e.kind == decode::EventKind::read) {
                // Both take DO at SK falling; by design a word of ours begins
                // where its first bit is taken, half a bit after sigrok's,
                // which begins at that clock's rise.
                EXPECT_GT(e.start, theirs[i].start);
                EXPECT_LE(distance(e.start, theirs[i].start), bit);
                EXPECT_LE(distance(e.end, theirs[i].end), bit);
                ++words;
            } else if (word) {
                // A write's word: its packet ends where sigrok's word does.
                EXPECT_LE(distance(e.end, theirs[i].end), bit);
                ++writes;
            } else if (ours[i].what == "short") {
                EXPECT_LE(distance(e.start, theirs[i].start), bit);
                EXPECT_LE(distance(e.end, theirs[i].end), bit);
            } else {
                // A command: from the CS rise, before sigrok's first opcode bit,
                // by the start bit and the CS lead (under two bits on both).
                EXPECT_LT(e.start, theirs[i].start);
                EXPECT_LE(theirs[i].start - e.start, 2 * bit);
            }
        }
        EXPECT_GT(words, 0u);
        if (c.name != "93c46_ftdi_powerup_second_read.bin") {
            EXPECT_GT(writes, 0u);
        }
    }
}

// sigrok's microwire takes DO at SK falling as we do; a ready status is the
// DO rise where its "Ready" begins.
TEST(NinetyThreeC46Events, ReadyIsWhereSigrokSeesTheStatusTurn) {
    ASSERT_TRUE(sigrok_found()) << "sigrok-cli is not installed: scripts/install-deps installs it";
    const test_support::ScopedTempDir folder("kalvero-events-93c46");
    const CrossCapture c = scene_capture("93c46", folder);
    std::vector<uint64_t> theirs;
    for (const Annotation& a : sigrok_annotations(c,
                                                  "-P microwire:cs=0:sk=1:si=2:so=3 -A "
                                                  "microwire=status-check-ready"))
        if (a.text == "Ready") theirs.push_back(a.start);
    std::vector<uint64_t> ours;
    ToldEvents told;
    auto d = decode::make_event_decoder(MW, told, {});
    d->feed(c.samples.data(), c.samples.size());
    d->finish();
    for (const decode::Event& e : told.events)
        if (e.kind == decode::EventKind::status) ours.push_back(e.start);
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace decode_test
