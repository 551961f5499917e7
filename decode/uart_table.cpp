// The UART's row of the protocol table: its lines, its options and how its
// decoder and log are made (beside uart.cpp, which is the decoder).
#include <memory>

#include "decode/protocol_options.h"
#include "decode/uart.h"
#include "platform/text.h"

namespace decode {

namespace {

using platform::operator""_cp866;

// The decoder times its bits by the capture's rate, which ProtocolOptions
// keeps for every protocol.
UartOptions uart_options(const ProtocolOptions& options) {
    // This is a copy, because the caller's options are const and the rate must be changed for this
    // decoder only.
    UartOptions uart = options.uart;
    // Whatever rate options.uart held is overwritten: with 4000 in options.sample_rate_hz the
    // result says 4000, and 0 is passed on as 0.
    uart.sample_rate_hz = options.sample_rate_hz;
    return uart;
}

// The caller owns the decoder returned, while the sink is only borrowed by reference.
std::unique_ptr<Decoder> make_uart_events(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<UartDecoder>(out, uart_options(options));
}

// The log is itself an EventSink, so it can be the `out` of make_uart_events. Both go through
// uart_options, so the same ProtocolOptions give decoder and log the same rate and framing.
std::unique_ptr<EventSink> make_uart_log(LogSink& log, const ProtocolOptions& options) {
    return std::make_unique<UartLog>(log, uart_options(options));
}

constexpr EventRow UART_ROWS[] = {EventRow::data, EventRow::warnings};

// The 0 stored for auto lies below the option's low of 1, so it can't be confused with a real
// rate.
constexpr OptionWord BAUD_WORDS[] = {{"auto", 0}};
// Each value is the rate itself and must agree with its label; the first choice stores the same 0
// as the word "auto". At five per row the nine choices fill one row of 5 and one of 4.
constexpr DialogChoice BAUDS[] = {{"авто"_cp866, 0}, {"1200", 1200},   {"2400", 2400},
                                  {"4800", 4800},    {"9600", 9600},   {"19200", 19200},
                                  {"38400", 38400},  {"57600", 57600}, {"115200", 115200}};
// These cover exactly the low to high range of the "bits" option, so a change to either needs the
// other changed too.
constexpr DialogChoice DATA_BITS[] = {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}, {"9", 9}};

// Values are cast from the enumerators, so reordering UartParity can't shift a word onto another
// parity.
constexpr OptionWord PARITY_WORDS[] = {{"none", static_cast<uint64_t>(UartParity::none)},
                                       {"odd", static_cast<uint64_t>(UartParity::odd)},
                                       {"even", static_cast<uint64_t>(UartParity::even)},
                                       {"mark", static_cast<uint64_t>(UartParity::mark)},
                                       {"space", static_cast<uint64_t>(UartParity::space)}};
// The last two labels give the constant level of the parity bit: mark is always 1, space always 0.
constexpr DialogChoice PARITIES[] = {{"нет"_cp866, static_cast<uint64_t>(UartParity::none)},
                                     {"нечёт"_cp866, static_cast<uint64_t>(UartParity::odd)},
                                     {"чёт"_cp866, static_cast<uint64_t>(UartParity::even)},
                                     {"=1", static_cast<uint64_t>(UartParity::mark)},
                                     {"=0", static_cast<uint64_t>(UartParity::space)}};

// What is stored is the enumerator, not a count of bits, since 1.5 has no integer value.
constexpr OptionWord STOP_WORDS[] = {{"1", static_cast<uint64_t>(UartStop::one)},
                                     {"1.5", static_cast<uint64_t>(UartStop::one_and_half)},
                                     {"2", static_cast<uint64_t>(UartStop::two)}};
constexpr DialogChoice STOPS[] = {{"1", static_cast<uint64_t>(UartStop::one)},
                                  {"1.5", static_cast<uint64_t>(UartStop::one_and_half)},
                                  {"2", static_cast<uint64_t>(UartStop::two)}};

// The 1 sets UartOptions::invert, meaning a line that idles low.
constexpr DialogChoice NO_YES[] = {{"нет"_cp866, 0}, {"да"_cp866, 1}};

// Each row reaches its setting through two member pointers, first to the uart part of
// ProtocolOptions, then to the field in it. The sample rate has no row here, as uart_options would
// overwrite it.
constexpr DecoderOption UART_OPTIONS[] = {
    // Beyond 10 Mbaud no port of the kind the analyser reads runs.
    {.name = "baud",
     .type = OptionType::number,
     .help = "the baud rate (auto: from the pulses)",
     .low = 1,
     .high = 10000000,
     .words = BAUD_WORDS,
     .takes = "a baud rate (1 to 10000000) or auto",
     .field = option_field<&ProtocolOptions::uart, &UartOptions::baud>(),
     .dialog = {.label = "Скорость:"_cp866, .choices = BAUDS, .per_row = 5, .typed = true}},
    {.name = "bits",
     .type = OptionType::number,
     .help = "data bits, 5-9 (8)",
     .low = 5,
     .high = 9,
     .takes = "5 to 9 data bits",
     .field = option_field<&ProtocolOptions::uart, &UartOptions::data_bits>(),
     .dialog = {.label = "Биты:"_cp866, .choices = DATA_BITS}},
    {.name = "parity",
     .type = OptionType::choice,
     .help = "the parity bit (none)",
     .words = PARITY_WORDS,
     .field = option_field<&ProtocolOptions::uart, &UartOptions::parity>(),
     .dialog = {.label = "Чётность:"_cp866, .choices = PARITIES}},
    {.name = "stop",
     .type = OptionType::choice,
     .help = "stop bits (1)",
     .words = STOP_WORDS,
     .takes = "1, 1.5 or 2 stop bits",
     .field = option_field<&ProtocolOptions::uart, &UartOptions::stop>(),
     .dialog = {.label = "Стоп-биты:"_cp866, .choices = STOPS}},
    {.name = "invert",
     .type = OptionType::flag,
     .help = "the line idles low",
     .field = option_field<&ProtocolOptions::uart, &UartOptions::invert>(),
     .dialog = {.label = "Инверсия:"_cp866, .choices = NO_YES}},
};

// The same two directions as the table's RX and TX lines.
constexpr Direction MATCH_DIRECTIONS[] = {Direction::rx, Direction::tx};

constexpr EventKind MATCH_KINDS[] = {EventKind::frame, EventKind::parity_error,
                                     EventKind::framing_error, EventKind::break_condition,
                                     EventKind::warning};

}  // namespace

// A namespace-scope const is local to its file unless declared extern beforehand, so other files
// depend on a header's declaration of this name. The match takes 9-bit values because "bits"
// allows 9 data bits: such a frame reaches 511, where 8 bits would stop at 255.
const DecoderTable UART_TABLE = {
    .menu_name = "UART",
    .short_name = "uart",
    .make_events = make_uart_events,
    .make_log = make_uart_log,
    .lines = {"RX", "TX"},
    .memory_map = false,
    .event_rows = UART_ROWS,
    .options = UART_OPTIONS,
    .match = {.address_bits = 0,
              .value_bits = 9,
              .directions = MATCH_DIRECTIONS,
              .kinds = MATCH_KINDS},
};

}  // namespace decode
