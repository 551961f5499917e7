#pragma once
// " Декодер " and "Сохранить LOG": the chosen protocol's decoder over the whole
// capture in the sample buffer into a log file, then the log in the viewer,
// or into a file of the user's choice. The automatic decode after a change of
// the buffer is the same command.
#include <cstdint>
#include <string>

#include "core/core_state.h"
#include "decode/protocol_options.h"
#include "kit/types.h"

namespace shell {

constexpr const char* DECODE_LOG_NAME = "decode.log";
constexpr int LOG_SELECTOR_X = 150;
constexpr int LOG_SELECTOR_Y = 40;

struct DecodeState {
    char log_path[core::PATH_BUFFER_BYTES] = {};  // the log being written; empty until the first
    bool log_to_file = false;  // "Сохранить LOG" runs the decode: its name, no viewer
    // The options of "Параметры протокола", read from kalvero.opt at start-up.
    decode::ProtocolOptions options{};
    std::string options_path;  // kalvero.opt beside kalvero.dat; empty: none
};
extern DecodeState decode_state;
void decode_reset();

// Finds kalvero.opt beside the settings file and reads the options from it
// (their defaults where it is missing or says nothing usable).
void load_decode_options();

// The handler of " Декодер ", of the automatic decode and of "Сохранить LOG"'s
// decode. Returns 1.
uint16_t decode_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
// The handler of "Сохранить LOG". Returns 1.
uint16_t save_log_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

// The buffer's samples changed: what the last decode found (its events, the
// viewer's lines, the annotation rows) no longer tells where its traffic is,
// until the next decode. auto_decode_hook begins with it; the time-changing
// edits, which never decode, call it alone.
void traffic_outdated();

// The decode that follows every change of the buffer's contents (a recording,
// a load, an edit) and a change of the decode options: runs
// shell_state.auto_decode when "Автозапуск декодера" is on.
void auto_decode_hook();

}  // namespace shell
