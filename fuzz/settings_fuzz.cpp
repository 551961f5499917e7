// kalvero.dat of any length and content: the load must take a valid file as
// it is (out-of-range values brought into range in memory only) and replace
// anything else by the defaults, on disk too.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "decode/protocol_table.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// One directory per run for the settings file, in $TMPDIR (else /tmp),
// removed at the end.
std::string settings_dir;
std::string settings_path;

void remove_settings_dir() {
    std::remove(settings_path.c_str());
    ::rmdir(settings_dir.c_str());
}

const char* settings_file() {
    if (settings_path.empty()) {
        const char* tmpdir = std::getenv("TMPDIR");
        settings_dir = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") +
                       "/kalvero-settings-fuzz-XXXXXX";
        require(::mkdtemp(settings_dir.data()) != nullptr);
        settings_path = settings_dir + "/kalvero.dat";
        std::atexit(remove_settings_dir);
    }
    return settings_path.c_str();
}

std::string read_all(const std::string& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

bool single_bit_below(uint8_t mask, unsigned count) {
    return mask != 0 && (mask & (mask - 1)) == 0 && mask < (1u << count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = settings_file();
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), file);
        std::fclose(file);
    }
    core::core_state_reset();
    require(core::copy_path(core::core_state.settings_path, path.c_str()));
    core::hardware_config_reset();
    core::hardware_config.channel_count = static_cast<uint8_t>(size % 4 + 1);
    core::settings_reset();
    decode::use_protocols();

    core::SettingsRecord as_read;
    std::memcpy(&as_read, input.data(), std::min(size, sizeof as_read));
    // A shorter file leaves the rest of the cleared record zero: valid when the
    // zero-padded record's checksum matches.
    const bool valid = core::settings_valid(as_read);

    core::settings_load();

    const core::SettingsRecord& s = core::settings;
    require(std::memcmp(s.magic, "KVR", 4) == 0);
    require(s.sync_mode >= core::SYNC_MODE_AUTO && s.sync_mode <= core::SYNC_MODE_WAIT_SYNC);
    require(s.protocol >= core::PROTOCOL_I2C && s.protocol <= core::settings_protocol_count());
    require(s.time_div <= core::TIME_DIV_MAX);
    require(single_bit_below(s.sync_channel_mask, core::hardware_config.channel_count));
    for (const uint8_t flag : {s.interrupts_off, s.delta_recording, s.auto_decode, s.zoom_x2,
                               s.sync_level, s.loop_playback, s.invert_inputs}) {
        require(flag <= 1);
    }
    const std::string after = read_all(path);
    if (valid) {
        require(after == input);  // the user's file stays as it is
        require(std::memcmp(s.reserved_block, as_read.reserved_block, sizeof s.reserved_block) ==
                0);
        require(s.channel_mask == as_read.channel_mask);
        require(s.skip_count == as_read.skip_count);
    } else {
        core::SettingsRecord defaults;
        std::memcpy(&defaults, after.data(), std::min(after.size(), sizeof defaults));
        require(after.size() == sizeof defaults && core::settings_valid(defaults));
        require(std::memcmp(&defaults, &s, sizeof s) == 0);
    }
    return 0;
}
