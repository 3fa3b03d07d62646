// The configuration's triples and the rewriting of nicknames through them.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "speakers/speaker_directory.h"
#include "support.h"

namespace tarvenlok {
namespace {

using test::directoryOf;
using test::sjis;

// Builds whole triples such as "nick12_ Name12 12". The "_" closes each prefix: without it
// "nick12" would also match "nick128", and a search for a dropped row would find an earlier one.
std::string triples(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "nick" + std::to_string(i) + "_ Name" + std::to_string(i) + " " + std::to_string(i) +
            "\r\n";
  }
  return text;
}

// The loader returns how many whole triples found no room: 130 given leaves 128 rows and returns
// 2. Both sides of the limit are tried, 127 to 129.
TEST(SpeakerDirectory, HoldsAtMost128AndCountsTheRest) {
  const std::pair<int, int> cases[] = {{0, 0}, {127, 0}, {128, 0}, {129, 1}, {130, 2}, {200, 72}};
  for (auto [given, dropped] : cases) {
    SpeakerDirectory directory;
    EXPECT_EQ(loadSpeakerDirectory(triples(given), directory), dropped) << given;
    EXPECT_EQ(directory.count(), std::min(given, 128)) << given;
  }
  SpeakerDirectory directory;
  loadSpeakerDirectory(triples(130), directory);
  // Rows keep the order of the configuration, so the last one held is number 127 and the first one
  // dropped is "nick128_". A full directory also refuses a row added directly, by returning false.
  EXPECT_EQ(directory.row(127).prefix, "nick127_");
  EXPECT_EQ(directory.findSpeaker("nick128_"), nullptr);
  EXPECT_FALSE(directory.addSpeaker("late", "Late", "9"));
}

// Words are grouped in threes whatever separates them, so a line end does not close a triple: "a",
// "A" and "1" stand on two lines and "b" follows on the second. Tab, vertical tab and form feed
// part words as a space does.
TEST(SpeakerDirectory, WordsAcrossLineEndsAndWhiteSpace) {
  SpeakerDirectory directory;
  const std::string configuration =
      " \t a\r\nA\v1\fb\n\nB  2 \x0B\r\n" + sjis("全角\u3000空白 表示 3") + " c C";
  // The result is 0 although "c C" is left over: only whole triples beyond the limit are counted,
  // not an incomplete one.
  EXPECT_EQ(loadSpeakerDirectory(configuration, directory), 0);
  ASSERT_EQ(directory.count(), 3);  // "c C" is no whole triple
  EXPECT_EQ(directory.row(0).prefix, "a");
  EXPECT_EQ(directory.row(0).displayName, "A");
  EXPECT_EQ(directory.row(0).styleClass, "1");
  EXPECT_EQ(directory.row(1).prefix, "b");
  EXPECT_EQ(directory.row(1).styleClass, "2");
  // A full-width space (0x81 0x40) belongs to its word.
  EXPECT_EQ(directory.row(2).prefix, sjis("全角\u3000空白"));
  EXPECT_EQ(directory.row(2).displayName, sjis("表示"));
}

// One or two words left at the end make no row, and the rows before them stay. Input without words
// gives an empty directory.
TEST(SpeakerDirectory, IncompleteLastTripleIsDropped) {
  EXPECT_EQ(directoryOf("a A 1 b").count(), 1);
  EXPECT_EQ(directoryOf("a A 1 b B").count(), 1);
  EXPECT_EQ(directoryOf("a A").count(), 0);
  EXPECT_EQ(directoryOf("").count(), 0);
  EXPECT_EQ(directoryOf(" \r\n\t").count(), 0);
}

// Guards against words cut to a fixed length: a shortened prefix would leave more of the nickname
// behind the name, and a shortened name or class would fail the comparisons.
TEST(SpeakerDirectory, LongWordsKeptWhole) {
  std::string prefix(600, 'p');
  std::string name(700, 'N');
  std::string styleClass(40, 'c');
  SpeakerDirectory directory = directoryOf(prefix + " " + name + " " + styleClass);
  ASSERT_EQ(directory.count(), 1);
  std::string nickname = prefix + "_x";
  // The class is the return value, while the nickname is rewritten in place, so it is compared
  // only after this call.
  EXPECT_EQ(directory.resolveSpeaker(nickname), styleClass);
  EXPECT_EQ(nickname, name + "_x");
}

// One nickname looked up in one configuration: the text it should become and the class it should
// get, "0" where no prefix matches.
struct ResolveCase {
  const char* configuration;
  const char* nickname;
  const char* resolved;
  const char* styleClass;
};

// The first row whose prefix begins the nickname wins, not the longest, and only the prefix is
// replaced. With "ta T 1" ahead of "taro Taro 2", "taro_x" loses "ta", gains "T" and becomes
// "Tro_x" with class 1; in the other order it becomes "Taro_x" with class 2.
TEST(SpeakerDirectory, Resolve) {
  const ResolveCase cases[] = {
      {"taro Taro 1", "taro_away", "Taro_away", "1"},
      {"taro Taro 1", "taro", "Taro", "1"},  // equal to the prefix
      {"taro Taro 1", "hanako", "hanako", "0"},
      {"taro Taro 1", "Taro", "Taro", "0"},  // case-sensitive
      {"taro Taro 1", "ta", "ta", "0"},      // shorter than the prefix
      {"taro Taro 1", "xtaro", "xtaro", "0"},
      {"ta T 1 taro Taro 2", "taro_x", "Tro_x", "1"},  // the earlier, shorter prefix shadows
      {"taro Taro 2 ta T 1", "taro_x", "Taro_x", "2"},
      {"taro First 1 taro Second 2", "taro", "First", "1"},
      {"tb B 1 ta A 2 t T 3", "ta_", "A_", "2"},  // a later row of the same first byte
      {"tb B 1 xa X 2 t T 3", "ta_", "Ta_", "3"},
      {"\xff\xfe Y 1", "\xff\xfe!", "Y!", "1"},  // bytes above 0x7f
      {"", "nick", "nick", "0"},
      {"", "", "", "0"},
  };
  for (const ResolveCase& c : cases) {
    SpeakerDirectory directory = directoryOf(c.configuration);
    std::string nickname = c.nickname;
    EXPECT_EQ(directory.resolveSpeaker(nickname), c.styleClass)
        << c.configuration << " / " << c.nickname;
    EXPECT_EQ(nickname, c.resolved) << c.configuration << " / " << c.nickname;
    // A second copy, because the first has been rewritten already. Both ways of rewriting must
    // agree on the text.
    std::string rewritten = c.nickname;
    directory.rewriteNickname(rewritten);
    EXPECT_EQ(rewritten, c.resolved) << c.configuration << " / " << c.nickname;
  }
}

// A row with an empty prefix (none can come from the file) matches every
// nickname, the empty one too, and shadows only the rows after it.
TEST(SpeakerDirectory, AnEmptyPrefixMatchesEveryNicknameInItsPlace) {
  // Filled through addSpeaker, since words split at white space are never empty. "hanako"
  // therefore gives row 1, not its own row 2, while "taro_" still meets row 0 first.
  SpeakerDirectory directory;
  directory.addSpeaker("taro", "Taro", "1");
  directory.addSpeaker("", "All-", "2");
  directory.addSpeaker("hanako", "Hanako", "3");
  const std::pair<const char*, int> cases[] = {{"taro_", 0}, {"hanako", 1}, {"", 1}, {"x", 1}};
  for (const auto& [nickname, row] : cases) {
    EXPECT_EQ(directory.findRow(nickname), row) << nickname;
  }
  // Without rows there is nothing for even an empty nickname to match, and -1 says so.
  EXPECT_EQ(SpeakerDirectory().findRow(""), -1);
}

// Only prefixes are compared: the first row has the same Japanese word as its display name, yet
// the second row, where it is the prefix, is the one that matches.
TEST(SpeakerDirectory, JapanesePrefixes) {
  SpeakerDirectory directory = directoryOf(sjis("taro 太郎 1\r\n太郎 たろう 2\r\n"));
  std::string nickname = sjis("太郎_away");
  EXPECT_EQ(directory.resolveSpeaker(nickname), "2");
  EXPECT_EQ(nickname, sjis("たろう_away"));
}

}  // namespace
}  // namespace tarvenlok
