#include "decode/spi_flash_25.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace decode {

namespace {

constexpr unsigned LINE_CHARACTERS = 28;
constexpr unsigned DATA_PER_LINE = 8;
constexpr unsigned MAP_PER_LINE = 4;

using Kind = SpiFlashKind;

// The commands the 25-series parts share, and a few of one maker's.
constexpr SpiFlashCommand COMMANDS[] = {
    {0x03, "READ", Kind::read, 0, 0, true},
    {0x0B, "FAST READ", Kind::read, 1, 0, true},
    {0x5A, "RDSFDP", Kind::read, 1, 0, false},
    {0x3B, "DREAD", Kind::multi_read, 1, 0, true},
    {0x6B, "QREAD", Kind::multi_read, 1, 0, true},
    {0xBB, "2READ", Kind::multi, 0, 0, true},
    {0xEB, "4READ", Kind::multi, 0, 0, true},
    {0x38, "4PP", Kind::multi, 0, 0, true},
    {0x02, "PP", Kind::program, 0, 0, true},
    {0x20, "SE", Kind::erase, 0, 4096, true},
    {0x52, "BE32", Kind::erase, 0, 32768, true},
    {0xD8, "BE", Kind::erase, 0, 65536, true},
    {0xC7, "CE", Kind::chip_erase, 0, 0, true},
    {0x60, "CE", Kind::chip_erase, 0, 0, true},
    {0x06, "WREN", Kind::enable, 0, 0, false},
    {0x04, "WRDI", Kind::disable, 0, 0, false},
    {0x05, "RDSR", Kind::status, 0, 0, false},
    {0x35, "RDSR2", Kind::status, 0, 0, false},
    {0x15, "RDCR", Kind::status, 0, 0, false},
    {0x01, "WRSR", Kind::write_status, 0, 0, false},
    {0x9F, "RDID", Kind::rdid, 0, 0, false},
    {0xAB, "RES", Kind::res, 0, 0, false},
    {0x90, "REMS", Kind::rems, 0, 0, false},
    {0xB9, "DP", Kind::simple, 0, 0, false},
    {0x66, "RSTEN", Kind::simple, 0, 0, false},
    {0x99, "RST", Kind::simple, 0, 0, false},
    {0xB7, "EN4B", Kind::four_byte_on, 0, 0, false},
    {0xE9, "EX4B", Kind::four_byte_off, 0, 0, false},
};

const SpiFlashCommand* find_command(uint8_t code) {
    for (const SpiFlashCommand& e : COMMANDS)
        if (e.code == code) return &e;
    return nullptr;
}

bool has_address(Kind k) {
    return k == Kind::read || k == Kind::multi_read || k == Kind::program || k == Kind::erase ||
           k == Kind::rems;
}

bool needs_latch(Kind k) {
    return k == Kind::program || k == Kind::erase || k == Kind::chip_erase ||
           k == Kind::write_status;
}

}  // namespace

SpiFlash25Decoder::SpiFlash25Decoder(LogSink& log, const SpiFlash25Options& options)
    : Decoder(log), options_(options), map_(MemoryMap::MAX_CELLS, 2) {
    // Sizes that are no power of two, or past what three address bytes reach,
    // are not those of a 25-series part.
    const uint32_t s = options_.size_bytes;
    if (s != 0 && s <= MemoryMap::MAX_CELLS && (s & (s - 1)) == 0) size_ = s;
    map_.resize(size_);
}

void SpiFlash25Decoder::begin() {
    put(";25xx Flash decoder\n");
    const uint32_t s = options_.size_bytes;
    if (s != 0 && s != size_) log_printf(log(), "; size %u? using %u\n", s, size_);
    framer_.setup(0, false, 8, SpiCs::low);
}

void SpiFlash25Decoder::first_sample(uint8_t sample) {
    framer_.first_sample(sample);
    if (framer_.selected) transfer_begins();
}

void SpiFlash25Decoder::on_change(uint8_t previous, uint8_t current, uint64_t index) {
    index_ = index;
    const uint8_t events = framer_.step(previous, current, index);
    if (events == 0) return;
    if (events & SpiFramer::SELECT) transfer_begins();
    if (events & SpiFramer::WORD)
        byte(static_cast<uint8_t>(framer_.word_mosi), static_cast<uint8_t>(framer_.word_miso));
    if (events & SpiFramer::DESELECT) {
        // What CS rising reports is at the rise, unless it names a byte.
        starts_at(index);
        transfer_ends(framer_.cut_bits);
    }
}

unsigned SpiFlash25Decoder::address_bytes() const {
    return four_byte_ ? 4 : 3;
}

void SpiFlash25Decoder::transfer_begins() {
    in_transfer_ = true;
    command_ = nullptr;
    bytes_ = 0;
    address_ = 0;
    offset_ = 0;
    refused_ = false;
    std::memset(page_set_, 0, sizeof page_set_);
}

void SpiFlash25Decoder::data_token(uint8_t value) {
    if (data_on_line_ == 0) starts_at(framer_.word_at);
    log_printf(log(), " %02X", value);
    if (++data_on_line_ == DATA_PER_LINE) end_data_line();
}

void SpiFlash25Decoder::end_data_line() {
    if (data_on_line_ == 0) return;
    put("\n");
    data_on_line_ = 0;
}

void SpiFlash25Decoder::status_value(uint8_t value) {
    if (status_count_ != 0 && value == status_value_) {
        ++status_count_;
        return;
    }
    flush_status();
    status_value_ = value;
    status_count_ = 1;
    status_at_ = framer_.word_at;
}

// The run of one status value as "03" or "03*12", wrapped at the line width.
void SpiFlash25Decoder::flush_status() {
    if (status_count_ == 0) return;
    char token[32];
    if (status_count_ == 1) {
        std::snprintf(token, sizeof token, " %02X", status_value_);
    } else {
        std::snprintf(token, sizeof token, " %02X*%llu", status_value_,
                      static_cast<unsigned long long>(status_count_));
    }
    const unsigned n = static_cast<unsigned>(std::strlen(token));
    if (column_ + n > LINE_CHARACTERS) {
        put("\n");
        column_ = 0;
        starts_at(status_at_);  // the line goes on with this run
    }
    put(token);
    column_ += n;
    status_count_ = 0;
}

void SpiFlash25Decoder::byte(uint8_t mosi, uint8_t miso) {
    const uint64_t n = bytes_++;
    // A command's lines are at its first bit; what follows them at a byte's.
    if (n == 0) command_at_ = framer_.word_at;
    if (n == 1) second_at_ = framer_.word_at;
    starts_at(command_at_);
    if (n == 0) {
        code_ = mosi;
        command_ = find_command(mosi);
        if (command_ == nullptr) {
            log_printf(log(), "CMD %02X unknown\n", mosi);
            return;
        }
        const Kind k = command_->kind;
        if (k == Kind::status) {
            log_printf(log(), "%s", command_->name);
            column_ = static_cast<unsigned>(std::strlen(command_->name));
            status_open_ = true;
        }
        if (needs_latch(k) && latch_ == Latch::off) refused_ = true;
        if (!has_address(k) && k != Kind::status && k != Kind::rdid && k != Kind::res &&
            k != Kind::write_status) {
            log_printf(log(), "%s%s\n", command_->name, refused_ ? " no WREN!" : "");
        }
        return;
    }
    if (command_ == nullptr) return;
    const Kind k = command_->kind;
    const unsigned abytes = address_bytes();
    if (has_address(k) && n <= abytes) {
        address_ = address_ << 8 | mosi;
        if (n == abytes) address_complete();
        return;
    }
    switch (k) {
        case Kind::read:
        case Kind::multi_read: {
            if (n <= abytes + command_->dummy) return;
            if (k == Kind::multi_read) {
                ++offset_;
                return;
            }
            const unsigned a = mask(uint64_t{address_} + offset_);
            ++offset_;
            if (command_->memory) map_.read(a, miso, index_);
            data_token(miso);
            return;
        }
        case Kind::program: {
            const unsigned in_page = (address_ + offset_) % PAGE_BYTES;
            page_[in_page] = mosi;
            page_set_[in_page] = true;
            ++offset_;
            data_token(mosi);
            return;
        }
        case Kind::status:
            status_value(miso);
            return;
        case Kind::write_status:
            if (n == 1) {
                put("WRSR");
                column_ = 4;
                status_open_ = true;
            }
            status_value(mosi);
            return;
        case Kind::rdid:
            if (n <= 3) id_[n - 1] = miso;
            if (n == 3) {
                const uint8_t capacity = id_[2];
                log_printf(log(), "RDID %02X %02X %02X", id_[0], id_[1], id_[2]);
                if (capacity >= 10 && capacity <= 24) {
                    const uint32_t size = 1u << capacity;
                    if (size >= (1u << 20)) {
                        log_printf(log(), ": %u MiB\n", size >> 20);
                    } else {
                        log_printf(log(), ": %u KiB\n", size >> 10);
                    }
                    if ((options_.size_bytes == 0 || options_.rdid_first) && size != size_) {
                        size_ = size;
                        map_.resize(size_);
                    }
                } else {
                    put("\n");
                }
            }
            return;
        case Kind::res:
            if (n == 4) log_printf(log(), "RES ID %02X\n", miso);
            return;
        case Kind::rems:
            data_token(miso);
            return;
        default:
            return;
    }
}

void SpiFlash25Decoder::address_complete() {
    const Kind k = command_->kind;
    log_printf(log(), "%s %0*X%s\n", command_->name, four_byte_ ? 8 : 6, address_,
               refused_ ? " no WREN!" : "");
    if (k == Kind::multi_read) put(" data on 2 or 4 lines\n");
}

void SpiFlash25Decoder::transfer_ends(uint8_t cut_bits) {
    in_transfer_ = false;
    end_data_line();
    if (status_open_) {
        flush_status();
        put("\n");
        status_open_ = false;
        column_ = 0;
    }
    if (command_ == nullptr) {
        if (bytes_ > 1) {
            starts_at(second_at_);
            log_printf(log(), " %llu more bytes\n", static_cast<unsigned long long>(bytes_ - 1));
        } else if (bytes_ == 0 && cut_bits != 0) {
            starts_at(framer_.cut_at);
            log_printf(log(), "CS %u bits\n", cut_bits);
        }
        return;
    }
    starts_at(command_at_);
    const Kind k = command_->kind;
    const bool address_whole = !has_address(k) || bytes_ > address_bytes();
    if (!address_whole) {
        log_printf(log(), "%s cut after %llu bytes\n", command_->name,
                   static_cast<unsigned long long>(bytes_));
        return;
    }
    if (k == Kind::rdid && bytes_ < 4) {
        log_printf(log(), "RDID cut after %llu bytes\n", static_cast<unsigned long long>(bytes_));
        return;
    }
    if (cut_bits != 0) {
        starts_at(framer_.cut_at);
        log_printf(log(), " cut %u bits%s\n", cut_bits, needs_latch(k) ? ", ignored" : "");
        starts_at(command_at_);
        if (needs_latch(k)) {
            map_.issue(index_, std::string(command_->name) + " ignored: CS rose inside a byte");
            return;
        }
    }
    if (k == Kind::res && bytes_ < 5) put("RES\n");
    if (k == Kind::write_status && bytes_ == 1) put("WRSR\n");
    if (k == Kind::simple && bytes_ > 1) {
        starts_at(second_at_);
        log_printf(log(), " %llu more bytes\n", static_cast<unsigned long long>(bytes_ - 1));
    }
    execute();
}

// What the part does when CS rises after a whole command.
void SpiFlash25Decoder::execute() {
    const Kind k = command_->kind;
    if (refused_) {
        map_.issue(index_, std::string(command_->name) + " with the write enable latch off");
        return;
    }
    switch (k) {
        case Kind::enable:
            latch_ = Latch::on;
            return;
        case Kind::disable:
            latch_ = Latch::off;
            return;
        case Kind::four_byte_on:
            four_byte_ = true;
            return;
        case Kind::four_byte_off:
            four_byte_ = false;
            return;
        case Kind::program: {
            const unsigned base = mask(address_) & ~(PAGE_BYTES - 1);
            for (unsigned i = 0; i < PAGE_BYTES; ++i) {
                if (!page_set_[i]) continue;
                const unsigned a = base + i;
                // Programming only clears bits; a cell never seen is taken as erased.
                const uint8_t old = map_.seen(a) ? static_cast<uint8_t>(map_.value(a)) : 0xFF;
                map_.write(a, static_cast<uint8_t>(old & page_[i]), index_);
            }
            break;
        }
        case Kind::erase: {
            const uint32_t size = command_->erase_size;
            map_.fill(mask(address_) & ~(size - 1), size, 0xFF, index_);
            break;
        }
        case Kind::chip_erase:
            map_.fill(0, size_, 0xFF, index_);
            break;
        case Kind::write_status:
            break;
        default:
            return;
    }
    // The part clears the latch when the program, erase or status write begins.
    latch_ = Latch::off;
}

void SpiFlash25Decoder::on_finish() {
    const uint64_t end = log().event_sample();
    if (in_transfer_) {
        end_data_line();
        if (status_open_) {
            flush_status();
            put("\n");
            status_open_ = false;
        }
        starts_at(end);
        put("CS low at the end\n");
    }
    map_.print(log(), MAP_PER_LINE);
}

}  // namespace decode
