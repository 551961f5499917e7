/*
 * Replays a capture through a memory decoder and saves what the traffic showed of the part's
 * contents as binary, Intel HEX or a hex dump. image_main checks the options, feeds the samples up
 * to the chosen one, and turns the decoder's memory map into two parallel vectors, the bytes and
 * whether each was seen, which the later steps share. For a 24C02 a second decoder takes the same
 * samples with the other page size, so the report can compare their conflicts. The image is
 * written before the optional comparison with a dump, so a difference there does not hold the file
 * back.
 */
#include "tools/image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/capture_formats.h"
#include "core/file_replace.h"
#include "core/number_text.h"
#include "core/settings.h"
#include "decode/eeprom_24c02.h"
#include "decode/log_sink.h"
#include "decode/protocol_table.h"
#include "platform/printable_text.h"
#include "tools/args.h"
#include "tools/capture_input.h"
#include "tools/commands.h"
#include "tools/eeprom_page.h"
#include "tools/output_file.h"
#include "tools/protocol_flags.h"
#include "tools/protocol_names.h"

namespace tools {

namespace {

constexpr OptionSpec IMAGE_OPTIONS[] = {
    {"-p", "PROTOCOL", "the part's protocol; the lines each takes are below", memory_protocol_names,
     true},
    {"--chip", "N", "the 24-series part whose A2 A1 A0 is N (0; a block bit 0)"},
    {"--fill", "HEX", "the byte where nothing was seen (FF)"},
    {"--at", "SAMPLE", "the contents at this sample (at the end of the capture)"},
    {"--word-order", "big|little", "a 16-bit word's bytes in OUT: high first (big) or low first"},
    {"--report", nullptr,
     "the conflicts and other traffic on standard output, and whether the traffic fits the "
     "other page better"},
    {"--diff", "DUMP.bin",
     "compare with a dump read from the chip; exit 3 when a seen byte differs"},
    {"--from", "FORMAT", "CAPTURE's format (else by its content or extension)", format_names},
    {"--channels", "NAME,...", "the channels of CAPTURE to take as A, B, ..., by name or number"},
    {"--rate", "HZ", "the rate to sample a VCD or CSV at (the file's own)"},
    {.table = memory_protocol_option_specs},
};

// Discards the log: the decoders run here only for the memory model they build on the way.
class NullSink final : public decode::LogSink {
  protected:
    void take(std::string_view) override {}
};

int usage(const std::string& error) {
    return usage_error(IMAGE_USAGE, error);
}

// The dump read from the chip: a regular file of the part's `size` bytes,
// opened without waiting (a named pipe or a device is refused before it is
// read) and never read past the part's size.
bool read_dump(const std::string& path, size_t size, std::vector<uint8_t>& dump,
               std::string& error) {
    // The failure branch reads EINVAL from this call as a file of the wrong kind, and other values
    // as ordinary system errors.
    const int fd = core::open_regular_file(path.c_str());
    if (fd < 0) {
        error = platform::printable_text(path) + ": " +
                (errno == EINVAL ? "not a regular file" : std::strerror(errno));
        return false;
    }
    struct stat info {};
    // If fstat fails, nothing is read, got stays 0 and the last test reports the file as
    // unreadable.
    const bool known = ::fstat(fd, &info) == 0;
    // A dump of another length is refused outright, because the comparison walks both by the same
    // index.
    if (known && static_cast<uint64_t>(info.st_size) != size) {
        ::close(fd);
        error = platform::printable_text(path) + ": " +
                core::count_text(static_cast<uint64_t>(info.st_size), "byte", "bytes") +
                ", the part has " + std::to_string(size);
        return false;
    }
    dump.assign(size, 0);
    const size_t got = known ? core::read_up_to(fd, dump.data(), size) : 0;
    ::close(fd);
    // Catches a file that became shorter after its size was taken, as well as a read error.
    if (got != size) {
        error = platform::printable_text(path) + ": cannot be read";
        return false;
    }
    return true;
}

}  // namespace

const Usage IMAGE_USAGE = {
    "image", "CAPTURE OUT", IMAGE_OPTIONS,
    "The part's contents as the traffic showed them, at the end of the capture or at SAMPLE: "
    "the last value written or read at each address. OUT.bin (the part's size), OUT.hex (Intel "
    "HEX) or OUT.txt (a hex dump, -- where nothing was seen); unseen bytes are --fill (FF).",
    memory_protocol_lines};

// The two vectors grow in step, so index i means the same byte in both. In a word-wide part cell a
// lands at bytes 2a and 2a+1: 64 cells give 128 bytes.
std::vector<uint8_t> image_bytes(const decode::MemoryMap& map, bool little, uint8_t fill,
                                 std::vector<bool>& seen) {
    // A cell whose value takes four hex digits is a 16-bit word; other parts give one byte a cell.
    const bool words = map.digits() == 4;
    std::vector<uint8_t> bytes;
    seen.clear();
    for (unsigned a = 0; a < map.cells(); ++a) {
        const bool known = map.seen(a);
        const uint16_t v = map.value(a);
        if (!words) {
            bytes.push_back(known ? static_cast<uint8_t>(v) : fill);
            seen.push_back(known);
            continue;
        }
        // A word of 1234 hex becomes 12 34, or 34 12 with little. Both halves share the word's
        // seen flag, since the map records whole cells.
        const uint8_t high = static_cast<uint8_t>(v >> 8), low = static_cast<uint8_t>(v);
        bytes.push_back(known ? (little ? low : high) : fill);
        bytes.push_back(known ? (little ? high : low) : fill);
        seen.push_back(known);
        seen.push_back(known);
    }
    return bytes;
}

// Each record is a colon, the count, a 16-bit address, the type, the data and a checksum that
// brings the sum of the record's bytes to 0 modulo 256.
std::string intel_hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char line[64];
    for (size_t at = 0; at < bytes.size(); at += 16) {
        // A record's address is 16 bits: past 64 KiB (a 25x1024, a flash) an
        // extended linear address record gives the upper 16 before each 64 KiB.
        if (at != 0 && at % 0x10000 == 0) {
            // At 0x10000 upper is 1, the bytes add up to 2 + 4 + 0 + 1 = 7, and the line is
            // :020000040001F9. The first 64 KiB needs no such record because the upper half starts
            // as 0.
            const unsigned upper = static_cast<unsigned>(at >> 16) & 0xFFFF;
            const unsigned check =
                (0x100 - ((2 + 4 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF;
            std::snprintf(line, sizeof line, ":02000004%04X%02X\n", upper, check);
            out += line;
        }
        // The last record is shorter when the size is not a multiple of 16.
        const size_t n = std::min<size_t>(16, bytes.size() - at);
        // The sum starts with the count and the two address bytes that are printed; the data type
        // 00 adds nothing.
        unsigned sum = static_cast<unsigned>(n) + ((at >> 8) & 0xFF) + (at & 0xFF);
        std::snprintf(line, sizeof line, ":%02X%04X00", static_cast<unsigned>(n),
                      static_cast<unsigned>(at & 0xFFFF));
        out += line;
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "%02X", bytes[at + i]);
            out += line;
            sum += bytes[at + i];
        }
        // The outer mask matters when the low byte is 0: sixteen FF bytes at address 0 sum to
        // 0x1000, and 0x100 - 0 has to print as 00, not 100.
        std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += line;
    }
    // The end record is the same for each file; an empty vector gives this line alone.
    return out + ":00000001FF\n";
}

// The seen vector must be at least as long as bytes, as image_bytes makes it.
std::string hex_dump(const std::vector<uint8_t>& bytes, const std::vector<bool>& seen) {
    std::string out;
    char cell[24];
    for (size_t at = 0; at < bytes.size(); at += 16) {
        // Four digits are the least width, not a limit: past 64 KiB the address grows to five, as
        // in 10000.
        std::snprintf(cell, sizeof cell, "%04zX:", at);
        out += cell;
        for (size_t i = at; i < at + 16 && i < bytes.size(); ++i) {
            if (seen[i]) {
                std::snprintf(cell, sizeof cell, " %02X", bytes[i]);
                out += cell;
            } else {
                out += " --";
            }
        }
        out += "\n";
    }
    return out;
}

// Returns EXIT_OK, the usage or file error's status, or EXIT_DIFFERS when --diff finds a seen byte
// that disagrees.
int image_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first, IMAGE_USAGE);
    if (args.help) return print_usage(IMAGE_USAGE);
    if (!args.error.empty()) return usage(args.error);
    if (args.operands.size() != 2) return usage("image takes CAPTURE and OUT");
    // There is no default part, unlike decode's i2c: an absent -p fails the lookup or the
    // memory_map test below.
    const std::string part = args.get("-p");
    const decode::Protocol* protocol = decode::protocol_by_short_name(part);
    if (protocol == nullptr || !protocol->memory_map)
        return usage("image needs -p " + names_or(memory_protocol_names()));
    // These values stand when their options are absent. UINT64_MAX for at means the end of the
    // capture.
    uint64_t chip = 0, at = UINT64_MAX, fill = 0xFF;
    // Only a 24C02 shares its bus with others of its kind; every other part is chip 0.
    if (args.has("--chip") && protocol->number != core::PROTOCOL_24C02)
        return usage("--chip is an option of 24c02, not " + part);
    if (!number_option(args, "--chip", chip) || chip > 7) return usage("--chip: 0 to 7 (A2 A1 A0)");
    if (!number_option(args, "--at", at)) return usage("--at needs a sample number");
    if (args.has("--fill")) {
        const std::string f = args.get("--fill");
        // The end pointer must rest on the terminator, so "4G" is refused instead of being taken
        // as 4.
        char* end = nullptr;
        fill = std::strtoull(f.c_str(), &end, 16);
        if (f.empty() || f.size() > 2 || *end != '\0')
            return usage("--fill needs one byte in hex (FF)");
    }
    decode::ProtocolOptions protocol_options;
    std::string option_error;
    if (!protocol_flags(args, *protocol, protocol_options, option_error))
        return usage(option_error);
    // Page 0 means the part's own, so it is resolved to a real number here before the other page
    // is worked out from it.
    const decode::Eeprom24Part part24 = protocol_options.eeprom24_part;
    const unsigned page_bytes = protocol_options.page_bytes != 0
                                    ? protocol_options.page_bytes
                                    : decode::eeprom24_geometry(part24).page_bytes;
    const std::string order = args.get("--word-order", "big");
    if (order != "big" && order != "little") return usage("--word-order: big or little");
    const std::string out_path = args.operands[1];
    ImageFormat format = ImageFormat::bin;
    // No slash test is needed: a dot in a directory's name leaves a slash in ext ("runs.d/out"
    // gives "d/out"), which matches none of the three. The match is by exact case.
    const size_t dot = out_path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : out_path.substr(dot + 1);
    if (ext == "hex")
        format = ImageFormat::hex;
    else if (ext == "txt")
        format = ImageFormat::txt;
    else if (ext != "bin")
        return usage("OUT must end in .bin, .hex or .txt");

    core::ReadOptions options;
    core::CaptureFormat in_format = core::CaptureFormat::raw;
    std::string error;
    if (!read_options(args, options, error) ||
        !input_format(args, args.operands[0], in_format, error))
        return usage(error);
    // The dump is checked as well as the capture, because OUT is written before the dump is read:
    // the same name for both would compare the image with itself.
    if (!output_is_not_input(args.operands[0], out_path, error) ||
        (args.has("--diff") && !output_is_not_input(args.get("--diff"), out_path, error)))
        return file_error(error);

    // One pass, as kvtool decode: the decoder's own model of the part; for a
    // 24C02 beside it the same traffic with the other page size, so the
    // report can say which of the two the read-backs agree with.
    NullSink sink;
    auto decoder = decode::make_decoder(protocol->number, sink, protocol_options);
    // A 24C04/08/16's select holds block bits, a 24C1024's A16, where a
    // 24C02's holds pins: those select no chip.
    if (decoder->memory(static_cast<unsigned>(chip)) == nullptr)
        return usage("--chip " + std::to_string(chip) + ": the " +
                     std::string(decode::eeprom24_geometry(part24).word) +
                     "'s select takes that bit for an address bit");
    // Stays null for other protocols, so its uses below are guarded.
    std::unique_ptr<decode::Decoder> other_decoder;
    if (protocol->number == core::PROTOCOL_24C02) {
        decode::ProtocolOptions other = protocol_options;
        // Only the page differs from the first decoder's options, so a different number of
        // conflicts comes from the page alone. With 8 in use this one gets 16.
        other.page_bytes = other_page(part24, page_bytes);
        other_decoder = decode::make_decoder(protocol->number, sink, other);
    }
    // Counts the samples given to the decoders. It never passes at, which keeps at - fed from
    // wrapping round.
    uint64_t fed = 0;
    core::CaptureInfo info;
    const bool read = core::read_capture_stream(
        args.operands[0], in_format, options, info,
        [&](const uint8_t* s, size_t n) {
            // With --at 1000, 900 samples fed and a block of 256, only 100 are taken. Sample 1000
            // itself is not fed, so the contents are those just before it. Without --at each block
            // is taken whole.
            const size_t take = at - fed < n ? static_cast<size_t>(at - fed) : n;
            decoder->feed(s, take);
            if (other_decoder) other_decoder->feed(s, take);
            fed += take;
            // False stops the reading as soon as the chosen sample is reached, so the rest of a
            // long capture is not decoded.
            return fed < at;
        },
        error);
    if (!read) return file_error(error);
    // The capture ended before the sample asked for. An --at equal to its length passes, since
    // exactly that many samples were fed.
    if (at != UINT64_MAX && fed < at)
        return usage("--at " + std::to_string(at) + " lies beyond the capture's " +
                     core::count_text(fed, "sample", "samples"));
    // Both decoders are finished before their maps are used, so that traffic still pending at the
    // last sample is counted in the contents and the conflicts.
    decoder->finish();
    // Not null: the same chip number was tested right after the decoder was made. The map belongs
    // to the decoder, which lives to the end of the function.
    const decode::MemoryMap& map = *decoder->memory(static_cast<unsigned>(chip));
    if (other_decoder) other_decoder->finish();

    std::vector<bool> seen;
    const std::vector<uint8_t> bytes =
        image_bytes(map, order == "little", static_cast<uint8_t>(fill), seen);
    size_t seen_bytes = 0;
    for (bool s : seen) seen_bytes += s;
    // Conflicts go to standard error whether or not a report is asked for, which leaves standard
    // output to --report and --diff.
    for (const decode::MemoryIssue& i : map.issues())
        std::fprintf(stderr, "kvtool: sample %llu: %s\n", static_cast<unsigned long long>(i.sample),
                     i.text.c_str());
    // The list may hold fewer issues than were counted; the remainder is given as a number.
    if (map.issue_count() > map.issues().size())
        std::fprintf(stderr, "kvtool: and %llu more\n",
                     static_cast<unsigned long long>(map.issue_count() - map.issues().size()));
    std::fprintf(stderr, "%zu of %zu bytes seen\n", seen_bytes, bytes.size());
    // Only a warning: the image is still written, consisting of the fill byte throughout or of
    // dashes in a text dump.
    if (seen_bytes == 0)
        std::fprintf(stderr, "kvtool: warning: no traffic for the part in %s\n",
                     platform::printable_text(args.operands[0]).c_str());
    if (args.has("--report")) {
        std::printf("%s %s, %zu of %zu bytes seen, %s, %s to other devices\n", part.c_str(),
                    args.operands[0].c_str(), seen_bytes, bytes.size(),
                    core::count_text(map.issue_count(), "conflict", "conflicts").c_str(),
                    core::count_text(decoder->other_traffic(), "byte", "bytes").c_str());
        for (const decode::MemoryIssue& i : map.issues())
            std::printf("sample %llu: %s\n", static_cast<unsigned long long>(i.sample),
                        i.text.c_str());
        const decode::MemoryMap* other =
            other_decoder ? other_decoder->memory(static_cast<unsigned>(chip)) : nullptr;
        // Set addresses of the other number of bytes than the part's, as the log says.
        if (const auto* e24 = dynamic_cast<const decode::Eeprom24c02Decoder*>(decoder.get());
            e24 != nullptr && !e24->fit().empty())
            std::printf("the traffic's addresses contradict --part %s: it %s\n",
                        decode::eeprom24_geometry(part24).word, e24->fit().c_str());
        const unsigned other_bytes = other_page(part24, page_bytes);
        // May be null, as for a 24C01, and then the message leaves out the parentheses with the
        // names.
        const char* names = parts_with_page(part24, other_bytes);
        // Strictly fewer conflicts are needed: 0 against 5 recommends the other page, while 2
        // against 2 prints nothing.
        if (other != nullptr && other->issue_count() < map.issue_count())
            std::printf("the traffic fits %u-byte pages%s%s%s better: %s with --page %u\n",
                        other_bytes, names != nullptr ? " (" : "", names != nullptr ? names : "",
                        names != nullptr ? ")" : "",
                        core::count_text(other->issue_count(), "conflict", "conflicts").c_str(),
                        other_bytes);
    }

    // One string carries all three forms to a single write; it holds zero bytes too, because its
    // length is used and not a terminator.
    std::string text;
    switch (format) {
        case ImageFormat::bin:
            text.assign(bytes.begin(), bytes.end());
            break;
        case ImageFormat::hex:
            text = intel_hex(bytes);
            break;
        case ImageFormat::txt:
            // Only this form shows which bytes were not seen; the other two carry the fill byte
            // there.
            text = hex_dump(bytes, seen);
            break;
    }
    // Opened only after decoding has succeeded, so a capture that cannot be read leaves OUT alone.
    OutputFile out;
    if (!out.open(out_path, error)) return file_error(error);
    // The result is kept, not acted on at once, so that close runs after a short write too.
    const bool whole = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    // A failed write has marked the stream: close drops the file and names the reason.
    if (!out.close(true, error) || !whole) return file_error(error);

    if (!args.has("--diff")) return EXIT_OK;
    const std::string dump_path = args.get("--diff");
    std::vector<uint8_t> dump;
    // Passing the image's size ensures that dump[a] exists for each a below.
    if (!read_dump(dump_path, bytes.size(), dump, error)) return file_error(error);
    size_t differ = 0, untouched = 0;
    for (size_t a = 0; a < bytes.size(); ++a) {
        // An unseen byte holds only the fill, which says nothing about the chip, so it is counted
        // apart and cannot make the comparison fail.
        if (!seen[a]) {
            ++untouched;
            continue;
        }
        if (bytes[a] == dump[a]) continue;
        ++differ;
        std::printf("%04zX: traffic %02X, dump %02X\n", a, bytes[a], dump[a]);
    }
    std::printf("%s, %zu not touched by the traffic\n",
                core::count_text(differ, "byte differs", "bytes differ").c_str(), untouched);
    // Untouched bytes do not affect the status: a capture that showed few bytes, all of them equal
    // to the dump's, still returns EXIT_OK.
    return differ != 0 ? EXIT_DIFFERS : EXIT_OK;
}

}  // namespace tools
