#pragma once
// "UART": asynchronous serial frames. A = RX; B = TX, decoded as a second
// direction once it changes at all. Each frame is a start bit, 5-9 data bits
// least significant first, an optional parity bit and 1, 1.5 or 2 stop bits,
// each bit taken in its middle from the start bit's falling edge on. The
// line idles at mark (high; low with `invert`).
//
// The events (decode/event.h), direction rx for line A and tx for line B:
//   frame            row data: a frame, its data bits in `value` (`value_bits`
//                    the data bits)
//   parity_error     row warnings: a frame with a bad parity bit, its value
//   framing_error    row warnings: a frame with a stop bit at space, its value
//                    (a frame with both gives both, parity_error first)
//   break_condition  row warnings: space from the start bit through the stop
//                    bits, once however long the line stays there
//   warning          row warnings: "pulse 0.31 bit: baud?", a pulse shorter
//                    than half a bit at the baud asked for (once a line),
//                    from its first sample to its last
//   frame, cut       row data: a frame the end of the capture cut before its
//                    last bit was taken, the data bits it had in `value`,
//                    text "cut 4 bits" (the bits taken, the start bit with
//                    them)
// A frame's event starts at its start bit's falling edge (the first sample at
// space) and ends at the end of its last stop bit: the sample before the
// next bit time would begin, start + ceil(bits * samples a bit) - 1, bits
// the frame's start, data, parity and stop bits (1.5 for one and a half).
// One whose stop bit was taken but whose end lies past the capture's ends at
// the capture's last sample, marked cut, its value whole and its text empty.
// Events come in the order of their starts, both lines merged (a line
// before B where two start at one sample).
//
// The log (UartLog):
//   ;UART decoder
//   ; 19200 baud 8N1
//   RX 80 81 82 83 84 85 86 87   a run of frames, eight a line
//   TX 41 54 0D                  the other direction
//   RX 44 framing error          a stop bit at space
//   RX 45 parity error
//   RX break                     the line at space for a whole frame and more
//   RX pulse 0.31 bit: baud?     a pulse far shorter than a bit (once a line)
//   RX cut 3 bits                a frame the end of the capture cut short
//
// A run of frames goes on one line while each starts within two frames' time
// of the one before. A line is called by the capture's name for it where it
// has one (`line_names`: "tx 80 81 82" for a channel named tx), as many
// values a line as fit beside the name in 28 characters. With baud 0 (auto) or no sample rate
// known, the bit time comes from the shortest pulses of the first edges ("; auto 19231 baud 8N1",
// or "; auto 26.04 samples a bit 8N1" without a rate): those edges are held
// back, a bounded number, and decoded once the bit time is known.
//
// The log keeps the order in which the decoder has always known its lines: a
// frame at its last stop bit's middle, a short pulse at the edge that ends
// it, the frames the end cut last (RX first). So a pulse inside a frame comes
// before the frame's value there, though the frame's event starts first.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "decode/decoder_table.h"

namespace decode {

enum class UartParity : uint8_t { none, odd, even, mark, space };
enum class UartStop : uint8_t { one, one_and_half, two };

struct UartOptions {
    uint32_t baud = 0;      // 0: from the shortest pulses
    uint8_t data_bits = 8;  // 5-9
    UartParity parity = UartParity::none;
    UartStop stop = UartStop::one;
    bool invert = false;          // the line idles low
    uint64_t sample_rate_hz = 0;  // 0: unknown (then the baud comes from the pulses)
    // The capture's names of lines A and B (a .sr's or VCD's channels): the
    // log calls each line by its name where it has one, else RX and TX.
    std::string line_names[2];
};

// The frame's timing both the decoder and its log work by, from the options
// and the samples a bit.
struct UartTiming {
    uint8_t data_bits = 8;    // 5-9 (what the options asked, or 8)
    unsigned frame_bits = 0;  // start, data, parity
    unsigned stop_count = 1;  // the stop bits taken: 1 or 2 (1.5 takes two)
    double samples_per_bit = 0;
    double frame_samples = 0;  // a frame with its stop bits
    // Where each bit is taken, from the start bit's fall: start, data,
    // parity, stops.
    uint64_t point[16] = {};
    uint64_t last_point = 0;  // the last stop bit's
    uint64_t length = 1;      // a frame's samples: its event's end is start + length - 1

    UartTiming() = default;
    UartTiming(const UartOptions& options, double samples_per_bit);
    // The data bits asked for, or 8 where they are out of range.
    static uint8_t data_bits_of(const UartOptions& options);
};

// The text log of the UART events: the lines above, byte for byte. It groups
// frames into runs by the bit time the decoder found, which the decoder tells
// its sink (bit_time), through a tee too. Events come in the order of their starts; the log
// holds a frame back until no short pulse can come before it in its order.
class UartLog final : public EventSink {
  public:
    UartLog(LogSink& log, const UartOptions& options);
    ~UartLog() override;

    // The samples a bit the frames are decoded by.
    void bit_time(double samples_per_bit) override;

    void begin() override;
    void event(const Event& e) override;
    void info(std::string_view text) override;
    void finish() override;

    // The decoder's own path, its events in any order of their starts: an
    // event held until its place is known, and every event held whose place
    // is before `before` written (the decoder knows none still to come is).
    void hold(const Event& e);
    // A frame, a parity or framing error or a break (`value` 0), as hold()
    // has it of its event.
    void hold_frame(unsigned dir, EventKind kind, uint64_t start, uint32_t value);
    void write_held(uint64_t before);

  private:
    struct Held;
    void set_widths();
    void insert(const Held& h);
    void write(const Held& h);
    std::string_view text_of(const Held& h) const;
    void write_value(unsigned dir, uint32_t value, uint64_t start);
    void write_line(unsigned dir, std::string_view text, uint64_t start);
    void write_parity();
    void close_line();

    LogSink& log_;
    UartOptions options_;
    UartTiming timing_;
    std::string label_[2];            // what the log calls each line
    char label_text_[2][24] = {};     // the same, padded for a copy of fixed size
    std::vector<Held> held_;          // in the order of their places from held_head_ on
    std::vector<std::string> texts_;  // of those held
    size_t held_head_ = 0;
    unsigned digits_ = 2;            // of a value
    unsigned per_line_[2] = {1, 1};  // values a line
    int open_dir_ = -1;              // the direction whose line is open
    unsigned open_count_ = 0;
    bool has_frame_[2] = {false, false};
    uint64_t frame_point_[2] = {0, 0};  // the last frame's last stop bit
    // A parity error written once the event after it shows whether its
    // frame's stop bit was bad too.
    bool parity_pending_ = false;
    unsigned parity_dir_ = 0;
    uint64_t parity_start_ = 0, parity_value_ = 0;
};

class UartDecoder final : public Decoder {
  public:
    // Events into `out`; a UartLog there is told the bit time.
    explicit UartDecoder(EventSink& out, const UartOptions& options = {});
    // The log into `log` (a UartLog of its own).
    explicit UartDecoder(LogSink& log, const UartOptions& options = {});
    ~UartDecoder() override;

    // Samples a bit as the decoder uses it; 0 while not known yet.
    double samples_per_bit() const { return timing_.samples_per_bit; }

    // Edges held back while the bit time is being found.
    static constexpr size_t AUTO_EDGES = 512;

  protected:
    void begin() override;
    void first_sample(uint8_t sample) override;
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override;
    void scan(const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) override;
    void on_finish() override;

  private:
    UartDecoder(std::unique_ptr<UartLog> log, const UartOptions& options);

    enum class State : uint8_t {
        wait_mark,  // the line at space: a start bit needs it to rise first
        idle,       // at mark, waiting for the start bit's fall
        frame,      // inside a frame
    };
    struct Rx {
        State state = State::wait_mark;
        bool level = true;         // mark
        bool seen_change = false;  // B is decoded once it has changed
        bool hinted = false;       // "pulse ... baud?" said
        uint64_t last_edge = 0;
        uint64_t start = 0;       // the start bit's fall
        uint64_t next_point = 0;  // where the next bit is taken
        uint64_t from = 0;  // the first sample whose edge can start a frame (or end wait_mark)
        unsigned bit = 0;   // the next bit: 0 start, 1..n data, then parity, then stops
        uint32_t bits = 0;  // those taken, bit b the level of bit b (1: mark)
    };
    struct Edge {
        uint64_t index;
        uint8_t sample;
    };
    // An event kept until every event that starts before it is out.
    struct Pending {
        Event event;  // its text in `text`
        uint8_t text_size = 0;
        char text[31];
    };

    void setup_bit_time(double samples_per_bit);
    bool find_bit_time();
    size_t scan_held(const uint8_t* samples, size_t count, uint8_t previous, uint64_t first_index);
    void scan_blocks(const uint8_t* samples, size_t count, uint8_t previous, uint64_t first_index);
    void line_block(unsigned dir, uint64_t plane, uint64_t base, unsigned count);
    void line_changes(unsigned dir, uint64_t mark, uint64_t edges, uint64_t base, unsigned count);
    bool may_be_short(const Rx& rx, uint64_t edges, uint64_t base) const;
    void run_edge(uint8_t previous, uint8_t current, uint64_t index);
    void take_points(unsigned dir, uint64_t before);
    void take_point(unsigned dir, bool level);
    void line_edge(unsigned dir, bool level, uint64_t index);
    void line_pulse(unsigned dir, uint64_t index);
    void start_frame(unsigned dir, uint64_t index);
    void frame_done(unsigned dir);
    void push(const Event& e, std::string_view text = {});
    void release(uint64_t now);
    void release_all(uint64_t last);
    void send(Pending& p);
    bool hint_possible(const Rx& rx) const { return !auto_ && !rx.hinted && rx.seen_change; }
    void send_ready(uint64_t now) {
        if (log_ != nullptr ||
            (pending_head_ < pending_.size() && pending_[pending_head_].event.end < now))
            release(now);
    }

    UartOptions options_;
    UartLog* log_ = nullptr;  // the sink, where it is a UartLog
    UartTiming timing_;
    uint64_t short_pulse_ = 0;   // a pulse of fewer samples is shorter than half a bit
    unsigned frame_points_ = 0;  // the bits a frame takes, its stop bits with them
    Rx rx_[2];
    bool auto_ = false;
    bool decoding_ = false;  // the bit time is known
    uint8_t first_ = 0;
    std::vector<Edge> held_;
    std::vector<Pending> pending_;  // in the order of their starts
    size_t pending_head_ = 0;       // the first not sent
};

// The protocol table's row of the UART (uart), with its options baud, bits,
// parity, stop and invert (uart_table.cpp).
extern const DecoderTable UART_TABLE;

}  // namespace decode
