// kvtool's command lines: every option a command takes is in its help and
// every option its help shows is taken (and the man page lists them all);
// values glued on as getopt takes them; an option given twice, an option of
// another command, an unknown format or protocol refused with the names that
// would do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tool_dir.h"
#include "tools/commands.h"

namespace {

namespace fs = std::filesystem;
using tools_test::Bytes;
using tools_test::Ran;

class Options : public tools_test::ToolDir {};

// The options a help text shows: its synopsis and its option list.
std::set<std::string> options_shown(const std::string& help) {
    std::set<std::string> shown;
    const std::regex option(R"((^|[ \[,|])(--?[a-z][-a-z0-9]*))");
    size_t from = 0;
    bool in_synopsis = true, in_options = false;
    while (from < help.size()) {
        size_t to = help.find('\n', from);
        if (to == std::string::npos) to = help.size();
        const std::string line = help.substr(from, to - from);
        from = to + 1;
        if (in_synopsis && line.rfind("usage: ", 0) != 0 && line.rfind("    ", 0) != 0)
            in_synopsis = false;
        if (line == "Options:") in_options = true;
        if (line.empty()) in_options = false;
        if (!in_synopsis && !in_options) continue;
        // In the option list only the names at the start of a line.
        const std::string part = in_options ? line.substr(0, std::min<size_t>(24, line.size()))
                                            : line.substr(line.rfind("usage: ", 0) == 0 ? 14 : 0);
        for (std::sregex_iterator m(part.begin(), part.end(), option), end; m != end; ++m)
            shown.insert((*m)[2]);
    }
    return shown;
}

TEST_F(Options, EveryOptionTakenIsInTheHelpAndEveryOneShownIsTaken) {
    for (const tools::Command& command : tools::commands()) {
        SCOPED_TRACE(command.name);
        ASSERT_NE(command.usage, nullptr);
        EXPECT_STREQ(command.usage->command, command.name);
        const Ran help = kvtool(std::string(command.name) + " --help");
        ASSERT_EQ(help.status, 0) << help.err;
        EXPECT_EQ(help.out.rfind(std::string("usage: kvtool ") + command.name + " ", 0), 0u);
        const std::set<std::string> shown = options_shown(help.out);
        std::set<std::string> taken = {"-h", "--help"};
        for (const tools::OptionSpec& option : command.usage->options) {
            taken.insert(option.name);
            if (option.alias != nullptr) taken.insert(option.alias);
        }
        EXPECT_EQ(shown, taken) << help.out;
        // The program itself takes each one shown (its value may still be bad).
        for (const std::string& option : shown) {
            const Ran r = kvtool(std::string(command.name) + " " + option + " 1");
            EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << option << ": " << r.err;
        }
        const Ran other = kvtool(std::string(command.name) + " --no-such-option");
        EXPECT_EQ(other.status, 2);
        EXPECT_NE(other.err.find("unknown option --no-such-option"), std::string::npos);
        // Each line within 80 columns (a UTF-8 sequence is one).
        size_t column = 0;
        for (unsigned char c : help.out) {
            if (c == '\n') {
                column = 0;
            } else if ((c & 0xC0) != 0x80) {
                EXPECT_LT(column++, 80u) << help.out;
            }
        }
    }
}

// The page as the build fills it: the protocols' options come from their
// decoders' tables (packaging/fill_lists.cpp).
TEST_F(Options, TheManPageListsEveryOptionOfEachCommand) {
    std::ifstream in(std::string(LA_BINARY_DIR) + "/packaging/man/kvtool.1");
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty());
    // roff's "\-" is a "-".
    for (size_t at; (at = page.find("\\-")) != std::string::npos;) page.replace(at, 2, "-");
    for (const tools::Command& command : tools::commands()) {
        SCOPED_TRACE(command.name);
        // The entry of the command: from its .B line to the next .TP or .PP.
        const size_t start = page.find(std::string(".B ") + command.name + " ");
        ASSERT_NE(start, std::string::npos);
        const std::string entry = page.substr(start, page.find("\n.", start + 1) - start);
        for (const tools::OptionSpec& option : command.usage->options) {
            EXPECT_NE(entry.find(std::string(option.name) + "\\fR"), std::string::npos)
                << option.name << " in\n"
                << entry;
            if (option.alias != nullptr) {
                EXPECT_NE(entry.find(std::string(option.alias) + "\\fR"), std::string::npos)
                    << option.alias << " in\n"
                    << entry;
            }
        }
    }
}

// Help for a command that does not exist is bad usage: exit 2 and the list
// of commands on standard error, however it is asked for; the list itself
// (asked for) within 80 columns.
TEST_F(Options, HelpForACommandThatDoesNotExistListsTheCommands) {
    const Ran list = kvtool("--help");
    ASSERT_EQ(list.status, 0);
    for (const tools::Command& command : tools::commands())
        EXPECT_NE(list.out.find(std::string("\n  ") + command.name + " "), std::string::npos)
            << command.name;
    for (size_t from = 0, to; (to = list.out.find('\n', from)) != std::string::npos; from = to + 1)
        EXPECT_LE(to - from, 80u) << list.out.substr(from, to - from);
    const std::string unknown =
        "kvtool: unknown command frob (decode, search, convert, render, info, image, record, "
        "ports)\n";
    for (const char* arguments : {"help frob", "frob --help", "frob -h", "frob"}) {
        SCOPED_TRACE(arguments);
        const Ran r = kvtool(arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, unknown + list.out);
    }
    // help of help is the list; help takes one command.
    for (const char* arguments : {"help", "help --help", "help -h", "-h"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(kvtool(arguments).out, list.out);
        EXPECT_EQ(kvtool(arguments).status, 0);
    }
    const Ran two = kvtool("help decode render");
    EXPECT_EQ(two.status, 2);
    EXPECT_EQ(two.err, "kvtool: help takes one command\n" + list.out);
    EXPECT_EQ(kvtool("help render").out, kvtool("render --help").out);
}

struct Refused {
    const char* name;
    const char* arguments;
    const char* error;  // the first line of standard error, whole
    const char* usage;  // the command whose usage follows
};

class RefusedLines : public Options, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedLines, SayWhatWouldDoAndShowTheUsage) {
    const Refused& c = GetParam();
    write_bytes("cap.bin", Bytes(64, 0));
    const Ran r = kvtool(c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("kvtool: ") + c.error) << r.err;
    EXPECT_EQ(r.err.find(std::string("\nusage: kvtool ") + c.usage + " "), r.err.find('\n'))
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(path("out.bin")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLines,
    ::testing::Values(
        Refused{"rate_twice", "info --rate 5 --rate 6 cap.bin", "--rate given twice", "info"},
        Refused{"rate_twice_glued", "convert --rate=5 --rate 6 cap.bin out.bin",
                "--rate given twice", "convert"},
        Refused{"protocol_twice", "decode -p i2c -p24c02 cap.bin", "-p given twice", "decode"},
        Refused{"flag_twice", "convert --every --every cap.bin out.bin", "--every given twice",
                "convert"},
        Refused{"flag_with_value", "convert --every=yes cap.bin out.bin", "--every takes no value",
                "convert"},
        Refused{"unknown_decode_output", "decode --to xml -o out.bin cap.bin",
                "unknown output format xml (log, csv, jsonl)", "decode"},
        Refused{"decode_output_twice", "decode --to csv --to=csv -o out.bin cap.bin",
                "--to given twice (one of log, csv or jsonl)", "decode"},
        Refused{"samples_of_csv", "decode --samples --to csv -o out.bin cap.bin",
                "--samples numbers the log's lines (--to log); csv gives each event's samples "
                "in its own fields",
                "decode"},
        Refused{"samples_of_jsonl_by_name", "decode --samples -o out.jsonl cap.bin",
                "--samples numbers the log's lines (--to log); jsonl gives each event's samples "
                "in its own fields (the log into out.jsonl: --to log)",
                "decode"},
        Refused{"value_missing", "decode cap.bin -p", "-p needs a value", "decode"},
        Refused{"option_of_another_command", "info --every cap.bin",
                "unknown option --every (info takes --rate, --from, --channels, --wires)", "info"},
        Refused{"short_option_of_another_command", "convert -p i2c cap.bin out.bin",
                "unknown option -p (convert takes --from, --to, --rate, --every, --channels, "
                "--wires, --force)",
                "convert"},
        Refused{"unknown_from", "convert --from wav cap.bin out.bin",
                "unknown format wav (raw, vcd, sr, csv)", "convert"},
        Refused{"unknown_to", "convert --to=wav cap.bin out.bin",
                "unknown format wav (raw, vcd, sr, csv)", "convert"},
        Refused{"unknown_render_format", "render --format wav cap.bin out.png",
                "unknown format wav (raw, vcd, sr, csv)", "render"},
        Refused{"unknown_image_format", "image -p 24c02 --from wav cap.bin out.bin",
                "unknown format wav (raw, vcd, sr, csv)", "image"},
        Refused{"unknown_protocol", "decode -pcan cap.bin",
                "unknown protocol can (i2c, 24c02, 93c46, sda2506, cxk101x, uart, spi, 1wire, "
                "25flash, ir)",
                "decode"},
        Refused{"image_of_no_memory", "image -p i2c cap.bin out.bin",
                "image needs -p 24c02, 93c46, sda2506 or 25flash", "image"},
        Refused{"image_without_protocol", "image cap.bin out.bin",
                "image needs -p 24c02, 93c46, sda2506 or 25flash", "image"},
        Refused{"unknown_command", "frobnicate",
                "unknown command frobnicate (decode, search, convert, render, info, image, record, "
                "ports)",
                "COMMAND"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// Values as getopt takes them: glued to a short option, after "=" of a long one.
TEST_F(Options, GluedValuesAreTakenAsSeparateOnes) {
    // The 24C02 recording of a board's power-up.
    fs::copy_file(std::string(LA_SOURCE_DIR) + "/tests/captures/24c02_fx2_powerup.bin",
                  path("cap.bin"));
    const Ran apart = kvtool("decode -p 24c02 -o apart.log cap.bin");
    ASSERT_EQ(apart.status, 0) << apart.err;
    const Ran glued = kvtool("decode -p24c02 -oglued.log --from=raw cap.bin");
    ASSERT_EQ(glued.status, 0) << glued.err;
    EXPECT_EQ(read_text(path("glued.log")), read_text(path("apart.log")));
    EXPECT_EQ(read_text(path("glued.log")).rfind(";24C02 decoder", 0), 0u);
    EXPECT_NE(read_text(path("glued.log")).find(" R "), std::string::npos);
    // "-o-": the log to standard output.
    const Ran dash = kvtool("decode -o- -p24c02 cap.bin");
    EXPECT_EQ(dash.out, read_text(path("apart.log")));

    write_bytes("in.bin", Bytes{0, 1, 0, 1, 0, 1, 0, 1});
    const Ran rate = kvtool("info --rate 4000 in.bin");
    ASSERT_EQ(rate.status, 0) << rate.err;
    EXPECT_EQ(kvtool("info --rate=4000 in.bin").out, rate.out);
    EXPECT_NE(rate.out.find("rate: "), std::string::npos) << rate.out;
    EXPECT_EQ(kvtool("convert --to=csv --every in.bin out.txt").status, 0);
    EXPECT_EQ(read_text(path("out.txt")).substr(0, 7),
              kvtool("convert --to csv --every in.bin -").out.substr(0, 7));
}

// render's --rate samples a VCD as decode's and info's do.
TEST_F(Options, RenderSamplesAVcdAtTheRateGiven) {
    write_text("in.vcd",
               "$timescale 1 us $end\n$var wire 1 ! A $end\n$enddefinitions $end\n"
               "#0\n0!\n#5\n1!\n#10\n0!\n");
    ASSERT_EQ(kvtool("render --rate 1000000 in.vcd slow.png").status, 0);
    ASSERT_EQ(kvtool("render --rate 2000000 in.vcd fast.png").status, 0);
    // The PNG's width, from its header: twice the samples, two pixels each.
    const auto width = [this](const std::string& name) {
        const Bytes png = read_bytes(name);
        return png.size() < 24 ? 0u
                               : (unsigned{png[16]} << 24 | unsigned{png[17]} << 16 |
                                  unsigned{png[18]} << 8 | png[19]);
    };
    const Ran slow = kvtool("info --rate 1000000 in.vcd"),
              fast = kvtool("info --rate 2000000 in.vcd");
    const auto samples = [](const std::string& info) {
        return std::stoul(info.substr(info.find("samples: ") + 9));
    };
    ASSERT_GT(samples(fast.out), samples(slow.out));
    EXPECT_EQ(width("fast.png") - width("slow.png"), 2 * (samples(fast.out) - samples(slow.out)));
    EXPECT_EQ(kvtool("render --rate 0 in.vcd zero.png").status, 2);
}

}  // namespace
