// What both platforms share: reading a small file whole, and finding the
// temporary files that runs which ended before their pages were done have
// left.

#include <stdexcept>

#include "platform/platform.h"

namespace tarvenlok::platform {

bool readWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  try {
    InputFile file;
    if (!file.open(path)) return false;
    bytes.assign(file.bytes());
    if (file.wasCut()) {
      bytes.clear();  // cut short while it was read: no one version of it
      return false;
    }
    return true;
  } catch (const std::exception&) {
    bytes.clear();  // too large to hold
    return false;
  }
}

Leftovers::Leftovers(std::string folder) : folder_(std::move(folder)) {
  forEachTemporaryName(folder_, [&](const std::string& name) {
    TemporaryName read;
    if (!readTemporaryName(name, read)) return;
    std::string key = read.pageName.empty() ? "/" + read.pageHash : read.pageName;
    byPage_.emplace(std::move(key), std::make_pair(name, read.process));
  });
}

void Leftovers::removeOf(std::string_view pageName) const {
  if (byPage_.empty()) return;
  for (const std::string& key : {std::string(pageName), "/" + pageNameHash(pageName)}) {
    auto [begin, end] = byPage_.equal_range(key);
    for (auto it = begin; it != end; ++it) removeLeftover(folder_ + it->second.first, it->second.second);
  }
}

}  // namespace tarvenlok::platform
