/*
 * Keeps recorded samples in a disk file that may have no name and plays them back through a format
 * writer. Spool::open makes the file, write_all puts bytes into a descriptor, Spool::name links
 * the file into the folder that open settled on, and copy_spool reads it back by offset, so the
 * descriptor's own position plays no part. The destructor removes a name that was not kept, then
 * closes the descriptor.
 */
#include "tools/spool.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/printable_text.h"

namespace tools {

namespace {

constexpr unsigned NAME_ATTEMPTS = 100;

}  // namespace

bool write_all(int fd, const uint8_t* bytes, size_t count, uint64_t& written) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Added to, not set, so one total can run through many calls.
        written += static_cast<uint64_t>(n);
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

Spool::~Spool() {
    // A file still without a name needs no unlink: it goes with its last descriptor.
    if (!name_.empty() && !kept_) ::unlink(name_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

bool Spool::open(const std::string& out_path, std::string& error) {
    const size_t slash = out_path.rfind('/');
    // For "dir/trace.sr" this is ".trace.sr.spool-", to which six characters are added later.
    base_ = "." + (slash == std::string::npos ? out_path : out_path.substr(slash + 1)) + ".spool-";
    // For "/a.sr" the slash is at 0 and substr would give an empty folder, hence the "/" of its
    // own.
    std::vector<std::string> folders = {slash == std::string::npos ? "."
                                        : slash == 0               ? "/"
                                                                   : out_path.substr(0, slash)};
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0') folders.emplace_back(tmpdir);
    folders.emplace_back("/tmp");
    for (const std::string& folder : folders) {
        // Remembered for name(), since a hard link cannot cross file systems.
        folder_ = folder;
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0) return true;
        // No nameless files there: the hidden name from the start.
        std::string name = folder + "/" + base_ + "XXXXXX";
        // The X's are overwritten in place, so `name` holds the real path afterwards.
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0) {
            name_ = name;
            return true;
        }
    }
    error = "no file for the samples could be made beside " + platform::printable_text(out_path) +
            " nor in " + platform::printable_text(folders.back()) + ": " + std::strerror(errno);
    return false;
}

bool Spool::name(std::string& error) {
    if (!name_.empty()) return true;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    for (unsigned attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        uint64_t random = 0;
        if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random)
            random = static_cast<uint64_t>(::getpid()) * 2654435761u + attempt;
        std::string name = folder_ + "/" + base_;
        for (int i = 0; i < 6; ++i, random /= 36)
            name += "0123456789abcdefghijklmnopqrstuvwxyz"[random % 36];
        // The /proc entry is a symbolic link, so it has to be followed to reach the file itself.
        // Neither call replaces a file that already has the name.
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
            name_ = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = "the samples waiting in " + platform::printable_text(folder_) +
            " cannot be given a name (" + std::strerror(errno) + ")";
    return false;
}

bool copy_spool(int spool, uint64_t count, bool make_room, core::CaptureWriter& writer,
                std::string& error) {
    std::vector<uint8_t> chunk(1 << 16);
    for (uint64_t at = 0; at < count;) {
        // With 70000 samples the reads ask for 65536, then 4464.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), count - at));
        const ssize_t n = ::pread(spool, chunk.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::string("reading the samples back failed: ") +
                    (n < 0 ? std::strerror(errno) : "the file is short");
            return false;
        }
        if (!writer.write(chunk.data(), static_cast<size_t>(n), error)) return false;
        // A file system that cannot punch holes leaves OUT to the room there is.
        if (make_room && ::fallocate(spool, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                                     static_cast<off_t>(at), static_cast<off_t>(n)) != 0) {
            make_room = false;
        }
        // Moves on by what was read, not by `want`, so a short read leaves no gap.
        at += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace tools
