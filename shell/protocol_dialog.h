#pragma once
// "Параметры протокола": the protocols' own options (the UART's frame, the
// SPI's mode and word, a 24C02's page, a 25-series flash's size) in one modal
// box, laid out from the options' rows of the decoders' tables in use
// (decode/decoder_table.h): a heading for each protocol with options (the
// buses' first, then the memories', as decode::protocols_with_options lists
// them), under it a row for each option, its label and its radio buttons or
// slider. " OK " takes them, keeps them in kalvero.opt and decodes again when
// "Автозапуск декодера" is on; "Отмена", Esc and the close button leave
// everything as it was.
//
// The box lies from PROTOCOL_BOX_RECT's top-left corner, as tall as its rows.
// A row of choices that does not fit across it (a long value kept in
// kalvero.opt), or has as many as its option's row allows, goes on in a row
// below, and what follows moves down with it; the box moves up where it would
// leave the screen. A number option whose row says so takes any value of its
// range typed into an input line after its choices (a baud rate of 250000):
// typing there, or a press on it, chooses it; " OK " with a value there that
// is none of the range says what the range is and leaves the box open.
#include <array>
#include <cstddef>
#include <cstdint>

#include "decode/protocol_options.h"
#include "decode/protocol_table.h"
#include "kit/input_line.h"
#include "kit/types.h"

namespace shell {

// The box at its usual place, with the protocols of the built-in table.
constexpr kit::Rect PROTOCOL_BOX_RECT{40, 40, 600, 440};
constexpr int PROTOCOL_OK_X = 190;
constexpr int PROTOCOL_CANCEL_X = 310;

constexpr size_t MAX_DIALOG_OPTIONS = 32;

// One option's controls while the box is open.
struct DialogOption {
    const decode::Protocol* protocol = nullptr;
    const decode::DecoderOption* option = nullptr;
    // The radio buttons': the index of a choice, the count of them for the
    // other value (from kalvero.opt, or typed). The slider's: value - low.
    uint16_t choice = 0;
    uint64_t other = 0;  // the other value, when `has_other`
    bool has_other = false;
    kit::InputLine typed;  // the input line of an option that takes a value typed in
    int slider_y = 0;      // client row of a slider's value
    kit::Control* field = nullptr;
};

// What the box's controls are bound to while it is open.
struct ProtocolDialogState {
    std::array<DialogOption, MAX_DIALOG_OPTIONS> options{};
    size_t count = 0;
    DialogOption* typing = nullptr;  // the input line the keys go to
    kit::Frame* window = nullptr;
};
extern ProtocolDialogState protocol_dialog_state;

// The controls' values from `options`, and `options` from them (a typed
// value that is none of its range leaves its option as it was).
void protocol_dialog_take(const decode::ProtocolOptions& options);
decode::ProtocolOptions protocol_dialog_give(const decode::ProtocolOptions& options);

// The handler of "Параметры протокола" in the " Протокол " menu. Returns 0.
uint16_t protocol_options_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

}  // namespace shell
