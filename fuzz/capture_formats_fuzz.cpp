// Any bytes as a VCD, a CSV and a sigrok session: the readers must give a
// clear error or samples, never crash or hang, and what they read as samples
// of at most eight channels keeps to bits 0-7 it names.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/capture_formats.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::string input_file() {
    static const std::string path = "/tmp/kalvero-formats-fuzz-" + std::to_string(::getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = input_file();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    for (core::CaptureFormat format :
         {core::CaptureFormat::vcd, core::CaptureFormat::csv, core::CaptureFormat::sr}) {
        core::CaptureInfo info;
        std::vector<uint8_t> samples;
        std::string error;
        // A limit, as the analyser's open has: a file may describe more samples than fit.
        const bool read = core::read_capture_samples(path, format, core::ReadOptions{}, info,
                                                     samples, error, 1 << 20);
        require(read || !error.empty());
        if (!read) continue;
        require(info.channel_names.size() <= core::MAX_CAPTURE_CHANNELS);
        const unsigned mask = (1u << info.channel_names.size()) - 1;
        for (uint8_t s : samples) require((s & ~mask) == 0);
    }
    ::unlink(path.c_str());
    return 0;
}
