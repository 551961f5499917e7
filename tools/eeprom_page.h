#pragma once
// The two pages a 24C02-class part wraps its page writes in (8 bytes:
// 24LC02B, AT24C02; 16: 24AA025, M24C02, 24C02C), for image's report of the
// one the traffic fits. --page itself is one of the protocol options
// (protocol_flags.h).

namespace tools {

// The other of the two page sizes.
constexpr unsigned other_page(unsigned page_bytes) {
    return page_bytes == 16 ? 8 : 16;
}

// The parts of the class with `page_bytes` pages, for a message.
const char* parts_with_page(unsigned page_bytes);

}  // namespace tools
