// A Linux parallel port through ppdev: the status register read with
// PPRSTATUS, the data and control registers written with PPWDATA and
// PPWCONTROL. The port is claimed once, exclusively, for the whole run.
#include <linux/ppdev.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/port_backend.h"
#include "platform/port_range.h"
#include "platform/printable_text.h"

namespace platform {

namespace {

constexpr uint8_t LPT_CONTROL_UNUSED_BITS = 0xC0;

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

// Anything that is not a tty is tried as a parallel port: the claim tells.
bool ppdev_adopt(PortRange& range, int fd, std::string& error) {
    // Exclusive use: no printer driver may share the lines while we measure
    // (asked before the claim; an old kernel without it still claims).
    ioctl(fd, PPEXCL);
    if (const int e = claim_parport(fd); e != 0) {
        if (e == ENOTTY || e == EINVAL)
            error = printable_text(range.name) + ": not a parallel or serial port device";
        else if (e == EINTR)
            error = printable_text(range.name) + ": " + port_open_failure_reason(EBUSY);
        else
            error = printable_text(range.name) +
                    ": cannot claim the parallel port: " + port_open_failure_reason(e);
        return false;
    }
    return true;
}

uint8_t ppdev_read(PortRange& range, uint8_t offset) {
    if (range.port_kind == PortKind::parallel
            ? offset == LPT_STATUS
            : range.port_kind == PortKind::serial && offset == UART_MSR) {
        unsigned char status = 0;
        if (ioctl(range.fd, PPRSTATUS, &status) != 0) {
            port_device_fail(range, "reading the status lines", errno);
            return port_idle_register(range, offset);
        }
        // On an LPT the status register as it is; a parallel port standing in
        // for a COM port shows its four probe lines where the modem lines sit.
        if (range.port_kind == PortKind::parallel) return status;
        return modem_status_from_lines(static_cast<uint8_t>(status >> LPT_INPUT_SHIFT));
    }
    if (range.port_kind == PortKind::parallel && offset == LPT_CONTROL) {
        unsigned char control = 0;
        if (ioctl(range.fd, PPRCONTROL, &control) != 0) {
            port_device_fail(range, "reading the control lines", errno);
            return port_idle_register(range, offset);
        }
        return static_cast<uint8_t>(control | LPT_CONTROL_UNUSED_BITS);
    }
    return port_idle_register(range, offset);
}

void ppdev_write(PortRange& range, uint8_t offset, uint8_t value) {
    if (range.port_kind != PortKind::parallel) return;
    unsigned char byte = value;
    if (offset == LPT_DATA && ioctl(range.fd, PPWDATA, &byte) != 0)
        port_device_fail(range, "writing the data lines", errno);
    if (offset == LPT_CONTROL && ioctl(range.fd, PPWCONTROL, &byte) != 0)
        port_device_fail(range, "writing the control lines", errno);
}

void ppdev_close(PortRange& range) {
    // Told like any failure, so that a tool can warn of it; the data taken is whole.
    if (!range.failed && ioctl(range.fd, PPRELEASE) != 0)
        port_device_fail(range, "releasing the port", errno);
}

}  // namespace

const PortBackend PPDEV_BACKEND{"ppdev", ppdev_read, ppdev_write, ppdev_close, ppdev_adopt};

}  // namespace platform
