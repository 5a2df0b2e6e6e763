#pragma once
#include <string>

// Temporary files of writes that go through a file beside the target: "<file>.tmp<pid>", the pid
// being that of the writing process. A process that ends during such a write leaves its temporary.
namespace twrt {

// This process's temporary for a write of `path`.
std::string temporaryName(const std::string& path);
// Removes the temporaries of `path` whose process no longer runs; returns how many went. Errors are
// passed over: a temporary that cannot go stays for the next time.
int removeStaleTemporaries(const std::string& path);
// The same for every file under `folder` and its sub-folders (links are not followed).
int removeStaleTemporariesUnder(const std::string& folder);

}  // namespace twrt
