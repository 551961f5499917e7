// A binary OUT "-" on a terminal (a pseudo-terminal from script(1) as
// standard output): refused with one line unless -f/--force, as gzip does;
// text goes there as anywhere.
#include <gtest/gtest.h>

#include <string>

#include "tool_dir.h"

namespace tools_test {
namespace {

class TerminalOutput : public ToolDir {
  protected:
    // kvtool ARGS with standard output (and error) on a pseudo-terminal:
    // what the terminal showed, and kvtool's exit status.
    Ran on_terminal(const std::string& arguments) const {
        return sh("script -qec \"env LA_CLOCK=virtual " + std::string(KVTOOL_PROGRAM) + " " +
                  arguments + "\" /dev/null");
    }
};

TEST_F(TerminalOutput, ABinaryOutputIsRefusedUnlessForced) {
    if (sh("command -v script").status != 0) GTEST_SKIP() << "script(1) is not installed";
    write_bytes("in.bin", Bytes{0, 1, 3, 2, 0, 10, 0, 1});
    struct Case {
        const char* arguments;
        const char* what;  // what was refused, nullptr when it is written
    };
    const Case cases[] = {
        {"convert in.bin -", "a raw capture"},
        {"convert --to sr in.bin -", "a sigrok session"},
        {"convert --to raw --from vcd in.vcd -", "a raw capture"},
        {"render in.bin -", "a PNG"},
        {"record --port sim:counter:1000 --samples 100 -", "a raw capture"},
        {"convert -f in.bin -", nullptr},
        {"convert --force --to sr --rate 1000 in.bin -", nullptr},
        {"record -f --port sim:counter:1000 --samples 100 -", nullptr},
        {"render --force in.bin -", nullptr},
        // Text is for a terminal.
        {"convert --to vcd --rate 1000000 in.bin -", nullptr},
        {"convert --to csv in.bin -", nullptr},
        {"decode -p i2c in.bin", nullptr},
    };
    write_text("in.vcd",
               "$timescale 1 us $end\n$var wire 1 ! A $end\n$enddefinitions $end\n"
               "#0\n0!\n#1\n1!\n#2\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Ran r = on_terminal(c.arguments);
        if (c.what == nullptr) {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out.find("kvtool:"), std::string::npos) << r.out;
            continue;
        }
        // Exit 1, as gzip's: the command line is good, the device is not one
        // for these bytes.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, std::string("kvtool: standard output is a terminal: ") + c.what +
                             " is not written to it (-f or --force writes it)\r\n");
    }
    // Text on a terminal is what it is: the VCD as written to a pipe.
    const Ran vcd = on_terminal("convert --to vcd --rate 1000000 in.bin -");
    std::string piped = kvtool("convert --to vcd --rate 1000000 in.bin -").out;
    for (size_t at = 0; (at = piped.find('\n', at)) != std::string::npos; at += 2)
        piped.replace(at, 1, "\r\n");
    EXPECT_EQ(vcd.out, piped);
    // Forced, the picture is what goes there.
    EXPECT_EQ(on_terminal("render -f in.bin -").out.substr(0, 4), "\x89PNG");
    // Not a terminal: no --force needed.
    EXPECT_EQ(kvtool("convert in.bin -").out, std::string("\0\1\3\2\0\n\0\1", 8));
    EXPECT_FALSE(fs::exists(path("-")));
}

// -f and --force are one option: given both, it is given twice.
TEST_F(TerminalOutput, ForceAndItsShortNameAreOneOption) {
    write_bytes("in.bin", Bytes{0, 1});
    const Ran r = kvtool("convert -f --force in.bin out.bin");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "kvtool: --force given twice");
    EXPECT_EQ(kvtool("convert -f in.bin out.bin").status, 0);
    EXPECT_EQ(kvtool("info -f in.bin").err.substr(0, 27), "kvtool: unknown option -f (");
}

}  // namespace
}  // namespace tools_test
