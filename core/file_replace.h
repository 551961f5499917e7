#pragma once
// A file the user already has is never lost, and nothing that is not the
// user's file is replaced: one rule for every file the programs write
// (kalvero.dat, capture files, logs, every output of kvtool), and the I/O
// loops that go with it.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace core {

// Where an output goes:
// - a symbolic link is followed as the kernel's protected_symlinks rule
//   follows one: a link in a sticky folder anyone may write (/tmp) is followed
//   only when it is this user's or the folder owner's; one planted there by
//   another user is refused, never followed and never replaced;
// - a character device or a named pipe is written directly, never replaced
//   (/dev/null stays a device);
// - a regular file is replaced by a new file written whole beside it and
//   renamed over it, keeping its permissions; a missing file is made so too,
//   with those of a new file (0666 less the umask);
// - anything else (a folder, a block device, a socket) is refused.
// The new file has no name while it is written (O_TMPFILE in the target's
// folder), so a program killed on the way leaves nothing behind; where the
// file system has no nameless files it gets a unique hidden name beside the
// target, removed on every way out a program has.
// Where the folder takes no new file (EACCES, EPERM) but the regular file there
// may be written, it is written in place and cut to its new length; a failure
// then says the file holds part of the new data.
class OutputFile {
  public:
    OutputFile() = default;
    // An output not closed is dropped, as close(false).
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // `path`, or standard output for "-". False with one line naming `path`
    // and the reason (errno tells it too). A named pipe waits for its reader.
    bool open(const std::string& path, std::string& error);
    // `path` itself ("-" is a file of that name). A named pipe that nobody
    // reads is not waited on (a program with a screen must not hang): it is
    // replaced by the new file.
    bool open_file_without_waiting(const std::string& path, std::string& error);

    // The stream; its descriptor (fileno) may also be written past stdio.
    std::FILE* get() const { return file_; }

    // Gives a new file its name now rather than at the close, for an output
    // written as it comes (a recording): a new file appears under its path,
    // the successor of an old one under a hidden name beside it until the
    // close renames it over the old one. A program killed on the way then
    // leaves what it wrote; the old file stays as it was until close(true).
    // Nothing to do for a device, a pipe, standard output or a file written
    // in place. False with a reason when no name could be given (the output
    // is then placed at the close as ever).
    bool name_now(std::string& error);

    // keep: the output is made whole on disk and takes its place; otherwise it
    // is dropped and the old file is as it was. False with one line naming
    // the file, the reason and what became of the old file when keep and the
    // output could not be kept, or when dropping an output written in place
    // leaves part of it in the file (then `error` gets that appended).
    bool close(bool keep, std::string& error);

  private:
    // linked: a new file under its own name since name_now.
    enum class Mode : uint8_t {
        closed,
        standard_output,
        direct,
        nameless,
        named,
        linked,
        in_place
    };
    bool open_path(const std::string& path, bool wait_for_reader, std::string& error);
    // What the file that replaces a regular one keeps of it.
    struct Kept {
        mode_t mode = 0;
        uid_t uid = 0;
        gid_t gid = 0;
    };
    bool create_new(const Kept* kept, std::string& error);
    bool start_stream(std::string& error);
    bool put_in_place(Mode mode);

    Mode mode_ = Mode::closed;
    std::string path_;      // as the user gave it, for the messages
    std::string target_;    // the file the output takes the place of, links followed
    std::string temp_;      // Mode::named: the hidden name it is written under
    bool existed_ = false;  // target_ was there: renamed over, not linked in
    int fd_ = -1;           // file_'s own descriptor
    std::FILE* file_ = nullptr;
};

enum class ReplaceResult : uint8_t {
    written,      // `path` now holds the new data, whole
    not_created,  // no new file could be made beside `path`: nothing changed
    not_written,  // the new file could not be written whole: `path` is as it was
                  // (written in place: `path` may hold part of the new data)
};

// Writes `count` bytes to `path` by the rule of OutputFile (as
// open_file_without_waiting; errno tells why on not_created).
ReplaceResult replace_file(const std::string& path, const uint8_t* data, size_t count);

// True when `output` names the regular file `input` names (through any link
// or other name: the same device and inode); "-" is standard input for
// `input` and standard output for `output`. An output that is its own input
// would replace what it is made from.
bool same_file(const std::string& input, const std::string& output);

// Opens a file the user names or the program finds, for reading: without
// waiting (a named pipe would block the open until someone wrote into it),
// and only when it is a regular file. -1 otherwise (errno EINVAL for one that
// is not a regular file).
int open_regular_file(const char* path);

// Writes all of `count` bytes, retrying interrupted and partial writes.
bool write_all(int fd, const uint8_t* data, size_t count);
// Reads up to `count` bytes; fewer only at the end of the file or on an error.
size_t read_up_to(int fd, uint8_t* data, size_t count);

}  // namespace core
