#pragma once
// A device that samples at its own clock (a USB logic analyser reached through
// libsigrok, sigrok_backend.cpp) as the capture loops meet it: a ring of
// samples that the device's session thread fills and the program thread
// empties, one sample per read of the port's input register. So the loops,
// the trigger wait and delta recording run on it unchanged: each read is the
// next sample of the device, and the time between two samples is the
// device's sample period, not the time a read takes.
//
// The ring holds the four probe lines of each sample in bits 0-3, already
// picked from the device's logic channels. Only the program thread reads;
// only the session thread writes. Nothing of libsigrok is seen here.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "platform/port_range.h"

namespace platform {

struct SampleStream {
    // The program thread's own: where the next sample is and how far the
    // ring is known to be filled, so that a read needs no atomic access
    // until it has used up what it last saw.
    const uint8_t* ring = nullptr;
    uint64_t mask = 0;        // ring size - 1 (a power of two)
    uint64_t read_pos = 0;    // samples handed out since the acquisition began
    uint64_t read_limit = 0;  // samples known to be written
    uint64_t rate_hz = 0;     // the running acquisition's rate; 0 while none runs
    uint64_t charged_ns = 0;  // virtual time: the machine time of sample read_pos
    // Shared with the session thread.
    std::atomic<uint64_t> written{0};   // samples put into the ring
    std::atomic<uint64_t> consumed{0};  // samples the program has taken (frees room)
    std::atomic<bool> ended{false};     // the device sent its end of acquisition
};

// The next sample when the ring seemed empty: waits for the device (starting
// its acquisition when none runs); on a device that ended or stopped sending,
// fails the range (port_take_failure tells why) and gives 0.
uint8_t stream_next_lines_slow(PortRange& range);

// The next sample's lines, bits 0-3 = A-D.
inline uint8_t stream_next_lines(PortRange& range) {
    SampleStream& s = *range.stream;
    if (s.read_pos != s.read_limit) [[likely]]
        return s.ring[s.read_pos++ & s.mask];
    return stream_next_lines_slow(range);
}

// Virtual time: one sample period, the rounding spread so that n samples
// always take n / rate seconds, rounded down. Real time passes by itself.
inline void stream_charge_sample(SampleStream& s) {
    if (!clock_state.virtual_mode || s.rate_hz == 0) return;
    const machine_ns_t at = static_cast<machine_ns_t>(static_cast<unsigned __int128>(s.read_pos) *
                                                      1000000000u / s.rate_hz);
    const machine_ns_t step = at - s.charged_ns;
    s.charged_ns = at;
    clock_charge(step);
}

// Virtual time for one read of the stream: a sample period, or, where the
// read gave no sample (the device failed or ended, and the port reads idle
// lines), what a read of any failed device costs on the bus. So a loop that
// goes on reading a device that has stopped (the oscilloscope until the right
// button) moves machine time on as it would on a port, instead of spinning
// with time standing still.
inline void stream_charge_read(const PortRange& range) {
    if (range.failed || range.stream->rate_hz == 0) [[unlikely]] {
        clock_charge(PORT_READ_COST_NS);
        return;
    }
    stream_charge_sample(*range.stream);
}

}  // namespace platform
