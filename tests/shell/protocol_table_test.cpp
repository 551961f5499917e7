// The " Протокол " menu, the range of the settings' protocol and kvtool's -p
// all come from decode's one table: a row added to it shows up in all three,
// and is gone from all three when the table is the built-in one again.
#include "decode/protocol_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "decode/i2c_decoder.h"
#include "dialogs_fixture.h"
#include "platform/text.h"
#include "shell/menus.h"
#include "tools/commands.h"

namespace {

using dialogs_test::DialogsTest;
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
    // The rows, then a separator and "Параметры протокола".
    ASSERT_EQ(menu.size(), 12u);
    EXPECT_EQ(menu[0], "I2C");
    EXPECT_EQ(menu[9], "NEWBUS");
    EXPECT_EQ(menu[11], "Параметры протокола"_cp866);
    EXPECT_EQ(shell::menus_state.protocol->entries[9].value, 10);
    EXPECT_TRUE(settings_keep(10));
    EXPECT_FALSE(settings_keep(11));
    const std::string decode_help = help_of("decode");
    EXPECT_NE(decode_help.find("-p i2c|24c02|93c46|sda2506|cxk101x|uart|spi|1wire|25flash|newbus]"),
              std::string::npos)
        << decode_help;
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
    ASSERT_EQ(rows_shown.size(), 11u);
    rows_shown.resize(9);
    EXPECT_EQ(rows_shown, (std::vector<std::string>{"I2C", "24C02", "93C46", "SDA2506", "CXK101X",
                                                    "UART", "SPI", "1-Wire", "25xx Flash"}));
    EXPECT_TRUE(settings_keep(9));
    EXPECT_FALSE(settings_keep(10));
    EXPECT_EQ(help_of("decode").find("newbus"), std::string::npos);
    EXPECT_EQ(help_of("image").find("newbus"), std::string::npos);
}

TEST_F(ProtocolTable, UntilTheProgramGivesTheTableOnlyTheDefaultIsKept) {
    core::settings_set_protocol_count(0);
    EXPECT_TRUE(settings_keep(core::PROTOCOL_I2C));
    EXPECT_FALSE(settings_keep(core::PROTOCOL_24C02));
}

}  // namespace
