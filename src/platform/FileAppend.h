#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace twrt {

// Appends `bytes` to a file (made with `mode` when missing) so that they reach it whole or not at all: they count
// only once every write, the file's sync and its close succeeded and, for a file this call made, the sync of its
// folder; otherwise the file is cut back to its length before (a file this call made is removed again). The
// bytes are on the device before it returns. Throws std::runtime_error "<path>: ファイルに書き込めません" with the
// system's reason.
void appendWhole(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// Cuts a file back to its first `length` bytes (a file no longer than that stays as it is) and has the change on
// the device before it returns. Throws std::runtime_error "<path>: ファイルに書き込めません" with the system's reason.
void cutFileBack(const std::string& path, off_t length);

// Makes `folder` (not its parents) when it is missing, with its entry on the device before it returns (a folder
// made whose entry cannot be synced is removed again); an existing folder is left as it is. Throws
// std::runtime_error "<folder>: フォルダを作成できません" with the system's reason, also when something else is in
// its place.
void makeFolderWhole(const std::string& folder);
// The same for `folder` and each missing folder above it; a folder reached through a symbolic link counts.
void makeFoldersWhole(const std::string& folder);

// Removes a file and has its removal on the device before it returns; a missing file is no error. Throws
// std::runtime_error "<path>: ファイルを削除できません" with the system's reason, also when the file went but its
// folder could not be synced (it may then come back after a power cut).
void removeWhole(const std::string& path);

// Moves the entry `from` (of any kind, its bytes as they are) to `to`, a name not in use in a folder of the same
// file system, with both folders synced before it returns. Throws std::runtime_error "<from>: 移動できません" with
// the system's reason; once the entry left `from`, only a failed sync of a folder is an error.
void moveWhole(const std::string& from, const std::string& to);

// Test seam: the write(2) that appendWhole calls; nullptr restores the system's.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;
void setAppendWriteForTest(WriteCall call);

// Test seam: each file call of the functions above (and each sync of a folder they make) is first passed to
// `fault` with its path; an error number other than 0 makes the call fail with it (a close is still made, and
// reported failed). nullptr removes it.
enum class FileCall { Open, Write, SyncFile, Close, MakeFolder, SyncFolder, Remove, Rename };
using FileFault = std::function<int(FileCall call, const std::string& path)>;
void setFileFaultForTest(FileFault fault);

}  // namespace twrt
