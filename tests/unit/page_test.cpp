// The page frame around the renderers' body, the choice between chat log,
// mail folder and neither, and the reading of NUL bytes.

#include <gtest/gtest.h>

#include <string>

#include "text/input_text.h"
#include "driver/page_path.h"
#include "render/page.h"
#include "common/pages.h"
#include "support.h"

namespace tarvenlok {
namespace {

using test::crlf;

// Typed from the HTML 4.01 Transitional declaration, not from our source.
using test::pageHead;

// Gives the head alone, with no body or tail, from a fresh buffer each time, so that a test can
// compare it whole with the typed copy that pageHead returns.
std::string headOf(std::string_view title) {
  OutputText out;
  appendPageHead(out, title);
  return out.take();
}

// 430 bytes, and 73 for the line that declares the character set.
TEST(PageFrame, HeadIs503BytesWithoutTitle) {
  // The length is checked apart from the bytes: 430 + 73 = 503, so a changed declaration line
  // shows up as a plain number before the comparison below.
  EXPECT_EQ(headOf("").size(), 503u);
  EXPECT_EQ(headOf(""), pageHead(""));
}

// Titles here are paths. In the second one a trail byte equals "\", so code that doubled, dropped
// or turned round backslashes would break the character as well as the path.
TEST(PageFrame, TitleKeepsBackslashesAndJapanese) {
  EXPECT_EQ(headOf("C:\\logs\\talk.txt"), pageHead("C:\\logs\\talk.txt"));
  std::string japanese = test::sjis("D:\\ログ\\表.txt");  // "表" ends in 0x5C
  EXPECT_EQ(headOf(japanese), pageHead(japanese));
}

// "<", ">" and the double quote become entities, but "&" passes as it stands: the title's "&amp;"
// is expected back as "&amp;", not as "&amp;amp;".
TEST(PageFrame, TitleCannotOpenMarkup) {
  EXPECT_EQ(headOf("a<b>\"c&amp;.txt"), pageHead("a&lt;b&gt;&quot;c&amp;.txt"));
}

// The tail adds no line end of its own before "</body>" and none after "</html>", so the body must
// bring its last line end itself.
TEST(PageFrame, TailEndsWithoutLineEnd) {
  OutputText out;
  out.append("body");
  appendPageTail(out);
  EXPECT_EQ(out.text(), "body</body>\r\n</html>");
}

TEST(PageFrame, PageIsHeadBodyTail) {
  test::CollectingSink chat;
  EXPECT_EQ(renderPage("C:\\logs\\talk.txt", test::kChat, SpeakerDirectory{}, chat),
            InputKind::chatLog);
  EXPECT_EQ(chat.page, pageHead("C:\\logs\\talk.txt") + test::kChatBody + "</body>\r\n</html>");

  // A fresh sink, since CollectingSink appends and would otherwise still hold the chat page.
  test::CollectingSink mail;
  EXPECT_EQ(renderPage("m.txt", "From a\r\nContent-Transfer-Encoding: 7bit\r\nhi",
                       SpeakerDirectory{}, mail),
            InputKind::mailFolder);
  // The message has no Subject:, From: or Date: header, so the table's cells keep only their fixed
  // text. "hi" follows a header line without an empty line between them and is still the body;
  // lacking a line end, it gets "<br>" and CR LF all the same.
  const std::string mailBody =
      "<table width=\"100%\" border=\"0\" bgcolor=\"#80CC00\">\r\n\t<tr>\r\n\t\t<td>\r\n"
      "\t\t\t<font color=\"white\"> / Form </font>\r\n\t\t</td>\r\n\t\t<td align=\"right\">\r\n"
      "\t\t\t<font color=\"white\"></font>\r\n\t\t</td>\r\n\t</tr>\r\n</table>\r\n"
      "<blockquote>\r\nhi<br>\r\n</blockquote>\r\n";
  EXPECT_EQ(mail.page, pageHead("m.txt") + mailBody + "</body>\r\n</html>");
}

// The third byte of "hello" is "l" and the text does not begin with "From ", so neither rule
// holds. The sink must stay empty: not even the head may be written before the kind is known.
TEST(PageFrame, NeitherKindGivesNoPage) {
  EXPECT_EQ(recognizeKind("hello\r\n"), InputKind::neither);
  test::CollectingSink sink;
  EXPECT_EQ(renderPage("x.txt", "hello\r\n", SpeakerDirectory{}, sink), InputKind::neither);
  EXPECT_EQ(sink.page, "");
}

struct KindCase {
  const char* name;
  std::string input;
  InputKind kind;
};

// A chat log needs ":" as the third byte of each of its first three lines; a mail folder needs
// "From " as its first five bytes. Thus "9:00" fails because its third byte is "0", and a byte
// order mark fails because it takes up the first three bytes itself. In "12:00 a\r\n\r\n: :" the
// empty second line is CR, LF and then the ":" that opens the third line, so it passes; with
// "12:01" next, that byte is "1" and it fails.
TEST(KindRecognition, Table) {
  const KindCase cases[] = {
      {"three time lines", crlf({"12:00 <a> x", "12:01 <b> y", "12:02 <a> z"}),
       InputKind::chatLog},
      {"last without line end", "12:00 <a> x\r\n12:01 <b> y\r\n12:02 <a> z", InputKind::chatLog},
      {"only the third byte counts", "ab:\r\ncd:\r\nef:", InputKind::chatLog},
      {"two time lines", crlf({"12:00 <a> x", "12:01 <b> y"}), InputKind::neither},
      {"two without line end", "12:00 <a> x\r\n12:01 <b> y", InputKind::neither},
      {"third line too short", "12:00 <a> x\r\n12:01 <b> y\r\n12", InputKind::neither},
      {"one-digit hour", crlf({"9:00 <a> x", "9:01 <b> y", "9:02 <a> z"}), InputKind::neither},
      {"second line fails", crlf({"12:00 <a> x", "-", "12:02 <a> z", "12:03 <a> z"}),
       InputKind::neither},
      // For an empty line the test looks at the next line's first byte.
      {"empty line then colon", "12:00 a\r\n\r\n: :\r\n", InputKind::chatLog},
      {"empty line then other", "12:00 a\r\n\r\n12:01 b\r\n12:02 c\r\n", InputKind::neither},
      {"From with space", "From a", InputKind::mailFolder},
      {"From line", "From taro Sat Mar  2 10:00:00 2002\r\n", InputKind::mailFolder},
      {"lower-case from", "from taro\r\n", InputKind::neither},
      {"From without space", "From", InputKind::neither},
      {"From: header first", "From:taro\r\n", InputKind::neither},
      {"From after empty line", "\r\nFrom taro\r\n", InputKind::neither},
      {"empty input", "", InputKind::neither},
      {"byte order mark", "\xEF\xBB\xBF" + crlf({"12:00 <a> x", "12:01 <b> y", "12:02 <a> z"}),
       InputKind::neither},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(recognizeKind(c.input), c.kind) << c.name;
  }
}

// The lengths are given because a string built from a bare literal would end at its first NUL. The
// last case is seven bytes, of which four are NUL and "abc" remains.
TEST(NulBytes, AreLeftOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"abc", "abc"},
      {std::string("\0", 1), ""},
      {std::string("a\0b\0\0c\0", 7), "abc"},
  };
  for (const auto& [text, expected] : cases) {
    // Handed over for the result to use, so it is declared outside the comparison and lives until
    // that is done.
    std::string storage;
    EXPECT_EQ(withoutNulBytes(text, storage), expected);
  }
}

// The two NUL bytes stand before the third line, whose third byte would then be "1" and not ":".
// The input is a chat log only if they are gone before its kind is recognised.
TEST(NulBytes, TextAfterThemIsConverted) {
  const std::string nul(1, '\0');
  std::string input = "12:00 <a> x\r\n12:01 <b> " + nul + "y\r\n" + nul + nul +
                      "12:02 <a> z\r\n12:03 <c> after\r\n";
  std::string page = test::wholePage("t.txt", input);
  // The "y" right after a NUL byte keeps its place in the line, and the fourth line shows that the
  // text is not cut off at the first NUL. With no speakers given, both nicknames get class 0.
  EXPECT_TRUE(test::holds(page, "12:01 <span class=\"talk_0\">&lt;b&gt; y</span><br>\r\n"));
  EXPECT_TRUE(test::holds(page, "12:03 <span class=\"talk_0\">&lt;c&gt; after</span><br>\r\n"));
}

}  // namespace
}  // namespace tarvenlok
