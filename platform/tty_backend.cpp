// Any Linux tty (a UART, a USB serial adapter) through its modem lines: CTS,
// DSR, RI and DCD read with TIOCMGET as modem-status bits 4-7, DTR and RTS
// driven with TIOCMBIS and TIOCMBIC from the modem-control register.
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/port_backend.h"
#include "platform/port_range.h"
#include "platform/printable_text.h"

namespace platform {

namespace {

bool tty_adopt(PortRange& range, int fd, std::string& error) {
    if (!isatty(fd)) return false;
    // Exclusive use: another program reading or driving the same lines
    // would make the measurement meaningless.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = printable_text(range.name) + ": " + port_open_failure_reason(EBUSY);
        return false;
    }
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) {
        error = printable_text(range.name) + ": has no modem-status lines (" +
                std::strerror(errno) + ")";
        return false;
    }
    ioctl(fd, TIOCEXCL);
    return true;
}

uint8_t tty_read(PortRange& range, uint8_t offset) {
    const bool input = range.port_kind == PortKind::serial
                           ? offset == UART_MSR
                           : range.port_kind == PortKind::parallel && offset == LPT_STATUS;
    if (!input) return port_idle_register(range, offset);
    int bits = 0;
    if (ioctl(range.fd, TIOCMGET, &bits) != 0) {
        port_device_fail(range, "reading the modem-status lines", errno);
        return port_idle_register(range, offset);
    }
    const uint8_t msr = tty_modem_status(bits);
    if (range.port_kind == PortKind::serial) return msr;
    // A tty standing in for an LPT shows its four lines where the status lines sit.
    return parallel_status_from_lines(static_cast<uint8_t>(msr >> UART_INPUT_SHIFT));
}

void tty_write(PortRange& range, uint8_t offset, uint8_t value) {
    if (range.port_kind != PortKind::serial || offset != UART_MCR) return;
    // MCR bit 0 is DTR, bit 1 RTS: the two output lines a tty lets us drive.
    int set = 0, clear = 0;
    ((value & 0x01) ? set : clear) |= TIOCM_DTR;
    ((value & 0x02) ? set : clear) |= TIOCM_RTS;
    if ((set && ioctl(range.fd, TIOCMBIS, &set) != 0) ||
        (clear && ioctl(range.fd, TIOCMBIC, &clear) != 0))
        port_device_fail(range, "setting the modem-control lines", errno);
}

void tty_close(PortRange& range) {
    ioctl(range.fd, TIOCNXCL);
}

}  // namespace

namespace {

// The four input lines sit together in TIOCM's bits 5-8 (CTS, CAR, RNG, DSR):
// one table lookup puts them where the modem-status register has them.
static_assert(TIOCM_CTS == 0x020 && TIOCM_CAR == 0x040 && TIOCM_RNG == 0x080 && TIOCM_DSR == 0x100);
constexpr unsigned TIOCM_INPUT_SHIFT = 5;
constexpr auto MODEM_STATUS_OF_INPUTS = [] {
    std::array<uint8_t, 16> table{};
    for (unsigned in = 0; in < 16; ++in) {
        const unsigned cts = in & 1, car = in >> 1 & 1, rng = in >> 2 & 1, dsr = in >> 3 & 1;
        table[in] = static_cast<uint8_t>(cts << 4 | dsr << 5 | rng << 6 | car << 7);
    }
    return table;
}();

}  // namespace

uint8_t tty_modem_status(int tiocm_bits) {
    return MODEM_STATUS_OF_INPUTS[(static_cast<unsigned>(tiocm_bits) >> TIOCM_INPUT_SHIFT) & 0x0F];
}

const PortBackend TTY_BACKEND{"tty", tty_read, tty_write, tty_close, tty_adopt};

}  // namespace platform
