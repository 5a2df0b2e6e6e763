#pragma once

#include <exception>
#include <string>

namespace twrt {

// The text of a caught exception as a user reads it in the event log, the screen log or a mail: the
// program's own messages as they are; a bare library text (all ASCII, e.g. "vector::_M_range_check",
// "stoi") gets a Japanese text of its kind with the original in brackets.
std::string errorText(const std::exception& e);

}  // namespace twrt
