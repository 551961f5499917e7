// Comma-separated values, as spreadsheets and sigrok-cli take them: a header
// row "sample,A,B,..." and a row a change (or every sample), or sigrok's
// header and a row every sample.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture_io.h"
#include "platform/printable_text.h"

namespace core {

namespace {

// Gathers bytes up to a newline, which it drops along with one carriage return before it. A blank
// line is true with an empty `line`; false comes only at the end of the input with nothing
// gathered, so a last line without a newline still counts.
bool read_line(ByteStream& in, std::string& line) {
    line.clear();
    int c;
    while ((c = in.get()) != EOF && c != '\n') {
        // Bytes past 65536 are read but dropped: memory stays bounded, and the rest of a long line
        // is not taken for a new one.
        if (line.size() < 65536) line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return c != EOF || !line.empty();
}

// Cuts at every comma and trims each field. Quotes have no special meaning, and n commas give n +
// 1 fields: "0, 1," is "0", "1" and an empty one, so the result is never empty.
std::vector<std::string> split_csv(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        size_t to = line.find(',', from);
        std::string f = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
        while (!f.empty() && std::isspace(static_cast<unsigned char>(f.back()))) f.pop_back();
        while (!f.empty() && std::isspace(static_cast<unsigned char>(f.front()))) f.erase(0, 1);
        fields.push_back(f);
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return fields;
}

}  // namespace

bool looks_like_csv(const uint8_t* head, size_t count) {
    if (!looks_like_text(head, count)) return false;
    const std::string_view text(reinterpret_cast<const char*>(head), count);
    // The first line that is not blank, a comment or sigrok's META line is
    // the header, and a header has a column besides the first (the last line
    // of the head may be cut: it is text all the same).
    for (size_t from = 0; from < text.size();) {
        size_t to = text.find('\n', from);
        if (to == std::string_view::npos) to = text.size();
        std::string_view line = text.substr(from, to - from);
        // Moved on before the tests below, so that `continue` goes to the next line.
        from = to + 1;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.remove_suffix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
        if (line.empty() || line[0] == ';' || line.rfind("META ", 0) == 0) continue;
        return line.find(',') != std::string_view::npos;
    }
    return false;
}

bool read_csv(ByteStream& in, const std::string& path, const ReadOptions& options,
              CaptureInfo& info, Emitter& out, std::string& error) {
    std::string line;
    std::vector<std::string> header;
    uint64_t line_number = 0;
    while (read_line(in, line)) {
        ++line_number;
        if (line.empty() || line[0] == ';') continue;
        if (line.rfind("META samplerate:", 0) == 0) {
            // sigrok-cli puts this before its own header: not CSV.
            info.warnings.push_back("skipped \"" + platform::printable_text(line) + "\"");
            // The prefix is 16 characters long; " 1 MHz" after it gives 1000000. Text that is no
            // rate gives 0 and leaves the rate alone, and the first rate found is kept.
            uint64_t r = parse_rate(line.substr(16));
            if (r != 0 && info.rate_hz == 0) info.rate_hz = r;
            continue;
        }
        header = split_csv(line);
        break;
    }
    if (header.empty()) {
        info.channel_names.clear();
        return true;  // an empty capture
    }
    // Ours: "sample,A,B,..." and a row a change; otherwise every row is a sample.
    const bool indexed = lower_text(header[0]) == "sample";
    // Without the index column, so names[i] belongs to field i + 1 of an indexed row and to field
    // i of any other.
    std::vector<std::string> names(header.begin() + (indexed ? 1 : 0), header.end());
    // sigrok names every column "logic": number them.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].empty() || names[i] == "logic") names[i] = std::to_string(i + 1);
    std::vector<uint8_t> bits_of;
    if (!pick_channels(names, options, bits_of, info, error)) {
        error = path + ": " + error;
        return false;
    }
    // The levels of the latest row, held until the next one. They start at 0, so samples before a
    // first row numbered above 0 are all low.
    uint8_t state = 0;
    while (read_line(in, line)) {
        ++line_number;
        if (line.empty() || line[0] == ';') continue;
        const std::vector<std::string> f = split_csv(line);
        if (f.size() != header.size()) {
            error = path + ": line " + std::to_string(line_number) + " has " +
                    std::to_string(f.size()) + " fields, the header " +
                    std::to_string(header.size());
            note_failure(info, ReadReason::csv_field_count,
                         {std::to_string(line_number), std::to_string(f.size()),
                          std::to_string(header.size())});
            return false;
        }
        // The number this row's sample gets: the next one, unless an index column says otherwise.
        uint64_t index = out.emitted();
        if (indexed &&
            (!parse_u64(f[0], index) || index < out.emitted() || index > MAX_CAPTURE_SAMPLES)) {
            error = path + ": line " + std::to_string(line_number) + ": a bad sample number";
            note_failure(info, ReadReason::csv_bad_sample_number, {std::to_string(line_number)});
            return false;
        }
        // Fills the gap with the levels before this row: after row 0, a row 5 first puts 4 samples
        // of the old state (1 to 4), then its own. A false from `put` ends the reading early as a
        // success, not an error.
        if (indexed && index > out.emitted() && !out.put(state, index - out.emitted())) return true;
        uint8_t sample = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string& v = f[i + (indexed ? 1 : 0)];
            // Every column must hold a level, whatever bit `bits_of` gives it.
            if (v != "0" && v != "1") {
                error = path + ": line " + std::to_string(line_number) + ": \"" +
                        platform::printable_text(v.substr(0, 16)) + "\" is no level (0 or 1)";
                note_failure(info, ReadReason::csv_bad_level,
                             {std::to_string(line_number), v.substr(0, 16)});
                return false;
            }
            if (v == "1") sample |= bits_of[i];
        }
        state = sample;
        if (!out.put(state)) return true;
    }
    return true;
}

namespace {

// Every change and the last sample, so the length survives; or every sample.
class CsvWriter : public CaptureWriter {
  public:
    explicit CsvWriter(std::FILE* out) : out_(out) {}

    bool begin(const WriteOptions& given, std::string& error) override {
        const WriteOptions options = writer_options(given);
        every_ = options.every_sample;
        channels_ = options.channel_names.size();
        // Four channels give 0x0F: a change in a higher bit alone makes no row.
        mask_ = (1u << channels_) - 1;
        out_.put("sample", 6);
        for (const std::string& n : options.channel_names) out_.put("," + n);
        out_.put('\n');
        return out_.check(error);
    }

    // `index_` and `previous_` last from call to call, so the rows don't depend on how the samples
    // are cut into chunks.
    bool write(const uint8_t* samples, size_t count, std::string& error) override {
        for (size_t k = 0; k < count; ++k, ++index_) {
            const unsigned v = samples[k] & mask_;
            // The first sample needs its own test: with all channels low it equals the initial
            // `previous_` and would get no row.
            if (every_ || index_ == 0 || v != previous_) {
                row(index_, v);
                written_ = index_;
            }
            previous_ = v;
        }
        return out_.check(error);
    }

    bool finish(std::string& error) override {
        // The last sample, unless it was a change already.
        if (index_ != 0 && written_ != index_ - 1) row(index_ - 1, previous_);
        out_.flush();
        return out_.check(error);
    }

  private:
    void row(uint64_t index, unsigned v) {
        out_.put_number(index);
        // Column i shows bit i, the lowest bit first, in the order of the header's names.
        for (size_t i = 0; i < channels_; ++i) out_.put((v >> i & 1) ? ",1" : ",0", 2);
        out_.put('\n');
    }

    WriteBuffer out_;
    bool every_ = false;
    size_t channels_ = 0;
    unsigned mask_ = 0;
    // Samples taken so far, which is also the number of the next one.
    uint64_t index_ = 0;
    // The number of the last row written; it means nothing while `index_` is 0.
    uint64_t written_ = 0;
    unsigned previous_ = 0;
};

}  // namespace

std::unique_ptr<CaptureWriter> make_csv_writer(std::FILE* out) {
    return std::make_unique<CsvWriter>(out);
}

}  // namespace core
