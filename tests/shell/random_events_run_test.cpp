// The analyser fed a few thousand seeded random events (LA_RANDOM_EVENTS,
// when set, in two runs) (clicks, drags, keys,
// typing, in any order, whatever mode or box is open), headless in virtual
// time, in a folder of its own. It must end cleanly when the script ends;
// the sanitizer builds check memory and threads on the way.
#include <gtest/gtest.h>

#include <string>

#include "run_helpers.h"
#include "tests/support/random_script.h"

namespace {

TEST(RandomEventsRun, TheAnalyserTakesThousandsOfRandomEventsWithoutAFault) {
    for (unsigned seed : {20261224u, 7u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        shell_test::KalveroDir dir;
        dir.write_config("INPORT=LPT1\nOUTPORT=LPT1\nCHANNELS=4\n");
        const shell_test::RunResult r =
            dir.run({{"LA_LPT1", "sim:demo"}}, test_support::random_script(seed, test_support::random_event_count(5000) / 2));
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
