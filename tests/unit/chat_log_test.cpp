// Chat channel logs: talk lines, notices, the lines that leave nothing, the
// raw values that must never carry markup into the page, and inputs built
// to break the walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "render/page.h"
#include "support.h"

namespace tarvenlok {
namespace {

using test::chatBody;
using test::directoryOf;
using test::readFixture;
using test::sjis;

// Compares the finished page as one string with a stored one, so a change in what surrounds the
// body shows here too. The tables further down compare the body alone.
TEST(ChatLog, WorkedExamplePage) {
  std::string input = readFixture("chat_worked_example.txt");
  SpeakerDirectory speakers = directoryOf(readFixture("chat_worked_example.dat"));
  EXPECT_EQ(test::wholePage("chat_worked_example.txt", input, speakers),
            readFixture("chat_worked_example.htm"));
}

// Every case is one or more input lines (UTF-8, turned into Shift_JIS) and
// the body they give, with the directory entry taro 太郎 1.
struct ChatCase {
  // Shown only when the case fails. The check sits in a shared helper, so the reported source line
  // is the same for every table and this name is what tells the cases apart.
  const char* name;
  const char* input;
  // Empty when the input is to leave nothing at all, not even a line end.
  const char* body;
};

// Builds one directory for the whole table, so cases that need other entries go into a table and a
// call of their own. The configuration is turned into Shift_JIS like the input, so that a display
// name such as 太郎 comes out in the same bytes as the expected body.
void expectBodies(const ChatCase* begin, const ChatCase* end, std::string_view configuration) {
  SpeakerDirectory speakers = directoryOf(sjis(configuration));
  for (const ChatCase* c = begin; c != end; ++c) {
    // Both sides are Shift_JIS by now, so this compares bytes. EXPECT rather than ASSERT lets the
    // remaining cases run after a failure.
    EXPECT_EQ(chatBody(sjis(c->input), speakers), sjis(c->body)) << c->name;
  }
}

// Taking the array by reference lets the compiler deduce n, so a table can grow without a count to
// keep in step. With the default entry, talk_1 in an expected body means the speaker was found in
// the directory, and talk_0 that it was not.
template <std::size_t n>
void expectBodies(const ChatCase (&cases)[n], std::string_view configuration = "taro 太郎 1") {
  // Three arguments fit only the pointer overload, so this does not call itself.
  expectBodies(cases, cases + n, configuration);
}

// Both bracket forms come out in the same shape. The directory key needs to match only the
// beginning of a nickname: taro_away becomes 太郎_away and still gets class 1. In the words a bold
// tag passes through while <br> is escaped, and a link stops before a comma or a Japanese
// character. The time is taken by position, five bytes with a colon as the third, which is why
// ab:cd passes.
TEST(ChatLog, TalkLines) {
  const ChatCase cases[] = {
      {"angle form", "10:01 <taro> hi\r\n",
       "10:01 <span class=\"talk_1\">&lt;太郎&gt; hi</span><br>\r\n"},
      {"reversed form", "10:01 >taro< hi\r\n",
       "10:01 <span class=\"talk_1\">&lt;太郎&gt; hi</span><br>\r\n"},
      {"unknown speaker", "10:02 >hanako< a > b\r\n",
       "10:02 <span class=\"talk_0\">&lt;hanako&gt; a &gt; b</span><br>\r\n"},
      {"rest of the nickname kept", "10:01 <taro_away> x\r\n",
       "10:01 <span class=\"talk_1\">&lt;太郎_away&gt; x</span><br>\r\n"},
      {"words marked up", "10:01 <a> <B>b</B> <br> http://x/y, z\r\n",
       "10:01 <span class=\"talk_0\">&lt;a&gt; <B>b</B> &lt;br&gt; "
       "<a href=\"http://x/y\">http://x/y</a>, z</span><br>\r\n"},
      {"no words", "10:01 <a> \r\n", "10:01 <span class=\"talk_0\">&lt;a&gt; </span><br>\r\n"},
      {"words keep their blanks", "10:01 <a>  x \r\n",
       "10:01 <span class=\"talk_0\">&lt;a&gt;  x </span><br>\r\n"},
      {"blank in a nickname", "10:01 <a b> c\r\n",
       "10:01 <span class=\"talk_0\">&lt;a b&gt; c</span><br>\r\n"},
      {"nickname up to the first close", "10:01 <a>b> c\r\n",
       "10:01 <span class=\"talk_0\">&lt;a&gt;b&gt; c</span><br>\r\n"},
      {"reversed form takes words with tags", "10:01 >a< <b>x\r\n",
       "10:01 <span class=\"talk_0\">&lt;a&gt; <b>x</span><br>\r\n"},
      {"Japanese words", "10:01 <taro> こんにちは、http://x/でどうぞ\r\n",
       "10:01 <span class=\"talk_1\">&lt;太郎&gt; こんにちは、"
       "<a href=\"http://x/\">http://x/</a>でどうぞ</span><br>\r\n"},
      {"time bytes are not checked", "ab:cd <a> x\r\n",
       "ab:cd <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"},
  };
  expectBodies(cases);
}

// The phrase that comes first on the line decides the kind of notice, and everything between the
// marker and that phrase is the nickname, blanks or nothing included. So "a has left has joined
// (x)" is a departure of a. The blanks around a phrase belong to it: "a has joined" directly
// before the line end matches nothing. Nicknames go through the directory here as well, so taro2
// becomes 太郎2.
TEST(ChatLog, Notices) {
  const ChatCase cases[] = {
      {"join", "10:00 *** taro has joined #ch\r\n", "10:00 太郎 さんが入室されました<br>\r\n"},
      {"nickname change", "10:03 *** hanako is now known as taro2\r\n",
       "10:03 hanako さんが 太郎2 に名前を変更されました<br>\r\n"},
      {"departure", "10:07 *** jiro has left #ch (see you)\r\n",
       "10:07 jiro さんが see you 退室されました<br>\r\n"},
      {"disconnection", "10:05 *** taro has left #ch (Ping timeout)\r\n",
       "10:05 太郎 さんの回線が切断されました<br>\r\n"},
      {"topic change", "10:04 *** New topic on #ch by taro: hello world\r\n",
       "10:04 太郎 さんが hello world にトピックを変更されました<br>\r\n"},
      {"topic keeps Japanese", "10:04 *** New topic on #ch by a: 今日の話題\r\n",
       "10:04 a さんが 今日の話題 にトピックを変更されました<br>\r\n"},
      {"topic is not marked up", "10:04 *** New topic on #ch by a: see http://x\r\n",
       "10:04 a さんが see http://x にトピックを変更されました<br>\r\n"},
      {"nickname is everything before the phrase", "10:00 *** a b has joined #ch\r\n",
       "10:00 a b さんが入室されました<br>\r\n"},
      {"empty nickname", "10:00 ***  has joined #ch\r\n", "10:00  さんが入室されました<br>\r\n"},
      {"first phrase on the line wins", "10:00 *** a has left has joined (x)\r\n",
       "10:00 a さんが x 退室されました<br>\r\n"},
      {"phrases after the first are words", "10:03 *** a is now known as b has left (x)\r\n",
       "10:03 a さんが b has left (x) に名前を変更されました<br>\r\n"},
      {"no phrase", "10:09 *** Topic for #ch: x\r\n", ""},
      {"phrase without its blanks", "10:00 *** a has joined\r\n", ""},
      {"phrase only on a later line", "10:00 *** a\r\nb has joined #ch\r\n", ""},
      {"marker without blank", "10:00 ***a has joined #ch\r\n", ""},
      {"other rest after time", "10:08 -jiro- hello\r\n", ""},
  };
  expectBodies(cases);
}

// A reason that the nickname begins with is left out: "ni" and the empty reason are hidden for
// nick, while "nickname" is longer and is shown. Disconnections are told by how the reason begins,
// with case counting, so "Ping timeout: 240 seconds" is one but "ping timeout" and "Ping timeou"
// are ordinary reasons. The reason starts after the first parenthesis, even one inside the channel
// name.
TEST(ChatLog, DepartureReasons) {
  const ChatCase cases[] = {
      {"equal to the nickname", "10:06 *** nick has left #ch (nick)\r\n",
       "10:06 nick さんが退室されました<br>\r\n"},
      {"beginning of the nickname", "10:06 *** nick has left #ch (ni)\r\n",
       "10:06 nick さんが退室されました<br>\r\n"},
      {"empty", "10:06 *** nick has left #ch ()\r\n", "10:06 nick さんが退室されました<br>\r\n"},
      {"longer than the nickname", "10:06 *** nick has left #ch (nickname)\r\n",
       "10:06 nick さんが nickname 退室されました<br>\r\n"},
      {"Ping timeout", "10:05 *** nick has left #ch (Ping timeout)\r\n",
       "10:05 nick さんの回線が切断されました<br>\r\n"},
      {"Ping timeout with seconds", "10:05 *** nick has left #ch (Ping timeout: 240 seconds)\r\n",
       "10:05 nick さんの回線が切断されました<br>\r\n"},
      {"Connection reset", "10:05 *** nick has left #ch (Connection reset by peer)\r\n",
       "10:05 nick さんの回線が切断されました<br>\r\n"},
      {"EOF", "10:05 *** nick has left #ch (EOF From client)\r\n",
       "10:05 nick さんの回線が切断されました<br>\r\n"},
      {"lower-case ping", "10:05 *** nick has left #ch (ping timeout)\r\n",
       "10:05 nick さんが ping timeout 退室されました<br>\r\n"},
      {"cut-short disconnection", "10:05 *** nick has left #ch (Ping timeou)\r\n",
       "10:05 nick さんが Ping timeou 退室されました<br>\r\n"},
      {"reason from the first parenthesis", "10:05 *** nick has left #c(h (bye)\r\n",
       "10:05 nick さんが h (bye 退室されました<br>\r\n"},
  };
  expectBodies(cases, "");
}

// The last case settles the order of the steps. The nickname taro becomes 太郎 first and then equals
// the reason, which is hidden; comparing the raw nickname would have shown it.
TEST(ChatLog, DepartureReasonIsRewrittenAsANickname) {
  const ChatCase cases[] = {
      {"reason hidden after rewriting", "10:06 *** taro_away has left #ch (taro)\r\n",
       "10:06 太郎_away さんが退室されました<br>\r\n"},
      {"reason shown rewritten", "10:06 *** hanako has left #ch (taro)\r\n",
       "10:06 hanako さんが 太郎 退室されました<br>\r\n"},
      {"reason compared with the rewritten nickname", "10:06 *** taro has left #ch (太郎)\r\n",
       "10:06 太郎 さんが退室されました<br>\r\n"},
  };
  expectBodies(cases);
}

// The walk does not go line by line. A notice's phrase must stand on its own line, but the
// delimiters after it, and the close of a nickname, are searched for past line ends, and the lines
// run over are lost. A nickname closes at a bracket followed by a blank, so "<taro>" before a line
// end runs on to the close after hanako. "12:3" and its line end fill the six bytes of a time and
// its blank, so the line after it is the one skipped.
TEST(ChatLog, LinesAcrossTheWalk) {
  // The setter follows the first "by " after the phrase. In "#standby by hanako" that is the end
  // of the channel name, which leaves "by hanako" as the setter. A reason ends at a parenthesis
  // with a line end after it, so at the end of the text "(bye)" keeps its parenthesis and gives
  // "bye)".
  const ChatCase cases[] = {
      {"by inside the channel name", "10:04 *** New topic on #standby by hanako: t\r\n",
       "10:04 by hanako さんが t にトピックを変更されました<br>\r\n"},
      {"talk words to the end of the text", "10:01 <a> to the end",
       "10:01 <span class=\"talk_0\">&lt;a&gt; to the end</span><br>\r\n"},
      {"departure at the end of the text", "10:05 *** a has left #ch (bye)",
       "10:05 a さんが bye) 退室されました<br>\r\n"},
      {"new nickname at the end of the text", "10:03 *** a is now known as b",
       "10:03 a さんが b に名前を変更されました<br>\r\n"},
      {"topic at the end of the text", "10:04 *** New topic on #ch by a: t",
       "10:04 a さんが t にトピックを変更されました<br>\r\n"},
      {"join at the end of the text", "10:00 *** a has joined #ch",
       "10:00 a さんが入室されました<br>\r\n"},
      {"time cut short loses the next line",
       "10:00 <a> x\r\n12:3\r\n10:01 <b> lost\r\n10:02 <c> kept\r\n",
       "10:00 <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"
       "10:02 <span class=\"talk_0\">&lt;c&gt; kept</span><br>\r\n"},
      {"empty line then a colon line", "10:00 <a> x\r\n\r\n:00 <b> y\r\n",
       "10:00 <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"
       "\r\n:00 <span class=\"talk_0\">&lt;b&gt; y</span><br>\r\n"},
      {"unrecognised lines leave the rest whole",
       "10:00 <a> x\r\nDay changed\r\n10:08 -jiro- hello\r\n\r\n10:09 *** Topic for #ch: x\r\n"
       "10:10 <b> y\r\n10:11",
       "10:00 <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"
       "10:10 <span class=\"talk_0\">&lt;b&gt; y</span><br>\r\n"},
      {"time alone before the end", "10:00 <a> x\r\n10:11\r\n",
       "10:00 <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"},
      {"third byte beyond the end", "10:00 <a> x\r\n1:",
       "10:00 <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"},
      {"notice reaching the end", "10:00 <a> x\r\n10:01 *** a",
       "10:00 <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"},
      {"departure reason from a later line",
       "10:05 *** a has left #ch\r\n10:06 <b> lost\r\n10:07 <c> x (later)\r\n10:08 <d> kept\r\n",
       "10:05 a さんが later 退室されました<br>\r\n"
       "10:08 <span class=\"talk_0\">&lt;d&gt; kept</span><br>\r\n"},
      {"nickname not closed on its line",
       "10:01 <taro>\r\n10:02 <hanako> hi\r\n10:03 <c> d\r\n",
       "10:01 <span class=\"talk_1\">&lt;太郎&gt;\r\n10:02 &lt;hanako&gt; hi</span><br>\r\n"
       "10:03 <span class=\"talk_0\">&lt;c&gt; d</span><br>\r\n"},
      {"topic setter on a later line",
       "10:04 *** New topic on #ch\r\n10:05 <x> by b: t\r\n10:06 <c> d\r\n",
       "10:04 b さんが t にトピックを変更されました<br>\r\n"
       "10:06 <span class=\"talk_0\">&lt;c&gt; d</span><br>\r\n"},
  };
  expectBodies(cases);
}

// A delimiter that never comes again: the line leaves nothing and the walk
// goes on with the lines after it.
TEST(ChatLog, DelimiterThatNeverComes) {
  // The later lines are chosen so that they do not supply the missing delimiter. ">b< ok" has no
  // closing bracket followed by a blank, so it cannot end "<never closed". Likewise the colon in
  // 10:06 has no blank after it and does not end the setter b.
  const ChatCase cases[] = {
      {"nickname never closed", "10:00 <x> a\r\n10:01 <never closed\r\n10:02 >b< ok\r\n",
       "10:00 <span class=\"talk_0\">&lt;x&gt; a</span><br>\r\n"
       "10:02 <span class=\"talk_0\">&lt;b&gt; ok</span><br>\r\n"},
      {"reversed nickname never closed", "10:01 >never\r\n10:02 <b> ok\r\n",
       "10:02 <span class=\"talk_0\">&lt;b&gt; ok</span><br>\r\n"},
      {"departure without parenthesis", "10:05 *** a has left #ch\r\n10:06 <b> ok\r\n",
       "10:06 <span class=\"talk_0\">&lt;b&gt; ok</span><br>\r\n"},
      {"topic without setter", "10:04 *** New topic on #ch: t\r\n10:05 <b> ok\r\n",
       "10:05 <span class=\"talk_0\">&lt;b&gt; ok</span><br>\r\n"},
      {"topic without colon after the setter",
       "10:04 *** New topic on #ch\r\n10:05 <a> by b\r\n10:06 >c< ok\r\n",
       "10:05 <span class=\"talk_0\">&lt;a&gt; by b</span><br>\r\n"
       "10:06 <span class=\"talk_0\">&lt;c&gt; ok</span><br>\r\n"},
  };
  expectBodies(cases, "");
}

// A nickname that runs over a line end is cut, but the walk still goes on from its real close, so
// the words " hi" survive. The value here is 1 + 300 + 3 = 304 bytes, and the first 263 of them,
// the a and 262 x, reach the page.
TEST(ChatLog, RunOnNicknameIsCapped) {
  std::string runOn = "a" + std::string(300, 'x') + "\r\nb";
  std::string body = chatBody("10:01 <" + runOn + "> hi\r\n");
  EXPECT_EQ(body, "10:01 <span class=\"talk_0\">&lt;" + runOn.substr(0, 263) +
                      "&gt; hi</span><br>\r\n");
}

// The counterpart of the cap: a value that stays on its own line is not cut, however long. The
// nickname of 1000 bytes here is well past the 263 that a run-on one keeps.
TEST(ChatLog, ValuesOnTheirOwnLineKeptWhole) {
  const std::string longText(3000, 'w');
  const std::string nick(1000, 'n');
  SpeakerDirectory none;
  EXPECT_EQ(chatBody("10:01 <" + nick + "> " + longText + "\r\n", none),
            "10:01 <span class=\"talk_0\">&lt;" + nick + "&gt; " + longText +
                "</span><br>\r\n");
  // The target is written twice, as the attribute and as the link's text, and both must hold all
  // of it.
  std::string target = "http://x/" + longText;
  EXPECT_EQ(chatBody("10:01 <a> " + target + "\r\n", none),
            "10:01 <span class=\"talk_0\">&lt;a&gt; <a href=\"" + target + "\">" + target +
                "</a></span><br>\r\n");
  // Only the Japanese pieces go through the conversion; the long values are ASCII and have the
  // same bytes in either encoding.
  EXPECT_EQ(chatBody("10:03 *** " + nick + " is now known as " + longText + "\r\n", none),
            "10:03 " + nick + sjis(" さんが ") + longText + sjis(" に名前を変更されました<br>\r\n"));
  EXPECT_EQ(chatBody("10:05 *** a has left #ch (" + longText + ")\r\n", none),
            "10:05 a" + sjis(" さんが ") + longText + sjis(" 退室されました<br>\r\n"));
  EXPECT_EQ(chatBody("10:04 *** New topic on #ch by " + nick + ": " + longText + "\r\n", none),
            "10:04 " + nick + sjis(" さんが ") + longText +
                sjis(" にトピックを変更されました<br>\r\n"));
  // Values from the directory are kept whole too. The key a matches the beginning of a_x, so the
  // long name replaces the a and "_x" stays behind it.
  std::string longClass(100, 'c');
  std::string longName(2000, 'N');
  EXPECT_EQ(chatBody("10:01 <a_x> w\r\n", directoryOf("a " + longName + " " + longClass)),
            "10:01 <span class=\"talk_" + longClass + "\">&lt;" + longName +
                "_x&gt; w</span><br>\r\n");
}

// Angle brackets and double quotes are escaped, but an ampersand is left as it stands, so "&amp;"
// in a nickname is not escaped a second time. A link's target may run on through quotes and
// brackets, and these must be escaped in the attribute and in the text alike. Even the time needs
// it, since any five bytes with a colon in third place count as one.
TEST(ChatLog, RawValuesAreEscaped) {
  const ChatCase cases[] = {
      {"nickname", "10:01 <<script>> x\r\n",
       "10:01 <span class=\"talk_0\">&lt;&lt;script&gt;&gt; x</span><br>\r\n"},
      {"nickname quote", "10:01 <a\" onmouseover=\"b> x\r\n",
       "10:01 <span class=\"talk_0\">&lt;a&quot; onmouseover=&quot;b&gt; x</span><br>\r\n"},
      {"time", "<s:\"> <a> x\r\n",
       "&lt;s:&quot;&gt; <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"},
      {"join nickname", "10:00 *** <b>x</b> has joined #ch\r\n",
       "10:00 &lt;b&gt;x&lt;/b&gt; さんが入室されました<br>\r\n"},
      {"new nickname", "10:03 *** a is now known as <i>b\"&amp;\r\n",
       "10:03 a さんが &lt;i&gt;b&quot;&amp; に名前を変更されました<br>\r\n"},
      {"reason", "10:05 *** a has left #ch (<script>&\")\r\n",
       "10:05 a さんが &lt;script&gt;&&quot; 退室されました<br>\r\n"},
      {"topic", "10:04 *** New topic on #ch by a: <b>x</b> & \"y\"\r\n",
       "10:04 a さんが &lt;b&gt;x&lt;/b&gt; & &quot;y&quot; にトピックを変更されました<br>\r\n"},
      {"topic setter", "10:04 *** New topic on #ch by <i>: t\r\n",
       "10:04 &lt;i&gt; さんが t にトピックを変更されました<br>\r\n"},
      {"link in words", "10:01 <a> http://x/\"><script>\r\n",
       "10:01 <span class=\"talk_0\">&lt;a&gt; <a href=\"http://x/&quot;&gt;&lt;script&gt;\">"
       "http://x/&quot;&gt;&lt;script&gt;</a></span><br>\r\n"},
  };
  expectBodies(cases, "");
  // The class is written inside a quoted attribute, where the raw quote in c"d would end the value
  // early.
  const ChatCase fromDirectory[] = {
      {"display name and class", "10:01 <a> hi\r\n",
       "10:01 <span class=\"talk_c&quot;d\">&lt;&lt;img&gt;&gt; hi</span><br>\r\n"},
  };
  expectBodies(fromDirectory, "a <img> c\"d");
}

// Every raw value of a log holds "<q": none of them may reach the page as
// the start of a tag.
TEST(ChatLog, NoRawValueOpensATag) {
  // The lines cover the time, both talk forms and the notices. In the second line the nickname is
  // x<q, whose x the directory turns into another "<q".
  std::string input = test::crlf({
      "<q:<q <<q> <q",
      "10:01 >x<q< <b>words</b>",
      "10:02 *** <q has joined #<q",
      "10:03 *** <q is now known as <q",
      "10:04 *** <q has left #ch (x<q)",
      "10:05 *** <q has left #ch (Ping timeout <q)",
      "10:06 *** New topic on #<q by <q: <q",
  });
  std::string body = chatBody(input, directoryOf("x <q <q"));
  EXPECT_EQ(body.find("<q"), std::string::npos) << body;
  // Without this, escaping every bracket would satisfy the check above, although bold tags in the
  // words are meant to stay.
  EXPECT_NE(body.find("<b>words</b>"), std::string::npos) << body;
  // One line end for each of the seven input lines. A dropped line would also hold no "<q", so the
  // first check alone would not notice the loss.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 7) << body;
}

// Counts without overlap, since each search starts after the previous match. The part must not be
// empty: the position would then never move and the loop would not end.
std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// Large inputs built to make a walk scan far ahead or fail: they must
// neither crash nor lose the lines around them.
TEST(ChatLog, AdversarialInputs) {
  std::string unclosedDepartures;
  for (int i = 0; i < 5000; ++i) unclosedDepartures += "10:05 *** a has left #ch (x\r\n";
  // Each reason runs on to the cap, over the lines after it.
  std::string body = chatBody(unclosedDepartures);
  // Each line gives its own departure: after a reason that is never closed the walk resumes at the
  // next line, not behind the text the reason took in. Compare a reason closed on a later line,
  // which does use up the lines between.
  EXPECT_EQ(countOf(body, sjis("退室されました<br>\r\n")), 5000u);
  EXPECT_TRUE(body.starts_with("10:05 a" + sjis(" さんが x\r\n10:05 *** a has left")));
  // The last reason has no lines left to run over and stops at the end of the text, its line end
  // included.
  EXPECT_TRUE(body.ends_with("10:05 a" + sjis(" さんが x\r\n 退室されました<br>\r\n")));

  // Only the outcome is checked, but the size matters. The lines are 14 bytes each, 280000 in all,
  // so a search from every line to the end of the text would read about 20000 × 140000 = 2.8
  // billion bytes.
  std::string unclosedTalk = "10:00 <a> first\r\n";
  for (int i = 0; i < 20000; ++i) unclosedTalk += "10:01 <never\r\n";
  // The reversed form is needed here: "<b> last" would offer the missing close, and the first
  // unclosed nickname would run on to it.
  unclosedTalk += "10:02 >b< last\r\n";
  EXPECT_EQ(chatBody(unclosedTalk),
            "10:00 <span class=\"talk_0\">&lt;a&gt; first</span><br>\r\n"
            "10:02 <span class=\"talk_0\">&lt;b&gt; last</span><br>\r\n");

  std::string noParenthesis;
  for (int i = 0; i < 20000; ++i) noParenthesis += "10:05 *** a has left #ch\r\n";
  // Adds a topic without a setter and a notice without a phrase, two more ways for a line to leave
  // nothing.
  noParenthesis += "10:06 *** New topic on #ch\r\n10:07 *** x\r\n";
  EXPECT_EQ(chatBody(noParenthesis), "");

  // Every bracket grows to four bytes, so the 100000 here become 400000 on the page.
  std::string brackets(100000, '<');
  std::string escaped;
  for (std::size_t i = 0; i < brackets.size(); ++i) escaped += "&lt;";
  EXPECT_EQ(chatBody("10:01 <a> " + brackets), "10:01 <span class=\"talk_0\">&lt;a&gt; " +
                                                    escaped + "</span><br>\r\n");
  EXPECT_EQ(chatBody("10:01 <" + brackets + "\r\n"), "");
  // Neither value is cut, since neither passes a line end: the reason goes up to the end of the
  // text, which has none.
  EXPECT_EQ(chatBody("10:01 *** " + brackets + " has left (x" + brackets),
            "10:01 " + escaped + sjis(" さんが x") + escaped + sjis(" 退室されました<br>\r\n"));
}

TEST(ChatLog, AppendsOnlyAfterWhatIsThere) {
  // What is there is the page's head; the body follows it and the tail the
  // body, with nothing taken back from either.
  test::CollectingSink sink;
  // The lines that leave nothing stand first and last, so that dropping them is tried right behind
  // the head and right behind a finished line.
  renderPage("t.txt", "10:00 -x-\r\n10:01 <a> b\r\n10:02 ?", SpeakerDirectory{}, sink);
  EXPECT_EQ(sink.page,
            test::framedPage("t.txt", "10:01 <span class=\"talk_0\">&lt;a&gt; b</span><br>\r\n"));
  test::CollectingSink empty;
  // An empty input is of neither kind, and then not even the head and tail are written.
  EXPECT_EQ(renderPage("t.txt", "", SpeakerDirectory{}, empty), InputKind::neither);
  EXPECT_EQ(empty.page, "");
}

}  // namespace
}  // namespace tarvenlok
