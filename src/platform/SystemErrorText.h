#pragma once

#include <string>
#include <system_error>

namespace twrt {

// The system's text for an error number, for use inside the program's messages: the common causes (a full
// disk, a read-only file system, no permission, a missing file or folder, a folder where a file is wanted or
// the other way round, an input/output error, too many open files, a file too large, a name too long) in
// Japanese, any other as the system words it. The event log's text of a caught system error (errorText) tells
// these causes the same way.
std::string systemErrorText(int err);
// The same for an error code; a code of another category keeps its own text.
std::string systemErrorText(const std::error_code& ec);

}  // namespace twrt
