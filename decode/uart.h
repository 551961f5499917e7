#pragma once
// "UART": asynchronous serial frames. A = RX; B = TX, decoded as a second
// direction once it changes at all. Each frame is a start bit, 5-9 data bits
// least significant first, an optional parity bit and 1, 1.5 or 2 stop bits,
// each bit taken in its middle from the start bit's falling edge on. The
// line idles at mark (high; low with `invert`).
//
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
#include <cstdint>
#include <string>
#include <vector>

#include "decode/decoder.h"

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

class UartDecoder final : public Decoder {
  public:
    explicit UartDecoder(LogSink& log, const UartOptions& options = {});

    // Samples a bit as the decoder uses it; 0 while not known yet.
    double samples_per_bit() const { return samples_per_bit_; }

    // Edges held back while the bit time is being found.
    static constexpr size_t AUTO_EDGES = 512;

  protected:
    void begin() override;
    void first_sample(uint8_t sample) override;
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override;
    void on_finish() override;

  private:
    enum class State : uint8_t {
        wait_mark,  // the line at space: a start bit needs it to rise first
        idle,       // at mark, waiting for the start bit's fall
        frame,      // inside a frame
    };
    struct Rx {
        State state = State::wait_mark;
        bool level = true;         // mark
        bool seen_change = false;  // B is decoded once it has changed
        bool hinted = false;       // "pulse ... baud?" written
        uint64_t last_edge = 0;
        uint64_t start = 0;       // the start bit's fall
        uint64_t next_point = 0;  // where the next bit is taken
        uint64_t frame_end = 0;   // where the last frame's stop bit was taken
        bool has_frame = false;
        unsigned bit = 0;  // the next bit: 0 start, 1..n data, then parity, then stops
        uint16_t data = 0;
        bool parity_bit = false;
        bool stop_bad = false;
    };
    struct Edge {
        uint64_t index;
        uint8_t sample;
    };

    void setup_bit_time(double samples_per_bit);
    bool find_bit_time();
    void run_edge(uint8_t previous, uint8_t current, uint64_t index);
    void advance_to(uint64_t index);
    void take_point(unsigned dir);
    void line_edge(unsigned dir, bool level, uint64_t index);
    void frame_done(unsigned dir);
    void emit_value(unsigned dir, uint16_t value, uint64_t start);
    void emit_event(unsigned dir, const char* text, uint64_t start);
    void close_line();
    uint64_t point_of(const Rx& rx, unsigned bit) const;

    UartOptions options_;
    double samples_per_bit_ = 0;
    unsigned parity_bits_ = 0;
    unsigned frame_bits_ = 0;         // start, data, parity
    double stop_points_[2] = {0, 0};  // the stop bits' middles, in bits from the start
    unsigned stop_count_ = 1;
    double frame_samples_ = 0;
    Rx rx_[2];
    bool auto_ = false;
    bool decoding_ = false;  // the bit time is known
    uint8_t first_ = 0;
    std::vector<Edge> held_;
    std::string label_[2];  // what the log calls each line
    int open_dir_ = -1;     // the direction whose line is open
    unsigned open_count_ = 0;
};

}  // namespace decode
