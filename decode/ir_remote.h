#pragma once
// "ИК-пульт" (ir): an infrared remote control, A = the output of a receiver
// module (TSOP and its kind: active low, the carrier taken off, so the line
// is low while the remote sends a burst). Two codes, told apart frame by
// frame by how each begins:
//
//   NEC    a 9 ms burst and 4.5 ms of space, then 32 bits least significant
//          first, each a 562 us burst and a space (562 us a 0, 1687 us a 1):
//          address, its inverse, command, its inverse; a final burst. A
//          16-bit address where the second byte is no inverse (extended NEC).
//          A held button sends a repeat code (9 ms, 2.25 ms, a burst) every
//          108 ms.
//   RC-5   14 bits of 1.778 ms, Manchester (a 1 space then burst, a 0 burst
//          then space), most significant first: two start bits (the second
//          the inverse of command bit 6, RC-5X's field bit), the toggle bit,
//          5 address bits, 6 command bits. A held button sends the same frame
//          again every 114 ms with the same toggle; a new press flips it.
//
// The bit times come from the capture's rate: without one nothing is decoded
// ("; no sample rate: use --rate"). The log, a line a frame with its repeats
// counted (hex; RC-5 with its toggle):
//
//   ;IR decoder
//   NEC 04 08 repeat 3         a frame and three repeat codes
//   NEC 1A2B 0C                extended NEC: the address as the 16-bit number
//   RC-5 05 34 T0 repeat 1     the same frame sent again (toggle unchanged)
//   RC-5 1F 4A T1              a command of 64-127 (field bit 0)
//   NEC -- -- repeat 4         repeat codes with no frame before them
//   NEC cut 12 bits            a frame broken off (a pulse or space that fits
//   RC-5 cut 3 bits            no bit, a new leader, the capture's end)
//    glitch 40 us              a pulse shorter than any of a code (once a frame)
//    carrier 38 kHz: unfiltered?  the carrier left in: its bursts are read whole
//    pulse 3.20 ms?            a burst that begins no frame (once until idle)
//    command check: 45 BB      NEC's fourth byte no inverse of its third
//   ; 5000 Hz: too slow for IR  (header) a rate too low for the bit times
//
// Short gaps in a burst (a carrier left in, a dropout) are closed over, short
// pulses in a space passed over, so noise and an unfiltered signal still
// decode; each is named where it happened.
//
// Events (decode/event.h), in order of their starts:
//   frame    data: a whole frame, from its first burst (RC-5: its first start
//            bit's beginning) to its last sample; address (8 or 16 bits NEC,
//            5 RC-5), value the command (8 bits NEC, 7 RC-5); text "NEC",
//            "NEC ext", "RC-5 T0", "RC-5 T1". A frame broken off is cut, its
//            value the bits it had (value_bits), its text the log's line.
//   command  data: a repeat, text "repeat": NEC's repeat code or RC-5's frame
//            sent again, with the address and command repeated (none for a
//            repeat code with no frame before it)
//   start    bits: NEC's leader (burst and space); stop: its final burst
//   bit      bits: each bit, value 0 or 1
//   warning  warnings: glitch, carrier, a pulse of no frame, a command check
// A frame's events come when it has ended: the frame first, then what lies
// in it.
#include <cstdint>
#include <memory>
#include <vector>

#include "decode/decoder.h"
#include "decode/decoder_table.h"

namespace decode {

struct IrOptions {
    uint64_t sample_rate_hz = 0;  // 0: unknown, and nothing is decoded
};

// The lowest rate the bits are told apart at: four samples to NEC's burst.
constexpr uint64_t IR_MIN_RATE_HZ = 8000;

// The log of the decoder's events: a frame's line written once its repeats
// are counted (at the next line, or the end), numbered where the frame starts.
class IrLog final : public EventSink {
  public:
    explicit IrLog(LogSink& log) : log_(log) {}
    void begin() override;
    void event(const Event& e) override;
    void info(std::string_view text) override;
    void finish() override;

  private:
    void write_held();
    void hold(uint64_t at, const char* text, uint64_t repeats, bool orphan);

    LogSink& log_;
    bool held_ = false;  // a frame's line waiting for its repeats
    bool orphan_ = false;
    uint64_t held_at_ = 0;
    uint64_t repeats_ = 0;
    char text_[24] = {};  // "NEC 1A2B 0C", "RC-5 1F 7F T1"
    char last_[24] = {};  // the last frame's, for repeats after a warning
};

class IrDecoder final : public Decoder {
  public:
    // Events into `out`.
    explicit IrDecoder(EventSink& out, const IrOptions& options = {});
    // The log into `log` (the decoder owns its IrLog).
    explicit IrDecoder(LogSink& log, const IrOptions& options = {});

  protected:
    void begin() override;
    void first_sample(uint8_t sample) override;
    void scan(const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) override;
    void on_finish() override;

  private:
    IrDecoder(std::unique_ptr<IrLog> log, const IrOptions& options);

    enum class Phase : uint8_t {
        idle,        // waiting for a frame's first burst
        skip,        // after what begins no frame: quiet until the line idles
        nec_leader,  // NEC's 9 ms burst seen: its space tells frame or repeat
        nec_bits,
        rc5,
    };
    // An event of an open frame, held until the frame ends.
    struct Held {
        Event event;
        char text[32];
    };
    // The frame a repeat would repeat.
    struct Last {
        bool valid = false;
        bool nec = false;
        uint32_t address = 0;
        uint8_t address_bits = 0;
        uint8_t command = 0;
        bool toggle = false;
        uint64_t start = 0;  // of the frame or its last repeat
    };

    void edge(bool high, uint64_t index);
    void close_pulse(bool cut);
    void pulse(uint64_t start, uint64_t end, bool cut);
    bool continue_frame(uint64_t start, uint64_t end, uint64_t space, bool cut);
    bool continue_rc5(uint64_t start, uint64_t end, uint64_t space, bool cut);
    void begin_frame(uint64_t start, uint64_t end, uint64_t space, bool idle_before);
    void end_of_capture(uint64_t end);
    bool place_half(bool low, uint64_t at);
    unsigned halves(uint64_t samples) const;
    bool within(uint64_t samples, double low_us, double high_us) const;

    void nec_done(uint64_t end, bool cut);
    void repeat_done(uint64_t end, bool cut);
    void rc5_done(uint64_t end);
    void broken(uint64_t end);
    void hold_rc5_bits(uint64_t end);
    void note(uint64_t start, uint64_t end, const char* text);
    void hold(const Event& e, const char* text = "");
    void put(const Event& e);
    void release_held();
    bool frame_open() const {
        return phase_ == Phase::nec_leader || phase_ == Phase::nec_bits || phase_ == Phase::rc5;
    }

    IrOptions options_;
    bool timed_ = false;
    double samples_per_us_ = 1;
    uint64_t glitch_ = 0;  // pulses and gaps shorter than this are no IR element
    uint64_t idle_ = 0;    // a space this long ends anything
    uint64_t tie_ = 0;     // a repeat within this of what it repeats
    double half_ = 0;      // RC-5's half bit

    // The pulse being gathered: from its first fall to its last rise, short
    // gaps closed over.
    bool low_ = false;
    bool open_ = false;
    uint64_t pulse_start_ = 0, pulse_end_ = 0, last_fall_ = 0;
    unsigned gaps_ = 0;

    Phase phase_ = Phase::idle;
    bool have_previous_ = false;
    uint64_t previous_end_ = 0;  // the sample after the last pulse
    bool glitch_told_ = false, carrier_told_ = false;
    uint64_t last_start_ = 0;  // of the last event given

    uint64_t frame_start_ = 0;
    uint64_t bit_fall_ = 0;     // NEC: the current bit's burst
    uint64_t fourth_byte_ = 0;  // and the first of the fourth byte's
    unsigned bits_ = 0;
    uint32_t data_ = 0;
    // RC-5: the halves placed, their levels (bit i set: half i low) and
    // where each begins.
    unsigned halves_ = 0;
    uint32_t low_halves_ = 0;
    uint64_t half_start_[29] = {};
    Last last_;
    std::vector<Held> held_;
};

// The protocol table's row of the IR remote (ir).
extern const DecoderTable IR_TABLE;

}  // namespace decode
