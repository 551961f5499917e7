// A numeric I/O address reached directly with ioperm and inb/outb: for root
// only, which gives up its privileges at the first access.
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

bool raw_port_permit(io_port_t address, std::string& error) {
#if LA_HAVE_PORT_IO
    if (ports_state.raw_privileges_dropped) {
        error = "address " + port_hex_address(address) +
                " is not a mapped port and root privileges were already given up";
        return false;
    }
    if (geteuid() != 0) {
        error = "address " + port_hex_address(address) +
                " is not a mapped port; direct port access needs root (or map the port with "
                "LA_LPTn / LA_COMn)";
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
