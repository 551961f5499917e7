#pragma once
// The commands of the " Файл " menu that move a recording to and from disk,
// and the file name in the command panel. The name the user chose is kept in
// current_file_name exactly as given: the panel shows it upper-cased, but the
// next save or load must find the same file on a file system that tells
// cases apart.
#include <cstdint>
#include <string>

#include "core/core_state.h"
#include "kit/types.h"

namespace shell {

// Top-left corner of the file selector.
constexpr int FILE_SELECTOR_X = 150;
constexpr int FILE_SELECTOR_Y = 40;
// Characters of the displayed name ("Файл:%12s"); longer names run on.
constexpr int FILE_NAME_FIELD_CHARS = 12;

// A piece of the sample buffer to save.
struct SampleRange {
    uint16_t start = 0;
    uint16_t count = 0;
};

// "Сохранить": the recording without its idle beginning and end, judged on
// the enabled channels of `channel_mask` only: from the last sample of the
// leading run of equal samples to the first sample of the final run. Empty
// (start 0, count 0) when the enabled channels never change. Only the
// capture's `length` samples count: a short file's end is its own.
SampleRange trimmed_range(const uint8_t* samples, uint8_t channel_mask,
                          uint16_t length = core::SAMPLE_COUNT);
// "Сохранить блок": from the start to the mark; a mark before the start
// selects to the end of the capture (its `length` samples); no selection
// (mark = start) saves the samples before the last change (`last_change`),
// none past the capture's end.
SampleRange block_range(uint16_t view_start, uint16_t view_mark, uint16_t last_change,
                        uint16_t length = core::SAMPLE_COUNT);

// The menu handlers; each returns 0.
uint16_t new_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t open_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t save_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t save_block_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

// A capture file written or loaded as the file commands do it: the capture
// file's write_capture and read_capture, then the name shown in the panel
// (after a write only when it was written; after a load always, so a failed
// one shows the emptied name).
int save_capture(const char* file_name, const uint8_t* data, uint16_t count);
uint16_t load_capture(const char* file_name, uint8_t* destination, uint16_t maximum);

// The capture file named on the command line (it is known to open): loaded
// as it is, without "Открыть"'s padding, then the view and the decoder follow.
void load_command_line_capture(const char* file_name);

// Prints "Файл:" and the last element of current_file_name, upper-cased, in
// the command panel (nothing before the panel exists).
void show_file_name();

// What show_file_name prints after "Файл:": the part after the last "/" (or
// a backslash), in code page 866, upper-cased.
std::string file_name_display(const char* file_name);

}  // namespace shell
