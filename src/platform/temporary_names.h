#pragma once
// How a page's temporary file is named, and how such a name is read back.
// The name says that the program made the file, for which page and in which
// process, so that what a killed run leaves can be told from every other
// file and cleared by a later run.

#include <string>
#include <string_view>

namespace tarvenlok::platform {

// The temporary file of a page: the page's name with the program's name and
// a process and sequence number of this run after it, hidden where a leading
// "." hides a file. When that name would not fit `nameLimit` (or the whole
// path `pathLimit`), a hash of the page's name stands for it.
std::string temporaryPathFor(std::string_view folder, std::string_view pageName,
                             unsigned long process, unsigned long sequence,
                             std::size_t nameLimit, std::size_t pathLimit);

// What the name of a temporary file says.
struct TemporaryName {
  // The page's name; empty when the name holds its hash instead.
  std::string pageName;
  std::string pageHash;
  unsigned long process = 0;
};

// False for every name that `temporaryPathFor` cannot make.
bool readTemporaryName(std::string_view name, TemporaryName& read);

// What stands for a page's name that is too long to be part of a name.
std::string pageNameHash(std::string_view pageName);

// A search pattern that the name of every temporary file matches.
inline constexpr const char* kTemporaryNamePattern = "*.tarvenlok-*.tmp";

}  // namespace tarvenlok::platform
