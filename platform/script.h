#pragma once
// The input script (LA_SCRIPT): plain text, one command a line, '#' starts a
// comment (except inside the text of `type`, which is the rest of the line).
// The whole file is checked before anything is fed to the program.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mouse.h"

namespace platform {

enum class ScriptOp : uint8_t { idle, sleep, move, down, up, click, key, hold, type, shot, end };

// Modifier keys of `key` and `hold`.
constexpr uint8_t SCRIPT_MOD_SHIFT = 0x01;   // left shift
constexpr uint8_t SCRIPT_MOD_RSHIFT = 0x02;  // right shift
constexpr uint8_t SCRIPT_MOD_CTRL = 0x04;
constexpr uint8_t SCRIPT_MOD_ALT = 0x08;

struct ScriptCommand {
    ScriptOp op = ScriptOp::idle;
    bool now = false;  // act at once instead of waiting for the program to be idle
    int line = 0;
    int x = 0;
    int y = 0;
    MouseButton button = MouseButton::left;
    uint8_t scan_code = 0;
    uint8_t modifiers = 0;  // SCRIPT_MOD_*
    uint32_t ms = 0;
    std::string text;  // `type`: the characters as UTF-8; `shot`: the file name
};

// Parses a whole script. On an error returns false with "line N: reason".
bool script_parse(std::string_view source, std::vector<ScriptCommand>& commands,
                  std::string& error);

// The scan code of a key name (Esc, Enter, F1, A, 0, KPPlus, ...), 0 if unknown.
uint8_t script_key_scan_code(std::string_view name);

// How to type one code page 866 character: the scan code and the shift state
// it needs on a US keyboard; scan code 0 when no key gives it (it is then
// queued as a bare character, as a keyboard driver for Cyrillic would).
struct TypedKey {
    uint8_t scan_code = 0;
    bool shifted = false;
};
TypedKey script_key_for_character(uint8_t cp866);

}  // namespace platform
