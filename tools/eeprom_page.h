#pragma once
// --page 8|16 of decode and image: the page a 24C02-class part wraps its page
// writes in (8 bytes: 24LC02B, AT24C02; 16: 24AA025, M24C02, 24C02C). The
// analyser's decoder keeps 8.
#include <cstdint>
#include <memory>
#include <string>

#include "decode/decoder.h"
#include "decode/log_sink.h"
#include "tools/args.h"

namespace tools {

// The page from --page (8 when not given) into `page_bytes`; false with a
// usage error for another size, or for --page with a protocol other than 24C02.
bool page_option(const Args& args, uint16_t protocol, unsigned& page_bytes, std::string& error);

// The decoder of `protocol` into `log`, a 24C02's with `page_bytes` pages;
// nullptr for no such protocol.
std::unique_ptr<decode::Decoder> make_part_decoder(uint16_t protocol, unsigned page_bytes,
                                                   decode::LogSink& log);

// The other of the two page sizes.
constexpr unsigned other_page(unsigned page_bytes) {
    return page_bytes == 16 ? 8 : 16;
}

// The parts of the class with `page_bytes` pages, for a message.
const char* parts_with_page(unsigned page_bytes);

}  // namespace tools
