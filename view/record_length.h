#pragma once
// How much of the sample buffer holds a recording.
#include <cstdint>

namespace view {

// The index of the last sample that differs from its predecessor (whole
// bytes compared), 0 when all 60000 samples are equal.
uint16_t find_last_change();

// record_length = 60000 in editor mode, else find_last_change; offers
// "Сохранить блок" when there is something to save. Returns the new length.
uint16_t update_record_length();

}  // namespace view
