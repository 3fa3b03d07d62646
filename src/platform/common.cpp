// What both platforms share: how a page's temporary file is named.

#include <cstdio>

#include "platform/platform.h"

namespace tarvenlok::platform {

namespace {

constexpr std::string_view kProgramMark = ".tarvenlok-";

std::string hashOf(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

}  // namespace

std::string temporaryPathFor(std::string_view folder, std::string_view pageName,
                             unsigned long process, unsigned long sequence,
                             std::size_t nameLimit, std::size_t pathLimit) {
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "%lu-%lu.tmp", process, sequence);
  std::string name = "." + std::string(pageName) + std::string(kProgramMark) + numbers;
  if (name.size() > nameLimit || folder.size() + name.size() > pathLimit) {
    name = std::string(kProgramMark) + hashOf(pageName) + "-" + numbers;
  }
  return std::string(folder) + name;
}

}  // namespace tarvenlok::platform
