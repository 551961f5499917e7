// The libsigrok half of the logic-analyser backend (../sigrok_backend.cpp is
// the bus half, ../sigrok_module.h the table between them), built as a module
// that the programs load at their first "sigrok:" port or scan. A port name
// "sigrok:DRIVER[:KEY=VALUE...]": the keys are the driver's scan options
// (conn=1.7, serialcomm=...) and the device's settings (pattern=incremental,
// set on the logic channel group where the device keeps it there), as
// sigrok-cli's --driver and --config take them; channels=D2,D3,D0,D1 picks
// the logic channels that become A-D (default: the device's first four).
//
// The device samples at its own clock, so a read cannot ask it for the lines
// now: the acquisition runs on a session thread of its own, whose data
// callback puts each sample's four lines into the stream's ring
// (sample_stream.h), and each read of the input register takes the next one.
// A measurement starts the acquisition at the rate it wants and stops it at
// its end; a read while none runs starts one at the device's top rate.
#include <glib.h>
#include <libsigrok/libsigrok.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sample_stream.h"
#include "platform/sigrok_devices.h"
#include "platform/sigrok_module.h"

namespace platform {

namespace {

constexpr const char* PREFIX = "sigrok:";
constexpr uint64_t RING_SAMPLES = uint64_t{1} << 24;  // 16 MiB: 0.7 s at 24 MHz
constexpr int LINES = 4;
// A device that sends nothing for this long (plus two of its sample
// periods) while a sample is awaited has stopped without saying so.
constexpr auto STALL_LIMIT = std::chrono::seconds(3);
// The first nap of a wait for the device, and how often it doubles (20 us up
// to 320 us).
constexpr auto NAP_FIRST = std::chrono::microseconds(20);
constexpr unsigned NAP_DOUBLINGS = 4;
// The highest rate each driver's device keeps sending without a gap: a USB
// 2.0 board moves one byte a sample at up to 24 MHz (its 48 MHz is for short
// buffered bursts it cannot sustain). The demo device makes its samples on
// the CPU; 100 MHz leaves it room on a loaded machine.
struct StreamCeiling {
    const char* driver;
    uint64_t top_hz;
};
constexpr StreamCeiling STREAM_CEILINGS[] = {{"demo", 100000000}, {"fx2lafw", 24000000}};
constexpr uint64_t USB2_STREAM_CEILING_HZ = 24000000;

// libsigrok's context, made at the first use and kept for the process: its
// drivers keep their devices in it.
struct SigrokLibrary {
    sr_context* context = nullptr;
    int init_result = SR_OK;
    bool tried = false;
    std::mutex log_mutex;
    std::string last_error;  // the newest error or warning libsigrok logged
    int open_devices = 0;    // ports that hold one of its devices
};
SigrokLibrary& library() {
    static SigrokLibrary lib;
    return lib;
}

int on_log(void*, int level, const char* format, va_list args) {
    if (level > SR_LOG_WARN) return SR_OK;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    SigrokLibrary& lib = library();
    const std::lock_guard lock(lib.log_mutex);
    lib.last_error = text;
    return SR_OK;
}

std::string take_last_error() {
    SigrokLibrary& lib = library();
    const std::lock_guard lock(lib.log_mutex);
    std::string text = std::move(lib.last_error);
    lib.last_error.clear();
    return text;
}

sr_context* sigrok_context(std::string& error) {
    SigrokLibrary& lib = library();
    if (!lib.tried) {
        lib.tried = true;
        // Its messages go into our one-line reasons instead of standard error.
        sr_log_callback_set(on_log, nullptr);
        sr_log_loglevel_set(SR_LOG_WARN);
        lib.init_result = sr_init(&lib.context);
    }
    if (lib.init_result != SR_OK) {
        error = std::string("libsigrok could not start: ") + sr_strerror(lib.init_result);
        return nullptr;
    }
    return lib.context;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct Setting {
    std::string key;
    std::string value;
};

struct DeviceName {
    std::string driver;
    std::vector<Setting> settings;
    std::vector<std::string> channels;  // channels=: the picked names, in A-D order
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

bool parse_device_name(const std::string& name, DeviceName& device_name, std::string& error) {
    const std::vector<std::string> parts = split(name.substr(std::strlen(PREFIX)), ':');
    device_name.driver = parts[0];
    if (device_name.driver.empty()) {
        error = "no driver named (sigrok:DRIVER, such as sigrok:fx2lafw or sigrok:demo)";
        return false;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t equals = parts[i].find('=');
        if (equals == std::string::npos || equals == 0) {
            error = "'" + parts[i] + "' is not KEY=VALUE";
            return false;
        }
        Setting setting{lower(parts[i].substr(0, equals)), parts[i].substr(equals + 1)};
        if (setting.key == "channels") {
            device_name.channels = split(setting.value, ',');
            if (device_name.channels.size() > LINES) {
                error = "channels= picks at most four channels (A-D)";
                return false;
            }
            continue;
        }
        if (setting.key == "samplerate") {
            error = "samplerate: the rate follows Время/дел (kvtool record: --rate)";
            return false;
        }
        device_name.settings.push_back(setting);
    }
    return true;
}

// A setting's text as the value libsigrok wants for its key, the way
// sigrok-cli reads it ("1m", "yes", "3.3").
GVariant* setting_value(const sr_key_info& info, const std::string& text, std::string& error) {
    switch (info.datatype) {
        case SR_T_UINT64: {
            uint64_t value = 0;
            if (sr_parse_sizestring(text.c_str(), &value) != SR_OK) break;
            return g_variant_new_uint64(value);
        }
        case SR_T_STRING:
            return g_variant_new_string(text.c_str());
        case SR_T_BOOL:
            return g_variant_new_boolean(text.empty() ? TRUE : sr_parse_boolstring(text.c_str()));
        case SR_T_FLOAT: {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0') break;
            return g_variant_new_double(value);
        }
        case SR_T_INT32: {
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0') break;
            return g_variant_new_int32(static_cast<gint32>(value));
        }
        default:
            error = std::string(info.id) + ": a setting of this kind is not taken here";
            return nullptr;
    }
    error = std::string(info.id) + "=" + text + ": not a value of this setting";
    return nullptr;
}

sr_dev_driver* find_driver(sr_context* context, const std::string& name) {
    sr_dev_driver** drivers = sr_driver_list(context);
    for (int i = 0; drivers != nullptr && drivers[i] != nullptr; ++i)
        if (name == drivers[i]->name) return drivers[i];
    return nullptr;
}

bool has_key(GArray* keys, uint32_t key) {
    if (keys == nullptr) return false;
    for (guint i = 0; i < keys->len; ++i)
        if (g_array_index(keys, uint32_t, i) == key) return true;
    return false;
}

// What to do about a device that could not be opened or found, from what
// libsigrok logged: the firmware package of an FX2 board, the udev rule of a
// USB device this user may not open.
std::string advice_for(const std::string& logged) {
    const std::string text = lower(logged);
    if (text.find(".fw") != std::string::npos || text.find("firmware") != std::string::npos)
        return "its firmware is missing: sudo apt-get install sigrok-firmware-fx2lafw, then "
               "plug the board in again";
    if (text.find("access") != std::string::npos || text.find("permission") != std::string::npos)
        return "permission denied: the udev rules of libsigrok4 give USB analysers to the group "
               "plugdev (sudo usermod -aG plugdev $USER, log in again, plug the board in again)";
    return {};
}

// The channels of a device.
std::vector<sr_channel*> logic_channels(const sr_dev_inst* device) {
    std::vector<sr_channel*> found;
    for (GSList* l = sr_dev_inst_channels_get(device); l != nullptr; l = l->next) {
        auto* channel = static_cast<sr_channel*>(l->data);
        if (channel->type == SR_CHANNEL_LOGIC) found.push_back(channel);
    }
    return found;
}

struct SampleRates {
    std::vector<uint64_t> list;            // the rates a device offers one by one
    uint64_t low = 0, high = 0, step = 0;  // or a range in steps
};

SampleRates sample_rates(sr_dev_driver* driver, sr_dev_inst* device) {
    SampleRates rates;
    GVariant* answer = nullptr;
    if (sr_config_list(driver, device, nullptr, SR_CONF_SAMPLERATE, &answer) != SR_OK ||
        answer == nullptr)
        return rates;
    gsize count = 0;
    if (GVariant* list = g_variant_lookup_value(answer, "samplerates", G_VARIANT_TYPE("at"))) {
        const auto* values =
            static_cast<const uint64_t*>(g_variant_get_fixed_array(list, &count, sizeof(uint64_t)));
        rates.list.assign(values, values + count);
        g_variant_unref(list);
    } else if (GVariant* steps =
                   g_variant_lookup_value(answer, "samplerate-steps", G_VARIANT_TYPE("at"))) {
        const auto* values = static_cast<const uint64_t*>(
            g_variant_get_fixed_array(steps, &count, sizeof(uint64_t)));
        if (count >= 3) {
            rates.low = values[0];
            rates.high = values[1];
            rates.step = values[2] != 0 ? values[2] : 1;
        }
        g_variant_unref(steps);
    }
    g_variant_unref(answer);
    std::sort(rates.list.begin(), rates.list.end());
    return rates;
}

bool rate_supported(const SampleRates& rates, uint64_t rate) {
    if (!rates.list.empty())
        return std::find(rates.list.begin(), rates.list.end(), rate) != rates.list.end();
    return rates.step != 0 && rate >= rates.low && rate <= rates.high &&
           (rate - rates.low) % rates.step == 0;
}

// The supported rates nearest to `wanted`, below and above (0 for none), up to `top`.
void nearest_rates(const SampleRates& rates, uint64_t wanted, uint64_t top, uint64_t& below,
                   uint64_t& above) {
    below = above = 0;
    if (!rates.list.empty()) {
        for (const uint64_t rate : rates.list) {
            if (rate > top) break;
            if (rate <= wanted) below = rate;
            if (rate >= wanted && above == 0) above = rate;
        }
        return;
    }
    if (rates.step == 0) return;
    const uint64_t high = std::min(rates.high, top);
    if (high < rates.low) return;
    if (wanted <= rates.low) {
        above = rates.low;
        return;
    }
    const uint64_t steps = (std::min(wanted, high) - rates.low) / rates.step;
    below = rates.low + steps * rates.step;
    if (below == wanted) {
        above = below;
    } else if (below + rates.step <= high) {
        above = below + rates.step;
    }
}

std::string hz_text(uint64_t hz) {
    struct Unit {
        uint64_t size;
        const char* name;
    };
    constexpr Unit UNITS[] = {{1000000000, "GHz"}, {1000000, "MHz"}, {1000, "kHz"}};
    for (const Unit& unit : UNITS)
        if (hz >= unit.size && hz % unit.size == 0)
            return std::to_string(hz / unit.size) + " " + unit.name;
    return std::to_string(hz) + " Hz";
}

// Everything the backend keeps for one range: the device, its session and
// the stream the program reads.
struct SigrokDevice : SampleStream {
    std::unique_ptr<uint8_t[]> storage;
    sr_dev_driver* driver = nullptr;
    sr_dev_inst* device = nullptr;
    sr_session* session = nullptr;
    SampleRates rates;
    uint64_t top_hz = 0;
    // Per byte of a sample, the lines its bits give (the picked channels).
    std::vector<std::array<uint8_t, 256>> line_tables;
    std::vector<int> table_bytes;  // which byte of the sample each table reads
    // The usual pick, the first four channels as A-D: the lines are the low
    // four bits of each sample's first byte.
    bool low_nibble = false;
    std::thread session_thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> start_result{SR_OK};
    bool running = false;
    // The port name set a limit of its own (limit_samples=, limit_time=,
    // continuous=): a measurement's length then does not replace it.
    bool own_limit = false;
    // The device's sample limit as the scan made it (0, none, on every
    // driver we know), and whether a measurement's length has replaced it.
    uint64_t scan_limit = 0;
    bool length_set = false;
    std::string name;
};

SigrokDevice& device_of(SampleStream* stream) {
    return *static_cast<SigrokDevice*>(stream);
}
const SigrokDevice& device_of(const SampleStream* stream) {
    return *static_cast<const SigrokDevice*>(stream);
}

// The lines of `count` samples of `unit` bytes into `out`. The usual case,
// every picked channel in the samples' first byte, is one look-up a sample.
void lines_of(const SigrokDevice& d, const uint8_t* samples, uint64_t unit, uint64_t count,
              uint8_t* out) {
    if (d.low_nibble && unit == 1) {
        // Eight samples a step: this runs on the session thread, for every
        // sample the device sends.
        constexpr uint64_t LOW_NIBBLES = 0x0F0F0F0F0F0F0F0Full;
        uint64_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t eight = 0;
            std::memcpy(&eight, samples + i, 8);
            eight &= LOW_NIBBLES;
            std::memcpy(out + i, &eight, 8);
        }
        for (; i < count; ++i) out[i] = samples[i] & 0x0F;
        return;
    }
    if (d.line_tables.size() == 1 && d.table_bytes[0] == 0) {
        const std::array<uint8_t, 256>& table = d.line_tables[0];
        for (uint64_t i = 0; i < count; ++i) out[i] = table[samples[i * unit]];
        return;
    }
    for (uint64_t i = 0; i < count; ++i, samples += unit) {
        uint8_t lines = 0;
        for (size_t t = 0; t < d.line_tables.size(); ++t) {
            const int byte = d.table_bytes[t];
            if (static_cast<uint64_t>(byte) < unit) lines |= d.line_tables[t][samples[byte]];
        }
        out[i] = lines;
    }
}

// Samples in one step of the copy: a stop is seen between steps.
constexpr uint64_t PUT_STEP = 1u << 16;

void put_samples(SigrokDevice& d, const sr_datafeed_logic& logic) {
    const auto* data = static_cast<const uint8_t*>(logic.data);
    const uint64_t unit = logic.unitsize;
    if (unit == 0) return;
    const uint64_t count = logic.length / unit;
    uint8_t* ring = d.storage.get();
    uint64_t done = 0;
    uint64_t written = d.written.load(std::memory_order_relaxed);
    while (done < count) {
        // Once the program has stopped the acquisition, what the device
        // still sends (the rest of a driver's burst) is not read.
        if (d.stopping.load(std::memory_order_relaxed)) return;
        const uint64_t room = RING_SAMPLES - (written - d.consumed.load(std::memory_order_acquire));
        if (room == 0) {
            // The program reads more slowly than the device sends: the
            // device waits, as every sample counts. One that cannot wait
            // ends its acquisition, which the program is then told.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        // Up to the ring's end, then on from its start.
        const uint64_t at = written & d.mask;
        const uint64_t n = std::min({room, count - done, RING_SAMPLES - at, PUT_STEP});
        lines_of(d, data + done * unit, unit, n, ring + at);
        written += n;
        done += n;
        d.written.store(written, std::memory_order_release);
    }
}

void on_packet(const sr_dev_inst*, const sr_datafeed_packet* packet, void* data) {
    auto& d = *static_cast<SigrokDevice*>(data);
    if (packet->type == SR_DF_LOGIC) {
        put_samples(d, *static_cast<const sr_datafeed_logic*>(packet->payload));
    } else if (packet->type == SR_DF_END) {
        d.ended.store(true, std::memory_order_release);
    }
}

void stop_acquisition(SigrokDevice& d) {
    if (!d.running) return;
    d.stopping.store(true);
    sr_session_stop(d.session);
    if (d.session_thread.joinable()) d.session_thread.join();
    d.running = false;
    d.rate_hz = 0;
    d.read_pos = d.read_limit = 0;
}

// A few samples beyond what a measurement says it reads, so that its last
// read never meets the device's end.
constexpr uint64_t LIMIT_SLACK = 4096;

// The device's limit for a measurement of `samples`, the slack added without
// wrapping: a count near 2^64 would otherwise ask for a few thousand.
uint64_t limit_for(uint64_t samples) {
    return samples > UINT64_MAX - LIMIT_SLACK ? UINT64_MAX : samples + LIMIT_SLACK;
}

// Gives the device back the limit its scan made. libsigrok's sr_config_set
// refuses a limit of 0 ("not useful"), though 0 is how every driver starts
// and what it takes for "until stopped"; without it a device keeps the last
// measurement's length and ends the next open-ended one there (the
// oscilloscope after a recording). So 0 goes to the driver's own setter,
// the one sr_config_set calls once its checks pass; a driver that refuses it
// gets the largest limit, which no measurement reaches.
bool restore_scan_limit(SigrokDevice& d) {
    if (d.scan_limit != 0)
        return sr_config_set(d.device, nullptr, SR_CONF_LIMIT_SAMPLES,
                             g_variant_new_uint64(d.scan_limit)) == SR_OK;
    GVariant* none = g_variant_ref_sink(g_variant_new_uint64(0));
    const int result = d.driver->config_set != nullptr
                           ? d.driver->config_set(SR_CONF_LIMIT_SAMPLES, none, d.device, nullptr)
                           : SR_ERR_ARG;
    g_variant_unref(none);
    if (result == SR_OK) return true;
    return sr_config_set(d.device, nullptr, SR_CONF_LIMIT_SAMPLES,
                         g_variant_new_uint64(UINT64_MAX)) == SR_OK;
}

// How long the device samples: `samples` (and a little more) when the
// measurement knows how many it reads, else until it is stopped. A device
// told its length makes no more than that: the demo device, given none,
// makes every sample its clock has passed, long after the last one read.
void set_length(SigrokDevice& d, uint64_t samples) {
    if (d.own_limit) return;
    if (sr_dev_has_option(d.device, SR_CONF_LIMIT_SAMPLES)) {
        if (samples != 0) {
            d.length_set = sr_config_set(d.device, nullptr, SR_CONF_LIMIT_SAMPLES,
                                         g_variant_new_uint64(limit_for(samples))) == SR_OK ||
                           d.length_set;
        } else if (d.length_set && restore_scan_limit(d)) {
            d.length_set = false;
        }
    }
    // Most drivers list "continuous" only to say that they can be: set it
    // only where it is a setting.
    if ((sr_dev_config_capabilities_list(d.device, nullptr, SR_CONF_CONTINUOUS) & SR_CONF_SET) != 0)
        sr_config_set(d.device, nullptr, SR_CONF_CONTINUOUS,
                      g_variant_new_boolean(samples == 0 ? TRUE : FALSE));
}

bool start_acquisition(SigrokDevice& d, uint64_t rate_hz, uint64_t samples, std::string& error) {
    stop_acquisition(d);
    take_last_error();
    if (const int result =
            sr_config_set(d.device, nullptr, SR_CONF_SAMPLERATE, g_variant_new_uint64(rate_hz));
        result != SR_OK) {
        error = "cannot sample at " + hz_text(rate_hz) + ": " + sr_strerror(result);
        return false;
    }
    set_length(d, samples);
    d.read_pos = d.read_limit = 0;
    d.charged_ns = 0;
    d.written.store(0);
    d.consumed.store(0);
    d.ended.store(false);
    d.stopping.store(false);
    // sr_session_start makes the calling thread the one that runs the
    // session's events, so it runs on the session thread, which tells
    // how it went before it goes on to run them.
    constexpr int NOT_YET = 1;
    d.start_result.store(NOT_YET);
    d.session_thread = std::thread([&d] {
        const int result = sr_session_start(d.session);
        d.start_result.store(result);
        d.start_result.notify_one();
        if (result == SR_OK) sr_session_run(d.session);
        d.ended.store(true, std::memory_order_release);
    });
    d.start_result.wait(NOT_YET);
    const int result = d.start_result.load();
    if (result != SR_OK) {
        d.session_thread.join();
        const std::string logged = take_last_error();
        error = std::string("cannot start sampling: ") +
                (logged.empty() ? sr_strerror(result) : logged);
        return false;
    }
    d.running = true;
    d.rate_hz = rate_hz;
    return true;
}

void close_sigrok_device(SigrokDevice& d) {
    stop_acquisition(d);
    if (d.session != nullptr) {
        sr_session_destroy(d.session);
        d.session = nullptr;
    }
    if (d.device != nullptr) {
        sr_dev_close(d.device);
        d.device = nullptr;
        --library().open_devices;
    }
    if (d.driver != nullptr) sr_dev_clear(d.driver);
}

// Finds the device the port name asks for: the driver, a scan with its scan options.
bool scan_for(sr_context* context, const DeviceName& device_name, sr_dev_driver*& driver,
              sr_dev_inst*& device, std::vector<Setting>& rest, std::string& error) {
    driver = find_driver(context, device_name.driver);
    if (driver == nullptr) {
        error = "libsigrok has no driver " + device_name.driver + " (sigrok-cli -L lists them)";
        return false;
    }
    if (const int result = sr_driver_init(context, driver); result != SR_OK) {
        error = "the driver " + device_name.driver + " could not start: " + sr_strerror(result);
        return false;
    }
    GArray* scan_keys = sr_driver_scan_options_list(driver);
    GSList* options = nullptr;
    bool good = true;
    for (const Setting& setting : device_name.settings) {
        const sr_key_info* info = sr_key_info_name_get(SR_KEY_CONFIG, setting.key.c_str());
        if (info == nullptr || !has_key(scan_keys, info->key)) {
            rest.push_back(setting);
            continue;
        }
        GVariant* value = setting_value(*info, setting.value, error);
        if (value == nullptr) {
            good = false;
            break;
        }
        auto* option = g_new0(sr_config, 1);
        option->key = info->key;
        option->data = g_variant_ref_sink(value);
        options = g_slist_append(options, option);
    }
    if (scan_keys != nullptr) g_array_free(scan_keys, TRUE);
    GSList* found = nullptr;
    if (good) {
        take_last_error();
        found = sr_driver_scan(driver, options);
    }
    for (GSList* l = options; l != nullptr; l = l->next) {
        auto* option = static_cast<sr_config*>(l->data);
        g_variant_unref(option->data);
        g_free(option);
    }
    g_slist_free(options);
    if (!good) return false;
    if (found == nullptr) {
        const std::string logged = take_last_error();
        const std::string advice = advice_for(logged);
        error = "no such device is plugged in (kvtool ports lists the ones found)";
        if (!advice.empty()) error = advice;
        return false;
    }
    device = static_cast<sr_dev_inst*>(found->data);
    g_slist_free(found);
    return true;
}

// A device setting on the device itself or, where the device keeps it there,
// on its logic channel group.
bool apply_setting(SigrokDevice& d, const Setting& setting, std::string& error) {
    const sr_key_info* info = sr_key_info_name_get(SR_KEY_CONFIG, setting.key.c_str());
    if (info == nullptr) {
        error = setting.key + ": libsigrok knows no such setting";
        return false;
    }
    const sr_channel_group* group = nullptr;
    bool found = (sr_dev_config_capabilities_list(d.device, nullptr, info->key) & SR_CONF_SET) != 0;
    for (GSList* l = sr_dev_inst_channel_groups_get(d.device); !found && l != nullptr;
         l = l->next) {
        const auto* candidate = static_cast<const sr_channel_group*>(l->data);
        const bool logic =
            candidate->channels != nullptr &&
            static_cast<const sr_channel*>(candidate->channels->data)->type == SR_CHANNEL_LOGIC;
        if (logic &&
            (sr_dev_config_capabilities_list(d.device, candidate, info->key) & SR_CONF_SET) != 0) {
            group = candidate;
            found = true;
        }
    }
    if (!found) {
        error = setting.key + ": the " + d.driver->name + " device has no such setting";
        return false;
    }
    GVariant* value = setting_value(*info, setting.value, error);
    if (value == nullptr) return false;
    take_last_error();
    if (const int result = sr_config_set(d.device, group, info->key, value); result != SR_OK) {
        const std::string logged = take_last_error();
        error = setting.key + "=" + setting.value + ": " +
                (logged.empty() ? std::string(sr_strerror(result)) : logged);
        return false;
    }
    return true;
}

// The logic channels that become A-D; the others, and every analog channel,
// are switched off, so that the device sends no more than is read.
bool pick_channels(SigrokDevice& d, const DeviceName& device_name, std::string& error) {
    const std::vector<sr_channel*> logic = logic_channels(d.device);
    if (logic.empty()) {
        error = "the device has no logic channels";
        return false;
    }
    std::vector<sr_channel*> picked;
    if (device_name.channels.empty()) {
        for (size_t i = 0; i < logic.size() && i < LINES; ++i) picked.push_back(logic[i]);
    } else {
        for (const std::string& name : device_name.channels) {
            const auto at = std::find_if(logic.begin(), logic.end(), [&](const sr_channel* c) {
                return lower(c->name) == lower(name);
            });
            if (at == logic.end()) {
                std::string names;
                for (const sr_channel* c : logic)
                    names += (names.empty() ? "" : ",") + std::string(c->name);
                error = "channels=: the device has no logic channel " + name + " (it has " + names +
                        ")";
                return false;
            }
            picked.push_back(*at);
        }
    }
    for (GSList* l = sr_dev_inst_channels_get(d.device); l != nullptr; l = l->next) {
        auto* channel = static_cast<sr_channel*>(l->data);
        const bool on = std::find(picked.begin(), picked.end(), channel) != picked.end();
        sr_dev_channel_enable(channel, on ? TRUE : FALSE);
    }
    // A logic packet carries channel i in bit i of its samples.
    for (size_t line = 0; line < picked.size(); ++line) {
        const int index = picked[line]->index;
        const int byte = index / 8;
        size_t t = 0;
        while (t < d.table_bytes.size() && d.table_bytes[t] != byte) ++t;
        if (t == d.table_bytes.size()) {
            d.table_bytes.push_back(byte);
            d.line_tables.push_back({});
        }
        for (unsigned value = 0; value < 256; ++value)
            if (value >> (index % 8) & 1)
                d.line_tables[t][value] |= static_cast<uint8_t>(1u << line);
    }
    d.low_nibble = d.table_bytes.size() == 1 && d.table_bytes[0] == 0;
    for (unsigned value = 0; d.low_nibble && value < 256; ++value)
        d.low_nibble = d.line_tables[0][value] == (value & 0x0F);
    return true;
}

uint64_t stream_ceiling(const std::string& driver) {
    for (const StreamCeiling& ceiling : STREAM_CEILINGS)
        if (driver == ceiling.driver) return ceiling.top_hz;
    return USB2_STREAM_CEILING_HZ;
}

bool open_sigrok(SampleStream*& stream, const std::string& name, std::string& error) {
    // A stream whose first open fails is forgotten by the bus: its ring goes with it.
    bool fresh = false;
    const auto fail = [&](const std::string& reason) {
        error = reason;
        if (fresh) {
            delete &device_of(stream);
            stream = nullptr;
        }
        return false;
    };
    DeviceName device_name;
    std::string reason;
    if (!parse_device_name(name, device_name, reason)) return fail(reason);
    sr_context* context = sigrok_context(reason);
    if (context == nullptr) return fail(reason);

    if (stream == nullptr) {
        auto* made = new SigrokDevice;
        // Not cleared: every sample is written before it is read, and a
        // short recording touches only the pages it fills.
        made->storage = std::make_unique_for_overwrite<uint8_t[]>(RING_SAMPLES);
        made->ring = made->storage.get();
        made->mask = RING_SAMPLES - 1;
        stream = made;
        fresh = true;
    }
    SigrokDevice& d = device_of(stream);
    d.name = name;
    d.line_tables.clear();
    d.table_bytes.clear();
    std::vector<Setting> device_settings;
    if (!scan_for(context, device_name, d.driver, d.device, device_settings, reason)) {
        d.driver = nullptr;
        return fail(reason);
    }
    take_last_error();
    if (const int result = sr_dev_open(d.device); result != SR_OK) {
        const std::string logged = take_last_error();
        const std::string advice = advice_for(logged);
        d.device = nullptr;
        sr_dev_clear(d.driver);
        return fail(!advice.empty()
                        ? advice
                        : "cannot be opened: " +
                              (logged.empty() ? std::string(sr_strerror(result)) : logged));
    }
    ++library().open_devices;
    bool good = pick_channels(d, device_name, reason);
    for (size_t i = 0; good && i < device_settings.size(); ++i)
        good = apply_setting(d, device_settings[i], reason);
    // Sampling goes on until the measurement stops it or its length is
    // reached (set_length), unless a setting limits it.
    d.own_limit = std::any_of(device_settings.begin(), device_settings.end(), [](const Setting& s) {
        return s.key == "limit_samples" || s.key == "limit_time" || s.key == "continuous";
    });
    d.length_set = false;
    d.scan_limit = 0;
    if (GVariant* limit = nullptr;
        good &&
        sr_config_get(d.driver, d.device, nullptr, SR_CONF_LIMIT_SAMPLES, &limit) == SR_OK &&
        limit != nullptr) {
        if (g_variant_is_of_type(limit, G_VARIANT_TYPE_UINT64))
            d.scan_limit = g_variant_get_uint64(limit);
        g_variant_unref(limit);
    }
    if (good) {
        d.rates = sample_rates(d.driver, d.device);
        if (d.rates.list.empty() && d.rates.step == 0) {
            reason = "the device tells no sample rates";
            good = false;
        }
    }
    if (good) {
        const uint64_t ceiling = stream_ceiling(device_name.driver);
        const uint64_t most = d.rates.list.empty() ? d.rates.high : d.rates.list.back();
        uint64_t below = 0, above = 0;
        nearest_rates(d.rates, std::min(ceiling, most), ceiling, below, above);
        d.top_hz = below != 0 ? below : above;
        good = d.top_hz != 0;
        if (!good) reason = "the device offers no sample rate it can stream";
    }
    if (good && (sr_session_new(context, &d.session) != SR_OK ||
                 sr_session_dev_add(d.session, d.device) != SR_OK ||
                 sr_session_datafeed_callback_add(d.session, on_packet, &d) != SR_OK)) {
        reason = "no libsigrok session could be made";
        good = false;
    }
    if (!good) {
        close_sigrok_device(d);
        return fail(reason);
    }
    return true;
}

void sigrok_close(SampleStream* stream) {
    close_sigrok_device(device_of(stream));
}

void sigrok_release(SampleStream* stream) {
    close_sigrok_device(device_of(stream));
    delete &device_of(stream);
}

bool sigrok_start(SampleStream* stream, uint64_t rate_hz, uint64_t samples, std::string& error) {
    return start_acquisition(device_of(stream), rate_hz, samples, error);
}

void sigrok_stop(SampleStream* stream) {
    stop_acquisition(device_of(stream));
}

int sigrok_wait_next(SampleStream* stream, std::string& error) {
    SigrokDevice& d = device_of(stream);
    if (!d.running) {
        if (d.device == nullptr) {
            error = "the device is closed";
            return -1;
        }
        if (!start_acquisition(d, d.top_hz, 0, error)) return -1;
    }
    d.consumed.store(d.read_pos, std::memory_order_release);
    const auto patience =
        STALL_LIMIT + std::chrono::nanoseconds(d.rate_hz != 0 ? 2000000000 / d.rate_hz : 0);
    std::chrono::steady_clock::time_point waiting_since{};
    for (unsigned spins = 0;; ++spins) {
        const uint64_t written = d.written.load(std::memory_order_acquire);
        if (written != d.read_pos) {
            d.read_limit = written;
            return d.ring[d.read_pos++ & d.mask];
        }
        if (d.ended.load(std::memory_order_acquire)) {
            if (d.written.load(std::memory_order_acquire) != d.read_pos) continue;
            const std::string logged = take_last_error();
            error = "the device stopped sending after " + std::to_string(d.read_pos) +
                    (d.read_pos == 1 ? " sample" : " samples") +
                    (logged.empty() ? "" : " (" + logged + ")");
            return -1;
        }
        if (spins < 256) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (spins == 256) {
            waiting_since = now;
        } else if (now - waiting_since > patience) {
            error = "the device sent nothing for 3 s";
            return -1;
        }
        // Naps that grow while nothing comes: a device's first packet may
        // be 100 ms away (the demo device's), and waking every 20 us for it
        // cost more CPU than the whole recording. Once samples flow, a wait
        // is short and so is its nap.
        const unsigned naps = spins - 256;
        std::this_thread::sleep_for(NAP_FIRST * (1u << std::min(naps, NAP_DOUBLINGS)));
    }
}

uint64_t sigrok_top_rate(const SampleStream* stream) {
    return device_of(stream).top_hz;
}

uint64_t sigrok_nearest_rate(const SampleStream* stream, uint64_t wanted_hz) {
    const SigrokDevice& d = device_of(stream);
    uint64_t below = 0, above = 0;
    nearest_rates(d.rates, std::min(wanted_hz, d.top_hz), d.top_hz, below, above);
    if (below == 0) return above;
    if (above == 0) return below;
    return wanted_hz - below < above - wanted_hz ? below : above;
}

bool sigrok_supports(const SampleStream* stream, uint64_t rate_hz, std::string& why) {
    const SigrokDevice& d = device_of(stream);
    if (rate_supported(d.rates, rate_hz)) return true;
    uint64_t below = 0, above = 0;
    nearest_rates(d.rates, rate_hz, UINT64_MAX, below, above);
    why = "the device cannot sample at " + hz_text(rate_hz);
    if (below != 0 || above != 0) {
        why += " (nearest: ";
        if (below != 0) why += hz_text(below);
        if (below != 0 && above != 0) why += ", ";
        if (above != 0) why += hz_text(above);
        why += ")";
    }
    return false;
}

std::vector<FoundSigrokDevice> find_devices(std::string& error) {
    std::vector<FoundSigrokDevice> found;
    sr_context* context = sigrok_context(error);
    if (context == nullptr) return found;
    sr_dev_driver** drivers = sr_driver_list(context);
    for (int i = 0; drivers != nullptr && drivers[i] != nullptr; ++i) {
        sr_dev_driver* driver = drivers[i];
        // A driver whose devices must be told where to look (a serial
        // meter, a network scope) finds nothing here, as in sigrok-cli --scan.
        if (sr_driver_init(context, driver) != SR_OK) continue;
        take_last_error();
        GSList* devices = sr_driver_scan(driver, nullptr);
        const std::string logged = take_last_error();
        for (GSList* l = devices; l != nullptr; l = l->next) {
            auto* device = static_cast<sr_dev_inst*>(l->data);
            if (logic_channels(device).empty()) continue;
            FoundSigrokDevice entry;
            entry.name = std::string(PREFIX) + driver->name;
            const char* conn = sr_dev_inst_connid_get(device);
            if (conn != nullptr && *conn != '\0' && std::strcmp(driver->name, "demo") != 0)
                entry.name += std::string(":conn=") + conn;
            const char* vendor = sr_dev_inst_vendor_get(device);
            const char* model = sr_dev_inst_model_get(device);
            entry.description = std::string(vendor != nullptr ? vendor : "") +
                                (vendor != nullptr && *vendor && model != nullptr ? " " : "") +
                                (model != nullptr ? model : "");
            entry.logic_channels = static_cast<int>(logic_channels(device).size());
            take_last_error();
            const int opened = sr_dev_open(device);
            const std::string open_log = take_last_error();
            if (opened == SR_OK) {
                sr_dev_close(device);
            } else {
                entry.advice = advice_for(open_log.empty() ? logged : open_log);
                if (entry.advice.empty())
                    entry.advice = "cannot be opened: " +
                                   (open_log.empty() ? std::string(sr_strerror(opened)) : open_log);
            }
            found.push_back(entry);
        }
        g_slist_free(devices);
        if (devices == nullptr && !logged.empty()) {
            const std::string advice = advice_for(logged);
            if (!advice.empty())
                found.push_back(
                    {std::string(PREFIX) + driver->name, "(found, not usable)", 0, advice});
        }
        sr_dev_clear(driver);
    }
    // Nothing of the library is wanted after a scan unless a port uses it:
    // its drivers then give back what their scans kept.
    if (library().open_devices == 0) {
        sr_exit(context);
        library().context = nullptr;
        library().tried = false;
    }
    return found;
}

constexpr SigrokModule MODULE{SIGROK_MODULE_ABI, open_sigrok,     sigrok_close,
                              sigrok_release,    sigrok_start,    sigrok_stop,
                              sigrok_wait_next,  sigrok_top_rate, sigrok_nearest_rate,
                              sigrok_supports,   find_devices};

}  // namespace

}  // namespace platform

// What the program looks up after loading the module: its only exported name.
extern "C" __attribute__((visibility("default"))) const platform::SigrokModule*
kalvero_sigrok_module() {
    return &platform::MODULE;
}
