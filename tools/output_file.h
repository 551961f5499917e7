#pragma once
// An output of kvtool: a file written beside OUT and renamed over it once
// whole (so an old OUT is never left half-written), or standard output.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace tools {

class OutputFile {
  public:
    bool open(const std::string& path, std::string& error) {
        path_ = path;
        if (path == "-") {
            file_ = stdout;
            return true;
        }
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        temp_ = dir + "/." + base + ".kvtool-" + std::to_string(::getpid());
        file_ = std::fopen(temp_.c_str(), "wx");
        if (file_ == nullptr) {
            error = path + ": cannot create the file (" + std::strerror(errno) + ")";
            return false;
        }
        return true;
    }
    std::FILE* get() const { return file_; }
    bool close(bool keep, std::string& error) {
        if (file_ == nullptr) return false;
        if (file_ == stdout) {
            file_ = nullptr;
            if (std::fflush(stdout) != 0) {
                error = "standard output: write error";
                return false;
            }
            return true;
        }
        const bool flushed =
            std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0 && !std::ferror(file_);
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (keep && flushed && closed && std::rename(temp_.c_str(), path_.c_str()) == 0)
            return true;
        ::unlink(temp_.c_str());
        if (keep) error = path_ + ": write error";
        return false;
    }
    ~OutputFile() {
        std::string ignored;
        if (file_ != nullptr) close(false, ignored);
    }

  private:
    std::string path_, temp_;
    std::FILE* file_ = nullptr;
};

}  // namespace tools
