#pragma once
// The BIOS table of port base addresses (LPT1-LPT4, COM1-COM4), filled once at
// start from Linux or from the LA_LPTn / LA_COMn variables, and the mapping of
// those ports onto the I/O bus.
//
// Without any LA_ variable: LPTn is /dev/parport(n-1) at the base address
// Linux reports in /proc/sys/dev/parport/parportN/base-addr, COMn is
// /dev/ttyS(n-1) when sysfs shows a real UART (port non-zero, type not 0);
// those devices are opened at their first access.
// With any LA_ variable set, the table holds exactly the ports set, at the
// standard addresses (LPT1 378h, LPT2 278h, LPT3 3BCh, LPT4 2BCh; COM1 3F8h,
// COM2 2F8h, COM3 3E8h, COM4 2E8h); a parport whose real base Linux reports
// sits at that base. Each value is `sim:SCENE` or a device path (a parport or
// any tty), opened at once; a variable LA_LPTn/LA_COMn other than the eight is
// an error, an empty one counts as not set.
// A parallel port whose table address is not its standard one is also seen at
// the standard address, for a program that reads LPT1/LPT2 at fixed addresses.
#include <cstdint>
#include <string>

#include "platform/ports.h"

namespace platform {

constexpr int BIOS_PORTS = 4;
constexpr io_port_t LPT_STANDARD_BASE[BIOS_PORTS] = {0x378, 0x278, 0x3BC, 0x2BC};
constexpr io_port_t COM_STANDARD_BASE[BIOS_PORTS] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

struct BiosPortTable {
    io_port_t com[BIOS_PORTS] = {0, 0, 0, 0};  // 0 = absent
    io_port_t lpt[BIOS_PORTS] = {0, 0, 0, 0};
};
extern BiosPortTable bios_port_table;

// n is 1..4; 0 for an absent port or an n out of range.
io_port_t bios_lpt_base(int n);
io_port_t bios_com_base(int n);

// Fills the table and maps the ports. False with a message naming the
// variable or device and the reason (the machine prints it and exits 1).
bool bios_init_from_environment(std::string& error_message);
// The same with the roots of /proc and /sys as parameters, for tests.
bool bios_init_with_roots(const std::string& proc_root, const std::string& sys_root,
                          std::string& error_message);

// The Linux scan behind the default table, with the roots of /proc and /sys
// as parameters so that it can be tried on a fake tree. Opens nothing.
struct LinuxPortScan {
    io_port_t lpt[BIOS_PORTS] = {0, 0, 0, 0};
    io_port_t com[BIOS_PORTS] = {0, 0, 0, 0};
};
LinuxPortScan bios_scan_linux(const std::string& proc_root, const std::string& sys_root);

// The I/O address of the UART behind /dev/TTY_NAME as sysfs under `sys_root`
// tells it, 0 when there is none (a serial port the board does not have).
io_port_t bios_uart_base(const std::string& sys_root, const std::string& tty_name);

// Why LPTn (parallel) or COMn is not in the table, naming what was tried, as
// the last fill found it: "/dev/parport0: no such device", or the LA_
// variable that is not set. Empty for a port that is there or an n out of range.
std::string bios_absence_reason(bool parallel, int n);

// Empties the table, closes the devices and drops the simulated scenes.
void bios_reset();

}  // namespace platform
