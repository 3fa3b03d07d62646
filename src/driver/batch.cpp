// The program's whole control flow: the configuration beside the executable,
// then each path of the command line in turn: a file converted at once, or a
// folder's out-of-date "*.txt" logs.

#include <new>
#include <stdexcept>
#include <string>

#include "convert/page.h"
#include "driver/command_line.h"
#include "driver/page_path.h"
#include "driver/report_text.h"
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

constexpr std::string_view kNeitherKind = "neither a chat log nor a mail folder";

SpeakerDirectory speakerDirectory;

// Everything up to and including the last separator; empty when there is none.
std::string folderPart(std::string_view path) {
  std::size_t last = platform::lastSeparator(path);
  return std::string(last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1));
}

bool endsWithSeparator(std::string_view path) {
  return !path.empty() && platform::lastSeparator(path) == path.size() - 1;
}

std::string pagePathOf(std::string_view input) {
  std::size_t last = platform::lastSeparator(input);
  return pagePathFor(input, last == std::string_view::npos ? 0 : last + 1);
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The Windows search also matches "*.txt" against short 8.3 names, so
// that "data.txt1" comes as "DATA~1.TXT" would; only the stored name counts.
bool isLogName(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view end = name.substr(name.size() - 4);
  return end[0] == '.' && lowerAscii(end[1]) == 't' && lowerAscii(end[2]) == 'x' &&
         lowerAscii(end[3]) == 't';
}

// "path: what", the path with its control bytes made visible.
std::string reportLine(std::string_view path, std::string_view what) {
  std::string line = visible(path);
  line += ": ";
  line += what;
  return line;
}

// A failure of the call just made, with the system's reason when it gives one.
void reportFailed(std::string_view path, std::string_view what,
                  const std::string& reason = platform::lastFailureReason()) {
  std::string line = reportLine(path, what);
  if (!reason.empty()) line += ": " + reason;
  platform::reportFailure(line);
}

bool loadConfiguration(const std::string& executable) {
  std::string path = folderPart(executable) + "tarvenlok.dat";
  std::string bytes;
  if (!platform::readWholeFile(path, bytes)) {
    platform::showErrorReport(path, kCannotOpen);
    return false;
  }
  int dropped = loadSpeakerDirectory(bytes, speakerDirectory);
  for (int i = 0; i < dropped; ++i) platform::showErrorReport("", kTooManySpeakers);
  return true;
}

bool lastWriteTime(const std::string& path, std::uint64_t& time) {
  platform::DirectoryEntry entry;
  if (!platform::findEntry(path, entry)) return false;
  time = entry.lastWriteTime;
  return true;
}

enum class PathRun { done, failed, namedNothing };

struct Batch {
  std::string executable;
  bool verbose = false;

  PathRun convertPath(const std::string& path);
  bool convertLog(const std::string& input, bool namedDirectly);
  bool convertFolder(const std::string& path);
};

}  // namespace

enum class Conversion { written, neither, failed };

// True when the target must be made again from the source. Equal times count
// as up to date.
int isStale(const std::string& source, const std::string& target) {
  std::uint64_t sourceTime = 0;
  std::uint64_t targetTime = 0;
  if (!lastWriteTime(source, sourceTime)) return 1;
  if (!lastWriteTime(target, targetTime)) return 1;
  return sourceTime > targetTime ? 1 : 0;
}

// One input to its page. Failures are reported here, where their reasons
// are known; an input of neither kind is no failure and gets no page.
Conversion convertFile(const std::string& path) {
  try {
    std::string pagePath = pagePathOf(path);
    if (platform::sameFileName(pagePath, path)) {
      platform::reportFailure(reportLine(path, "its page would replace it; not converted"));
      return Conversion::failed;
    }
    std::string input;
    if (!platform::readWholeFile(path, input)) {
      reportFailed(path, "cannot be read");
      return Conversion::failed;
    }
    removeNulBytes(input);
    std::string page;
    InputKind kind = renderPage(path, input, speakerDirectory, page);
    if (kind == InputKind::neither) return Conversion::neither;
    std::string().swap(input);  // the page alone need be held while it is written
    if (!platform::replaceFile(pagePath, page)) {
      reportFailed(pagePath, "cannot be written");
      return Conversion::failed;
    }
    return Conversion::written;
  } catch (const std::bad_alloc&) {
    platform::reportFailure(reportLine(path, "too large to convert"));
    return Conversion::failed;
  } catch (const std::length_error&) {
    platform::reportFailure(reportLine(path, "too large to convert"));
    return Conversion::failed;
  }
}

namespace {

// A log of neither kind is said to be so when it was named directly, and
// for every log looked at when asked to be verbose.
bool Batch::convertLog(const std::string& input, bool namedDirectly) {
  switch (convertFile(input)) {
    case Conversion::written:
      if (verbose) {
        platform::reportProgress(reportLine(input, "converted to " + visible(pagePathOf(input))));
      }
      return true;
    case Conversion::neither:
      if (namedDirectly || verbose) platform::reportProgress(reportLine(input, kNeitherKind));
      return true;
    case Conversion::failed:
      break;
  }
  return false;
}

bool Batch::convertFolder(const std::string& path) {
  std::string folder = path;
  if (!endsWithSeparator(folder)) folder.push_back(platform::pathSeparator());
  bool allWell = true;
  auto visit = [&](const platform::DirectoryEntry& entry) {
    if (!isLogName(entry.name)) return;
    std::string input = folder + entry.name;
    if (!entry.unreachable.empty()) {
      reportFailed(input, "cannot be followed", entry.unreachable);
      allWell = false;
      return;
    }
    if (entry.isDirectory) return;
    std::string page = pagePathOf(input);
    if (isStale(input, page) || isStale(executable, page)) {
      if (!convertLog(input, false)) allWell = false;
    } else if (verbose) {
      platform::reportProgress(reportLine(input, "up to date"));
    }
  };
  if (!platform::forEachEntry(folder + "*.txt", visit)) {
    reportFailed(path, "cannot be listed");
    return false;
  }
  return allWell;
}

PathRun Batch::convertPath(const std::string& path) {
  platform::DirectoryEntry first;
  if (!platform::findFirstEntry(path, first)) return PathRun::namedNothing;
  if (!first.isDirectory) {
    return convertLog(folderPart(path) + first.name, true) ? PathRun::done : PathRun::failed;
  }
  return convertFolder(path) ? PathRun::done : PathRun::failed;
}

}  // namespace

int runBatch(const BatchOptions& options) {
  Batch batch{platform::executablePath(), options.verbose};
  if (!loadConfiguration(batch.executable)) return 1;

  if (options.wholeLine) {
    PathRun whole = batch.convertPath(*options.wholeLine);
    if (whole != PathRun::namedNothing) return whole == PathRun::done ? 0 : 1;
    if (options.paths.empty()) return 1;
  } else if (options.paths.empty()) {
    platform::reportUsageError("no path given");
    return 2;
  }

  bool allWell = true;
  for (const std::string& path : options.paths) {
    PathRun run = batch.convertPath(path);
    if (run == PathRun::namedNothing) reportFailed(path, "cannot be found");
    if (run != PathRun::done) allWell = false;
  }
  return allWell ? 0 : 1;
}

}  // namespace tarvenlok
