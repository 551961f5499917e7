/*
 * Fills the global table of port base addresses and registers each port's device or simulated
 * scene with the port layer. Initialisation first resets everything, then takes one of two routes:
 * the LA_ variables if at least one of the eight is non-empty, otherwise a scan of /proc and /sys.
 * Both routes end by adding aliases at the standard parallel addresses. The lookups and the
 * absence messages read the table and the remembered fill settings afterwards, so they are
 * meaningful only once an initialisation has run. Zero means "no port" throughout.
 */
#include "platform/bios.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/printable_text.h"

// getenv can only look up names already known; finding a misspelt one needs the whole environment.
extern char** environ;

namespace platform {

BiosPortTable bios_port_table;

namespace {

// How the table was last filled, for bios_absence_reason.
struct BiosFill {
    // True when the variables decided the table, in which case the absence message speaks of
    // variables and does not look at the roots.
    bool from_variables = false;
    std::string proc_root = "/proc";
    std::string sys_root = "/sys";
};
BiosFill bios_fill;

constexpr const char* PROC_ROOT = "/proc";
constexpr const char* SYS_ROOT = "/sys";

// False only when the file cannot be opened. An empty file gives true and an empty text, which the
// callers' number parsing then turns into 0.
bool read_text(const std::string& path, std::string& text) {
    std::ifstream file(path);
    if (!file) return false;
    std::ostringstream out;
    out << file.rdbuf();
    text = out.str();
    return true;
}

// First number of /proc/sys/dev/parport/parportN/base-addr ("888\t1912\n").
io_port_t parport_base(const std::string& proc_root, int index) {
    std::string text;
    if (!read_text(proc_root + "/sys/dev/parport/parport" + std::to_string(index) + "/base-addr",
                   text))
        return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // No digits, zero and anything wider than 16 bits all count as no port. "888\t1912\n" stops at
    // the tab and gives 888, which is 0x378; an overflowing number becomes the largest unsigned
    // long and is refused here too.
    if (end == text.c_str() || value == 0 || value > 0xFFFF) return 0;
    return static_cast<io_port_t>(value);
}

// A UART of /sys/class/tty/ttySN: its I/O port ("0x3F8") when sysfs knows a
// chip type there (type 0 is an empty slot the driver reserved).
io_port_t uart_base_in(const std::string& sys_root, const std::string& tty_name) {
    const std::string dir = sys_root + "/class/tty/" + tty_name;
    std::string port_text, type_text;
    if (!read_text(dir + "/port", port_text) || !read_text(dir + "/type", type_text)) return 0;
    char* end = nullptr;
    const unsigned long type = std::strtoul(type_text.c_str(), &end, 10);
    if (end == type_text.c_str() || type == 0) return 0;
    // Base 16 accepts the "0x" prefix, so "0x3F8" gives 1016; the type above is read as decimal.
    const unsigned long port = std::strtoul(port_text.c_str(), &end, 16);
    if (end == port_text.c_str() || port == 0 || port > 0xFFFF) return 0;
    return static_cast<io_port_t>(port);
}

// What Linux says about the address of a device path, or 0: /dev/parportN
// from /proc, /dev/ttySN from sysfs. Anything else (a USB adapter) has none.
io_port_t linux_base_of(const std::string& path, bool parallel, const std::string& proc_root,
                        const std::string& sys_root) {
    // With no slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the leaf.
    const std::string leaf = path.substr(path.rfind('/') + 1);
    const char* prefix = parallel ? "parport" : "ttyS";
    const size_t prefix_chars = std::strlen(prefix);
    // "ttyUSB0" fails on its fourth letter and a bare "ttyS" has no number; both give 0, and the
    // caller then keeps the standard address.
    if (leaf.compare(0, prefix_chars, prefix) != 0 || leaf.size() == prefix_chars) return 0;
    for (size_t i = prefix_chars; i < leaf.size(); ++i)
        if (leaf[i] < '0' || leaf[i] > '9') return 0;
    if (parallel) return parport_base(proc_root, std::atoi(leaf.c_str() + prefix_chars));
    return uart_base_in(sys_root, leaf);
}

struct PortVariable {
    const char* name;
    bool parallel;
    int number;  // 1..4
};
// The order matters: ports are checked and mapped in this sequence, so of two variables naming one
// device the later is reported as the fault.
constexpr PortVariable PORT_VARIABLES[] = {
    {"LA_LPT1", true, 1},  {"LA_LPT2", true, 2},  {"LA_LPT3", true, 3},  {"LA_LPT4", true, 4},
    {"LA_COM1", false, 1}, {"LA_COM2", false, 2}, {"LA_COM3", false, 3}, {"LA_COM4", false, 4},
};

// An LA_LPT / LA_COM variable that is none of the eight is almost surely a
// typing error; silently ignoring it would sample the wrong port.
bool check_variable_names(std::string& error) {
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        if (text.compare(0, 6, "LA_LPT") != 0 && text.compare(0, 6, "LA_COM") != 0) continue;
        const std::string name = text.substr(0, text.find('='));
        bool known = false;
        for (const PortVariable& v : PORT_VARIABLES) known = known || name == v.name;
        if (!known) {
            // The value plays no part, so even an empty LA_COM5= is refused, although an empty
            // LA_COM4= merely counts as not set.
            error = printable_text(name) +
                    ": no such port variable (the ports are LA_LPT1..LA_LPT4 and " +
                    "LA_COM1..LA_COM4)";
            return false;
        }
    }
    return true;
}

bool same_device(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // stat follows symbolic links, so a link and its target compare as one device. If either path
    // cannot be examined, only identical spelling counts as the same.
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Stops at the first error and may leave some ports mapped and entered in the table; the caller
// must undo that with bios_reset.
bool map_from_variables(const std::string& proc_root, const std::string& sys_root,
                        std::string& error) {
    // First every value's form and no device twice (ppdev would block on the
    // second claim of a port we hold), before anything is opened.
    std::string values[std::size(PORT_VARIABLES)];
    for (size_t i = 0; i < std::size(PORT_VARIABLES); ++i) {
        const char* value_text = std::getenv(PORT_VARIABLES[i].name);
        if (!value_text || !*value_text) continue;
        values[i] = value_text;
        const std::string label =
            std::string(PORT_VARIABLES[i].name) + "=" + printable_text(values[i]);
        if (std::string why; !port_value_check(values[i], why)) {
            error = label + ": " + why;
            return false;
        }
        // Simulated and sigrok values skip the path and duplicate checks, so two ports may carry
        // the same value here.
        if (port_value_is_sim(values[i]) || port_value_is_sigrok(values[i])) continue;
        if (values[i][0] != '/') {
            error = label + ": not a device path (such as /dev/parport0 or /dev/ttyUSB0), " +
                    "sigrok:DRIVER nor sim:SCENE";
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (!values[j].empty() && values[j][0] == '/' && same_device(values[j], values[i])) {
                error = label + ": the device is already mapped by " + PORT_VARIABLES[j].name;
                return false;
            }
        }
    }
    for (size_t i = 0; i < std::size(PORT_VARIABLES); ++i) {
        if (values[i].empty()) continue;
        const PortVariable& var = PORT_VARIABLES[i];
        const std::string& value = values[i];
        const std::string label = std::string(var.name) + "=" + printable_text(value);
        const PortKind kind = var.parallel ? PortKind::parallel : PortKind::serial;
        // The standard address is only the fallback. LA_COM1=/dev/ttyUSB0 stays at 0x3F8, while
        // LA_LPT1=/dev/parport1 with a reported base of 632 goes to 0x278.
        io_port_t base =
            var.parallel ? LPT_STANDARD_BASE[var.number - 1] : COM_STANDARD_BASE[var.number - 1];
        if (value[0] == '/') {
            if (io_port_t real = linux_base_of(value, var.parallel, proc_root, sys_root))
                base = real;
        }
        std::string why;
        if (!port_map_value(base, kind, value, why)) {
            // The reason names the device itself; the label says it once.
            const std::string named = printable_text(value) + ": ";
            if (why.compare(0, named.size(), named) == 0) why.erase(0, named.size());
            error = label + ": " + why;
            return false;
        }
        // Entered only after the mapping succeeded, so a non-zero entry stands for a mapped port.
        if (var.parallel)
            bios_port_table.lpt[var.number - 1] = base;
        else
            bios_port_table.com[var.number - 1] = base;
    }
    return true;
}

// A parallel port that Linux put at another address is also seen at its
// standard one, where a program with fixed addresses looks for it; only when
// nothing else sits there.
void add_standard_aliases() {
    // Runs after all ports are mapped, so that real ports claim their addresses first. With LPT1
    // at 0x278, the alias is requested at 0x378. A refused alias is no error: the port still
    // answers at its own base.
    for (int n = 0; n < BIOS_PORTS; ++n) {
        const io_port_t base = bios_port_table.lpt[n];
        if (base == 0 || base == LPT_STANDARD_BASE[n]) continue;
        std::string ignored;
        port_map_alias(LPT_STANDARD_BASE[n], base, ignored);
    }
}

// An empty value counts as unset, the same test map_from_variables applies; the two must agree on
// which ports are wanted.
bool any_variable_set() {
    for (const PortVariable& var : PORT_VARIABLES) {
        const char* value = std::getenv(var.name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

io_port_t bios_lpt_base(int n) {
    return n >= 1 && n <= 4 ? bios_port_table.lpt[n - 1] : 0;
}
io_port_t bios_com_base(int n) {
    return n >= 1 && n <= 4 ? bios_port_table.com[n - 1] : 0;
}

LinuxPortScan bios_scan_linux(const std::string& proc_root, const std::string& sys_root) {
    LinuxPortScan scan;
    for (int n = 0; n < BIOS_PORTS; ++n) {
        scan.lpt[n] = parport_base(proc_root, n);
        scan.com[n] = uart_base_in(sys_root, "ttyS" + std::to_string(n));
    }
    return scan;
}

bool bios_init_with_roots(const std::string& proc_root, const std::string& sys_root,
                          std::string& error_message) {
    bios_reset();
    // Recorded after the reset, which leaves these settings alone, and before the first check that
    // can fail.
    bios_fill = BiosFill{any_variable_set(), proc_root, sys_root};
    if (!check_variable_names(error_message)) return false;
    if (any_variable_set()) {
        if (!map_from_variables(proc_root, sys_root, error_message)) {
            bios_reset();
            return false;
        }
        add_standard_aliases();
        return true;
    }
    // The ports of this machine, opened only when the program uses them: one
    // of the serial lines may be the system console.
    const LinuxPortScan scan = bios_scan_linux(proc_root, sys_root);
    for (int n = 0; n < BIOS_PORTS; ++n) {
        std::string ignored;
        // The false asks for no opening now. A port that cannot be mapped is left at 0, and so
        // absent, without failing the start.
        if (scan.lpt[n] && port_map_device(scan.lpt[n], PortKind::parallel,
                                           "/dev/parport" + std::to_string(n), false, ignored))
            bios_port_table.lpt[n] = scan.lpt[n];
        if (scan.com[n] && port_map_device(scan.com[n], PortKind::serial,
                                           "/dev/ttyS" + std::to_string(n), false, ignored))
            bios_port_table.com[n] = scan.com[n];
    }
    add_standard_aliases();
    return true;
}

bool bios_init_from_environment(std::string& error_message) {
    return bios_init_with_roots(PROC_ROOT, SYS_ROOT, error_message);
}

// Also serves as the rollback of a failed fill, so it has to cope with a partly filled table.
void bios_reset() {
    bios_port_table = {};
    ports_shutdown();
    sim_scenes_release();
}

std::string bios_absence_reason(bool parallel, int n) {
    if (n < 1 || n > BIOS_PORTS) return {};
    if ((parallel ? bios_lpt_base(n) : bios_com_base(n)) != 0) return {};
    const std::string port = (parallel ? "LPT" : "COM") + std::to_string(n);
    // For LPT2 this reads "LPT2: not mapped (LA_LPT2 is not set, and other LA_ ports are)".
    if (bios_fill.from_variables)
        return port + ": not mapped (LA_" + port + " is not set, and other LA_ ports are)";
    const std::string index = std::to_string(n - 1);
    if (parallel) {
        // Linux lists each parallel port it drives under /proc/sys/dev/parport.
        const std::string device = "/dev/parport" + index;
        struct stat info {};
        // Looks at the tree again at the time of the call. A missing directory means no device; an
        // existing one means the base address was unreadable, zero or out of range, or the mapping
        // was refused.
        if (::stat((bios_fill.proc_root + "/sys/dev/parport/parport" + index).c_str(), &info) != 0)
            return device + ": no such device";
        return device + ": Linux gives it no I/O address";
    }
    const std::string device = "/dev/ttyS" + index;
    struct stat info {};
    if (::stat((bios_fill.sys_root + "/class/tty/ttyS" + index).c_str(), &info) != 0)
        return device + ": no such device";
    return device + ": no serial port chip behind it";
}

// Takes the bare name, such as "ttyS0", and unlike linux_base_of does not check its prefix; a name
// without a usable port and type in sysfs gives 0.
io_port_t bios_uart_base(const std::string& sys_root, const std::string& tty_name) {
    return uart_base_in(sys_root, tty_name);
}

}  // namespace platform
