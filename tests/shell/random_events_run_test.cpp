// The analyser fed seeded random events (clicks, drags, keys, typing, in any
// order, whatever mode or box is open), headless in virtual time, in a folder
// of its own. The stream keeps out of the analyser's exits (Alt+X, the close
// button and "Выход"), so it must take every event and end cleanly when the
// script ends; a second test lets the stream choose the exits too. The
// sanitizer builds check memory and threads on the way.
// The same on a logic analyser that libsigrok drives, its demo device.
// LA_RANDOM_EVENTS shares out more events between the seeds, LA_RANDOM_SEEDS
// names other seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "run_helpers.h"
#include "tests/support/random_script.h"

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Where a run goes: the probe, the seeds, and how many events the suite
// shares out between them.
struct Soak {
    std::string port;
    std::vector<unsigned> seeds;
    int events = 0;
};

// The simulated probe: a function of machine time, so a run takes what its
// work takes.
Soak sim_soak() {
    return {"sim:demo", {20261224u, 7u}, 5000};
}

// libsigrok's demo device, which makes its samples at its own clock in real
// time: every recording, burst and wait on it lasts what it lasts on the
// device, so the suite feeds it fewer events. Seeds 1, 5000 and 5011 once met
// a device still holding the last recording's length in the oscilloscope
// that followed (event 1887 of seed 1).
Soak sigrok_soak() {
    return {"sigrok:demo", {1u, 5000u, 5011u}, 6000};
}

// Long enough for a run of `events` on a loaded machine or in a sanitizer
// build (a run on the demo device takes about 3 ms an event, most of it the
// device's own time); a run that stops making progress fails here, not at
// ctest's limit.
std::chrono::milliseconds run_limit(int events) {
    return std::chrono::seconds(60) + std::chrono::milliseconds(10) * events;
}

void run_seeds(const Soak& soak, bool exits) {
    std::vector<unsigned> seeds;
    std::string error;
    ASSERT_TRUE(test_support::random_seeds(soak.seeds, seeds, error)) << error;
    test_support::RandomScriptOptions options;
    options.program = test_support::RandomProgram::kalvero;
    options.events = test_support::random_event_count(soak.events) /
                     static_cast<int>(std::max<size_t>(soak.seeds.size(), 1));
    options.exits = exits;
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " on " + soak.port);
        // Each run in a folder of its own: what one run saved is not there for the next.
        const auto r = test_support::random_run(seed, options, [&](const std::string& script) {
            shell_test::KalveroDir dir;
            dir.write_config("INPORT=LPT1\nOUTPORT=LPT1\nCHANNELS=4\n");
            dir.set_time_limit(run_limit(options.events));
            return dir.run({{"LA_LPT1", soak.port}}, script);
        });
        EXPECT_FALSE(r.result.timed_out) << r.report << r.result.out << r.result.err;
        if (!exits) {
            EXPECT_FALSE(r.ended_early()) << r.report << r.result.out << r.result.err;
        } else if (r.ended_early()) {
            // Only by its own exits, which say so as they end it.
            EXPECT_TRUE(ends_with(r.result.out, "\nBye ...\n") ||
                        ends_with(r.result.out, "\nExit\n"))
                << r.report << r.result.out;
        }
        EXPECT_EQ(r.result.exit_code, 0) << r.result.out << r.result.err;
        EXPECT_EQ(r.result.err, "");
    }
}

TEST(RandomEventsRun, TheAnalyserTakesEveryRandomEventWithoutAFault) {
    run_seeds(sim_soak(), false);
}

// The stream may also press Alt+X, the close button and "Выход": the analyser
// may then end early, but only through them.
TEST(RandomEventsRun, TheAnalyserEndsOnlyByItsOwnExits) {
    run_seeds(sim_soak(), true);
}

TEST(RandomEventsRun, TheAnalyserOnALibsigrokDeviceTakesEveryRandomEventWithoutAFault) {
    run_seeds(sigrok_soak(), false);
}

}  // namespace
