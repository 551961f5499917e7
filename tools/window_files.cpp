/*
 * Writes each window of samples to a file of its own, either straight into the output or by way of
 * a spool that is converted at the end. A window goes through open, any number of writes, then
 * close; a failed write calls close itself to save what fitted. The count in written_ links the
 * steps: write adds to it, and close converts that many samples from the spool.
 */
#include "tools/window_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/number_text.h"
#include "platform/printable_text.h"

namespace tools {

std::string numbered_name(const std::string& path, uint64_t number) {
    // Room for the dash, the 20 digits of the largest 64-bit number and the ending null.
    char digits[24];
    std::snprintf(digits, sizeof digits, "-%04llu", static_cast<unsigned long long>(number));
    const size_t slash = path.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    // In "dir.d/trace" the last dot is at 3, before the name's start at 6, so the number goes at
    // the end. "a.b.sr" with 12 gives "a.b-0012.sr".
    const size_t dot = path.rfind('.');
    // A name's leading dot (".trace") is no extension.
    if (dot == std::string::npos || dot <= base) return path + digits;
    return path.substr(0, dot) + digits + path.substr(dot);
}

WindowFiles::WindowFiles(std::string out_path, core::CaptureFormat format, bool numbered,
                         uint64_t max_files, std::function<uint64_t()> rate_hz)
    : out_path_(std::move(out_path)),
      format_(format),
      numbered_(numbered),
      max_files_(max_files),
      rate_hz_(std::move(rate_hz)) {}

WindowFiles::~WindowFiles() {
    std::string ignored;
    if (is_open_) out_.close(false, ignored);
}

bool WindowFiles::open(uint64_t number, uint64_t /*first*/, std::string& error) {
    path_ = numbered_ ? numbered_name(out_path_, number) : out_path_;
    // write_all only adds to this, so each window has to start it from 0.
    written_ = 0;
    write_errno_ = 0;
    if (!out_.open(path_, error)) return false;
    is_open_ = true;
    if (format_ != core::CaptureFormat::raw) {
        spool_ = std::make_unique<Spool>();
        if (!spool_->open(path_, error)) {
            std::string ignored;
            out_.close(false, ignored);
            is_open_ = false;
            return false;
        }
    }
    return true;
}

bool WindowFiles::write(const uint8_t* samples, size_t count, std::string& error) {
    const bool raw = format_ == core::CaptureFormat::raw;
    // Raw samples go to the descriptor beneath the stdio stream, so none of them wait in its
    // buffer.
    if (write_all(raw ? ::fileno(out_.get()) : spool_->fd(), samples, count, written_)) return true;
    // The disk is full (or the file may grow no more): the window keeps the
    // samples that fitted, written whole in its format, and the keeping ends.
    const int reason = errno;
    write_errno_ = reason;
    std::string kept_error;
    const bool kept = close(written_, 0, 0, kept_error);
    error = platform::printable_text(path_) + ": writing failed: " + std::strerror(reason) + "; ";
    if (kept) {
        error += "the " + core::count_text(written_, "sample", "samples") + " of its window " +
                 (written_ == 1 ? "that fitted is" : "that fitted are") + " in it";
    } else {
        error += "nothing of its window was kept";
    }
    // A kept window is already in the count, so with it the total must pass 1 before there are
    // earlier files to mention.
    if (files_written_ > (kept ? 1u : 0u)) error += "; the files before it are whole";
    return false;
}

bool WindowFiles::close(uint64_t /*count*/, uint64_t clipped, uint64_t short_by,
                        std::string& error) {
    if (!is_open_) return false;
    // Cleared first, so that whichever return follows, neither a second close nor the destructor
    // handles this window again.
    is_open_ = false;
    if (format_ != core::CaptureFormat::raw) {
        core::WriteOptions header;
        if (const uint64_t rate = rate_hz_ ? rate_hz_() : 0; rate != 0) header.rate_hz = rate;
        // Only where space or quota ran out does the copy punch holes in the spool as it goes.
        const bool disk_full = write_errno_ == ENOSPC || write_errno_ == EDQUOT;
        const std::unique_ptr<core::CaptureWriter> writer =
            core::make_capture_writer(format_, out_.get());
        std::string write_error;
        // Stops at the first step that fails, leaving that step's message in write_error.
        const bool whole = writer->begin(header, write_error) &&
                           copy_spool(spool_->fd(), written_, disk_full, *writer, write_error) &&
                           writer->finish(write_error);
        spool_.reset();
        if (!whole) {
            std::string ignored;
            out_.close(false, ignored);
            error = platform::printable_text(path_) + ": " + write_error;
            return false;
        }
    }
    if (!out_.close(true, error)) return false;
    if (clipped != 0)
        std::fprintf(stderr,
                     "kvtool: warning: %s: %s of --pre lacking: the match was found after they "
                     "had left the ring\n",
                     platform::printable_text(path_).c_str(),
                     core::count_text(clipped, "sample", "samples").c_str());
    if (short_by != 0)
        std::fprintf(stderr, "kvtool: warning: %s: the recording ended %s before --post's end\n",
                     platform::printable_text(path_).c_str(),
                     core::count_text(short_by, "sample", "samples").c_str());
    ++files_written_;
    if (max_files_ != 0) {
        files_.push_back(path_);
        // Reached only after the new file is closed as whole: with a limit of 2, the first goes
        // once the third is complete.
        while (files_.size() > max_files_) {
            // A file this run wrote, by the name it wrote it under.
            if (::unlink(files_.front().c_str()) != 0 && errno != ENOENT)
                std::fprintf(stderr, "kvtool: warning: %s: cannot be removed (%s)\n",
                             platform::printable_text(files_.front()).c_str(),
                             std::strerror(errno));
            // Dropped from the list even if the unlink failed, so the loop ends and the removal is
            // not tried again.
            files_.pop_front();
        }
    }
    return true;
}

}  // namespace tools
