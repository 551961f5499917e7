#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "core/sample_scan.h"
#include "platform/printable_text.h"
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
    {"--wires", "NAME,...", "the same as --channels; NAME[N] is bit N of a VCD's bus"},
};

constexpr uint64_t NONE = UINT64_MAX;

// What info counts, in constant memory, in one pass over the samples: they
// are taken 64 at a time, and only a block with a change is made into bit
// planes (of the channels that have changed so far), in the pass that finds
// it; a quiet stretch costs a compare a block. Each channel that changes in
// a batch of blocks is then followed through the blocks that changed on its
// own, its state in registers: the edges and the rising ones are bits
// counted, the high samples too, and a run is measured only where it could
// be shorter than the shortest so far. A channel that holds its level
// through a batch costs one addition.
struct CaptureStats {
    struct Channel {
        uint64_t edges = 0, rising = 0;
        uint64_t high_samples = 0;
        // The shortest whole low [0] and high [1] run: one that began at an edge.
        uint64_t shortest[2] = {UINT64_MAX, UINT64_MAX};
        uint64_t run_start = 0;  // the last edge
        uint64_t first_change = NONE;
    };
    Channel channels[8];
    uint64_t samples = 0;
    uint8_t previous = 0;  // the last sample so far
    uint8_t planned = 0;   // the channels whose planes are made: all that have changed

    void add(const uint8_t* s, size_t count) {
        if (count == 0) return;
        if (samples == 0) previous = s[0];
        constexpr size_t BATCH = 64;  // blocks a call of changed_blocks
        uint32_t changed[BATCH];
        uint64_t planes[8 * BATCH];
        size_t at = 0;
        while (count - at >= core::CHANGE_BLOCK) {
            const size_t blocks = std::min((count - at) / core::CHANGE_BLOCK, BATCH);
            uint8_t differ = 0;
            size_t n = core::changed_blocks(s + at, previous, blocks, 0xFF, planned, changed,
                                            planes, differ);
            if ((differ & ~planned) != 0) {
                // A channel changes for the first time: its planes from here
                // on, this batch made again with them.
                planned |= differ;
                n = core::changed_blocks(s + at, previous, blocks, 0xFF, planned, changed, planes,
                                         differ);
            }
            const size_t taken = blocks * core::CHANGE_BLOCK;
            follow_all(differ, planned, planes, changed, n, samples + at, taken, ~uint64_t{0});
            previous = s[at + taken - 1];
            at += taken;
        }
        if (at < count) {
            // The last part of a call is a block of its own, its bits from
            // `taken` on clear.
            const size_t taken = count - at;
            unsigned differ = s[at] ^ previous;
            for (size_t i = at + 1; i < count; ++i) differ |= s[i] ^ s[i - 1];
            const uint8_t active = static_cast<uint8_t>(differ);
            if (active != 0) {
                core::bit_planes_part(s + at, taken, active, planes);
                changed[0] = 0;
            }
            follow_all(active, active, planes, changed, active != 0 ? 1 : 0, samples + at, taken,
                       (uint64_t{1} << taken) - 1);
            previous = s[count - 1];
        }
        samples += count;
    }

    // The `taken` samples from sample `start`, of which the `n` blocks
    // `changed` have the planes of the channels `planned`, `active` the
    // channels that change in them.
    void follow_all(uint8_t active, uint8_t planned_here, const uint64_t* planes,
                    const uint32_t* changed, size_t n, uint64_t start, size_t taken,
                    uint64_t valid) {
        for (unsigned m = previous & ~active & 0xFFu; m != 0; m &= m - 1)
            channels[std::countr_zero(m)].high_samples += taken;
        const size_t per_block = static_cast<size_t>(std::popcount(planned_here));
        // Where every block changed (a busy capture), they are taken in turn.
        const bool every_block = n * core::CHANGE_BLOCK == taken;
        for (unsigned m = active; m != 0; m &= m - 1) {
            const unsigned c = static_cast<unsigned>(std::countr_zero(m));
            const size_t i = static_cast<size_t>(std::popcount(planned_here & ((1u << c) - 1)));
            const uint64_t level = (previous >> c) & 1u;
            if (every_block)
                follow<true>(channels[c], level, planes + i, per_block, changed, n, start,
                             start + taken, valid);
            else
                follow<false>(channels[c], level, planes + i, per_block, changed, n, start,
                              start + taken, valid);
        }
    }

    // One channel through the `n` blocks `changed` of those from sample
    // `start` to `end` (EVERY_BLOCK: all of them), their planes `stride`
    // words apart, at `level` before them (and through the quiet blocks
    // between them); `valid` the samples of each block there are.
    template <bool EVERY_BLOCK>
    static void follow(Channel& ch, uint64_t level, const uint64_t* planes, size_t stride,
                       const uint32_t* changed, size_t n, uint64_t start, uint64_t end,
                       uint64_t valid) {
        uint64_t edges = ch.edges, rising = ch.rising, high = ch.high_samples;
        uint64_t run_start = ch.run_start;
        uint64_t shortest_low = ch.shortest[0], shortest_high = ch.shortest[1];
        uint64_t counted = start;  // the high samples counted up to here
        for (size_t j = 0; j < n; ++j) {
            const uint64_t base =
                start + (EVERY_BLOCK ? j : size_t{changed[j]}) * core::CHANGE_BLOCK;
            const uint64_t plane = planes[j * stride];
            if (!EVERY_BLOCK) {
                // The quiet blocks before it held the level.
                high += (base - counted) & (0 - level);
                counted = base + core::CHANGE_BLOCK;
            }
            const uint64_t e = (plane ^ (plane << 1 | level)) & valid;
            level = plane >> 63;
            high += core::count_bits(plane);
            if (e == 0) continue;
            const unsigned first = static_cast<unsigned>(std::countr_zero(e));
            const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(e));
            if (edges == 0) {
                ch.first_change = base + first;
            } else {
                // The run that ended at the block's first edge began at an
                // edge before it, at the level the edge leaves.
                const uint64_t length = base + first - run_start;
                if (((plane >> first) & 1) == 0)
                    shortest_high = std::min(shortest_high, length);
                else
                    shortest_low = std::min(shortest_low, length);
            }
            const unsigned in_block = core::count_bits(e);
            edges += in_block;
            rising += core::count_bits(e & plane);
            run_start = base + last;
            if (in_block > 1 && (shortest_low > 1 || shortest_high > 1))
                runs_within(plane, e, last, in_block, shortest_low, shortest_high);
        }
        if (!EVERY_BLOCK && end > counted) high += (end - counted) & (0 - level);
        ch.edges = edges;
        ch.rising = rising;
        ch.high_samples = high;
        ch.run_start = run_start;
        ch.shortest[0] = shortest_low;
        ch.shortest[1] = shortest_high;
    }

    // The runs between the `count` (two or more) edges `e` of a block (in
    // `plane`, its last edge at `last`), where shorter than the shortest so
    // far (in line: the shortest stay in registers). A run of level h from an edge at p is k
    // samples long where the next edge is at p + k, so either each edge's distance to the next is
    // taken, or the least k with an edge of level h at p and one at p + k
    // is searched for among the k below the shortest: whichever takes fewer
    // steps.
    [[gnu::always_inline]] static void runs_within(uint64_t plane, uint64_t e, unsigned last,
                                                   unsigned count, uint64_t& shortest_low,
                                                   uint64_t& shortest_high) {
        const uint64_t limit_low = std::min<uint64_t>(shortest_low, 64);
        const uint64_t limit_high = std::min<uint64_t>(shortest_high, 64);
        if (count - 1 <= limit_low + limit_high - 2) {
            uint64_t m = e;
            unsigned p = static_cast<unsigned>(std::countr_zero(m));
            for (m &= m - 1; m != 0; m &= m - 1) {
                const unsigned q = static_cast<unsigned>(std::countr_zero(m));
                if (((plane >> p) & 1) != 0)
                    shortest_high = std::min<uint64_t>(shortest_high, q - p);
                else
                    shortest_low = std::min<uint64_t>(shortest_low, q - p);
                p = q;
            }
            return;
        }
        // Whether a run shorter than the shortest begins at an edge of each
        // level, in a few steps for all edges at once; the length found only
        // where one does (seldom, once the shortest is known).
        const uint64_t starts = e & ~(uint64_t{1} << last);
        const auto search = [e](uint64_t from, uint64_t limit, uint64_t& shortest) {
            if (from == 0 || limit <= 1 || (from & within(e, limit - 1)) == 0) return;
            for (unsigned k = 1; k < limit; ++k) {
                if ((from & (e >> k)) != 0) {
                    shortest = k;
                    return;
                }
            }
        };
        search(starts & ~plane, limit_low, shortest_low);
        search(starts & plane, limit_high, shortest_high);
    }

    // The places that have a bit of `e` 1 to `n` (at least 1) places above them.
    static uint64_t within(uint64_t e, uint64_t n) {
        uint64_t near = e >> 1;
        uint64_t covered = 1;
        for (; covered * 2 <= n; covered *= 2) near |= near >> covered;
        if (covered < n) near |= near >> (n - covered);
        return near;
    }

    // The first change of any channel, and the last (0 without one).
    uint64_t first_change() const {
        uint64_t first = NONE;
        for (const Channel& ch : channels) first = std::min(first, ch.first_change);
        return first;
    }
    uint64_t last_change() const {
        uint64_t last = 0;
        for (const Channel& ch : channels)
            if (ch.edges != 0) last = std::max(last, ch.run_start);
        return last;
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
                static_cast<unsigned long long>(stats.last_change()),
                sample_text(stats.first_change()).c_str());
    if (rate != 0) std::printf("rate: %s\n", core::rate_text(rate).c_str());
    std::vector<std::string> names = info.channel_names;
    if (format == core::CaptureFormat::raw) names = {"A", "B", "C", "D"};
    for (size_t c = 0; c < names.size() && c < 8; ++c) {
        const auto shortest = [](uint64_t v) {
            return v == UINT64_MAX ? std::string("-") : std::to_string(v);
        };
        std::printf("%s: %llu edges, first change %s, shortest high %s, shortest low %s",
                    platform::printable_text(names[c]).c_str(),
                    static_cast<unsigned long long>(ch[c].edges),
                    sample_text(ch[c].first_change).c_str(), shortest(ch[c].shortest[1]).c_str(),
                    shortest(ch[c].shortest[0]).c_str());
        if (rate != 0 && n != 0) {
            const double seconds = static_cast<double>(n) / static_cast<double>(rate);
            std::printf(", %.6g Hz, duty %.1f %%", static_cast<double>(ch[c].rising) / seconds,
                        100.0 * static_cast<double>(ch[c].high_samples) / static_cast<double>(n));
        }
        std::printf("\n");
    }
    return EXIT_OK;
}

}  // namespace tools
