#pragma once
// Why a capture file could not be read, as the error box says it: in the
// analyser's own Russian, code page 866, from the reason the reader noted
// (core::ReadReason); the reader's English text goes to standard error.
#include <cstddef>
#include <string>

#include "core/capture_formats.h"

namespace shell {

// Characters of a value from the file (a wire's name, the text at fault)
// that the box shows; a longer one is cut.
constexpr size_t READ_REASON_VALUE_CHARS = 20;

// The text of `failure`'s reason with its values in their places. A value
// comes from the file: it is shown in code page 866 with its control
// characters (and whatever has no code page 866 form) as '?', so that no
// byte of it steers the box.
std::string read_reason_text(const core::ReadFailure& failure);

}  // namespace shell
