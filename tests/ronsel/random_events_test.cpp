// Ronsel fed seeded random events, headless in virtual time, in a folder of
// its own. Each run starts afresh with answers drawn from its seed (port,
// start menu, mode), so the runs between them start every kind of capture on
// either port; the random events after them hold no digit and no Q, so
// nothing can end Ronsel: it must take every event and end cleanly when the
// script ends. A second set of runs may also answer with any number and press
// Q, and so may end by Ronsel's own flow. 20 runs of each kind share out
// LA_RANDOM_EVENTS (LA_RANDOM_SEEDS names other seeds); the sanitizer builds
// check memory and threads on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/random_script.h"
#include "tests/support/run_program.h"

namespace {

constexpr int DEFAULT_RUNS = 20;

std::vector<unsigned> default_seeds() {
    std::vector<unsigned> seeds;
    for (unsigned seed = 1; seed <= DEFAULT_RUNS; ++seed) seeds.push_back(seed);
    return seeds;
}

void run_seeds(bool exits) {
    std::vector<unsigned> seeds;
    std::string error;
    ASSERT_TRUE(test_support::random_seeds(default_seeds(), seeds, error)) << error;
    test_support::RandomScriptOptions options;
    options.program = test_support::RandomProgram::ronsel;
    options.events = test_support::random_event_count(5000) / DEFAULT_RUNS;
    options.exits = exits;
    const std::string ronsel = std::string(LA_BINARY_DIR) + "/ronsel/ronsel";
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::optional<test_support::ScopedTempDir> dir;
        const auto r = test_support::random_run(seed, options, [&](const std::string& script) {
            dir.reset();
            dir.emplace("ronsel-random");
            return test_support::run_program(dir->str(), "timeout", {"120", ronsel},
                                             {"LA_LPT1=sim:demo", "LA_LPT2=sim:counter:1000"},
                                             script);
        });
        ASSERT_TRUE(dir.has_value());
        if (!exits) {
            EXPECT_FALSE(r.ended_early()) << r.report << r.result.out << r.result.err;
        }
        EXPECT_EQ(r.result.exit_code, 0) << r.result.out << r.result.err;
        EXPECT_EQ(r.result.err, "");
    }
}

TEST(RandomEvents, RonselTakesEveryRandomEventWithoutAFault) {
    run_seeds(false);
}

TEST(RandomEvents, RonselMayEndByItsOwnFlowWithoutAFault) {
    run_seeds(true);
}

}  // namespace
