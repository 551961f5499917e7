// A stand-in for the kernel's ppdev and tty drivers, for tests only: preloaded
// (LD_PRELOAD) into a program, it answers open, close, ioctl, poll and the
// calls around them on the device paths it owns, so that the programs' real
// ppdev and tty paths run over it unchanged. Never installed.
//
// Set up by the environment of the program it is loaded into:
//   KVSTUB_DIR=DIR        it owns DIR/NAME for every placeholder file NAME
//                         there: parport* a parallel port, ttyS*, ttyUSB*,
//                         ttyACM* a tty with modem lines, pts* a tty without
//                         them; anything else stays the file it is. The
//                         placeholder's permissions decide who may open it.
//   KVSTUB_SCENE=SCENE    the probe lines A-D (bit i = channel i):
//                         const:HEX or counter:HZ (a 4-bit binary counter
//                         counting up at 2 x HZ, as the simulator's scene)
//   KVSTUB_STEP_NS=N      the stub's time moves N ns with every read of the
//                         lines (default 1000, a machine's port read)
//   KVSTUB_FAIL=CALL:N:E[,...]  the Nth call of CALL (open, claim, read,
//                         write, release) fails with errno E (EBUSY, EACCES,
//                         ENODEV, EIO, ENOENT); after a failed read or write
//                         the device is gone and every later call fails ENODEV
//   KVSTUB_RETURNS=1      a device that is gone is back at its next open
//   KVSTUB_HELD=1         another program holds the parallel port: PPCLAIM
//                         waits until a signal interrupts it
//   KVSTUB_LOG=FILE       "open NAME" for each open, one line for each write
//                         to the lines ("control 0C",
//                         "data 05"; "set 1", "clear 2" for DTR 1 and RTS 2), and
//                         "reads N" (the reads of the lines so far) at each close
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

enum class Kind : uint8_t { none, parport, tty_modem, tty_plain };

constexpr int MAX_FDS = 1024;
constexpr size_t PATH_BYTES = 4096;

struct Device {
    Kind kind = Kind::none;
    bool claimed = false;
    bool exclusive = false;
    int modem_out = 0;  // TIOCM_DTR | TIOCM_RTS as set
};

enum Call : uint8_t { CALL_OPEN, CALL_CLAIM, CALL_READ, CALL_WRITE, CALL_RELEASE, CALL_COUNT };
constexpr const char* CALL_NAMES[CALL_COUNT] = {"open", "claim", "read", "write", "release"};

struct Failure {
    unsigned at = 0;  // 1-based call number; 0 = none
    int error = 0;
};

struct Stub {
    bool ready = false;
    char dir[PATH_BYTES] = {};
    size_t dir_length = 0;
    bool counter = false;
    uint8_t constant = 0;
    uint64_t steps_per_s = 0;
    uint64_t step_ns = 1000;
    uint64_t reads = 0;
    unsigned calls[CALL_COUNT] = {};
    Failure failures[CALL_COUNT] = {};
    bool gone = false;
    bool returns = false;
    bool held = false;
    char log[PATH_BYTES] = {};
    Device devices[MAX_FDS];
};

Stub stub;
std::mutex stub_mutex;

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int error_named(const char* name) {
    static const struct {
        const char* name;
        int value;
    } NAMES[] = {{"EBUSY", EBUSY}, {"EACCES", EACCES}, {"ENODEV", ENODEV},
                 {"EIO", EIO},     {"ENOENT", ENOENT}, {"EPERM", EPERM}};
    for (const auto& n : NAMES) {
        if (std::strcmp(n.name, name) == 0) return n.value;
    }
    return EIO;
}

void parse_failures(const char* text) {
    char copy[512];
    std::snprintf(copy, sizeof copy, "%s", text);
    char* save = nullptr;
    for (char* item = strtok_r(copy, ",", &save); item; item = strtok_r(nullptr, ",", &save)) {
        char call[32] = {}, error[32] = {};
        unsigned at = 0;
        if (std::sscanf(item, "%31[a-z]:%u:%31[A-Z]", call, &at, error) != 3) continue;
        for (int c = 0; c < CALL_COUNT; ++c) {
            if (std::strcmp(call, CALL_NAMES[c]) == 0) stub.failures[c] = Failure{at, error_named(error)};
        }
    }
}

void setup() {
    if (stub.ready) return;
    stub.ready = true;
    if (const char* dir = std::getenv("KVSTUB_DIR")) {
        std::snprintf(stub.dir, sizeof stub.dir, "%s/", dir);
        stub.dir_length = std::strlen(stub.dir);
    }
    if (const char* scene = std::getenv("KVSTUB_SCENE")) {
        if (std::strncmp(scene, "counter:", 8) == 0) {
            stub.counter = true;
            stub.steps_per_s = 2 * std::strtoull(scene + 8, nullptr, 10);
        } else if (std::strncmp(scene, "const:", 6) == 0) {
            stub.constant = static_cast<uint8_t>(std::strtoul(scene + 6, nullptr, 16) & 0x0F);
        }
    }
    if (const char* step = std::getenv("KVSTUB_STEP_NS")) stub.step_ns = std::strtoull(step, nullptr, 10);
    if (const char* fail = std::getenv("KVSTUB_FAIL")) parse_failures(fail);
    if (const char* held = std::getenv("KVSTUB_HELD")) stub.held = held[0] == '1';
    if (const char* back = std::getenv("KVSTUB_RETURNS")) stub.returns = back[0] == '1';
    if (const char* log = std::getenv("KVSTUB_LOG")) std::snprintf(stub.log, sizeof stub.log, "%s", log);
}

Kind kind_of(const char* path) {
    setup();
    if (path == nullptr || stub.dir_length == 0 || std::strncmp(path, stub.dir, stub.dir_length) != 0)
        return Kind::none;
    const char* name = path + stub.dir_length;
    if (std::strchr(name, '/') != nullptr) return Kind::none;
    if (std::strncmp(name, "parport", 7) == 0) return Kind::parport;
    if (std::strncmp(name, "ttyS", 4) == 0 || std::strncmp(name, "ttyUSB", 6) == 0 ||
        std::strncmp(name, "ttyACM", 6) == 0)
        return Kind::tty_modem;
    if (std::strncmp(name, "pts", 3) == 0) return Kind::tty_plain;
    return Kind::none;
}

Device* device_of(int fd) {
    if (fd < 0 || fd >= MAX_FDS || stub.devices[fd].kind == Kind::none) return nullptr;
    return &stub.devices[fd];
}

// Counts a call; the error it is to fail with, or 0.
int count_call(Call call) {
    if (stub.gone) return ENODEV;
    const unsigned n = ++stub.calls[call];
    const Failure& f = stub.failures[call];
    if (f.at != 0 && n == f.at) {
        if (call == CALL_READ || call == CALL_WRITE) stub.gone = true;
        return f.error;
    }
    return 0;
}

void log_line(const char* format, ...) {
    if (stub.log[0] == '\0') return;
    std::FILE* file = std::fopen(stub.log, "a");
    if (file == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

// The lines A-D now, and the stub's clock moves on by one read.
uint8_t read_lines() {
    const uint64_t t_ns = stub.reads++ * stub.step_ns;
    if (!stub.counter) return stub.constant;
    const uint64_t seconds = t_ns / 1000000000ull, rest = t_ns % 1000000000ull;
    return static_cast<uint8_t>((seconds * stub.steps_per_s + rest * stub.steps_per_s / 1000000000ull) & 0x0F);
}

// Waits for a signal, as a claim of a port someone else holds does.
int wait_for_signal() {
    timespec forever{3600, 0};
    while (nanosleep(&forever, &forever) == 0) {
    }
    return EINTR;
}

int fail_with(int error) {
    errno = error;
    return -1;
}

int answer_ppdev(Device& d, unsigned long request, void* arg) {
    switch (request) {
        case PPEXCL:
            if (d.claimed) return fail_with(EINVAL);
            d.exclusive = true;
            return 0;
        case PPCLAIM: {
            if (d.claimed) return fail_with(EINVAL);
            if (const int e = count_call(CALL_CLAIM)) return fail_with(e);
            d.claimed = true;
            return 0;
        }
        case PPRELEASE:
            if (!d.claimed) return fail_with(EINVAL);
            d.claimed = false;
            if (const int e = count_call(CALL_RELEASE)) return fail_with(e);
            log_line("release");
            return 0;
        case PPRSTATUS: {
            if (!d.claimed) return fail_with(EINVAL);
            if (const int e = count_call(CALL_READ)) return fail_with(e);
            *static_cast<unsigned char*>(arg) = static_cast<unsigned char>(0x87 | read_lines() << 3);
            return 0;
        }
        case PPRCONTROL:
            if (!d.claimed) return fail_with(EINVAL);
            if (const int e = count_call(CALL_READ)) return fail_with(e);
            *static_cast<unsigned char*>(arg) = 0x04;
            return 0;
        case PPWCONTROL:
        case PPWDATA: {
            if (!d.claimed) return fail_with(EINVAL);
            if (const int e = count_call(CALL_WRITE)) return fail_with(e);
            log_line("%s %02X", request == PPWDATA ? "data" : "control",
                     *static_cast<unsigned char*>(arg));
            return 0;
        }
        default:
            return fail_with(ENOTTY);
    }
}

int answer_tty(Device& d, unsigned long request, void* arg) {
    switch (request) {
        case TCGETS:
            std::memset(arg, 0, sizeof(termios));
            return 0;
        case TIOCEXCL:
        case TIOCNXCL:
            return 0;
        case TIOCMGET: {
            if (d.kind == Kind::tty_plain) return fail_with(EINVAL);
            if (const int e = count_call(CALL_READ)) return fail_with(e);
            const uint8_t lines = read_lines();
            int bits = d.modem_out;
            if (lines & 1) bits |= TIOCM_CTS;
            if (lines & 2) bits |= TIOCM_DSR;
            if (lines & 4) bits |= TIOCM_RNG;
            if (lines & 8) bits |= TIOCM_CAR;
            *static_cast<int*>(arg) = bits;
            return 0;
        }
        case TIOCMBIS:
        case TIOCMBIC:
        case TIOCMSET: {
            if (d.kind == Kind::tty_plain) return fail_with(EINVAL);
            if (const int e = count_call(CALL_WRITE)) return fail_with(e);
            const int bits = *static_cast<int*>(arg) & (TIOCM_DTR | TIOCM_RTS);
            if (request == TIOCMBIS) d.modem_out |= bits;
            if (request == TIOCMBIC) d.modem_out &= ~bits;
            if (request == TIOCMSET) d.modem_out = bits;
            // The lines named, as channels: 1 DTR, 2 RTS.
            const int lines = ((bits & TIOCM_DTR) ? 1 : 0) | ((bits & TIOCM_RTS) ? 2 : 0);
            log_line("%s %d", request == TIOCMBIS ? "set" : request == TIOCMBIC ? "clear" : "modem",
                     lines);
            return 0;
        }
        default:
            return fail_with(ENOTTY);
    }
}

int open_owned(const char* path, int flags, Kind kind, int (*real_open)(const char*, int, ...)) {
    std::lock_guard lock(stub_mutex);
    log_line("open %s", path + stub.dir_length);
    if (stub.gone && stub.returns) stub.gone = false;
    if (const int e = count_call(CALL_OPEN)) return fail_with(e);
    // The placeholder itself, for its permissions and so that flock works
    // between programs; nothing is ever read from it or written into it.
    const int fd = real_open(path, (flags & O_ACCMODE) | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fd >= MAX_FDS) {
        close(fd);
        return fail_with(EMFILE);
    }
    stub.devices[fd] = Device{};
    stub.devices[fd].kind = kind;
    return fd;
}

// A placeholder as a character device: ppdev's major 99, a USB serial's 188.
template <class Stat>
void fill_char_device(Stat* info, Kind kind) {
    info->st_mode = (info->st_mode & 07777) | S_IFCHR;
    info->st_rdev = kind == Kind::parport ? makedev(99, 9) : makedev(188, 9);
    info->st_size = 0;
}

using OpenCall = int (*)(const char*, int, ...);

// open and open64 alike: a path we own is ours, the rest goes on.
int open_path(OpenCall real, const char* path, int flags, mode_t mode) {
    const Kind kind = kind_of(path);
    if (kind != Kind::none) return open_owned(path, flags, kind, real);
    return real(path, flags, mode);
}

}  // namespace

extern "C" {

// The mode is there only when the file may be made.
int open(const char* path, int flags, ...) {
    static auto real = next<OpenCall>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    va_end(args);
    return open_path(real, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static auto real = next<OpenCall>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    va_end(args);
    return open_path(real, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    return open(path, flags);
}
int __open64_2(const char* path, int flags) {
    return open64(path, flags);
}

int close(int fd) {
    static auto real = next<int (*)(int)>("close");
    {
        std::lock_guard lock(stub_mutex);
        if (Device* d = device_of(fd)) {
            *d = Device{};
            log_line("reads %llu", static_cast<unsigned long long>(stub.reads));
        }
    }
    return real(fd);
}

int ioctl(int fd, unsigned long request, ...) {
    static auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    Device* d = nullptr;
    {
        std::lock_guard lock(stub_mutex);
        d = device_of(fd);
    }
    if (d == nullptr) return real(fd, request, arg);
    // A claim may wait for a signal: not under the lock.
    if (d->kind == Kind::parport && request == PPCLAIM && stub.held) return fail_with(wait_for_signal());
    std::lock_guard lock(stub_mutex);
    return d->kind == Kind::parport ? answer_ppdev(*d, request, arg) : answer_tty(*d, request, arg);
}

int isatty(int fd) {
    static auto real = next<int (*)(int)>("isatty");
    {
        std::lock_guard lock(stub_mutex);
        if (const Device* d = device_of(fd)) {
            if (d->kind != Kind::parport) return 1;
            errno = ENOTTY;
            return 0;
        }
    }
    return real(fd);
}

int tcgetattr(int fd, termios* t) {
    static auto real = next<int (*)(int, termios*)>("tcgetattr");
    {
        std::lock_guard lock(stub_mutex);
        if (const Device* d = device_of(fd)) {
            if (d->kind == Kind::parport) return fail_with(ENOTTY);
            std::memset(t, 0, sizeof *t);
            return 0;
        }
    }
    return real(fd, t);
}

int poll(pollfd* fds, nfds_t count, int timeout) {
    static auto real = next<int (*)(pollfd*, nfds_t, int)>("poll");
    bool owned = false;
    {
        std::lock_guard lock(stub_mutex);
        for (nfds_t i = 0; i < count; ++i) owned = owned || device_of(fds[i].fd) != nullptr;
    }
    if (!owned) return real(fds, count, timeout);
    // The lines are always there to be read; a gone device hangs up.
    int ready = 0;
    std::lock_guard lock(stub_mutex);
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = 0;
        if (device_of(fds[i].fd) == nullptr) continue;
        fds[i].revents = static_cast<short>(stub.gone ? POLLHUP : fds[i].events & (POLLIN | POLLOUT | POLLPRI));
        if (fds[i].revents) ++ready;
    }
    return ready;
}

int fstat(int fd, struct stat* info) {
    static auto real = next<int (*)(int, struct stat*)>("fstat");
    const int result = real(fd, info);
    std::lock_guard lock(stub_mutex);
    if (result == 0) {
        if (const Device* d = device_of(fd)) fill_char_device(info, d->kind);
    }
    return result;
}

int fstat64(int fd, struct stat64* info) {
    static auto real = next<int (*)(int, struct stat64*)>("fstat64");
    const int result = real(fd, info);
    std::lock_guard lock(stub_mutex);
    if (result == 0) {
        if (const Device* d = device_of(fd)) fill_char_device(info, d->kind);
    }
    return result;
}

int stat(const char* path, struct stat* info) {
    static auto real = next<int (*)(const char*, struct stat*)>("stat");
    const int result = real(path, info);
    const Kind kind = kind_of(path);
    if (result == 0 && kind != Kind::none) fill_char_device(info, kind);
    return result;
}

int lstat(const char* path, struct stat* info) {
    static auto real = next<int (*)(const char*, struct stat*)>("lstat");
    const int result = real(path, info);
    const Kind kind = kind_of(path);
    if (result == 0 && kind != Kind::none) fill_char_device(info, kind);
    return result;
}

}  // extern "C"
