#pragma once
// "Поиск" under " Протокол ": a box that takes what to look for in the last
// decode's traffic and shows the next place it occurs, from the view's
// position on (shell/event_jump.h), at the left of the waveform window.
//
// What the user types is one of three forms, turned into the decoders' match
// grammar (decode/match.h):
//   hex bytes     50 A5        each word a hex digit pair (or several):
//                              the bytes in consecutive bus values
//   a quoted text "OK\r"       as it stands (C escapes)
//   a kind        NAK, error   a word of the grammar, and whatever else it
//                              takes (addr=50 write), case as you like
// A text that is none of them stays in the box with a line that says so;
// "Не найдено" likewise when nothing matches (or nothing was decoded). Enter
// presses the focused button (" OK " at first), Esc, "Отмена" and the close
// button leave the view where it is. The last text searched for is offered
// the next time: Enter alone finds the next place.
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/input_line.h"
#include "kit/types.h"

namespace shell {

constexpr kit::Rect SEARCH_BOX_RECT{140, 150, 500, 275};
constexpr int SEARCH_HELP_Y = 6;   // client rows: the forms,
constexpr int SEARCH_FIELD_X = 8;  // the input line's well,
constexpr int SEARCH_FIELD_Y = 26;
constexpr int SEARCH_NOTE_Y = 48;    // what went wrong,
constexpr int SEARCH_BUTTON_Y = 74;  // the buttons' labels
constexpr int SEARCH_OK_X = 110;
constexpr int SEARCH_CANCEL_X = 200;
constexpr size_t SEARCH_TEXT_MAX_BYTES = 200;

struct SearchBoxState {
    kit::InputLine line;    // while the box is open
    std::string last_text;  // the text of the last search, offered again
    kit::Frame* window = nullptr;
    kit::Control* field = nullptr;
    bool found = false;  // " OK " found a place: shown once the box is gone
    uint64_t found_sample = 0;
};
extern SearchBoxState search_box_state;
void search_box_reset();

// The match expression of a text the user typed (the forms above); empty
// for a text of no words.
std::string search_expression(std::string_view typed);

// The handler of "Поиск". Returns 0.
uint16_t search_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

}  // namespace shell
