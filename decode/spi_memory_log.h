#pragma once
// The text log of the 25-series SPI memories (the flash and the EEPROM):
// each command on a line of its own, the bytes it moved eight a line, a
// status register's values in runs ("03*12") on its command's line, and what
// the select did, each line at the start of its first event. Both decoders
// call data_byte straight from their inner loop where this is their sink.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "decode/event.h"
#include "decode/log_sink.h"
#include "decode/memory_map.h"

namespace decode {

class SpiMemoryLogWriter final : public EventSink {
  public:
    static constexpr unsigned LINE_CHARACTERS = 28;
    static constexpr unsigned DATA_PER_LINE = 8;

    // `header`: the log's first line with its '\n'; `reads_status`: whether
    // a command's code is one whose values follow on its line (RDSR, WRSR).
    SpiMemoryLogWriter(LogSink& log, std::string_view header, bool (*reads_status)(uint8_t code))
        : log_(log), header_(header), reads_status_(reads_status) {}

    void begin() override {
        log_.event_at(LogSink::NO_SAMPLE);
        log_.write(header_);
    }
    void info(std::string_view text) override {
        close();
        log_.event_at(LogSink::NO_SAMPLE);
        log_.write(text);
    }
    void event(const Event& e) override {
        switch (e.kind) {
            case EventKind::data:
            case EventKind::status:
                data_byte(static_cast<uint8_t>(e.value), e.start);
                return;
            case EventKind::command:
                close();
                log_.event_at(e.start);
                log_.write(e.text);
                if (!e.cut && reads_status_(static_cast<uint8_t>(e.value))) {
                    // Its values follow on the line.
                    status_open_ = true;
                    column_ = static_cast<unsigned>(e.text.size());
                } else {
                    log_.write("\n");
                }
                return;
            case EventKind::warning:
            case EventKind::cut_word:
                close();
                log_.event_at(e.start);
                // What CS did stands alone; a note on a command is under it.
                if (e.text.substr(0, 2) != "CS") log_.write(" ");
                log_.write(e.text);
                log_.write("\n");
                return;
            default:
                return;
        }
    }
    void memory_map(const MemoryMap& map, unsigned per_line, std::string_view label) override {
        close();
        map.print(log_, per_line, std::string(label));
    }
    void finish() override {
        close();
        log_.flush();
    }

    // A data or status byte, as its event would give it: the decoder's inner
    // loop calls this rather than building the event.
    [[gnu::always_inline]] void data_byte(uint8_t value, uint64_t at) {
        if (status_open_) {
            status_value(value, at);
        } else {
            data_token(value, at);
        }
    }

  private:
    // Two hex digits a byte, read from a table.
    static constexpr auto HEX = [] {
        constexpr char DIGITS[] = "0123456789ABCDEF";
        std::array<std::array<char, 2>, 256> t{};
        for (unsigned v = 0; v < 256; ++v) t[v] = {DIGITS[v >> 4], DIGITS[v & 0xF]};
        return t;
    }();

    // " 4B", and the line's end after eight; into the log's buffer where it
    // has one.
    [[gnu::always_inline]] void data_token(uint8_t value, uint64_t at) {
        if (data_on_line_ == 0) log_.event_at(at);
        const bool line_end = ++data_on_line_ == DATA_PER_LINE;
        if (line_end) data_on_line_ = 0;
        if (const LogSink::Room room = log_.room(4); room.at != nullptr) {
            room.at[0] = ' ';
            std::memcpy(room.at + 1, HEX[value].data(), 2);
            room.at[3] = '\n';
            log_.wrote(room.at + (line_end ? 4 : 3));
            return;
        }
        const char token[4] = {' ', HEX[value][0], HEX[value][1], '\n'};
        log_.write(std::string_view(token, 3));
        if (line_end) log_.write("\n");
    }
    [[gnu::noinline]] void status_value(uint8_t value, uint64_t at) {
        if (status_count_ != 0 && value == status_value_) {
            ++status_count_;
            return;
        }
        flush_status();
        status_value_ = value;
        status_count_ = 1;
        status_at_ = at;
    }
    // The run of one status value as "03" or "03*12", wrapped at the line
    // width; by hand: a busy part is polled for its status all the time.
    [[gnu::noinline]] void flush_status() {
        if (status_count_ == 0) return;
        char token[32] = {' ', HEX[status_value_][0], HEX[status_value_][1]};
        char* end = token + 3;
        if (status_count_ != 1) {
            *end++ = '*';
            end = std::to_chars(end, token + sizeof token, status_count_).ptr;
        }
        const unsigned n = static_cast<unsigned>(end - token);
        if (column_ + n > LINE_CHARACTERS) {
            log_.write("\n");
            column_ = 0;
            log_.event_at(status_at_);  // the line goes on with this run
        }
        log_.write(std::string_view(token, n));
        column_ += n;
        status_count_ = 0;
    }
    // The lines a command left open end before what follows.
    void close() {
        if (data_on_line_ != 0) {
            log_.write("\n");
            data_on_line_ = 0;
        }
        if (status_open_) {
            flush_status();
            log_.write("\n");
            status_open_ = false;
            column_ = 0;
        }
    }

    LogSink& log_;
    std::string_view header_;
    bool (*reads_status_)(uint8_t code);
    unsigned data_on_line_ = 0;
    bool status_open_ = false;
    uint8_t status_value_ = 0;
    uint64_t status_count_ = 0;
    uint64_t status_at_ = 0;  // the first bit of the run's first value
    unsigned column_ = 0;
};

}  // namespace decode
