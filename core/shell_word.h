#pragma once
// A text from a file or the environment, shown in a message as a word the
// user can paste back into a shell: the messages that say how to start the
// program with a device name one.
#include <string>
#include <string_view>

namespace core {

// As it is when it holds only characters a shell takes literally (letters,
// digits and "_-.,:=/+@%"), else in single quotes (a quote inside as '\'').
// A control character shows as "?": it must never reach the terminal.
std::string shell_word(std::string_view text);

}  // namespace core
