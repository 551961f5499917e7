// A numeric I/O address reached directly with ioperm and inb/outb: for root
// only. The program opens its raw ports at start-up and then gives up root
// (give_up_root_or_exit); the permission ioperm gave stays with the thread.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/port_backend.h"
#include "platform/port_range.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define LA_HAVE_PORT_IO 1
#else
#define LA_HAVE_PORT_IO 0
#endif

namespace platform {

namespace {

uint8_t raw_read(PortRange& range, uint8_t offset) {
#if LA_HAVE_PORT_IO
    return inb(static_cast<uint16_t>(range.base + offset));
#else
    return port_idle_register(range, offset);
#endif
}

void raw_write(PortRange& range, uint8_t offset, uint8_t value) {
#if LA_HAVE_PORT_IO
    outb(value, static_cast<uint16_t>(range.base + offset));
#else
    (void)range, (void)offset, (void)value;
#endif
}

}  // namespace

bool raw_port_permit(io_port_t address, std::string& error) {
#if LA_HAVE_PORT_IO
    if (geteuid() != 0) {
        error = "address " + port_hex_address(address) +
                " is not a mapped port; direct port access needs root: run the program with "
                "sudo (or map the port with LA_LPTn / LA_COMn)";
        return false;
    }
    if (ioperm(address, 1, 1) != 0) {
        error = "address " + port_hex_address(address) +
                ": direct port access refused: " + std::strerror(errno);
        return false;
    }
    return true;
#else
    error = "address " + port_hex_address(address) +
            " is not a mapped port, and direct port access exists only on x86";
    return false;
#endif
}

const PortBackend RAW_BACKEND{"raw", raw_read, raw_write};

}  // namespace platform
