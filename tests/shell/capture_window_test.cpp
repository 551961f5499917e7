// The window over a capture longer than the buffer (core/capture_window.h):
// every window read equals the file's samples at its offset, the window
// stays inside the capture, another format is read through its raw copy,
// and a file that changed underneath is not read at all.
#include "core/capture_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "shell/window_commands.h"

namespace {

namespace fs = std::filesystem;
using core::WINDOW_SAMPLES;

std::vector<uint8_t> pattern(size_t count) {
    std::vector<uint8_t> samples(count);
    // Changes every sample and differs from window to window: a window read at
    // the wrong offset cannot look right.
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<uint8_t>((i * 7 + i / 1000) & 0x0F);
    return samples;
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

int open_read(const fs::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

class LongCapture : public ::testing::Test {
  protected:
    void TearDown() override { core::window_close(); }
    test_support::ScopedTempDir dir;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(WINDOW_SAMPLES, 0xEE);
};

// Window by window over the whole file, a page (45000) at a time: each one the
// file's 60000 samples from where it stands, the last ending with the file.
TEST_F(LongCapture, EveryWindowIsTheFilesSamplesAtItsOffset) {
    const std::vector<uint8_t> file = pattern(1000003);
    write_bytes(dir.path() / "long.bin", file);
    const int fd = open_read(dir.path() / "long.bin");
    ASSERT_TRUE(core::window_open_raw(fd, (dir.path() / "long.bin").string(), buffer.data()));
    EXPECT_EQ(core::capture_window.total, file.size());
    uint64_t start = 0, windows = 0;
    for (;;) {
        SCOPED_TRACE(start);
        ASSERT_EQ(core::window_read(start, buffer.data()), core::WindowRead::read);
        const uint64_t at = core::capture_window.start;
        ASSERT_EQ(at, std::min<uint64_t>(start, file.size() - WINDOW_SAMPLES));
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), file.begin() + static_cast<long>(at)));
        ++windows;
        if (at + WINDOW_SAMPLES == file.size()) break;
        start += core::WINDOW_STEP;
    }
    EXPECT_EQ(windows, 22u);  // 0, 45000, ..., 900000, then the last at 940003
}

TEST_F(LongCapture, TheWindowStaysInsideTheCapture) {
    core::capture_window.total = 200000;  // what the bounds follow; nothing is read
    struct Case {
        uint64_t asked, within, centred;
    };
    for (const Case c :
         {Case{0, 0, 0}, Case{29999, 29999, 0}, Case{30000, 30000, 0}, Case{100000, 100000, 70000},
          Case{140000, 140000, 110000}, Case{140001, 140000, 110001}, Case{170000, 140000, 140000},
          Case{UINT64_MAX, 140000, 140000}}) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(core::window_start_within(c.asked), c.within);
        EXPECT_EQ(core::window_start_centred(c.asked), c.centred);
    }
    core::capture_window = core::CaptureWindow{};
}

// Shrunk, removed, replaced by another file, rewritten in place: the window
// does not move, nothing is read into the buffer, and a read never reaches
// past the end the file has now.
TEST_F(LongCapture, AFileThatChangedIsNotRead) {
    const std::vector<uint8_t> file = pattern(200000);
    enum class Change { shrink, remove, replace, rewrite };
    for (const Change change : {Change::shrink, Change::remove, Change::replace, Change::rewrite}) {
        SCOPED_TRACE(static_cast<int>(change));
        const fs::path path = dir.path() / "capture.bin";
        write_bytes(path, file);
        ASSERT_TRUE(core::window_open_raw(open_read(path), path.string(), buffer.data()));
        const std::vector<uint8_t> shown = buffer;
        switch (change) {
            case Change::shrink:
                fs::resize_file(path, 100000);
                break;
            case Change::remove:
                fs::remove(path);
                break;
            case Change::replace:
                write_bytes(dir.path() / "other.bin", pattern(300000));
                fs::rename(dir.path() / "other.bin", path);
                break;
            case Change::rewrite: {
                std::vector<uint8_t> other = file;
                other[150000] ^= 1;
                // A new time stamp, however fast the host writes.
                write_bytes(path, other);
                fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
                break;
            }
        }
        EXPECT_EQ(core::window_read(140000, buffer.data()), core::WindowRead::changed);
        EXPECT_EQ(buffer, shown);
        EXPECT_EQ(core::capture_window.start, 0u);
        core::window_close();
        fs::remove(path);
    }
}

// A VCD longer than the buffer: its first window in memory, the rest of it in
// the raw copy, each window the samples the VCD holds. A short one opens no
// window, and closes none.
TEST_F(LongCapture, AnotherFormatIsReadThroughItsRawCopy) {
    const std::vector<uint8_t> samples = pattern(250000);
    std::string error;
    core::WriteOptions options;
    options.rate_hz = 2000000;
    const fs::path vcd = dir.path() / "long.vcd";
    ASSERT_TRUE(
        core::write_capture(vcd.string(), core::CaptureFormat::vcd, samples, options, error))
        << error;
    std::vector<uint8_t> head;
    core::CaptureInfo info;
    bool opened = false;
    uint64_t reported = 0;
    ASSERT_TRUE(core::read_capture_window(
        vcd.string(), core::CaptureFormat::vcd, {}, info, head, WINDOW_SAMPLES,
        [&](uint64_t n) { reported = n; }, opened, error))
        << error;
    EXPECT_TRUE(opened);
    EXPECT_EQ(reported, samples.size());
    EXPECT_EQ(core::capture_window.total, samples.size());
    EXPECT_EQ(core::capture_window.rate_hz, 2000000u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), samples.begin()));
    ASSERT_EQ(head.size(), WINDOW_SAMPLES);
    // The copy is nobody else's: the VCD itself may go.
    fs::remove(vcd);
    for (const uint64_t start : {uint64_t{45000}, uint64_t{135000}, uint64_t{190000}}) {
        SCOPED_TRACE(start);
        ASSERT_EQ(core::window_read(start, buffer.data()), core::WindowRead::read);
        EXPECT_TRUE(
            std::equal(buffer.begin(), buffer.end(), samples.begin() + static_cast<long>(start)));
    }

    const fs::path short_vcd = dir.path() / "short.vcd";
    ASSERT_TRUE(core::write_capture(short_vcd.string(), core::CaptureFormat::vcd,
                                    pattern(WINDOW_SAMPLES), options, error));
    ASSERT_TRUE(core::read_capture_window(short_vcd.string(), core::CaptureFormat::vcd, {}, info,
                                          head, WINDOW_SAMPLES, nullptr, opened, error));
    EXPECT_FALSE(opened);
    EXPECT_EQ(head, pattern(WINDOW_SAMPLES));
    EXPECT_EQ(core::capture_window.total, samples.size());  // the long one is still open
}

// A sigrok session of several members (sigrok's 4 MiB each, inflated side by
// side): its raw copy holds every sample in its place, window by window to
// the last, and kvtool's reading of the same file gives the same samples.
TEST_F(LongCapture, ASessionOfManyMembersIsEveryWindowOfItsSamples) {
    const std::vector<uint8_t> samples = pattern((9u << 20) + 12345);
    std::string error;
    core::WriteOptions options;
    options.rate_hz = 24000000;
    const fs::path sr = dir.path() / "long.sr";
    ASSERT_TRUE(core::write_capture(sr.string(), core::CaptureFormat::sr, samples, options, error))
        << error;
    std::vector<uint8_t> head;
    core::CaptureInfo info;
    bool opened = false;
    ASSERT_TRUE(core::read_capture_window(sr.string(), core::CaptureFormat::sr, {}, info, head,
                                          WINDOW_SAMPLES, nullptr, opened, error))
        << error;
    ASSERT_TRUE(opened);
    EXPECT_EQ(core::capture_window.total, samples.size());
    EXPECT_EQ(core::capture_window.rate_hz, 24000000u);
    ASSERT_TRUE(std::equal(head.begin(), head.end(), samples.begin()));
    for (uint64_t start = 0;; start += core::WINDOW_STEP) {
        SCOPED_TRACE(start);
        ASSERT_EQ(core::window_read(start, buffer.data()), core::WindowRead::read);
        const uint64_t at = core::capture_window.start;
        ASSERT_TRUE(
            std::equal(buffer.begin(), buffer.end(), samples.begin() + static_cast<long>(at)));
        if (at + WINDOW_SAMPLES == samples.size()) break;
    }
    std::vector<uint8_t> read;
    ASSERT_TRUE(core::read_capture_samples(sr.string(), core::CaptureFormat::sr, {}, info, read,
                                           error, SIZE_MAX))
        << error;
    EXPECT_TRUE(read == samples);
}

// A byte changed inside the second member's packed data: the reading names
// that member, and no capture is opened from what came before it.
TEST_F(LongCapture, ADamagedMemberOfASessionOpensNothing) {
    const std::vector<uint8_t> samples = pattern((9u << 20) + 12345);
    std::string error;
    const fs::path sr = dir.path() / "damaged.sr";
    ASSERT_TRUE(core::write_capture(sr.string(), core::CaptureFormat::sr, samples, {}, error));
    std::string bytes;
    {
        std::ifstream in(sr, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t member = bytes.find("logic-1-2");
    ASSERT_NE(member, std::string::npos);
    bytes[member + 2000] = static_cast<char>(bytes[member + 2000] ^ 0x10);
    {
        std::ofstream out(sr, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> head;
    core::CaptureInfo info;
    bool opened = true;
    EXPECT_FALSE(core::read_capture_window(sr.string(), core::CaptureFormat::sr, {}, info, head,
                                           WINDOW_SAMPLES, nullptr, opened, error));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(core::window_is_open());
    EXPECT_TRUE(head.empty());
    EXPECT_NE(error.find("logic-1-2 is damaged"), std::string::npos) << error;
}

// What "Перейти" takes: a sample number, or a time at a known rate.
TEST(GoTo, TakesASampleNumberOrATime) {
    struct Case {
        const char* text;
        uint64_t rate_hz;
        bool taken;
        uint64_t sample;
    };
    for (const Case c : {Case{"150000", 0, true, 150000}, Case{" 150k ", 0, true, 150000},
                         Case{"2M", 1000000, true, 2000000}, Case{"12ms", 0, false, 0},
                         Case{"12ms", 1000000, true, 12000}, Case{"12,5 мс", 1000000, true, 12500},
                         Case{"1.5s", 8000000, true, 12000000}, Case{"40 мкс", 8000000, true, 320},
                         Case{"250ns", 8000000, true, 2}, Case{"3 с", 1000, true, 3000},
                         Case{"", 1000000, false, 0}, Case{"мс", 1000000, false, 0},
                         Case{"1,2,3 мс", 1000000, false, 0}, Case{"-5", 1000000, false, 0},
                         Case{"12 km", 1000000, false, 0}}) {
        SCOPED_TRACE(c.text);
        uint64_t sample = 0;
        EXPECT_EQ(shell::parse_go_to(c.text, c.rate_hz, sample), c.taken);
        if (c.taken) {
            EXPECT_EQ(sample, c.sample);
        }
    }
}

}  // namespace
