// The SDA2506 decoder's events: each command, byte read and warning with its
// first and last sample, on hand-made captures, on the radio's recording and
// the scene, in any chunking, and beside sigrok-cli's sda2506.
//
// Sda2506Bus draws two samples a step: bits_lsb_first() raises CE at the
// size before it, 8 samples a bit; ce_fall() lowers CE 2 samples in and takes
// 6; byte_out() takes 8 samples a bit, CLK rising at its start and falling 4
// samples in, then 8 of DATA low.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "memory_events.h"

namespace decode_test {
namespace {

constexpr uint16_t SDA = core::PROTOCOL_SDA2506;
using Sd = Sda2506Bus;

struct EventCase {
    const char* name;
    std::function<void(Samples&, std::vector<std::string>&)> make;
};

class Sda2506EventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P(Sda2506EventTable, AreWhatTheBusDid) {
    Samples s;
    std::vector<std::string> want;
    GetParam().make(s, want);
    EXPECT_EQ(event_lines(SDA, s), want);
    expect_chunking_invariant(SDA, s);
}

uint64_t at(const Sd& b) {
    return b.samples.size();
}

INSTANTIATE_TEST_SUITE_P(
    Sda2506, Sda2506EventTable,
    ::testing::Values(
        // The command while CE is high, the byte from the first CLK fall after
        // it to the sample before the CE rise its last bit is taken at.
        EventCase{"read",
                  [](Samples& s, std::vector<std::string>& want) {
                      Sd b;
                      const uint64_t command = at(b);
                      b.bits_lsb_first(0x65, 7).bits_lsb_first(0, 1);
                      const uint64_t fall = at(b) + 2;
                      b.ce_fall(false);
                      const uint64_t byte = at(b) + 4;
                      b.byte_out(0x37);
                      const uint64_t rise = at(b);
                      b.ce_rise();
                      s = b.samples;
                      want = {"command READ 65 address master " + span(command, fall - 1),
                              "read 65=37/8 memory slave " + span(byte, rise - 1), "memory map"};
                  }},
        // Erased, then written by a second CE fall without new clocks.
        EventCase{"erase_then_write_without_clocks",
                  [](Samples& s, std::vector<std::string>& want) {
                      Sd b;
                      const uint64_t erase = at(b);
                      b.bits_lsb_first(0x01, 8).bits_lsb_first(0x66, 7).bits_lsb_first(1, 1);
                      const uint64_t erase_end = at(b) + 1;
                      b.ce_fall(true).put(10);
                      const uint64_t write = at(b);
                      b.ce_rise();
                      const uint64_t write_end = at(b) + 1;
                      b.ce_fall(false).put(10);
                      s = b.samples;
                      want = {"erase 66 memory master " + span(erase, erase_end),
                              "write 66=01/8 memory master " + span(write, write_end),
                              "memory map"};
                  }},
        // The one-sample pulse on all lines real captures begin with, a read
        // CE cuts, and a write CE ends after 9 of its 16 bits (the bits that
        // came, the first in bit 0).
        EventCase{"pulse_cut_read_cut_write",
                  [](Samples& s, std::vector<std::string>& want) {
                      Sd b;
                      b.samples = {0x00, 0x07, 0x00, 0x00};
                      const uint64_t command = at(b);
                      b.bits_lsb_first(0x68, 7).bits_lsb_first(0, 1);
                      const uint64_t fall = at(b) + 2;
                      b.ce_fall(false);
                      const uint64_t byte = at(b) + 4;
                      b.byte_out(0x03, 3);  // the last bit read as DATA is before the CE rise: 0
                      const uint64_t write = at(b);
                      b.bits_lsb_first(0xAB, 8).bits_lsb_first(1, 1);
                      const uint64_t write_end = at(b) + 1;
                      b.ce_fall(false).put(4);
                      s = b.samples;
                      want = {"warning 'CE 1 bit' warnings - 1-1",
                              "command READ 68 address master " + span(command, fall - 1),
                              "read 68=3/3 memory slave " + span(byte, write - 1) + " cut",
                              "write 55=1AB/9 memory master " + span(write, write_end) + " cut",
                              "memory map"};
                  }}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// A byte the capture's end cuts is the log's ("READ 67 cut 2 bits", before
// the map); a CE period it cuts is after the map, which the log never showed.
TEST(Sda2506Events, WhatTheCaptureEndCuts) {
    Sd b;
    const uint64_t command = at(b);
    b.bits_lsb_first(0x67, 7).bits_lsb_first(0, 1);
    const uint64_t fall = at(b) + 2;
    b.ce_fall(false);
    const uint64_t byte = at(b) + 4;
    b.byte_out(0x03, 2);
    b.samples.resize(b.samples.size() - 8);  // not the DATA low after it
    const Samples read_cut = b.samples;
    EXPECT_EQ(
        event_lines(SDA, read_cut),
        (std::vector<std::string>{
            "command READ 67 address master " + span(command, fall - 1),
            "read 67=3/2 memory slave " + span(byte, read_cut.size() - 1) + " cut", "memory map"}));
    EXPECT_EQ(without_map(decoded(SDA, read_cut)), ";SDA2506 decoder\nREAD 67 cut 2 bits\n");
    expect_chunking_invariant(SDA, read_cut);

    const uint64_t period = at(b);
    b.bits_lsb_first(0x15, 5);
    EXPECT_EQ(events_only(event_lines(SDA, b.samples)).back(),
              "warning 'CE 5 bits' warnings - " + span(period, b.samples.size() - 1) + " cut");
    EXPECT_EQ(event_lines(SDA, b.samples).end()[-2], "memory map");
    EXPECT_EQ(without_map(decoded(SDA, b.samples)), ";SDA2506 decoder\nREAD 67 cut 2 bits\n");
}

TEST(Sda2506Events, AnyChunkingOfTheRecordingsAndTheScene) {
    expect_chunking_invariant(SDA, recording("sda2506_radio_start_locked.sr").samples);
    expect_chunking_invariant(SDA, recording("sda2506_radio_start_locked.bin", 1000000).samples);
    std::string error;
    expect_chunking_invariant(SDA, test_support::scene_samples("sda2506", 200000, error));
}

// sigrok's sda2506 and ours: the same reads (the address of "read: AA", then
// the byte), writes and erases in the same order; a byte read within one bit
// of sigrok's at both ends. By design:
// - sigrok holds the last byte read until a later clock edge, which may never
//   come: it may have one read fewer at the end;
// - our write or erase is its command, from the CE rise to the last sample
//   CE is high; sigrok's runs from the CE fall to the next CE rise (the
//   programming time): ours ends the sample before sigrok's begins;
// - our READ command begins at its CE rise, sigrok's "read" at its first
//   command bit, which in the radio's recording comes 0.5 s later (DATA
//   toggles with CE high and no clock); both end at the CE fall.
TEST(Sda2506Events, AreSigroksReadsWritesAndErases) {
    ASSERT_TRUE(sigrok_found()) << "sigrok-cli is not installed: scripts/install-deps installs it";
    const test_support::ScopedTempDir folder("kalvero-events-sda2506");
    struct Run {
        CrossCapture capture;
        std::string lines;  // sigrok's channels
    };
    Run runs[] = {{recording("sda2506_radio_start_locked.sr"), "clk=CLK:d=DATA:ce=CE"},
                  {scene_capture("sda2506", folder), "clk=0:d=1:ce=2"}};
    for (const Run& r : runs) {
        const CrossCapture& c = r.capture;
        SCOPED_TRACE(c.name);
        struct Item {
            std::string what;
            uint64_t start, end;
            uint64_t command_start = 0, command_end = 0;  // a read's command
        };
        std::vector<Item> theirs;
        const Annotation* command = nullptr;  // the "read" of the byte to come
        const std::vector<Annotation> found = sigrok_annotations(c, "-P sda2506:" + r.lines);
        for (const Annotation& a : found) {
            if (a.text.rfind("read: ", 0) == 0) {
                theirs.push_back({"READ " + a.text.substr(6), 0, 0});
                command = nullptr;
            } else if (a.text == "read" && !theirs.empty()) {
                command = &a;
            } else if (a.text.size() == 2 && command != nullptr) {
                theirs.back().what += "=" + a.text;
                theirs.back().start = a.start;
                theirs.back().end = a.end;
                theirs.back().command_start = command->start;
                theirs.back().command_end = command->end;
                command = nullptr;
            } else if (a.text.rfind("Write to ", 0) == 0) {
                theirs.push_back(
                    {"WRITE " + a.text.substr(9, 2) + "=" + a.text.substr(13, 2), a.start, a.end});
            } else if (a.text.rfind("Erase: ", 0) == 0) {
                theirs.push_back({"ERASE " + a.text.substr(7), a.start, a.end});
            }
        }
        // A read whose byte sigrok never gave (the last) is left out.
        if (!theirs.empty() && theirs.back().what.find('=') == std::string::npos &&
            theirs.back().what.rfind("READ", 0) == 0)
            theirs.pop_back();
        ASSERT_FALSE(theirs.empty());

        ToldEvents told;
        auto d = decode::make_event_decoder(SDA, told, {});
        d->feed(c.samples.data(), c.samples.size());
        d->finish();
        struct Our {
            std::string what;
            decode::Event event;
            decode::Event command;
        };
        std::vector<Our> ours;
        decode::Event read_command;
        char text[16];
        for (const decode::Event& e : told.events) {
            if (e.cut) continue;
            if (e.kind == decode::EventKind::command) read_command = e;
            if (e.kind == decode::EventKind::read)
                std::snprintf(text, sizeof text, "READ %02X=%02X", e.address,
                              static_cast<unsigned>(e.value));
            else if (e.kind == decode::EventKind::write)
                std::snprintf(text, sizeof text, "WRITE %02X=%02X", e.address,
                              static_cast<unsigned>(e.value));
            else if (e.kind == decode::EventKind::erase)
                std::snprintf(text, sizeof text, "ERASE %02X", e.address);
            else
                continue;
            ours.push_back({text, e, read_command});
        }
        ASSERT_GE(ours.size(), theirs.size());
        ASSERT_LE(ours.size(), theirs.size() + 1);
        size_t reads = 0, programs = 0;
        for (size_t i = 0; i < theirs.size(); ++i) {
            SCOPED_TRACE(theirs[i].what + " at " + std::to_string(theirs[i].start));
            ASSERT_EQ(ours[i].what, theirs[i].what);
            const decode::Event& e = ours[i].event;
            if (e.kind == decode::EventKind::read) {
                const uint64_t bit = (theirs[i].end - theirs[i].start + 7) / 8;
                EXPECT_LE(distance(e.start, theirs[i].start), bit);
                EXPECT_LE(distance(e.end, theirs[i].end), bit);
                EXPECT_LE(ours[i].command.start, theirs[i].command_start);
                EXPECT_LE(distance(ours[i].command.end, theirs[i].command_end), 1u);
                ++reads;
            } else {
                EXPECT_EQ(e.end + 1, theirs[i].start);
                ++programs;
            }
        }
        EXPECT_GT(reads, 0u);
        if (c.name.rfind("sim:", 0) == 0) {
            EXPECT_GT(programs, 0u);
        }
    }
}

}  // namespace
}  // namespace decode_test
