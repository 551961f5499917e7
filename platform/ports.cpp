/*
 * Builds and runs the table of port ranges that port_read and port_write look addresses up in.
 * Mapping adds a range with its kind and name; simulated and raw ranges get their backend at once,
 * while a device path gets one when open_device finds a taker, either during mapping or at the
 * first access. A device that fails in use is marked failed, its message is stored for
 * port_take_failure, and reads fall back to idle registers until ports_retry_failed_devices opens
 * it again. The table, its count and the one pending message live in ports_state, which no lock
 * guards.
 */
#include "platform/ports.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/port_backend.h"
#include "platform/printable_text.h"
#include "platform/sim_backend.h"

namespace platform {

// An alias names its target by index in this array, so a range must keep its slot; the mapping
// code only takes back the entry it has just appended.
PortsState ports_state;

namespace {

// The backends that take a device path, asked in this order whether the
// opened character device is theirs (any tty is; the rest is tried as a
// parallel port).
const PortBackend* const DEVICE_PATH_BACKENDS[] = {&TTY_BACKEND, &PPDEV_BACKEND};

constexpr const char* SIM_PREFIX = "sim:";
constexpr const char* SIGROK_PREFIX = "sigrok:";

// Registers of an idle 16550 that the program may read besides the modem status.
constexpr uint8_t UART_IIR_NO_INTERRUPT = 0x01;
// Bits 5 and 6 set: the holding register and the transmitter are both empty, so code that polls
// before sending never waits.
constexpr uint8_t UART_LSR_TRANSMITTER_EMPTY = 0x60;
// Control register bits 6 and 7 have no latch behind them and read as 1.
constexpr uint8_t LPT_CONTROL_UNUSED_BITS = 0xC0;

void copy_name(PortRange& range, const std::string& name) {
    std::snprintf(range.name, sizeof range.name, "%s", name.c_str());
}

// The limit leaves room for the terminating zero: 95 characters fit, 96 do not. Mapping checks
// this first because copy_name would cut a longer name silently, and the name is later the path to
// open.
bool name_fits(const std::string& name, std::string& error) {
    if (name.size() < PORT_NAME_CHARS) return true;
    error = "device name longer than " + std::to_string(PORT_NAME_CHARS - 1) + " characters";
    return false;
}

// The range whose window overlaps [base, base+span), or nullptr.
const PortRange* overlapping_range(io_port_t base, uint16_t span) {
    for (int i = 0; i < ports_state.range_count; ++i) {
        const PortRange& range = ports_state.ranges[i];
        // Both ends are exclusive and wider than 16 bits, so a window at FFF8h with span 8 ends at
        // 10000h instead of wrapping to 0. A 4-register port at 3BCh ends at 3C0h and does not
        // collide with a range starting there.
        const unsigned a0 = base, a1 = base + span;
        const unsigned b0 = range.base, b1 = range.base + range.span;
        if (a0 < b1 && b0 < a1) return &range;
    }
    return nullptr;
}

// Appends a fresh range with only its window set; the caller fills in kind, backend and name. On
// failure the table is unchanged and error says why.
PortRange* add_range(io_port_t base, uint16_t span, std::string& error) {
    if (const PortRange* other = overlapping_range(base, span)) {
        const PortRange& owner =
            other->alias_of >= 0 ? ports_state.ranges[other->alias_of] : *other;
        error = "address " + port_hex_address(base) + " is already used by " +
                printable_text(owner.name);
        return nullptr;
    }
    if (ports_state.range_count == MAX_PORT_RANGES) {
        error = "too many ports mapped";
        return nullptr;
    }
    PortRange& range = ports_state.ranges[ports_state.range_count++];
    range = PortRange{};
    range.base = base;
    range.span = span;
    return &range;
}

// A range of this sort is opened by name and need not have a descriptor in fd, so its opened flag
// has to tell whether there is something to close.
bool named_device(const PortRange& range) {
    return port_value_is_sigrok(range.name);
}

// Does nothing for simulated, raw and not yet opened ranges. Afterwards opened is false, so the
// next access to a device that has not failed opens it again.
void close_device(PortRange& range) {
    if (range.fd < 0 && !(named_device(range) && range.opened)) return;
    // An alias of a sigrok range carries the same name but no backend of its own, hence the null
    // test.
    if (range.backend != nullptr) range.backend->close(range);
    // The backend's close may itself report a failure, which runs this function a second time
    // inside the first and closes the descriptor there; testing fd again avoids closing it twice.
    if (range.fd >= 0) close(range.fd);
    range.fd = -1;
    range.opened = false;
}

// Opens the range's device path and hands it to the first backend of
// DEVICE_PATH_BACKENDS that takes it.
bool open_device(PortRange& range, std::string& error) {
    if (range.opened) return true;
    if (named_device(range)) {
        if (!SIGROK_BACKEND.open_named(range, error)) return false;
        range.backend = &SIGROK_BACKEND;
        range.opened = true;
        return true;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier on a serial line, and O_NOCTTY keeps a
    // tty from becoming the controlling terminal of the process.
    const int fd = open(range.name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the calls that build the message may change errno.
        const int error_number = errno;
        error = printable_text(range.name) + ": " +
                (error_number == EACCES || error_number == EPERM
                     ? port_permission_advice(range.name)
                     : port_open_failure_reason(error_number));
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        close(fd);
        error = printable_text(range.name) + ": not a parallel or serial port device";
        return false;
    }
    // A backend that refuses with error left empty says the device is not its kind, and the next
    // one is asked. One that refuses with a message has recognised a problem worth reporting, so
    // the search ends there.
    for (const PortBackend* backend : DEVICE_PATH_BACKENDS) {
        error.clear();
        if (backend->adopt(range, fd, error)) {
            range.backend = backend;
            range.fd = fd;
            range.opened = true;
            return true;
        }
        if (!error.empty()) break;
    }
    // The range takes over the descriptor only when a backend adopts it; otherwise it is closed
    // here and range.fd stays -1.
    close(fd);
    if (error.empty())
        error = printable_text(range.name) + ": not a parallel or serial port device";
    return false;
}

// A device mapped but not opened at start (found on the system, not asked
// for) is opened at its first access; a failure then counts as a failure in use.
bool ensure_open(PortRange& range) {
    if (range.opened) return true;
    // A failed device is not tried again on each access, which would cost an open per read; only
    // ports_retry_failed_devices clears the flag.
    if (range.failed) return false;
    std::string error;
    if (open_device(range, error)) return true;
    range.failed = true;
    ports_state.failure_pending = true;
    std::snprintf(ports_state.failure_message, sizeof ports_state.failure_message, "%s",
                  error.c_str());
    return false;
}

}  // namespace

std::string port_hex_address(io_port_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%Xh", address);
    return text;
}

std::string port_open_failure_reason(int error_number) {
    switch (error_number) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return "no such device";
        case EACCES:
        case EPERM:
            return "permission denied (the user needs to be in the group that owns the device, "
                   "usually lp or dialout)";
        case EBUSY:
            return "the device is busy (in use by another program)";
        default:
            return std::strerror(error_number);
    }
}

std::string port_device_group(const std::string& path) {
    struct stat info {};
    // Group 0 counts as no group, so the advice never tells the user to join root's group.
    if (::stat(path.c_str(), &info) != 0 || info.st_gid == 0) return {};
    const group* owner = ::getgrgid(info.st_gid);
    return owner != nullptr ? owner->gr_name : "";
}

std::string port_permission_advice(const std::string& path) {
    const std::string name = port_device_group(path);
    if (name.empty()) return port_open_failure_reason(EACCES);
    return "permission denied: the device belongs to the group " + name +
           "; add yourself to it (sudo usermod -aG " + name + " $USER) and log in again";
}

void ports_retry_failed_devices() {
    for (int i = 0; i < ports_state.range_count; ++i) {
        PortRange& range = ports_state.ranges[i];
        // Left alone are aliases, whose target holds the failed flag, and names that are neither
        // an absolute path nor a sigrok name, such as the "port 378h" of a raw range.
        if (!range.failed || range.alias_of >= 0 || (range.name[0] != '/' && !named_device(range)))
            continue;
        // An adapter plugged in again serves again; one still missing fails
        // at once and says so, as it did the first time.
        range.failed = false;
        std::string error;
        if (open_device(range, error)) continue;
        range.failed = true;
        // A failure not yet told is the one to tell: it says what happened first.
        if (ports_state.failure_pending) continue;
        ports_state.failure_pending = true;
        std::snprintf(ports_state.failure_message, sizeof ports_state.failure_message, "%s",
                      error.c_str());
    }
}

void port_device_fail(PortRange& range, const char* what, int error_number) {
    port_device_fail_because(range, std::string(what) + " failed: " + std::strerror(error_number));
}

void port_device_fail_because(PortRange& range, const std::string& reason) {
    // Only the first failure is recorded; later ones, including those raised while the device is
    // being closed, would hide the cause.
    if (range.failed) return;
    range.failed = true;
    ports_state.failure_pending = true;
    std::snprintf(ports_state.failure_message, sizeof ports_state.failure_message, "%s: %s",
                  printable_text(range.name).c_str(), reason.c_str());
    // Comes last, with failed already set: the ppdev close then skips releasing a port that no
    // longer answers, and the message is already stored.
    close_device(range);
}

uint8_t port_idle_register(const PortRange& range, uint8_t offset) {
    switch (range.port_kind) {
        case PortKind::parallel:
            if (offset == LPT_DATA) return range.latch[LPT_DATA];
            // A written 0Ch reads back as CCh.
            if (offset == LPT_CONTROL)
                return static_cast<uint8_t>(range.latch[LPT_CONTROL] | LPT_CONTROL_UNUSED_BITS);
            // The status register: all lines high, as on an open input.
            return 0xFF;
        case PortKind::serial:
            switch (offset) {
                case 0:  // receive buffer: nothing received
                    return 0x00;
                case 1:  // interrupt enable
                    return static_cast<uint8_t>(range.latch[1] & 0x0F);
                case 2:
                    return UART_IIR_NO_INTERRUPT;
                case 3:  // line control
                    return range.latch[3];
                case UART_MCR:
                    return static_cast<uint8_t>(range.latch[UART_MCR] & 0x1F);
                case UART_LSR:
                    return UART_LSR_TRANSMITTER_EMPTY;
                case 7:  // scratch
                    return range.latch[7];
                default:
                    return 0xFF;
            }
        case PortKind::single:
            return 0xFF;
    }
    return 0xFF;
}

// After a successful ensure_open the backend is set; otherwise the caller gets the idle value, and
// the failure is told through port_take_failure.
uint8_t port_device_read_unopened(PortRange& range, uint8_t offset) {
    if (!ensure_open(range)) return port_idle_register(range, offset);
    return range.backend->read(range, offset);
}

void port_device_write(PortRange& range, uint8_t offset, uint8_t value) {
    // A write to a failed device is dropped, but port_write has already latched the value, so the
    // registers that read back still show it.
    if (!ensure_open(range)) return;
    range.backend->write(range, offset, value);
}

uint16_t port_span_for(PortKind kind, io_port_t base) {
    if (kind == PortKind::single) return 1;
    // The parallel port on old video cards sits at 3BCh with only 4 registers.
    if (kind == PortKind::parallel && (base & 0x0F) == 0x0C) return 4;
    return 8;
}

bool port_map_sim(io_port_t base, PortKind kind, const std::string& scene_text,
                  std::string& error) {
    const std::string name = "sim:" + scene_text;
    if (!name_fits(name, error)) return false;
    SimScene scene{};
    // Parsed before a range is added, so a bad scene leaves the map untouched.
    if (!sim_scene_parse(scene_text, scene, error)) return false;
    PortRange* range = add_range(base, port_span_for(kind, base), error);
    if (!range) return false;
    range->port_kind = kind;
    range->backend = &SIM_BACKEND;
    range->opened = true;
    range->scene = scene;
    copy_name(*range, name);
    return true;
}

bool port_map_device(io_port_t base, PortKind kind, const std::string& path, bool open_now,
                     std::string& error) {
    if (!port_value_check(path, error)) {
        error = printable_text(path) + ": " + error;
        return false;
    }
    if (!name_fits(path, error)) return false;
    PortRange* range = add_range(base, port_span_for(kind, base), error);
    if (!range) return false;
    range->port_kind = kind;
    copy_name(*range, path);  // the backend is found when the device is opened
    if (open_now && !open_device(*range, error)) {
        // The range just added is the last one, so lowering the count removes it and no alias can
        // point at it yet.
        --ports_state.range_count;
        ports_state.ranges[ports_state.range_count] = PortRange{};
        return false;
    }
    return true;
}

bool port_map_alias(io_port_t alias_base, io_port_t mapped_base, std::string& error) {
    int target = -1;
    for (int i = 0; i < ports_state.range_count; ++i) {
        // Only a real range qualifies as target, never another alias, so port_find_range reaches
        // the registers in one step.
        if (ports_state.ranges[i].base == mapped_base && ports_state.ranges[i].alias_of < 0)
            target = i;
    }
    if (target < 0) {
        error = "no port mapped at " + port_hex_address(mapped_base);
        return false;
    }
    const PortRange& mapped = ports_state.ranges[target];
    const uint16_t span = mapped.span;
    const PortKind kind = mapped.port_kind;
    const std::string name = mapped.name;
    PortRange* range = add_range(alias_base, span, error);
    if (!range) return false;
    range->alias_of = target;
    range->port_kind = kind;
    // Marked open although it has no backend: accesses go to the target, which opens itself when
    // needed.
    range->opened = true;
    copy_name(*range, name);
    return true;
}

bool port_open_raw(io_port_t address, std::string& error) {
    uint8_t offset = 0;
    if (PortRange* range = port_find_range(address, offset)) {
        // A failed device is reported here, not reopened.
        if (range->failed) {
            error = printable_text(range->name) + ": the device has failed";
            return false;
        }
        return range->opened || open_device(*range, error);
    }
    if (!raw_port_permit(address, error)) return false;
    PortRange* range = add_range(address, 1, error);
    if (!range) return false;
    range->port_kind = PortKind::single;
    range->backend = &RAW_BACKEND;
    range->opened = true;
    copy_name(*range, "port " + port_hex_address(address));
    return true;
}

bool port_value_is_sim(const std::string& value) {
    return value.compare(0, std::strlen(SIM_PREFIX), SIM_PREFIX) == 0;
}

bool port_value_is_sigrok(const std::string& value) {
    return value.compare(0, std::strlen(SIGROK_PREFIX), SIGROK_PREFIX) == 0;
}

bool port_value_check(const std::string& value, std::string& error) {
    if (!port_value_is_sigrok(value)) return true;
    // "sigrok:DRIVER:KEY=VALUE:KEY=VALUE...": the settings after the driver.
    std::vector<std::string> keys;
    // The search starts behind the prefix, so its own colon is skipped and the first one found
    // ends the driver name. In "sigrok:x:Rate=1:rate=2" the parts are "Rate=1" and "rate=2"; both
    // give the key "rate", and the value is refused.
    size_t from = value.find(':', std::strlen(SIGROK_PREFIX));
    while (from != std::string::npos) {
        const size_t to = value.find(':', from + 1);
        const std::string part =
            value.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1);
        from = to;
        const size_t equals = part.find('=');
        if (equals == std::string::npos) continue;  // the module says what a KEY=VALUE is
        std::string key = part.substr(0, equals);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes from 80h can be.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            error = "the key " + printable_text(key) + " is given twice";
            return false;
        }
        keys.push_back(key);
    }
    return true;
}

bool port_map_value(io_port_t base, PortKind kind, const std::string& value, std::string& error) {
    if (port_value_is_sim(value))
        return port_map_sim(base, kind, value.substr(std::strlen(SIM_PREFIX)), error);
    return port_map_device(base, kind, value, true, error);
}

bool port_failed(io_port_t address) {
    uint8_t offset = 0;
    const PortRange* range = port_find_range(address, offset);
    return range && range->failed;
}

bool port_take_failure(std::string& message) {
    if (!ports_state.failure_pending) return false;
    // Cleared on reading, so each stored failure is told once; message is untouched when none is
    // pending.
    ports_state.failure_pending = false;
    message = ports_state.failure_message;
    return true;
}

void ports_close_devices() {
    for (int i = 0; i < ports_state.range_count; ++i) close_device(ports_state.ranges[i]);
}

void ports_shutdown() {
    // Devices are closed while their backends can still use the range, then each backend releases
    // what it holds, and only then is the table wiped.
    ports_close_devices();
    for (int i = 0; i < ports_state.range_count; ++i) {
        PortRange& range = ports_state.ranges[i];
        if (range.backend != nullptr) range.backend->release(range);
    }
    ports_state = PortsState{};
}

}  // namespace platform
