// What both platforms share: reading a small file whole, and finding the
// temporary files that runs which ended before their pages were done have
// left.

#include "platform/platform.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>

namespace tarvenlok::platform {

namespace {

std::mutex claimsMutex;
std::condition_variable claimGone;
std::set<std::pair<std::uint64_t, std::uint64_t>> claimedHere;

}  // namespace

void LogClaim::enter(std::uint64_t device, std::uint64_t number) {
  std::unique_lock<std::mutex> held(claimsMutex);
  claimGone.wait(held, [&] { return !claimedHere.contains({device, number}); });
  claimedHere.insert({device, number});
}

void LogClaim::leave(std::uint64_t device, std::uint64_t number) {
  {
    std::lock_guard<std::mutex> held(claimsMutex);
    claimedHere.erase({device, number});
  }
  claimGone.notify_all();
}

LogClaim::~LogClaim() { release(); }

Status readWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  InputFile file;
  InputFile::OpenResult opened = file.open(path);
  if (opened.opened != InputFile::Opened::yes) return Status{false, opened.reason};
  try {
    bytes.assign(file.bytes());
  } catch (const std::exception&) {
    bytes.clear();  // too large to hold
    return Status{false, ""};
  }
  if (file.wasCut()) {
    bytes.clear();  // cut short while it was read: no one version of it
    return Status{false, ""};
  }
  return Status();
}

bool readFileStart(const std::string& path, std::size_t most, std::string& bytes) {
  bytes.assign(most, '\0');
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    bytes.clear();
    return false;
  }
  // One read of what is asked for, not a buffer's worth at a time.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::size_t got = std::fread(bytes.data(), 1, most, file);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  bytes.resize(failed ? 0 : got);
  return !failed;
}

Leftovers::Leftovers(const Folder& folder) : folder_(folder) {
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
    for (auto it = begin; it != end; ++it) removeLeftover(folder_, it->second.first, it->second.second);
  }
}

}  // namespace tarvenlok::platform
