#pragma once
// The protocols the analyser decodes, one row each: a decoder's table
// (decoder_table.h: its names, lines, event rows, options and factories) and
// the number the settings record keeps, its place from 1 in the order of the
// " Протокол " menu. The menu, the settings range, kvtool's -p, flags and
// help, kalvero.opt and the dialog "Параметры протокола" all come from this
// one list; a new protocol is its decoder's file and a row.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decoder.h"
#include "decode/decoder_table.h"
#include "decode/log_sink.h"
#include "decode/protocol_options.h"

namespace decode {

// A row: a decoder's table with its number.
using Protocol = DecoderTable;

// The table in use: the built-in one unless use_protocols gave another.
std::span<const Protocol> protocols();

// Makes `table` the one in use (a test's table with a row of its own) and
// gives the settings its size, their range of protocol numbers. Numbers run
// from 1 in order; the table is used in place and must outlive its use. A
// program that reads the settings calls it without argument (the built-in
// table) before it reads them.
void use_protocols(std::span<const Protocol> table);
void use_protocols();
// How many times use_protocols has set a table: what is made from the table
// in use (kvtool's rows of the options) is made again when this changes.
uint64_t protocol_table_changes();

// The row of a number or of a kvtool name, or nullptr.
const Protocol* protocol_by_number(uint16_t number);
const Protocol* protocol_by_short_name(std::string_view name);

// "A = SCL, B = SDA".
std::string protocol_lines_text(const Protocol& protocol);
// The name the protocol's log header gives it (";I2C decoder", ";IR decoder").
const char* protocol_log_name(const Protocol& protocol);

// A new decoder for `protocol` writing into `log`, with `options` (the
// defaults when none are given), or nullptr when the number is none of the
// table's. (The decoder owns the protocol's log writer between the two.)
std::unique_ptr<Decoder> make_decoder(uint16_t protocol, LogSink& log,
                                      const ProtocolOptions& options = {});
// A new decoder for `protocol` handing its events to `out`; nullptr when the
// number is none of the table's or its decoder gives no events.
std::unique_ptr<Decoder> make_event_decoder(uint16_t protocol, EventSink& out,
                                            const ProtocolOptions& options = {});

// Runs `protocol` over `count` samples into `log`, header to memory map.
// False, with nothing written, when there is no such protocol.
bool decode_samples(uint16_t protocol, const uint8_t* samples, size_t count, LogSink& log,
                    const ProtocolOptions& options = {});

}  // namespace decode
