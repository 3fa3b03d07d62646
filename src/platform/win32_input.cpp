// A log's bytes on Windows: read whole into memory, the version of the size
// it had when it was opened, while a chat client may go on writing it.

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/win32_internal.h"

namespace tarvenlok::platform {

using namespace win32;

namespace {

bool stampOfHandle(HANDLE file, FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  stamp = stampOf(info.ftLastWriteTime, info.ftCreationTime, info.nFileSizeHigh, info.nFileSizeLow);
  return true;
}

}  // namespace

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

InputFile::OpenResult InputFile::open(const Folder& folder, std::string_view name) {
  std::string path = folder.path();
  path += name;
  return open(path);
}

// Shared for reading, writing and deleting, so that a program that writes
// the log (a chat client opens it, adds a line and closes it again) never
// finds it in use. What it adds after the size found here is not read.
InputFile::OpenResult InputFile::open(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A folder cannot be opened so; it stands where a log was.
    DWORD attributes = GetFileAttributesA(path.c_str());
    bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    return {missing ? Opened::missing : Opened::unreadable, ""};
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  path_ = path;
  if (GetFileType(file) != FILE_TYPE_DISK || !stampOfHandle(file, opened_)) {
    return {Opened::unreadable, ""};
  }
  try {
    if (opened_.size >= buffer_.max_size()) throw std::length_error("input");
    // A buffer kept from an earlier file (it holds that file's bytes) that
    // is too small is made anew, an eighth larger than this one so that the
    // next, a little larger, fits: not doubled, its old bytes not copied.
    if (buffer_.capacity() < opened_.size) {
      std::size_t room = static_cast<std::size_t>(opened_.size);
      if (!buffer_.empty()) room += room / 8;
      std::string().swap(buffer_);
      buffer_.reserve(room);
    }
    buffer_.resize(static_cast<std::size_t>(opened_.size));
  } catch (const std::exception&) {
    return {Opened::tooLarge, ""};
  }
  std::size_t done = 0;
  while (done < buffer_.size()) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer_.size() - done, kChunk));
    DWORD got = 0;
    if (!ReadFile(file, buffer_.data() + done, want, &got, nullptr)) return {Opened::unreadable, ""};
    if (got == 0) {
      cut_ = true;  // cut short since it was opened
      break;
    }
    done += got;
  }
  bytes_ = std::string_view(buffer_).substr(0, done);
  return {};
}

// Read into memory, which lasts as long as the conversion.
void InputFile::doneBefore(const char*, std::size_t) {}

std::uint64_t InputFile::heldOf(std::uint64_t size, std::size_t) { return size; }

bool InputFile::wasCut() const {
  FileStamp now;
  return cut_ || (handle_ != -1 && stampOfHandle(reinterpret_cast<HANDLE>(handle_), now) &&
                  now.size < opened_.size);
}

bool InputFile::changedSinceOpened() const {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &data)) return true;
  return !(stampOf(data.ftLastWriteTime, data.ftCreationTime, data.nFileSizeHigh,
                   data.nFileSizeLow) == opened_);
}

bool InputFile::rewrittenWhileRead() const {
  FileStamp now;
  if (handle_ == -1 || !stampOfHandle(reinterpret_cast<HANDLE>(handle_), now)) return false;
  return now.size == opened_.size && now.lastWriteTime != opened_.lastWriteTime;
}

// The lock goes first, so that the next claim of this process finds it gone.
void LogClaim::release() {
  if (handle_ == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  leave(device_, number_);
}

// A lock of one byte far beyond any log's end, which no read or write of the
// log meets; the handle shares everything, so that a chat client writing the
// log never finds it in use. Given up when the handle is closed.
bool LogClaim::take(const Folder& folder, std::string_view name, bool wait) {
  std::string path = folder.path();
  path += name;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    CloseHandle(file);
    return true;
  }
  device_ = info.dwVolumeSerialNumber;
  number_ = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  enter(device_, number_);
  handle_ = reinterpret_cast<std::intptr_t>(file);
  OVERLAPPED beyondEnd = {};
  beyondEnd.Offset = 0xFFFFFFFE;
  beyondEnd.OffsetHigh = 0x7FFFFFFF;
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!LockFileEx(file, flags, 0, 1, 0, &beyondEnd)) {
    DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      release();
      return false;
    }
  }
  return true;
}

}  // namespace tarvenlok::platform
