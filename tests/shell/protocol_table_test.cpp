// The " Протокол " menu, the range of the settings' protocol and kvtool's -p
// all come from decode's one table: a row added to it shows up in all three,
// and is gone from all three when the table is the built-in one again. A
// decoder's table with an option of its own is a tenth protocol whole: its
// option is a kvtool flag with its help, a key of kalvero.opt with its check,
// and a row of "Параметры протокола".
#include "decode/protocol_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "decode/decoder_table.h"
#include "decode/i2c_decoder.h"
#include "decode/protocol_options.h"
#include "dialogs_fixture.h"
#include "kit/palette.h"
#include "platform/text.h"
#include "shell/decode_command.h"
#include "shell/menus.h"
#include "shell/protocol_dialog.h"
#include "tools/commands.h"

namespace {

using dialogs_test::click;
using dialogs_test::DialogsTest;
using dialogs_test::probe;
using dialogs_test::starved_titles;
using dialogs_test::text_shown;
using dialogs_test::title_is;
using platform::operator""_cp866;

// The built-in rows and one of the test's own after them.
std::vector<decode::Protocol> table_with_a_new_row() {
    std::vector<decode::Protocol> rows(decode::protocols().begin(), decode::protocols().end());
    decode::Protocol added;
    added.number = static_cast<uint16_t>(rows.size() + 1);
    added.menu_name = "NEWBUS";
    added.short_name = "newbus";
    added.make = [](decode::LogSink& log,
                    const decode::ProtocolOptions&) -> std::unique_ptr<decode::Decoder> {
        return std::make_unique<decode::I2cDecoder>(log);
    };
    added.lines = {"CLOCK", "WIRE"};
    added.memory_map = true;
    rows.push_back(added);
    return rows;
}

std::vector<std::string> protocol_menu() {
    std::vector<std::string> texts;
    const kit::Menu* menu = shell::menus_state.protocol;
    for (int i = 0; menu != nullptr && i < menu->entry_count; ++i)
        texts.push_back(menu->entries[i].text);
    return texts;
}

// Whether the settings keep `protocol` as read.
bool settings_keep(uint16_t protocol) {
    core::settings_set_defaults();
    core::settings.protocol = protocol;
    core::settings_sanitise();
    return core::settings.protocol == protocol;
}

std::string help_of(const char* command) {
    std::string name = command, help = "--help", program = "kvtool";
    char* line[] = {program.data(), name.data(), help.data(), nullptr};
    ::testing::internal::CaptureStdout();
    tools::kvtool_main(3, line);
    return ::testing::internal::GetCapturedStdout();
}

// A tenth protocol as a decoder's file would declare it: its names, lines,
// one option (a choice of three words, in a variable of the test's own where
// a decoder's would be a field of ProtocolOptions) and its factory.
uint64_t newbus_speed = 1;

std::unique_ptr<decode::Decoder> make_newbus(decode::LogSink& log, const decode::ProtocolOptions&) {
    return std::make_unique<decode::I2cDecoder>(log);
}

constexpr decode::OptionWord SPEED_WORDS[] = {{"slow", 0}, {"fast", 1}, {"turbo", 2}};
constexpr decode::DialogChoice SPEED_CHOICES[] = {
    {"медленно"_cp866, 0}, {"быстро"_cp866, 1}, {"турбо"_cp866, 2}};
constexpr decode::DecoderOption NEWBUS_OPTIONS[] = {
    {.name = "speed",
     .type = decode::OptionType::choice,
     .help = "the bus speed (fast)",
     .words = SPEED_WORDS,
     .field = {[](const decode::ProtocolOptions&) { return newbus_speed; },
               [](decode::ProtocolOptions&, uint64_t v) { newbus_speed = v; }},
     .dialog = {.label = "Такт:"_cp866, .choices = SPEED_CHOICES}},
};

const decode::DecoderTable NEWBUS_TABLE = {
    .menu_name = "NEWBUS",
    .short_name = "newbus",
    .make = make_newbus,
    .lines = {"CLOCK", "WIRE"},
    .memory_map = false,
    .options = NEWBUS_OPTIONS,
};

// kvtool in this process: its exit code, standard output and error.
struct Ran {
    int status;
    std::string out, err;
};
Ran kvtool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "kvtool");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = tools::kvtool_main(static_cast<int>(arguments.size()), argv.data());
    const std::string out = ::testing::internal::GetCapturedStdout();
    return {status, out, ::testing::internal::GetCapturedStderr()};
}

class ProtocolTable : public DialogsTest {
  protected:
    void TearDown() override {
        decode::use_protocols();
        DialogsTest::TearDown();
    }
};

TEST_F(ProtocolTable, ARowAddedShowsInTheMenuTheSettingsAndKvtool) {
    const std::vector<decode::Protocol> rows = table_with_a_new_row();
    decode::use_protocols(rows);
    shell::build_menus();
    const std::vector<std::string> menu = protocol_menu();
    // The rows, then a separator, "Параметры протокола" and "Поиск".
    ASSERT_EQ(menu.size(), 14u);
    EXPECT_EQ(menu[0], "I2C");
    EXPECT_EQ(menu[10], "NEWBUS");
    EXPECT_EQ(menu[12], "Параметры протокола"_cp866);
    EXPECT_EQ(menu[13], "Поиск"_cp866);
    EXPECT_EQ(shell::menus_state.protocol->entries[10].value, 11);
    EXPECT_TRUE(settings_keep(11));
    EXPECT_FALSE(settings_keep(12));
    const std::string decode_help = help_of("decode");
    EXPECT_NE(decode_help.find("-p i2c|24c02|93c46|sda2506|cxk101x|uart|spi|1wire|25flash|\n"),
              std::string::npos)
        << decode_help;
    EXPECT_NE(decode_help.find("ir|newbus]"), std::string::npos) << decode_help;
    EXPECT_NE(decode_help.find("\n  newbus   A = CLOCK, B = WIRE\n"), std::string::npos)
        << decode_help;
    const std::string image_help = help_of("image");
    EXPECT_NE(image_help.find("-p 24c02|93c46|sda2506|25flash|newbus "), std::string::npos)
        << image_help;

    // The built-in table again: the row is gone from all three.
    decode::use_protocols();
    shell::menus_reset();
    kit::menu_reset();
    shell::build_menus();
    std::vector<std::string> rows_shown = protocol_menu();
    ASSERT_EQ(rows_shown.size(), 13u);
    rows_shown.resize(10);
    EXPECT_EQ(rows_shown,
              (std::vector<std::string>{"I2C", "24C02", "93C46", "SDA2506", "CXK101X", "UART",
                                        "SPI", "1-Wire", "25xx Flash", "ИК-пульт"_cp866}));
    EXPECT_TRUE(settings_keep(10));
    EXPECT_FALSE(settings_keep(11));
    EXPECT_EQ(help_of("decode").find("newbus"), std::string::npos);
    EXPECT_EQ(help_of("image").find("newbus"), std::string::npos);
}

TEST_F(ProtocolTable, ATenthProtocolIsItsTableAndOneRow) {
    std::vector<decode::Protocol> rows(decode::protocols().begin(), decode::protocols().end());
    decode::Protocol row = NEWBUS_TABLE;
    row.number = static_cast<uint16_t>(rows.size() + 1);
    rows.push_back(row);
    decode::use_protocols(rows);
    newbus_speed = 1;

    // The menu and kvtool's -p.
    shell::build_menus();
    ASSERT_EQ(protocol_menu().size(), 14u);
    EXPECT_EQ(protocol_menu()[10], "NEWBUS");
    const std::string help = help_of("decode");
    EXPECT_NE(help.find("ir|newbus]"), std::string::npos) << help;
    // Its option as a flag among the buses' (before the memories'), with its help.
    EXPECT_NE(help.find("[--speed slow|fast|turbo] [--page 8|16]"), std::string::npos) << help;
    EXPECT_NE(
        help.find("\n  --speed slow|fast|turbo\n                        newbus: the bus speed "
                  "(fast)\n"),
        std::string::npos)
        << help;
    EXPECT_NE(help.find("\n  newbus   A = CLOCK, B = WIRE; --speed\n"), std::string::npos) << help;
    EXPECT_EQ(help_of("image").find("--speed"), std::string::npos);
    const Ran other = kvtool({"decode", "-p", "i2c", "--speed", "slow", "cap.bin"});
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err.rfind("kvtool: --speed is an option of newbus, not i2c\n", 0), 0u)
        << other.err;
    const Ran bad = kvtool({"decode", "-p", "newbus", "--speed", "warp", "cap.bin"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("kvtool: --speed: slow, fast or turbo\n", 0), 0u) << bad.err;

    // kalvero.opt's key, read and checked by the option's words.
    EXPECT_NE(decode::protocol_options_file_text(decode::ProtocolOptions{})
                  .find("\nspi.cs=low\nnewbus.speed=fast\n24c02.page=8\n"),
              std::string::npos);
    const decode::OptionsFileRead read =
        decode::read_protocol_options_text("newbus.speed=turbo\nnewbus.speed=warp\n");
    EXPECT_EQ(newbus_speed, 2u);
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_EQ(read.notes[0].why, "newbus.speed takes slow, fast or turbo; it stays turbo");

    // The dialog: its heading and row after SPI's, the memories' below them,
    // the box as much taller and moved up to stay on the screen; " OK " after
    // "медленно" sets the option.
    newbus_speed = 1;
    probe([] {
        kit::Frame* w = kit::frame_top();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(title_is(w, "Параметры протокола"_cp866));
        EXPECT_EQ(w->outer.y2, platform::video.height - 1);
        const int x = w->client.x1, y = w->client.y1;
        EXPECT_TRUE(text_shown(x + 8, y + 234, "NEWBUS: A = CLOCK, B = WIRE", kit::BLUE));
        EXPECT_TRUE(text_shown(x + 8, y + 252, "Такт:"_cp866, kit::TEXT));
        EXPECT_TRUE(text_shown(x + 8, y + 276, "24C02: A = SCL, B = SDA", kit::BLUE));
        kit::Control* slow = nullptr;
        kit::Control* ok = nullptr;
        for (int i = 0; i < w->control_count; ++i) {
            if (std::strcmp(w->controls[i]->text, "медленно"_cp866) == 0) slow = w->controls[i];
            if (std::strcmp(w->controls[i]->text, " OK ") == 0) ok = w->controls[i];
        }
        ASSERT_NE(slow, nullptr);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(slow->label_x, x + 120 + 16);
        EXPECT_EQ(slow->label_y, y + 252);
        EXPECT_TRUE(text_shown(x + 120 + 16, y + 252, "медленно"_cp866, kit::TEXT));
        click(slow->rect.x1 + 4, slow->rect.y1 + 7);
        click(ok->label_x + 12, ok->label_y + 7);
    });
    shell::protocol_options_command();
    EXPECT_EQ(newbus_speed, 0u);
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(ProtocolTable, UntilTheProgramGivesTheTableOnlyTheDefaultIsKept) {
    core::settings_set_protocol_count(0);
    EXPECT_TRUE(settings_keep(core::PROTOCOL_I2C));
    EXPECT_FALSE(settings_keep(core::PROTOCOL_24C02));
}

}  // namespace
