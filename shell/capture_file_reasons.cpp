/*
 * Turns the reason a read failed into one line for the error box. The reason's number picks a code
 * page 866 text from a table, and the failure's values take the places marked in it, each recoded,
 * masked and cut on its way in. Nothing is kept between calls; the lookup goes by position, so the
 * table's order is checked at compile time.
 */
#include "shell/capture_file_reasons.h"

#include <cstdint>
#include <iterator>

#include "platform/text.h"

namespace shell {

using platform::operator""_cp866;
using core::ReadReason;

namespace {

struct ReasonRow {
    ReadReason reason;
    const char* text_cp866;  // %1, %2, %3: the reason's values, in their order
};

// A row's place is the number of its reason, so a new reason needs its row at the same place here.
// Row 0 also serves a number outside the table.
constexpr ReasonRow REASONS[] = {
    {ReadReason::none, "файл не читается"_cp866},
    {ReadReason::cannot_open, "файл не открывается"_cp866},
    {ReadReason::not_regular_file, "это не обычный файл"_cp866},
    {ReadReason::read_error, "сбой при чтении"_cp866},
    {ReadReason::no_temporary_file, "не создаётся временный файл"_cp866},
    {ReadReason::no_zip_library, "не загружается libzip, нужная для .sr"_cp866},
    {ReadReason::sr_damaged_zip, "сессия sigrok не читается (повреждена или обрезана)"_cp866},
    {ReadReason::sr_no_metadata, "в сессии sigrok нет читаемых метаданных"_cp866},
    {ReadReason::sr_bad_unitsize, "unitsize %1 (читается от 1 до 8)"_cp866},
    {ReadReason::sr_no_rate, "в сессии sigrok нет частоты отсчётов"_cp866},
    {ReadReason::sr_no_channels, "в сессии sigrok нет логических каналов"_cp866},
    {ReadReason::sr_missing_member, "в сессии sigrok нет части данных %1"_cp866},
    {ReadReason::sr_damaged_member, "часть данных %1 повреждена"_cp866},
    {ReadReason::sr_no_data, "в сессии sigrok нет данных %1"_cp866},
    {ReadReason::vcd_no_enddefinitions, "VCD кончается до $enddefinitions"_cp866},
    {ReadReason::vcd_unknown_timescale, "неизвестный $timescale \"%1\""_cp866},
    {ReadReason::vcd_bad_var, "в $var нет типа, ширины, id или имени"_cp866},
    {ReadReason::vcd_not_vcd, "это не VCD (\"%1\" до $enddefinitions)"_cp866},
    {ReadReason::vcd_no_timescale, "в VCD нет $timescale"_cp866},
    {ReadReason::vcd_wide_wire, "провод %1 шире одного бита (%2)"_cp866},
    {ReadReason::vcd_no_narrow_wire, "в VCD нет 1-битных проводов, только шины (%1)"_cp866},
    {ReadReason::vcd_negative_time, "отрицательная метка времени %1"_cp866},
    {ReadReason::vcd_bad_time, "неверная метка времени \"%1\""_cp866},
    {ReadReason::vcd_time_goes_back, "метка времени %1 меньше предыдущей"_cp866},
    {ReadReason::vcd_time_too_far, "метка времени %1 слишком велика"_cp866},
    {ReadReason::vcd_real_value, "вещественное значение 1-битного провода (\"%1\")"_cp866},
    {ReadReason::vcd_bad_value, "неверное изменение значения \"%1\""_cp866},
    {ReadReason::csv_field_count, "в строке %1 полей %2, в заголовке %3"_cp866},
    {ReadReason::csv_bad_sample_number, "строка %1: неверный номер отсчёта"_cp866},
    {ReadReason::csv_bad_level, "строка %1: \"%2\" не уровень (0 или 1)"_cp866},
    {ReadReason::too_many_channels, "каналов в файле: %1, читается не больше 8"_cp866},
    {ReadReason::too_many_picked, "выбрать можно не больше 8 каналов"_cp866},
    {ReadReason::no_such_channel, "в файле нет канала \"%1\""_cp866},
};

// The row count and then each row's reason are compared, so a missing, extra or swapped row stops
// the build instead of showing another reason's text.
constexpr bool rows_in_reason_order() {
    if (std::size(REASONS) != core::READ_REASON_COUNT) return false;
    for (size_t i = 0; i < std::size(REASONS); ++i)
        if (static_cast<size_t>(REASONS[i].reason) != i) return false;
    return true;
}
static_assert(rows_in_reason_order(), "one text for every reason, in the order of ReadReason");

// Recodes before it masks and cuts: in code page 866 a character is one byte, so the cut falls
// between characters, and the mask sees the bytes the box gets.
std::string shown_value(const std::string& value_utf8) {
    std::string shown = platform::utf8_to_cp866(value_utf8);
    for (char& c : shown) {
        // Where char is signed, a Cyrillic byte such as 0x84 is negative and would pass for a
        // control character without this cast.
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    if (shown.size() > READ_REASON_VALUE_CHARS) shown.resize(READ_REASON_VALUE_CHARS);
    return shown;
}

}  // namespace

std::string read_reason_text(const core::ReadFailure& failure) {
    const size_t row = static_cast<size_t>(failure.reason);
    const char* text = REASONS[row < std::size(REASONS) ? row : 0].text_cp866;
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        // At the last character p[1] is the closing zero, so a lone % there is copied as it is.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            const size_t k = static_cast<size_t>(p[1] - '1');
            // Values 7, 3 and 4 turn the csv_field_count text into "в строке 7 полей 3, в
            // заголовке 4". A marker without a value yields nothing, and an inserted value is not
            // scanned for markers itself.
            if (k < failure.values.size()) out += shown_value(failure.values[k]);
            ++p;
            continue;
        }
        out += *p;
    }
    return out;
}

}  // namespace shell
