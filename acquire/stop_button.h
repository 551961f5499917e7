#pragma once
// The user's way to stop a recording while it waits or runs. On the analyser
// it is the right mouse button, whose presses the program above us counts
// (the mouse driver's callback keeps the count while our loops spin); the
// acquisition only asks whether a press has come and clears the count when a
// recording begins. Until the program sets it, nothing ever stops a loop.
#include <cstdint>

namespace acquire {

struct StopButton {
    bool (*pressed)() = [] { return false; };
    void (*clear)() = [] {};
};

}  // namespace acquire
