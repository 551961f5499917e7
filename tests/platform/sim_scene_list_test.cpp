// The table of simulated probes: every scene it names opens, and the README's
// table of them is the same list, in the same order, with the same words.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/scene.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

TEST(SimSceneList, EverySceneOfTheTableOpens) {
    const test_support::ScopedTempDir dir("sim-scene-list");
    const std::string capture = (dir / "capture.bin").string();
    std::ofstream(capture, std::ios::binary) << "\x01\x02\x03";
    // A value for each parameter the names show in capitals.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"PATH[:RATE]", capture + ":1000"}, {"HZ", "1000"}, {"HEX", "5"}};
    for (const SimSceneEntry& scene : sim_scene_entries()) {
        std::string text = scene.name;
        for (const auto& [parameter, value] : values)
            if (const size_t at = text.find(parameter); at != std::string::npos)
                text.replace(at, parameter.size(), value);
        SimScene parsed;
        std::string error;
        EXPECT_TRUE(sim_scene_parse(text, parsed, error)) << scene.name << ": " << error;
    }
    sim_scenes_release();
}

TEST(SimSceneList, TheReadmeListsTheScenesOfTheTable) {
    std::ifstream in(std::string(LA_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in) << "README.md";
    std::stringstream readme;
    readme << in.rdbuf();
    std::vector<std::string> listed;
    const std::regex row(R"(\| `sim:([^`]+)` \| (.+) \|)");
    std::istringstream lines(readme.str());
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, row)) listed.push_back(m[1].str() + ": " + m[2].str());
    }
    std::vector<std::string> table;
    for (const SimSceneEntry& scene : sim_scene_entries())
        table.push_back(std::string(scene.name) + ": " + scene.what);
    EXPECT_EQ(listed, table);
}

}  // namespace
}  // namespace platform
