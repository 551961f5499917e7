#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "core/sample_scan.h"
#include "tools/args.h"
#include "tools/capture_input.h"
#include "tools/commands.h"

namespace tools {

namespace {

constexpr OptionSpec INFO_OPTIONS[] = {
    {"--rate", "HZ",
     "the sample rate (the file's own): to sample a VCD or CSV at, and for the frequency and "
     "the duty cycle"},
    {"--from", "FORMAT", "IN's format (else by its content or extension)", format_names},
    {"--channels", "NAME,...", "the channels of IN to take, by name or number, in order"},
    {"--wires", "NAME,...", "the same as --channels"},
};

constexpr uint64_t NONE = UINT64_MAX;

// What info counts, in constant memory. The samples are taken 64 at a time
// as bit planes, so a busy line costs a few operations a block, not a step
// for each edge: the edges and the rising ones are bits counted, the high
// samples too, and a run is measured only where it could be shorter than the
// shortest so far.
struct CaptureStats {
    struct Channel {
        uint64_t edges = 0, rising = 0;
        uint64_t high_samples = 0;  // of the samples before counted_to
        uint64_t counted_to = 0;
        // The shortest whole low [0] and high [1] run: one that began at an edge.
        uint64_t shortest[2] = {UINT64_MAX, UINT64_MAX};
        uint64_t run_start = 0;  // the last edge
        uint64_t first_change = NONE;
    };
    Channel channels[8];
    uint64_t samples = 0;
    uint64_t last_change = 0;
    uint64_t first_change = NONE;
    uint8_t previous = 0;

    void add(const uint8_t* s, size_t count) {
        if (count == 0) return;
        if (samples == 0) previous = s[0];
        constexpr size_t BATCH = 64;  // blocks a call of bit_planes
        uint64_t planes[8 * BATCH];
        for (size_t at = 0; at < count;) {
            size_t blocks = (count - at) / core::CHANGE_BLOCK, taken = 0;
            blocks = blocks > BATCH ? BATCH : blocks;
            taken = blocks == 0 ? count - at : blocks * core::CHANGE_BLOCK;
            // Only the channels that change here are followed (a capture's
            // unused ones, or all in a quiet stretch, cost nothing).
            const uint8_t active =
                at == 0 ? static_cast<uint8_t>((s[0] ^ previous) | core::changed_channels(s, taken))
                        : core::changed_channels(s + at - 1, taken + 1);
            if (active != 0) {
                if (blocks == 0) {
                    core::bit_planes_part(s + at, taken, active, planes);
                    blocks = 1;
                } else {
                    core::bit_planes(s + at, blocks, active, planes);
                }
                const size_t per_block = static_cast<size_t>(std::popcount(active));
                for (size_t b = 0; b < blocks; ++b) {
                    const size_t in_block = taken < core::CHANGE_BLOCK ? taken : core::CHANGE_BLOCK;
                    block(active, planes + per_block * b, samples + at + b * core::CHANGE_BLOCK,
                          in_block);
                }
            }
            at += taken;
        }
        samples += count;
    }

    // The planes of the channels `active` of `n` samples (a whole block or
    // the last part) from `base`.
    void block(uint8_t active, const uint64_t* planes, uint64_t base, size_t n) {
        const uint64_t valid = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
        // Every channel's edges first, without branches: a busy line makes
        // which channels changed unforeseeable.
        uint64_t edges[8];
        uint64_t any = 0;
        unsigned changed = 0;
        unsigned i = 0;
        for (unsigned m = active; m != 0; m &= m - 1, ++i) {
            const unsigned c = static_cast<unsigned>(std::countr_zero(m));
            edges[i] = (planes[i] ^ (planes[i] << 1 | ((previous >> c) & 1u))) & valid;
            any |= edges[i];
            changed |= unsigned{edges[i] != 0} << i;
        }
        if (any == 0) return;
        first_change = std::min(first_change, base + static_cast<unsigned>(std::countr_zero(any)));
        last_change = base + 63 - static_cast<unsigned>(std::countl_zero(any));
        uint8_t channel_of[8] = {};
        i = 0;
        for (unsigned m = active; m != 0; m &= m - 1)
            channel_of[i++] = static_cast<uint8_t>(std::countr_zero(m));
        for (; changed != 0; changed &= changed - 1) {
            const unsigned p = static_cast<unsigned>(std::countr_zero(changed));
            const unsigned c = channel_of[p];
            const uint64_t plane = planes[p];
            Channel& ch = channels[c];
            // The samples since the channel's last block with an edge are
            // all at its level before this one.
            if (((previous >> c) & 1) != 0) ch.high_samples += base - ch.counted_to;
            ch.high_samples += core::count_bits(plane);
            ch.counted_to = base + n;
            runs(ch, plane, edges[p], base);
            ch.edges += core::count_bits(edges[p]);
            ch.rising += core::count_bits(edges[p] & plane);
            previous =
                static_cast<uint8_t>((previous & ~(1u << c)) | ((plane >> (n - 1)) & 1) << c);
        }
    }

    // The runs that the `edges` of a block (in `plane`) end, before they are counted.
    static void runs(Channel& ch, uint64_t plane, uint64_t edges, uint64_t base) {
        const unsigned first = static_cast<unsigned>(std::countr_zero(edges));
        if (ch.first_change == NONE) ch.first_change = base + first;
        const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(edges));
        // The run that ended at the block's first edge began at an edge before it.
        if (ch.edges != 0) {
            uint64_t& shortest = ch.shortest[((plane >> first) & 1) ^ 1];
            shortest = std::min(shortest, base + first - ch.run_start);
        }
        ch.run_start = base + last;
        // Within the block: a run of level h from an edge at p is k samples
        // long where the next edge is at p + k, so the shortest is the least k
        // with an edge of level h at p and one at p + k; only the k below
        // the shortest so far are tried.
        const uint64_t starts[2] = {edges & ~plane & ~(uint64_t{1} << last),
                                    edges & plane & ~(uint64_t{1} << last)};
        for (unsigned h = 0; h < 2; ++h) {
            if (starts[h] == 0) continue;
            const uint64_t limit = std::min<uint64_t>(ch.shortest[h], 64);
            for (unsigned k = 1; k < limit; ++k) {
                if ((starts[h] & (edges >> k)) != 0) {
                    ch.shortest[h] = k;
                    break;
                }
            }
        }
    }

    // With the samples since the channel's last block with an edge.
    uint64_t high_samples(int c) const {
        const Channel& ch = channels[c];
        return ch.high_samples + (((previous >> c) & 1) != 0 ? samples - ch.counted_to : 0);
    }
};

std::string sample_text(uint64_t v) {
    return v == NONE ? std::string("-") : std::to_string(v);
}

}  // namespace

const Usage INFO_USAGE = {
    "info", "IN", INFO_OPTIONS,
    "Prints the length, the recorded length (the last change), the first change and, per "
    "channel, the edges, its first change and the shortest high and low (in samples); with a "
    "rate also the frequency and the duty cycle."};

int info_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first, INFO_USAGE);
    if (args.help) return print_usage(INFO_USAGE);
    if (!args.error.empty()) return usage_error(INFO_USAGE, args.error);
    if (args.operands.size() != 1) return usage_error(INFO_USAGE, "info takes one IN");
    core::ReadOptions options;
    std::string error;
    core::CaptureFormat format;
    if (!read_options(args, options, error) || !input_format(args, args.operands[0], format, error))
        return usage_error(INFO_USAGE, error);
    CaptureStats stats;
    core::CaptureInfo info;
    const bool read = core::read_capture_stream(
        args.operands[0], format, options, info,
        [&stats](const uint8_t* s, size_t count) {
            stats.add(s, count);
            return true;
        },
        error);
    print_warnings(info);
    if (!read) return file_error(error);
    const uint64_t rate = options.rate_hz != 0 ? options.rate_hz : info.rate_hz;
    const uint64_t n = stats.samples;
    const CaptureStats::Channel* ch = stats.channels;
    std::printf("samples: %llu\nrecorded: %llu (the last change)\nfirst change: %s\n",
                static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(stats.last_change),
                sample_text(stats.first_change).c_str());
    if (rate != 0) std::printf("rate: %s\n", core::rate_text(rate).c_str());
    std::vector<std::string> names = info.channel_names;
    if (format == core::CaptureFormat::raw) names = {"A", "B", "C", "D"};
    for (size_t c = 0; c < names.size() && c < 8; ++c) {
        const auto shortest = [](uint64_t v) {
            return v == UINT64_MAX ? std::string("-") : std::to_string(v);
        };
        std::printf("%s: %llu edges, first change %s, shortest high %s, shortest low %s",
                    names[c].c_str(), static_cast<unsigned long long>(ch[c].edges),
                    sample_text(ch[c].first_change).c_str(), shortest(ch[c].shortest[1]).c_str(),
                    shortest(ch[c].shortest[0]).c_str());
        if (rate != 0 && n != 0) {
            const double seconds = static_cast<double>(n) / static_cast<double>(rate);
            std::printf(", %.6g Hz, duty %.1f %%", static_cast<double>(ch[c].rising) / seconds,
                        100.0 * static_cast<double>(stats.high_samples(static_cast<int>(c))) /
                            static_cast<double>(n));
        }
        std::printf("\n");
    }
    return EXIT_OK;
}

}  // namespace tools
