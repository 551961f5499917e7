/*
 * Reads an answer one key at a time and turns it into a number. ask_number owns the retry loop:
 * each round prints the question, takes a fresh line from read_line and passes it to parse_number,
 * whose empty result brings another round.
 */
#include "ronsel/question.h"

#include "platform/keyboard.h"
#include "ronsel/console.h"
#include "ronsel/keys.h"

namespace ronsel {

namespace {

constexpr uint8_t ASCII_BACKSPACE = 0x08;
constexpr uint8_t ASCII_ENTER = 0x0D;
constexpr uint8_t FIRST_PRINTABLE = 0x20;
constexpr uint8_t ASCII_DELETE = 0x7F;

bool is_enter(const platform::KeyStroke& key) {
    return key.scan_code == platform::scan::ENTER || key.ascii == ASCII_ENTER;
}
bool is_backspace(const platform::KeyStroke& key) {
    return key.scan_code == platform::scan::BACKSPACE || key.ascii == ASCII_BACKSPACE;
}

}  // namespace

InputLine read_line() {
    InputLine line;
    for (;;) {
        const platform::KeyStroke key = keys_wait();
        if (is_enter(key)) break;
        if (is_backspace(key)) {
            if (line.length > 0) {
                --line.length;
                console_erase_back();
            }
        } else if (is_escape(key)) {
            // Erased one by one, so that only the typed characters go and the question before them
            // stays.
            while (line.length > 0) {
                --line.length;
                console_erase_back();
            }
        } else if (key.ascii >= FIRST_PRINTABLE && key.ascii != ASCII_DELETE) {
            if (line.length < INPUT_LINE_MAX) {
                // The old length is the index: the 80th character goes to text[79] and length
                // becomes 80, after which the test above refuses more.
                line.text[static_cast<size_t>(line.length++)] = static_cast<char>(key.ascii);
                console_put_char(key.ascii);
            }
        }
    }
    console_new_line();
    return line;
}

Number ask_number(std::string_view question) {
    for (;;) {
        console_print(question);
        console_print("? ");
        const InputLine line = read_line();
        if (std::optional<Number> answer = parse_number(line.view())) return *answer;
        console_print_line("Redo from start");
    }
}

}  // namespace ronsel
