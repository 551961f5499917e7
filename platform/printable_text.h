#pragma once
// Text that comes from outside the programs (a file's bytes, a file name, a
// port name, an option's value, an environment variable), made safe to
// repeat in a message. A terminal acts on the control characters it prints:
// a VCD token "ESC ] 0 ; ... BEL" would set the window's title, "ESC [ 2 J"
// clear the screen, a newline in a port name start a line that looks like a
// message of its own.
//
// The form is that of coreutils' quotearg "escape" style, without quotes
// around the text (the messages put their own around a token):
//
//   \a \b \t \n \v \f \r    for those control characters
//   \ooo                    three octal digits for every other byte that
//                           is not printable: the other C0 controls (ESC is
//                           \033), DEL (\177), the bytes of a C1 control
//                           (U+0080-U+009F, which some terminals act on
//                           too) and each byte that is not part of a whole
//                           UTF-8 sequence
//   \\                      a backslash, so that an escape read back is
//                           never one the text itself held
//
// Everything else stays as it is: printable ASCII, and UTF-8 text such as a
// Russian file name. The result holds no byte below 20h, no 7Fh and no C1
// control; the same text always gives the same result, whatever the locale.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::string printable_text(std::string_view text);

// The bytes of the character at `text[at]` when it is one that printable_text
// keeps as it is (printable ASCII but the backslash, or a whole UTF-8
// sequence of a printable character); 0 when it escapes it.
size_t printable_char_bytes(std::string_view text, size_t at);

}  // namespace platform
