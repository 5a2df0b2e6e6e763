#pragma once
#include <sys/types.h>

#include <string>

namespace twrt {

// open(2) of `path` that never waits: O_NONBLOCK while it opens (O_CLOEXEC and O_NOCTTY added), so a named pipe
// without a writer or reader, or a device, at the path cannot block the call. The descriptor is kept only for a
// regular file, and is then blocking again. -1 with errno otherwise: the open's own error, or EINVAL for an entry
// that is no regular file (nothing is then left open).
int openRegularFile(const std::string& path, int flags, mode_t mode = 0);

}  // namespace twrt
