#include "platform/ports.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define LA_HAVE_PORT_IO 1
#else
#define LA_HAVE_PORT_IO 0
#endif

namespace platform {

PortsState ports_state;

namespace {

// Registers of an idle 16550 that the program may read besides the modem status.
constexpr uint8_t UART_IIR_NO_INTERRUPT = 0x01;
constexpr uint8_t UART_LSR_TRANSMITTER_EMPTY = 0x60;
constexpr uint8_t LPT_CONTROL_UNUSED_BITS = 0xC0;

std::string hex_address(io_port_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%Xh", address);
    return text;
}

std::string open_failure_reason(int error_number) {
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

void copy_name(PortRange& range, const std::string& name) {
    std::snprintf(range.name, sizeof range.name, "%s", name.c_str());
}

bool name_fits(const std::string& name, std::string& error) {
    if (name.size() < PORT_NAME_CHARS) return true;
    error = "device name longer than " + std::to_string(PORT_NAME_CHARS - 1) + " characters";
    return false;
}

// The range whose window overlaps [base, base+span), or nullptr.
const PortRange* overlapping_range(io_port_t base, uint16_t span) {
    for (int i = 0; i < ports_state.range_count; ++i) {
        const PortRange& range = ports_state.ranges[i];
        const unsigned a0 = base, a1 = base + span;
        const unsigned b0 = range.base, b1 = range.base + range.span;
        if (a0 < b1 && b0 < a1) return &range;
    }
    return nullptr;
}

PortRange* add_range(io_port_t base, uint16_t span, std::string& error) {
    if (const PortRange* other = overlapping_range(base, span)) {
        const PortRange& owner =
            other->alias_of >= 0 ? ports_state.ranges[other->alias_of] : *other;
        error = "address " + hex_address(base) + " is already used by " + owner.name;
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

void close_device(PortRange& range) {
    if (range.fd < 0) return;
    if (range.device == DeviceKind::ppdev) ioctl(range.fd, PPRELEASE);
    if (range.device == DeviceKind::tty) ioctl(range.fd, TIOCNXCL);
    close(range.fd);
    range.fd = -1;
    range.opened = false;
}

// PPCLAIM waits as long as another program holds the port. Give it a second,
// then call the port busy: a timer aimed at this thread interrupts the wait.
constexpr long CLAIM_WAIT_NS = 1000000000;

void ignore_signal(int) {}

int claim_parport(int fd) {
    struct sigaction quiet {
    }, saved{};
    quiet.sa_handler = ignore_signal;  // no SA_RESTART: the claim must come back
    sigemptyset(&quiet.sa_mask);
    sigaction(SIGALRM, &quiet, &saved);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event._sigev_un._tid = gettid();  // glibc has no sigev_notify_thread_id name for it
    timer_t timer{};
    const bool timed = timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
    if (timed) {
        itimerspec due{};
        due.it_value.tv_sec = CLAIM_WAIT_NS / 1000000000;
        due.it_value.tv_nsec = CLAIM_WAIT_NS % 1000000000;
        timer_settime(timer, 0, &due, nullptr);
    }
    const int result = ioctl(fd, PPCLAIM);
    const int error_number = result == 0 ? 0 : errno;
    if (timed) timer_delete(timer);
    sigaction(SIGALRM, &saved, nullptr);
    return error_number;
}

// Opens the range's device path and finds out what it is: a tty (any serial
// line with modem-status lines) or a parallel port reached through ppdev,
// which is claimed here once for the whole run.
bool open_device(PortRange& range, std::string& error) {
    if (range.opened) return true;
    const int fd = open(range.name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::string(range.name) + ": " + open_failure_reason(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        close(fd);
        error = std::string(range.name) + ": not a parallel or serial port device";
        return false;
    }
    if (isatty(fd)) {
        // Exclusive use: another program reading or driving the same lines
        // would make the measurement meaningless.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            error = std::string(range.name) + ": " + open_failure_reason(EBUSY);
            return false;
        }
        int bits = 0;
        if (ioctl(fd, TIOCMGET, &bits) != 0) {
            const int e = errno;
            close(fd);
            error =
                std::string(range.name) + ": has no modem-status lines (" + std::strerror(e) + ")";
            return false;
        }
        ioctl(fd, TIOCEXCL);
        range.device = DeviceKind::tty;
    } else {
        if (const int e = claim_parport(fd); e != 0) {
            close(fd);
            if (e == ENOTTY || e == EINVAL)
                error = std::string(range.name) + ": not a parallel or serial port device";
            else if (e == EINTR)
                error = std::string(range.name) + ": " + open_failure_reason(EBUSY);
            else
                error = std::string(range.name) +
                        ": cannot claim the parallel port: " + open_failure_reason(e);
            return false;
        }
        range.device = DeviceKind::ppdev;
    }
    range.fd = fd;
    range.opened = true;
    return true;
}

// Marks the device failed: from now on its reads give idle values and its
// writes go nowhere, and the program is told once.
void fail_device(PortRange& range, const char* what, int error_number) {
    if (range.failed) return;
    range.failed = true;
    ports_state.failure_pending = true;
    std::snprintf(ports_state.failure_message, sizeof ports_state.failure_message,
                  "%s: %s failed: %s", range.name, what, std::strerror(error_number));
    close_device(range);
}

// A device mapped but not opened at start (found on the system, not asked
// for) is opened at its first access; a failure then counts as a failure in use.
bool ensure_open(PortRange& range) {
    if (range.opened) return true;
    if (range.failed) return false;
    std::string error;
    if (open_device(range, error)) return true;
    range.failed = true;
    ports_state.failure_pending = true;
    std::snprintf(ports_state.failure_message, sizeof ports_state.failure_message, "%s",
                  error.c_str());
    return false;
}

// The sampled input register of each port kind.
bool is_input_register(PortKind kind, uint8_t offset) {
    return (kind == PortKind::parallel && offset == LPT_STATUS) ||
           (kind == PortKind::serial && offset == UART_MSR);
}

uint8_t encode_lines(PortKind kind, uint8_t lines) {
    return kind == PortKind::serial ? modem_status_from_lines(lines)
                                    : parallel_status_from_lines(lines);
}

uint8_t ppdev_read(PortRange& range, uint8_t offset) {
    if (is_input_register(range.port_kind, offset)) {
        unsigned char status = 0;
        if (ioctl(range.fd, PPRSTATUS, &status) != 0) {
            fail_device(range, "reading the status lines", errno);
            return port_idle_register(range, offset);
        }
        // On an LPT the status register as it is; a parallel port standing in
        // for a COM port shows its four probe lines where the modem lines sit.
        if (range.port_kind == PortKind::parallel) return status;
        return encode_lines(range.port_kind, static_cast<uint8_t>(status >> LPT_INPUT_SHIFT));
    }
    if (range.port_kind == PortKind::parallel && offset == LPT_CONTROL) {
        unsigned char control = 0;
        if (ioctl(range.fd, PPRCONTROL, &control) != 0) {
            fail_device(range, "reading the control lines", errno);
            return port_idle_register(range, offset);
        }
        return static_cast<uint8_t>(control | LPT_CONTROL_UNUSED_BITS);
    }
    return port_idle_register(range, offset);
}

uint8_t tty_read(PortRange& range, uint8_t offset) {
    if (!is_input_register(range.port_kind, offset)) return port_idle_register(range, offset);
    int bits = 0;
    if (ioctl(range.fd, TIOCMGET, &bits) != 0) {
        fail_device(range, "reading the modem-status lines", errno);
        return port_idle_register(range, offset);
    }
    const uint8_t msr = tty_modem_status(bits);
    if (range.port_kind == PortKind::serial) return msr;
    return encode_lines(range.port_kind, static_cast<uint8_t>(msr >> UART_INPUT_SHIFT));
}

void ppdev_write(PortRange& range, uint8_t offset, uint8_t value) {
    if (range.port_kind != PortKind::parallel) return;
    unsigned char byte = value;
    if (offset == LPT_DATA && ioctl(range.fd, PPWDATA, &byte) != 0)
        fail_device(range, "writing the data lines", errno);
    if (offset == LPT_CONTROL && ioctl(range.fd, PPWCONTROL, &byte) != 0)
        fail_device(range, "writing the control lines", errno);
}

void tty_write(PortRange& range, uint8_t offset, uint8_t value) {
    if (range.port_kind != PortKind::serial || offset != UART_MCR) return;
    // MCR bit 0 is DTR, bit 1 RTS: the two output lines a tty lets us drive.
    int set = 0, clear = 0;
    ((value & 0x01) ? set : clear) |= TIOCM_DTR;
    ((value & 0x02) ? set : clear) |= TIOCM_RTS;
    if ((set && ioctl(range.fd, TIOCMBIS, &set) != 0) ||
        (clear && ioctl(range.fd, TIOCMBIC, &clear) != 0))
        fail_device(range, "setting the modem-control lines", errno);
}

// Gives up root for good once the raw ports are in use: back to the user who
// ran the program through sudo, or to the real user of a set-uid program.
void drop_privileges_for_good() {
    if (ports_state.raw_privileges_dropped) return;
    ports_state.raw_privileges_dropped = true;
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (uid == 0) {
        const char* sudo_uid = std::getenv("SUDO_UID");
        const char* sudo_gid = std::getenv("SUDO_GID");
        if (sudo_uid && sudo_gid) {
            uid = static_cast<uid_t>(std::strtoul(sudo_uid, nullptr, 10));
            gid = static_cast<gid_t>(std::strtoul(sudo_gid, nullptr, 10));
        }
    }
    if (uid == 0 || geteuid() != 0) return;  // root logged in as root: nobody to become
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
        // Running on as root would be worse than not measuring at all.
        std::fprintf(stderr, "Cannot give up root privileges: %s\n", std::strerror(errno));
        std::_Exit(1);
    }
}

uint8_t raw_read(PortRange& range, uint8_t offset) {
#if LA_HAVE_PORT_IO
    drop_privileges_for_good();
    return inb(static_cast<uint16_t>(range.base + offset));
#else
    return port_idle_register(range, offset);
#endif
}

void raw_write(PortRange& range, uint8_t offset, uint8_t value) {
#if LA_HAVE_PORT_IO
    drop_privileges_for_good();
    outb(value, static_cast<uint16_t>(range.base + offset));
#else
    (void)range, (void)offset, (void)value;
#endif
}

}  // namespace

uint8_t tty_modem_status(int tiocm_bits) {
    uint8_t msr = 0;
    if (tiocm_bits & TIOCM_CTS) msr |= 0x10;
    if (tiocm_bits & TIOCM_DSR) msr |= 0x20;
    if (tiocm_bits & TIOCM_RNG) msr |= 0x40;
    if (tiocm_bits & TIOCM_CAR) msr |= 0x80;
    return msr;
}

uint8_t port_idle_register(const PortRange& range, uint8_t offset) {
    switch (range.port_kind) {
        case PortKind::parallel:
            if (offset == LPT_DATA) return range.latch[LPT_DATA];
            if (offset == LPT_CONTROL)
                return static_cast<uint8_t>(range.latch[LPT_CONTROL] | LPT_CONTROL_UNUSED_BITS);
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

uint8_t port_device_read(PortRange& range, uint8_t offset) {
    if (range.device == DeviceKind::raw) return raw_read(range, offset);
    if (!ensure_open(range)) return port_idle_register(range, offset);
    if (range.device == DeviceKind::ppdev) return ppdev_read(range, offset);
    if (range.device == DeviceKind::tty) return tty_read(range, offset);
    return port_idle_register(range, offset);
}

void port_device_write(PortRange& range, uint8_t offset, uint8_t value) {
    if (range.device == DeviceKind::raw) return raw_write(range, offset, value);
    if (!ensure_open(range)) return;
    if (range.device == DeviceKind::ppdev) ppdev_write(range, offset, value);
    if (range.device == DeviceKind::tty) tty_write(range, offset, value);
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
    if (!sim_scene_parse(scene_text, scene, error)) return false;
    PortRange* range = add_range(base, port_span_for(kind, base), error);
    if (!range) return false;
    range->port_kind = kind;
    range->device = DeviceKind::sim;
    range->opened = true;
    range->scene = scene;
    copy_name(*range, name);
    return true;
}

bool port_map_device(io_port_t base, PortKind kind, const std::string& path, bool open_now,
                     std::string& error) {
    if (!name_fits(path, error)) return false;
    PortRange* range = add_range(base, port_span_for(kind, base), error);
    if (!range) return false;
    range->port_kind = kind;
    range->device = DeviceKind::ppdev;  // until opened: open_device finds out
    copy_name(*range, path);
    if (open_now && !open_device(*range, error)) {
        --ports_state.range_count;
        ports_state.ranges[ports_state.range_count] = PortRange{};
        return false;
    }
    return true;
}

bool port_map_alias(io_port_t alias_base, io_port_t mapped_base, std::string& error) {
    int target = -1;
    for (int i = 0; i < ports_state.range_count; ++i) {
        if (ports_state.ranges[i].base == mapped_base && ports_state.ranges[i].alias_of < 0)
            target = i;
    }
    if (target < 0) {
        error = "no port mapped at " + hex_address(mapped_base);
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
    range->opened = true;
    copy_name(*range, name);
    return true;
}

bool port_open_raw(io_port_t address, std::string& error) {
    uint8_t offset = 0;
    if (PortRange* range = port_find_range(address, offset)) {
        if (range->failed) {
            error = std::string(range->name) + ": the device has failed";
            return false;
        }
        if (range->device == DeviceKind::sim || range->device == DeviceKind::raw) return true;
        return open_device(*range, error);
    }
#if LA_HAVE_PORT_IO
    if (ports_state.raw_privileges_dropped) {
        error = "address " + hex_address(address) +
                " is not a mapped port and root privileges were already given up";
        return false;
    }
    if (geteuid() != 0) {
        error = "address " + hex_address(address) +
                " is not a mapped port; direct port access needs root (or map the port with "
                "LA_LPTn / LA_COMn)";
        return false;
    }
    if (ioperm(address, 1, 1) != 0) {
        error = "address " + hex_address(address) +
                ": direct port access refused: " + std::strerror(errno);
        return false;
    }
    PortRange* range = add_range(address, 1, error);
    if (!range) return false;
    range->port_kind = PortKind::single;
    range->device = DeviceKind::raw;
    range->opened = true;
    copy_name(*range, "port " + hex_address(address));
    return true;
#else
    error = "address " + hex_address(address) +
            " is not a mapped port, and direct port access exists only on x86";
    return false;
#endif
}

bool port_failed(io_port_t address) {
    uint8_t offset = 0;
    const PortRange* range = port_find_range(address, offset);
    return range && range->failed;
}

bool port_take_failure(std::string& message) {
    if (!ports_state.failure_pending) return false;
    ports_state.failure_pending = false;
    message = ports_state.failure_message;
    return true;
}

void ports_shutdown() {
    for (int i = 0; i < ports_state.range_count; ++i) close_device(ports_state.ranges[i]);
    const bool dropped = ports_state.raw_privileges_dropped;
    ports_state = PortsState{};
    ports_state.raw_privileges_dropped = dropped;
}

}  // namespace platform
