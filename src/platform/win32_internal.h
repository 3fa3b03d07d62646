#pragma once
// What the Win32 implementation's files share: times, stamps and the long
// wide paths that reach past MAX_PATH.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarvenlok::platform::win32 {

inline std::uint64_t fileTime(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FileStamp stampOf(const FILETIME& lastWrite, const FILETIME& creation, DWORD sizeHigh, DWORD sizeLow);

// A path as the wide file functions take it past MAX_PATH: "\\?\" and the
// full path.
std::wstring longPath(std::string_view path);

// WriteFile and ReadFile take a DWORD count; stay well inside it.
constexpr DWORD kChunk = 1u << 30;

// Windows gives no words of its own to the windowed program's failures.
inline Status failure() { return Status{false, ""}; }

}  // namespace tarvenlok::platform::win32
