// The editing commands in the built analyser: a capture loaded from the
// command line, a command chosen from " Команды ", the result saved with
// "Сохранить" and compared on disk with the same edit done here.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/core_state.h"
#include "menus_panel_screen.h"
#include "run_helpers.h"
#include "shell/file_commands.h"
#include "view/channel_drawing.h"
#include "view/editing.h"

namespace {

using shell_test::KalveroDir;
using shell_test::read_file;
using shell_test::write_file;
using Samples = std::vector<uint8_t>;

// Channel D's letter switches it off: from then on the commands work on the
// mask the channel letters give, A-C.
const std::string CHANNEL_D_OFF = "click 12 193\n";
constexpr uint8_t MASK = 0x07;

std::string command(int number) {
    return "click 144 8\nclick 172 " + std::to_string(31 + 18 * (number - 1)) + "\n";
}
std::string save(const std::string& name) {
    std::string s = "click 100 9\nclick 120 75\n";
    for (int i = 0; i < 12; ++i) s += "key Backspace\n";
    return s + "type " + name + "\nkey Enter\n";
}

// What "Сохранить" writes of a capture of `length` samples: the samples from
// the first change to the last.
std::string trimmed(const Samples& buffer, uint16_t length) {
    const shell::SampleRange r = shell::trimmed_range(buffer.data(), MASK, length);
    return std::string(reinterpret_cast<const char*>(buffer.data()) + r.start, r.count);
}

// A capture of `length` samples: A, B and C counting at different paces, D noise.
Samples capture(size_t length) {
    Samples v(length);
    for (size_t i = 0; i < length; ++i)
        v[i] = static_cast<uint8_t>(((i / 7) & 1) | ((i / 13) & 2) | ((i / 40) & 4) | (i * 5 & 8));
    return v;
}

struct EditRun {
    const char* name;
    int number;          // entry of " Команды "
    size_t length;       // samples in the loaded file
    const char* answer;  // keys for the stretch question, or nullptr
    // The edit of a capture of the given length; the capture's length after it.
    std::function<uint16_t(uint8_t*, uint16_t)> edit;
};

class EditCommandsRun : public ::testing::TestWithParam<EditRun> {};

TEST_P(EditCommandsRun, SavesWhatTheEditMade) {
    const EditRun& c = GetParam();
    KalveroDir dir;
    dir.write_config(shell_test::good_config());
    const Samples file = capture(c.length);
    write_file(dir.file("in.bin"), std::string(file.begin(), file.end()));
    std::string script = CHANNEL_D_OFF + command(c.number);
    if (c.answer != nullptr) script += c.answer;
    script += save("out.bin") + "key X alt\n";
    const shell_test::RunResult r = dir.run({{"LA_LPT1", "sim:demo"}}, script, {"in.bin"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    // The buffer as the command line loads it: the file, then zeros that are
    // no part of the capture (a high line at the file's end does not fall).
    Samples buffer(core::SAMPLE_BUFFER_BYTES, 0);
    std::copy(file.begin(), file.end(), buffer.begin());
    const uint16_t length = c.edit(buffer.data(), static_cast<uint16_t>(c.length));
    const std::string saved = read_file(dir.file("out.bin"));
    EXPECT_EQ(saved.size(), trimmed(buffer, length).size());
    EXPECT_TRUE(saved == trimmed(buffer, length));
}

// A stretch doubles the capture's length, as far as the buffer goes.
uint16_t doubled(uint16_t length) {
    return static_cast<uint16_t>(std::min<unsigned>(2u * length, core::SAMPLE_COUNT));
}
uint16_t stretch_as_far_as_fits(uint8_t* s, uint16_t length) {
    view::stretch_samples(s, view::STRETCH_LAST_CHANGE_MAX);
    return doubled(length);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EditCommandsRun,
    ::testing::Values(EditRun{"invert", 1, 1000, nullptr,
                              [](uint8_t* s, uint16_t n) {
                                  view::invert_channels(s, MASK);
                                  return n;
                              }},
                      EditRun{"permute", 2, 1000, nullptr,
                              [](uint8_t* s, uint16_t n) {
                                  view::permute_channels(s, MASK);
                                  return n;
                              }},
                      EditRun{"compress", 3, 1000, nullptr,
                              [](uint8_t* s, uint16_t n) { return view::compress_samples(s, n); }},
                      EditRun{"stretch", 4, 1000, nullptr,
                              [](uint8_t* s, uint16_t n) {
                                  view::stretch_samples(s, view::last_enabled_change(s, MASK));
                                  return doubled(n);
                              }},
                      // Past half the buffer the question comes: "Да" (Enter on the focused
                      // button) doubles the first 30000 samples, "Нет" changes nothing.
                      EditRun{"stretch_yes", 4, 45000, "key Enter\n", stretch_as_far_as_fits},
                      EditRun{"stretch_no", 4, 45000, "key Tab\nkey Enter\n",
                              [](uint8_t*, uint16_t n) { return n; }}),
    [](const ::testing::TestParamInfo<EditRun>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// " Команды " -> "Редактор", then the position slider dragged to its right
// end: the screen shows samples 59745 .. 59999 and the guard byte behind them.
const std::string EDITOR_AT_END =
    "click 144 8\nclick 172 111\nmove 143 309\ndown\nmove 598 309\nup\n";

// The rows of channel A's trace with four channels, and its columns.
constexpr menus_test::Box TRACE_A{view::TRACE_X, 33, view::TRACE_X + 511, 65};

// Each column of channel A's trace as the column in its middle: a level with
// no change anywhere, the last cell included.
bool trace_a_is_flat(const menus_test::IndexedImage& image) {
    const int middle = (TRACE_A.x1 + TRACE_A.x2) / 2;
    const std::string reference =
        menus_test::region(image, menus_test::Box{middle, TRACE_A.y1, middle, TRACE_A.y2});
    for (int x = TRACE_A.x1; x <= TRACE_A.x2; ++x) {
        if (menus_test::region(image, menus_test::Box{x, TRACE_A.y1, x, TRACE_A.y2}) != reference)
            return false;
    }
    return true;
}

// An edit that changes the last sample shows it in the last cell at once:
// "Инверсия" of the cleared buffer, "Перестановка" of a capture with only B
// high (A takes B's level). Before the edit, and after it, A is one level.
TEST(EditCommandsScreen, TheLastCellShowsTheEditedLastSample) {
    struct Case {
        const char* name;
        int number;        // entry of " Команды "
        std::string file;  // loaded from the command line; empty: none
    };
    for (const Case& c : {Case{"invert", 1, ""}, Case{"permute", 2, std::string(60000, '\x02')}}) {
        SCOPED_TRACE(c.name);
        menus_test::Session run;
        std::vector<std::string> args;
        if (!c.file.empty()) {
            write_file(run.dir().file("in.bin"), c.file);
            args.push_back("in.bin");
        }
        run.run(EDITOR_AT_END + run.shot("before.png") + command(c.number) + run.shot("after.png"),
                {{"LA_LPT1", "sim:demo"}}, args);
        const menus_test::IndexedImage before = run.image("before.png");
        const menus_test::IndexedImage after = run.image("after.png");
        EXPECT_TRUE(trace_a_is_flat(before));
        EXPECT_TRUE(trace_a_is_flat(after));
        // The edit did change A's level.
        EXPECT_FALSE(menus_test::region(before, TRACE_A) == menus_test::region(after, TRACE_A));
    }
}

}  // namespace
