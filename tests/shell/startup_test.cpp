// The pieces of start-up that can be tried in process: path helpers, the
// program path and the names derived from it, the directory mask, the
// command-line arguments, the strip geometry, the port opening and the ways
// the program ends once the screen is up.
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/hardware_config.h"
#include "core/paths.h"
#include "kit/kit.h"
#include "platform/bios.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "run_helpers.h"
#include "shell/exits.h"
#include "shell/port_setup.h"
#include "shell/shell_state.h"

namespace {

using namespace shell_test;

// Calls the start-up helpers directly and checks what they leave in global state: core_state,
// shell_state, hardware_config and the kit's exit_state. Tables cover the pure path and geometry
// functions, while fixtures reset the shared state around tests that write to it. Real temporary
// folders, process directory changes and captured output stand in for a user's environment. Where
// the program would wait for a user, an event source supplies the keys. Where it would end, the
// exit function throws, so that the test process survives and can read the code.
struct ReplaceCase {
    const char* path;
    const char* extension;
    size_t capacity;
    int result;
    const char* expected;
};

// The capacity counts the terminator: "abcdef" + ".dat" is 10 characters and just fits 11, while
// "abcdefg" + ".dat" needs 12. A refusal leaves the path as it was, old extension included. What
// is measured is the result, so "abcdef.xyzw" may shrink to "abcdef.d". The last dot counts only
// within the last path component, and there even a leading one starts an extension, which is why
// ".hidden" becomes ".log".
const ReplaceCase REPLACE_CASES[] = {
    {"/opt/kalvero/kalvero", ".cfg", 80, core::REPLACE_DONE, "/opt/kalvero/kalvero.cfg"},
    {"/opt/kalvero/kalvero.exe", ".dat", 80, core::REPLACE_DONE, "/opt/kalvero/kalvero.dat"},
    {"/opt/kal.vero/kalvero", ".dat", 80, core::REPLACE_DONE, "/opt/kal.vero/kalvero.dat"},
    {"C:\\KAL.V\\KALVERO.EXE", ".CFG", 80, core::REPLACE_DONE, "C:\\KAL.V\\KALVERO.CFG"},
    {"A:KALVERO", ".CFG", 80, core::REPLACE_DONE, "A:KALVERO.CFG"},
    {"capture.tar.bin", ".log", 80, core::REPLACE_DONE, "capture.tar.log"},
    {"data.", ".log", 80, core::REPLACE_DONE, "data.log"},
    {".hidden", ".log", 80, core::REPLACE_DONE, ".log"},
    {"dir/", ".log", 80, core::REPLACE_DONE, "dir/.log"},
    {"", ".dat", 80, core::REPLACE_EMPTY, ""},
    {"abcdef", ".dat", 11, core::REPLACE_DONE, "abcdef.dat"},
    {"abcdefg", ".dat", 11, core::REPLACE_TOO_LONG, "abcdefg"},
    {"abcdefg.x", ".dat", 11, core::REPLACE_TOO_LONG, "abcdefg.x"},
    {"abcdef.xyzw", ".d", 12, core::REPLACE_DONE, "abcdef.d"},
};

TEST(ReplaceExtension, Table) {
    for (const ReplaceCase& c : REPLACE_CASES) {
        SCOPED_TRACE(std::string(c.path) + " + " + c.extension);
        // The real buffer is 80 bytes whatever capacity the row states, so a row with 11 or 12
        // tests the limit passed in without putting memory at risk.
        char buffer[80] = {};
        std::strcpy(buffer, c.path);
        EXPECT_EQ(core::replace_extension(buffer, c.capacity, c.extension), c.result);
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST(ReplaceExtension, AnUnterminatedBufferIsRefused) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(core::replace_extension(buffer, sizeof buffer, ".x"), core::REPLACE_TOO_LONG);
    // With no terminator in the array the comparison has to be given its length; EXPECT_STREQ
    // would read past the end.
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(ExtensionOf, Table) {
    // A name without a dot and one that ends in a dot both give "", never null. The "/a.b/capture"
    // and "C:\\A.B\\LOG" rows show that a dot before either kind of slash belongs to a folder.
    const std::pair<const char*, const char*> cases[] = {
        {"capture.bin", "bin"}, {"/a.b/capture", ""},
        {"C:\\A.B\\LOG", ""},   {"x.tar.gz", "gz"},
        {"data.", ""},          {"", ""},
        {"A:NAME.TXT", "TXT"},  {"/dir.x/name.log", "log"},
    };
    for (const auto& [path, extension] : cases) {
        const char* result = core::extension_of(path);
        EXPECT_STREQ(result, extension) << path;
        // The result points into the path (its end when there is no extension).
        EXPECT_GE(result, path);
        EXPECT_LE(result, path + std::strlen(path));
    }
}

class Startup : public ::testing::Test {
  protected:
    // Reset on both sides: a test starts from known state whatever ran before it, and leaves none
    // of its own behind.
    void SetUp() override { shell::shell_state_reset(); }
    void TearDown() override { shell::shell_state_reset(); }
};

TEST_F(Startup, ProgramPathAndSettingsPath) {
    shell::take_program_path("/opt/kalvero/kalvero");
    EXPECT_STREQ(core::core_state.program_path, "/opt/kalvero/kalvero");
    EXPECT_STREQ(core::core_state.settings_path, "/opt/kalvero/kalvero.dat");
    // Two dots here: the one in "bin.d" must stay and only ".x" is replaced.
    shell::take_program_path("./bin.d/kalvero.x");
    EXPECT_STREQ(core::core_state.settings_path, "./bin.d/kalvero.dat");
}

TEST_F(Startup, ProgramPathWithoutSlashIsTheExecutable) {
    char exe[PATH_MAX] = {};
    // readlink writes no terminator. The zeroed array and the byte held back from the size supply
    // it.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    shell::take_program_path("kalvero");
    EXPECT_STREQ(core::core_state.program_path, exe);
    shell::take_program_path(nullptr);
    EXPECT_STREQ(core::core_state.program_path, exe);
}

TEST_F(Startup, PathsAsLongAsTheSystemTakes) {
    // PATH_MAX - 5 characters and ".dat" just fit; one more does not, and a
    // cut name would read and write files nobody meant.
    const std::string fits = "/" + std::string(PATH_MAX - 6, 'p');
    // With a PATH_MAX of 4096, the path has 4091 characters and the settings path 4095, which
    // leaves one byte for the terminator.
    shell::take_program_path(fits.c_str());
    EXPECT_EQ(core::core_state.program_path, fits);
    EXPECT_EQ(core::core_state.settings_path, fits + ".dat");
    // The first two lengths would fit as a program path alone, but not with ".dat" added. Both
    // paths are emptied even then, so they are either both usable or both empty.
    for (const size_t length : {PATH_MAX - 4, PATH_MAX - 1, PATH_MAX, PATH_MAX + 1, 3 * PATH_MAX}) {
        const std::string path = "/" + std::string(length - 1, 'p');
        shell::take_program_path(path.c_str());
        EXPECT_STREQ(core::core_state.program_path, "") << length;
        EXPECT_STREQ(core::core_state.settings_path, "") << length;
    }
    // The configuration read then fails as for a missing file, and says why.
    ::setenv("XDG_CONFIG_HOME", "/nonexistent-kalvero-config", 1);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Depends on the loop above: its last pass left program_path empty. XDG_CONFIG_HOME points to
    // a folder that does not exist, so a configuration of the user running the tests cannot be
    // picked up instead.
    EXPECT_NE(core::read_hardware_config(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error open kalvero.cfg\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("beside the program (its path is too long); "
                       "/nonexistent-kalvero-config/kalvero/kalvero.cfg (No such file or directory)"),
              std::string::npos)
        << err;
    ::unsetenv("XDG_CONFIG_HOME");
}

// The current directory belongs to the whole process, so a test that changes it has to put it back
// for those that follow.
class InDirectory : public Startup {
  protected:
    void SetUp() override {
        Startup::SetUp();
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd_ = cwd;
    }
    void TearDown() override {
        // A test's local TempDir is destroyed before TearDown runs, so the current directory may
        // be gone by now. The saved path is absolute and works regardless.
        EXPECT_EQ(::chdir(saved_cwd_.c_str()), 0);
        Startup::TearDown();
    }
    std::string saved_cwd_;
};

TEST_F(InDirectory, DirectoryMask) {
    TempDir dir;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    shell::fill_directory_mask();
    EXPECT_EQ(std::string(shell::shell_state.directory_mask), dir.path().string() + "/*.*");

    // The root already ends in a slash, and the mask must not get a second one.
    ASSERT_EQ(::chdir("/"), 0);
    shell::fill_directory_mask();
    EXPECT_STREQ(shell::shell_state.directory_mask, "/*.*");

    // Folders as deep as the system takes: a mask of PATH_MAX - 1 characters
    // fits; one more, and it is the mask of the current directory.
    fs::path parent = dir.path();
    while (parent.string().size() + 251 < PATH_MAX - 10) parent /= std::string(249, 'p');
    parent /= std::string(PATH_MAX - 11 - parent.string().size() - 1, 'p');
    const fs::path fits = parent / "ddddd", deep = parent / "dddddd";
    ASSERT_EQ((fits / "*.*").string().size(), PATH_MAX - 1);
    for (const auto& [folder, mask] : {std::pair{fits, (fits / "*.*").string()},
                                       std::pair{deep, std::string("*.*")}}) {
        fs::create_directories(folder);
        ASSERT_EQ(::chdir(folder.c_str()), 0);
        shell::fill_directory_mask();
        EXPECT_EQ(shell::shell_state.directory_mask, mask);
    }
}

// Answers every box the program opens with Esc, as a user closing it would.
bool escape_every_box(kit::Event& event) {
    event = kit::Event{};
    event.kind = kit::EventKind::key;
    event.key.scan_code = platform::scan::ESC;
    event.key.ascii = 27;
    // There is an event at every call, so a box cannot leave the test waiting.
    return true;
}

TEST_F(InDirectory, CommandLineCaptureFile) {
    // The unknown option and the file that cannot be opened each show a box.
    kit::set_event_source(escape_every_box);
    // The vector owns the memory and core_state only borrows it, so the pointer is cleared at the
    // end of the test, before the vector goes.
    std::vector<uint8_t> samples(core::SAMPLE_BUFFER_BYTES);
    core::core_state.sample_buffer = samples.data();
    TempDir dir;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    write_file("data1", std::string(100, '\x03'));
    write_file("data2", "x");
    fs::create_directory("adir");
    struct Case {
        std::vector<std::string> args;
        std::string file_name;
    };
    const std::string absolute = (dir.path() / "data1").string();
    // An unknown option is reported and reading goes on; the first argument that is not an option
    // names the file and ends the reading. The name stays set even when the file cannot be opened,
    // as "missing.bin" shows, but not when it is too long to store.
    const Case cases[] = {
        {{}, ""},
        // "/" begins a path here, not an option.
        {{absolute, "data2"}, absolute},
        {{"-x"}, ""},
        {{"-x", "data1", "data2"}, "data1"},
        {{"missing.bin", "-x"}, "missing.bin"},
        {{"data2", "data1"}, "data2"},
        // A directory opens for reading on Linux but is no file: refused, the rest unread.
        {{"adir", "-x"}, "adir"},
        {{std::string(PATH_MAX, 'n')}, ""},                          // does not fit: refused, not cut
        {{std::string(PATH_MAX - 1, 'n')}, std::string(PATH_MAX - 1, 'n')},  // fits, cannot be opened
    };
    for (const Case& c : cases) {
        std::vector<std::string> strings{"kalvero"};
        strings.insert(strings.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // argv points into the strings themselves, so `strings` must not grow or change from here
        // until the call returns.
        for (auto& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        // Cleared for each row, or one that expects no name would see the name left by the row
        // before.
        shell::shell_state.current_file_name[0] = '\0';
        shell::handle_arguments(static_cast<int>(strings.size()), argv.data());
        EXPECT_EQ(shell::shell_state.current_file_name, c.file_name)
            << testing::PrintToString(c.args);
    }
    kit::set_event_source(nullptr);
    core::core_state.sample_buffer = nullptr;
}

TEST(StripGeometry, ForEachChannelCount) {
    // Heights are 160 divided by the count, rounded down: 160 / 3 gives 53.
    const struct {
        uint8_t count;
        uint16_t height;
        uint16_t gap;
    } cases[] = {{1, 160, 14}, {2, 80, 10}, {3, 53, 8}, {4, 40, 8}};
    for (const auto& c : cases) {
        shell::compute_strip_geometry(c.count);
        EXPECT_EQ(shell::shell_state.strip_height, c.height);
        EXPECT_EQ(shell::shell_state.strip_gap, c.gap);
    }
    shell::shell_state_reset();
}

TEST(PortSetup, ADeviceThatCannotBeOpenedIsAnError) {
    platform::bios_reset();
    std::string error;
    const std::string device = "/nonexistent/kalvero-test-parport";
    // Mapping a device that does not exist succeeds; the failure is due only when the port is
    // opened.
    ASSERT_TRUE(
        platform::port_map_device(0x378, platform::PortKind::parallel, device, false, error))
        << error;
    // The configured addresses are registers inside a mapped port, not always its base: 2FEh is
    // 2F8h + 6, and 379h further down is 378h + 1.
    ASSERT_TRUE(platform::port_map_sim(0x2F8, platform::PortKind::serial, "demo", error));
    core::hardware_config_reset();
    core::hardware_config.output_port = 0x2F8;

    // The simulated port opens; the parallel one names its device and reason.
    core::hardware_config.input_port = 0x2FE;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(shell::open_configured_ports(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    core::hardware_config.input_port = 0x379;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(shell::open_configured_ports(), 1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // rfind from position 0 can match only at the start, so this is a prefix test. The message
    // gives the address as configured, 379h, not the base 378h.
    EXPECT_EQ(printed.rfind("Error open input port 379h: ", 0), 0u) << printed;
    EXPECT_NE(printed.find(device), std::string::npos) << printed;
    EXPECT_NE(printed.find("no such device"), std::string::npos) << printed;

    // The input goes back to the simulated port, so that the output port is the only one left to
    // fail.
    core::hardware_config.input_port = 0x2FE;
    core::hardware_config.output_port = 0x378;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(shell::open_configured_ports(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Error open output port 378h: ", 0),
              0u);
    platform::bios_reset();
    core::hardware_config_reset();
}

// The ends once the screen is up, with the kit's exit caught.
struct Ended {
    int code;
};
// An exit function that returned would let the code run on past its own end. Throwing unwinds to
// ended_with, which turns the code into a return value.
[[noreturn]] void catch_exit(int code) {
    throw Ended{code};
}

class Ends : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::kit_reset();
        // Set after the reset, so the reset cannot undo it.
        kit::exit_state.exit_function = catch_exit;
    }
    void TearDown() override { kit::kit_reset(); }

    // The code the program ended with, -1 when it did not end.
    template <typename F>
    int ended_with(F action) {
        try {
            action();
        } catch (const Ended& e) {
            return e.code;
        }
        // -1 cannot be confused with the codes 0 and 1 that these tests expect. An exception of
        // another type is not caught and fails the test.
        return -1;
    }
};

TEST_F(Ends, NoMouseEndsWithCode0AndItsText) {
    EXPECT_EQ(ended_with([] { shell::check_graphics_start(kit::StartResult::no_mouse); }), 0);
    // An ASSERT, because texts[0] means something only once a text has been queued.
    ASSERT_EQ(kit::exit_state.queued, 1);
    EXPECT_STREQ(kit::exit_state.texts[0], "No mouse!");
}

TEST_F(Ends, AGraphicsModeThatCannotStartEndsWithCode1) {
    EXPECT_EQ(ended_with([] { shell::check_graphics_start(kit::StartResult::unknown_mode); }), 1);
    ASSERT_EQ(kit::exit_state.queued, 1);
    EXPECT_STREQ(kit::exit_state.texts[0], "Graphics mode VGA640x480x16 cannot be started");
}

TEST_F(Ends, AGoodStartGoesOn) {
    EXPECT_EQ(ended_with([] { shell::check_graphics_start(kit::StartResult::ok); }), -1);
    EXPECT_EQ(kit::exit_state.queued, 0);
}

// Tab to "Нет", then Enter: the user declines the question.
int decline_step = 0;
bool tab_then_enter(kit::Event& event) {
    event = kit::Event{};
    event.kind = kit::EventKind::key;
    // Even calls give Tab and odd ones Enter, so the step must be back at 0 before the question
    // opens; starting at 1 would press Enter first, on the button lit at the start.
    const bool tab = decline_step++ % 2 == 0;
    event.key.scan_code = tab ? platform::scan::TAB : platform::scan::ENTER;
    event.key.ascii = tab ? 9 : 13;
    return true;
}

TEST_F(Ends, DecliningTheQuestionChangesNothing) {
    decline_step = 0;
    kit::set_event_source(tab_then_enter);
    // Starts at 1 so that the 0 expected below can only have come from exit_command.
    uint16_t result = 1;
    EXPECT_EQ(ended_with([&result] { result = shell::exit_command(nullptr, nullptr); }), -1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kit::exit_state.queued, 0);
}

TEST_F(Ends, AltXIsTheExitKey) {
    shell::define_alt_x_exit();
    EXPECT_TRUE(kit::is_exit_key(0x2D, platform::SHIFT_ALT));
    // The same scan code without Alt must not end the program.
    EXPECT_FALSE(kit::is_exit_key(0x2D, 0));
    EXPECT_STREQ(kit::hotkey_state.exit_text, "Exit");
    EXPECT_EQ(kit::hotkey_state.exit_code, 0);
}

}  // namespace
