// The platform layer on 32-bit Windows: the ANSI Win32 API, in the code page
// of the user's system.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "driver/command_line.h"
#include "driver/batch.h"
#include "platform/platform.h"

namespace tarvenlok::platform {
namespace {

constexpr const char* kReportTitle = "Tarvenlok's error report";

DirectoryEntry toEntry(const WIN32_FIND_DATAA& data) {
  DirectoryEntry entry;
  entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.lastWriteTime = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
  entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  entry.name = data.cFileName;
  return entry;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::uint64_t fileTime(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FileStamp stampOf(const FILETIME& lastWrite, const FILETIME& creation, DWORD sizeHigh, DWORD sizeLow) {
  FileStamp stamp;
  stamp.lastWriteTime = fileTime(lastWrite);
  stamp.changeTime = fileTime(creation);
  stamp.size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
  return stamp;
}

// What a remade page keeps of the page it replaces: a page that was read-only,
// hidden or a system file stays so.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A path as the wide file functions take it past MAX_PATH: "\\?\" and the
// full path. The page's own temporary file goes this way, so that a page
// whose path just fits MAX_PATH still gets one whose name says whose it is.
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

// A name as the ANSI functions would give it; false when it has none.
bool ansiName(const wchar_t* name, std::string& ansi) {
  BOOL lossy = FALSE;
  int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, nullptr, 0, nullptr, &lossy);
  if (size <= 0 || lossy) return false;
  ansi.assign(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, ansi.data(), size, nullptr, nullptr);
  ansi.pop_back();  // its NUL
  return true;
}

// Over the page. Windows refuses to replace a file that is open, and another
// run moving its own page file there holds the page open for as long as its
// move takes; a page that is read-only is refused for good.
bool movePage(const std::wstring& from, const std::wstring& to, bool readOnly) {
  constexpr DWORD kAttempts = 40;
  for (DWORD attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DWORD error = GetLastError();
    if (readOnly || attempt == kAttempts ||
        (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      return false;
    }
    Sleep(attempt);
  }
}

bool processHasEnded(DWORD process) {
  if (process == 0) return false;  // no process of ours
  if (process == GetCurrentProcessId()) return true;
  HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, process);
  if (handle == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  bool ended = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
  CloseHandle(handle);
  return ended;
}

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

InputFile::~InputFile() = default;

bool InputFile::open(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A folder cannot be opened so; it stands where a log was.
    DWORD attributes = GetFileAttributesA(path.c_str());
    missing_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
               (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    return false;
  }
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  std::uint64_t size = (static_cast<std::uint64_t>(high) << 32) | low;
  bool ok = !(low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR);
  FILETIME creation;
  FILETIME lastWrite;
  path_ = path;
  if (ok && GetFileTime(file, &creation, nullptr, &lastWrite)) {
    opened_ = stampOf(lastWrite, creation, high, low);
  }
  try {
    if (ok && size >= buffer_.max_size()) throw std::length_error("input");
    if (ok) buffer_.resize(static_cast<std::size_t>(size));
  } catch (...) {
    CloseHandle(file);  // too large to hold: the caller says so
    throw;
  }
  std::size_t done = 0;
  while (ok && done < buffer_.size()) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer_.size() - done, kChunk));
    DWORD got = 0;
    if (!ReadFile(file, buffer_.data() + done, want, &got, nullptr) || got == 0) ok = false;
    done += got;
  }
  CloseHandle(file);
  if (!ok) return false;
  bytes_ = buffer_;
  return true;
}

// Read into memory, which lasts as long as the conversion.
void InputFile::doneBefore(const char*) {}

// The share mode lets nobody write the file while it is read.
bool InputFile::wasCut() const { return false; }

bool InputFile::changedSinceOpened() const {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &data)) return true;
  return !(stampOf(data.ftLastWriteTime, data.ftCreationTime, data.nFileSizeHigh,
                   data.nFileSizeLow) == opened_);
}

PageFile::~PageFile() { abandon(); }

bool PageFile::create() {
  static LONG sequence = 0;
  std::size_t separator = lastSeparator(pagePath_);
  std::size_t name = separator == std::string_view::npos ? 0 : separator + 1;
  // A run that ended without clearing up, and had this process's number,
  // may have left a file under the name this one would take: take the next.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath_ = temporaryPathFor(std::string_view(pagePath_).substr(0, name),
                                      std::string_view(pagePath_).substr(name),
                                      GetCurrentProcessId(),
                                      static_cast<unsigned long>(InterlockedIncrement(&sequence)),
                                      255, std::string::npos);
    // Without FILE_SHARE_DELETE: while it is open, no later run can remove it.
    HANDLE file = CreateFileW(longPath(temporaryPath_).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(file);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  temporaryPath_.clear();
  return false;
}

bool PageFile::write(std::string_view bytes) {
  if (failed_ || (handle_ == -1 && !create())) {
    failed_ = true;
    return false;
  }
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  while (!bytes.empty()) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), want, &written, nullptr) || written == 0) {
      failed_ = true;
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

std::uint64_t PageFile::lastWriteTime() const {
  FILETIME lastWrite;
  if (handle_ == -1 || !GetFileTime(reinterpret_cast<HANDLE>(handle_), nullptr, nullptr, &lastWrite)) {
    return 0;
  }
  return fileTime(lastWrite);
}

std::uint64_t PageFile::setLastWriteTime(std::uint64_t time) {
  FILETIME lastWrite;
  lastWrite.dwHighDateTime = static_cast<DWORD>(time >> 32);
  lastWrite.dwLowDateTime = static_cast<DWORD>(time);
  if (handle_ == -1 || !SetFileTime(reinterpret_cast<HANDLE>(handle_), nullptr, nullptr, &lastWrite)) {
    return 0;
  }
  return lastWriteTime();
}

bool PageFile::commit() {
  if (handle_ == -1 && !failed_ && !create()) failed_ = true;  // an empty page
  if (failed_) {
    abandon();
    return false;
  }
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  handle_ = -1;
  std::wstring temporary = longPath(temporaryPath_);
  std::wstring page = longPath(pagePath_);
  bool ok = CloseHandle(file);
  DWORD old = GetFileAttributesW(page.c_str());
  DWORD kept = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY) == 0
                   ? old & kKeptAttributes
                   : 0;
  if (ok && kept != 0) {
    DWORD mine = GetFileAttributesW(temporary.c_str());
    ok = mine != INVALID_FILE_ATTRIBUTES &&
         SetFileAttributesW(temporary.c_str(), (mine & ~FILE_ATTRIBUTE_NORMAL) | kept);
  }
  ok = ok && movePage(temporary, page, (kept & FILE_ATTRIBUTE_READONLY) != 0);
  if (!ok) {
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only one too
    DeleteFileW(temporary.c_str());
  }
  temporaryPath_.clear();
  return ok;
}

void PageFile::abandon() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  if (!temporaryPath_.empty()) DeleteFileW(longPath(temporaryPath_).c_str());
  temporaryPath_.clear();
}

void forEachTemporaryName(const std::string& folder,
                          const std::function<void(const std::string&)>& visit) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(longPath(folder + kTemporaryNamePattern).c_str(),
                                   FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && ansiName(data.cFileName, name)) {
      visit(name);
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

bool removeLeftover(const std::string& path, unsigned long process) {
  if (!processHasEnded(static_cast<DWORD>(process))) return false;
  // Its writer kept it open without FILE_SHARE_DELETE as long as it had it:
  // DeleteFileW refuses a file that anything holds so.
  std::wstring leftover = longPath(path);
  DWORD attributes = GetFileAttributesW(leftover.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return false;
  }
  // It may have been made read-only just before its move.
  bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly && !SetFileAttributesW(leftover.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  if (DeleteFileW(leftover.c_str())) return true;
  if (readOnly) SetFileAttributesW(leftover.c_str(), attributes);
  return false;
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
