#include "tools/eeprom_page.h"

#include "core/settings.h"
#include "decode/eeprom_24c02.h"
#include "decode/protocol_table.h"

namespace tools {

bool page_option(const Args& args, uint16_t protocol, unsigned& page_bytes, std::string& error) {
    page_bytes = decode::Eeprom24c02Decoder::PAGE_BYTES;
    if (!args.has("--page")) return true;
    if (protocol != core::PROTOCOL_24C02) {
        error = "--page is the page of a 24C02 (-p 24c02)";
        return false;
    }
    const std::string page = args.get("--page");
    if (page != "8" && page != "16") {
        error = "--page: 8 or 16 (bytes)";
        return false;
    }
    page_bytes = page == "16" ? 16 : 8;
    return true;
}

std::unique_ptr<decode::Decoder> make_part_decoder(uint16_t protocol, unsigned page_bytes,
                                                   decode::LogSink& log) {
    if (protocol == core::PROTOCOL_24C02)
        return std::make_unique<decode::Eeprom24c02Decoder>(log, page_bytes);
    return decode::make_decoder(protocol, log);
}

const char* parts_with_page(unsigned page_bytes) {
    return page_bytes == 16 ? "24AA025, M24C02, 24C02C" : "24LC02B, AT24C02";
}

}  // namespace tools
