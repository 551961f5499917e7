#pragma once
// The four editing commands of the " Команды " menu: the view's editing
// operations over the sample buffer, each followed by what shows and decodes
// the result.
#include <cstdint>

#include "kit/types.h"

namespace shell {

// "Инверсия" and "Перестановка": the strips redrawn, then the automatic decode.
uint16_t invert_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t permute_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
// "Сжатие" and "Растяжение": the view back to sample 0, the record length
// found again and the view refreshed. A stretch that would run off the buffer
// asks first; "Нет" (or a closed box) leaves everything as it was.
uint16_t compress_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t stretch_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

}  // namespace shell
