#pragma once
// The settings record: the one block of user options kept between runs. It is
// at the same time the live state (menus, panel and view are bound to its
// fields) and, byte for byte, the image of the settings file kalvero.dat.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace core {

// The record is byte-packed and its 16-bit fields are little-endian. Those on
// even offsets are plain uint16_t, so the kit can bind its radio entries and
// buttons to them (sync_mode, protocol); the two on odd offsets (time_div,
// skip_count) cannot be addressed as uint16_t without a misaligned access, so
// they are kept as two bytes that read and write like a uint16_t. Bind a
// control to them through a uint16_t of its own and copy the value over.
struct Le16 {
    uint8_t low = 0;
    uint8_t high = 0;

    constexpr operator uint16_t() const {
        return static_cast<uint16_t>(low | (static_cast<unsigned>(high) << 8));
    }
    constexpr Le16& operator=(uint16_t value) {
        low = static_cast<uint8_t>(value & 0xFF);
        high = static_cast<uint8_t>(value >> 8);
        return *this;
    }
};
static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1);

constexpr size_t SETTINGS_RECORD_BYTES = 70;
constexpr size_t SETTINGS_CHECKED_BYTES = 68;  // bytes covered by the checksum
constexpr size_t SETTINGS_RESERVED_BLOCK_BYTES = 44;

// Values of the enumerated fields.
constexpr uint16_t SYNC_MODE_AUTO = 1;       // "Авт": start at once
constexpr uint16_t SYNC_MODE_WAIT_ANY = 2;   // "Жд.все": changes on any enabled channel
constexpr uint16_t SYNC_MODE_WAIT_SYNC = 3;  // "Жд.синх": changes on the sync channel
// The protocols of the " Протокол " menu are decode's table
// (decode/protocol_table.h), numbered from 1 in menu order; these name the
// numbers the record's code relies on.
constexpr uint16_t PROTOCOL_I2C = 1;
constexpr uint16_t PROTOCOL_24C02 = 2;
constexpr uint16_t PROTOCOL_93C46 = 3;
constexpr uint16_t PROTOCOL_SDA2506 = 4;
constexpr uint16_t PROTOCOL_CXK101X = 5;
constexpr uint16_t PROTOCOL_UART = 6;
constexpr uint16_t PROTOCOL_SPI = 7;
constexpr uint16_t PROTOCOL_ONEWIRE = 8;
constexpr uint16_t PROTOCOL_FLASH25 = 9;
constexpr uint16_t PROTOCOL_IR = 10;
constexpr uint16_t TIME_DIV_MAX = 2000;

static_assert(std::endian::native == std::endian::little,
              "the settings file is the record byte for byte, little-endian");

struct alignas(2) SettingsRecord {
    char magic[4] = {};               // 0: "KVR" and a NUL
    uint8_t interrupts_off = 0;       // 4: "Запрет прерываний"
    uint8_t delta_recording = 0;      // 5: "Дельта запись"
    uint8_t auto_decode = 0;          // 6: "Автозапуск декодера"
    uint8_t zoom_x2 = 0;              // 7: "Масштаб x2"
    uint16_t sync_mode = 0;           // 8: SYNC_MODE_*
    uint16_t reserved_word = 0;       // 10: not used (default 2)
    uint8_t sync_channel_mask = 0;    // 12: one bit set: the sync channel
    uint8_t channel_mask = 0;         // 13: bit i = channel i enabled
    uint8_t sync_level = 0;           // 14: 0 rising, 1 falling
    Le16 time_div;                    // 15: 0..2000
    Le16 skip_count;                  // 17: "Пропуск:" 0..65535
    uint8_t loop_playback = 0;        // 19: "Цикл-воспроизведение"
    uint8_t reserved_byte = 0;        // 20: not used
    uint8_t invert_inputs = 0;        // 21: "Инверсия входов"
    uint16_t protocol = 0;            // 22: PROTOCOL_*
    uint8_t reserved_block[44] = {};  // 24: carried over unchanged
    uint16_t checksum = 0;            // 68: settings_checksum of bytes 0..67
};

static_assert(sizeof(SettingsRecord) == SETTINGS_RECORD_BYTES);
static_assert(alignof(SettingsRecord) == 2);
static_assert(offsetof(SettingsRecord, magic) == 0);
static_assert(offsetof(SettingsRecord, interrupts_off) == 4);
static_assert(offsetof(SettingsRecord, delta_recording) == 5);
static_assert(offsetof(SettingsRecord, auto_decode) == 6);
static_assert(offsetof(SettingsRecord, zoom_x2) == 7);
static_assert(offsetof(SettingsRecord, sync_mode) == 8);
static_assert(offsetof(SettingsRecord, reserved_word) == 10);
static_assert(offsetof(SettingsRecord, sync_channel_mask) == 12);
static_assert(offsetof(SettingsRecord, channel_mask) == 13);
static_assert(offsetof(SettingsRecord, sync_level) == 14);
static_assert(offsetof(SettingsRecord, time_div) == 15);
static_assert(offsetof(SettingsRecord, skip_count) == 17);
static_assert(offsetof(SettingsRecord, loop_playback) == 19);
static_assert(offsetof(SettingsRecord, reserved_byte) == 20);
static_assert(offsetof(SettingsRecord, invert_inputs) == 21);
static_assert(offsetof(SettingsRecord, protocol) == 22);
static_assert(offsetof(SettingsRecord, reserved_block) == 24);
static_assert(offsetof(SettingsRecord, checksum) == 68);

// The one live record.
extern SettingsRecord settings;

// All 70 bytes zero: the state before the file is read (and for tests).
void settings_reset();

// The defaults: all zero, then sync_mode 1, reserved_word 2, channel_mask 0xFF,
// sync_channel_mask 1, skip_count 1, protocol 1, magic "KVR". The checksum is
// left as it is (settings_save computes it).
void settings_set_defaults();

// The checksum of bytes 0..67 of a record (of the live record without argument).
uint16_t settings_checksum(const SettingsRecord& record);
uint16_t settings_checksum();

// True when the magic is "KVR" and the stored checksum matches.
bool settings_valid(const SettingsRecord& record);

// Stores the checksum in the live record and writes its 70 bytes to the
// settings file (beside it first, then renamed over it, so a failed write never
// leaves a truncated file). 0 on success, 1 when the file cannot be written.
// No message in either case. Also the handler of "Сохранить..." (result ignored).
int settings_save();

// Reads the settings file into the live record; a missing, short, foreign or
// damaged file is replaced by the defaults, which are written back at once.
// Out-of-range values of a valid file are brought into range (see
// settings_sanitise). The settings path must be set (core_state).
void settings_load();

// Brings the fields of the live record that other code uses to pick a table
// entry, a handler or a loop into the ranges it relies on, and returns the
// number of fields changed. A valid file is otherwise used as read, and the
// file itself is left alone until the user saves:
// - the option bytes (interrupts_off, delta_recording, auto_decode, zoom_x2,
//   sync_level, loop_playback, invert_inputs): any non-zero value becomes 1,
//   so the menu toggles, which flip between 0 and 1, show and keep the option;
// - sync_mode outside 1..3 and protocol outside 1..settings_protocol_count():
//   their defaults (1);
// - time_div above 2000: 2000, the slider's end;
// - sync_channel_mask without exactly one bit below channel_count: 1
//   (channel A).
// channel_mask, skip_count and the reserved fields take any value.
int settings_sanitise();

// How many protocols the program decodes: the range of the `protocol` field.
// The table of protocols lives above the core (it holds the decoders), so the
// program's start tells the settings its size (decode::use_protocols) before
// they are read. Until then the count is 0 and only the default, 1, is kept.
void settings_set_protocol_count(uint16_t count);
uint16_t settings_protocol_count();

}  // namespace core
