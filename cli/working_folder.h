// Paths given on a command line: the core takes relative texts against the program's own folder,
// but on a command line the user means the working folder.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// An absolute path as it is; a relative one after the working folder ("." and leading "./"
// dropped). If the working folder cannot be read, the text as it is, so that the call that
// uses it names the failure.
std::string FromWorkingFolder(std::string_view path);

}  // namespace quorvane
