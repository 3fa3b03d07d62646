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

PageFile::~PageFile() { abandon(); }

bool PageFile::create() {
  static LONG sequence = 0;
  std::size_t separator = lastSeparator(pagePath_);
  std::size_t name = separator == std::string_view::npos ? 0 : separator + 1;
  // The ANSI file functions take paths of up to MAX_PATH - 1 bytes; a
  // folder holds names of up to 255.
  // A page whose path nearly fills MAX_PATH leaves no room for a longer
  // name beside it: the temporary file then goes to the nearest folder
  // above with room, on the same volume, so that the move stays a rename.
  std::string_view folder = std::string_view(pagePath_).substr(0, name);
  unsigned long number = static_cast<unsigned long>(InterlockedIncrement(&sequence));
  while (true) {
    temporaryPath_ = temporaryPathFor(folder, std::string_view(pagePath_).substr(name),
                                      GetCurrentProcessId(), number, 255, MAX_PATH - 1);
    if (temporaryPath_.size() < MAX_PATH || folder.size() < 2) break;
    std::size_t above = lastSeparator(folder.substr(0, folder.size() - 1));
    if (above == std::string_view::npos) break;
    folder = folder.substr(0, above + 1);
  }
  HANDLE file = CreateFileA(temporaryPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    temporaryPath_.clear();
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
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

bool PageFile::commit() {
  if (handle_ == -1 && !failed_ && !create()) failed_ = true;  // an empty page
  if (failed_) {
    abandon();
    return false;
  }
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  handle_ = -1;
  bool ok = CloseHandle(file) &&
            MoveFileExA(temporaryPath_.c_str(), pagePath_.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!ok) DeleteFileA(temporaryPath_.c_str());
  temporaryPath_.clear();
  return ok;
}

void PageFile::abandon() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  if (!temporaryPath_.empty()) DeleteFileA(temporaryPath_.c_str());
  temporaryPath_.clear();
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
