/*
 * Turns a command line into BatchOptions in one of two ways. For arguments already split, a Parser
 * walks them once, sends options to a long or a short handler, gathers the rest as paths and stops
 * at the first error, which it returns as text for the caller to show. For one unsplit line of
 * text, a leading --archive is cut off, and what remains is kept both whole and split into parts.
 * Nothing here prints or looks at the file system.
 */
#include "driver/command_line.h"

#include <charconv>

#include "text/report_text.h"

namespace tarvenlok {
namespace {

constexpr std::string_view kUsage =
    "Usage: tarvenlok [OPTION]... PATH...\n"
    "Converts Shift_JIS chat logs and mail folders into HTML pages beside them.\n"
    "A file is converted at once; a folder, every *.txt log in it whose page is\n"
    "missing or older than the log or the program.\n"
    "\n"
    "  -v, --verbose   say on standard error what became of every log\n"
    "      --archive   make an archive: enter subfolders, give every line an anchor,\n"
    "                  write index.htm in every folder and search.htm at the top\n"
    "  -j, --jobs N    threads for a folder's logs (0, the default: one per core)\n"
    "  -h, --help      show this help and exit\n"
    "      --version   show the name and version and exit\n"
    "  --              take every argument after this one as a path\n";

// Reading stops at the first fault: what follows it may mean something else.
class Parser {
 public:
  explicit Parser(const std::vector<std::string_view>& arguments) : arguments_(arguments) {}

  ParsedArguments run() {
    bool optionsEnded = false;
    // The position is a member, not a loop variable, because jobs() may consume the argument after
    // the option as its value.
    for (next_ = 0; next_ < arguments_.size() && parsed_.error.empty();) {
      std::string_view argument = arguments_[next_++];
      // The size test takes "" and "-" as paths, and so makes argument[1] valid in the branches
      // below.
      if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
        parsed_.batch.paths.emplace_back(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (argument[1] == '-') {
        longOption(argument);
      } else {
        shortOptions(argument);
      }
    }
    return parsed_;
  }

 private:
  void longOption(std::string_view argument) {
    std::size_t equals = argument.find('=');
    // Without "=", find gives npos and substr keeps the whole argument. "--jobs=" gives an
    // attached but empty value, which jobs() rejects instead of taking the next argument.
    std::string_view name = argument.substr(0, equals);
    std::optional<std::string_view> attached;
    if (equals != std::string_view::npos) attached = argument.substr(equals + 1);
    // Tested before the check for an attached value, as the one long option that may have one;
    // "--help=1" is an error.
    if (name == "--jobs") {
      jobs(name, attached);
    } else if (attached) {
      fail(std::string(name) + " takes no value");
    } else if (name == "--help") {
      parsed_.help = true;
    } else if (name == "--version") {
      parsed_.version = true;
    } else if (name == "--verbose") {
      parsed_.batch.verbose = true;
    } else if (name == "--archive") {
      parsed_.batch.archive = true;
    } else {
      fail("unknown option " + visible(argument));
    }
  }

  // "-vh", "-j4", "-vj 4": letters in one argument, as getopt takes them.
  void shortOptions(std::string_view argument) {
    for (std::size_t i = 1; i < argument.size(); ++i) {
      switch (argument[i]) {
        case 'h': parsed_.help = true; break;
        case 'v': parsed_.batch.verbose = true; break;
        case 'j': {
          std::optional<std::string_view> attached;
          // What follows the j is its value, never more letters: "-vj4" gives "4", while "-jv"
          // gives "v" and fails.
          if (i + 1 < argument.size()) attached = argument.substr(i + 1);
          jobs("-j", attached);
          return;
        }
        default: fail("unknown option -" + visible(argument.substr(i, 1))); return;
      }
    }
  }

  void jobs(std::string_view name, std::optional<std::string_view> value) {
    if (!value) {
      if (next_ == arguments_.size()) {
        fail(std::string(name) + " needs a number of threads");
        return;
      }
      // Taken whatever it looks like: in "-j -v" the value is "-v", which is then refused as a
      // number.
      value = arguments_[next_++];
    }
    unsigned count = 0;
    const char* end = value->data() + value->size();
    auto [stop, fault] = std::from_chars(value->data(), end, count);
    // For an unsigned count, from_chars takes no sign or leading blank. "4x" fails because reading
    // stops before the end, a number too big for unsigned sets the fault, and 1025 parses but
    // exceeds kMostJobs. 0 passes.
    if (value->empty() || fault != std::errc() || stop != end || count > kMostJobs) {
      fail(std::string(name) + " takes a number of threads from 0 to " +
           std::to_string(kMostJobs) + ", not \"" + visible(*value) + "\"");
      return;
    }
    parsed_.batch.jobs = count;
  }

  void fail(std::string text) { parsed_.error = std::move(text); }

  // Held by reference, so the caller's vector must outlive the Parser.
  const std::vector<std::string_view>& arguments_;
  std::size_t next_ = 0;
  ParsedArguments parsed_;
};

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string_view>& arguments) {
  return Parser(arguments).run();
}

std::string_view usageText() { return kUsage; }

std::string_view withoutSurroundingQuotes(std::string_view commandLine) {
  // The size test keeps a lone quote from counting as both ends of a pair.
  if (commandLine.size() >= 2 && commandLine.front() == '"' && commandLine.back() == '"') {
    return commandLine.substr(1, commandLine.size() - 2);
  }
  return commandLine;
}

std::vector<std::string> splitWindowsCommandLine(std::string_view commandLine) {
  // Neither '"' nor a blank is ever the trail byte of a double-byte
  // character, so a byte-wise search is safe in any ANSI code page.
  std::vector<std::string> parts;
  std::string part;
  bool inPart = false;
  bool quoted = false;
  std::size_t at = 0;
  while (at < commandLine.size()) {
    // Inside quotes only a quote stops the search, so blanks there stay in the part. Thus a"b c"d
    // e gives "ab cd" and "e".
    std::size_t stop = commandLine.find_first_of(quoted ? "\"" : "\" \t", at);
    if (stop == std::string_view::npos) stop = commandLine.size();
    if (stop > at) {
      part.append(commandLine.substr(at, stop - at));
      inPart = true;
    }
    // The end of the text also ends an unclosed quote; the part gathered so far is added after the
    // loop.
    if (stop == commandLine.size()) break;
    if (commandLine[stop] == '"') {
      quoted = !quoted;
      inPart = true;  // "" is an empty part of its own
    } else if (inPart) {
      parts.push_back(std::move(part));
      part.clear();
      inPart = false;
    }
    at = stop + 1;
  }
  if (inPart) parts.push_back(std::move(part));
  return parts;
}

BatchOptions windowsOptions(std::string_view commandLine) {
  BatchOptions options;
  // A shortcut's target may ask for an archive before its path; Windows has
  // no other option.
  constexpr std::string_view kArchive = "--archive";
  // The option must end at a blank or at the end of the line, so "--archives" stays part of a
  // path.
  if (commandLine.starts_with(kArchive) &&
      (commandLine.size() == kArchive.size() || commandLine[kArchive.size()] == ' ' ||
       commandLine[kArchive.size()] == '\t')) {
    options.archive = true;
    commandLine.remove_prefix(kArchive.size());
    while (!commandLine.empty() && (commandLine.front() == ' ' || commandLine.front() == '\t')) {
      commandLine.remove_prefix(1);
    }
  }
  // Both forms come from the text after the option. The split needs the original quotes, as they
  // show which blanks belong to a path.
  options.wholeLine = std::string(withoutSurroundingQuotes(commandLine));
  options.paths = splitWindowsCommandLine(commandLine);
  return options;
}

}  // namespace tarvenlok
