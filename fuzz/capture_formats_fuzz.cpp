// Any bytes as a capture of every format, read as kvtool and the analyser's
// "Открыть" read them: a clear error or samples within the channels read,
// never a crash or a hang. The first bytes choose the read options (a rate,
// channels picked by name or number). Whatever is read is then written in
// every format and read back: the same samples, or the writer or its reader
// is at fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/capture_formats.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// A file of this process's own in $TMPDIR (else /tmp), removed after each input.
std::string scratch(const char* what) {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    return folder + "/kalvero-formats-fuzz-" + std::to_string(::getpid()) + "-" + what;
}

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

constexpr core::CaptureFormat EVERY_FORMAT[] = {core::CaptureFormat::raw, core::CaptureFormat::vcd,
                                                core::CaptureFormat::sr, core::CaptureFormat::csv};

// The options from the input's first two bytes: a rate (none, or one of a
// few, exact or not a divisor of a second) and channels (none, or a pick
// by number and by name of the common names).
core::ReadOptions options_from(uint8_t rate_byte, uint8_t channel_byte) {
    static const uint64_t RATES[] = {0, 1, 1000, 3000, 1000000, 7000000, 1000000000};
    static const char* const NAMES[] = {"1", "2", "3", "A", "B", "SDA", "SCL", "9"};
    core::ReadOptions options;
    options.rate_hz = RATES[rate_byte % std::size(RATES)];
    const unsigned count = channel_byte % 4;  // 0: the file's first eight
    for (unsigned i = 0; i < count; ++i)
        options.channels.push_back(NAMES[(channel_byte >> (2 + i)) % std::size(NAMES)]);
    return options;
}

// The samples written in `format` and read back: the same ones.
void round_trip(core::CaptureFormat format, const std::vector<uint8_t>& samples,
                const core::CaptureInfo& info, bool every) {
    const std::string path = scratch("written");
    core::WriteOptions write;
    // Any rate, whole femtoseconds a sample or not (7 MHz): the VCD's times
    // are read back to the nearest sample.
    write.rate_hz = info.rate_hz != 0 ? info.rate_hz : 1000000;
    write.every_sample = every;
    write.channel_names.assign({"A", "B", "C", "D", "E", "F", "G", "H"});
    std::string error;
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        require(f != nullptr);
        const auto writer = core::make_capture_writer(format, f);
        // In uneven chunks, as a reader hands them on.
        bool ok = writer->begin(write, error);
        for (size_t at = 0, chunk = 1; ok && at < samples.size();
             at += chunk, chunk = chunk * 3 + 1)
            ok = writer->write(samples.data() + at, std::min(chunk, samples.size() - at), error);
        require(ok && writer->finish(error));
        require(std::fclose(f) == 0);
    }
    core::CaptureInfo back_info;
    std::vector<uint8_t> back;
    const bool read =
        core::read_capture_samples(path, format, core::ReadOptions{}, back_info, back, error);
    require(read);
    require(back == samples);
    ::unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const core::ReadOptions options = options_from(data[0], data[1]);
    const std::string path = scratch("input");
    require(write_file(path, data + 2, size - 2));
    for (core::CaptureFormat format : EVERY_FORMAT) {
        core::CaptureInfo info;
        std::vector<uint8_t> samples;
        std::string error;
        // A limit, as the analyser's open has: a file may describe more samples than fit.
        const bool read =
            core::read_capture_samples(path, format, options, info, samples, error, 1 << 16);
        require(read || !error.empty());
        if (!read) continue;
        require(info.channel_names.size() <= core::MAX_CAPTURE_CHANNELS);
        const unsigned mask = (1u << info.channel_names.size()) - 1;
        for (uint8_t s : samples) require((s & ~mask) == 0);
        for (core::CaptureFormat to : EVERY_FORMAT) round_trip(to, samples, info, false);
        round_trip(core::CaptureFormat::csv, samples, info, true);
    }
    // What "Открыть" reads: the format by content, cut at the buffer's length.
    std::vector<uint8_t> opened;
    std::string error;
    if (core::read_any_capture(path, opened, error, 60000)) {
        require(opened.size() <= 60000);
    } else {
        require(!error.empty());
    }
    ::unlink(path.c_str());
    return 0;
}
