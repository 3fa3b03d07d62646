// The program's whole control flow: the configuration beside the executable,
// then a file converted at once, or a folder's out-of-date "*.txt" logs.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "driver/page_path.h"
#include "render/page.h"
#include "platform/platform.h"
#include "speakers/speaker_directory.h"

namespace tarvenlok {
namespace {

// "%s が開けませんでした": the named file could not be opened.
constexpr std::string_view kCannotOpen =
    " \x82\xaa\x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
// "tarvenlok.datの指定数が大きすぎます．\nサイズを小さくするか，開発者に連絡して下さい"
constexpr std::string_view kTooManySpeakers =
    "tarvenlok.dat\x82\xcc\x8ew\x92\xe8\x90\x94\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac"
    "\x82\xdc\x82\xb7\x81" "D\n\x83T\x83" "C\x83Y\x82\xf0\x8f\xac\x82\xb3\x82\xad\x82\xb7"
    "\x82\xe9\x82\xa9\x81" "C\x8aJ\x94\xad\x8e\xd2\x82\xc9\x98" "A\x97\x8d\x82\xb5\x82\xc4"
    "\x89\xba\x82\xb3\x82\xa2";

SpeakerDirectory speakerDirectory;

// The executable's last-write time, read once before the first conversion.
std::uint64_t executableTime = 0;

// The coarsest clock that a file system keeps times by: FAT's two seconds.
constexpr std::uint64_t kCoarsestTick = 2 * 10000000ULL;

// Everything up to and including the last separator; empty when there is none.
std::string folderPart(std::string_view path) {
  std::size_t last = platform::lastSeparator(path);
  return std::string(last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1));
}

bool endsWithSeparator(std::string_view path) {
  return !path.empty() && platform::lastSeparator(path) == path.size() - 1;
}

// Windows Explorer quotes a dropped path that holds blanks; a path itself
// can hold no double quote.
std::string_view withoutQuotes(std::string_view commandLine) {
  if (commandLine.size() >= 2 && commandLine.front() == '"' && commandLine.back() == '"') {
    return commandLine.substr(1, commandLine.size() - 2);
  }
  return commandLine;
}

bool loadConfiguration(const std::string& executable) {
  std::string path = folderPart(executable) + "tarvenlok.dat";
  std::string bytes;
  if (!platform::readWholeFile(path, bytes)) {
    platform::showErrorReport(path + std::string(kCannotOpen));
    return false;
  }
  int dropped = loadSpeakerDirectory(bytes, speakerDirectory);
  for (int i = 0; i < dropped; ++i) platform::showErrorReport(std::string(kTooManySpeakers));
  return true;
}

bool lastWriteTime(const std::string& path, std::uint64_t& time) {
  platform::DirectoryEntry entry;
  if (!platform::findEntry(path, entry)) return false;
  time = entry.lastWriteTime;
  return true;
}

// A lock for a few steps at a time. The Windows toolchain's thread model
// has no std::mutex.
class ShortLock {
 public:
  void lock() {
    while (held_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { held_.clear(std::memory_order_release); }

 private:
  std::atomic_flag held_ = ATOMIC_FLAG_INIT;
};

// The inputs that this run has given a page, by page: no page is written
// twice in one run. Workers may ask at once.
class PagesOfRun {
 public:
  // True when `input` is the first input of this run with this page;
  // otherwise it is reported, with the input that came first.
  bool claim(const std::string& page, const std::string& input) {
    std::string first;
    {
      std::lock_guard<ShortLock> lock(lock_);
      auto [at, claimed] = inputs_.try_emplace(page, input);
      if (claimed) return true;
      first = at->second;
    }
    platform::reportFailure(input + ": shares its page with " + first + "; not converted");
    return false;
  }

 private:
  ShortLock lock_;
  std::unordered_map<std::string, std::string> inputs_;
};

PagesOfRun pagesOfRun;

std::string_view nameIn(std::string_view path) {
  std::size_t last = platform::lastSeparator(path);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

// The page is this run's to write: no input before this one had it, and
// what killed runs left of it is gone. `leftovers` are those of its folder.
bool takePage(const std::string& input, const std::string& page,
              const platform::Leftovers& leftovers) {
  if (!pagesOfRun.claim(page, input)) return false;
  leftovers.removeOf(nameIn(page));
  return true;
}

// The page's last-write time: its input's as it was opened, or the
// executable's when that is later, so that the next run takes the page as
// up to date. That is sound only when whatever writes the input from now on
// gives it a later time: the input has not changed since it was opened, and
// the file system's clock, as it dated the page's last piece, has moved past
// that time. Otherwise the page is dated before its input, so that the next
// run converts it again.
void datePage(const platform::InputFile& input, platform::PageFile& page) {
  std::uint64_t inputTime = input.lastWriteTime();
  std::uint64_t written = page.lastWriteTime();
  if (inputTime == 0 || written == 0) return;  // nothing to go by: it keeps the time of its writing
  bool unchanged = !input.changedSinceOpened();  // asked only now that `written` is known
  if (unchanged) {
    // The executable's time may be finer than the page's file system keeps,
    // which may round it down, below the executable's.
    std::uint64_t upToDate = std::max(inputTime, executableTime);
    for (std::uint64_t time : {upToDate, upToDate + kCoarsestTick}) {
      if (time >= written) break;
      std::uint64_t kept = page.setLastWriteTime(time);
      if (kept >= upToDate && kept < written) return;
    }
  }
  page.setLastWriteTime(inputTime > kCoarsestTick ? inputTime - kCoarsestTick : 1);
}

}  // namespace

// True when the target must be made again from the source. Equal times count
// as up to date.
int isStale(const std::string& source, const std::string& target) {
  std::uint64_t sourceTime = 0;
  std::uint64_t targetTime = 0;
  if (!lastWriteTime(source, sourceTime)) return 1;
  if (!lastWriteTime(target, targetTime)) return 1;
  return sourceTime > targetTime ? 1 : 0;
}

// One input to its page. False when the input could not be read or its page
// not written; an input of neither kind is no failure and gets no page.
bool convertFile(const std::string& path, bool namedDirectly) {
  try {
    std::string pagePath = pagePathFor(path);
    if (platform::sameFileName(pagePath, path)) {
      platform::reportFailure(path + ": its page would replace it; not converted");
      return false;
    }
    platform::InputFile input;
    if (!input.open(path)) {
      platform::reportFailure(path + ": cannot be read");
      return false;
    }
    platform::PageFile page(pagePath);
    InputKind kind = renderPage(path, input.bytes(), speakerDirectory, page);
    if (kind == InputKind::neither) {
      if (namedDirectly) platform::reportFailure(path + ": neither a chat log nor a mail folder");
      return true;
    }
    if (input.wasCut()) {
      platform::reportFailure(path + ": cut short while it was read; not converted");
      return false;
    }
    datePage(input, page);
    if (!page.commit()) {
      platform::reportFailure(pagePath + ": cannot be written");
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    platform::reportFailure(path + ": too large to convert");
    return false;
  } catch (const std::length_error&) {
    platform::reportFailure(path + ": too large to convert");
    return false;
  }
}

int runBatch(std::string_view commandLine) {
  std::string executable = platform::executablePath();
  if (!loadConfiguration(executable)) return 1;

  std::string path(withoutQuotes(commandLine));
  // The search does not find a folder named with a separator at its end.
  std::string searched = path;
  bool folderOnly = false;
  if (searched.size() > 1 && endsWithSeparator(searched) && searched[searched.size() - 2] != ':') {
    searched.pop_back();
    folderOnly = true;  // "a.txt\" names no file, as the search itself would say
  }
  platform::DirectoryEntry first;
  if (path.empty() || !platform::findFirstEntry(searched, first) ||
      (folderOnly && !first.isDirectory)) {
    platform::reportFailure(path + ": no such file or folder");
    return 1;
  }

  lastWriteTime(executable, executableTime);

  if (!first.isDirectory) {
    std::string input = folderPart(path) + first.name;
    std::string page = pagePathFor(input);
    if (!takePage(input, page, platform::Leftovers(folderPart(page)))) return 1;
    return convertFile(input, true) ? 0 : 1;
  }

  std::string folder = path;
  if (!endsWithSeparator(folder)) folder.push_back(platform::pathSeparator());
  bool allWell = true;
  platform::Leftovers leftovers(folder);
  platform::forEachEntry(folder + "*.txt", [&](const platform::DirectoryEntry& entry) {
    if (entry.isDirectory) return;
    std::string input = folder + entry.name;
    std::string page = pagePathFor(input);
    if (!takePage(input, page, leftovers)) {
      allWell = false;
      return;
    }
    if (isStale(input, page) || isStale(executable, page)) {
      if (!convertFile(input, false)) allWell = false;
    }
  });
  return allWell ? 0 : 1;
}

}  // namespace tarvenlok
