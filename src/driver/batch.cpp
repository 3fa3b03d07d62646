// The program's whole control flow: the configuration beside the executable,
// then a file converted at once, or a folder's out-of-date "*.txt" logs.

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/page_path.h"
#include "driver/pool.h"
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
int renderThreads = 1;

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

// TARVENLOK_JOBS names how many threads render at once; by default every
// processor that the platform offers.
int threadsToUse() {
  const char* jobs = std::getenv("TARVENLOK_JOBS");
  if (jobs != nullptr && *jobs != '\0') {
    char* end = nullptr;
    long count = std::strtol(jobs, &end, 10);
    if (*end == '\0' && count >= 1) return static_cast<int>(std::min(count, 256L));
  }
  return platform::processorCount();
}

}  // namespace

namespace {

// True when a page must be made again: it is missing, or older than its log
// or than the program. Equal times count as up to date.
bool isStale(std::uint64_t logTime, std::uint64_t programTime, const std::string& page) {
  std::uint64_t pageTime = 0;
  if (!lastWriteTime(page, pageTime)) return true;
  return logTime > pageTime || programTime > pageTime;
}

// Lines for standard error, held by a conversion that runs beside others so
// that they come out in the order a run on one thread gives them.
struct Reports {
  std::vector<std::string> lines;
  void add(std::string line) { lines.push_back(std::move(line)); }
  void emit() {
    for (const std::string& line : lines) platform::reportFailure(line);
    lines.clear();
  }
};

struct Conversion {
  std::string input;
  std::uint64_t size = 0;
  bool namedDirectly = false;
  bool ok = true;
  Reports reports;
};

// One input to its page. False when the input could not be read or its page
// not written; an input of neither kind is no failure and gets no page.
bool convertFile(const std::string& path, bool namedDirectly, int threads, Reports& reports) {
  try {
    std::string pagePath = pagePathFor(path);
    if (platform::sameFileName(pagePath, path)) {
      reports.add(path + ": its page would replace it; not converted");
      return false;
    }
    platform::InputFile input;
    if (!input.open(path)) {
      // A log chosen from its folder that has gone since is no failure.
      if (!namedDirectly && input.missing()) return true;
      reports.add(path + ": cannot be read");
      return false;
    }
    platform::PageFile page(pagePath);
    RenderOptions options;
    options.threads = threads;
    InputKind kind = renderPage(path, input.bytes(), speakerDirectory, page, options);
    if (kind == InputKind::neither) {
      if (namedDirectly) reports.add(path + ": neither a chat log nor a mail folder");
      return true;
    }
    if (input.wasCut()) {
      reports.add(path + ": cut short while it was read; not converted");
      return false;
    }
    if (!page.commit()) {
      reports.add(pagePath + ": cannot be written");
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    reports.add(path + ": too large to convert");
    return false;
  } catch (const std::length_error&) {
    reports.add(path + ": too large to convert");
    return false;
  }
}

// A log this large is rendered in ranges on every thread, one such log at
// a time; smaller ones are converted several at once, one thread each.
constexpr std::uint64_t kLargeLog = std::uint64_t{4} << 20;

// Converts them all, several at once. Each one's reports come out as soon as
// those of all before it have: in the order of a run on one thread. False
// when any failed.
bool convertAll(std::vector<Conversion>& conversions) {
  JobMutex largeOne;
  JobMutex reporting;
  std::vector<bool> done(conversions.size(), false);
  std::size_t reported = 0;
  bool allWell = true;
  runAtOnce(conversions.size(), renderThreads, [&](std::size_t i) {
    Conversion& c = conversions[i];
    if (c.size >= kLargeLog) {
      JobLock held(largeOne);
      c.ok = convertFile(c.input, c.namedDirectly, renderThreads, c.reports);
    } else {
      c.ok = convertFile(c.input, c.namedDirectly, 1, c.reports);
    }
    JobLock held(reporting);
    done[i] = true;
    for (; reported < conversions.size() && done[reported]; ++reported) {
      conversions[reported].reports.emit();
      if (!conversions[reported].ok) allWell = false;
    }
  });
  return allWell;
}

}  // namespace

int runBatch(std::string_view commandLine) {
  renderThreads = threadsToUse();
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

  std::vector<Conversion> conversions;
  if (!first.isDirectory) {
    Conversion& c = conversions.emplace_back();
    c.input = folderPart(path) + first.name;
    c.size = first.size;
    c.namedDirectly = true;
    return convertAll(conversions) ? 0 : 1;
  }

  std::string folder = path;
  if (!endsWithSeparator(folder)) folder.push_back(platform::pathSeparator());
  // The program's time is read once; a log's comes with its folder entry.
  std::uint64_t programTime = UINT64_MAX;  // not found: every page is stale
  lastWriteTime(executable, programTime);
  platform::forEachEntry(folder + "*.txt", [&](const platform::DirectoryEntry& entry) {
    if (entry.isDirectory) return;
    std::string input = folder + entry.name;
    if (isStale(entry.lastWriteTime, programTime, pagePathFor(input))) {
      Conversion& c = conversions.emplace_back();
      c.input = std::move(input);
      c.size = entry.size;
    }
  });
  return convertAll(conversions) ? 0 : 1;
}

}  // namespace tarvenlok
