#pragma once
// The recording engine: the command "   Запись  ". One burst of 60000 samples
// from the sampling port, at once or after a number of trigger changes, at the
// pace of the time/div control or, in delta mode, as the sequence of distinct
// input states. The capture loops store raw register bytes and nothing else;
// masking, alignment and inversion are done afterwards over the whole buffer.
// A press of the stop button (acquire_state.stop_button) ends the wait and
// the loops that can be interrupted.
//
// The engine fills the sample buffer and nothing else: the command that runs
// it shows the pointer busy and hands the result to the view and the decoder.
#include <cstdint>
#include <functional>

#include "acquire/acquire_state.h"
#include "acquire/chunk_writer.h"
#include "platform/clock.h"

namespace acquire {

// Below this delay count, a delayed capture runs with interrupts disabled and
// cannot be aborted; from it on, unless "Запрет прерываний" is set, it runs
// with interrupts enabled and tests the right button after every sample.
constexpr uint16_t INTERRUPTIBLE_DELAY_MIN = 200;
// Delay passes the interruptible loop gives up to pay for its abort test.
constexpr uint16_t ABORT_TEST_DELAY = 16;

// Which loop a recording runs with these options.
CaptureLoop select_capture_loop(bool delta_recording, uint16_t sample_delay, bool interrupts_off);

// One recording into the sample buffer: cleared, filled through the trigger
// wait and the capture loop the options select, then masked, aligned and
// inverted. How it ended is in acquire_state.last_recording. False, with
// nothing touched, when there is no sample buffer.
bool record_samples();

// How a recording of any length went.
struct StreamOutcome {
    CaptureLoop loop = CaptureLoop::no_delay;
    RecordingEnd end = RecordingEnd::complete;
    uint64_t samples = 0;  // given to the sink
    // Machine time of sample 0, and of the sampling's end: the last chunk's,
    // or where a writer behind or a failed first read stopped the next one.
    platform::machine_ns_t first_ns = 0;
    platform::machine_ns_t last_ns = 0;
    uint64_t rate_hz = 0;  // a device that samples at its own clock: its rate; 0 on a port
    // Taken from the port by last_ns: the sink may have refused some of them.
    uint64_t samples_taken = 0;
};

// Which changes of the sync channel a recording of any length may start at
// ("Жд.синх" counts either); the raw line's, before any inversion.
enum class TriggerEdge : uint8_t { either, rising, falling };

// A recording of `samples` samples, as long as it is asked for (kvtool
// record): the same trigger wait, then the loop the options select, run on
// chunk after chunk of at most 60000 samples. The chunks go to `sink` on a
// writer thread of their own (chunk_writer.h): between two chunks the
// sampling thread only hands a buffer on and reads on, so the samples on
// either side of a chunk's end lie one sample period apart; the fast loops
// keep interrupts off from the first chunk to the last, and a tick held back
// during a chunk runs at that chunk's end. A writer that falls behind ends
// the recording (writer_behind) with every sample before it given to the
// sink; a sink that refuses ends it at the next chunk.
// The stop button ends the wait or, between chunks and where the loop tests
// it, the capture; a device that fails ends it with what came before kept.
// The sample buffer is not touched. With `edge` rising or falling in "Жд.синх",
// the count of changes waited for is made one longer when the skip-th change
// from the line's present level would go the other way.
StreamOutcome record_stream(uint64_t samples, const ChunkSink& sink,
                            TriggerEdge edge = TriggerEdge::either);

}  // namespace acquire
