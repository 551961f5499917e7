#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/port_backend.h"
#include "platform/printable_text.h"
#include "platform/privileges.h"
#include "platform/sigrok_devices.h"
#include "platform/sim/scene.h"
#include "tools/args.h"
#include "tools/commands.h"

namespace tools {

namespace {

constexpr OptionSpec PORTS_OPTIONS[] = {
    {"--dev", "DIR", "the device folder to look in (/dev), a container's say"},
    {"--sys", "DIR", "the sysfs to look in (/sys)"},
};

constexpr int MAPPABLE_PORTS = 4;

struct FoundPort {
    std::string name;  // "parport0", "ttyUSB1"
    bool parallel = false;
    unsigned number = 0;  // the N of the name
};

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The number that ends a device name ("ttyUSB12" -> 12); false without one.
bool trailing_number(const std::string& name, size_t from, unsigned& number) {
    if (from >= name.size()) return false;
    number = 0;
    for (size_t i = from; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        number = number * 10 + static_cast<unsigned>(name[i] - '0');
        if (number > 100000) return false;
    }
    return true;
}

// The ports in `dev`; false with a line naming it when it cannot be listed
// (a folder that is not there lists no port: saying so would mislead).
bool find_ports(const std::string& dev, const std::string& sys, std::vector<FoundPort>& found,
                std::string& error) {
    DIR* folder = ::opendir(dev.c_str());
    if (folder == nullptr) {
        error = platform::printable_text(dev) + ": cannot list the folder (" +
                std::strerror(errno) + ")";
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        FoundPort port;
        port.name = name;
        size_t digits = 0;
        if (starts_with(name, "parport")) {
            port.parallel = true;
            digits = 7;
        } else if (starts_with(name, "ttyUSB") || starts_with(name, "ttyACM")) {
            digits = 6;
        } else if (starts_with(name, "ttyS")) {
            digits = 4;
        } else {
            continue;
        }
        if (!trailing_number(name, digits, port.number)) continue;
        struct stat info {};
        if (::stat((dev + "/" + name).c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) continue;
        // Every board has ttyS0-ttyS31 whether or not a UART is behind them.
        if (starts_with(name, "ttyS") && platform::bios_uart_base(sys, name) == 0) continue;
        found.push_back(port);
    }
    ::closedir(folder);
    std::sort(found.begin(), found.end(), [](const FoundPort& a, const FoundPort& b) {
        if (a.parallel != b.parallel) return a.parallel;
        // ttyS before ttyUSB before ttyACM, each by number.
        const auto rank = [](const FoundPort& p) {
            return starts_with(p.name, "ttyS") ? 0 : starts_with(p.name, "ttyUSB") ? 1 : 2;
        };
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a.number < b.number;
    });
    return true;
}

// A sysfs named on the command line must be there: without it every UART
// would be taken for none. (The machine's own /sys may be missing, as in a
// container; then the ttyS ports are left out as the ones without a UART.)
bool sysfs_there(const std::string& sys, std::string& error) {
    struct stat info {};
    if (::stat(sys.c_str(), &info) != 0) {
        error = platform::printable_text(sys) + ": cannot look at the folder (" +
                std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = platform::printable_text(sys) + ": not a folder";
        return false;
    }
    return true;
}

bool in_session_groups(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the user's account has the group, though this login may not yet.
bool in_account_groups(gid_t gid) {
    const passwd* user = ::getpwuid(::getuid());
    if (user == nullptr) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) return false;
    }
    return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

// Whether this user may read and write the device, and what to do when not;
// from its permissions only, without opening it.
std::string access_of(const std::string& path) {
    if (::access(path.c_str(), R_OK | W_OK) == 0) return "you may use it";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::string("cannot be looked at: ") + std::strerror(errno);
    const std::string name = platform::port_device_group(path);
    if (name.empty() || (info.st_mode & S_IRWXG) != (S_IRGRP | S_IWGRP) ||
        in_session_groups(info.st_gid))
        return "not for you: its permissions let only its owner use it";
    if (in_account_groups(info.st_gid))
        return "needs the group " + name + ": log in again to have it";
    return "needs the group " + name + ": sudo usermod -aG " + name + " $USER, then log in again";
}

// The simulated probes, from the scene table: each name, and what its lines
// carry from column 24 (where the options' help begins), within 80 columns.
std::string sim_scene_list() {
    constexpr size_t TEXT_COLUMN = 24, WIDTH = 80;
    std::string out = "Simulated probes (sim:SCENE wherever a port goes: LA_LPT1=sim:uart):\n";
    for (const platform::SimSceneEntry& scene : platform::sim_scene_entries()) {
        std::string line = std::string("  sim:") + scene.name;
        if (line.size() + 2 > TEXT_COLUMN) {
            out += line + "\n";
            line.clear();
        }
        line.resize(TEXT_COLUMN, ' ');
        bool fresh = true;
        const std::string what = scene.what;
        for (size_t from = 0; from < what.size();) {
            size_t to = what.find(' ', from);
            if (to == std::string::npos) to = what.size();
            const std::string word = what.substr(from, to - from);
            if (!fresh && line.size() + 1 + word.size() > WIDTH) {
                out += line + "\n";
                line.assign(TEXT_COLUMN, ' ');
                fresh = true;
            }
            if (!fresh) line += ' ';
            line += word;
            fresh = false;
            from = to + 1;
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace

const Usage PORTS_USAGE = {
    "ports", "", PORTS_OPTIONS,
    "Lists the parallel ports (/dev/parport*) and the serial ports with modem lines "
    "(/dev/ttyS* with a UART, /dev/ttyUSB*, /dev/ttyACM*) of this machine: whether you may use "
    "each, the group that grants it when you may not, and the line that maps it for Kalvero, "
    "Ronsel and kvtool record. No port is opened; under sudo it looks as the user who ran "
    "sudo. Then the logic analysers libsigrok finds (as "
    "sigrok-cli --scan does, its demo device too), each with its sigrok: name, or what to do "
    "before it can be used (its firmware, the udev rule or group that grants it).",
    sim_scene_list};

int ports_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first, PORTS_USAGE);
    if (args.help) return print_usage(PORTS_USAGE);
    if (!args.error.empty() || !args.operands.empty())
        return usage_error(PORTS_USAGE,
                           args.error.empty() ? "ports takes no operand" : args.error.c_str());
    const std::string dev = args.get("--dev", "/dev"), sys = args.get("--sys", "/sys");
    std::string error;
    // Nothing here needs root: no port is opened. Root under sudo would
    // answer for root (every device "you may use it") and have libsigrok open
    // the USB boards it scans as root; a set-uid copy the same for its owner.
    // So the user who ran sudo looks, as record does once its ports are open.
    if (!platform::drop_borrowed_privileges(error) || !platform::give_up_root(error))
        return file_error(error);
    if (args.has("--sys") && !sysfs_there(sys, error)) return file_error(error);
    std::vector<FoundPort> ports;
    if (!find_ports(dev, sys, ports, error)) return file_error(error);
    if (ports.empty())
        std::printf("no parallel port and no serial port with modem lines in %s\n", dev.c_str());
    // LPT1 and COM1 for the first of each kind, and so on, as the table has them.
    int next_lpt = 1, next_com = 1;
    for (const FoundPort& port : ports) {
        const std::string path = dev + "/" + port.name;
        int& next = port.parallel ? next_lpt : next_com;
        std::string line;
        if (next <= MAPPABLE_PORTS) {
            line = std::string(port.parallel ? "LA_LPT" : "LA_COM") + std::to_string(next++) + "=" +
                   path;
        } else {
            line = "(one of LA_" + std::string(port.parallel ? "LPT" : "COM") + "1-4=" + path + ")";
        }
        std::printf("%-16s %-8s %-34s %s\n", path.c_str(), port.parallel ? "parallel" : "serial",
                    line.c_str(), access_of(path).c_str());
    }
    // USB logic analysers: each mapped as a parallel port (LA_LPT1, or
    // INPORT=LPT1 with the name in kalvero.cfg's place of the device).
    std::string unscanned;
    const std::vector<platform::FoundSigrokDevice> analysers =
        platform::sigrok_find_devices(unscanned);
    if (!unscanned.empty()) std::fprintf(stderr, "kvtool: ports: %s\n", unscanned.c_str());
    for (const platform::FoundSigrokDevice& found : analysers) {
        const std::string line = "LA_LPT1=" + found.name;
        const std::string what =
            found.description + " (" + std::to_string(found.logic_channels) + " logic channels)";
        std::printf("%-16s %-8s %-34s %s: %s\n", found.name.c_str(), "sigrok", line.c_str(),
                    what.c_str(), found.advice.empty() ? "you may use it" : found.advice.c_str());
    }
    return EXIT_OK;
}

}  // namespace tools
