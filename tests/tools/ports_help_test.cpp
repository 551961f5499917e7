// kvtool ports --help lists every simulated probe of the scene table with
// what its lines carry, and the error for a scene it does not know names
// the same scenes.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/sim/scene.h"
#include "tool_dir.h"

namespace tools_test {
namespace {

class PortsHelp : public ToolDir {};

// The text with every run of blanks and line breaks as one blank: a
// description reads the same however the help broke its lines.
std::string flowed(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

TEST_F(PortsHelp, ListsEverySceneOfTheTableWithItsLines) {
    const Ran r = kvtool("ports --help");
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t list = r.out.find("\nSimulated probes (sim:SCENE wherever a port goes");
    ASSERT_NE(list, std::string::npos) << r.out;
    const std::string scenes = r.out.substr(list);
    for (const platform::SimSceneEntry& scene : platform::sim_scene_entries()) {
        const std::string name = std::string("sim:") + scene.name;
        EXPECT_NE(scenes.find("\n  " + name + " "), std::string::npos) << name << "\n" << scenes;
        EXPECT_NE(flowed(scenes).find(" " + name + " " + scene.what + " "), std::string::npos)
            << name << "\n"
            << scenes;
    }
    for (size_t from = 0, to; (to = r.out.find('\n', from)) != std::string::npos; from = to + 1)
        EXPECT_LE(to - from, 80u) << r.out.substr(from, to - from);
}

TEST_F(PortsHelp, AnUnknownSceneNamesTheSameScenes) {
    std::string names;
    for (const platform::SimSceneEntry& scene : platform::sim_scene_entries())
        names += std::string(names.empty() ? "" : ", ") + scene.name;
    const Ran r = kvtool("record --port sim:rainbow --samples 1 out.bin");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("unknown scene \"rainbow\" (scenes: " + names + ")"), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace tools_test
