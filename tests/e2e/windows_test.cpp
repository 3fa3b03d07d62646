// What only the Windows program has to show: a static, windowed executable,
// and paths in the Japanese ANSI code page, whose double-byte characters
// may end in the byte of "\".

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

#ifndef TARVENLOK_E2E_OBJDUMP
#define TARVENLOK_E2E_OBJDUMP ""
#endif

std::string objdumpHeaders() {
  std::string command = std::string(TARVENLOK_E2E_OBJDUMP) + " -p '" + TARVENLOK_E2E_PROGRAM + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  return out;
}

TEST(WindowsProgram, IsWindowedAndNeedsNoDllBeyondWindowsOwn) {
  if (!onWindows()) GTEST_SKIP() << "the native program is an ELF file";
  ASSERT_STRNE(TARVENLOK_E2E_OBJDUMP, "") << "i686-w64-mingw32-objdump was not found";
  std::string headers = objdumpHeaders();

  EXPECT_NE(headers.find("file format pei-i386"), std::string::npos) << "a 32-bit program";
  std::smatch subsystem;
  ASSERT_TRUE(std::regex_search(headers, subsystem, std::regex("Subsystem\\s+([0-9a-fA-F]+)")));
  EXPECT_EQ(std::stoul(subsystem[1], nullptr, 16), 2u) << "the windowed subsystem, no console";

  std::set<std::string> dlls;
  std::regex dllName("DLL Name: (\\S+)");
  for (auto it = std::sregex_iterator(headers.begin(), headers.end(), dllName);
       it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1];
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    dlls.insert(name);
  }
  // Every bare Windows has these; no mingw runtime (libstdc++, libgcc,
  // winpthread) may be needed beside the program.
  const std::set<std::string> system = {"KERNEL32.DLL", "USER32.DLL", "MSVCRT.DLL", "ADVAPI32.DLL"};
  EXPECT_TRUE(dlls.count("KERNEL32.DLL") == 1 && dlls.count("USER32.DLL") == 1);
  for (const std::string& dll : dlls) {
    EXPECT_EQ(system.count(dll), 1u) << dll << " is not part of Windows";
  }
}

// A full disk fails WriteFile: the page is written to a temporary file that
// is then removed, and the old page stays whole.
TEST(WindowsProgram, AFullDiskKeepsTheOldPageWholeAndLeavesNoTemporaryFile) {
  if (!onWindows()) GTEST_SKIP() << "the native program's full disk is tested with the faults";
  Scenario scenario;
  scenario.writeConfiguration("");
  std::string big;
  std::string bigBody;
  for (int i = 0; i < 300; ++i) {
    big += "10:00 <taro> line " + std::to_string(i) + "\r\n";
    bigBody += "10:00 <span class=\"talk_0\">&lt;taro&gt; line " + std::to_string(i) +
               "</span><br>\r\n";
  }
  scenario.write("logs/big.txt", big);
  scenario.write("logs/big.htm", "old page");
  scenario.setTime("logs/big.htm", kBaseTime);
  scenario.write("logs/small.txt", kChat);
  RunOptions full;
  full.fileSizeLimit = 8192;  // the small page fits, the big one does not

  RunResult run = scenario.run(scenario.programPath("logs"), full);

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(scenario.list("logs"),
            (std::vector<std::string>{"big.htm", "big.txt", "small.htm", "small.txt"}));
  EXPECT_EQ(scenario.read("logs/big.htm"), "old page");
  EXPECT_EQ(scenario.read("logs/small.htm"),
            expectedPage(scenario.programPath("logs/small.txt"),
                         kChatBody));

  RunResult next = scenario.run(scenario.programPath("logs"));
  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/big.htm"), expectedPage(scenario.programPath("logs/big.txt"), bigBody))
      << "made once there is room";
}

// A read-only page is not made writable by being remade: Windows refuses
// to replace it (the old page stays), and wine, which replaces it, gets a
// new page that is read-only as well.
TEST(WindowsProgram, ARemadeReadOnlyPageStaysReadOnly) {
  if (!onWindows()) GTEST_SKIP() << "natively a remade page keeps its mode (the permissions tests)";
  Scenario scenario;
  scenario.writeConfiguration("");
  scenario.write("logs/ro.txt", kChat);
  scenario.write("logs/ro.htm", "old page");
  scenario.setTime("logs/ro.htm", kBaseTime);
  scenario.setMode("logs/ro.htm", 0444);  // FILE_ATTRIBUTE_READONLY, as wine sees it

  RunResult run = scenario.run(scenario.programPath("logs"));

  struct stat info;
  ASSERT_EQ(stat(scenario.hostPath("logs/ro.htm").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0222, 0u) << "writable now";
  if (run.exitStatus == 0) {
    EXPECT_EQ(scenario.read("logs/ro.htm"),
              expectedPage(scenario.programPath("logs/ro.txt"),
                           kChatBody));
  } else {
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(scenario.read("logs/ro.htm"), "old page");
  }
  EXPECT_EQ(scenario.list("logs"), (std::vector<std::string>{"ro.htm", "ro.txt"}));
}

#ifdef TARVENLOK_E2E_HOLD_OPEN
// A log that another program still holds open for writing is read as it
// stands: it is opened sharing writes, and gets the page of that version.
TEST(WindowsProgram, ALogStillOpenForWritingIsReadAsItStands) {
  Scenario scenario;
  scenario.writeConfiguration("");
  const std::string& chat = kChat;
  const std::string& body = kChatBody;
  scenario.write("logs/live.txt", chat);
  scenario.write("logs/live.htm", "old page");
  scenario.setTime("logs/live.htm", kBaseTime);
  scenario.write("logs/done.txt", chat);
  WineProcess holder(TARVENLOK_E2E_HOLD_OPEN,
                     {scenario.programPath("logs/live.txt"), scenario.programPath("release")},
                     scenario.hostPath("held"));
  auto held = [&] { return scenario.exists("held") && scenario.read("held") == "held\r\n"; };
  for (int i = 0; i < 3000 && !held(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(scenario.read("held"), "held\r\n") << "the helper did not open the log";

  RunResult folder = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(folder.exitStatus, 0);
  EXPECT_EQ(scenario.list("logs"),
            (std::vector<std::string>{"done.htm", "done.txt", "live.htm", "live.txt"}));
  EXPECT_EQ(scenario.read("logs/live.htm"), expectedPage(scenario.programPath("logs/live.txt"), body));
  EXPECT_EQ(scenario.read("logs/done.htm"), expectedPage(scenario.programPath("logs/done.txt"), body));
  scenario.write("release", "");
  EXPECT_EQ(holder.wait(std::chrono::seconds(30)), 0);
}
#endif

#ifdef TARVENLOK_E2E_APPEND_LINES
// A chat client opens the log, adds a line and closes it again, line after
// line, while runs convert it: none of its writes is ever refused, and each
// page is of one version of the log.
TEST(WindowsProgram, AWriterAddingLineByLineIsNeverRefusedWhileTheLogIsRead) {
  Scenario scenario;
  scenario.writeConfiguration("");
  constexpr int kLines = 400;
  std::string start;
  while (start.size() < (std::size_t{2} << 20)) start += crlf("12:00 <a> an earlier line of talk\n");
  scenario.write("logs/live.txt", start);
  WineProcess writer(TARVENLOK_E2E_APPEND_LINES,
                     {scenario.programPath("logs/live.txt"), std::to_string(kLines)},
                     scenario.hostPath("written"));
  int runs = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!(scenario.exists("written") && !scenario.read("written").empty()) &&
         std::chrono::steady_clock::now() < deadline) {
    RunResult run = scenario.run(scenario.programPath("logs/live.txt"));
    ++runs;
    EXPECT_EQ(run.exitStatus, 0);
    // A page of one version: whole lines, up to some line the writer added.
    const std::string page = scenario.read("logs/live.htm");
    EXPECT_TRUE(page.ends_with("<br>\r\n</body>\r\n</html>")) << page.substr(page.size() - 80);
  }
  EXPECT_EQ(writer.wait(std::chrono::seconds(30)), 0);
  EXPECT_EQ(scenario.read("written"), "refused 0\r\n") << "after " << runs << " runs";
  EXPECT_GT(runs, 1);
  std::string log = scenario.read("logs/live.txt");
  EXPECT_TRUE(log.ends_with(crlf("12:00 <a> " + std::to_string(kLines - 1) + "\n")));
}
#endif

// A page of more than 4 GiB from the 32-bit program is whole, also when
// its length at a line start is exactly 2^32 - 1, where a 32-bit position
// would read as "no limit" and end the page there. A long display name
// makes a small log's page that large.
TEST(WindowsProgram, APageOfMoreThanFourGibibytesIsWhole) {
  if (!onWindows()) GTEST_SKIP() << "positions outgrow 32 bits only in the 32-bit program";
  Scenario scenario;
  const std::string name(200, 'N');
  scenario.writeConfiguration("a " + name + " 1\r\n");
  const std::string line = crlf("12:00 <a> x\n");
  const std::string lineOutput =
      "12:00 <span class=\"talk_1\">&lt;" + name + "&gt; x</span><br>\r\n";
  const std::string tail = "</body>\r\n</html>";
  // A log's name of such a length that some line starts exactly there.
  constexpr std::uint64_t kAt = (std::uint64_t{1} << 32) - 1;
  std::string log;
  std::uint64_t head = 0;
  for (std::size_t pad = 1; pad <= lineOutput.size(); ++pad) {
    log = "logs/" + std::string(pad, 'p') + ".txt";
    head = expectedPage(scenario.programPath(log), "").size() - tail.size();
    if ((kAt - head) % lineOutput.size() == 0) break;
  }
  ASSERT_EQ((kAt - head) % lineOutput.size(), 0u);
  const std::uint64_t lines = (kAt - head) / lineOutput.size() + 3;
  {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(lines) * line.size());
    for (std::uint64_t i = 0; i < lines; ++i) bytes += line;
    scenario.write(log, bytes);
  }
  RunOptions options;
  options.timeout = std::chrono::seconds(280);

  RunResult run = scenario.run(scenario.programPath(log), options);

  EXPECT_EQ(run.exitStatus, 0);
  const std::string page = log.substr(0, log.size() - 4) + ".htm";
  std::error_code error;
  EXPECT_EQ(std::filesystem::file_size(scenario.hostPath(page), error),
            head + lines * lineOutput.size() + tail.size());
  std::FILE* file = std::fopen(scenario.hostPath(page).c_str(), "rb");
  ASSERT_NE(file, nullptr);
  const std::string end = lineOutput + lineOutput + lineOutput + tail;
  std::string read(end.size(), '\0');
  ASSERT_EQ(fseeko(file, -static_cast<off_t>(end.size()), SEEK_END), 0);
  EXPECT_EQ(std::fread(read.data(), 1, read.size(), file), read.size());
  std::fclose(file);
  EXPECT_EQ(read, end);
  scenario.remove(page);
}

// ---- Japanese paths ----------------------------------------------------------------

// "ソ" is 83 5C and "表" is 95 5C in Shift_JIS: their trail byte is "\".
const std::string kFolder = "ログソ";
const std::string kTools = "ツールソ";

RunOptions japanese() {
  RunOptions options;
  options.japanese = true;
  return options;
}

class JapanesePaths : public testing::Test {
 protected:
  void SetUp() override {
    if (!onWindows()) GTEST_SKIP() << "natively only \"/\" separates, and names are bytes";
    // The program and its configuration in a folder whose name ends in "ソ".
    scenario.installProgram(kTools);
    scenario.writeConfiguration(fixture("chat_worked_example.dat"), kTools);
    scenario.removeProgram();
    scenario.write(kFolder + "/表.txt", fixture("chat_worked_example.txt"));
    scenario.write(kFolder + "/ソ.txt", fixture("mail_worked_example.txt"));
    scenario.write(kFolder + "/表/inner.txt", fixture("chat_worked_example.txt"));  // a subfolder: skipped
  }

  // The page for `input`, titled with the path as the program holds it:
  // Shift_JIS, since the ANSI code page is 932.
  std::string page(const std::string& titlePath, const char* body) {
    return expectedPage(sjis(titlePath), fixtureBody(body));
  }

  RunResult run(const std::string& commandLine) {
    return scenario.run(commandLine, japanese(), kTools);
  }

  Scenario scenario;
};

TEST_F(JapanesePaths, AFolderEndingInATrailByteOfBackslashIsRunWithTheConfigurationBesideTheProgram) {
  RunResult folder = run(scenario.programPath(kFolder));

  EXPECT_EQ(folder.exitStatus, 0);
  EXPECT_EQ(scenario.list(kFolder),
            (std::vector<std::string>{"ソ.htm", "ソ.txt", "表.htm", "表.txt", "表/"}));
  EXPECT_EQ(scenario.read(kFolder + "/表.htm"),
            page(scenario.programPath(kFolder + "/表.txt"), "chat_worked_example"));
  EXPECT_EQ(scenario.read(kFolder + "/ソ.htm"),
            page(scenario.programPath(kFolder + "/ソ.txt"), "mail_worked_example"));
  EXPECT_EQ(scenario.list(kFolder + "/表"), std::vector<std::string>{"inner.txt"});
}

TEST_F(JapanesePaths, AFolderWithATrailingBackslashAfterATrailByte) {
  RunResult folder = run(scenario.programPath(kFolder) + "\\");

  EXPECT_EQ(folder.exitStatus, 0);
  EXPECT_EQ(scenario.read(kFolder + "/表.htm"),
            page(scenario.programPath(kFolder + "/表.txt"), "chat_worked_example"));
}

TEST_F(JapanesePaths, AFileNamedDirectlyKeepsItsFolderAndItsName) {
  RunResult file = run(scenario.programPath(kFolder + "/表.txt"));
  RunResult wildcard = run(scenario.programPath(kFolder + "/ソ.t?t"));

  EXPECT_EQ(file.exitStatus, 0);
  EXPECT_EQ(wildcard.exitStatus, 0);
  EXPECT_EQ(scenario.read(kFolder + "/表.htm"),
            page(scenario.programPath(kFolder + "/表.txt"), "chat_worked_example"));
  EXPECT_EQ(scenario.read(kFolder + "/ソ.htm"),
            page(scenario.programPath(kFolder + "/ソ.txt"), "mail_worked_example"));
}

TEST_F(JapanesePaths, ABareJapaneseNameInTheCurrentFolder) {
  RunOptions options = japanese();
  options.workingFolder = kFolder;

  RunResult bare = scenario.run("表.txt", options, kTools);

  EXPECT_EQ(bare.exitStatus, 0);
  EXPECT_EQ(scenario.read(kFolder + "/表.htm"), page("表.txt", "chat_worked_example"));
}

TEST_F(JapanesePaths, AMissingConfigurationBesideAJapaneseFolderIsReportedWithItsPath) {
  scenario.remove(kTools + "/tarvenlok.dat");

  ReportedRun missing =
      scenario.runAnsweringReports(scenario.programPath(kFolder), {}, japanese(), kTools);

  EXPECT_EQ(missing.result.exitStatus, 1);
  EXPECT_EQ(missing.reports, std::vector<std::string>{scenario.programPath(kTools + "/tarvenlok.dat") +
                                                      " が開けませんでした"});
  EXPECT_FALSE(scenario.exists(kFolder + "/表.htm"));
}

}  // namespace
}  // namespace tarvenlok::e2e
