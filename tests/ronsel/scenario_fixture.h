#pragma once
// The built program run as a user runs it: headless, in virtual machine
// time, fed by the input scripts in scenarios/, its screenshots read back.
//
// A script's "# env:" lines give the ports; {NAME} in a script or in its env
// lines is filled in by the test. A run whose script ends with
// "now shot after.png" expects the program to have ended by itself before
// that line: the shot must not exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "screen_check.h"
#include "tests/support/run_program.h"

namespace ronsel_test {

inline const std::string RONSEL = std::string(LA_BINARY_DIR) + "/ronsel/ronsel";
inline const std::string SCENARIOS = std::string(LA_SOURCE_DIR) + "/tests/ronsel/scenarios";
// A run that hangs (a script waiting for an idle moment that never comes)
// fails instead of holding up the suite.
inline constexpr const char* RUN_LIMIT_S = "60";

inline const std::string PORT_QUESTION = "ВВЕДИТЕ НОМЕР LPT-ПОРТА LPT1= 1,LPT2 =2? ";
inline const std::vector<std::string> MENU = {
    "                   ЗАПУСК",
    "1-запуск от канала 1 ",
    "2-запуск от канала 2 ",
    "3-запуск от канала 3 ",
    "4-запуск от канала 4 ",
    "5-циклический запуск ",
    "",
    "6-ВЫХОД ИЗ ПРОГРАММЫ ",
};
inline const std::vector<std::string> MODES = {
    "                 РЕЖИМЫ ЗАПУСКА",
    "0-автоматический запуск  ",
    "1-однократный запуск  ",
};

inline std::string replace_all(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
        const std::string key = "{" + name + "}";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
            text.replace(at, key.size(), value);
            at += value.size();
        }
    }
    return text;
}

class RonselScenario : public testing::Test {
  protected:
    // A failed run's screenshots stay for a look with LA_KEEP_TEST_FILES=1.
    test_support::ScopedTempDir temp{"ronsel"};
    std::string dir = temp.str();

    // Runs scenarios/NAME.txt; true when the program ended with 0 and said nothing.
    testing::AssertionResult run(const std::string& name,
                                 std::map<std::string, std::string> values = {}) {
        if (auto r = launch(name, std::move(values)); !r) return r;
        if (result.exit_code != 0 || !result.err.empty() || !result.out.empty())
            return testing::AssertionFailure()
                   << name << ": exit code " << result.exit_code << ", stdout \"" << result.out
                   << "\", stderr \"" << result.err << "\"";
        return testing::AssertionSuccess();
    }

    // Runs scenarios/NAME.txt, however it ends: `result` tells how.
    testing::AssertionResult launch(const std::string& name,
                                    std::map<std::string, std::string> values = {}) {
        values["scenarios"] = SCENARIOS;
        std::ifstream in(SCENARIOS + "/" + name + ".txt");
        if (!in) return testing::AssertionFailure() << "no scenario " << name;
        std::stringstream text;
        text << in.rdbuf();
        const std::string script = replace_all(text.str(), values);
        std::vector<std::string> env;
        std::istringstream lines(script);
        for (std::string line; std::getline(lines, line);) {
            const std::string tag = "# env:";
            if (line.rfind(tag, 0) != 0) continue;
            std::istringstream words(line.substr(tag.size()));
            for (std::string word; words >> word;) env.push_back(word);
        }
        result = test_support::run_program(dir, "timeout", {RUN_LIMIT_S, RONSEL}, env, script);
        return testing::AssertionSuccess();
    }

    Screen shot(const std::string& file) {
        Screen s;
        EXPECT_TRUE(screen_from_png(dir + "/" + file, s));
        return s;
    }
    bool shot_exists(const std::string& file) const {
        return std::ifstream(dir + "/" + file).good();
    }

    static testing::AssertionResult menu_on(const Screen& s, int first_row) {
        for (size_t i = 0; i < MENU.size(); ++i)
            if (auto r = row_is(s, first_row + static_cast<int>(i), MENU[i]); !r) return r;
        return testing::AssertionSuccess();
    }
    // The fresh start menu, waiting for its answer.
    static testing::AssertionResult start_menu(const Screen& s) {
        if (auto r = menu_on(s, 0); !r) return r;
        if (auto r = row_is(s, 8, "? "); !r) return r;
        return rows_blank(s, 9, 24);
    }
    static testing::AssertionResult status_screen(const Screen& s, const std::string& channel,
                                                  const std::string& mode_word) {
        if (auto r = row_is(s, 0, "Запуск от канала" + channel); !r) return r;
        if (auto r = row_is(s, 1, "Режим запуска " + mode_word); !r) return r;
        return rows_blank(s, 2, 24);
    }
    static std::vector<uint8_t> constant(uint8_t sample) {
        return std::vector<uint8_t>(640, sample);
    }

    test_support::RunResult result;
};

}  // namespace ronsel_test
