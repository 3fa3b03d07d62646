// The two ways a command line comes in: POSIX arguments with options among
// the paths, and one Windows line that may hold several quoted paths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"

namespace tarvenlok {
namespace {

using Strings = std::vector<std::string>;

// One command line and what must come of it. The rows fill the fields by position, so swapping two
// of the flags here would silently change what the rows mean. The defaults are the values expected
// when no option is given, which lets a row stop at the last field that differs.
struct ArgumentCase {
  const char* name;
  std::vector<std::string_view> arguments;
  Strings paths;
  bool verbose = false;
  // 0 is expected both when no number is given and for -j0.
  unsigned jobs = 0;
  bool help = false;
  bool version = false;
};

// Options may stand before, between or after the paths until the first "--"; a second one is a
// path. The letter j takes the rest of its argument as the number, as in -j12, or else the next
// argument, as in "-vj 3". When jobs is given twice the last number counts: 2 and then 5 gives 5.
TEST(Arguments, WellFormed) {
  const ArgumentCase cases[] = {
      {"nothing", {}, {}},
      {"paths in order", {"b.txt", "a", "logs/"}, {"b.txt", "a", "logs/"}},
      {"a path with blanks is one path", {"my logs/a b.txt"}, {"my logs/a b.txt"}},
      {"quotes are part of a path", {"\"a\""}, {"\"a\""}},
      {"an empty argument is a path", {""}, {""}},
      {"a lone dash is a path", {"-"}, {"-"}},
      {"verbose, short", {"-v", "a"}, {"a"}, true},
      {"verbose, long, after the paths", {"a", "b", "--verbose"}, {"a", "b"}, true},
      {"help", {"-h"}, {}, false, 0, true},
      {"help, long, with paths", {"a", "--help"}, {"a"}, false, 0, true},
      {"version", {"--version"}, {}, false, 0, false, true},
      {"letters together", {"-vh", "a"}, {"a"}, true, 0, true},
      {"jobs apart", {"-j", "4", "a"}, {"a"}, false, 4},
      {"jobs attached", {"-j12", "a"}, {"a"}, false, 12},
      {"jobs after a letter", {"-vj", "3"}, {}, true, 3},
      {"jobs, long", {"--jobs=2", "--jobs", "5"}, {}, false, 5},
      {"jobs zero: one per core", {"-j0"}, {}, false, 0},
      {"jobs, most", {"-j1024"}, {}, false, 1024},
      {"a value that looks like an option", {"-j", "7", "-v"}, {}, true, 7},
      {"-- ends the options", {"--", "-x.txt", "--help", "--"}, {"-x.txt", "--help", "--"}},
      {"options before --", {"-v", "--", "-v"}, {"-v"}, true},
  };
  for (const ArgumentCase& c : cases) {
    // Puts the row's name on every failure below, as the checks themselves do not tell which row
    // they belong to.
    SCOPED_TRACE(c.name);
    ParsedArguments parsed = parseArguments(c.arguments);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.batch.paths, c.paths);
    EXPECT_EQ(parsed.batch.verbose, c.verbose);
    EXPECT_EQ(parsed.batch.jobs, c.jobs);
    EXPECT_EQ(parsed.help, c.help);
    EXPECT_EQ(parsed.version, c.version);
    // The whole line belongs to the Windows way in; separate arguments must leave it unset.
    EXPECT_FALSE(parsed.batch.wholeLine);
  }
}

// In a group of letters only the faulty one is named, so "-vx" reports -x. Control bytes are
// spelled out, because a terminal would act on a raw escape byte in the message. A missing number
// and an empty one are different faults: "-j" alone needs a number, while "--jobs=" has the value
// "" and is refused like any other wrong one. In "-j -1" the second argument is taken as the value
// despite its dash.
TEST(Arguments, Faults) {
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{"-x"}, "unknown option -x"},
      {{"a", "-vx"}, "unknown option -x"},
      {{"--verbos"}, "unknown option --verbos"},
      {{"--help=yes"}, "--help takes no value"},
      {{"---"}, "unknown option ---"},
      {{"-\x1b[2J"}, "unknown option -\\x1b"},
      {{"--\n"}, "unknown option --\\n"},
      {{"-j"}, "-j needs a number of threads"},
      {{"a", "--jobs"}, "--jobs needs a number of threads"},
      {{"-j", "x"}, "-j takes a number of threads from 0 to 1024, not \"x\""},
      {{"-j", "-1"}, "-j takes a number of threads from 0 to 1024, not \"-1\""},
      {{"-j1025"}, "-j takes a number of threads from 0 to 1024, not \"1025\""},
      {{"-j", "99999999999999999999"},
       "-j takes a number of threads from 0 to 1024, not \"99999999999999999999\""},
      {{"--jobs="}, "--jobs takes a number of threads from 0 to 1024, not \"\""},
      {{"-j4x"}, "-j takes a number of threads from 0 to 1024, not \"4x\""},
      // The first fault is the one told.
      {{"-y", "-z"}, "unknown option -y"},
  };
  for (const auto& [arguments, error] : cases) {
    EXPECT_EQ(parseArguments(arguments).error, error) << error;
  }
}

TEST(Arguments, UsageNamesEveryOption) {
  std::string_view usage = usageText();
  // The blanks after the last "--" matter: without them it would be found inside "--verbose".
  for (std::string_view option : {"-v, --verbose", "-j, --jobs N", "-h, --help", "--version", "--  "}) {
    EXPECT_NE(usage.find(option), std::string_view::npos) << option;
  }
  EXPECT_TRUE(usage.starts_with("Usage: tarvenlok "));
  EXPECT_TRUE(usage.ends_with("\n"));
}

// Quotes are dropped and only decide whether a blank or tab splits, so they may open in the middle
// of a word: x"a b"y is the one part "xa by". An empty pair still makes a part, and a quote left
// open reaches to the end of the line.
TEST(WindowsLine, SplitAsWindowsSplitsIt) {
  const std::pair<std::string_view, Strings> cases[] = {
      {"", {}},
      {"   ", {}},
      {"a", {"a"}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {"\"C:\\my logs\\a b.txt\" D:\\logs", {"C:\\my logs\\a b.txt", "D:\\logs"}},
      {"\"C:\\my logs\" \"D:\\more logs\"", {"C:\\my logs", "D:\\more logs"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"x\"a b\"y", {"xa by"}},
      {"\"open to the end", {"open to the end"}},
      // A backslash before a quote stays: paths hold no quote to escape.
      {"\"C:\\my logs\\\" b", {"C:\\my logs\\", "b"}},
      {"C:\\ \"D:\\\"", {"C:\\", "D:\\"}},
      // Double-byte names, "ソ" ending in the byte of "\".
      {"\"C:\\\x83\x8d\x83O\x83\\ 1\" C:\\\x95\\.txt", {"C:\\\x83\x8d\x83O\x83\\ 1", "C:\\\x95\\.txt"}},
  };
  for (const auto& [line, parts] : cases) {
    // The brackets in the message make leading and trailing blanks of the line visible.
    EXPECT_EQ(splitWindowsCommandLine(line), parts) << "[" << line << "]";
  }
}

// The whole loses one pair of outer quotes, whatever stands between them: "a" "b" becomes a" "b,
// which the parts then read properly as two paths. A single quote cannot be both ends of a pair,
// so it stays in the whole, while splitting it gives one empty part.
TEST(WindowsLine, IsTriedWholeBeforeItsParts) {
  const struct {
    std::string_view line;
    std::string whole;
    Strings parts;
  } cases[] = {
      {"C:\\my logs\\a b.txt", "C:\\my logs\\a b.txt", {"C:\\my", "logs\\a", "b.txt"}},
      {"\"C:\\my logs\"", "C:\\my logs", {"C:\\my logs"}},
      {"\"a\" \"b\"", "a\" \"b", {"a", "b"}},
      {"\"\"", "", {""}},
      {"", "", {}},
      {"\"", "\"", {""}},
  };
  for (const auto& c : cases) {
    BatchOptions options = windowsOptions(c.line);
    // ASSERT stops the test here, since reading an optional that holds nothing is undefined. The
    // whole is expected to be set even for an empty line.
    ASSERT_TRUE(options.wholeLine) << c.line;
    EXPECT_EQ(*options.wholeLine, c.whole) << c.line;
    EXPECT_EQ(options.paths, c.parts) << c.line;
    EXPECT_FALSE(options.verbose);
    EXPECT_EQ(options.jobs, 0u);
  }
}

}  // namespace
}  // namespace tarvenlok
