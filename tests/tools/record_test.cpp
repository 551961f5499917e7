// kvtool record as a user runs it: from the simulated probe and from real
// ports' paths under the stand-in kernel, ten million samples checked one by
// one against the scene in constant memory, the trigger options, Ctrl+C, and
// every failure a device can have, each a one-line error that names the
// device, with what came before it kept.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/stub_kernel.h"
#include "tool_dir.h"

namespace tools_test {
namespace {

class Record : public ToolDir {
  protected:
    void SetUp() override {
        ToolDir::SetUp();
        test_support::make_stub_devices(dir_.string());
    }
    // `kvtool record ARGS` with the stand-in kernel on `scene`, in virtual time.
    // `wrapper` runs kvtool (time(1)); the stand-in kernel goes under kvtool only.
    Ran record(const std::string& arguments, const std::string& scene = "counter:1000",
               const std::string& more_env = "", const std::string& wrapper = "") const {
        std::string env = "env -u XDG_CONFIG_HOME LA_CLOCK=virtual HOME=" + path("home").string();
        for (const auto& [name, value] : test_support::stub_env(dir_.string(), scene))
            env += " " + name + "='" + value + "'";
        return sh(wrapper + " " + env + " " + more_env + " " + KVTOOL_PROGRAM + " record " +
                  arguments);
    }
    std::string device(const std::string& name) const { return path(name).string(); }
    // The hidden files beside `name` in `folder` (".NAME..."): a spool, a new file.
    std::vector<fs::path> hidden_beside(const std::string& name, const fs::path& folder) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("." + name, 0) == 0)
                found.push_back(entry.path());
        return found;
    }
    std::vector<fs::path> hidden_beside(const std::string& name) const {
        return hidden_beside(name, dir_);
    }
};

// The counter at 1 kHz read each microsecond: every value held for 500
// samples (the first and the last run may be cut), each one more than the one before.
::testing::AssertionResult follows_the_counter(const Bytes& samples) {
    size_t run_start = 0, runs = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i] == samples[i - 1]) continue;
        if (samples[i] != ((samples[i - 1] + 1) & 0x0F))
            return ::testing::AssertionFailure() << "sample " << i << " is " << int(samples[i])
                                                 << " after " << int(samples[i - 1]);
        if (runs > 0 && i - run_start != 500)
            return ::testing::AssertionFailure()
                   << "a run of " << i - run_start << " ending at " << i;
        run_start = i;
        ++runs;
    }
    return ::testing::AssertionSuccess() << runs << " runs";
}

TEST_F(Record, TenMillionSamplesFollowTheSceneInConstantMemory) {
    struct Case {
        const char* name;
        std::string port;
    };
    const Case cases[] = {{"simulated", "sim:counter:1000"},
                          {"ppdev", device("parport9")},
                          {"tty", device("ttyUSB9")}};
    // The peak of the program's memory, from time(1), in kB.
    const auto peak_of = [](const Ran& r) {
        const size_t at = r.err.find("peak ");
        return at == std::string::npos ? -1L : std::stol(r.err.substr(at + 5));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string timed = "/usr/bin/time -f 'peak %M kB'";
        const Ran small =
            record("--port " + c.port + " --samples 1000000 small.bin", "counter:1000", "", timed);
        const Ran r =
            record("--port " + c.port + " --samples 10000000 out.bin", "counter:1000", "", timed);
        ASSERT_EQ(r.status, 0) << r.err;
        // Ten times the samples in about the same memory: the recording is
        // never held, only written (9 MB more of it would show). Both runs are
        // long enough to fill the writer's whole ring of chunk buffers.
        ASSERT_GT(peak_of(small), 0) << small.err;
        EXPECT_LT(peak_of(r) - peak_of(small), 2 * 1024) << small.err << r.err;
        const Bytes samples = read_bytes("out.bin");
        ASSERT_EQ(samples.size(), 10000000u);
        const auto follows = follows_the_counter(samples);
        EXPECT_TRUE(follows);
        EXPECT_NE(std::string(follows.message()), "0 runs");
    }
}

// --duration ends the recording at the sample its time ends at: in virtual
// time a read each microsecond, so a second is a million samples, the same
// on every run; with --samples whichever ends first. A bad time is one line.
TEST_F(Record, ADurationEndsTheRecordingAtItsTime) {
    struct Case {
        const char* arguments;
        uint64_t samples;
        const char* out;
    };
    const Case cases[] = {
        {"--duration 1", 1000000, "out.bin"},
        {"--duration 2s", 2000000, "out.sr"},
        {"--duration 1 --samples 5000", 5000, "out.bin"},
        {"--duration 1m --samples 300000", 300000, "out.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Ran r = record("--port sim:counter:1000 " + std::string(c.arguments) + " " + c.out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (std::string(c.out) != "out.bin") {
            ASSERT_EQ(kvtool("convert out.sr out.bin").status, 0);
        }
        const Bytes samples = read_bytes("out.bin");
        EXPECT_EQ(samples.size(), c.samples);
        EXPECT_TRUE(follows_the_counter(samples));
        fs::remove(path("out.bin"));
        fs::remove(path("out.sr"));
    }
    for (const char* bad : {"0", "x", "5d", "1.5", "-1", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        const Ran r = record("--port sim:counter:1000 --duration " + std::string(bad) + " out.bin");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(
            r.err.rfind("kvtool: --duration needs a time above 0: seconds, or 90s, 30m, 8h\n", 0),
            0u)
            << r.err;
        EXPECT_FALSE(fs::exists(path("out.bin")));
    }
}

// Beyond the analyser's buffer each format is written whole from each kind
// of port, in constant memory, at the rate measured (a read each
// microsecond); read back, the samples follow the counter.
TEST_F(Record, EveryFormatOfAnyLengthFromEachPortAtTheRateMeasured) {
    const std::string ports[] = {"sim:counter:1000", device("parport9"), device("ttyUSB9")};
    for (const std::string& port : ports) {
        for (const char* name : {"out.vcd", "out.sr", "out.csv"}) {
            SCOPED_TRACE(port + " " + name);
            Ran r = record("--port " + port + " --samples 1000000 " + name);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(hidden_beside(name), std::vector<fs::path>{});
            r = kvtool("convert " + std::string(name) + " back.bin");
            ASSERT_EQ(r.status, 0) << r.err;
            const Bytes samples = read_bytes("back.bin");
            ASSERT_EQ(samples.size(), 1000000u);
            EXPECT_TRUE(follows_the_counter(samples));
            if (std::string(name) != "out.csv") {
                EXPECT_NE(kvtool("info " + std::string(name)).out.find("rate: 1 MHz"),
                          std::string::npos);
            }
        }
    }
    // Ten times the samples in about the same memory: they wait on disk, not in memory.
    const std::string timed = "/usr/bin/time -f 'peak %M kB'";
    const auto peak_of = [](const Ran& r) {
        const size_t at = r.err.find("peak ");
        return at == std::string::npos ? -1L : std::stol(r.err.substr(at + 5));
    };
    const Ran small =
        record("--port sim:counter:1000 --samples 1000000 small.vcd", "counter:1000", "", timed);
    const Ran large =
        record("--port sim:counter:1000 --samples 10000000 large.vcd", "counter:1000", "", timed);
    ASSERT_EQ(large.status, 0) << large.err;
    ASSERT_GT(peak_of(small), 0) << small.err;
    EXPECT_LT(peak_of(large) - peak_of(small), 2 * 1024) << small.err << large.err;
    EXPECT_NE(kvtool("info large.vcd").out.find("samples: 10000000"), std::string::npos);
}

TEST_F(Record, TriggerEdgeInversionAndDelta) {
    // A counter: A 1000 Hz, B 500 Hz, C 250 Hz, D 125 Hz.
    struct Case {
        const char* arguments;
        uint8_t mask;    // the bits of the first two samples checked
        uint8_t first;   // sample 0: the state before the change that started the capture
        uint8_t second;  // sample 1: just after it
    };
    const Case cases[] = {
        {"--trigger sync --sync B --edge rising", 0x02, 0x00, 0x02},
        {"--trigger sync --sync B --edge falling", 0x02, 0x02, 0x00},
        {"--trigger sync --sync C --edge rising --skip 3", 0x04, 0x00, 0x04},
        {"--trigger sync --sync B --edge rising --invert", 0x02, 0x02, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Ran r =
            record(std::string(c.arguments) + " --port sim:counter:1000 --samples 1000 out.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes s = read_bytes("out.bin");
        ASSERT_EQ(s.size(), 1000u);
        EXPECT_EQ(s[0] & c.mask, c.first);
        EXPECT_EQ(s[1] & c.mask, c.second);
    }
    // Delta: only changes are kept, each one more than the one before.
    const Ran r = record("--delta --port sim:counter:1000 --samples 100 out.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes s = read_bytes("out.bin");
    ASSERT_EQ(s.size(), 100u);
    for (size_t i = 1; i < s.size(); ++i) EXPECT_EQ(s[i], (s[i - 1] + 1) & 0x0F) << i;
    // Another format at the rate the recording had: a read each microsecond.
    const Ran vcd = record("--port sim:counter:1000 --samples 5000 out.vcd");
    ASSERT_EQ(vcd.status, 0) << vcd.err;
    EXPECT_NE(kvtool("info out.vcd").out.find("rate: 1 MHz"), std::string::npos);
    // A format that takes more room than the raw samples (a CSV row for each
    // of a 500 kHz counter's changes) fails on the way: the samples stay, raw,
    // in the spool, and the message names it.
    const Ran csv = record("--port sim:counter:500000 --samples 200000 out.csv", "counter:1000", "",
                           "prlimit --fsize=300000");
    EXPECT_EQ(csv.status, 1);
    const std::string said =
        "kvtool: out.csv: write error (File too large); the 200000 samples are kept raw in ./";
    ASSERT_EQ(csv.err.rfind(said, 0), 0u) << csv.err;
    const std::vector<fs::path> spool = hidden_beside("out.csv");
    ASSERT_EQ(spool.size(), 1u);
    EXPECT_EQ(csv.err, said + spool[0].filename().string() + "\n");
    EXPECT_FALSE(fs::exists(path("out.csv")));
    const Bytes raw = read_bytes(spool[0].filename().string());
    ASSERT_EQ(raw.size(), 200000u);
    for (size_t i = 1; i < raw.size(); ++i) ASSERT_EQ(raw[i], (raw[i - 1] + 1) & 0x0F) << i;
}

TEST_F(Record, CtrlCStopsTheWaitOrTheCaptureAndKeepsWhatCame) {
    // Waiting for a sync change that never comes: nothing recorded, no file.
    Ran r = sh(std::string(KVTOOL_PROGRAM) +
               " record --port sim:const:0 --trigger sync out.bin & pid=$!; sleep 1; "
               "kill -INT $pid; wait $pid");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("stopped while waiting for the trigger: nothing was recorded"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(path("out.bin")));
    // A long capture in real time: stopped, its samples kept.
    r = sh(std::string(KVTOOL_PROGRAM) +
           " record --port sim:counter:1000 --samples 1000000000 out.bin & pid=$!; sleep 1; "
           "kill -INT $pid; wait $pid");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto size = fs::file_size(path("out.bin"));
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, 1000000000u);
    EXPECT_NE(r.err.find("stopped after " + std::to_string(size) + " samples"), std::string::npos)
        << r.err;
}

// Samples of the four channels and nothing else. (In real time how long each
// value lasts, and whether the machine let the recording run without a
// pause, depends on the machine: not checked here.)
::testing::AssertionResult four_channel_samples(const Bytes& samples) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] > 0x0F)
            return ::testing::AssertionFailure() << "sample " << i << " is " << int(samples[i]);
    }
    return ::testing::AssertionSuccess();
}

// What a session's end (SIGHUP), kill(1) or a service manager (SIGTERM) sends
// stops a recording as Ctrl+C does: the samples are kept, no file is left
// hidden beside OUT.
TEST_F(Record, EveryStopSignalKeepsWhatWasCaptured) {
    struct Case {
        const char* signal;
        bool waiting;  // stopped in the trigger wait, else in the capture
    };
    const Case cases[] = {{"INT", false}, {"TERM", false}, {"HUP", false},
                          {"INT", true},  {"TERM", true},  {"HUP", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.signal) + (c.waiting ? " waiting" : " capturing"));
        fs::remove(path("out.bin"));
        const std::string recording = c.waiting ? "--port sim:const:0 --trigger sync"
                                                : "--port sim:counter:1000 --samples 1000000000";
        const Ran r = sh(std::string(KVTOOL_PROGRAM) + " record " + recording +
                         " out.bin & pid=$!; sleep 1; kill -" + c.signal + " $pid; wait $pid");
        if (c.waiting) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("stopped while waiting for the trigger: nothing was recorded"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(fs::exists(path("out.bin")));
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            ASSERT_TRUE(fs::exists(path("out.bin")));
            const auto size = fs::file_size(path("out.bin"));
            EXPECT_GT(size, 0u);
            EXPECT_NE(r.err.find("stopped after " + std::to_string(size) + " samples"),
                      std::string::npos)
                << r.err;
            EXPECT_TRUE(four_channel_samples(read_bytes("out.bin")));
        }
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename().string().rfind(".out.bin", 0), std::string::npos)
                << entry.path();
    }
}

// A disk that fills (here the file-size limit: kvtool takes the error, not
// the signal): OUT holds every sample written before it, up to the last byte
// that fitted, and the error names the file and the reason.
TEST_F(Record, AFullDiskKeepsTheSamplesBeforeIt) {
    const Ran r = record("--port sim:counter:1000 --samples 10000000 out.bin", "counter:1000", "",
                         "prlimit --fsize=250000");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "kvtool: out.bin: writing failed: File too large; the 250000 samples before it are "
              "in out.bin\n");
    const Bytes samples = read_bytes("out.bin");
    ASSERT_EQ(samples.size(), 250000u);
    EXPECT_TRUE(follows_the_counter(samples));
    // In another format the samples wait on the same disk: those that fitted
    // are written, whole, at the rate they were taken at.
    const Ran vcd = record("--port sim:counter:1000 --samples 10000000 out.vcd", "counter:1000", "",
                           "prlimit --fsize=250000");
    EXPECT_EQ(vcd.status, 1);
    EXPECT_EQ(vcd.err,
              "kvtool: out.vcd: writing failed: File too large; the 250000 samples before it are "
              "in out.vcd\n");
    ASSERT_EQ(kvtool("convert out.vcd back.bin").status, 0);
    const Bytes back = read_bytes("back.bin");
    ASSERT_EQ(back.size(), 250000u);
    EXPECT_TRUE(follows_the_counter(back));
    EXPECT_NE(kvtool("info out.vcd").out.find("rate: 1 MHz"), std::string::npos);
    // A format that takes more room than the raw samples (a CSV row for each
    // of a 500 kHz counter's changes) fails on the way: the samples stay, raw,
    // in the spool, and the message names it.
    const Ran csv = record("--port sim:counter:500000 --samples 200000 out.csv", "counter:1000", "",
                           "prlimit --fsize=300000");
    EXPECT_EQ(csv.status, 1);
    const std::string said =
        "kvtool: out.csv: write error (File too large); the 200000 samples are kept raw in ./";
    ASSERT_EQ(csv.err.rfind(said, 0), 0u) << csv.err;
    const std::vector<fs::path> spool = hidden_beside("out.csv");
    ASSERT_EQ(spool.size(), 1u);
    EXPECT_EQ(csv.err, said + spool[0].filename().string() + "\n");
    EXPECT_FALSE(fs::exists(path("out.csv")));
    const Bytes raw = read_bytes(spool[0].filename().string());
    ASSERT_EQ(raw.size(), 200000u);
    for (size_t i = 1; i < raw.size(); ++i) ASSERT_EQ(raw[i], (raw[i - 1] + 1) & 0x0F) << i;
}

// A spool that fills the disk (a small file system of the test's own, where
// root may mount one): OUT gets the room the raw samples took, and holds in
// its format every sample that fitted, rather than none.
TEST_F(Record, ASpoolThatFillsTheDiskLeavesOutWithTheSamplesThatFitted) {
    const fs::path small = path("small");
    fs::create_directory(small);
    if (::geteuid() != 0 || ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount(at.c_str()); }
    } unmount{small};
    for (const std::string name : {"out.sr", "out.vcd", "out.csv"}) {
        SCOPED_TRACE(name);
        const std::string out = "small/" + name;
        const Ran r = record("--port sim:counter:1000 --samples 10000000 " + out);
        EXPECT_EQ(r.status, 1);
        const std::string said =
            "kvtool: " + out + ": writing failed: No space left on device; the ";
        ASSERT_EQ(r.err.rfind(said, 0), 0u) << r.err;
        const unsigned long kept = std::stoul(r.err.substr(said.size()));
        EXPECT_EQ(r.err.substr(said.size() + std::to_string(kept).size()),
                  " samples before it are in " + out + "\n");
        // Most of the megabyte: the spool took all but its own blocks.
        EXPECT_GT(kept, 900000u);
        EXPECT_LE(kept, 1u << 20);
        ASSERT_EQ(kvtool("convert " + out + " back.bin").status, 0);
        const Bytes back = read_bytes("back.bin");
        EXPECT_EQ(back.size(), kept);
        EXPECT_TRUE(follows_the_counter(back));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(small))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{name});
        fs::remove(path(out));
    }
}

// A recording killed where no signal is caught (SIGKILL: the OOM killer, as
// a power cut) leaves the samples it took: a new raw OUT under its own name
// from its first chunk on; a recording over an old OUT beside it under a
// hidden name, the old one kept whole; another format's raw samples in the
// spool beside OUT.
TEST_F(Record, AKilledRecordingLeavesTheSamplesItTook) {
    struct Case {
        const char* name;
        std::string out;
        bool old;           // OUT is there before
        std::string found;  // where the samples are: a name, or the start of a hidden one
    };
    const Case cases[] = {
        {"a new raw OUT", "out.bin", false, "out.bin"},
        {"over an old raw OUT", "out.bin", true, ".out.bin.new-"},
        {"a session", "out.sr", false, ".out.sr.spool-"},
        {"a session over an old one", "out.sr", true, ".out.sr.spool-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path("run"));
        fs::create_directory(path("run"));
        const std::string out = "run/" + c.out;
        if (c.old) write_text(out, "old");
        // Killed once the samples are on disk; never there: killed after 20 s.
        const std::string glob = "run/" + c.found + (c.found == c.out ? "" : "*");
        const Ran r = record("--port sim:counter:1000 --samples 1000000000 " + out +
                             " & pid=$!; i=0; while [ $i -lt 400 ]; do set -- " + glob +
                             "; [ -s \"$1\" ] && break; sleep 0.05; i=$((i+1)); done; "
                             "sleep 0.2; kill -KILL $pid; wait $pid");
        EXPECT_EQ(r.status, 137) << r.err;
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(path("run")))
            if (entry.path().filename().string().rfind(c.found, 0) == 0)
                found.push_back(entry.path());
        ASSERT_EQ(found.size(), 1u);
        const std::string text = read_text(found[0]);
        const Bytes samples(text.begin(), text.end());
        EXPECT_GE(samples.size(), 1000u);
        EXPECT_TRUE(follows_the_counter(samples));
        if (c.old) {
            EXPECT_EQ(read_text(path(out)), "old");
        } else if (c.found != c.out) {
            EXPECT_FALSE(fs::exists(path(out)));
        }
    }
    fs::remove_all(path("run"));
}

// A writer that falls behind (standard output into a pipe whose reader starts
// two seconds late) stops the recording with the samples before it whole,
// rather than lose any of them in the sampling.
TEST_F(Record, ADiskThatDoesNotKeepUpStopsTheRecording) {
    const Ran r = sh("{ " + std::string(KVTOOL_PROGRAM) +
                     " record --port sim:counter:1000 --samples 100000000 -; echo $? > status; } | "
                     "{ sleep 2; cat > out.bin; }");
    EXPECT_EQ(read_text(path("status")), "1\n");
    const std::string said = "kvtool: the disk did not keep up after ";
    ASSERT_EQ(r.err.rfind(said, 0), 0u) << r.err;
    const unsigned long kept = std::stoul(r.err.substr(said.size()));
    EXPECT_EQ(r.err.substr(said.size() + std::to_string(kept).size()),
              " samples; they are in standard output\n");
    // At least the ring's chunks, all of them in OUT.
    EXPECT_GE(kept, 16u * 60000u);
    const Bytes samples = read_bytes("out.bin");
    EXPECT_EQ(samples.size(), kept);
    EXPECT_TRUE(four_channel_samples(samples));
}

// Every failure at every call: one line naming the device and the reason;
// samples taken before a fault are in OUT.
TEST_F(Record, EveryInjectedFailureIsOneLineAndKeepsTheSamples) {
    // Power from the parallel port, so that the recording also writes to it.
    fs::create_directories(path("xdg/kalvero"));
    write_text("xdg/kalvero/kalvero.cfg", "INPORT=LPT1\nOUTPORT=LPT1\nPOWERLPT=YES\n");
    const std::string parport = device("parport9"), tty = device("ttyUSB9");
    struct Case {
        std::string port;  // LA_LPT1 (kalvero.cfg) or --port
        std::string fail;  // KVSTUB_FAIL
        int status;
        std::string message;  // the error's text after "kvtool: "
        long kept;            // samples in OUT; -1: no OUT
    };
    const Case cases[] = {
        {parport, "open:1:EACCES", 1, parport + ": permission denied", -1},
        {parport, "open:1:ENOENT", 1, parport + ": no such device", -1},
        {tty, "open:1:EBUSY", 1, tty + ": the device is busy (in use by another program)", -1},
        {parport, "claim:1:EBUSY", 1,
         parport + ": cannot claim the parallel port: the device is busy", -1},
        {parport, "claim:1:EIO", 1,
         parport + ": cannot claim the parallel port: Input/output error", -1},
        {parport, "write:1:EIO", 1,
         parport + ": writing the control lines failed: Input/output error", 0},
        {parport, "read:1:EIO", 1,
         parport + ": reading the status lines failed: Input/output error", 0},
        {parport, "read:50000:ENODEV", 1,
         parport + ": reading the status lines failed: No such device", 49999},
        // One sample is said in the singular.
        {parport, "read:2:ENODEV", 1,
         parport + ": reading the status lines failed: No such device; the 1 sample before it is "
                   "in out.bin\n",
         1},
        // The tty's first read is the look for its modem lines when it is opened.
        {tty, "read:50000:EIO", 1,
         tty + ": reading the modem-status lines failed: Input/output error", 49998},
        {parport, "release:1:EIO", 0,
         "warning: " + parport + ": releasing the port failed: Input/output error", 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail + " " + c.port);
        fs::remove(path("out.bin"));
        const bool configured = c.port == parport;
        const Ran r =
            record((configured ? "" : "--port " + c.port + " ") + "--samples 100000 out.bin",
                   "counter:1000",
                   "KVSTUB_FAIL=" + c.fail + " XDG_CONFIG_HOME=" + path("xdg").string() +
                       " LA_LPT1=" + parport);
        EXPECT_EQ(r.status, c.status);
        // Through LA_LPT1 the message begins with the variable.
        EXPECT_EQ(r.err.rfind("kvtool: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        if (c.kept < 0) {
            EXPECT_FALSE(fs::exists(path("out.bin")));
        } else {
            ASSERT_TRUE(fs::exists(path("out.bin")));
            EXPECT_EQ(static_cast<long>(fs::file_size(path("out.bin"))), c.kept);
            if (c.kept > 1) {
                EXPECT_TRUE(follows_the_counter(read_bytes("out.bin")));
            }
        }
    }
}

TEST_F(Record, APathThatIsNoPortIsOneLine) {
    write_text("plain", "a regular file");
    fs::create_directory(path("folder"));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    struct Case {
        std::string port, reason;
    };
    const Case cases[] = {
        {path("plain").string(), "not a parallel or serial port device"},
        {path("folder").string(), "Is a directory"},
        {path("fifo").string(), "not a parallel or serial port device"},
        {"/dev/null", "not a parallel or serial port device"},
        {device("pts9"), "has no modem-status lines"},
        {path("missing").string(), "no such device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        const Ran r = record("--port " + c.port + " out.bin");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("kvtool: " + c.port + ": " + c.reason, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(path("out.bin")));
    }
    // Bad usage is exit 2.
    for (const char* arguments :
         {"", "--samples 0 out.bin", "--trigger when out.bin", "--edge rising out.bin",
          "--time-div 2001 out.bin", "--sync E out.bin"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(record(arguments).status, 2);
    }
}

// Recording links the acquisition and the ports, never the window library:
// kvtool runs on a server without one.
TEST_F(Record, TheProgramNeedsNoWindowLibrary) {
    const Ran r = sh(std::string("readelf -d ") + KVTOOL_PROGRAM);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("NEEDED"), std::string::npos);
    EXPECT_EQ(r.out.find("SDL"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tools_test
