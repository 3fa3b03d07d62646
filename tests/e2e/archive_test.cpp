// An archive run (--archive) over a tree of logs, and the plain run beside
// it: which files each writes, which it leaves alone, and what a rerun and a
// killed run leave.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

const std::string kChat = crlf("12:00 <a> x\n12:01 <b> y\n12:02 <a> z\n");
const std::string kMail = crlf(
    "From a@example.jp Sun Dec 20 09:30:00 2026\nFrom: A <a@example.jp>\nSubject: s\n"
    "Date: Sun, 20 Dec 2026 09:30:00 +0900\nContent-Transfer-Encoding: 7bit\n\nbody\n");

// The tree: two months of logs under a year, and one log at the top.
const char* const kLogs[] = {"logs/top.txt", "logs/2026/11/1130.txt", "logs/2026/12/1220.txt",
                             "logs/2026/12/1221.txt", "logs/2026/12/mail.txt"};

class Archive : public testing::Test {
 protected:
  void SetUp() override {
    scenario.writeConfiguration("");
    scenario.setProgramTime(kBaseTime);
    writeTree(scenario);
  }

  static void writeTree(Scenario& s) {
    FileTime time = kBaseTime + 100 * kOneSecond;
    for (const char* log : kLogs) {
      s.write(log, std::string_view(log).ends_with("mail.txt") ? kMail : kChat);
      s.setTime(log, time += kOneSecond);
    }
  }

  // Every file under `folder` with its time.
  static std::map<std::string, FileTime> times(Scenario& s, const std::string& folder = "logs") {
    std::map<std::string, FileTime> found;
    for (const std::string& name : s.list(folder)) {
      std::string path = folder + "/" + name;
      if (name.ends_with("/")) {
        auto below = times(s, path.substr(0, path.size() - 1));
        found.insert(below.begin(), below.end());
      } else {
        found[path] = s.timeOf(path);
      }
    }
    return found;
  }

  static std::map<std::string, std::string> contents(Scenario& s) {
    std::map<std::string, std::string> found;
    for (const auto& [path, time] : times(s)) found[path] = s.read(path);
    return found;
  }

  Scenario scenario;
};

TEST_F(Archive, APlainRunEntersNoSubfolderAndWritesNothingButPages) {
  RunResult run = scenario.run("logs");
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(scenario.list("logs"), (std::vector<std::string>{"2026/", "top.htm", "top.txt"}));
  EXPECT_EQ(scenario.list("logs/2026/12"),
            (std::vector<std::string>{"1220.txt", "1221.txt", "mail.txt"}));
  EXPECT_EQ(scenario.read("logs/top.htm"),
            expectedPage(onWindows() ? "logs\\top.txt" : "logs/top.txt",
                         "12:00 <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"
                         "12:01 <span class=\"talk_0\">&lt;b&gt; y</span><br>\r\n"
                         "12:02 <span class=\"talk_0\">&lt;a&gt; z</span><br>\r\n"));
}

TEST_F(Archive, AnArchiveRunWritesPagesIndexesStyleSheetsAndTheSearch) {
  RunResult run = scenario.run("--archive logs");
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(scenario.list("logs"),
            (std::vector<std::string>{"2026/", "index.htm", "search.htm",
                                      "tarvenlok-folder-tables.js", "tarvenlok-search.js",
                                      "tarvenlok-summary.tsv", "tarvenlok-tables.js", "tarvenlok.css",
                                      "top.htm", "top.htm.js", "top.txt"}));
  EXPECT_EQ(scenario.list("logs/2026/12"),
            (std::vector<std::string>{"1220.htm", "1220.htm.js", "1220.txt", "1221.htm",
                                      "1221.htm.js", "1221.txt", "index.htm", "mail.htm",
                                      "mail.htm.js", "mail.txt", "tarvenlok-folder-tables.js",
                                      "tarvenlok-summary.tsv", "tarvenlok-tables.js",
                                      "tarvenlok.css"}));
  std::string index = scenario.read("logs/2026/12/index.htm");
  for (std::string_view link : {"href=\"1220.htm\"", "href=\"1221.htm\"", "href=\"mail.htm\"",
                                "href=\"../index.htm\"", "href=\"../../search.htm\""}) {
    EXPECT_NE(index.find(link), std::string::npos) << link;
  }
  EXPECT_NE(scenario.read("logs/index.htm").find("href=\"2026/index.htm\""), std::string::npos);
  std::string page = scenario.read("logs/2026/12/1220.htm");
  EXPECT_NE(page.find("<a name=\"t12:01\" href=\"#t12:01\">12:01</a>"), std::string::npos);
  EXPECT_NE(page.find("href=\"1221.htm\""), std::string::npos);
}

TEST_F(Archive, FilesOfTheUsersOwnAreLeftAsTheyAreAndReported) {
  const std::string mine = "<html>my own index</html>";
  const std::string myStyle = "body { color: red }";
  scenario.write("logs/index.htm", mine);
  scenario.write("logs/2026/12/tarvenlok.css", myStyle);
  scenario.write("logs/search.htm", mine);
  scenario.write("logs/2026/12/1220.htm.js", "var mine = 1;");
  scenario.write("logs/2026/12/tarvenlok-summary.tsv", "mine");
  scenario.write("logs/2026/12/tarvenlok-tables.js", "var mine = 2;");
  scenario.write("logs/2026/12/tarvenlok-folder-tables.js", "var mine = 3;");
  RunResult run = scenario.run("--archive logs");
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(scenario.read("logs/index.htm"), mine);
  EXPECT_EQ(scenario.read("logs/search.htm"), mine);
  EXPECT_EQ(scenario.read("logs/2026/12/tarvenlok.css"), myStyle);
  EXPECT_EQ(scenario.read("logs/2026/12/1220.htm.js"), "var mine = 1;");
  EXPECT_EQ(scenario.read("logs/2026/12/tarvenlok-summary.tsv"), "mine");
  EXPECT_EQ(scenario.read("logs/2026/12/tarvenlok-tables.js"), "var mine = 2;");
  EXPECT_EQ(scenario.read("logs/2026/12/tarvenlok-folder-tables.js"), "var mine = 3;");
  // Every log is still converted.
  EXPECT_TRUE(scenario.exists("logs/2026/12/1220.htm"));
  EXPECT_TRUE(scenario.exists("logs/2026/12/index.htm"));
  if (!onWindows()) {
    for (std::string_view file : {"logs/index.htm", "logs/search.htm", "logs/2026/12/1220.htm.js",
                                  "logs/2026/12/tarvenlok-summary.tsv",
                                  "logs/2026/12/tarvenlok-tables.js",
                                  "logs/2026/12/tarvenlok-folder-tables.js"}) {
      EXPECT_NE(run.standardError.find(std::string(file) + ": not written by tarvenlok"),
                std::string::npos)
          << run.standardError;
    }
  }
}

TEST_F(Archive, LinksToFoldersAreNotEnteredAndAreSaid) {
  if (onWindows()) GTEST_SKIP() << "symbolic links are made here on the POSIX side";
  scenario.write("outside/far.txt", kChat);
  std::filesystem::create_directory_symlink(scenario.hostPath("outside"),
                                            scenario.hostPath("logs/2026/away"));
  std::filesystem::create_directory_symlink(scenario.hostPath("logs"),
                                            scenario.hostPath("logs/2026/12/loop"));
  std::filesystem::create_directory_symlink("round", scenario.hostPath("logs/round"));
  RunOptions options;
  options.timeout = std::chrono::seconds(20);
  RunResult run = scenario.run("--archive logs", options);
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_FALSE(scenario.exists("outside/far.htm"));
  EXPECT_FALSE(scenario.exists("outside/index.htm"));
  for (std::string_view link : {"logs/2026/away", "logs/2026/12/loop", "logs/round"}) {
    EXPECT_NE(run.standardError.find(std::string(link) + ": a link to a folder; not entered"),
              std::string::npos)
        << run.standardError;
  }
  EXPECT_EQ(scenario.read("logs/index.htm").find("round"), std::string::npos);
}

TEST_F(Archive, ARerunAfterOneLogChangedRewritesOnlyWhatDependsOnIt) {
  ASSERT_EQ(scenario.run("--archive logs").exitStatus, 0);
  // Times that tell a rewrite from none, whatever the clock's resolution.
  for (const auto& [path, time] : times(scenario)) {
    if (!path.ends_with(".txt")) scenario.setTime(path, kBaseTime + 1000 * kOneSecond);
  }
  std::map<std::string, FileTime> before = times(scenario);
  auto tableOf = [&](const std::string& page) {
    std::string tables = scenario.read("logs/2026/12/tarvenlok-tables.js");
    std::size_t at = tables.find("[\"" + page + "\",");
    return at == std::string::npos ? std::string() : tables.substr(at, tables.find('\n', at) - at);
  };
  std::string unchanged = tableOf("1220.htm");
  std::string changed = tableOf("1221.htm");
  ASSERT_FALSE(unchanged.empty());
  // Words of characters no log held: its table changes too.
  scenario.write("logs/2026/12/1221.txt", kChat + crlf("12:03 <b> qzv\n"));
  scenario.setTime("logs/2026/12/1221.txt", kBaseTime + 2000 * kOneSecond);
  RunResult run = scenario.run("--archive logs");
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  std::map<std::string, FileTime> after = times(scenario);
  std::vector<std::string> rewritten;
  for (const auto& [path, time] : after) {
    if (before[path] != time) rewritten.push_back(path);
  }
  EXPECT_EQ(rewritten, (std::vector<std::string>{"logs/2026/12/1221.htm", "logs/2026/12/1221.htm.js",
                                                 "logs/2026/12/1221.txt", "logs/2026/12/index.htm",
                                                 "logs/2026/12/tarvenlok-folder-tables.js",
                                                 "logs/2026/12/tarvenlok-summary.tsv",
                                                 "logs/2026/12/tarvenlok-tables.js"}));
  // The tables of the logs not converted are kept as they were.
  EXPECT_EQ(tableOf("1220.htm"), unchanged);
  EXPECT_NE(tableOf("1221.htm"), changed);
}

// A folder's table that a rerun fills past what it was sized for (a log of
// many more characters than the folder held) leaves the folder's summaries
// empty, so that the next run converts every log of it and makes the table
// anew, as a run from nothing does.
TEST_F(Archive, AFolderTableFilledPastItsSizeIsMadeAnewByTheNextRun) {
  ASSERT_EQ(scenario.run("--archive logs").exitStatus, 0);
  std::string many = "12:03 <b> ";
  for (int lead = 0x88; lead <= 0x9F; ++lead) {
    for (int trail = 0x80; trail <= 0xFC; trail += 2) {
      many.push_back(static_cast<char>(lead));
      many.push_back(static_cast<char>(trail));
    }
  }
  scenario.write("logs/2026/12/1221.txt", kChat + many + "\r\n");
  scenario.setTime("logs/2026/12/1221.txt", kBaseTime + 2000 * kOneSecond);
  ASSERT_EQ(scenario.run("--archive logs").exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/2026/12/tarvenlok-summary.tsv"), "// tarvenlok summaries 1\r\n");
  for (const auto& [path, time] : times(scenario)) {
    if (!path.ends_with(".txt")) scenario.setTime(path, kBaseTime + 1000 * kOneSecond);
  }
  std::map<std::string, FileTime> before = times(scenario);
  ASSERT_EQ(scenario.run("--archive logs").exitStatus, 0);
  for (std::string_view page : {"logs/2026/12/1220.htm", "logs/2026/12/1221.htm",
                                "logs/2026/12/mail.htm"}) {
    EXPECT_NE(scenario.timeOf(page), before[std::string(page)]) << page;
  }
  EXPECT_EQ(scenario.timeOf("logs/2026/11/1130.htm"), before["logs/2026/11/1130.htm"]);
  std::string remade = scenario.read("logs/2026/12/tarvenlok-folder-tables.js");
  EXPECT_NE(scenario.read("logs/2026/12/tarvenlok-summary.tsv").find("1221.htm"), std::string::npos);
  for (const auto& [path, time] : times(scenario)) {
    if (!path.ends_with(".txt") && !path.ends_with("tarvenlok.css")) scenario.remove(path);
  }
  ASSERT_EQ(scenario.run("--archive logs").exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/2026/12/tarvenlok-folder-tables.js"), remade);
}

// What a rerun writes after a change to the tree, told by file times: an
// index only where its folder's logs, summaries or subfolders changed (a
// parent lists its subfolders by name alone), the list of pages only where
// a page came, went or moved.
TEST_F(Archive, ARerunWritesOnlyTheFoldersThatChanged) {
  auto host = [&](std::string_view relative) { return scenario.hostPath(relative); };
  struct Case {
    std::string name;
    std::function<void(Scenario&)> change;
    std::vector<std::string> written;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](Scenario&) {}, {}},
      {"a log's summary changed",
       [](Scenario& s) {
         s.write("logs/2026/12/1221.txt", kChat + crlf("12:03 <b> more\n"));
         s.setTime("logs/2026/12/1221.txt", kBaseTime + 2000 * kOneSecond);
       },
       {"logs/2026/12/1221.htm", "logs/2026/12/1221.htm.js", "logs/2026/12/index.htm",
        "logs/2026/12/tarvenlok-folder-tables.js", "logs/2026/12/tarvenlok-summary.tsv",
        "logs/2026/12/tarvenlok-tables.js"}},
      {"a subfolder added",
       [](Scenario& s) {
         s.write("logs/2026/10/1010.txt", kChat);
         s.setTime("logs/2026/10/1010.txt", kBaseTime + 2000 * kOneSecond);
       },
       {"logs/2026/10/1010.htm", "logs/2026/10/1010.htm.js", "logs/2026/10/index.htm",
        "logs/2026/10/tarvenlok-folder-tables.js", "logs/2026/10/tarvenlok-summary.tsv",
        "logs/2026/10/tarvenlok-tables.js",
        "logs/2026/10/tarvenlok.css", "logs/2026/index.htm", "logs/tarvenlok-search.js"}},
      {"a subfolder renamed",
       [&](Scenario&) { std::filesystem::rename(host("logs/2026/11"), host("logs/2026/09")); },
       // Its index has a title of its new name; its summaries are as they were.
       {"logs/2026/09/index.htm", "logs/2026/index.htm", "logs/tarvenlok-search.js"}},
      {"a subfolder removed",
       [&](Scenario&) { std::filesystem::remove_all(host("logs/2026/11")); },
       {"logs/2026/index.htm", "logs/tarvenlok-search.js"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(host("logs"));
    writeTree(scenario);
    ASSERT_EQ(scenario.run("--archive logs").exitStatus, 0);
    // Times that tell a rewrite from none, whatever the clock's resolution.
    for (const auto& [path, time] : times(scenario)) {
      if (!path.ends_with(".txt")) scenario.setTime(path, kBaseTime + 1000 * kOneSecond);
    }
    c.change(scenario);
    std::map<std::string, FileTime> before = times(scenario);
    RunResult run = scenario.run("--archive logs");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    std::vector<std::string> written;
    for (const auto& [path, time] : times(scenario)) {
      if (!before.contains(path) || before[path] != time) written.push_back(path);
    }
    EXPECT_EQ(written, c.written);
    // What was left as it stood is what a run from nothing writes.
    std::map<std::string, std::string> rerun = contents(scenario);
    for (const auto& [path, time] : times(scenario)) {
      if (!path.ends_with(".txt") && !path.ends_with("tarvenlok.css")) scenario.remove(path);
    }
    ASSERT_EQ(scenario.run("--archive logs").exitStatus, 0);
    for (const auto& [path, bytes] : contents(scenario)) {
      // A page's title names its log as the run that wrote it found it.
      if (!path.ends_with(".htm") || path.ends_with("index.htm")) {
        EXPECT_EQ(rerun[path], bytes) << path;
      }
    }
  }
}

// A log of more than 16 MB is split into parts; once it is smaller, the
// part pages it no longer has are removed, and a file at such a name that
// is no part page of ours stays.
TEST_F(Archive, APartPageALogNoLongerHasIsRemoved) {
  std::string line = crlf("12:00 <a> " + std::string(70, 'x') + "\n");
  std::string big;
  big.reserve(17u << 20);
  while (big.size() < (17u << 20)) big += line;
  scenario.write("logs/big.txt", big);
  const std::string mine = "<html>my own page</html>";
  scenario.write("logs/big-4.htm", mine);
  RunOptions options;
  options.timeout = std::chrono::seconds(120);
  RunResult first = scenario.run("--archive logs", options);
  ASSERT_EQ(first.exitStatus, 0) << first.standardError;
  ASSERT_TRUE(scenario.exists("logs/big-2.htm"));
  ASSERT_TRUE(scenario.exists("logs/big-3.htm"));
  scenario.write("logs/big.txt", big.substr(0, 9u << 20));
  scenario.setTime("logs/big.txt", kBaseTime + 5000 * kOneSecond);
  RunResult second = scenario.run("--archive logs", options);
  EXPECT_EQ(second.exitStatus, 0) << second.standardError;
  EXPECT_FALSE(scenario.exists("logs/big-2.htm"));
  EXPECT_FALSE(scenario.exists("logs/big-3.htm"));
  EXPECT_EQ(scenario.read("logs/big-4.htm"), mine);
  EXPECT_EQ(scenario.read("logs/big.htm").find("big-2.htm"), std::string::npos);
  EXPECT_EQ(scenario.read("logs/big.htm.js").find("[2]"), std::string::npos);
}

// A chat log of just over 17 MB: three parts of an archive's pages.
std::string bigChat() {
  std::string line = crlf("12:00 <a> " + std::string(70, 'x') + "\n");
  std::string big;
  big.reserve((17u << 20) + line.size());
  while (big.size() < (17u << 20)) big += line;
  return big;
}

const std::string kOtherChat = crlf("12:00 <a> other\n12:01 <b> y\n12:02 <a> z\n");

// Whichever order the run takes the logs in, no page is written over
// another log's page (its name as the system compares names) or over a
// file that is no part of the log: the log is then one page, and said so.
TEST_F(Archive, ALogWhosePartWouldTakeAnotherPageOrFileIsOnePage) {
  struct Case {
    std::string name;
    std::string other;  // written before the run
    std::string otherPage;
    bool split;
    std::string said;
  };
  const std::string mine = "<html>my own page</html>";
  const std::vector<Case> cases = {
      {"another log's page", "logs/big-2.txt", "logs/big-2.htm", false,
       "logs/big.txt: one page, not split: logs/big-2.htm is another log's page"},
      // Windows takes BIG-3.htm and big-3.htm for one name; Linux does not.
      {"another log's page, in other case", "logs/BIG-3.txt", "logs/BIG-3.htm", !onWindows(),
       "logs/big.txt: one page, not split: logs/BIG-3.htm is another log's page"},
      {"a file of the user's own", "logs/big-3.htm", "logs/big-3.htm", false,
       "logs/big.txt: one page, not split: logs/big-3.htm is not a part of it; left as it is"},
  };
  const std::string big = bigChat();
  RunOptions options;
  options.timeout = std::chrono::seconds(120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(scenario.hostPath("logs"));
    scenario.write("logs/big.txt", big);
    bool log = c.other.ends_with(".txt");
    scenario.write(c.other, log ? kOtherChat : mine);
    RunResult run = scenario.run("--archive logs", options);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    std::string page = scenario.read("logs/big.htm");
    EXPECT_EQ(page.find("class=\"parts\"") != std::string::npos, c.split);
    EXPECT_EQ(scenario.read("logs/big.htm.js").find("\n[2],") != std::string::npos, c.split);
    EXPECT_EQ(page.size() > big.size(), !c.split);  // every line on it
    for (std::string part : {"logs/big-2.htm", "logs/big-3.htm"}) {
      if (part != c.otherPage) {
        EXPECT_EQ(scenario.exists(part), c.split) << part;
      }
    }
    if (c.split) {
      EXPECT_NE(scenario.read("logs/big-3.htm").find("href=\"big-2.htm\">&lt;&lt; 2"),
                std::string::npos);
    }
    std::string other = scenario.read(c.otherPage);
    if (log) {
      EXPECT_NE(other.find("&lt;a&gt; other"), std::string::npos) << other;
      std::string href = "href=\"" + c.otherPage.substr(5) + "\"";
      EXPECT_NE(scenario.read("logs/index.htm").find(href), std::string::npos);
      EXPECT_NE(page.find(href), std::string::npos);  // its neighbour
      EXPECT_NE(scenario.read("logs/tarvenlok-search.js").find(c.otherPage.substr(5)),
                std::string::npos);
    } else {
      EXPECT_EQ(other, mine);
    }
    if (!onWindows()) {
      EXPECT_EQ(run.standardError.find(c.said) != std::string::npos, !c.split)
          << run.standardError;
    }
  }
}

// A log that shrinks loses its part pages, but never a page that another
// log has come to have at such a name.
TEST_F(Archive, AShrunkLogNeverRemovesAnotherLogsPage) {
  auto named = [&](std::string_view name) {
    std::vector<std::string> found;
    for (const std::string& entry : scenario.list("logs")) {
      if (entry.size() == name.size() &&
          std::equal(entry.begin(), entry.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          })) {
        found.push_back("logs/" + entry);
      }
    }
    return found;
  };
  const std::string big = bigChat();
  RunOptions options;
  options.timeout = std::chrono::seconds(120);
  for (std::string other : {"big-2.txt", "BIG-2.txt"}) {
    SCOPED_TRACE(other);
    std::filesystem::remove_all(scenario.hostPath("logs"));
    scenario.write("logs/big.txt", big);
    ASSERT_EQ(scenario.run("--archive logs", options).exitStatus, 0);
    ASSERT_TRUE(scenario.exists("logs/big-2.htm"));
    ASSERT_TRUE(scenario.exists("logs/big-3.htm"));
    scenario.write("logs/" + other, kOtherChat);
    scenario.write("logs/big.txt", big.substr(0, 9u << 20));
    scenario.setTime("logs/big.txt", kBaseTime + 5000 * kOneSecond);
    RunResult run = scenario.run("--archive logs", options);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    // On Linux the old part big-2.htm goes and BIG-2.htm stands beside it.
    std::vector<std::string> pages = named("big-2.htm");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(scenario.read(pages[0]).find("&lt;a&gt; other"), std::string::npos);
    EXPECT_TRUE(named("big-3.htm").empty());
    EXPECT_EQ(scenario.read("logs/big.htm").find("class=\"parts\""), std::string::npos);
  }
}

TEST_F(Archive, AnotherLogInAFolderRewritesTheNeighbourThatLinksToIt) {
  ASSERT_EQ(scenario.run("--archive logs").exitStatus, 0);
  scenario.write("logs/2026/12/1222.txt", kChat);
  ASSERT_EQ(scenario.run("--archive logs").exitStatus, 0);
  EXPECT_NE(scenario.read("logs/2026/12/1221.htm").find("href=\"1222.htm\""), std::string::npos);
  EXPECT_NE(scenario.read("logs/2026/12/1222.htm").find("href=\"1221.htm\""), std::string::npos);
  EXPECT_NE(scenario.read("logs/tarvenlok-search.js").find("2026/12/1222.htm"), std::string::npos);
}

TEST_F(Archive, AKilledRunLeavesAnArchiveTheNextRunMakesWhole) {
  if (onWindows()) GTEST_SKIP() << "a run is held with ptrace, natively only";
  // Held as it moves its fourth file into place, and killed there.
  HeldRun held(scenario, "--archive logs", HoldPoint{HoldPoint::Call::movePage, 4, false});
  ASSERT_TRUE(held.waitUntilHeld());
  held.kill();
  held.wait();
  ASSERT_EQ(scenario.run("--archive logs").exitStatus, 0);

  Scenario clean;
  clean.writeConfiguration("");
  clean.setProgramTime(kBaseTime);
  writeTree(clean);
  ASSERT_EQ(clean.run("--archive logs").exitStatus, 0);
  std::map<std::string, std::string> whole = contents(clean);
  std::map<std::string, std::string> mended = contents(scenario);
  for (auto& [path, bytes] : whole) {
    // Titles name the scenario's own folder.
    EXPECT_TRUE(mended.contains(path)) << path;
    if ((path.ends_with(".js") && !path.ends_with("tarvenlok-search.js")) ||
        path.ends_with(".tsv")) {
      EXPECT_EQ(mended[path], bytes) << path;
    }
  }
  EXPECT_EQ(mended.size(), whole.size());
  EXPECT_EQ(mended["logs/tarvenlok-search.js"], whole["logs/tarvenlok-search.js"]);
}

}  // namespace
}  // namespace tarvenlok::e2e
