#pragma once
// "Разметка": the decoded events of the last decode drawn over the traces,
// in the view's annotation rows (view/annotation_rows.h). The view draws
// boxes; this file says which event goes in which row, in which colour and
// with which texts, per protocol, so the view needs no decoder.
//
// The rows, the values a user looks for first:
//   I2C and the memories on it (24C02, and 93C46, SDA2506, CXK101X): row 1
//     the bus as it went, START "S", the address "50 W"/"50 R", the bytes
//     "A5", ACK "ACK"/NAK "NAK", a cut byte; row 2 what the memory did
//     ("R 11=33", "W 10=55", "addr 10"); row 3 (fewer than four channels)
//     what did not fit above.
//   UART: row 1 the RX frames ("41 'A'"), row 2 the TX frames; errors in
//     the row of their line; row 3 breaks and warnings of no line.
//   SPI: row 1 the MOSI words, row 2 the MISO words, row 3 the transfers,
//     the selects and the warnings.
//   25xx Flash: row 1 the commands and their data bytes, row 2 the reads,
//     writes and erases, row 3 the warnings.
//   1-Wire: row 1 the bytes, ROM commands and codes, row 2 resets,
//     presences and slots, row 3 CRC results and warnings.
// An event that finds its rows taken at its samples goes in the next row
// the band has, else it is not drawn (the log keeps it).
#include <cstdint>
#include <vector>

#include "decode/event.h"
#include "kit/types.h"
#include "view/annotation_rows.h"

namespace shell {

// The boxes of `events` for protocol `protocol_short_name` ("i2c", "uart"...),
// in a band of `rows` rows.
std::vector<view::AnnotationBox> annotation_boxes(const std::vector<decode::KeptEvent>& events,
                                                  const char* protocol_short_name, int rows);

// The rows from the current events (decoded_traffic), or none when there are
// none or they are stale. The decode calls it after every run, the change of
// the buffer through auto_decode_hook.
void update_annotations();

// Start-up: the view told whether "Разметка" is on (kalvero.opt).
void start_annotations();

// The handler of "Разметка", after the kit flipped it: kalvero.opt keeps it,
// the band shows the rows or is emptied.
uint16_t annotations_toggle(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

}  // namespace shell
