#pragma once
// "I2C": one line per START, STOP and byte, the bits as they were clocked,
// the acknowledge bit and the value, for example
//   ;I2C decoder
//    START
//   10100000 0 [A0H]
// The framing is I2cFramer's: counting only, the acknowledge shown but not
// judged; a START or STOP inside a byte ends its line.
//
// The decoder's events (decode/event.h) are the bus's, as I2cEvents gives
// them (decode/i2c_framer.h), with one rule for where each begins and ends:
//   START, repeated START, STOP   the sample SDA changes in (row bits)
//   address_read, address_write   the first byte after a START: from its
//                                 first SCL rise to the sample before its
//                                 ninth; `address` the 7 bits, `value` the
//                                 byte with R/W (row address, master)
//   data                          a byte, the same span (row data; master
//                                 for a write, slave for a read, none before
//                                 any address); cut: the bits a START, STOP
//                                 or the capture's end left, `value_bits` of
//                                 them
//   ack, nak                      from the ninth SCL rise to the last sample
//                                 of its clock pulse (row bits; the
//                                 receiver's: slave, or master for a read)
//   bit                           the SCL rise that sets up a START (1) or
//                                 STOP (0), to the sample before it (row bits)
// An acknowledge whose clock the capture's end cuts ends at the last sample,
// cut.
//
// A busy bus changes every sample or two, so the lines are followed 64
// samples at a time as bit planes, made only of the blocks where SCL or SDA
// changes (I2cWalk: a quiet stretch costs a compare a block). The log is
// I2cLogWriter, one writer of those events; a decoder whose sink is that
// writer skips building them and writes the writer's lines straight into the
// log sink's buffer, a byte's line copied whole from a table. What is written
// after each chunk is what a change-by-change walk writes.
#include <memory>

#include "decode/decoder.h"
#include "decode/decoder_table.h"
#include "decode/i2c_framer.h"

namespace decode {

// The I2C log from the bus's events: a byte's line when its acknowledge
// comes, a cut byte's digits, " START", " STOP"; each line numbered by its
// first event's start.
class I2cLogWriter final : public EventSink {
  public:
    explicit I2cLogWriter(LogSink& log) : log_(log) {}
    void begin() override;
    void event(const Event& e) override;
    void finish() override;

    LogSink& log() { return log_; }

  private:
    LogSink& log_;
    bool holding_ = false;    // a byte waiting for its acknowledge:
    unsigned held_bits_ = 0;  // its bits, the first clocked in bit 0
    uint64_t held_start_ = 0;
};

class I2cDecoder final : public Decoder {
  public:
    // The bus's events into `out`.
    explicit I2cDecoder(EventSink& out);
    // The log into `log` (through an I2cLogWriter the decoder owns).
    explicit I2cDecoder(LogSink& log);

  protected:
    void begin() override {}
    void scan(const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) override;
    void on_finish() override;

  private:
    explicit I2cDecoder(std::unique_ptr<I2cLogWriter> writer);

    I2cLogWriter* log_writer_ = nullptr;  // the sink, when it is the I2C log
    I2cWalkState walk_;
    I2cBusState bus_;
};

// The protocol table's row of I2C (i2c): A = SCL, B = SDA.
extern const DecoderTable I2C_TABLE;

}  // namespace decode
