// kvtool record --until as a user runs it on the simulated I2C bus in virtual
// time, where the same recording gives the same samples every time: the
// window of the first match is exactly --pre samples before it and --post
// after it, equal to the scene's; --every-match gives a file for each window
// (merged where they overlap, as computed here from the decoder's events),
// --max-files keeps the newest, --log's lines are kvtool decode's of the
// same traffic; no match is exit 1; each bad option one line; a disk that
// fills and the stop signals leave every file before whole.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tool_dir.h"

namespace tools_test {
namespace {

constexpr uint64_t SCENE_SAMPLES = 2000000;

struct Found {
    uint64_t start = 0, end = 0;
    std::string kind, direction;
};

// A window of samples, [first, end).
struct Span {
    uint64_t first = 0, end = 0;
};

class RecordUntil : public ToolDir {
  protected:
    void SetUp() override {
        ToolDir::SetUp();
        // The whole scene, recorded as the windows' recordings record it.
        ASSERT_EQ(record("--samples " + std::to_string(SCENE_SAMPLES) + " whole.bin").status, 0);
        whole_ = read_bytes("whole.bin");
        ASSERT_EQ(whole_.size(), SCENE_SAMPLES);
        const Ran csv = kvtool("decode --to csv whole.bin");
        ASSERT_EQ(csv.status, 0) << csv.err;
        std::istringstream lines(csv.out);
        std::string line;
        std::getline(lines, line);  // the header
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::stringstream row(line);
            for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
            ASSERT_GE(fields.size(), 7u) << line;
            events_.push_back(
                {std::stoull(fields[0]), std::stoull(fields[1]), fields[5], fields[6]});
        }
    }
    // `kvtool record --port sim:i2c ARGS` in virtual time.
    Ran record(const std::string& arguments, const std::string& wrapper = "") const {
        return sh(wrapper +
                  " env -u XDG_CONFIG_HOME LA_CLOCK=virtual HOME=" + path("home").string() + " " +
                  KVTOOL_PROGRAM + " record --port sim:i2c " + arguments);
    }
    std::vector<Found> naks(const std::string& direction = "") const {
        std::vector<Found> found;
        for (const Found& e : events_)
            if (e.kind == "nak" && (direction.empty() || e.direction == direction))
                found.push_back(e);
        return found;
    }
    // The windows of `matches` with `pre` and `post`, merged where they
    // overlap, within the recording.
    static std::vector<Span> windows_of(const std::vector<Found>& matches, uint64_t pre,
                                        uint64_t post) {
        std::vector<Span> spans;
        for (const Found& m : matches) {
            const Span w{m.start > pre ? m.start - pre : 0,
                         std::min<uint64_t>(m.end + post + 1, SCENE_SAMPLES)};
            if (!spans.empty() && w.first < spans.back().end)
                spans.back().end = std::max(spans.back().end, w.end);
            else
                spans.push_back(w);
        }
        return spans;
    }
    Bytes scene(const Span& w) const {
        return Bytes(whole_.begin() + static_cast<std::ptrdiff_t>(w.first),
                     whole_.begin() + static_cast<std::ptrdiff_t>(w.end));
    }
    // A capture read back as raw samples.
    Bytes samples_of(const std::string& name) const {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".bin") return read_bytes(name);
        const Ran r = kvtool("convert " + name + " back.bin");
        EXPECT_EQ(r.status, 0) << r.err;
        Bytes back = read_bytes("back.bin");
        fs::remove(path("back.bin"));
        return back;
    }
    std::vector<std::string> names_starting(const std::string& start,
                                            const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind(start, 0) == 0)
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Bytes whole_;
    std::vector<Found> events_;
};

std::string numbered(const std::string& stem, size_t n, const std::string& extension) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "-%04zu", n);
    return stem + digits + extension;
}

TEST_F(RecordUntil, TheFirstMatchsWindowIsPreMatchPostAsTheSceneSentIt) {
    struct Case {
        const char* expression;
        const char* direction;  // of the first nak it must find
        uint64_t pre, post;
        const char* out;
    };
    const Case cases[] = {
        {"nak slave", "slave", 1000, 500, "one.bin"},
        {"nak master", "master", 2500, 3000, "one.sr"},
        {"nak", "", 0, 0, "one.vcd"},
        // More --pre than the recording had before the match: from sample 0.
        {"nak", "", 100000, 10, "one.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression + std::string(" ") + c.out);
        const std::vector<Found> found = naks(c.direction);
        ASSERT_FALSE(found.empty());
        const Ran r =
            record("--samples 2M --until '" + std::string(c.expression) + "' --pre " +
                   std::to_string(c.pre) + " --post " + std::to_string(c.post) + " " + c.out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Found& m = found[0];
        const Span w{m.start > c.pre ? m.start - c.pre : 0, m.end + c.post + 1};
        EXPECT_EQ(samples_of(c.out), scene(w));
        if (std::string(c.out) == "one.sr") {
            EXPECT_NE(kvtool("info one.sr").out.find("rate: 1 MHz"), std::string::npos);
        }
        fs::remove(path(c.out));
    }
}

// Every match's window in a file of its own, those that overlap in one, and
// the session's log line for line kvtool decode's of the same samples.
TEST_F(RecordUntil, EveryMatchAFileWindowsThatOverlapOneAndTheLogIsTheDecodersLog) {
    struct Case {
        uint64_t pre, post;
        const char* extension;
    };
    const std::vector<Found> found = naks();
    ASSERT_EQ(found.size(), 100u);
    for (const Case& c : {Case{1000, 500, ".bin"}, Case{9000, 4000, ".sr"}}) {
        SCOPED_TRACE(c.extension);
        fs::remove_all(path("run"));
        fs::create_directory(path("run"));
        const std::vector<Span> expected = windows_of(found, c.pre, c.post);
        const Ran r = record("--samples 2M --until nak --every-match --pre " +
                             std::to_string(c.pre) + " --post " + std::to_string(c.post) +
                             " --log run/session.log run/t" + c.extension);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "kvtool: 100 matches in " + std::to_string(expected.size()) +
                             (expected.size() == 1 ? " file\n" : " files\n"));
        const std::vector<std::string> files = names_starting("t-", path("run"));
        ASSERT_EQ(files.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(files[i], numbered("t", i + 1, c.extension));
            EXPECT_EQ(samples_of("run/" + files[i]), scene(expected[i])) << files[i];
        }
        // The log: "SAMPLE TIME LINE", "- TIME LINE" for a line of no event;
        // without the time, decode --samples's lines.
        const std::regex line_form(R"(^(\d+|-) \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (.*)$)");
        std::istringstream log(read_text(path("run/session.log")));
        std::string line, without_time;
        size_t lines = 0;
        while (std::getline(log, line)) {
            std::smatch parts;
            ASSERT_TRUE(std::regex_match(line, parts, line_form)) << line;
            without_time += (parts[1] == "-" ? "" : parts[1].str() + " ") + parts[2].str() + "\n";
            ++lines;
        }
        EXPECT_GT(lines, 900u);
        EXPECT_EQ(without_time, kvtool("decode --samples whole.bin").out);
    }
    fs::remove_all(path("run"));
}

// The logger runs in constant memory: ten times the samples, matches, files
// and log lines in about the same peak (time(1)'s, in kB).
TEST_F(RecordUntil, TheLoggerRunsInConstantMemory) {
    const auto peak_of = [](const Ran& r) {
        const size_t at = r.err.find("peak ");
        return at == std::string::npos ? -1L : std::stol(r.err.substr(at + 5));
    };
    const std::string timed = "/usr/bin/time -f 'peak %M kB'";
    const std::string logger =
        "--until nak --every-match --pre 1000 --post 500 --max-files 5 --log session.log t.bin";
    const Ran small = record("--samples 2M " + logger, timed);
    const Ran large = record("--samples 20M " + logger, timed);
    ASSERT_EQ(large.status, 0) << large.err;
    ASSERT_GT(peak_of(small), 0) << small.err;
    EXPECT_NE(large.err.find("kvtool: 1000 matches in 1000 files (the newest 5 kept)\n"),
              std::string::npos)
        << large.err;
    EXPECT_LT(peak_of(large) - peak_of(small), 2 * 1024) << small.err << large.err;
}

TEST_F(RecordUntil, MaxFilesKeepsTheNewest) {
    const std::vector<Span> expected = windows_of(naks(), 1000, 500);
    ASSERT_EQ(expected.size(), 100u);
    const Ran r = record(
        "--samples 2M --until nak --every-match --pre 1000 --post 500 "
        "--max-files 3 t.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "kvtool: 100 matches in 100 files (the newest 3 kept)\n");
    EXPECT_EQ(names_starting("t-", dir_),
              (std::vector<std::string>{"t-0098.bin", "t-0099.bin", "t-0100.bin"}));
    for (size_t n = 98; n <= 100; ++n)
        EXPECT_EQ(read_bytes(numbered("t", n, ".bin")), scene(expected[n - 1])) << n;
}

// As grep: no match is exit 1, the recording kept only when asked for.
TEST_F(RecordUntil, NoMatchIsExitOneAndKeepKeepsTheRecording) {
    Ran r = record("--samples 100000 --until 'addr=11' out.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "kvtool: no match of addr=11 in the 100000 samples recorded (--keep keeps them)\n");
    EXPECT_FALSE(fs::exists(path("out.bin")));
    r = record("--samples 100000 --until 'addr=11' --keep out.sr");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "kvtool: no match of addr=11 in the 100000 samples recorded; they are in out.sr\n");
    EXPECT_EQ(samples_of("out.sr"), scene({0, 100000}));
    // The logger, which keeps only windows: no file.
    r = record("--samples 100000 --until 'addr=11' --every-match t.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kvtool: no match of addr=11 in the 100000 samples recorded\n");
    EXPECT_EQ(names_starting("t", dir_), std::vector<std::string>{});
    EXPECT_EQ(names_starting(".out.sr", dir_), std::vector<std::string>{});
}

TEST_F(RecordUntil, EachBadOptionIsOneLineBeforeAnythingIsRecorded) {
    struct Case {
        const char* arguments;
        const char* said;  // the first line, or its start
    };
    const Case cases[] = {
        {"--every-match t.bin", "kvtool: --every-match needs --until EXPR"},
        {"--pre 10 out.bin", "kvtool: --pre needs --until EXPR"},
        {"--until '' out.bin", "kvtool: --until: empty expression"},
        {"--until 'addr=400' out.bin", "kvtool: --until: \"addr=400\": "},
        {"--until frobnicate out.bin", "kvtool: --until: "},
        {"--until nak --pre 1000G out.bin", "kvtool: --pre: at most "},
        {"--until nak --max-files 3 t.bin", "kvtool: --max-files needs --every-match"},
        {"--until nak --every-match --max-files 0 t.bin",
         "kvtool: --max-files needs a whole number of files above 0"},
        {"--until nak --every-match -", "kvtool: --every-match writes a file for each window"},
        {"--until nak --every-match --keep t.bin", "kvtool: --keep is for one match's window"},
        {"--until nak -p spi --baud 9600 out.bin", "kvtool: --baud is an option of uart, not spi"},
        {"--until nak -p nosuch out.bin", "kvtool: unknown protocol"},
        {"--until nak --log out.bin out.bin", "kvtool: --log needs a FILE of its own, not OUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Ran r = record(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(names_starting(".out.sr", dir_), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(path("out.bin")));
    }
}

// A disk that fills during the logger (a small file system of the test's
// own, where root may mount one): the files before it whole, the one it
// filled on holding the samples that fitted, the error naming it; exit 1.
TEST_F(RecordUntil, ADiskThatFillsLeavesTheFilesBeforeItWhole) {
    const fs::path small = path("small");
    fs::create_directory(small);
    if (::geteuid() != 0 || ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount(at.c_str()); }
    } unmount{small};
    const std::vector<Span> expected = windows_of(naks(), 3000, 3000);
    const Ran r =
        record("--samples 2M --until nak --every-match --pre 3000 --post 3000 small/t.bin");
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> files = names_starting("t-", small);
    ASSERT_GE(files.size(), 2u);
    ASSERT_LT(files.size(), expected.size());
    const std::string last = "small/" + files.back();
    EXPECT_EQ(r.err.rfind("kvtool: " + last + ": writing failed: No space left on device; the ", 0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("; the files before it are whole\n"), std::string::npos) << r.err;
    for (size_t i = 0; i + 1 < files.size(); ++i)
        EXPECT_EQ(read_bytes("small/" + files[i]), scene(expected[i])) << files[i];
    // The one the disk filled on: the start of its window.
    const Bytes cut = read_bytes(last);
    const Bytes window = scene(expected[files.size() - 1]);
    ASSERT_LT(cut.size(), window.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), window.begin()));
    EXPECT_EQ(names_starting(".", small), std::vector<std::string>{});
    for (const std::string& f : files) fs::remove(small / f);

    // The log fills it (made smaller than the session's log): the log keeps
    // what was written before, the windows' files are whole.
    ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", MS_REMOUNT, "size=16k"), 0);
    fs::create_directory(path("run"));
    const Ran logged = record(
        "--samples 2M --until nak --every-match --pre 1000 --post 500 "
        "--log small/session.log run/t.bin");
    EXPECT_EQ(logged.status, 1);
    const std::vector<std::string> windows = names_starting("t-", path("run"));
    EXPECT_EQ(logged.err,
              "kvtool: small/session.log: writing failed: No space left on device; the log "
              "before it is in it, " +
                  std::to_string(windows.size()) + " files of windows whole\n");
    const std::vector<Span> spans = windows_of(naks(), 1000, 500);
    ASSERT_FALSE(windows.empty());
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(read_bytes("run/" + windows[i]), scene(spans[i])) << windows[i];
    const std::string log = read_text(small / "session.log");
    EXPECT_GT(log.size(), 8000u);
    // Its lines, without the times, begin decode's.
    std::istringstream lines(log);
    std::string line, without_time;
    while (std::getline(lines, line) && !lines.eof()) {
        const size_t sample_end = line.find(' '), time_end = line.find(' ', sample_end + 1);
        ASSERT_NE(time_end, std::string::npos) << line;
        const std::string sample = line.substr(0, sample_end);
        without_time += (sample == "-" ? "" : sample + " ") + line.substr(time_end + 1) + "\n";
    }
    EXPECT_EQ(kvtool("decode --samples whole.bin").out.rfind(without_time, 0), 0u);
    fs::remove(small / "session.log");
    fs::remove_all(path("run"));
}

// SIGINT, SIGTERM and SIGHUP end the logger (in real time, the sampling
// slowed to a few million samples a second, so that the ring's chunks give
// the decoder a quarter of a second's slack on a loaded machine) with every
// file whole and none hidden left.
TEST_F(RecordUntil, EveryStopSignalEndsTheLoggerWithEveryFileWhole) {
    for (const char* signal : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        fs::remove_all(path("run"));
        fs::create_directory(path("run"));
        const Ran r =
            sh("env -u XDG_CONFIG_HOME HOME=" + path("home").string() + " " + KVTOOL_PROGRAM +
               " record --port sim:i2c --time-div 100 --samples 1G --until nak "
               "--every-match --post 100 --log run/session.log run/t.sr & pid=$!; "
               "sleep 1.5; kill -" +
               signal + " $pid; wait $pid");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("kvtool: stopped after "), std::string::npos) << r.err;
        const std::vector<std::string> files = names_starting("t-", path("run"));
        ASSERT_FALSE(files.empty()) << r.err;
        for (const std::string& f : files) {
            const Ran info = kvtool("info run/" + f);
            EXPECT_EQ(info.status, 0) << f << info.err;
            EXPECT_EQ(info.out.find("samples: 0\n"), std::string::npos) << f;
        }
        EXPECT_EQ(names_starting(".", path("run")), std::vector<std::string>{});
        EXPECT_TRUE(fs::file_size(path("run/session.log")) > 0);
    }
    fs::remove_all(path("run"));
}

}  // namespace
}  // namespace tools_test
