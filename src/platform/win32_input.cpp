// A log's bytes on Windows: read whole into memory.

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/win32_internal.h"

namespace tarvenlok::platform {

using namespace win32;

InputFile::~InputFile() = default;

InputFile::OpenResult InputFile::open(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A folder cannot be opened so; it stands where a log was.
    DWORD attributes = GetFileAttributesA(path.c_str());
    bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    return {missing ? Opened::missing : Opened::unreadable, ""};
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
  } catch (const std::exception&) {
    CloseHandle(file);  // too large to hold
    return {Opened::tooLarge, ""};
  }
  std::size_t done = 0;
  while (ok && done < buffer_.size()) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer_.size() - done, kChunk));
    DWORD got = 0;
    if (!ReadFile(file, buffer_.data() + done, want, &got, nullptr) || got == 0) ok = false;
    done += got;
  }
  CloseHandle(file);
  if (!ok) return {Opened::unreadable, ""};
  bytes_ = buffer_;
  return {};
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

}  // namespace tarvenlok::platform
