/*
 * Keeps the one settings record in memory and moves it as raw bytes to and from the file at
 * core_state.settings_path. Loading accepts the bytes only if magic and checksum match, otherwise
 * it sets and saves the defaults, and in both cases it then forces the fields into range. That
 * last step depends on hardware_config and on the protocol count, so both should be set before
 * settings_load runs.
 */
#include "core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/core_state.h"
#include "core/file_replace.h"
#include "core/hardware_config.h"

namespace core {

SettingsRecord settings;

namespace {

// While this is 0, sanitising accepts no protocol but PROTOCOL_I2C.
uint16_t protocol_count = 0;

constexpr uint16_t CHECKSUM_SEED = 0x1234;
constexpr char MAGIC[4] = {'K', 'V', 'R', '\0'};

const uint8_t* bytes_of(const SettingsRecord& record) {
    return reinterpret_cast<const uint8_t*>(&record);
}

uint8_t* bytes_of(SettingsRecord& record) {
    return reinterpret_cast<uint8_t*>(&record);
}

uint8_t to_flag(uint8_t value) {
    return value != 0 ? 1 : 0;
}

// With a bit_count of 4, 0x08 passes, while 0x10 is too high, 0x06 has two bits and 0 has none.
bool single_bit_below(uint8_t mask, unsigned bit_count) {
    return mask != 0 && (mask & (mask - 1)) == 0 && mask < (1u << bit_count);
}

}  // namespace

void settings_reset() {
    settings = SettingsRecord{};
}

void settings_set_defaults() {
    // The checksum is carried over the reset and so does not match the defaults until
    // settings_save computes it anew.
    const uint16_t checksum = settings.checksum;
    settings = SettingsRecord{};
    settings.sync_mode = SYNC_MODE_AUTO;
    settings.reserved_word = 2;
    settings.channel_mask = 0xFF;
    settings.sync_channel_mask = 1;
    settings.skip_count = 1;
    settings.protocol = PROTOCOL_I2C;
    std::memcpy(settings.magic, MAGIC, sizeof MAGIC);
    settings.checksum = checksum;
}

// The result depends on the position of a byte as well as its value, through the XOR with i * 7
// and the rotation by one bit. A zero byte at i = 0 turns 0x1234 into 0x2468. Changing a step
// makes existing files fail settings_valid.
uint16_t settings_checksum(const SettingsRecord& record) {
    const uint8_t* bytes = bytes_of(record);
    uint16_t sum = CHECKSUM_SEED;
    for (unsigned i = 0; i < SETTINGS_CHECKED_BYTES; ++i) {
        sum = static_cast<uint16_t>(sum + bytes[i]);
        sum = static_cast<uint16_t>(sum ^ (i * 7));
        sum = static_cast<uint16_t>((sum << 1) | (sum >> 15));
    }
    return sum;
}

uint16_t settings_checksum() {
    return settings_checksum(settings);
}

bool settings_valid(const SettingsRecord& record) {
    return std::memcmp(record.magic, MAGIC, sizeof MAGIC) == 0 &&
           settings_checksum(record) == record.checksum;
}

int settings_save() {
    // Refreshed before the path is looked at, so the record in memory gets its checksum even when
    // there is no path and 1 is returned.
    settings.checksum = settings_checksum();
    const char* path = core_state.settings_path;
    if (path[0] == '\0') return 1;

    // The user's file is replaced only by a complete new one.
    return replace_file(path, bytes_of(settings), SETTINGS_RECORD_BYTES) == ReplaceResult::written
               ? 0
               : 1;
}

void settings_load() {
    const char* path = core_state.settings_path;
    bool valid = false;
    // A named pipe or a device is no settings file: replaced by the defaults.
    const int fd = open_regular_file(path);
    if (fd >= 0) {
        // A shorter file leaves the bytes it does not supply as they were.
        read_up_to(fd, bytes_of(settings), SETTINGS_RECORD_BYTES);
        ::close(fd);
        valid = settings_valid(settings);
    }
    if (!valid) {
        settings_set_defaults();
        settings_save();  // a fresh or repaired file; failure leaves the defaults in memory
    }
    // Runs on valid files too, as a matching checksum says nothing about ranges. Corrections made
    // here stay in memory until the next settings_save.
    settings_sanitise();
}

// Returns how many fields were corrected, 0 when the record was already in range.
int settings_sanitise() {
    int changed = 0;
    auto fix_flag = [&changed](uint8_t& field) {
        const uint8_t fixed = to_flag(field);
        if (fixed != field) {
            field = fixed;
            ++changed;
        }
    };
    fix_flag(settings.interrupts_off);
    fix_flag(settings.delta_recording);
    fix_flag(settings.auto_decode);
    fix_flag(settings.zoom_x2);
    fix_flag(settings.sync_level);
    fix_flag(settings.loop_playback);
    fix_flag(settings.invert_inputs);

    if (settings.sync_mode < SYNC_MODE_AUTO || settings.sync_mode > SYNC_MODE_WAIT_SYNC) {
        settings.sync_mode = SYNC_MODE_AUTO;
        ++changed;
    }
    if (settings.protocol < PROTOCOL_I2C ||
        settings.protocol > std::max(protocol_count, PROTOCOL_I2C)) {
        settings.protocol = PROTOCOL_I2C;
        ++changed;
    }
    if (settings.time_div > TIME_DIV_MAX) {
        settings.time_div = TIME_DIV_MAX;
        ++changed;
    }
    // An unusable channel count is taken as the maximum, which also bounds the shift in
    // single_bit_below.
    unsigned channel_count = hardware_config.channel_count;
    if (channel_count < 1 || channel_count > MAX_CHANNEL_COUNT) channel_count = MAX_CHANNEL_COUNT;
    // With two channels, a mask of 0x04 names a line that is not there and becomes 1.
    if (!single_bit_below(settings.sync_channel_mask, channel_count)) {
        settings.sync_channel_mask = 1;
        ++changed;
    }
    return changed;
}

void settings_set_protocol_count(uint16_t count) {
    protocol_count = count;
}

uint16_t settings_protocol_count() {
    return protocol_count;
}

}  // namespace core
