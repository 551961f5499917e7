#include "decode/spi.h"

namespace decode {

namespace {

constexpr unsigned LINE_CHARACTERS = 28;

const char* cs_text(SpiCs cs) {
    return cs == SpiCs::high ? "CS high" : cs == SpiCs::none ? "no CS" : "CS low";
}

}  // namespace

SpiDecoder::SpiDecoder(LogSink& log, const SpiOptions& options) : Decoder(log), options_(options) {}

void SpiDecoder::begin() {
    put(";SPI decoder\n");
    if (options_.mode > 3) {
        log_printf(log(), "; mode %u? using 0\n", options_.mode);
        options_.mode = 0;
    }
    if (options_.bits < 4 || options_.bits > 32) {
        log_printf(log(), "; %u bits? using 8\n", options_.bits);
        options_.bits = 8;
    }
    log_printf(log(), "; mode %u, %u bits %s, %s\n", options_.mode, options_.bits,
               options_.lsb_first ? "LSB first" : "MSB first", cs_text(options_.cs));
    framer_.setup(options_.mode, options_.lsb_first, options_.bits, options_.cs);
    digits_ = (options_.bits + 3) / 4;
    per_line_ = (LINE_CHARACTERS - 2) / (static_cast<unsigned>(digits_) + 1);
    if (per_line_ > MAX_PER_LINE) per_line_ = MAX_PER_LINE;
}

void SpiDecoder::first_sample(uint8_t sample) {
    framer_.first_sample(sample);
    if (framer_.selected && options_.cs != SpiCs::none) transfer_begins(sample);
}

void SpiDecoder::on_change(uint8_t previous, uint8_t current, uint64_t index) {
    const uint8_t events = framer_.step(previous, current, index);
    if (events == 0) return;
    if (events & SpiFramer::SELECT) transfer_begins(current);
    if (events & SpiFramer::WORD) word(framer_.word_mosi, framer_.word_miso, framer_.word_at);
    if (events & SpiFramer::DESELECT) transfer_ends(index);
}

void SpiDecoder::transfer_begins(uint8_t sample) {
    put("CS on\n");
    ++transfers_;
    words_ = 0;
    pending_ = 0;
    const bool cpol = (options_.mode & 2) != 0;
    if (!hinted_mode_ && ((sample & SpiFramer::SCK) != 0) != cpol) {
        log_printf(log(), " SCK %u at CS: mode?\n", cpol ? 0 : 1);
        hinted_mode_ = true;
    }
}

void SpiDecoder::word(uint32_t mosi, uint32_t miso, uint64_t at) {
    if (pending_ == 0) line_at_ = at;
    mosi_[pending_] = mosi;
    miso_[pending_] = miso;
    ++words_;
    if (++pending_ == per_line_) flush();
}

void SpiDecoder::flush() {
    if (pending_ == 0) return;
    // Both lines at the first bit of their first word, whenever they are written.
    starts_at(line_at_);
    put("MO");
    for (unsigned i = 0; i < pending_; ++i) log_printf(log(), " %0*X", digits_, mosi_[i]);
    put("\nMI");
    for (unsigned i = 0; i < pending_; ++i) log_printf(log(), " %0*X", digits_, miso_[i]);
    put("\n");
    pending_ = 0;
}

void SpiDecoder::transfer_ends(uint64_t index) {
    flush();
    if (framer_.cut_bits != 0) {
        starts_at(framer_.cut_at);
        log_printf(log(), " cut %u bits\n", framer_.cut_bits);
    }
    starts_at(index);
    log_printf(log(), "CS off, %llu word%s\n", static_cast<unsigned long long>(words_),
               words_ == 1 ? "" : "s");
}

void SpiDecoder::on_finish() {
    // What the end of the capture reports is at its last sample; a word it
    // cut, at that word's first bit.
    const uint64_t end = log().event_sample();
    flush();
    if (framer_.bit_count != 0) starts_at(framer_.begun_at);
    if (options_.cs == SpiCs::none) {
        if (framer_.bit_count != 0) log_printf(log(), " rest %u bits\n", framer_.bit_count);
        return;
    }
    if (framer_.selected) {
        if (framer_.bit_count != 0) log_printf(log(), " cut %u bits\n", framer_.bit_count);
        starts_at(end);
        log_printf(log(), "CS on at the end, %llu word%s\n",
                   static_cast<unsigned long long>(words_), words_ == 1 ? "" : "s");
    }
    starts_at(end);
    if (transfers_ == 0 && framer_.idle_clocks != 0)
        log_printf(log(), "; %llu clocks, CS never on\n",
                   static_cast<unsigned long long>(framer_.idle_clocks));
}

}  // namespace decode
