#pragma once
// The kit as a whole: starting graphics, which starts every module of the
// kit, and the one list of the modules' resets.
#include <cstdint>

namespace kit {

// Results of graphics_start.
enum class StartResult : uint8_t { ok, unknown_mode, no_mouse };

// Starts a graphics mode by name; the programs use "VGA640x480x16". Also
// resets the mouse driver and every module of the kit (frames, controls,
// menus, keys, text, events), installs the kit's mouse callback (the
// right-button press count) and sets up the kit heap with
// `heap_first_block_bytes` (the rest of the heap budget comes on demand).
StartResult graphics_start(const char* mode_name, uint32_t heap_first_block_bytes = 64000);

// Forgets every window, menu, key, heap block and setting of the kit without
// touching the screen; for tests that start from a clean kit.
void kit_reset();

}  // namespace kit
