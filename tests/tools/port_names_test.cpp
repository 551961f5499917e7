// A port name's KEY=VALUE settings each named once: a key given twice is a
// usage error of kvtool record (exit 2) and a configuration error of the
// analyser's start (exit 1), one line naming the key, before any device is
// opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_dir.h"

namespace {

using tools_test::Ran;

class PortNames : public tools_test::ToolDir {};

struct Repeated {
    std::string port;
    std::string key;
};

const std::vector<Repeated> REPEATED = {
    {"sigrok:demo:pattern=a:pattern=b", "pattern"},
    {"sigrok:demo:pattern=a:PATTERN=b", "pattern"},
    {"sigrok:demo:channels=D0,D1:pattern=graycode:channels=D2", "channels"},
};

TEST_F(PortNames, ARepeatedKeyIsAUsageErrorOfRecord) {
    for (const Repeated& c : REPEATED) {
        SCOPED_TRACE(c.port);
        const Ran r = kvtool("record --port " + c.port + " --samples 100 out.bin");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  "kvtool: --port " + c.port + ": the key " + c.key + " is given twice");
        EXPECT_NE(r.err.find("usage: kvtool record"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(path("out.bin")));
    }
    // Keys named once each are the device's settings, as they were.
    const Ran once = kvtool(
        "record --port sigrok:demo:pattern=graycode:channels=D0,D1,D2,D3 --samples 100 out.bin");
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(std::filesystem::file_size(path("out.bin")), 100u);
}

TEST_F(PortNames, ARepeatedKeyEndsTheAnalysersStartAsAConfigurationError) {
    for (const Repeated& c : REPEATED) {
        SCOPED_TRACE(c.port);
        const Ran r = sh("LA_VIDEO=headless LA_CLOCK=virtual LA_LPT1='" + c.port + "' " +
                         std::string(KALVERO_PROGRAM));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "LA_LPT1=" + c.port + ": the key " + c.key + " is given twice\n");
    }
}

}  // namespace
