#pragma once
// The simulated serial memories the decoders read: a controller and a memory
// part on the probe lines, with realistic timing (a 10 kHz clock drawn in
// quarter periods of 25 us) in bursts, the memory answering reads with what
// earlier writes stored. Each scene is a looping table of nibbles at
// MEMORY_SCENE_STEPS_PER_S, and a recording at time/div 0 (60 ms) holds
// several whole transactions.
//
//   sim:93c46    A = CS, B = SK, C = DI, D = DO: EWEN, two WRITEs with the
//                busy/ready status, EWDS, a continued READ of both words, a
//                WRITE while disabled, a READ of the cell it did not change
//   sim:93c66    the same lines: a 93C66 in its 8-bit organisation (nine
//                address bits): EWEN, WRITEs of four cells up to the top one,
//                continued READs (one wrapping past the top), ERASE, EWDS
//   sim:sda2506  A = CLK, B = DATA, C = CE: reads of 65h-68h, an erase and a
//                write of 66h (the second CE fall without new clocks), a read back
//   sim:cxk101x  A = CLK, B = DATA, C = enable: framed transfers of 24 and 12
//                bits, MSB first
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr uint64_t MEMORY_SCENE_STEPS_PER_S = 40000;

// The table of the scene `name` ("93c46", "93c66", "sda2506", "cxk101x"), or nullptr
// for another name.
const std::vector<uint8_t>* memory_scene_table(const std::string& name);

}  // namespace platform
