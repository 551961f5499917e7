#include "acquire/recording.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "acquire/capture_loops.h"
#include "acquire/channel_masks.h"
#include "acquire/host_section.h"
#include "acquire/sampling_port.h"
#include "acquire/stream_rate.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/ports.h"

namespace acquire {

namespace {

constexpr size_t SAMPLES = core::SAMPLE_COUNT;

// What a recording reads its options into before the first port access.
struct RecordingSetup {
    uint8_t read_mask = 0;
    uint8_t trigger_mask = 0;
    uint16_t trigger_count = 0;
    uint16_t sample_delay = 0;
    CaptureLoop loop = CaptureLoop::no_delay;
};

// One run of the selected loop over slots 1 .. slots - 1 of `buffer`, with
// the interrupt mask left as the caller set it.
template <class Reader>
size_t run_loop_unmasked(Reader read, const RecordingSetup& setup, uint8_t* buffer, size_t slots,
                         RecordingEnd& end) {
    switch (setup.loop) {
        case CaptureLoop::delta:
            return capture_delta(read, buffer, setup.read_mask, end, slots);
        case CaptureLoop::no_delay:
            return capture_no_delay(read, buffer, end, slots);
        case CaptureLoop::delay_masked:
            return capture_delay_masked(read, buffer, setup.sample_delay, end, slots);
        case CaptureLoop::delay_polling:
            return capture_delay_polling(read, buffer, setup.sample_delay, end, slots);
    }
    return 0;
}

bool loop_is_masked(CaptureLoop loop) {
    return loop == CaptureLoop::no_delay || loop == CaptureLoop::delay_masked;
}

// The interrupt mask of a recording of any length. A masked loop runs chunk
// after chunk with interrupts off from the first sample to the last: to lift
// the mask and set it again at each chunk's end costs two turns of the tick
// gate's lock, cold after a chunk's worth of samples, between two samples.
// A tick that came in during a chunk still runs at that chunk's end, as it
// would if the mask were lifted there: the count of ticks, one load, tells
// whether one did.
class StreamMask {
  public:
    explicit StreamMask(CaptureLoop loop) : masked_(loop_is_masked(loop)) {
        if (!masked_) return;
        ticks_seen_ = platform::clock_state.ticks.load(std::memory_order_relaxed);
        platform::interrupts_disable();
    }
    ~StreamMask() {
        if (masked_) platform::interrupts_enable();
    }
    StreamMask(const StreamMask&) = delete;
    StreamMask& operator=(const StreamMask&) = delete;

    // At a chunk's end: the ticks held back during the chunk run now.
    void run_held_ticks() {
        if (!masked_) return;
        const uint64_t ticks = platform::clock_state.ticks.load(std::memory_order_relaxed);
        if (ticks == ticks_seen_) [[likely]]
            return;
        ticks_seen_ = ticks;
        platform::interrupts_enable();
        platform::interrupts_disable();
    }

  private:
    bool masked_ = false;
    uint64_t ticks_seen_ = 0;
};

// One run of the selected loop over slots 1 .. slots - 1 of `buffer`, the
// fast loops with interrupts off.
template <class Reader>
size_t run_loop(Reader read, const RecordingSetup& setup, uint8_t* buffer, size_t slots,
                RecordingEnd& end) {
    if (!loop_is_masked(setup.loop)) return run_loop_unmasked(read, setup, buffer, slots, end);
    platform::interrupts_disable();
    const size_t stored = run_loop_unmasked(read, setup, buffer, slots, end);
    platform::interrupts_enable();
    return stored;
}

// The chunks of a recording of any length, the first one's sample 0 already
// in `buffer`: each filled by `capture` (the selected loop, inlined here so
// that the few instructions between two chunks lie next to the loop's own
// and come from the caches it keeps warm) and handed to the writer, until
// `samples` are taken or something ends the recording (outcome.end).
template <class Reader, class Capture>
void capture_chunks(Reader read, Capture capture, const RecordingSetup& setup,
                    const FormulaTable& table, uint64_t samples, ChunkWriter& writer,
                    uint8_t* buffer, StreamOutcome& outcome) {
    StreamMask mask(setup.loop);
    bool first = true;
    uint64_t taken = 0;
    uint8_t last = 0;  // the last sample handed on, through the table
    const bool delta = setup.loop == CaptureLoop::delta;
    while (taken < samples) {
        const uint64_t left = samples - taken;
        // A later delta chunk may begin with the state the last one ended
        // on, which is no new sample: room for one more.
        const size_t slots = static_cast<size_t>(
            std::min<uint64_t>(CAPTURE_SLOTS, left + (delta && !first ? 1 : 0)));
        if (!first) {
            buffer = writer.next_free();
            if (buffer == nullptr) [[unlikely]] {
                outcome.end =
                    writer.refused() ? RecordingEnd::aborted_capture : RecordingEnd::writer_behind;
                break;
            }
            if (!delta) {
                // The next chunk's sample 0 is the loop's next sample, paced as
                // the loop paces.
                buffer[0] = read();
                if constexpr (Reader::can_fail) {
                    if (read.failed()) [[unlikely]] {
                        outcome.end = RecordingEnd::device_failed;
                        break;
                    }
                }
                if (setup.loop != CaptureLoop::no_delay)
                    pause_after_sample<Reader>(setup.sample_delay);
            }
        }
        RecordingEnd end = RecordingEnd::complete;
        size_t stored = capture(buffer, slots, end);
        mask.run_held_ticks();
        const size_t from = delta && !first && stored > 0 && table[buffer[0]] == last ? 1 : 0;
        stored = std::min<size_t>(stored, from + left);
        if (stored > from) {
            if (delta) last = table[buffer[stored - 1]];
            taken += stored - from;
            writer.hand(from, stored - from, platform::machine_time_ns());
        }
        first = false;
        if (end != RecordingEnd::complete) [[unlikely]] {
            outcome.end = end;
            break;
        }
        // A sink that refused shows at the next buffer asked for.
        if (taken >= samples) break;
        if (abort_requested()) [[unlikely]] {
            outcome.end = RecordingEnd::aborted_capture;
            break;
        }
    }
    outcome.samples_taken = taken;
}

// capture_chunks with the loop the options select, chosen once.
template <class Reader>
void capture_stream(Reader read, const RecordingSetup& setup, const FormulaTable& table,
                    uint64_t samples, ChunkWriter& writer, uint8_t* buffer,
                    StreamOutcome& outcome) {
    const auto run = [&](auto capture) {
        capture_chunks(read, capture, setup, table, samples, writer, buffer, outcome);
    };
    switch (setup.loop) {
        case CaptureLoop::delta:
            return run([&](uint8_t* into, size_t slots, RecordingEnd& end) {
                return capture_delta(read, into, setup.read_mask, end, slots);
            });
        case CaptureLoop::no_delay:
            return run([&](uint8_t* into, size_t slots, RecordingEnd& end) {
                return capture_no_delay(read, into, end, slots);
            });
        case CaptureLoop::delay_masked:
            return run([&](uint8_t* into, size_t slots, RecordingEnd& end) {
                return capture_delay_masked(read, into, setup.sample_delay, end, slots);
            });
        case CaptureLoop::delay_polling:
            return run([&](uint8_t* into, size_t slots, RecordingEnd& end) {
                return capture_delay_polling(read, into, setup.sample_delay, end, slots);
            });
    }
}

// The host's critical section for the length of a recording, where the
// program's own timing sets the sample spacing. A device that samples at its
// own clock needs none: real-time priority and locked memory would only take
// the CPU from its session thread.
class HostSection {
  public:
    explicit HostSection(const SamplingPort& port) : timed_(!port.self_clocked()) {
        if (timed_) enter_host_critical();
    }
    ~HostSection() {
        if (timed_) leave_host_critical();
    }
    HostSection(const HostSection&) = delete;
    HostSection& operator=(const HostSection&) = delete;

  private:
    bool timed_ = true;
};

// The samples a recording of `samples` reads, when that is known before it
// begins: with no trigger to wait for, one a sample, but for delta recording,
// whose reads go on until enough changes came. 0 when not known.
uint64_t known_length(const RecordingSetup& setup, uint64_t samples) {
    return setup.trigger_count == 0 && setup.loop != CaptureLoop::delta ? samples : 0;
}

// Trigger wait and capture with one reader. False when the wait was aborted:
// the buffer is then still all zero and gets no channel pass.
template <class Reader>
bool run_capture(Reader read, const RecordingSetup& setup, uint8_t* buffer,
                 RecordingOutcome& outcome) {
    uint8_t s0 = static_cast<uint8_t>(read() & setup.read_mask);
    if (!wait_for_trigger(read, setup.trigger_count, setup.read_mask, setup.trigger_mask, s0)) {
        outcome.end = RecordingEnd::aborted_wait;
        // A device that failed during the wait is a failure to tell, not a stop.
        if constexpr (Reader::can_fail) {
            if (read.failed()) outcome.end = RecordingEnd::device_failed;
        }
        outcome.samples_stored = 0;
        return false;
    }
    buffer[0] = s0;
    // From sample 0 to the end of the last sample's period: the decoders
    // that time their bits take the rate from it (the calibrated rate knows
    // nothing of the delay loop's own speed).
    const platform::machine_ns_t first_ns = platform::machine_time_ns();
    const size_t stored = run_loop(read, setup, buffer, CAPTURE_SLOTS, outcome.end);
    const platform::machine_ns_t span_ns = platform::machine_time_ns() - first_ns;
    outcome.samples_stored = static_cast<uint16_t>(stored);
    if (setup.loop != CaptureLoop::delta && stored > 1 && span_ns > 0)
        outcome.rate_hz = static_cast<uint64_t>(
            static_cast<double>(stored - 1) * 1e9 / static_cast<double>(span_ns) + 0.5);
    return true;
}

// The sample formula as a table of every raw register byte.
FormulaTable formula_table(const SampleFormula& formula) {
    FormulaTable table{};
    for (unsigned raw = 0; raw < 256; ++raw) table[raw] = formula.apply(static_cast<uint8_t>(raw));
    return table;
}

// Masks, aligns and inverts the whole buffer, empty tail included.
void channel_pass(uint8_t* buffer, const SampleFormula& formula) {
    const FormulaTable table = formula_table(formula);
    for (size_t i = 0; i < SAMPLES; ++i) buffer[i] = table[buffer[i]];
}

}  // namespace

CaptureLoop select_capture_loop(bool delta_recording, uint16_t sample_delay, bool interrupts_off) {
    if (delta_recording) return CaptureLoop::delta;
    if (sample_delay == 0) return CaptureLoop::no_delay;
    if (sample_delay < INTERRUPTIBLE_DELAY_MIN || interrupts_off) return CaptureLoop::delay_masked;
    return CaptureLoop::delay_polling;
}

namespace {

// The options of the recording as the settings and the panel give them.
RecordingSetup prepare_recording() {
    platform::ports_retry_failed_devices();
    acquire_state.stop_button.clear();
    update_channel_masks();
    acquire_state.inversion_mask = compute_inversion_mask();

    const core::SettingsRecord& options = core::settings;
    RecordingSetup setup;
    setup.read_mask = acquire_state.read_mask;
    switch (options.sync_mode) {
        case core::SYNC_MODE_WAIT_ANY:
            setup.trigger_count = options.skip_count;
            setup.trigger_mask = acquire_state.read_mask;
            break;
        case core::SYNC_MODE_WAIT_SYNC:
            setup.trigger_count = options.skip_count;
            setup.trigger_mask = acquire_state.sync_mask;
            break;
        default:
            setup.trigger_count = 0;
            break;
    }
    setup.sample_delay = acquire_state.sample_delay;
    setup.loop = select_capture_loop(options.delta_recording != 0, setup.sample_delay,
                                     options.interrupts_off != 0);
    return setup;
}

}  // namespace

bool record_samples() {
    uint8_t* buffer = core::core_state.sample_buffer;
    if (buffer == nullptr)
        return false;  // start-up allocates it; without it there is nothing to fill

    std::memset(buffer, 0, SAMPLES);
    const RecordingSetup setup = prepare_recording();
    RecordingOutcome outcome;
    outcome.loop = setup.loop;
    const SamplingPort port = resolve_sampling_port(core::hardware_config.input_port);

    const HostSection section(port);
    const StreamRun stream(port, stream_rate_for(port, setup.sample_delay),
                           known_length(setup, CAPTURE_SLOTS));
    const bool captured =
        with_reader(port, [&](auto read) { return run_capture(read, setup, buffer, outcome); });
    if (captured) channel_pass(buffer, current_sample_formula());
    acquire_state.last_recording = outcome;
    return true;
}

StreamOutcome record_stream(uint64_t samples, const ChunkSink& sink, TriggerEdge edge) {
    RecordingSetup setup = prepare_recording();
    StreamOutcome outcome;
    outcome.loop = setup.loop;
    if (samples == 0) return outcome;
    const SamplingPort port = resolve_sampling_port(core::hardware_config.input_port);
    const FormulaTable table = formula_table(current_sample_formula());
    // Enough buffers for the whole recording, up to the ring's size: each
    // chunk after the first adds at least CAPTURE_SLOTS - 1 samples.
    const uint64_t chunks = (samples - 1) / (CAPTURE_SLOTS - 1) + 1;
    ChunkWriter writer(sink, table,
                       static_cast<size_t>(std::min<uint64_t>(chunks, ChunkWriter::MOST_BUFFERS)),
                       CAPTURE_SLOTS, port.self_clocked());

    {
        const HostSection section(port);
        const StreamRun stream(port, stream_rate_for(port, setup.sample_delay),
                               known_length(setup, samples));
        outcome.rate_hz = acquire_state.stream_rate_hz;
        with_reader(port, [&](auto read) {
            uint8_t* buffer = writer.next_free();
            uint8_t s0 = static_cast<uint8_t>(read() & setup.read_mask);
            if (edge != TriggerEdge::either && setup.trigger_count != 0 &&
                core::settings.sync_mode == core::SYNC_MODE_WAIT_SYNC) {
                // From a low line the odd changes rise, from a high one the even ones.
                const bool high = (s0 & setup.trigger_mask) != 0;
                const bool odd = (setup.trigger_count & 1) != 0;
                const bool rises = high != odd;
                if (rises != (edge == TriggerEdge::rising) && setup.trigger_count < UINT16_MAX)
                    ++setup.trigger_count;
            }
            const bool triggered = wait_for_trigger(read, setup.trigger_count, setup.read_mask,
                                                    setup.trigger_mask, s0);
            // A device that failed before the capture began gave no sample.
            if constexpr (decltype(read)::can_fail) {
                if (read.failed()) {
                    outcome.end = RecordingEnd::device_failed;
                    return;
                }
            }
            if (!triggered) {
                outcome.end = RecordingEnd::aborted_wait;
                return;
            }
            outcome.first_ns = platform::machine_time_ns();
            writer.started_at(outcome.first_ns);
            buffer[0] = s0;
            capture_stream(read, setup, table, samples, writer, buffer, outcome);
            // The clock is read once the sampling is over, not at every chunk's
            // end: where the recording stopped before a chunk began (a writer
            // behind, a device that failed on its first read) this is a little
            // later than the last chunk's end.
            outcome.last_ns = platform::machine_time_ns();
        });
    }
    outcome.samples = writer.finish();
    // A sink that refused the last chunk handed on refused the recording.
    if (outcome.end == RecordingEnd::complete && writer.refused())
        outcome.end = RecordingEnd::aborted_capture;
    return outcome;
}

}  // namespace acquire
