#pragma once
// "Параметры протокола": the protocols' own options (the UART's frame, the
// SPI's mode and word, a 24C02's page, a 25-series flash's size) in one modal
// box of radio buttons and a slider. " OK " takes them, keeps them in
// kalvero.opt and decodes again when "Автозапуск декодера" is on; "Отмена",
// Esc and the close button leave everything as it was.
//
// The box lies at PROTOCOL_BOX_RECT. A row of choices that does not fit across
// it (a long value kept in kalvero.opt) goes on in a row below, and the box
// grows downwards by as much, moving up where it would leave the screen.
#include <cstdint>

#include "decode/protocol_options.h"
#include "kit/types.h"

namespace shell {

constexpr kit::Rect PROTOCOL_BOX_RECT{40, 40, 600, 440};
constexpr int PROTOCOL_OK_X = 190;
constexpr int PROTOCOL_CANCEL_X = 310;
constexpr int PROTOCOL_BUTTONS_Y = 352;

// The baud rates and flash sizes offered; a value from kalvero.opt that is
// none of them is offered as one more.
constexpr uint32_t DIALOG_BAUDS[] = {0, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr uint32_t DIALOG_FLASH_SIZES[] = {0,        1u << 19, 1u << 20, 2u << 20,
                                           4u << 20, 8u << 20, 16u << 20};

// What the box's controls are bound to while it is open.
struct ProtocolDialogState {
    uint16_t baud = 0;  // index into DIALOG_BAUDS; its size: the other value
    uint32_t other_baud = 0;
    uint16_t uart_bits = 8;
    uint16_t parity = 0;
    uint16_t stop = 0;
    uint16_t invert = 0;
    uint16_t spi_mode = 0;
    uint16_t lsb_first = 0;
    uint16_t spi_bits = 4;  // the slider: bits - 4
    uint16_t cs = 0;
    uint16_t page = 8;
    uint16_t flash_size = 0;  // index into DIALOG_FLASH_SIZES; its size: the other value
    uint32_t other_flash_size = 0;
    int spi_bits_y = 0;  // client row of the SPI bits' slider and its number
    kit::Frame* window = nullptr;
};
extern ProtocolDialogState protocol_dialog_state;

// The controls' values from `options`, and `options` from them.
void protocol_dialog_take(const decode::ProtocolOptions& options);
decode::ProtocolOptions protocol_dialog_give(const decode::ProtocolOptions& options);

// The handler of "Параметры протокола" in the " Протокол " menu. Returns 0.
uint16_t protocol_options_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

}  // namespace shell
