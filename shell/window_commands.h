#pragma once
// Moving the buffer over a capture longer than itself (core/capture_window.h):
// Ctrl+PgDn and Ctrl+PgUp by 45000 samples (a quarter of the window kept for
// context), Ctrl+Home and Ctrl+End to the first and last window, and
// "Перейти" in " Команды ", which asks for a sample number, or a time where
// the rate is known, and centres the window on it. Each move reads the new
// window into the buffer and shows it as a new capture is shown. A window
// the user edited is kept as it leaves the buffer (core/capture_window.h)
// until the whole capture is saved or the user drops it. A file that changed
// underneath is not read: the buffer keeps what it shows and a box says why.
#include <cstdint>
#include <string>

#include "decode/decoder.h"
#include "decode/protocol_options.h"
#include "kit/types.h"

namespace shell {

constexpr kit::Rect GO_TO_BOX_RECT{170, 140, 470, 236};
constexpr int GO_TO_FIELD_X = 16, GO_TO_FIELD_Y = 26;
constexpr int GO_TO_OK_X = 70, GO_TO_CANCEL_X = 160, GO_TO_BUTTON_Y = 52;

// Reads the window from `start` (brought inside the capture) and shows it,
// `view_sample` (a sample of the capture) at the view's left edge when it is
// in the window, else the window's start. False, with the box said, when the
// file changed or could not be read; the buffer keeps what it showed.
bool move_window(uint64_t start, uint64_t view_sample);

// Shows `sample` of the capture at the view's left edge: in the window, or,
// for a long capture, in the window centred on it (beyond the end: the last
// window, its last sample). For whatever jumps to a sample of the whole
// capture (a line of the log, a search). False when it could not be shown.
bool show_capture_sample(uint64_t sample);

// Handlers of the keys; do nothing without a long capture. Return 0.
uint16_t window_forward(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t window_back(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t window_first(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t window_last(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
void define_window_keys();

// What "Перейти" takes (UTF-8, as the input line holds it): a sample number
// ("150000", "150k"), or with a rate a time in s, ms, us or ns (also с, мс,
// мкс, нс; a decimal point or comma: "12,5 мс"). False for anything else.
bool parse_go_to(const std::string& text, uint64_t rate_hz, uint64_t& sample);

// Before a command that replaces the buffer's capture ("Новый", "Открыть",
// a recording): true when no edit of a long capture's windows would be lost,
// or the user says to drop them ("Да" to the question).
bool may_drop_window_edits();

// " Файл " "Сохранить всё": the whole capture, every edited window in it, to
// a file chosen as "Сохранить" chooses one, in its name's format; without a
// long capture, the buffer's whole capture. Written beside the file and
// renamed over it when whole: a write that fails (a full disk) leaves the old
// file as it was and the box names the error. Returns 0.
uint16_t save_all_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

// " Опции " "Длина записи": how many samples a recording from a device with
// its own clock takes (decode_state.options.record_length), from 60000 (the
// buffer, the default) to what a capture may hold; asked in a box with an
// input line, a number out of range refused with the range. A length taken
// is kept in kalvero.opt as view.record_length, for the next start.
// Returns 0.
uint16_t record_length_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
constexpr uint64_t RECORD_LENGTH_MAX = decode::RECORD_LENGTH_MAX;

// Feeds `decoder` the whole open long capture, its kept windows and the
// buffer's edits in it, a chunk at a time in constant memory. False when the
// file changed on the way (the decoder then had what was read; a box says so).
bool feed_whole_capture(decode::Decoder& decoder);

// " Команды " "Перейти": the box, then the move. Without a long capture the
// number is a sample of the buffer, which the view then shows. Returns 0.
uint16_t go_to_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

}  // namespace shell
