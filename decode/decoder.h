#pragma once
// One decoder: fed the samples in order (bit i = channel i; bits 4-7 are not
// looked at) in chunks of any length, it keeps its own state between chunks
// and hands what it finds, as events (decode/event.h), to one EventSink. A
// decoder needs nothing of the kit or the screen, so the command-line tool
// runs it over captures of any length with constant memory, and the analyser
// over its 60000 samples.
//
// Decoders are small state machines over the changes of the channel lines:
// runs of equal samples are skipped many samples at a time (core/sample_scan),
// and each change is handed to on_change with the sample before it.
//
// A decoder says what it found with emit, info and memory_map; its protocol's
// log writer (an EventSink in the decoder's own file) turns the events into
// the log's lines, each carrying the sample where its first event starts
// (`kvtool decode --samples`, LogSink::event_at). A decoder may own the sink it
// writes to (adopt), so that one object stands for the whole run.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/event.h"
#include "decode/log_sink.h"

namespace decode {

// The channel bits a decoder looks at (A-D).
constexpr uint8_t SAMPLE_MASK = 0x0F;

class Decoder {
  public:
    explicit Decoder(EventSink& out) : out_(out) {}
    virtual ~Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The next `count` samples.
    void feed(const uint8_t* samples, size_t count);
    // The samples have ended: what a decoder writes last (its memory map),
    // then the sink flushed. A decoder fed nothing writes its header here.
    void finish();

    // Samples fed so far.
    uint64_t samples_seen() const { return next_index_; }

    // A memory decoder's model of its part (for a 24C02 bus, of the chip
    // with A2 A1 A0 = `chip`); nullptr for a decoder of a bus only.
    virtual const class MemoryMap* memory(unsigned /*chip*/ = 0) const { return nullptr; }
    // Bytes of traffic to other devices than the part (ignored by its map).
    virtual uint64_t other_traffic() const { return 0; }

    // The sink this decoder writes to, kept alive as long as the decoder.
    void adopt(std::unique_ptr<EventSink> sink) { owned_ = std::move(sink); }

  protected:
    // The header line, written before the first sample is looked at.
    virtual void begin() = 0;
    // The first sample, masked.
    virtual void first_sample(uint8_t /*sample*/) {}
    // A masked sample that differs from the one before it, at `index`.
    virtual void on_change(uint8_t /*previous*/, uint8_t /*current*/, uint64_t /*index*/) {}
    // The `count` samples of a chunk, the first numbered `first_index`,
    // `previous` the masked sample before them: each change handed to
    // on_change. A decoder that follows its lines a block of samples at a
    // time (a dense bus costs a call for each change) does its own.
    virtual void scan(const uint8_t* samples, size_t count, uint8_t previous, uint64_t first_index);
    // After the last sample.
    virtual void on_finish() {}

    EventSink& out() { return out_; }
    void emit(const Event& e) { out_.event(e); }
    void info(std::string_view text) { out_.info(text); }

  private:
    EventSink& out_;
    std::unique_ptr<EventSink> owned_;
    bool started_ = false;
    uint8_t previous_ = 0;
    uint64_t next_index_ = 0;
};

}  // namespace decode
