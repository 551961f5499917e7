/*
 * Turns the transfers and words that SpiFramer finds into events, and turns those events into the
 * lines of the text log. Samples go from the decoder's scan() into the framer, which calls back
 * select(), word() and deselect(); these build events for the sink. When the sink is the log
 * writer of this protocol, a pointer to it lets words skip event building altogether. begin() has
 * to run before samples arrive, because it settles the options and sets up the framer, and
 * on_finish() reports whatever the end of the capture left open. The table at the end binds the
 * decoder, its log and its options to the name spi.
 */
#include "decode/spi.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "decode/protocol_options.h"
#include "platform/text.h"

namespace decode {

namespace {

// The width a word line is fitted to: the two letters MO or MI, then a space and the digits for
// each word.
constexpr unsigned LINE_CHARACTERS = 28;
constexpr char HEX[] = "0123456789ABCDEF";

// A byte's two hex digits, from a table.
constexpr auto BYTE_HEX = [] {
    // Filled at compile time, so that writing an 8-bit word is a two-byte copy. Entry 0x9F, for
    // example, holds '9' and 'F'.
    std::array<std::array<char, 2>, 256> t{};
    for (unsigned v = 0; v < 256; ++v) t[v] = {HEX[v >> 4], HEX[v & 0xF]};
    return t;
}();

const char* cs_text(SpiCs cs) {
    return cs == SpiCs::high ? "CS high" : cs == SpiCs::none ? "no CS" : "CS low";
}

}  // namespace

// Replaces out-of-range values without a message; begin() does the telling. Applying it twice
// changes nothing, so the log writer and the decoder can each call it on the same raw options and
// agree.
SpiOptions checked(const SpiOptions& options) {
    SpiOptions o = options;
    if (o.mode > 3) o.mode = 0;
    if (o.bits < 4 || o.bits > 32) o.bits = 8;
    return o;
}

// The events as the log's lines: the words held until a pair of lines is
// full or the transfer ends.
class SpiLogWriter final : public EventSink {
  public:
    // The writer is built before the decoder's begin() has corrected its own options, so it
    // corrects its copy here. Otherwise a bits value of 0 would give no digits at all.
    SpiLogWriter(LogSink& log, const SpiOptions& options) : log_(log), options_(checked(options)) {
        // Rounded up to whole hex digits: 8 bits give 2 digits, 9 bits give 3.
        digits_ = (options_.bits + 3u) / 4u;
        // Words of 8 bits give 26 / 3 = 8 a line, 16 bits give 26 / 5 = 5, and 32 bits give 26 / 9
        // = 2. Words of 4 bits would give 13, which the next line cuts to the size of the two
        // arrays.
        per_line_ = (LINE_CHARACTERS - 2) / (digits_ + 1);
        if (per_line_ > SpiDecoder::MAX_PER_LINE) per_line_ = SpiDecoder::MAX_PER_LINE;
    }

    void begin() override {
        log_.event_at(LogSink::NO_SAMPLE);
        log_.write(";SPI decoder\n");
    }
    void info(std::string_view text) override {
        log_.event_at(LogSink::NO_SAMPLE);
        log_.write(text);
    }
    // Relies on the order of events: a MOSI word comes before its MISO word, and only the MISO one
    // advances the count. A MOSI event alone would be overwritten by the next.
    void event(const Event& e) override {
        switch (e.kind) {
            case EventKind::word:
                if (e.direction == Direction::mosi) {
                    if (pending_ == 0) line_at_ = e.start;
                    mosi_[pending_] = static_cast<uint32_t>(e.value);
                } else {
                    miso_[pending_] = static_cast<uint32_t>(e.value);
                    held();
                }
                return;
            case EventKind::select:
                log_.event_at(e.start);
                log_.write("CS on\n");
                in_transfer_ = true;
                words_ = 0;
                return;
            case EventKind::warning:
                log_.event_at(e.start);
                // Inside a transfer a warning is an indented line under "CS on"; outside it
                // becomes a remark starting with a semicolon.
                log_.write(in_transfer_ ? " " : "; ");
                log_.write(e.text);
                log_.write("\n");
                return;
            case EventKind::cut_word:
                if (e.direction == Direction::miso) return;  // one line for both
                // The whole words held come earlier in time than the cut one, so their lines have
                // to go out first.
                flush();
                log_.event_at(e.start);
                log_printf(log_, options_.cs == SpiCs::none ? " rest %u bits\n" : " cut %u bits\n",
                           e.value_bits);
                return;
            case EventKind::transfer: {
                // The last, partly filled pair of lines has to precede the line that closes the
                // transfer.
                flush();
                log_.event_at(e.end);
                // A line a transfer: no printf.
                char text[48];
                const std::string_view head = e.cut ? "CS on at the end, " : "CS off, ";
                head.copy(text, head.size());
                // The longer head is 18 characters and a 64-bit count has at most 20 digits, so
                // the number ends by position 38, below the limit of 40; the longer tail adds 7,
                // giving 45 of 48.
                char* at = std::to_chars(text + head.size(), text + 40, words_).ptr;
                const std::string_view tail = words_ == 1 ? " word\n" : " words\n";
                tail.copy(at, tail.size());
                log_.write(std::string_view(text, static_cast<size_t>(at - text) + tail.size()));
                in_transfer_ = false;
                return;
            }
            default:
                return;
        }
    }
    // Without a CS line no transfer event comes to flush the last words, so they are written here
    // before the log itself is flushed.
    void finish() override {
        flush();
        log_.flush();
    }

    // A word both ways, as its two events would give it: the decoder's
    // inner loop calls this rather than building them.
    void word_pair(uint32_t mosi, uint32_t miso, uint64_t start) {
        if (pending_ == 0) line_at_ = start;
        mosi_[pending_] = mosi;
        miso_[pending_] = miso;
        held();
    }

  private:
    // Counts a complete pair, both directions stored, and writes the lines as soon as they are
    // full. That keeps pending_ below per_line_ between calls, so the next store stays inside the
    // arrays.
    void held() {
        ++words_;
        if (++pending_ == per_line_) flush();
    }

    // The words held as their MO and MI lines, both at the first word's start.
    void flush() {
        if (pending_ == 0) return;
        // A line is at most 28 characters and a newline, so two take at most 58 of these 64.
        char text[2 * LINE_CHARACTERS + 8];
        char* at = text;
        // The same loop body writes both lines; which array is being walked decides between the
        // letters O and I.
        for (const uint32_t* values : {mosi_, miso_}) {
            *at++ = 'M';
            *at++ = values == mosi_ ? 'O' : 'I';
            // Words of 5 to 8 bits take the table; other widths are built digit by digit, highest
            // first.
            if (digits_ == 2) {
                for (unsigned i = 0; i < pending_; ++i) {
                    *at++ = ' ';
                    std::memcpy(at, BYTE_HEX[values[i] & 0xFF].data(), 2);
                    at += 2;
                }
            } else {
                for (unsigned i = 0; i < pending_; ++i) {
                    *at++ = ' ';
                    for (unsigned d = digits_; d-- > 0;) *at++ = HEX[(values[i] >> (4 * d)) & 0xF];
                }
            }
            *at++ = '\n';
        }
        log_.event_at(line_at_);
        log_.write(std::string_view(text, static_cast<size_t>(at - text)));
        pending_ = 0;
    }

    LogSink& log_;
    SpiOptions options_;
    unsigned digits_ = 2;
    unsigned per_line_ = 8;
    uint32_t mosi_[SpiDecoder::MAX_PER_LINE] = {};
    uint32_t miso_[SpiDecoder::MAX_PER_LINE] = {};
    unsigned pending_ = 0;
    uint64_t line_at_ = 0;  // the first word held starts here
    uint64_t words_ = 0;    // of the transfer
    bool in_transfer_ = false;
};

std::unique_ptr<EventSink> make_spi_log(LogSink& log, const SpiOptions& options) {
    return std::make_unique<SpiLogWriter>(log, options);
}

// The cast gives null for a sink other than the log writer, and null is what makes word() and
// emit_here() use the general path.
SpiDecoder::SpiDecoder(EventSink& out, const SpiOptions& options)
    : Decoder(out), options_(options), log_writer_(dynamic_cast<SpiLogWriter*>(&out)) {}

SpiDecoder::SpiDecoder(LogSink& log, const SpiOptions& options)
    : SpiDecoder(make_spi_log(log, options), options) {}

// The delegated constructor only needs a reference, so the writer stays owned by the parameter
// until adopt() takes it over; the sink is therefore alive throughout.
SpiDecoder::SpiDecoder(std::unique_ptr<EventSink> writer, const SpiOptions& options)
    : SpiDecoder(*writer, options) {
    adopt(std::move(writer));
}

void SpiDecoder::emit_here(const Event& e) {
    // The log's writer called as itself on a dense bus, not through the table.
    if (log_writer_ != nullptr)
        log_writer_->SpiLogWriter::event(e);
    else
        emit(e);
}

// The remarks print the options as given, so they must come before checked() replaces them. The
// framer is set up last, with the corrected values: mode 5, for example, is reported and then
// decoded as mode 0.
void SpiDecoder::begin() {
    char text[64];
    if (options_.mode > 3) {
        std::snprintf(text, sizeof text, "; mode %u? using 0\n", options_.mode);
        info(text);
    }
    if (options_.bits < 4 || options_.bits > 32) {
        std::snprintf(text, sizeof text, "; %u bits? using 8\n", options_.bits);
        info(text);
    }
    options_ = checked(options_);
    std::snprintf(text, sizeof text, "; mode %u, %u bits %s, %s\n", options_.mode, options_.bits,
                  options_.lsb_first ? "LSB first" : "MSB first", cs_text(options_.cs));
    info(text);
    framer_.setup(options_.mode, options_.lsb_first, options_.bits, options_.cs);
}

// A capture that begins with CS already active has no CS change to start its transfer, so one is
// started at sample 0. With no CS line there is no transfer to open.
void SpiDecoder::first_sample(uint8_t sample) {
    framer_.first_sample(sample);
    if (framer_.selected() && options_.cs != SpiCs::none) select(0, (sample & SpiFramer::SCK) != 0);
}

void SpiDecoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                      uint64_t first_index) {
    framer_.scan(samples, count, previous, first_index, *this);
}

void SpiDecoder::select(uint64_t at, bool sck_high) {
    ++transfers_;
    selected_at_ = at;
    Event e;
    e.start = e.end = at;
    e.kind = EventKind::select;
    e.row = EventRow::address;
    emit_here(e);
    const bool cpol = (options_.mode & 2) != 0;
    // CPOL is the idle level of SCK, so in mode 0 a high SCK at the moment of selection suggests
    // another mode. The flag limits the hint to one for the whole capture.
    if (!hinted_mode_ && sck_high != cpol) {
        hinted_mode_ = true;
        e.kind = EventKind::warning;
        e.row = EventRow::warnings;
        e.text = sck_high ? "SCK 1 at CS: mode?" : "SCK 0 at CS: mode?";
        emit_here(e);
    }
}

void SpiDecoder::word(const SpiWord& w) {
    // The writer needs just the two values and the start, so no event is built. The result must
    // match what event() does with the two events below.
    if (log_writer_ != nullptr) {
        log_writer_->word_pair(w.mosi, w.miso, w.start);
        return;
    }
    Event e;
    e.start = w.start;
    e.end = w.end;
    e.kind = EventKind::word;
    e.row = EventRow::data;
    e.direction = Direction::mosi;
    e.value = w.mosi;
    e.value_bits = options_.bits;
    emit_here(e);
    e.direction = Direction::miso;
    e.value = w.miso;
    emit_here(e);
}

namespace {

// A word cut short, MOSI's bits then MISO's.
template <class Emit>
void cut_words(Emit&& emit, uint64_t start, uint64_t end, unsigned bits, uint32_t mosi,
               uint32_t miso) {
    Event e;
    e.start = start;
    e.end = end;
    e.kind = EventKind::cut_word;
    e.row = EventRow::warnings;
    e.cut = true;
    // MOSI goes first because the log writes its one line from that event and drops the MISO one.
    e.direction = Direction::mosi;
    e.value = mosi;
    e.value_bits = static_cast<uint8_t>(bits);
    emit(e);
    e.direction = Direction::miso;
    e.value = miso;
    emit(e);
}

}  // namespace

// The cut word is reported before the transfer, which puts " cut 3 bits" ahead of "CS off" in the
// log.
void SpiDecoder::deselect(uint64_t at) {
    const auto out = [this](const Event& e) { emit_here(e); };
    if (framer_.cut_bits() != 0)
        cut_words(out, framer_.cut_at(), at, framer_.cut_bits(), framer_.cut_mosi(),
                  framer_.cut_miso());
    Event e;
    e.start = selected_at_;
    e.end = at;
    e.kind = EventKind::transfer;
    e.row = EventRow::address;
    emit_here(e);
}

void SpiDecoder::on_finish() {
    // With no samples the subtraction below would wrap round to a huge index.
    if (samples_seen() == 0) return;
    const uint64_t last = samples_seen() - 1;
    const auto out = [this](const Event& e) { emit_here(e); };
    // The framer may still hand over a last word here, so this has to come before the leftover
    // bits are looked at and before the transfer is closed.
    framer_.finish(last, *this);
    // Bits of a word still in progress are reported only if they belong to something: an open
    // transfer, or the continuous stream of a bus without CS.
    if (framer_.bit_count() != 0 && (framer_.selected() || options_.cs == SpiCs::none))
        cut_words(out, framer_.begun_at(), last, framer_.bit_count(), framer_.begun_mosi(),
                  framer_.begun_miso());
    if (options_.cs == SpiCs::none) return;
    if (framer_.selected()) {
        Event e;
        e.start = selected_at_;
        e.end = last;
        e.kind = EventKind::transfer;
        e.row = EventRow::address;
        e.cut = true;
        emit_here(e);
    }
    // Only at the end is it certain that no transfer came. Clocks without one suggest that the
    // chosen CS level is wrong.
    if (transfers_ == 0 && framer_.idle_clocks() != 0) {
        const std::string text = std::to_string(framer_.idle_clocks()) + " clocks, CS never on";
        Event e;
        e.start = e.end = last;
        e.kind = EventKind::warning;
        e.row = EventRow::warnings;
        e.text = text;
        emit_here(e);
    }
}

namespace {

using platform::operator""_cp866;

std::unique_ptr<Decoder> make_spi_events(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<SpiDecoder>(out, options.spi);
}

std::unique_ptr<EventSink> make_spi_log_writer(LogSink& log, const ProtocolOptions& options) {
    return make_spi_log(log, options.spi);
}

constexpr EventRow SPI_ROWS[] = {EventRow::data, EventRow::address, EventRow::warnings};

constexpr DialogChoice MODES[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}};
// The values are those of the lsb_first flag: 0 is most significant bit first, 1 least significant
// first.
constexpr DialogChoice ORDERS[] = {{"старший бит первым"_cp866, 0},
                                   {"младший бит первым"_cp866, 1}};
constexpr OptionWord CS_WORDS[] = {{"low", static_cast<uint64_t>(SpiCs::low)},
                                   {"high", static_cast<uint64_t>(SpiCs::high)},
                                   {"none", static_cast<uint64_t>(SpiCs::none)}};
constexpr DialogChoice CS_CHOICES[] = {{"низкий"_cp866, static_cast<uint64_t>(SpiCs::low)},
                                       {"высокий"_cp866, static_cast<uint64_t>(SpiCs::high)},
                                       {"нет"_cp866, static_cast<uint64_t>(SpiCs::none)}};

// The ranges for mode and bits are the ones checked() enforces, so a change to either has to be
// made in both places.
constexpr DecoderOption SPI_OPTIONS[] = {
    {.name = "mode",
     .type = OptionType::number,
     .help = "the mode, CPOL and CPHA (0)",
     .value_name = "0-3",
     .low = 0,
     .high = 3,
     .takes = "0, 1, 2 or 3",
     .field = option_field<&ProtocolOptions::spi, &SpiOptions::mode>(),
     .dialog = {.label = "Режим:"_cp866, .choices = MODES}},
    {.name = "lsb-first",
     .type = OptionType::flag,
     .help = "words least significant bit first",
     .field = option_field<&ProtocolOptions::spi, &SpiOptions::lsb_first>(),
     .dialog = {.label = "Порядок:"_cp866, .choices = ORDERS}},
    {.name = "bits",
     .type = OptionType::number,
     .help = "bits a word, 4-32 (8)",
     .low = 4,
     .high = 32,
     .takes = "4 to 32 bits a word",
     .field = option_field<&ProtocolOptions::spi, &SpiOptions::bits>(),
     .dialog = {.label = "Биты:"_cp866, .control = DialogControl::slider}},
    {.name = "cs",
     .type = OptionType::choice,
     .help = "the CS level that selects (low); none: no CS line",
     .words = CS_WORDS,
     .takes = "low, high or none (the level that selects)",
     .field = option_field<&ProtocolOptions::spi, &SpiOptions::cs>(),
     .dialog = {.label = "CS:", .choices = CS_CHOICES}},
};

constexpr Direction MATCH_DIRECTIONS[] = {Direction::mosi, Direction::miso};

// These are the five kinds the decoder above emits; a new kind would have to be added here as
// well.
constexpr EventKind MATCH_KINDS[] = {EventKind::select, EventKind::transfer, EventKind::word,
                                     EventKind::cut_word, EventKind::warning};

}  // namespace

// There are no addresses on a plain SPI bus, hence 0 address bits, and 32 value bits cover the
// widest word.
const DecoderTable SPI_TABLE = {
    .menu_name = "SPI",
    .short_name = "spi",
    .make_events = make_spi_events,
    .make_log = make_spi_log_writer,
    .lines = {"SCK", "MOSI", "MISO", "CS"},
    .memory_map = false,
    .event_rows = SPI_ROWS,
    .options = SPI_OPTIONS,
    .match = {.address_bits = 0,
              .value_bits = 32,
              .directions = MATCH_DIRECTIONS,
              .kinds = MATCH_KINDS},
};

}  // namespace decode
