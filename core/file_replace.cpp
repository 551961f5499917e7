#include "core/file_replace.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/printable_text.h"

namespace core {

namespace {

// As many links as the kernel follows in one path.
constexpr int LINKS_MAX = 40;
constexpr size_t STREAM_BUFFER_BYTES = size_t{1} << 16;
constexpr unsigned NAME_ATTEMPTS = 100;

enum class TargetKind : uint8_t { missing, regular, stream };

struct Target {
    std::string path;  // the links followed
    TargetKind kind = TargetKind::missing;
    bool fifo = false;
    mode_t mode = 0;  // a regular file's permissions
    uid_t uid = 0;    // and its owner
    gid_t gid = 0;
};

// The folder part of `path` with its "/" ("" for a bare name).
std::string folder_prefix(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The kernel's protected_symlinks rule, applied where the programs replace
// files themselves (a rename does not follow the link, so the kernel's own
// check never sees it): a link in a sticky folder anyone may write is
// followed only when it belongs to this user or to the folder's owner.
bool link_may_be_followed(const std::string& link, const struct stat& info) {
    if (info.st_uid == ::geteuid()) return true;
    struct stat folder {};
    if (::stat(folder_of(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || folder.st_uid == info.st_uid;
}

// What `path` names once the links at its end are followed. False with errno
// and the reason.
bool resolve_target(const std::string& path, Target& target, std::string& why) {
    std::string at = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                why = std::string("cannot create the file (") + std::strerror(errno) + ")";
                return false;
            }
            target.path = at;
            target.kind = TargetKind::missing;
            return true;
        }
        if (S_ISLNK(info.st_mode)) {
            if (links == LINKS_MAX) {
                errno = ELOOP;
                why = std::string("cannot create the file (") + std::strerror(ELOOP) + ")";
                return false;
            }
            if (!link_may_be_followed(at, info)) {
                errno = EACCES;
                why = "a link another user made in a shared folder: not followed";
                return false;
            }
            char text[PATH_MAX];
            const ssize_t n = ::readlink(at.c_str(), text, sizeof text);
            if (n <= 0 || static_cast<size_t>(n) >= sizeof text) {
                if (n >= 0) errno = ENAMETOOLONG;
                why = std::string("cannot follow the link (") + std::strerror(errno) + ")";
                return false;
            }
            const std::string next(text, static_cast<size_t>(n));
            at = next[0] == '/' ? next : folder_prefix(at) + next;
            continue;
        }
        target.path = at;
        if (S_ISREG(info.st_mode)) {
            target.kind = TargetKind::regular;
            target.mode = info.st_mode & 07777;
            target.uid = info.st_uid;
            target.gid = info.st_gid;
            return true;
        }
        if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
            target.kind = TargetKind::stream;
            target.fifo = S_ISFIFO(info.st_mode);
            return true;
        }
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        why = S_ISDIR(info.st_mode) ? "a folder, not a file"
                                    : "not a regular file, a character device or a named pipe";
        return false;
    }
}

// A hidden name beside `target` that no other writer picks: the process, a
// count and random bits.
std::string unique_name(const std::string& target) {
    static unsigned count = 0;
    uint32_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) random = 0;
    char tail[48];
    std::snprintf(tail, sizeof tail, ".new-%ld-%u-%08x", static_cast<long>(::getpid()), ++count,
                  random);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder_prefix(target) + "." + base + tail;
}

// Gives a nameless file the name `name` (linkat through /proc, or by its
// descriptor where /proc is missing and the kernel allows it).
bool link_nameless(int fd, const std::string& name) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT) return false;
    return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Why writing a file fails: stdio keeps no reason for a write that failed
// inside an earlier fwrite, so one byte more where the file ends (taken back
// at once) tells it. `otherwise` when that byte can be written.
int write_failure(int fd, int otherwise) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return otherwise;
    const char probe = 0;
    if (::pwrite(fd, &probe, 1, info.st_size) == 1) {
        // A probe byte that cannot be taken back is the failure to report.
        if (::ftruncate(fd, info.st_size) != 0) return errno;
        return otherwise;
    }
    return errno;
}

// The new file takes the old one's owner and group, as it takes its mode:
// root replacing a user's file must not leave it root's (the user could no
// longer replace it, and a set-uid bit would become root's). Only root may
// give a file away; anyone else keeps the old group where they belong to it,
// as cp -p does, and otherwise the file is theirs like any they write. A
// set-uid or set-gid bit is kept only where the owner or group it names is.
void keep_owner_and_mode(int fd, mode_t mode, uid_t uid, gid_t gid) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return;
    if (now.st_uid != uid || now.st_gid != gid) {
        if (::fchown(fd, uid, gid) != 0 && now.st_gid != gid &&
            ::fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
            // Neither: the file stays the writer's.
        }
        if (::fstat(fd, &now) != 0) return;
    }
    if (now.st_uid != uid) mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != gid) mode &= ~static_cast<mode_t>(S_ISGID);
    if (::fchmod(fd, mode) != 0) {
        // The mode of a new file, as where the old one's cannot be given.
    }
}

// Removes `name` when it still names the file open on `fd` (not one that
// took its place meanwhile).
void unlink_if_ours(int fd, const std::string& name) {
    struct stat mine {
    }, there{};
    if (::fstat(fd, &mine) == 0 && ::lstat(name.c_str(), &there) == 0 &&
        mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
        ::unlink(name.c_str());
}

std::string reason(int error) {
    return std::string(" (") + std::strerror(error != 0 ? error : EIO) + ")";
}

}  // namespace

OutputFile::~OutputFile() {
    std::string ignored;
    if (mode_ != Mode::closed) close(false, ignored);
}

bool OutputFile::open(const std::string& path, std::string& error) {
    if (path != "-") return open_path(path, true, error);
    if (mode_ != Mode::closed) {
        std::string ignored;
        close(false, ignored);
    }
    path_ = path;
    file_ = stdout;
    mode_ = Mode::standard_output;
    return true;
}

bool OutputFile::open_file_without_waiting(const std::string& path, std::string& error) {
    return open_path(path, false, error);
}

bool OutputFile::open_path(const std::string& path, bool wait_for_reader, std::string& error) {
    if (mode_ != Mode::closed) {
        std::string ignored;
        close(false, ignored);
    }
    path_ = path;
    temp_.clear();
    existed_ = false;
    if (path.empty()) {
        errno = ENOENT;
        error = "no file name";
        return false;
    }
    Target target;
    std::string why;
    if (!resolve_target(path, target, why)) {
        const int cause = errno;
        error = platform::printable_text(path) + ": " + why;
        errno = cause;
        return false;
    }
    target_ = target.path;
    if (target.kind == TargetKind::stream) {
        // Written where it is: a device or a pipe is no file to replace.
        const bool no_wait = target.fifo && !wait_for_reader;
        const int flags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | (no_wait ? O_NONBLOCK : 0);
        int fd = -1;
        do {
            fd = ::open(target_.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && no_wait && errno == ENXIO) {
            // A pipe nobody reads would hang the program: it gets the new file.
            existed_ = true;
            return create_new(nullptr, error);
        }
        struct stat info {};
        if (fd >= 0 &&
            (::fstat(fd, &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)))) {
            ::close(fd);
            fd = -1;
            errno = EAGAIN;
        }
        if (fd < 0) {
            const int cause = errno;
            error = platform::printable_text(path) + ": cannot open" + reason(cause);
            errno = cause;
            return false;
        }
        if (no_wait) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        fd_ = fd;
        mode_ = Mode::direct;
        return start_stream(error);
    }
    existed_ = target.kind == TargetKind::regular;
    const Kept kept{target.mode, target.uid, target.gid};
    return create_new(existed_ ? &kept : nullptr, error);
}

bool OutputFile::create_new(const Kept* kept, std::string& error) {
    int fd = ::open(folder_of(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        mode_ = Mode::nameless;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // No nameless files here: a name of its own beside the target.
        for (unsigned attempt = 0; attempt < NAME_ATTEMPTS && fd < 0; ++attempt) {
            temp_ = unique_name(target_);
            fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd >= 0) mode_ = Mode::named;
        if (fd < 0) temp_.clear();
    }
    if (fd < 0) {
        const int cause = errno;
        // A folder that takes no new file (someone else's, an immutable one)
        // may still hold a file this user may write: that one is written in place.
        if ((cause == EACCES || cause == EPERM) && kept != nullptr) {
            fd = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            struct stat info {};
            if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
                ::close(fd);
                fd = -1;
            }
            if (fd >= 0) mode_ = Mode::in_place;
        }
        if (fd < 0) {
            error = platform::printable_text(path_) + ": cannot create the file" + reason(cause);
            errno = cause;
            return false;
        }
    }
    if (kept != nullptr && mode_ != Mode::in_place)
        keep_owner_and_mode(fd, kept->mode, kept->uid, kept->gid);
    fd_ = fd;
    return start_stream(error);
}

bool OutputFile::start_stream(std::string& error) {
    // A plain stream on the descriptor: a caller may also write past stdio
    // to fileno(get()), and the close still sees every byte.
    file_ = ::fdopen(fd_, "w");
    if (file_ != nullptr && std::setvbuf(file_, nullptr, _IOFBF, STREAM_BUFFER_BYTES) == 0)
        return true;
    const int cause = errno;
    if (file_ != nullptr)
        std::fclose(file_);
    else
        ::close(fd_);
    file_ = nullptr;
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    mode_ = Mode::closed;
    error = platform::printable_text(path_) + ": cannot write" + reason(cause);
    errno = cause;
    return false;
}

bool OutputFile::name_now(std::string& error) {
    if (mode_ == Mode::nameless && !existed_) {
        if (link_nameless(fd_, target_)) {
            mode_ = Mode::linked;
            return true;
        }
        // A file that appeared there meanwhile is replaced at the close, as ever.
        if (errno != EEXIST) {
            error = path_ + ": cannot name the file yet" + reason(errno);
            return false;
        }
    }
    if (mode_ == Mode::nameless) {
        // The old file stays whole until the new one is: this one waits beside it.
        for (unsigned attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
            const std::string name = unique_name(target_);
            if (link_nameless(fd_, name)) {
                temp_ = name;
                mode_ = Mode::named;
                return true;
            }
            if (errno != EEXIST) break;
        }
        error = path_ + ": cannot name the file yet" + reason(errno);
        return false;
    }
    if (mode_ == Mode::named && !existed_) {
        // A file system without nameless files: the hidden name becomes the file's.
        if (::link(temp_.c_str(), target_.c_str()) == 0) {
            ::unlink(temp_.c_str());
            temp_.clear();
            mode_ = Mode::linked;
            return true;
        }
        if (errno != EEXIST) {
            error = path_ + ": cannot name the file yet" + reason(errno);
            return false;
        }
    }
    return true;
}

bool OutputFile::put_in_place(Mode mode) {
    if (mode == Mode::named) {
        if (std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
        temp_.clear();
        return true;
    }
    if (!existed_) {
        // A new file appears whole or not at all, and replaces nobody's.
        if (link_nameless(fd_, target_)) return true;
        if (errno != EEXIST) return false;
    }
    for (unsigned attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const std::string name = unique_name(target_);
        if (!link_nameless(fd_, name)) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (std::rename(name.c_str(), target_.c_str()) == 0) return true;
        const int cause = errno;
        ::unlink(name.c_str());
        errno = cause;
        return false;
    }
    errno = EEXIST;
    return false;
}

bool OutputFile::close(bool keep, std::string& error) {
    const Mode mode = mode_;
    if (mode == Mode::closed) return false;
    mode_ = Mode::closed;
    if (mode == Mode::standard_output) {
        file_ = nullptr;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            error = "standard output: write error" + reason(errno);
            return false;
        }
        return true;
    }
    // What is still buffered of a file that is dropped is not written.
    if (!keep && mode != Mode::direct) ::__fpurge(file_);
    const int earlier = errno;
    errno = 0;
    bool whole = std::fflush(file_) == 0 && !std::ferror(file_);
    int cause = errno != 0 ? errno : earlier;
    if (!whole) ::__fpurge(file_);
    // Written in place: the file's new length, and whether the old bytes were touched.
    const off_t end = mode == Mode::in_place ? ::lseek(fd_, 0, SEEK_CUR) : 0;
    if (!whole && mode != Mode::direct) cause = write_failure(fd_, cause);
    if (keep && whole && mode != Mode::direct) {
        // Only a file that is whole on disk takes the old one's place. A
        // file that replaces none puts nobody's data at stake, so it is
        // left to the system's write-back, as cp leaves it (waiting for the
        // disk cost a 10 MB recording more than its sampling did).
        if (mode == Mode::in_place) whole = end >= 0 && ::ftruncate(fd_, end) == 0;
        if (existed_ || mode == Mode::in_place) whole = whole && ::fsync(fd_) == 0;
        if (!whole) cause = errno;
    }
    bool kept = keep && whole;
    if (kept && (mode == Mode::nameless || mode == Mode::named)) {
        kept = put_in_place(mode);
        if (!kept) cause = errno;
    }
    // A file named early that is dropped goes, as a nameless one would.
    if (mode == Mode::linked && !kept) unlink_if_ours(fd_, target_);
    // The stream owns the descriptor.
    if (std::fclose(file_) != 0 && kept &&
        (mode == Mode::direct || mode == Mode::in_place || mode == Mode::linked)) {
        kept = false;
        cause = errno;
    }
    file_ = nullptr;
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    if (kept) return true;
    const bool damaged = mode == Mode::in_place && end != 0;
    if (!keep) {
        if (damaged)
            error += (error.empty() ? "" : "; ") + platform::printable_text(path_) +
                     " was written in place and holds part of the new data";
        return false;
    }
    error = platform::printable_text(path_) +
            (whole ? ": cannot put the new file in place" : ": write error") + reason(cause);
    if (damaged)
        error += "; it was written in place and holds part of the new data";
    else if (existed_ && mode != Mode::direct)
        error += "; the old file is kept";
    return false;
}

ReplaceResult replace_file(const std::string& path, const uint8_t* data, size_t count) {
    OutputFile out;
    std::string error;
    if (!out.open_file_without_waiting(path, error)) return ReplaceResult::not_created;
    const bool whole = std::fwrite(data, 1, count, out.get()) == count;
    return out.close(whole, error) ? ReplaceResult::written : ReplaceResult::not_written;
}

bool same_file(const std::string& input, const std::string& output) {
    struct stat in {
    }, out{};
    const int read_in = input == "-" ? ::fstat(STDIN_FILENO, &in) : ::stat(input.c_str(), &in);
    if (read_in != 0 || !S_ISREG(in.st_mode)) return false;
    const int read_out =
        output == "-" ? ::fstat(STDOUT_FILENO, &out) : ::stat(output.c_str(), &out);
    return read_out == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

int open_regular_file(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool write_all(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

size_t read_up_to(int fd, uint8_t* data, size_t count) {
    size_t total = 0;
    while (total < count) {
        const ssize_t n = ::read(fd, data + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

}  // namespace core
