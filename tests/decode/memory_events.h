#pragma once
// What the event tests of the memory decoders (93C46, SDA2506, CXK101X)
// share: a protocol's events over a capture fed in chunks, each event as one
// line of text to compare, a recording or a scene for sigrok-cli and for us,
// and sigrok-cli's annotations with their samples.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bus_builders.h"
#include "core/capture_formats.h"
#include "decode/event.h"
#include "decode/protocol_table.h"
#include "sigrok_cli.h"
#include "tests/support/scene_samples.h"
#include "tests/support/temp_dir.h"

namespace decode_test {

// "read 05=1234/16 memory slave 406-526", "command EWEN address master 8-83 cut",
// "warning 'short 1 bit' warnings - 10-41": kind, text, address, value with
// its bits, row, direction, first and last sample, and whether it was cut.
inline std::string event_text(const decode::Event& e) {
    std::string s(decode::event_kind_name(e.kind));
    if (!e.text.empty()) {
        const bool spaced = e.text.find(' ') != std::string_view::npos;
        s += spaced ? " '" + std::string(e.text) + "'" : " " + std::string(e.text);
    }
    char text[48];
    if (e.has_address()) {
        std::snprintf(text, sizeof text, " %02X", e.address);
        s += text;
    }
    if (e.has_value()) {
        std::snprintf(text, sizeof text, "%s%0*llX/%u", e.has_address() ? "=" : " ",
                      (e.value_bits + 3) / 4, static_cast<unsigned long long>(e.value),
                      static_cast<unsigned>(e.value_bits));
        s += text;
    }
    const std::string_view direction = decode::direction_name(e.direction);
    s += " " + std::string(decode::event_row_name(e.row)) + " " +
         (direction.empty() ? std::string("-") : std::string(direction));
    s += " " + std::to_string(e.start) + "-" + std::to_string(e.end);
    if (e.cut) s += " cut";
    return s;
}

// The events of `protocol` over `samples` fed `chunk` samples at a time
// (0: whole), and what it said besides them (its memory map) in `told`.
class ToldEvents final : public decode::EventSink {
  public:
    void event(const decode::Event& e) override {
        EXPECT_LE(e.start, e.end) << event_text(e);
        lines.push_back(event_text(e));
        events.push_back(e);
        events.back().text = {};
        events.back().bytes = {};
    }
    void memory_map(const decode::MemoryMap&, unsigned, std::string_view) override {
        lines.push_back("memory map");
    }
    std::vector<std::string> lines;     // each event's text, and "memory map" where it came
    std::vector<decode::Event> events;  // without their text and bytes
};

inline std::vector<std::string> event_lines(uint16_t protocol, const Samples& samples,
                                            size_t chunk = 0) {
    ToldEvents told;
    std::unique_ptr<decode::Decoder> d = decode::make_event_decoder(protocol, told, {});
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return {};
    const size_t step = chunk == 0 ? samples.size() : chunk;
    for (size_t i = 0; i < samples.size(); i += step)
        d->feed(samples.data() + i, std::min(step, samples.size() - i));
    d->finish();
    return told.lines;
}

// The events alone (the map left out).
inline std::vector<std::string> events_only(std::vector<std::string> lines) {
    std::erase(lines, "memory map");
    return lines;
}

inline std::string span(uint64_t start, uint64_t end) {
    return std::to_string(start) + "-" + std::to_string(end);
}

// Any chunking gives the same events, in time order of their starts.
inline void expect_chunking_invariant(uint16_t protocol, const Samples& samples) {
    const std::vector<std::string> whole = event_lines(protocol, samples);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        EXPECT_EQ(event_lines(protocol, samples, chunk), whole);
    }
    ToldEvents told;
    std::unique_ptr<decode::Decoder> d = decode::make_event_decoder(protocol, told, {});
    d->feed(samples.data(), samples.size());
    d->finish();
    for (size_t i = 1; i < told.events.size(); ++i)
        EXPECT_LE(told.events[i - 1].start, told.events[i].start) << told.lines[i];
}

// A capture for sigrok-cli and for us: the file sigrok reads, the samples we
// decode (the same samples, so the sample numbers agree).
struct CrossCapture {
    std::string name;
    std::string sigrok_input;  // "-i FILE" with its format where it needs one
    Samples samples;
    uint64_t rate = 0;
};

inline std::filesystem::path capture_path(const std::string& file) {
    return std::filesystem::path(LA_SOURCE_DIR) / "tests" / "captures" / file;
}

// A recording of tests/captures: a .sr by its own rate, a raw .bin at `rate`.
inline CrossCapture recording(const std::string& file, uint64_t rate = 0) {
    CrossCapture c;
    c.name = file;
    const std::string path = capture_path(file).string();
    if (rate != 0) {
        c.sigrok_input =
            "-I binary:numchannels=4:samplerate=" + std::to_string(rate) + " -i " + path;
        std::ifstream in(path, std::ios::binary);
        c.samples.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        c.rate = rate;
    } else {
        c.sigrok_input = "-i " + path;
        core::CaptureInfo info;
        std::string error;
        EXPECT_TRUE(
            core::read_capture_samples(path, core::CaptureFormat::sr, {}, info, c.samples, error))
            << error;
        c.rate = info.rate_hz;
    }
    EXPECT_FALSE(c.samples.empty()) << path;
    return c;
}

// A scene at one sample a microsecond, written as a binary file in `folder`.
inline CrossCapture scene_capture(const std::string& scene_text,
                                  const test_support::ScopedTempDir& folder,
                                  size_t count = 200000) {
    CrossCapture c;
    std::string error;
    c.name = "sim:" + scene_text;
    c.samples = test_support::scene_samples(scene_text, count, error);
    EXPECT_EQ(error, "");
    c.rate = 1000000;
    const std::filesystem::path file = folder / (scene_text + ".bin");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.samples.data()),
               static_cast<std::streamsize>(c.samples.size()));
    c.sigrok_input = "-I binary:numchannels=4:samplerate=1000000 -i " + file.string();
    return c;
}

inline std::vector<Annotation> sigrok_annotations(const CrossCapture& c,
                                                  const std::string& decoders) {
    const std::string out =
        sigrok(c.sigrok_input + " " + decoders + " --protocol-decoder-samplenum");
    const std::vector<Annotation> found = annotations(out);
    EXPECT_FALSE(found.empty()) << out;
    return found;
}

inline uint64_t distance(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

inline bool sigrok_found() {
    return std::system("command -v sigrok-cli >/dev/null 2>&1") == 0;
}

}  // namespace decode_test
