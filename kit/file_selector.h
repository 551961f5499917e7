#pragma once
// The modal file selector: a titled, movable window of 243 x 213 pixels with
// the directory mask at the top, the sub-directories then the matching files
// in a scrolling list, a button that goes up one directory, an input line 12
// characters wide for the name, and the buttons "  OK  " and "Отмена". A
// double click on a directory enters it, on a file copies its name into the
// input line. "  OK  " with an empty line does nothing; Enter presses the
// focused button; Esc, "Отмена" and the close button cancel.
//
// The input line (input_line.h) takes a name as long as a path may be, and
// scrolls within its 12 cells so that the caret stays in view; the name the
// selector is opened with is offered: the first character typed replaces it,
// the editing keys keep it.
//
// Paths are Linux paths with "/". The mask is a directory and a pattern
// ("/home/user/*.*"; "*.*" and "*" match every name). Names are shown as they
// are (converted to code page 866 for the screen) and handed back byte for
// byte as the file system has them.
#include <climits>
#include <cstddef>
#include <cstdint>

namespace kit {

constexpr size_t PATH_BYTES = PATH_MAX;  // buffers of the programs, NUL included
constexpr int SELECTOR_WIDTH = 243;
constexpr int SELECTOR_HEIGHT = 213;
constexpr int SELECTOR_INPUT_CHARS = 12;
constexpr int SELECTOR_LIST_ROWS = 9;
// Where things lie, relative to the selector's client area (8x14 cells).
constexpr int SELECTOR_LIST_X = 4;  // list well, rows of 14 pixels from its top
constexpr int SELECTOR_LIST_Y = 20;
constexpr int SELECTOR_LIST_WIDTH = 148;
constexpr int SELECTOR_UP_X = 172;  // the up-one-directory button, 17 x 17
constexpr int SELECTOR_UP_Y = 20;
constexpr int SELECTOR_OK_X = 180;  // labels of "  OK  " and "Отмена"
constexpr int SELECTOR_OK_Y = 60;
constexpr int SELECTOR_CANCEL_Y = 100;
constexpr int SELECTOR_INPUT_X = 4;  // the input line's well
constexpr int SELECTOR_INPUT_Y = 162;
// Two presses on one list row at most this far apart are a double click.
constexpr uint64_t DOUBLE_CLICK_NS = 500000000;

// Opens the selector with its top-left corner at (x, y). `directory_mask` and
// `name` are PATH_BYTES buffers: the mask gives the starting directory and
// pattern and afterwards keeps the directory the user went to; `name` gives
// the initial input line (its last path element). Returns 1 with the chosen
// path (directory + "/" + name) in `name`, or 0 when cancelled, leaving `name`
// empty. A path that would not fit the buffer is refused (the box stays open).
int file_select(int x, int y, char* directory_mask, char* name, const char* title_cp866);

// Forgets an open selector that was left without returning (a test that
// ended the program from inside it).
void file_selector_reset();

}  // namespace kit
