// A logic analyser that libsigrok drives (an FX2 board, the demo device, ...)
// behind a port: "sigrok:DRIVER[:KEY=VALUE...]". This is the bus's half: the
// register reads, the failure report and the stream calls of ports.h. The
// device itself is reached through the module that links libsigrok
// (sigrok_module.h), loaded at the first such port.
#include <string>

#include "platform/port_backend.h"
#include "platform/port_range.h"
#include "platform/ports.h"
#include "platform/printable_text.h"
#include "platform/sample_stream.h"
#include "platform/sigrok_devices.h"
#include "platform/sigrok_module.h"

namespace platform {

namespace {

// The module of a range that holds a stream: loaded, since the stream was
// made by it.
const SigrokModule& loaded_module() {
    // The string is needed only for the call: sigrok_module fills it just when loading failed, and
    // it returns the same table each time.
    std::string unused;
    return *sigrok_module(unused);
}

bool open_sigrok(PortRange& range, std::string& error) {
    const SigrokModule* module = sigrok_module(error);
    // The module's reasons repeat the name's settings and what libsigrok
    // logged (a device's own strings): outside text as a whole.
    if (module == nullptr) {
        error = printable_text(range.name) + ": " + printable_text(error);
        return false;
    }
    if (module->open(range.stream, range.name, error)) return true;
    error = printable_text(range.name) + ": " + printable_text(error);
    return false;
}

// Each read of the input register takes the next recorded sample rather than the state of the
// lines at this moment. Which register that is depends on the port kind; a single port has input
// at every offset.
uint8_t sigrok_read(PortRange& range, uint8_t offset) {
    const bool input = range.port_kind == PortKind::serial     ? offset == UART_MSR
                       : range.port_kind == PortKind::parallel ? offset == LPT_STATUS
                                                               : true;
    // Other registers are answered without touching the stream, so reading them does not use up a
    // sample.
    if (!input) return port_idle_register(range, offset);
    const uint8_t lines = stream_next_lines(range);
    // Tested after the read, because a failure during it also returns 0, which would otherwise
    // pass for four low lines.
    if (range.failed) return port_idle_register(range, offset);
    switch (range.port_kind) {
        case PortKind::parallel:
            return parallel_status_from_lines(lines);
        case PortKind::serial:
            return modem_status_from_lines(lines);
        case PortKind::single:
            break;
    }
    return static_cast<uint8_t>(0xF0 | lines);
}

void sigrok_write(PortRange&, uint8_t, uint8_t) {
    // A logic analyser only listens: the outputs keep their latches.
}

// The range keeps its stream pointer, so a later open can use the stream again and release can
// still free it.
void sigrok_close(PortRange& range) {
    if (range.stream != nullptr) loaded_module().close(range.stream);
}

void sigrok_release(PortRange& range) {
    if (range.stream == nullptr) return;
    loaded_module().release(range.stream);
    // Cleared so that a second release does nothing and stream_range no longer finds the freed
    // stream.
    range.stream = nullptr;
}

// Any address inside the range will do, as the offset is dropped. A range that has failed is still
// returned; callers to whom that matters test it themselves.
PortRange* stream_range(io_port_t address) {
    uint8_t offset = 0;
    PortRange* range = port_find_range(address, offset);
    if (range == nullptr || range->backend != &SIGROK_BACKEND || range->stream == nullptr)
        return nullptr;
    return range;
}

}  // namespace

const PortBackend SIGROK_BACKEND{"sigrok", sigrok_read, sigrok_write,  sigrok_close,
                                 nullptr,  open_sigrok, sigrok_release};

uint8_t stream_next_lines_slow(PortRange& range) {
    if (range.failed || range.stream == nullptr) return 0;
    std::string error;
    const int lines = loaded_module().wait_next(range.stream, error);
    if (lines >= 0) return static_cast<uint8_t>(lines);
    port_device_fail_because(range, printable_text(error));
    return 0;
}

bool port_is_stream(io_port_t address) {
    return stream_range(address) != nullptr;
}

uint64_t port_stream_top_rate(io_port_t address) {
    PortRange* range = stream_range(address);
    return range != nullptr ? loaded_module().top_rate(range->stream) : 0;
}

uint64_t port_stream_nearest_rate(io_port_t address, uint64_t wanted_hz) {
    PortRange* range = stream_range(address);
    return range != nullptr ? loaded_module().nearest_rate(range->stream, wanted_hz) : 0;
}

bool port_stream_supports(io_port_t address, uint64_t rate_hz, std::string& why) {
    PortRange* range = stream_range(address);
    if (range == nullptr) {
        why = "the port has no streaming device";
        return false;
    }
    if (loaded_module().supports(range->stream, rate_hz, why)) return true;
    why = printable_text(range->name) + ": " + printable_text(why);
    return false;
}

bool port_stream_start(io_port_t address, uint64_t rate_hz, uint64_t samples) {
    PortRange* range = stream_range(address);
    if (range == nullptr || range->failed) return false;
    std::string error;
    if (loaded_module().start(range->stream, rate_hz, samples, error)) return true;
    port_device_fail_because(*range, printable_text(error));
    return false;
}

void port_stream_stop(io_port_t address) {
    if (PortRange* range = stream_range(address)) loaded_module().stop(range->stream);
}

void port_stream_discard(io_port_t address) {
    PortRange* range = stream_range(address);
    if (range == nullptr) return;
    SampleStream& s = *range->stream;
    // Moves the reader up to the writer without stopping the device: with 5000 samples written and
    // 1200 read, the 3800 between are skipped. Storing the position in consumed gives their room
    // in the ring back to the session thread, which reads it with acquire before writing over
    // them.
    const uint64_t written = s.written.load(std::memory_order_acquire);
    s.read_pos = s.read_limit = written;
    s.consumed.store(written, std::memory_order_release);
}

uint64_t port_stream_rate(io_port_t address) {
    PortRange* range = stream_range(address);
    // The module sets this rate at a start and puts it back to 0 at a stop, so 0 means either no
    // stream or nothing running.
    return range != nullptr ? range->stream->rate_hz : 0;
}

std::vector<FoundSigrokDevice> sigrok_find_devices(std::string& error) {
    const SigrokModule* module = sigrok_module(error);
    std::vector<FoundSigrokDevice> found;
    if (module != nullptr) found = module->find_devices(error);
    if (!error.empty()) error = printable_text(error);
    return found;
}

}  // namespace platform
