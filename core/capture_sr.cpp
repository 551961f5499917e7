// sigrok sessions (.sr): a zip of "version", "metadata" and the logic data
// in members of at most 4 MiB (logic-1-1, logic-1-2, ...), as sigrok writes
// them. Read with libzip (zip_library.h); written here as a stream: each
// member deflated as its samples come, its sizes in a data descriptor after
// it, so neither the capture nor the archive is held and the output need not
// be seekable.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/capture_io.h"
#include "core/file_replace.h"
#include "core/zip_library.h"
#include "platform/printable_text.h"

namespace core {

bool looks_like_sr(const uint8_t* head, size_t count) {
    // A zip begins with a member's header, or is all end record when it has
    // none, or a spanned one's marker; a file cut short of its four bytes is
    // a damaged zip all the same, which its reader then says.
    static constexpr const char* SIGNATURES[] = {"PK\x03\x04", "PK\x05\x06", "PK\x07\x08"};
    if (count < 2) return false;
    for (const char* s : SIGNATURES)
        if (std::memcmp(head, s, std::min<size_t>(count, 4)) == 0) return true;
    return false;
}

namespace {

// Holds the function taken from the ZipLibrary table. zip_discard closes the archive without
// writing changes, which suits one opened for reading.
struct ZipCloser {
    decltype(&::zip_discard) discard = nullptr;
    void operator()(zip_t* z) const {
        if (z != nullptr) discard(z);
    }
};
struct ZipFileCloser {
    decltype(&::zip_fclose) fclose = nullptr;
    void operator()(zip_file_t* f) const {
        if (f != nullptr) fclose(f);
    }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Null when the member cannot be opened. Both callers let the result go out of scope before the
// archive it reads from.
ZipFile open_member(const ZipLibrary& zip, zip_t* z, const char* name) {
    return ZipFile(zip.fopen(z, name, 0), ZipFileCloser{zip.fclose});
}

// True only when the member was read to its end, where fread gives 0; damage gives a negative
// number. The limit is tested after each piece of up to 4096 bytes, so a small zip that inflates
// to a huge text is given up early. On false, `text` may hold a part.
bool zip_read_whole(const ZipLibrary& zip, zip_t* z, const char* name, std::string& text,
                    size_t limit) {
    const ZipFile f = open_member(zip, z, name);
    if (!f) return false;
    char buffer[4096];
    zip_int64_t n;
    while ((n = zip.fread(f.get(), buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > limit) return false;
    }
    return n == 0;
}

// The zip of `in`: a named file as it is; standard input, which cannot be
// read at places of its choosing, kept aside in a temporary file first.
zip_t* open_zip(const ZipLibrary& zip, ByteStream& in, const std::string& path, CaptureInfo& info,
                std::string& error) {
    std::unique_ptr<ByteStream> kept;
    if (path == "-" && !(kept = keep_aside(in, path, info, error))) return nullptr;
    // libzip takes the descriptor it is given: a copy of ours.
    const int fd = ::dup(kept ? kept->fd() : in.fd());
    int zerr = 0;
    zip_t* z = fd >= 0 ? zip.fdopen(fd, 0, &zerr) : nullptr;
    if (z == nullptr) {
        if (fd >= 0) ::close(fd);
        error = path + ": not a readable sigrok session (a damaged or truncated zip)";
        note_failure(info, ReadReason::sr_damaged_zip);
    }
    return z;
}

// The first logic member missing before the last one there (logic-1-1 and
// logic-1-3 but no logic-1-2), or "" when they run on without a gap: the
// samples after a gap would otherwise be lost without a word.
std::string missing_member(const ZipLibrary& zip, zip_t* z, const std::string& capturefile) {
    // The first pass finds the highest number, in whatever order the entries lie; the second looks
    // for a hole below it. It stops at the first one, so a member named with a huge number costs
    // at most one lookup more than there are entries.
    const std::string prefix = capturefile + "-";
    uint64_t last = 0;
    const zip_int64_t entries = zip.get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = zip.get_name(z, static_cast<zip_uint64_t>(i), 0);
        uint64_t part = 0;
        if (name != nullptr && std::strncmp(name, prefix.c_str(), prefix.size()) == 0 &&
            parse_u64(name + prefix.size(), part))
            last = std::max(last, part);
    }
    for (uint64_t part = 1; part < last; ++part) {
        const std::string name = prefix + std::to_string(part);
        if (zip.name_locate(z, name.c_str(), 0) < 0) return name;
    }
    return "";
}

// `to` = `from` & `mask`, byte for byte, eight bytes at a time: a byte a
// step was a sixth of a long session's reading.
void mask_bytes(const uint8_t* from, uint8_t* to, size_t count, uint8_t mask) {
    const uint64_t wide = 0x0101010101010101ull * mask;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, from + i, 8);
        word &= wide;
        std::memcpy(to + i, &word, 8);
    }
    for (; i < count; ++i) to[i] = from[i] & mask;
}

// A member at most this long is inflated whole, beside others; a longer
// one (an old session's single file) is read as a stream. Twice sigrok's
// 4 MiB: the members in hand, packed and inflated, stay some tens of MiB.
constexpr zip_uint64_t MOST_MEMBER_BYTES = 8 << 20;

// Whether every member can be inflated on its own, side by side: each
// deflated or stored, not encrypted, its sizes and CRC known and bounded.
// Their stats in `stats`.
bool members_side_by_side(const ZipLibrary& zip, zip_t* z, const std::vector<std::string>& members,
                          std::vector<zip_stat_t>& stats) {
    constexpr zip_uint64_t NEEDED = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    stats.clear();
    for (const std::string& name : members) {
        zip_stat_t st;
        if (zip.stat(z, name.c_str(), 0, &st) != 0 || (st.valid & NEEDED) != NEEDED ||
            (st.comp_method != ZIP_CM_DEFLATE && st.comp_method != ZIP_CM_STORE) ||
            st.encryption_method != ZIP_EM_NONE || st.size > MOST_MEMBER_BYTES ||
            st.comp_size > MOST_MEMBER_BYTES)
            return false;
        stats.push_back(st);
    }
    return true;
}

// A member's bytes as they lie in the archive, not yet inflated.
bool read_packed(const ZipLibrary& zip, zip_t* z, const std::string& name, const zip_stat_t& st,
                 std::vector<uint8_t>& packed) {
    const ZipFile f(zip.fopen(z, name.c_str(), ZIP_FL_COMPRESSED), ZipFileCloser{zip.fclose});
    if (!f) return false;
    packed.resize(st.comp_size);
    size_t got = 0;
    while (got < packed.size()) {
        const zip_int64_t n = zip.fread(f.get(), packed.data() + got, packed.size() - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

struct Inflated {
    // Not cleared first: every byte is inflated over.
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    bool whole = false;  // all its bytes, their CRC the archive's
};

// A member inflated from its packed bytes, checked as libzip checks one: its
// length and its CRC those the archive names.
Inflated inflate_member(const std::vector<uint8_t>& packed, const zip_stat_t& st) {
    Inflated member;
    member.size = static_cast<size_t>(st.size);
    member.bytes = std::make_unique_for_overwrite<uint8_t[]>(member.size);
    if (st.comp_method == ZIP_CM_STORE) {
        if (packed.size() != st.size) return member;
        std::memcpy(member.bytes.get(), packed.data(), packed.size());
    } else {
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return member;
        zs.next_in = const_cast<Bytef*>(packed.data());
        zs.avail_in = static_cast<uInt>(packed.size());
        // One byte of room beyond: a stream that holds more than it says
        // does not end in it.
        uint8_t beyond = 0;
        zs.next_out = member.bytes.get();
        zs.avail_out = static_cast<uInt>(member.size);
        int result = inflate(&zs, Z_FINISH);
        if (result != Z_STREAM_END && zs.avail_out == 0) {
            zs.next_out = &beyond;
            zs.avail_out = 1;
            result = inflate(&zs, Z_FINISH);
            if (zs.avail_out == 0) result = Z_DATA_ERROR;
        }
        const bool ended = result == Z_STREAM_END && zs.total_out == st.size;
        inflateEnd(&zs);
        if (!ended) return member;
    }
    member.whole = crc32_z(0, member.bytes.get(), member.size) == st.crc;
    return member;
}

// Inflating beside the reading: a few members at a time, each held packed
// and inflated while it waits to be handed on.
size_t inflating_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<size_t>(cores, 1, 4);
}

}  // namespace

bool read_sr(ByteStream& in, const std::string& path, const ReadOptions& options, CaptureInfo& info,
             Emitter& out, std::string& error) {
    const ZipLibrary* library = zip_library(error);
    if (library == nullptr) {
        error = path + ": " + error;
        note_failure(info, ReadReason::no_zip_library);
        return false;
    }
    const ZipLibrary& zip = *library;
    std::unique_ptr<zip_t, ZipCloser> z(open_zip(zip, in, path, info, error),
                                        ZipCloser{zip.discard});
    if (!z) return false;
    std::string metadata;
    if (!zip_read_whole(zip, z.get(), "metadata", metadata, 1 << 20)) {
        error = path + ": the sigrok session has no readable metadata";
        note_failure(info, ReadReason::sr_no_metadata);
        return false;
    }
    // The [device 1] section: capturefile, unitsize, samplerate, probeN=NAME.
    std::string capturefile = "logic-1";
    uint64_t unitsize = 1, total_probes = 0, rate = 0;
    std::vector<std::pair<uint64_t, std::string>> probes;
    bool in_device = false;
    size_t from = 0;
    while (from < metadata.size()) {
        size_t to = metadata.find('\n', from);
        if (to == std::string::npos) to = metadata.size();
        std::string line = metadata.substr(from, to - from);
        from = to + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            in_device = line.rfind("[device 1]", 0) == 0;
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_device || eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "capturefile") capturefile = value;
        if (key == "unitsize") parse_u64(value, unitsize);
        if (key == "total probes") parse_u64(value, total_probes);
        if (key == "samplerate") rate = parse_rate(value);
        uint64_t n = 0;
        if (key.rfind("probe", 0) == 0 && parse_u64(key.substr(5), n) && n >= 1 && n <= 64)
            probes.emplace_back(n, value);
    }
    if (unitsize < 1 || unitsize > 8) {
        error = path + ": unitsize " + std::to_string(unitsize) + " (1 to 8 are read)";
        note_failure(info, ReadReason::sr_bad_unitsize, {std::to_string(unitsize)});
        return false;
    }
    if (rate == 0) {
        error = path + ": the sigrok session has no sample rate (or a rate of 0)";
        note_failure(info, ReadReason::sr_no_rate);
        return false;
    }
    info.rate_hz = rate;
    std::sort(probes.begin(), probes.end());
    std::vector<std::string> names;
    std::vector<uint64_t> probe_bits;
    for (const auto& [n, name] : probes) {
        if (n > unitsize * 8) continue;
        names.push_back(name);
        probe_bits.push_back(n - 1);
    }
    if (names.empty()) {
        error = path + ": the sigrok session names no logic channels";
        note_failure(info, ReadReason::sr_no_channels);
        return false;
    }
    std::vector<uint8_t> bits_of;
    if (!pick_channels(names, options, bits_of, info, error)) {
        error = path + ": " + error;
        return false;
    }
    // A table from each byte of a sample to its bits in ours.
    std::vector<std::array<uint8_t, 256>> table(unitsize);
    for (auto& t : table) t.fill(0);
    for (size_t i = 0; i < names.size(); ++i) {
        if (bits_of[i] == 0) continue;
        const size_t byte = probe_bits[i] / 8;
        const unsigned bit = probe_bits[i] % 8;
        for (unsigned v = 0; v < 256; ++v)
            if (v & (1u << bit)) table[byte][v] |= bits_of[i];
    }
    // The usual session (ours, or a probe's with its lines first): each
    // sample one byte whose low bits are our lines as they stand, the table
    // then no more than a mask.
    const uint8_t mask = table[0][0xFF];
    bool plain_mask = unitsize == 1;
    for (unsigned v = 0; plain_mask && v < 256; ++v) plain_mask = table[0][v] == (v & mask);
    const std::string gap = missing_member(zip, z.get(), capturefile);
    if (!gap.empty()) {
        error = path + ": the sigrok session has no " + platform::printable_text(gap) +
                " (a member of its logic data)";
        note_failure(info, ReadReason::sr_missing_member, {gap});
        return false;
    }
    // The logic members in their order: logic-1-1, logic-1-2, ... up to the
    // first one missing, or an old session's one file.
    std::vector<std::string> members;
    for (uint64_t part = 1;; ++part) {
        const std::string name = capturefile + "-" + std::to_string(part);
        if (zip.name_locate(z.get(), name.c_str(), 0) >= 0) {
            members.push_back(name);
        } else {
            if (part == 1 && zip.name_locate(z.get(), capturefile.c_str(), 0) >= 0)
                members.push_back(capturefile);
            break;
        }
    }
    if (members.empty()) {
        error = path + ": the sigrok session holds no " + platform::printable_text(capturefile) +
                " data";
        note_failure(info, ReadReason::sr_no_data, {capturefile});
        return false;
    }
    // Each piece inflated is turned into our samples by the table in one
    // pass and handed on whole.
    std::vector<uint8_t> samples(CAPTURE_CHUNK + 1);
    uint8_t carry[8] = {};  // a sample split over two pieces or two logic files
    size_t carried = 0;
    const auto sample_of = [&](const uint8_t* bytes) {
        uint8_t sample = 0;
        for (size_t b = 0; b < unitsize; ++b) sample |= table[b][bytes[b]];
        return sample;
    };
    // False once the sink wants no more.
    const auto hand_on = [&](const uint8_t* bytes, size_t left) {
        size_t made = 0;
        if (carried != 0) {
            const size_t take = std::min(unitsize - carried, left);
            std::memcpy(carry + carried, bytes, take);
            carried += take;
            bytes += take;
            left -= take;
            if (carried == unitsize) {
                samples[made++] = sample_of(carry);
                carried = 0;
            }
        }
        const size_t whole = left / unitsize;
        if (plain_mask) {
            mask_bytes(bytes, samples.data() + made, whole, mask);
        } else if (unitsize == 1) {
            const std::array<uint8_t, 256>& t = table[0];
            for (size_t i = 0; i < whole; ++i) samples[made + i] = t[bytes[i]];
        } else {
            for (size_t i = 0; i < whole; ++i) samples[made + i] = sample_of(bytes + i * unitsize);
        }
        made += whole;
        bytes += whole * unitsize;
        left -= whole * unitsize;
        std::memcpy(carry + carried, bytes, left);
        carried += left;
        return out.put_chunk(samples.data(), made);
    };
    const size_t piece = CAPTURE_CHUNK * unitsize;
    const auto damaged = [&](const std::string& name) {
        error = path + ": " + platform::printable_text(name) + " is damaged";
        note_failure(info, ReadReason::sr_damaged_member, {name});
        return false;
    };
    std::vector<zip_stat_t> stats;
    if (members_side_by_side(zip, z.get(), members, stats)) {
        // Inflated side by side, handed on in their order: while one
        // member's samples go out, the next few are being inflated.
        std::deque<std::future<Inflated>> ahead;
        size_t next = 0;
        const size_t threads = inflating_threads();
        for (size_t m = 0; m < members.size(); ++m) {
            while (next < members.size() && ahead.size() < threads) {
                std::vector<uint8_t> packed;
                if (!read_packed(zip, z.get(), members[next], stats[next], packed)) {
                    ahead.push_back(std::async(std::launch::deferred, [] { return Inflated{}; }));
                } else {
                    // Deferred, inflated here when it is wanted, where no
                    // thread can be started.
                    ahead.push_back(std::async(std::launch::async | std::launch::deferred,
                                               [p = std::move(packed), st = stats[next]]() mutable {
                                                   return inflate_member(p, st);
                                               }));
                }
                ++next;
            }
            const Inflated member = ahead.front().get();
            ahead.pop_front();
            if (!member.whole) return damaged(members[m]);
            for (size_t at = 0; at < member.size; at += piece)
                if (!hand_on(member.bytes.get() + at, std::min(piece, member.size - at)))
                    return true;
        }
        return true;
    }
    std::vector<uint8_t> buffer(piece);
    for (const std::string& name : members) {
        const ZipFile f = open_member(zip, z.get(), name.c_str());
        if (!f) return damaged(name);
        zip_int64_t n;
        while ((n = zip.fread(f.get(), buffer.data(), buffer.size())) > 0)
            if (!hand_on(buffer.data(), static_cast<size_t>(n))) return true;
        if (n < 0) return damaged(name);
    }
    return true;
}

namespace {

// sigrok's own size of a logic member.
constexpr size_t PART_BYTES = 4 << 20;
// Without ZIP64 the offsets and sizes of the archive stay below 4 GiB.
constexpr uint64_t ZIP_LIMIT = 0xFFFFFFFFull;

// begin writes the two text members, write cuts the samples into logic members, and finish writes
// the directory from members_. Output goes strictly forward: offset_ counts the bytes, so the
// stream is not asked for its position. One z_stream serves the members in turn. The helpers set a
// flag and return false on failure, and fail turns the flag into the reason.
class SrWriter : public CaptureWriter {
  public:
    explicit SrWriter(std::FILE* out) : out_(out) {}
    ~SrWriter() override {
        // zlib's state exists only after begin's deflateInit2 succeeded, and a writer can be
        // destroyed before that.
        if (deflating_) deflateEnd(&z_);
    }

    bool begin(const WriteOptions& given, std::string& error) override {
        const WriteOptions options = writer_options(given);
        // Four names give 0x0F and eight give 0xFF. Bits that the metadata names no probe for are
        // cleared from the samples.
        mask_ = static_cast<uint8_t>((1u << options.channel_names.size()) - 1);
        std::string metadata =
            "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
            "total probes=" +
            std::to_string(options.channel_names.size()) +
            "\nsamplerate=" + std::to_string(options.rate_hz) + "\ntotal analog=0\n";
        for (size_t i = 0; i < options.channel_names.size(); ++i)
            metadata += "probe" + std::to_string(i + 1) + "=" + options.channel_names[i] + "\n";
        metadata += "unitsize=1\n";
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The DOS time counts seconds in twos: 13:45:30 gives 13 << 11 | 45 << 5 | 15, which is
        // 0x6DAF.
        dos_time_ =
            static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
        // DOS years count from 1980 and tm_year from 1900, hence the 80. An earlier clock is held
        // at year 0, as a negative one would spoil the packed field.
        dos_date_ = static_cast<uint16_t>(std::max(local.tm_year - 80, 0) << 9 |
                                          (local.tm_mon + 1) << 5 | local.tm_mday);
        // Negative window bits ask for raw deflate data without zlib's own header and checksum, as
        // a zip member holds it.
        if (deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            error = "cannot start the compression";
            return false;
        }
        deflating_ = true;
        // The first step that fails skips the rest, and the flag it set is still there for fail to
        // read.
        const bool ok = start_member("version") && feed("2", 1) && end_member() &&
                        start_member("metadata") && feed(metadata.data(), metadata.size()) &&
                        end_member();
        return ok || fail(error);
    }

    bool write(const uint8_t* samples, size_t count, std::string& error) override {
        std::array<uint8_t, 1 << 14> masked;
        while (count > 0) {
            // A full member is closed when more samples come, not when it fills: exactly 4 MiB
            // makes one member, which finish closes, and one sample more opens logic-1-2.
            if (in_part_ == PART_BYTES && !end_member()) return fail(error);
            if (!member_open_ && !start_member("logic-1-" + std::to_string(++parts_)))
                return fail(error);
            // Stopping at the member's end as well keeps in_part_ from passing PART_BYTES.
            const size_t n = std::min({count, masked.size(), PART_BYTES - in_part_});
            for (size_t i = 0; i < n; ++i) masked[i] = samples[i] & mask_;
            if (!feed(masked.data(), n)) return fail(error);
            in_part_ += n;
            samples += n;
            count -= n;
        }
        return true;
    }

    bool finish(std::string& error) override {
        // An empty capture still has its (empty) logic member.
        if (parts_ == 0 && !start_member("logic-1-" + std::to_string(++parts_))) return fail(error);
        if (member_open_ && !end_member()) return fail(error);
        // Noted before the entries move offset_ on; the end record tells readers to start here.
        const uint64_t directory = offset_;
        // The CRC and sizes are known by now, while the local headers went out with zeros in their
        // place. The flags, method and times repeat what start_member wrote.
        for (const Member& m : members_) {
            put32(0x02014b50);
            put16(0x031E);  // made on Unix, zip 3.0
            put16(20);
            put16(0x0008);
            put16(8);
            put16(dos_time_);
            put16(dos_date_);
            put32(m.crc);
            put32(static_cast<uint32_t>(m.packed));
            put32(static_cast<uint32_t>(m.size));
            put16(static_cast<uint16_t>(m.name.size()));
            put16(0);
            put16(0);
            put16(0);
            put16(0);
            // The high half is the Unix mode: a regular file, rw-r--r--.
            put32(0100644u << 16);
            put32(static_cast<uint32_t>(m.offset));
            put(m.name.data(), m.name.size());
        }
        const uint64_t directory_size = offset_ - directory;
        // Tested after the entries, so that offset_ covers them too; the end record has 32 bits
        // each for the directory's size and place.
        if (offset_ > ZIP_LIMIT) return too_large(error);
        put32(0x06054b50);
        put16(0);
        put16(0);
        put16(static_cast<uint16_t>(members_.size()));
        put16(static_cast<uint16_t>(members_.size()));
        put32(static_cast<uint32_t>(directory_size));
        put32(static_cast<uint32_t>(directory));
        put16(0);
        return !failed_ || fail(error);
    }

  private:
    // Filled while the member is written, then used for its data descriptor and its directory
    // entry. `packed` is the size after deflate, `size` the one before.
    struct Member {
        std::string name;
        uint32_t crc = 0;
        uint64_t packed = 0, size = 0, offset = 0;
    };

    // The byte limit is on the packed output, so a capture that compresses well can run far past 4
    // GiB of samples.
    bool start_member(const std::string& name) {
        // Past 65535 members or 4 GiB a zip needs ZIP64, which is not written.
        if (offset_ > ZIP_LIMIT || members_.size() >= 0xFFFF) {
            too_large_ = true;
            return false;
        }
        // offset_ is taken before the header goes out, because the directory points at the
        // header's first byte.
        members_.push_back(Member{name, 0, 0, 0, offset_});
        put32(0x04034b50);
        put16(20);
        put16(0x0008);  // the sizes and the CRC follow the data
        put16(8);       // deflated
        put16(dos_time_);
        put16(dos_date_);
        put32(0);
        put32(0);
        put32(0);
        put16(static_cast<uint16_t>(name.size()));
        put16(0);
        put(name.data(), name.size());
        // Each member is a deflate stream of its own; a reset starts one without allocating the
        // state again.
        deflateReset(&z_);
        member_open_ = true;
        in_part_ = 0;
        return !failed_;
    }

    // Needs an open member. The CRC is of the bytes before compression and starts from 0. pump
    // returns true only with the input used up, so `data` need not outlive the call and write can
    // pass its local array.
    bool feed(const void* data, size_t count) {
        Member& m = members_.back();
        m.crc = static_cast<uint32_t>(
            crc32(m.crc, static_cast<const Bytef*>(data), static_cast<uInt>(count)));
        m.size += count;
        z_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        z_.avail_in = static_cast<uInt>(count);
        return pump(Z_NO_FLUSH);
    }

    // Finishing pushes out what deflate still holds, so `packed` is final only after pump. The
    // descriptor has to follow the data directly.
    bool end_member() {
        if (!pump(Z_FINISH)) return false;
        Member& m = members_.back();
        put32(0x08074b50);
        put32(m.crc);
        put32(static_cast<uint32_t>(m.packed));
        put32(static_cast<uint32_t>(m.size));
        member_open_ = false;
        return !failed_;
    }

    // Compresses what is given and writes it out.
    bool pump(int flush) {
        std::array<uint8_t, 1 << 16> packed;
        for (;;) {
            z_.next_out = packed.data();
            z_.avail_out = static_cast<uInt>(packed.size());
            const int result = deflate(&z_, flush);
            const size_t n = packed.size() - z_.avail_out;
            members_.back().packed += n;
            put(packed.data(), n);
            if (failed_) return false;
            // A finish goes on until zlib reports the end of the stream. Otherwise the input must
            // be used up and the output not full, since a full buffer can mean that more is
            // waiting.
            if (flush == Z_FINISH ? result == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out != 0)
                return true;
            // Z_BUF_ERROR only says that this round could make no progress; zlib does not count it
            // as fatal.
            if (result != Z_OK && result != Z_BUF_ERROR) {
                zlib_failed_ = true;
                return false;
            }
        }
    }

    void put(const void* data, size_t count) {
        // Nothing is written after a failure, so errno_ keeps the reason of the first one.
        if (failed_ || count == 0) return;
        if (std::fwrite(data, 1, count, out_) != count) {
            errno_ = errno;
            failed_ = true;
        }
        offset_ += count;
    }
    // Low byte first, as zip fields are, whatever the machine's own order: 0x1234 goes out as 34
    // 12.
    void put16(uint16_t v) {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        put(b, 2);
    }
    void put32(uint32_t v) {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        put(b, 4);
    }

    bool too_large(std::string& error) {
        error = "a sigrok session of more than 4 GiB is not written (choose vcd, csv or raw)";
        return false;
    }
    bool fail(std::string& error) {
        // Size and compression failures come first: they leave errno_ alone and would otherwise
        // read as a write error.
        if (too_large_) return too_large(error);
        if (zlib_failed_) {
            error = "cannot compress the session";
            return false;
        }
        error = "write error";
        if (errno_ != 0) error += std::string(" (") + std::strerror(errno_) + ")";
        return false;
    }

    std::FILE* out_;
    z_stream z_{};
    bool deflating_ = false;
    std::vector<Member> members_;
    bool member_open_ = false;
    size_t in_part_ = 0;
    // The number of the last logic member started; 0 tells finish that no samples came.
    uint64_t parts_ = 0;
    uint64_t offset_ = 0;
    uint8_t mask_ = 0;
    // 0x21 is 1 January 1980 in begin's packing: year 0, month 1 << 5, day 1.
    uint16_t dos_time_ = 0, dos_date_ = 0x21;
    bool failed_ = false, too_large_ = false, zlib_failed_ = false;
    int errno_ = 0;
};

}  // namespace

std::unique_ptr<CaptureWriter> make_sr_writer(std::FILE* out) {
    return std::make_unique<SrWriter>(out);
}

}  // namespace core
