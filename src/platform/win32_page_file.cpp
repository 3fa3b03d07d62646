// A page on Windows: written to a temporary file of its own beside it, moved
// over the old page once whole, and what killed runs left cleared.

#include <algorithm>

#include "platform/win32_internal.h"

namespace tarvenlok::platform {

using namespace win32;

namespace {

// What a remade page keeps of the page it replaces: a page that was read-only,
// hidden or a system file stays so.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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

}  // namespace

PageFile::~PageFile() { abandon(); }

bool PageFile::create() {
  static LONG sequence = 0;
  // A run that ended without clearing up, and had this process's number,
  // may have left a file under the name this one would take: take the next.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath_ = temporaryPathFor(page_.folder(), page_.name(), GetCurrentProcessId(),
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

Status PageFile::commit() {
  if (handle_ == -1 && !failed_ && !create()) failed_ = true;  // an empty page
  if (failed_) {
    abandon();
    return failure();
  }
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  handle_ = -1;
  std::wstring temporary = longPath(temporaryPath_);
  std::wstring page = longPath(page_.path);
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
  return ok ? Status() : failure();
}

void PageFile::abandon() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  if (!temporaryPath_.empty()) DeleteFileW(longPath(temporaryPath_).c_str());
  temporaryPath_.clear();
}

void forEachTemporaryName(const Folder& folder,
                          const std::function<void(const std::string&)>& visit) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(longPath(folder.path() + kTemporaryNamePattern).c_str(),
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

bool removeFile(const Folder& folder, const std::string& name) {
  std::wstring path = longPath(folder.path() + name);
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         DeleteFileW(path.c_str()) != 0;
}

bool removeLeftover(const Folder& folder, const std::string& name, unsigned long process) {
  if (!processHasEnded(static_cast<DWORD>(process))) return false;
  // Its writer kept it open without FILE_SHARE_DELETE as long as it had it:
  // DeleteFileW refuses a file that anything holds so.
  std::wstring leftover = longPath(folder.path() + name);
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

}  // namespace tarvenlok::platform
