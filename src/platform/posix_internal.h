#pragma once
// What the POSIX implementation's files share: times as the Win32 API
// counts them, failures in the system's words, whole reads and writes, and
// folder listings.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarvenlok::platform::posix {

// A failure with the system's words for `error` (an errno).
Status systemFailure(int error);
// A failure with a reason of our own, for what the system counts no error.
Status ownFailure(const char* reason);

// Seconds and nanoseconds as a FILETIME counts them: 100 ns units since 1601.
std::uint64_t fileTime(const struct timespec& t);
struct timespec timeSpec(std::uint64_t fileTime);
FileStamp stampOf(const struct stat& info);

// Where the last part of a path begins: just after its last "/", or 0.
inline std::size_t nameStart(std::string_view path) { return path.rfind('/') + 1; }

// Names in the folder of `pattern` that its last part matches, sorted so
// that runs are repeatable. Fails when the folder cannot be read.
Status matchingNames(const std::string& pattern, std::string& folder,
                     std::vector<std::string>& names);
// The same in the open folder `folder`.
Status matchingNamesIn(int folder, std::string_view namePattern, std::vector<std::string>& names);

Status writeAll(int fd, std::string_view text);
Status readAll(int fd, char* into, std::size_t size);

}  // namespace tarvenlok::platform::posix
