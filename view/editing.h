#pragma once
// The editing operations of the " Команды " menu: each rewrites the whole
// sample buffer (samples 0 .. 59999) in place, in one pass, whatever the view
// position, the mark or the record length. The channels they work on are
// `channel_mask` (bit i = channel i enabled) as it stands, bits 4-7 included.
// The commands that call them redraw and decode afterwards (shell).
#include <cstdint>

namespace view {

constexpr uint16_t EDIT_SAMPLE_COUNT = 60000;
// The last change a stretch can double without running off the buffer.
constexpr uint16_t STRETCH_LAST_CHANGE_MAX = 29999;

// "Инверсия": every sample XOR channel_mask.
void invert_channels(uint8_t* samples, uint8_t channel_mask);

// "Перестановка": each enabled channel takes the data of the next enabled
// one, the first enabled channel's data goes to the last; disabled channels
// keep theirs. False, with nothing changed, when no channel is enabled.
bool permute_channels(uint8_t* samples, uint8_t channel_mask);

// "Сжатие": halves every run of equal samples (whole bytes) and keeps every
// change; the tail repeats the last kept sample. Returns where the first
// `length` samples end now (a short capture's new length; the whole buffer
// stays 60000).
uint16_t compress_samples(uint8_t* samples, uint16_t length = EDIT_SAMPLE_COUNT);

// The last change of the enabled channels: the largest i in 1 .. 59999 where
// sample i - 1 and sample i differ under channel_mask; 0 when there is none.
uint16_t last_enabled_change(const uint8_t* samples, uint8_t channel_mask);

// "Растяжение": samples 0 .. last_change each written twice from sample 0 on,
// working downwards; the samples behind keep their values. `last_change` is
// brought down to STRETCH_LAST_CHANGE_MAX.
void stretch_samples(uint8_t* samples, uint16_t last_change);

}  // namespace view
