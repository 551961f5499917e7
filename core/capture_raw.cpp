// Kalvero's own format: one byte a sample, bit i = channel i, nothing else.
#include <string>
#include <vector>

#include "core/capture_io.h"

namespace core {

bool read_raw(ByteStream& in, const std::string& path, const ReadOptions& options,
              CaptureInfo& info, Emitter& out, std::string& error) {
    info.rate_hz = options.rate_hz;
    info.channel_names.assign(DEFAULT_CHANNEL_NAMES, DEFAULT_CHANNEL_NAMES + MAX_CAPTURE_CHANNELS);
    std::vector<uint8_t> chunk(CAPTURE_CHUNK);
    for (;;) {
        const size_t n = in.read(chunk.data(), chunk.size());
        if (!out.put_chunk(chunk.data(), n)) return true;
        if (n < chunk.size()) break;
    }
    if (in.failed()) {
        error = path + ": read error";
        note_failure(info, ReadReason::read_error);
        return false;
    }
    return true;
}

namespace {

// The samples as they come; the channel names and the rate have no place in it.
class RawWriter : public CaptureWriter {
  public:
    explicit RawWriter(std::FILE* out) : out_(out) {}
    bool begin(const WriteOptions&, std::string&) override { return true; }
    bool write(const uint8_t* samples, size_t count, std::string& error) override {
        out_.put(reinterpret_cast<const char*>(samples), count);
        return out_.check(error);
    }
    bool finish(std::string& error) override {
        out_.flush();
        return out_.check(error);
    }

  private:
    WriteBuffer out_;
};

}  // namespace

std::unique_ptr<CaptureWriter> make_raw_writer(std::FILE* out) {
    return std::make_unique<RawWriter>(out);
}

}  // namespace core
