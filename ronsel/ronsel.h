#pragma once
// Ronsel's one control flow: port question, start menu, start mode, status
// screen, start condition, capture, picture, and what follows a picture.
#include <cstdint>
#include <string_view>

#include "platform/text.h"
#include "ronsel/number.h"

namespace ronsel {

using platform::operator""_cp866_view;

inline constexpr std::string_view PORT_QUESTION =
    "ВВЕДИТЕ НОМЕР LPT-ПОРТА LPT1= 1,LPT2 =2"_cp866_view;
inline constexpr std::string_view MENU_LINES[] = {
    "                   ЗАПУСК"_cp866_view,
    "1-запуск от канала 1 "_cp866_view,
    "2-запуск от канала 2 "_cp866_view,
    "3-запуск от канала 3 "_cp866_view,
    "4-запуск от канала 4 "_cp866_view,
    "5-циклический запуск "_cp866_view,
    ""_cp866_view,
    "6-ВЫХОД ИЗ ПРОГРАММЫ "_cp866_view,
};
inline constexpr std::string_view MODE_LINES[] = {
    "                 РЕЖИМЫ ЗАПУСКА"_cp866_view,
    "0-автоматический запуск  "_cp866_view,
    "1-однократный запуск  "_cp866_view,
};
inline constexpr std::string_view STATUS_CHANNEL_TEXT = "Запуск от канала"_cp866_view;
inline constexpr std::string_view STATUS_MODE_TEXT = "Режим запуска "_cp866_view;
inline constexpr std::string_view MODE_WORD_AUTOMATIC = "автоматический"_cp866_view;
inline constexpr std::string_view MODE_WORD_SINGLE_SHOT = "однократный"_cp866_view;
// Before the failed device's name; the reason follows on the next line.
inline constexpr std::string_view DEVICE_FAILURE_TEXT = "Сбой устройства "_cp866_view;

constexpr long LPT2_ANSWER = 2;
constexpr long MENU_CYCLIC_ZERO = 0;  // an empty answer: cyclic, after the mode question
constexpr long MENU_CYCLIC = 5;
constexpr long MENU_EXIT = 6;
constexpr long MODE_AUTOMATIC = 0;
constexpr long MODE_SINGLE_SHOT = 1;

// The states of the flow after the port question. device_failure: the
// port's device failed as a measurement began or while it ran (a USB
// analyser pulled out or stopped sending); it is named, and a key leads
// back to the start menu.
enum class Step : uint8_t {
    start_menu,
    mode_question,
    status_screen,
    start_wait,
    capture,
    device_failure
};

using StepHook = void (*)(Step step);
using PictureHook = void (*)();

struct RonselState {
    Number start_channel{};
    Number start_mode{};
    bool cyclic = false;
    std::string_view mode_word{};  // empty until a mode answer of 0 or 1
    long picture_count = 0;
    // Observers for tests, so that the screens of a flow that never waits
    // for a key can still be seen: before_step runs as each step begins,
    // after_picture once a picture is drawn and before the keyboard is looked at.
    StepHook before_step = nullptr;
    PictureHook after_picture = nullptr;
};
extern RonselState ronsel_state;

void ronsel_reset();

// Runs the program to its end and returns its exit code (always 0: every
// way out is the user's choice). The screen is left as it was last drawn.
int ronsel_program();

}  // namespace ronsel
