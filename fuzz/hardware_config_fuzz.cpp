// kalvero.cfg of any content: the reader must neither crash nor read or write
// outside its buffers, and a file it accepts must give a configuration the
// acquisition code can use as it stands.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/hardware_config.h"
#include "platform/bios.h"

namespace {

// The messages are part of the behaviour, not of interest here.
const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)quiet;
    // Some ports present, some absent: LPT1, LPT3, COM1 and COM2.
    platform::bios_port_table = platform::BiosPortTable{};
    platform::bios_port_table.lpt[0] = 0x378;
    platform::bios_port_table.lpt[2] = 0x3BC;
    platform::bios_port_table.com[0] = 0x3F8;
    platform::bios_port_table.com[1] = 0x2F8;

    // fmemopen refuses an empty buffer; an empty file reads the same.
    std::FILE* file =
        size == 0 ? std::fopen("/dev/null", "r") : fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (file == nullptr) return 0;
    const int result = core::read_hardware_config_stream(file);
    std::fclose(file);

    const core::HardwareConfig& h = core::hardware_config;
    require(h.channel_count >= 1 && h.channel_count <= core::MAX_CHANNEL_COUNT);
    if (result == 0) {
        require(h.input_port != 0 && h.output_port != 0);
        require((h.port_shift == 3 && h.port_mask == 0x1F) ||
                (h.port_shift == 4 && h.port_mask == 0x0F) ||
                (h.port_shift == 0 && h.port_mask == 0xFF));
        require(h.power_option == 0 || (h.power_option == 1 && h.input_kind == 'L'));
    }
    return 0;
}
