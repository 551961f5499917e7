// Ronsel fed seeded random events, headless in virtual time, in a folder of
// its own: it must end cleanly when the script ends or by its own flow (a
// single capture ends it after its picture). Each run starts afresh, so 20
// runs of 250 events (a twentieth of LA_RANDOM_EVENTS each, when set) reach every question, capture and picture many times;
// the sanitizer builds check memory and threads on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/random_script.h"
#include "tests/support/run_program.h"

namespace {

TEST(RandomEvents, RonselTakesThousandsOfRandomEventsWithoutAFault) {
    const std::string ronsel = std::string(LA_BINARY_DIR) + "/ronsel/ronsel";
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string dir = test_support::make_temp_dir("ronsel-random");
        ASSERT_FALSE(dir.empty());
        const test_support::RunResult r = test_support::run_program(
            dir, "timeout", {"120", ronsel}, {"LA_LPT1=sim:demo", "LA_LPT2=sim:counter:1000"},
            test_support::random_script(seed, test_support::random_event_count(5000) / 20, true));
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        if (!testing::Test::HasFailure()) std::filesystem::remove_all(dir);
    }
}

}  // namespace
