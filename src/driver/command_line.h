#pragma once
// What the command line asks for. POSIX programs get their arguments
// already split, one path each, with options before, between or after
// them. Windows programs get one line of text, which Explorer builds
// from a drop and a shortcut from its target: it is taken whole first, as
// it always has been, and split only when it names nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvenlok {

struct BatchOptions {
  // Each converted in turn, in this order.
  std::vector<std::string> paths;
  // A line on standard error for every log looked at.
  bool verbose = false;
  // An archive run: subfolders entered, anchors, index and search pages.
  bool archive = false;
  // Threads for the logs of a folder; 0: one per core.
  unsigned jobs = 0;
  // Windows: the whole command line as one path, tried before `paths`
  // (its parts), which are taken only when it names nothing.
  std::optional<std::string> wholeLine;
};

struct ParsedArguments {
  BatchOptions batch;
  bool help = false;
  bool version = false;
  // What is wrong with the arguments, ready to be shown; empty when nothing.
  std::string error;
};

inline constexpr unsigned kMostJobs = 1024;

// The arguments after the program's name. "--" ends the options; a lone
// "-" is a path.
ParsedArguments parseArguments(const std::vector<std::string_view>& arguments);

// The short help: what the options are, and how paths are taken.
std::string_view usageText();

// A path dropped with blanks in it comes in double quotes; a path itself
// holds no double quote. Only the one pair around the whole line goes.
std::string_view withoutSurroundingQuotes(std::string_view commandLine);

// Blanks (spaces and tabs) separate parts, double quotes group them and
// are dropped. Unlike the runtime's own splitting, a backslash before a
// quote is kept as it stands: a path holds no quote to escape, and a folder
// quoted as "C:\my logs\" must keep its separator.
std::vector<std::string> splitWindowsCommandLine(std::string_view commandLine);

// The whole line, unquoted, then its parts.
BatchOptions windowsOptions(std::string_view commandLine);

}  // namespace tarvenlok
