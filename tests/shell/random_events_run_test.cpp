// The analyser fed seeded random events (clicks, drags, keys, typing, in any
// order, whatever mode or box is open), headless in virtual time, in a folder
// of its own. The stream keeps out of the analyser's exits (Alt+X, the close
// button and "Выход"), so it must take every event and end cleanly when the
// script ends; a second test lets the stream choose the exits too. The
// sanitizer builds check memory and threads on the way.
// LA_RANDOM_EVENTS shares out more events between the seeds, LA_RANDOM_SEEDS
// names other seeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_helpers.h"
#include "tests/support/random_script.h"

namespace {

constexpr int DEFAULT_SEEDS = 2;

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void run_seeds(bool exits) {
    std::vector<unsigned> seeds;
    std::string error;
    ASSERT_TRUE(test_support::random_seeds({20261224u, 7u}, seeds, error)) << error;
    test_support::RandomScriptOptions options;
    options.program = test_support::RandomProgram::kalvero;
    options.events = test_support::random_event_count(5000) / DEFAULT_SEEDS;
    options.exits = exits;
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Each run in a folder of its own: what one run saved is not there for the next.
        const auto r = test_support::random_run(seed, options, [](const std::string& script) {
            shell_test::KalveroDir dir;
            dir.write_config("INPORT=LPT1\nOUTPORT=LPT1\nCHANNELS=4\n");
            return dir.run({{"LA_LPT1", "sim:demo"}}, script);
        });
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
    run_seeds(false);
}

// The stream may also press Alt+X, the close button and "Выход": the analyser
// may then end early, but only through them.
TEST(RandomEventsRun, TheAnalyserEndsOnlyByItsOwnExits) {
    run_seeds(true);
}

}  // namespace
