#pragma once
// The half of the logic-analyser backend that speaks to libsigrok lives in a
// module of its own (sigrok_module/, built as kalvero-sigrok.so), loaded at
// the first "sigrok:" port or scan. libsigrok brings two dozen libraries
// (glib, gio, libusb, ...); linked into the programs, loading them was most
// of the time a short kvtool command took, for every user who never plugs
// in a USB analyser. The backend (sigrok_backend.cpp) keeps everything that
// touches the bus; the module sees only the device's stream.
//
// Both halves are built from the same tree with the same compiler, so the
// table passes C++ types; its ABI number guards against a stale module.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sigrok_devices.h"

namespace platform {

struct SampleStream;

constexpr int SIGROK_MODULE_ABI = 2;

struct SigrokModule {
    int abi = SIGROK_MODULE_ABI;
    // Opens the device a port name ("sigrok:demo:pattern=incremental")
    // gives. `stream` null: a new stream (with its ring) is made; else it is
    // the one an earlier open made and a close gave back, opened again. On
    // failure `error` is the reason (without the name) and a stream made by
    // this call is gone again (`stream` null).
    bool (*open)(SampleStream*& stream, const std::string& name, std::string& error) = nullptr;
    // Stops sampling and gives the device back; the stream stays for a new open.
    void (*close)(SampleStream* stream) = nullptr;
    // Closes and frees the stream.
    void (*release)(SampleStream* stream) = nullptr;
    // Starts the acquisition at `rate_hz` (a running one is stopped first)
    // for `samples` (0: until stopped); false with the reason when it cannot
    // start.
    bool (*start)(SampleStream* stream, uint64_t rate_hz, uint64_t samples,
                  std::string& error) = nullptr;
    // Stops the acquisition; what the device sent and nobody read is dropped.
    void (*stop)(SampleStream* stream) = nullptr;
    // Waits for the next sample when the ring seemed empty, starting an
    // acquisition at the top rate when none runs: its lines (0-15), or -1
    // with the reason when the device ended, stopped sending or cannot start.
    int (*wait_next)(SampleStream* stream, std::string& error) = nullptr;
    // The highest rate the device can keep sending without a gap.
    uint64_t (*top_rate)(const SampleStream* stream) = nullptr;
    // The supported rate nearest to `wanted_hz` (the higher of two as near),
    // never above the top rate.
    uint64_t (*nearest_rate)(const SampleStream* stream, uint64_t wanted_hz) = nullptr;
    // Whether the device samples at exactly `rate_hz`; else why not, with the
    // nearest rates.
    bool (*supports)(const SampleStream* stream, uint64_t rate_hz, std::string& why) = nullptr;
    // Every libsigrok driver's scan, as sigrok-cli --scan makes it; empty
    // with the reason when libsigrok cannot start.
    std::vector<FoundSigrokDevice> (*find_devices)(std::string& error) = nullptr;
};

// The module's one exported symbol, a function giving its table.
constexpr const char* SIGROK_MODULE_ENTRY = "kalvero_sigrok_module";
using SigrokModuleEntry = const SigrokModule* (*)();

// The module, loaded at the first call: the one built beside the program in
// its build tree, or the installed one beside the installed program. Null
// with the reason when it cannot be loaded (libsigrok missing, say).
const SigrokModule* sigrok_module(std::string& error);

}  // namespace platform
