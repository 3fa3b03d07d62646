// The platform layer on 32-bit Windows: the ANSI Win32 API, in the code page
// of the user's system.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "driver/command_line.h"
#include "platform/platform.h"

namespace tarvenlok::platform {
namespace {

constexpr const char* kReportTitle = "Tarvenlok's error report";

DirectoryEntry toEntry(const WIN32_FIND_DATAA& data) {
  DirectoryEntry entry;
  entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.lastWriteTime = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
  entry.name = data.cFileName;
  return entry;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// WriteFile and ReadFile take a DWORD count; stay well inside it.
constexpr DWORD kChunk = 1u << 30;

}  // namespace

bool findFirstEntry(const std::string& path, DirectoryEntry& entry) {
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
  if (searched.empty()) return false;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(searched.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  entry = toEntry(data);
  return !folderOnly || entry.isDirectory;
}

// A Windows name holds no wildcard: the search finds the one entry.
bool findEntry(const std::string& path, DirectoryEntry& entry) { return findFirstEntry(path, entry); }

bool forEachEntry(const std::string& pattern,
                  const std::function<void(const DirectoryEntry&)>& visit) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;  // searched, no match
  }
  do {
    visit(toEntry(data));
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return true;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  std::uint64_t size = (static_cast<std::uint64_t>(high) << 32) | low;
  bool ok = !(low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) && size < bytes.max_size();
  if (ok) {
    try {
      bytes.resize(static_cast<std::size_t>(size));
    } catch (...) {
      ok = false;
    }
  }
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kChunk));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + done, want, &got, nullptr) || got == 0) ok = false;
    done += got;
  }
  CloseHandle(file);
  if (!ok) bytes.clear();
  return ok;
}

bool replaceFile(const std::string& path, std::string_view bytes) {
  // "<page>.tmp", ours to replace. The ANSI file functions take paths of
  // up to MAX_PATH - 1 bytes and a folder holds names of up to 255: when
  // that name would not fit, the page's own name with ".tmp" for its last
  // four bytes, which may be someone else's file and is never replaced.
  std::size_t separator = lastSeparator(path);
  std::size_t name = separator == std::string_view::npos ? 0 : separator + 1;
  bool ours = (path.size() + 4 < MAX_PATH && path.size() - name + 4 <= 255) || path.size() < 4;
  std::string temporary = ours ? path + ".tmp" : path.substr(0, path.size() - 4) + ".tmp";
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            ours ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), want, &written, nullptr) || written == 0) ok = false;
    bytes.remove_prefix(written);
  }
  if (!CloseHandle(file)) ok = false;
  if (ok && !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) ok = false;
  if (!ok) DeleteFileA(temporary.c_str());
  return ok;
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

std::string lastFailureReason() { return std::string(); }

void showErrorReport(std::string_view path, std::string_view text) {
  std::string shown(path);
  shown += text;
  MessageBoxA(nullptr, shown.c_str(), kReportTitle, MB_OK);
}

// A windowed program has nowhere to say these; the exit status tells.
void reportFailure(const std::string&) {}
void reportProgress(const std::string&) {}
void reportUsageError(const std::string&) {}

}  // namespace tarvenlok::platform

namespace {

// What follows the program's name and the blanks after it, found as
// Windows' own start-up finds it. mingw's start-up compares signed chars
// and takes every byte from 0x80 on for a blank: of the command line
// "表.txt" (0x95 0x5C ...) it would drop the 0x95 and hand on a path that
// begins with "\\".
const char* textAfterProgramName(const char* line) {
  if (line == nullptr) return "";
  auto byte = [](const char* p) { return static_cast<unsigned char>(*p); };
  bool quoted = false;
  while (byte(line) > ' ' || (*line != '\0' && quoted)) {
    if (*line == '"') quoted = !quoted;
    ++line;
  }
  while (*line != '\0' && byte(line) <= ' ') ++line;
  return line;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return tarvenlok::runBatch(tarvenlok::windowsOptions(textAfterProgramName(GetCommandLineA())));
}
