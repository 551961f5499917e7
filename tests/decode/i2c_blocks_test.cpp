// The I2C decoder follows its lines 64 samples at a time; what it writes
// must be what a walk from change to change on I2cFramer writes, line for
// line and sample number for sample number, after every chunk it is fed:
// on dense and sparse random buses, with SCL and SDA changing in the same
// sample, STARTs and STOPs inside bytes, changes on the block boundaries and
// noise on the channels it does not look at; into sinks that take each
// write, and into buffers it writes straight into, of several sizes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bus_builders.h"
#include "decode/decoder.h"
#include "decode/i2c_decoder.h"
#include "decode/i2c_framer.h"

namespace {

// Takes the events of a decoder that writes its own text (the oracle below).
class NoEvents final : public decode::EventSink {
  public:
    void event(const decode::Event&) override {}
};
NoEvents no_events;

// The framing change by change, as the decoder wrote it before it took blocks:
// each line numbered at the change where its first text was written.
class ChangeByChangeI2c final : public decode::Decoder {
  public:
    explicit ChangeByChangeI2c(decode::LogSink& log) : Decoder(no_events), log_(log) {}

  protected:
    void begin() override {
        log_.event_at(decode::LogSink::NO_SAMPLE);
        put(";I2C decoder\n");
    }
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override {
        log_.event_at(index);
        switch (framer_.step(previous, current)) {
            case decode::I2cFramer::Event::start:
                put(" START\n");
                break;
            case decode::I2cFramer::Event::stop:
                put(" STOP\n");
                break;
            case decode::I2cFramer::Event::bit:
                put(framer_.last_bit ? "1" : "0");
                break;
            case decode::I2cFramer::Event::byte:
                put(decode::LogLine()
                        .character(' ')
                        .character(static_cast<char>('0' + framer_.ack_bit))
                        .text(" [")
                        .hex(framer_.byte_value)
                        .text("H]\n")
                        .view());
                break;
            case decode::I2cFramer::Event::none:
                break;
        }
    }
    void on_finish() override { log_.flush(); }

  private:
    void put(std::string_view text) { log_.write(text); }

    decode::LogSink& log_;
    decode::I2cFramer framer_;
};

// A random bus: each sample changes SCL, SDA, both or neither with the
// given odds (in 1000), and the upper channels at random.
std::vector<uint8_t> random_bus(std::mt19937& gen, size_t size, unsigned per_mille) {
    std::vector<uint8_t> s(size);
    uint8_t v = 3;
    for (size_t i = 0; i < size; ++i) {
        if (gen() % 1000 < per_mille) v ^= static_cast<uint8_t>(1 + gen() % 3);
        // On a block's first and last sample too.
        if ((i % 64 == 0 || i % 64 == 63) && gen() % 4 == 0) v ^= 1;
        s[i] = static_cast<uint8_t>((v & 3) | (gen() & 0xF0) | (gen() % 8 == 0 ? 0x0C : 0));
    }
    return s;
}

struct Logs {
    decode::StringSink plain, numbered_text;
    decode::NumberedSink numbered{numbered_text};
    // Too small for a block's lines; room for a block's and little more; a file's.
    decode_test::HeldStringSink small{100}, tight{1100}, file{32 << 10};
};

TEST(I2cBlocks, WriteWhatAWalkFromChangeToChangeWrites) {
    std::mt19937 gen(7);
    for (const unsigned per_mille : {1u, 30u, 300u, 700u, 1000u}) {
        for (const size_t chunk : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65},
                                   size_t{1000}, size_t{4097}}) {
            SCOPED_TRACE("changes per 1000 samples " + std::to_string(per_mille) + ", chunk " +
                         std::to_string(chunk));
            const std::vector<uint8_t> s = random_bus(gen, 20000 + gen() % 200, per_mille);
            Logs want, got;
            std::vector<std::unique_ptr<decode::Decoder>> decoders;
            decoders.push_back(std::make_unique<ChangeByChangeI2c>(want.plain));
            decoders.push_back(std::make_unique<ChangeByChangeI2c>(want.numbered));
            decoders.push_back(std::make_unique<decode::I2cDecoder>(got.plain));
            decoders.push_back(std::make_unique<decode::I2cDecoder>(got.numbered));
            decoders.push_back(std::make_unique<decode::I2cDecoder>(got.small));
            decoders.push_back(std::make_unique<decode::I2cDecoder>(got.tight));
            decoders.push_back(std::make_unique<decode::I2cDecoder>(got.file));
            const size_t step = chunk == 0 ? s.size() : chunk;
            for (size_t at = 0; at < s.size(); at += step) {
                const size_t n = std::min(step, s.size() - at);
                for (auto& d : decoders) d->feed(s.data() + at, n);
                // Nothing held back between chunks.
                ASSERT_EQ(got.plain.text(), want.plain.text()) << "after sample " << at + n;
                ASSERT_EQ(got.numbered_text.text(), want.numbered_text.text())
                    << "after sample " << at + n;
                for (decode_test::HeldStringSink* held : {&got.small, &got.tight, &got.file})
                    ASSERT_EQ(held->text(), want.plain.text()) << "after sample " << at + n;
            }
            for (auto& d : decoders) d->finish();
            EXPECT_EQ(got.plain.text(), want.plain.text());
            EXPECT_EQ(got.numbered_text.text(), want.numbered_text.text());
            for (decode_test::HeldStringSink* held : {&got.small, &got.tight, &got.file})
                EXPECT_EQ(held->text(), want.plain.text());
            EXPECT_NE(want.plain.text().find('['), std::string::npos) << "no byte was decoded";
        }
    }
}

}  // namespace
