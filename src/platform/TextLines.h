#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace twrt {

// The whole of a regular file into `out`, read with read(2) into a buffer of the file's size; false (with
// `out` empty) when it cannot be opened, is no regular file (a named pipe or a device is refused without
// waiting on it) or a read fails.
bool readFileBytes(const std::string& path, std::string& out);
// The lines of a file's bytes without their line ends (LF or CR LF); a final line end adds no empty line.
std::vector<std::string> splitFileLines(std::string_view bytes);
// The lines of a file as above. A file that cannot be opened or read throws std::runtime_error
// "<path>: ファイルを読み込めません".
std::vector<std::string> readFileLines(const std::string& path);

}  // namespace twrt
