// Bare LF line ends: a text without any CR LF is read as if each LF were one,
// for the kind recognition and both renderers; a text with any CR LF is read
// as it stands, its lone LFs being ordinary bytes.

#include <gtest/gtest.h>

#include <string>

#include "text/line_ends.h"
#include "render/page.h"
#include "support.h"

namespace tarvenlok {
namespace {

// The whole page, as the program makes it from the bytes of a file.
std::string pageOf(std::string_view title, const std::string& input,
                   const SpeakerDirectory& speakers = {}) {
  return test::wholePage(title, input, speakers);
}

std::string withBareLineFeeds(std::string text) {
  std::string out;
  for (std::size_t at = 0, next; at < text.size(); at = next + 2) {
    next = text.find("\r\n", at);
    if (next == std::string::npos) return out + text.substr(at);
    out += text.substr(at, next - at) + "\n";
  }
  return out;
}

TEST(LineEnds, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb", "a\r\nb"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n", "\r\n"},
      {"\n\n\nx", "\r\n\r\n\r\nx"},
      // A CR on its own is a byte of its line; only LF is a line end.
      {"a\rb\nc\r", "a\rb\r\nc\r"},
      {std::string("\x82\xa0\n\x82\xa2", 5), std::string("\x82\xa0\r\n\x82\xa2", 6)},
  };
  for (const auto& [input, converted] : cases) {
    std::string storage = "left over";
    EXPECT_EQ(normalizeLineEnds(input, storage), converted) << input;
  }
}

TEST(LineEnds, TextThatNeedsNoChangeIsGivenBackItself) {
  const std::string cases[] = {
      "", "abc", "a\rb\r", "a\r\nb\r\n", "\r\n",
      // Any CR LF: the lone LFs stay, before it or after it.
      "a\nb\r\nc", "a\r\nb\nc\n", std::string(10000, '\n') + "\r\n",
  };
  for (const std::string& input : cases) {
    std::string storage = "left over";
    std::string_view text = normalizeLineEnds(input, storage);
    EXPECT_EQ(text.data(), input.data()) << input;
    EXPECT_EQ(text.size(), input.size()) << input;
  }
}

TEST(LineEnds, BareLineFeedLogsGiveThePagesOfTheirCrLfCopies) {
  const SpeakerDirectory speakers = test::directoryOf(test::readFixture("chat_worked_example.dat"));
  for (const char* name : {"chat_worked_example", "mail_worked_example"}) {
    std::string input = test::readFixture(std::string(name) + ".txt");
    std::string golden = test::readFixture(std::string(name) + ".htm");
    std::string title = std::string(name) + ".txt";
    ASSERT_EQ(pageOf(title, input, speakers), golden) << name;
    std::string bare = withBareLineFeeds(input);
    ASSERT_EQ(bare.find('\r'), std::string::npos);
    EXPECT_EQ(pageOf(title, bare, speakers), golden) << name;
    // NUL bytes are dropped first: they do not hide the line ends.
    EXPECT_EQ(pageOf(title, std::string("\0", 1) + bare, speakers), golden) << name;
  }
}

TEST(LineEnds, MixedLineEndsAreReadAsTheyStand) {
  // The second line holds a lone LF: the chat renderer sees one line there,
  // and the mail renderer one sender line that runs through it.
  const std::string chat = "12:00 <a> x\r\n12:01 <b> y\n12:02 <a> z\r\n12:03 <a> w";
  std::string page = pageOf("c.txt", chat);
  EXPECT_TRUE(test::holds(page,
                          "12:00 <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"
                          "12:01 <span class=\"talk_0\">&lt;b&gt; y\n12:02 &lt;a&gt; z</span><br>\r\n"
                          "12:03 <span class=\"talk_0\">&lt;a&gt; w</span><br>\r\n</body>"))
      << page;

  const std::string mail =
      "From a\nFrom: A\nSubject: s\r\nDate: d +0900\r\nContent-Transfer-Encoding: 7bit\r\nx\ny";
  page = pageOf("m.txt", mail);
  EXPECT_TRUE(test::holds(page, "<font color=\"white\">s / Form A\nSubject: s</font>")) << page;
  EXPECT_TRUE(test::holds(page, "<blockquote>\r\nx\ny<br>\r\n</blockquote>\r\n</body>")) << page;

  // With no CR LF at all the same LFs end lines: three time lines make a
  // chat log, which one line alone would not.
  EXPECT_EQ(pageOf("c.txt", "12:00 <a> x\n12:01 <b> y\n12:02 <a> z"),
            pageOf("c.txt", "12:00 <a> x\r\n12:01 <b> y\r\n12:02 <a> z"));
}

}  // namespace
}  // namespace tarvenlok
