// Text from outside (a file's bytes, a file name, a port name, an option's
// value) that holds terminal controls: every message that repeats it shows
// it escaped (\033, \a, \n, ...), so kvtool and the analyser never set the
// title, clear the screen or start a line of their own on the user's
// terminal.
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/terminal_controls.h"
#include "tool_dir.h"

namespace {

using tools_test::Ran;

// Adds to the tool directory a way to build a .sr file by hand. The archive gets no logic member,
// so a capturefile named in the metadata matches nothing, and kvtool's refusal has to repeat that
// name.
class HostileText : public tools_test::ToolDir {
  protected:
    // A sigrok session of `metadata` and nothing else.
    void write_session(const std::string& name, const std::string& metadata) const {
        int error = 0;
        // ZIP_TRUNCATE discards an archive already there under this name, so no old member can
        // stand in for a missing one.
        zip_t* z = zip_open(path(name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        // Held in a named string because zip_source_buffer keeps only a pointer, and libzip reads
        // the bytes when the archive is closed. Both this string and metadata must therefore
        // outlive zip_close; the 0 passed last leaves their memory with the caller.
        const std::string version = "2";
        zip_file_add(z, "version", zip_source_buffer(z, version.data(), version.size(), 0), 0);
        zip_file_add(z, "metadata", zip_source_buffer(z, metadata.data(), metadata.size(), 0), 0);
        // The archive is written to disk here, not by the calls above, so kvtool can read the file
        // only after this succeeds.
        ASSERT_EQ(zip_close(z), 0);
    }
};

// Holds two controls, ESC in front and BEL at the end. They are expected back as the printable
// text \033 and \a, which the tables below spell with doubled backslashes.
const std::string TITLE = "\033]0;pwned\007";  // sets the terminal's title
const std::string CLEAR = "\033[2J";           // clears the screen
// A complete header with one 1-bit wire that ends in a newline, so a case can append "#0 " and
// hostile bytes and have them read as the body's first value change.
const std::string WIRES = "$timescale 1 us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n";

// One run of kvtool. A case whose hostile text arrives in an argument leaves files empty, and the
// default for session lets all but the sigrok case leave it off.
struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // written first
    std::string command;                                     // through sh: printf makes the bytes
    std::string input;                                       // standard input ("": /dev/null)
    int status;
    std::string shown;         // the escaped text the message holds
    std::string session = "";  // the metadata of in.sr, when not empty
};

// Status 0 is expected where the input is accepted and only a warning repeats the text, as for a
// bus left out or a skipped META line. The escaping must hold there as well as in errors.
TEST_F(HostileText, MessagesShowItEscapedAndHoldNoControl) {
    // In a shell word, printf's own escapes make the hostile bytes.
    const std::string title_word = "\"$(printf '\\033]0;pwned\\007')\"";
    // The double quotes keep the printed bytes one shell word. The case command_name uses that
    // word as the command itself, format_value as an option's value.
    const std::string clear_word = "\"$(printf '\\033[2J')\"";
    // Hides the fixture's kvtool() within this test. The commands go to sh() whole, since a shell
    // has to run their printf substitutions.
    const std::string kvtool = KVTOOL_PROGRAM;
    // The case file_name also holds \302\233, the UTF-8 form of the control U+009B, and \377,
    // which is never valid UTF-8. Both must come out as octal, while the Cyrillic name in the next
    // case stays readable.
    const std::vector<Case> cases = {
        {"vcd_value",
         {{"in.vcd", WIRES + "#0 " + TITLE + "\n"}},
         "info in.vcd",
         "",
         1,
         "a bad value change \"\\033]0;pwned\\a\""},
        {"vcd_value_on_stdin",
         {{"in.vcd", WIRES + "#0 " + CLEAR + "\n"}},
         "info -",
         "in.vcd",
         1,
         "\"\\033[2J\""},
        {"vcd_timescale",
         {{"in.vcd", "$timescale " + CLEAR + " $end\n"}},
         "info in.vcd",
         "",
         1,
         "unknown $timescale \"\\033[2J\""},
        {"vcd_not_vcd",
         {{"in.vcd", "$date $end\n" + TITLE + "\n$enddefinitions $end\n"}},
         "info in.vcd",
         "",
         1,
         "not a VCD (\"\\033]0;pwned\\a\" before"},
        {"vcd_time_stamp",
         {{"in.vcd", WIRES + "#1" + CLEAR + "\n"}},
         "info in.vcd",
         "",
         1,
         "a bad time stamp \"#1\\033[2J\""},
        {"vcd_wire_name",
         {{"in.vcd", "$timescale 1 us $end\n$var wire 1 ! " + TITLE +
                         " $end\n$enddefinitions $end\n#0 1!\n"}},
         "info --wires nosuch in.vcd",
         "",
         1,
         "(it has: \\033]0;pwned\\a)"},
        {"vcd_bus_name",
         {{"in.vcd",
           "$timescale 1 us $end\n$var wire 1 ! a $end\n$var wire 1 \" b $end\n"
           "$var wire 1 # c $end\n$var wire 1 $ d $end\n$var wire 8 % " +
               CLEAR + " $end\n$enddefinitions $end\n#0 1!\n"}},
         "info in.vcd",
         "",
         0,
         "\\033[2J"},
        {"csv_level",
         {{"in.csv", "sample,A\n0," + CLEAR + "\n"}},
         "info in.csv",
         "",
         1,
         "\"\\033[2J\" is no level"},
        {"csv_meta_line",
         {{"in.csv", "META samplerate: 1" + TITLE + "\nsample,A\n0,1\n"}},
         "info in.csv",
         "",
         0,
         "skipped \"META samplerate: 1\\033]0;pwned\\a\""},
        {"csv_channel_name",
         {{"in.csv", "sample," + TITLE + "\n0,1\n"}},
         "convert --channels Q in.csv out.bin",
         "",
         1,
         "(it has: \\033]0;pwned\\a)"},
        {"sr_member_name",
         {},
         "info in.sr",
         "",
         1,
         "holds no logic\\033[2J data",
         "[device 1]\ncapturefile=logic" + CLEAR +
             "\nunitsize=1\nsamplerate=1 MHz\ntotal probes=1\nprobe1=A\n"},
        {"file_name",
         {},
         "info \"$(printf 'no\\033]0;t\\007such\\n\\302\\233\\377.vcd')\"",
         "",
         1,
         "no\\033]0;t\\asuch\\n\\302\\233\\377.vcd: "},
        {"file_name_in_utf8_kept", {}, "info файл.vcd", "", 1, "файл.vcd: "},
        {"output_name",
         {{"in.bin", std::string(16, '\x01')}},
         "convert in.bin \"$(printf 'gone\\033[2J/out.vcd')\"",
         "",
         1,
         "gone\\033[2J/out.vcd"},
        {"format_value",
         {{"in.bin", "\x01"}},
         "convert --to " + clear_word + " in.bin out.x",
         "",
         2,
         "unknown format \\033[2J ("},
        {"protocol_value",
         {{"in.bin", "\x01"}},
         "decode -p " + title_word + " in.bin",
         "",
         2,
         "unknown protocol \\033]0;pwned\\a ("},
        {"option_name",
         {{"in.bin", "\x01"}},
         "info \"$(printf '%s\\033[2J' --)\" in.bin",
         "",
         2,
         "unknown option --\\033[2J ("},
        {"command_name", {}, clear_word, "", 2, "unknown command \\033[2J ("},
        {"port_path",
         {},
         "record --port \"$(printf '/nonexistent/\\033[2J\\nport')\" out.bin",
         "",
         1,
         "/nonexistent/\\033[2J\\nport: "},
        {"port_scene",
         {},
         "record --port \"$(printf 'sim:\\033]0;t\\007')\" out.bin",
         "",
         1,
         "unknown scene \"\\033]0;t\\a\""},
        {"port_replayed_file",
         {},
         "record --port \"$(printf 'sim:file:x\\033[2J')\" out.bin",
         "",
         1,
         "x\\033[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory and reuse names such as in.vcd, so each writes its own
        // input just before its run.
        for (const auto& [name, bytes] : c.files) write_text(name, bytes);
        if (!c.session.empty()) write_session("in.sr", c.session);
        const Ran r =
            sh(kvtool + " " + c.command, c.input.empty() ? "/dev/null" : path(c.input).string());
        // With /dev/null a command that reads standard input meets its end at once instead of
        // waiting.
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        // Finding the escaped text does not rule out a raw copy elsewhere in the output, so both
        // streams are searched for controls too.
        EXPECT_FALSE(test_support::lines_hold_control(r.err)) << r.err;
        EXPECT_FALSE(test_support::lines_hold_control(r.out)) << r.out;
    }
}

// The analyser's own start: the variables it is given are named in the
// error that ends the start.
TEST_F(HostileText, TheAnalysersStartShowsItsVariablesEscaped) {
    // The variables are shell assignments put in front of the program, so each holds for that one
    // run.
    struct Start {
        std::string variables;  // through sh, before the program
        int status;
        std::string shown;  // in standard output or standard error
    };
    // The first case expects its value twice, after LA_LPT1= and again as the scene name without
    // "sim:", and both copies must be escaped. Its newline must show as \n.
    const std::vector<Start> starts = {
        {"LA_LPT1=\"$(printf 'sim:\\033[2J\\nx')\"", 1,
         "LA_LPT1=sim:\\033[2J\\nx: unknown scene \"\\033[2J\\nx\""},
        {"LA_SCALE=\"$(printf '2\\033]0;t\\007')\"", 1, "not \"2\\033]0;t\\a\""},
        {"LA_SCRIPT=\"$(printf 'none\\033[2J')\"", 2, "cannot read the script none\\033[2J"},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.variables);
        const Ran r = sh("LA_VIDEO=headless LA_CLOCK=virtual " + start.variables + " " +
                         std::string(KALVERO_PROGRAM));
        EXPECT_EQ(r.status, start.status);
        // The streams are joined because the message may be on either one; the control checks
        // below take them one at a time, so a failure shows which stream it was.
        EXPECT_NE((r.out + r.err).find(start.shown), std::string::npos) << r.out << r.err;
        EXPECT_FALSE(test_support::lines_hold_control(r.out)) << r.out;
        EXPECT_FALSE(test_support::lines_hold_control(r.err)) << r.err;
    }
}

}  // namespace
