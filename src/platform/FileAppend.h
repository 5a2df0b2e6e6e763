#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace twrt {

// Appends `bytes` to a file (made with `mode` when missing) so that they reach it whole or not at all: when a
// write fails part way the file is cut back to its length before (a file this call made is removed again),
// and the bytes are on the device before it returns. Throws std::runtime_error "<path>: ファイルに書き込めません"
// with the system's reason.
void appendWhole(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// Cuts a file back to its first `length` bytes (a file no longer than that stays as it is) and has the change on
// the device before it returns. Throws std::runtime_error "<path>: ファイルに書き込めません" with the system's reason.
void cutFileBack(const std::string& path, off_t length);

// Test seam: the write(2) that appendWhole calls; nullptr restores the system's.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;
void setAppendWriteForTest(WriteCall call);

}  // namespace twrt
