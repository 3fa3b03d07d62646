// The platform layer on 32-bit Windows: the ANSI Win32 API, in the code page
// of the user's system. The input and the page file have files of their own.

#include <algorithm>

#include "platform/win32_internal.h"

namespace tarvenlok::platform {
namespace win32 {

FileStamp stampOf(const FILETIME& lastWrite, const FILETIME& creation, DWORD sizeHigh, DWORD sizeLow) {
  FileStamp stamp;
  stamp.lastWriteTime = fileTime(lastWrite);
  stamp.changeTime = fileTime(creation);
  stamp.size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
  return stamp;
}

std::wstring longPath(std::string_view path) {
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(
                        CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0)),
                    L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                      static_cast<int>(wide.size()));
  std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr) + 1, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  if (full.empty() || full.starts_with(L"\\\\?\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace win32

using namespace win32;

namespace {

constexpr const char* kReportTitle = "Tarvenlok's error report";

DirectoryEntry toEntry(const WIN32_FIND_DATAA& data) {
  DirectoryEntry entry;
  entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.lastWriteTime = fileTime(data.ftLastWriteTime);
  entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  entry.name = data.cFileName;
  return entry;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

Status findFirstEntry(const std::string& path, DirectoryEntry& entry) {
  // The search does not find a folder named with a separator at its end:
  // look for the folder itself, and take it only if it is one ("a.txt\"
  // names no file). A drive's root keeps its separator.
  std::string searched = path;
  bool folderOnly = false;
  if (searched.size() > 1 && lastSeparator(searched) == searched.size() - 1 &&
      searched[searched.size() - 2] != ':') {
    searched.pop_back();
    folderOnly = true;
  }
  if (searched.empty()) return failure();
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(searched.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return failure();
  FindClose(search);
  entry = toEntry(data);
  return !folderOnly || entry.isDirectory ? Status() : failure();
}

// A Windows name holds no wildcard: the search finds the one entry.
Status findEntry(const std::string& path, DirectoryEntry& entry) { return findFirstEntry(path, entry); }

Folder::~Folder() = default;

// Windows keeps a folder in use from being replaced; its path serves.
Status Folder::open(std::string path) {
  path_ = std::move(path);
  return Status();
}

Status forEachEntry(const Folder& folder, std::string_view namePattern,
                    const std::function<void(const DirectoryEntry&)>& visit) {
  std::string pattern = folder.path();
  pattern += namePattern;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // Searched, with no match.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? Status() : failure();
  }
  do {
    visit(toEntry(data));
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return Status();
}

// The system keeps no memory of a file that its removal must drop.
void releaseCachedPage(const Folder&, std::string_view) {}

PageState pageState(const Folder& folder, std::string_view name) {
  PageState state;
  std::string path = folder.path();
  path += name;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return state;
  state.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? PageState::link
               : (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0  ? PageState::folder
                                                                          : PageState::regular;
  state.lastWriteTime = fileTime(data.ftLastWriteTime);
  return state;
}

namespace {

// The folders in `folder` (which ends in a separator); files are not looked
// up, so that a folder of many pages costs one listing.
Status forEachSubfolder(const std::string& folder,
                        const std::function<void(const std::string& name, bool isLink)>& visit) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? Status() : failure();
  }
  do {
    std::string_view name = data.cFileName;
    if (name == "." || name == ".." || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      continue;
    }
    visit(data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return Status();
}

// The system's own matching of a pattern takes short names too, which a
// match of our own would not: two searches.
}  // namespace

Status forEachEntryAndSubfolder(
    const Folder& folder, std::string_view namePattern,
    const std::function<void(const DirectoryEntry&)>& visitEntry,
    const std::function<void(const std::string& name, bool isLink)>& visitSubfolder) {
  std::vector<DirectoryEntry> entries;
  Status listed = forEachEntry(folder, namePattern,
                               [&](const DirectoryEntry& entry) { entries.push_back(entry); });
  if (!listed) return listed;
  std::vector<std::pair<std::string, bool>> subfolders;
  listed = forEachSubfolder(folder.path(), [&](const std::string& name, bool isLink) {
    subfolders.emplace_back(name, isLink);
  });
  if (!listed) return listed;
  for (const DirectoryEntry& entry : entries) visitEntry(entry);
  for (const auto& [name, isLink] : subfolders) visitSubfolder(name, isLink);
  return Status();
}

std::string executablePath() {
  std::string path(MAX_PATH, '\0');
  while (true) {
    DWORD got = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return std::string();
    if (got < path.size()) {
      path.resize(got);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: ask again with more room
  }
}

int processorCount() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return std::clamp<int>(static_cast<int>(system.dwNumberOfProcessors), 1, 64);
}

char pathSeparator() { return '\\'; }

std::size_t lastSeparator(std::string_view path) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
      ++i;  // the trail byte may be 0x5C and is no separator
    } else if (isSeparator(path[i])) {
      last = i;
    }
  }
  return last;
}

bool sameFileName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

void giveBackUnusedStack() {
  // What the thread may still use below where it stands stays.
  constexpr std::uintptr_t kKept = std::uintptr_t{64} << 10;
  char here = 0;
  std::uintptr_t below = (reinterpret_cast<std::uintptr_t>(&here) - kKept) & ~std::uintptr_t{0xfff};
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(&here, &region, sizeof region) == 0) return;
  // From the stack's foot up: only pages committed for reading and
  // writing, not its guard page. Windows itself commits a stack as it
  // grows: there the pages under the part kept are only reserved.
  auto at = reinterpret_cast<std::uintptr_t>(region.AllocationBase);
  while (at < below && VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) != 0) {
    std::uintptr_t end = std::min<std::uintptr_t>(at + region.RegionSize, below);
    if (region.State == MEM_COMMIT && region.Protect == PAGE_READWRITE) {
      VirtualAlloc(reinterpret_cast<void*>(at), end - at, MEM_RESET, PAGE_READWRITE);
    }
    at = end;
  }
}

void startProcess() { giveBackUnusedStack(); }

void showErrorReport(std::string_view path, std::string_view text) {
  std::string shown(path);
  shown += text;
  MessageBoxA(nullptr, shown.c_str(), kReportTitle, MB_OK);
}

// A windowed program has nowhere to say these; the exit status tells.
void writeError(std::string_view) {}
void writeOutput(std::string_view) {}

}  // namespace tarvenlok::platform
