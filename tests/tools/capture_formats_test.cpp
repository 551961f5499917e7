// The capture formats' writers and readers as a stream: every format written
// in chunks of any size reads back as the same samples, the rows and members
// each writes, standard input known by its content, and a convert that runs
// out of room saying so and leaving nothing behind.
#include "core/capture_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/scene_samples.h"
#include "tool_dir.h"

namespace {

namespace fs = std::filesystem;
using tools_test::Bytes;
using tools_test::Ran;

// Checks the capture formats at two levels: in process, through core's streaming writers and its
// reader, and from outside, through kvtool run by a shell with sigrok-cli as a second judge.
// Samples are one byte each with a bit a channel; they come from a seeded generator, a simulated
// scene or a short literal, go through a file or standard input and output, and are compared with
// what went in. The fixture's two helpers carry the in-process round trip, and the kvtool tests
// first write their input into the test's folder. The last two tests put limits on the process and
// look at the exit status, the exact message and what is left on disk.
class CaptureFormats : public tools_test::ToolDir {
  public:
    // `samples` written with the streaming writer of `format`, `chunk` samples a call.
    bool write_file(const std::string& name, core::CaptureFormat format, const Bytes& samples,
                    size_t chunk, const core::WriteOptions& options, std::string& error) const {
        std::FILE* f = std::fopen(path(name).c_str(), "wb");
        if (f == nullptr) return false;
        const auto writer = core::make_capture_writer(format, f);
        bool ok = writer->begin(options, error);
        // `chunk` must not be 0, or the loop never moves on. With no samples, write is not called
        // at all, so begin and finish alone must make a file that reads back as empty.
        for (size_t at = 0; ok && at < samples.size(); at += chunk)
            ok = writer->write(samples.data() + at, std::min(chunk, samples.size() - at), error);
        ok = ok && writer->finish(error);
        // fclose stands first so that the file is closed even after a failed step. Its result
        // counts too, because buffered bytes may only meet an error there.
        return std::fclose(f) == 0 && ok;
    }
    Bytes read_file(const std::string& name, core::CaptureFormat format,
                    core::CaptureInfo& info) const {
        Bytes back;
        std::string error;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning Bytes can't do. After a failure the caller goes on with whatever is in `back`.
        EXPECT_TRUE(
            core::read_capture_samples(path(name), format, core::ReadOptions{}, info, back, error))
            << error;
        return back;
    }
};

// Runs of 1 to 40 equal samples, so that formats that store changes see both short and long steady
// stretches. The fixed seed makes a failure repeatable, and `mask` keeps bits above the capture's
// channels at 0.
Bytes random_runs(size_t count, unsigned mask, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b;
    while (b.size() < count) b.insert(b.end(), 1 + gen() % 40, static_cast<uint8_t>(gen() & mask));
    // The last run may overshoot by up to 39 samples; this cuts it to exactly `count`.
    b.resize(count);
    return b;
}

constexpr core::CaptureFormat EVERY_FORMAT[] = {core::CaptureFormat::raw, core::CaptureFormat::vcd,
                                                core::CaptureFormat::sr, core::CaptureFormat::csv};

TEST_F(CaptureFormats, EveryWriterInChunksOfAnySizeReadsBackTheSameSamples) {
    struct Capture {
        const char* name;
        Bytes samples;
        unsigned channels;
    };
    // Each mask fits its channel count, since a bit without a named channel could not be expected
    // back. The long capture has 9437201 samples: two members of 4194304 and a third of 1048593.
    const std::vector<Capture> captures = {
        {"empty", {}, 4},
        {"one", {0x0A}, 4},
        {"changes_at_the_end", {0, 0, 0, 1}, 4},
        {"no_change", Bytes(1000, 5), 4},
        {"runs", random_runs(70000, 0x0F, 3), 4},
        {"eight_channels", random_runs(5000, 0xFF, 4), 8},
        // Over sigrok's 4 MiB a member: logic-1-1, logic-1-2, logic-1-3.
        {"three_members", random_runs((9u << 20) + 17, 0x0F, 5), 4},
    };
    for (const Capture& c : captures) {
        core::WriteOptions options;
        options.rate_hz = 2000000;
        options.channel_names.assign({"A", "B", "C", "D", "E", "F", "G", "H"});
        // Cuts the eight names to the capture's channels: 4 leaves A to D, 8 keeps them all.
        options.channel_names.resize(c.channels);
        for (core::CaptureFormat format : EVERY_FORMAT) {
            for (bool every : {false, true}) {
                // Only CSV is run in both row modes; the other formats run once, with every_sample
                // off.
                if (every && format != core::CaptureFormat::csv) continue;
                // The long one is for the members of a session; CSV takes long to write.
                if (c.samples.size() > 100000 && format == core::CaptureFormat::csv) continue;
                options.every_sample = every;
                // Declared inside the row mode loop, so CSV with a row a change is never compared
                // with CSV with every sample.
                std::string whole_text;
                for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 30}) {
                    // The long capture skips the small chunks, which would take millions of calls.
                    // At 4096 it takes 2305 calls, the last of 17 samples, and a member's end
                    // falls between calls (4194304 is 1024 x 4096); at 1 << 30 one call spans all
                    // three members.
                    if (chunk < 4096 && c.samples.size() > 100000) continue;
                    SCOPED_TRACE(std::string(c.name) + " as " + core::format_text(format) +
                                 (every ? " every" : "") + " in chunks of " +
                                 std::to_string(chunk));
                    std::string error;
                    ASSERT_TRUE(write_file("out", format, c.samples, chunk, options, error))
                        << error;
                    core::CaptureInfo info;
                    const Bytes back = read_file("out", format, info);
                    // Compared as a bool, so a mismatch reports the size instead of printing the
                    // samples.
                    EXPECT_TRUE(back == c.samples) << back.size() << " samples back";
                    if (format == core::CaptureFormat::vcd || format == core::CaptureFormat::sr) {
                        EXPECT_EQ(info.rate_hz, 2000000u);
                    }
                    if (format != core::CaptureFormat::raw) {
                        EXPECT_EQ(info.channel_names, options.channel_names);
                    }
                    // The text formats come out the same however the samples came.
                    const std::string text = read_text(path("out"));
                    // A session is held to its samples, rate and names only, not to equal bytes
                    // for every chunk size.
                    if (format == core::CaptureFormat::sr) continue;
                    if (whole_text.empty()) whole_text = text;
                    EXPECT_EQ(text, whole_text);
                }
            }
        }
    }
}

TEST_F(CaptureFormats, CsvHasARowAChangeAndTheLastSampleOrEverySample) {
    const Bytes samples = {1, 1, 2, 2, 2, 3};
    const Bytes ends_steady = {1, 1, 2, 2, 2};
    struct Case {
        const Bytes* samples;
        bool every;
        const char* text;
    };
    // Bit 0 is A, so 1 gives 1,0,0,0 and 3 gives 1,1,0,0. In the second case nothing changes after
    // sample 2, yet row 4 is there: without it the capture's length of 5 would be lost. Writing
    // one sample a call means the writer can't tell which is the last until finish.
    for (const Case& c :
         {Case{&samples, false, "sample,A,B,C,D\n0,1,0,0,0\n2,0,1,0,0\n5,1,1,0,0\n"},
          Case{&ends_steady, false, "sample,A,B,C,D\n0,1,0,0,0\n2,0,1,0,0\n4,0,1,0,0\n"},
          Case{&ends_steady, true,
               "sample,A,B,C,D\n0,1,0,0,0\n1,1,0,0,0\n2,0,1,0,0\n3,0,1,0,0\n4,0,1,0,0\n"}}) {
        core::WriteOptions options;
        options.every_sample = c.every;
        options.channel_names.clear();  // A-D
        std::string error;
        ASSERT_TRUE(write_file("out.csv", core::CaptureFormat::csv, *c.samples, 1, options, error));
        EXPECT_EQ(read_text(path("out.csv")), c.text);
    }
}

TEST_F(CaptureFormats, SigrokReadsEveryMemberOfALongSession) {
    const Bytes samples = random_runs((9u << 20) + 17, 0x0F, 9);
    write_bytes("in.bin", samples);
    ASSERT_EQ(kvtool("convert --rate 1000000 in.bin ours.sr").status, 0);
    const Ran show = sh("sigrok-cli -i ours.sr --show");
    ASSERT_EQ(show.status, 0) << show.err;
    // The full count shows that all three members were read; the first alone would give 4194304.
    EXPECT_NE(show.out.find("Logic sample count: " + std::to_string(samples.size())),
              std::string::npos)
        << show.out;
    const Ran vcd = sh("sigrok-cli -i ours.sr -O vcd -o theirs.vcd");
    ASSERT_EQ(vcd.status, 0) << vcd.err;
    const Ran back = kvtool("convert theirs.vcd back.bin");
    ASSERT_EQ(back.status, 0) << back.err;
    // Their VCD ends at its last change: the samples after it are that level.
    Bytes b = read_bytes("back.bin");
    ASSERT_FALSE(b.empty());
    // Must come before the resize, which would otherwise cut off surplus samples and hide them.
    // The check for empty is needed as well, because back() has no value to give on an empty
    // vector.
    ASSERT_LE(b.size(), samples.size());
    b.resize(samples.size(), b.back());
    EXPECT_TRUE(b == samples);
}

TEST_F(CaptureFormats, ASessionGoesToStandardOutputToo) {
    const Bytes samples = random_runs(100000, 0x0F, 11);
    write_bytes("in.bin", samples);
    // Standard output has no extension to tell the format, so --to names it.
    const Ran r = kvtool("convert --to sr in.bin - > piped.sr");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(kvtool("convert piped.sr back.bin").status, 0);
    EXPECT_TRUE(read_bytes("back.bin") == samples);
    EXPECT_EQ(sh("sigrok-cli -i piped.sr --show").status, 0);
}

TEST_F(CaptureFormats, StandardInputIsKnownByItsContent) {
    std::string error;
    const Bytes samples = test_support::scene_samples("i2c", 300000, error);
    ASSERT_EQ(error, "");
    write_bytes("cap.bin", samples);
    const Ran raw = kvtool("decode -p 24c02 cap.bin");
    ASSERT_EQ(raw.status, 0) << raw.err;
    // Makes sure the reference holds a real decoded read; otherwise the comparisons below could
    // pass on two equally empty outputs.
    ASSERT_NE(raw.out.find(" R 24=A5"), std::string::npos) << raw.out;
    for (const char* ext : {"vcd", "sr", "csv"}) {
        SCOPED_TRACE(ext);
        const std::string file = std::string("cap.") + ext;
        ASSERT_EQ(kvtool("convert cap.bin " + file).status, 0);
        // A CSV is known by its name only: standard input needs --from.
        const std::string from = std::string(ext) == "csv" ? "--from csv " : "";
        const Ran piped =
            sh("cat " + file + " | " + KVTOOL_PROGRAM + " decode -p 24c02 " + from + "-");
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, raw.out);
        // The same bytes again, now from a file as standard input instead of a pipe; unlike a
        // pipe, a file can be seeked, so both ways in are covered.
        const Ran redirected = kvtool("decode -p 24c02 " + from + "-", path(file).string());
        EXPECT_EQ(redirected.out, raw.out);
        const Ran info = kvtool("info " + from + "-", path(file).string());
        EXPECT_EQ(info.out, kvtool("info " + file).out);
    }
    // Raw bytes that look like a VCD are still raw when asked for.
    write_text("looks.bin", "$var ");
    // The text is five bytes, and raw takes one sample a byte, hence 5 samples.
    const Ran asked = kvtool("info --from raw -", path("looks.bin").string());
    EXPECT_NE(asked.out.find("samples: 5\n"), std::string::npos) << asked.out << asked.err;
    // A damaged session on standard input: a clear error.
    write_text("bad.sr", "PK\x03\x04 not a zip");
    // The first four bytes are a zip entry's signature, so the input is taken for a session and
    // then fails as one. The message calls the input `-`, as it was given.
    const Ran bad = kvtool("info -", path("bad.sr").string());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("-: not a readable sigrok session"), std::string::npos) << bad.err;
}

TEST_F(CaptureFormats, AFullDiskIsNamedAndLeavesNothingHalfWritten) {
    write_bytes("in.bin", random_runs(2000000, 0x0F, 13));
    for (const char* ext : {"bin", "vcd", "sr", "csv"}) {
        SCOPED_TRACE(ext);
        const std::string out = std::string("out.") + ext;
        // An older file under the output's name, which must survive the failed convert unchanged.
        write_text(out, "old");
        // 64 blocks of 512 bytes: the output outgrows them.
        const Ran r = sh("ulimit -f 64; " + std::string(KVTOOL_PROGRAM) +
                         " convert --every --rate 1000000 in.bin " + out);
        // Passing the file size limit also raises SIGXFSZ, which by default kills the process;
        // status 1 with a message shows that the program outlived it and saw the write fail.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kvtool: " + out + ": write error (File too large)\n");
        EXPECT_EQ(read_text(path(out)), "old");
        // Looks through the whole folder for leftover working files, whose names would contain
        // `.kvtool-`.
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_EQ(e.path().filename().string().find(".kvtool-"), std::string::npos) << e.path();
    }
    // Standard output on a full device.
    const Ran full = kvtool("convert --to vcd --rate 1000000 in.bin - > /dev/full");
    // /dev/full refuses every write with ENOSPC, so this needs no limit and has no earlier file to
    // keep.
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "kvtool: standard output: write error (No space left on device)\n");
}

TEST_F(CaptureFormats, RunningOutOfMemoryIsOneLineAndExit1) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any small ulimit -v";
#endif
    // The widest picture of eight strips is 25 MB of pixels: with the program
    // itself it does not fit in 30 MB.
    write_bytes("in.bin", Bytes(32751, 0x55));
    // ulimit -v counts in KiB and binds the shell that sets it and its children, not the test
    // itself.
    const Ran r = sh("ulimit -v 30000; " + std::string(KVTOOL_PROGRAM) +
                     " render --channels 8 in.bin out.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kvtool: out of memory\n");
    // The failure must not leave an empty or partial picture behind.
    EXPECT_FALSE(fs::exists(path("out.png")));
}

}  // namespace
