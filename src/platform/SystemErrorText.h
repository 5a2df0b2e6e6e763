#pragma once

#include <string>
#include <system_error>

namespace twrt {

// The system's text for an error number, for use inside the program's messages: the common causes (a full
// disk, a read-only file system, no permission, a missing file or folder) in Japanese, any other as the
// system words it. The event log's text of a caught system error (errorText) tells these causes the same way.
std::string systemErrorText(int err);
// The same for an error code; a code of another category keeps its own text.
std::string systemErrorText(const std::error_code& ec);

}  // namespace twrt
