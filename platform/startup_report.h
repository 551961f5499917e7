#pragma once
// A program started from a desktop launcher has no terminal: what it prints
// on standard output before its screen opens (a configuration error, a port
// that cannot be opened, a permission refused) would go unseen. While such a
// start is under way the output is kept as well; if the program ends before
// its screen opens, the output is printed as always and also shown in a small
// window. Runs from a terminal, headless runs and scripted runs are left as
// they are: nothing is kept and nothing is shown.
#include <string>

namespace platform {

// Shows a text in a small window of its own (display.h has the real one).
using ShowMessage = void (*)(const std::string& title, const std::string& text);

// Begins keeping standard output when it is not a terminal and a window is
// asked for without a script; `show` with `title` is how it would be shown.
// Called once, before anything is printed.
void startup_report_begin(bool window_wanted, bool scripted, const std::string& title,
                          ShowMessage show);

// A line for the user beside the messages on standard output: written to
// standard error at once and, while a start is kept, shown in its window
// after them.
void startup_report_note(const std::string& line);

// The screen has opened: what was kept goes out on standard output, and
// standard output is itself again.
void startup_report_screen_opened();

// The program ends: what was kept goes out, and when the end came before the
// screen with a code other than 0, it is also shown in a window.
void startup_report_ended(int code);

// What an ending start would show (tests).
std::string startup_report_text();

}  // namespace platform
