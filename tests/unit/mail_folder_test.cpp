// Mail folders: the header table of every message, its body with quotes
// coloured, messages that lack a header line, and header values that must
// never carry markup into the page.

#include <gtest/gtest.h>

#include <string>

#include "render/page.h"
#include "support.h"

namespace tarvenlok {
namespace {

using test::crlf;
using test::mailBody;
using test::readFixture;
using test::sjis;

const std::string kQuoteOn = "<font color=\"#000099\">\r\n";
const std::string kQuoteOff = "</font>\r\n";
const std::string kBodyEnd = "</blockquote>\r\n";

// The header table and the body's opening, as a page shows them.
std::string table(std::string_view subject, std::string_view sender, std::string_view date) {
  return "<table width=\"100%\" border=\"0\" bgcolor=\"#80CC00\">\r\n\t<tr>\r\n\t\t<td>\r\n"
         "\t\t\t<font color=\"white\">" +
         std::string(subject) + " / Form " + std::string(sender) +
         "</font>\r\n\t\t</td>\r\n\t\t<td align=\"right\">\r\n\t\t\t<font color=\"white\">" +
         std::string(date) + "</font>\r\n\t\t</td>\r\n\t</tr>\r\n</table>\r\n<blockquote>\r\n";
}

std::string mailto(std::string_view address, std::string_view name) {
  return "<a href=\"mailto:" + std::string(address) + "\">" + std::string(name) + "</a>";
}

// A whole message with its four header lines and `body` after them.
std::string message(std::string_view from, std::string_view subject, std::string_view date,
                    std::string_view body) {
  return "From sender Sat Mar  2 10:00:00 2002\r\nFrom: " + std::string(from) +
         "\r\nSubject: " + std::string(subject) + "\r\nDate: " + std::string(date) +
         "\r\nContent-Transfer-Encoding: 7bit\r\n" + std::string(body);
}

const std::string kDate = "Sat, 2 Mar 2002 10:00:00 +0900";
const std::string kShownDate = "Sat, 2 Mar 2002 10:00:00";

TEST(MailFolder, WorkedExamplePage) {
  std::string input = readFixture("mail_worked_example.txt");
  std::string expected = readFixture("mail_worked_example.htm");
  EXPECT_EQ(renderPage("mail_worked_example.txt", input, SpeakerDirectory{}), expected);

  // Without the final line end the empty last body line goes.
  ASSERT_TRUE(input.ends_with("back\r\n"));
  input.resize(input.size() - 2);
  const std::string lastLines = "back<br>\r\n<br>\r\n</blockquote>\r\n";
  std::size_t at = expected.find(lastLines);
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, lastLines.size(), "back<br>\r\n</blockquote>\r\n");
  EXPECT_EQ(renderPage("mail_worked_example.txt", input, SpeakerDirectory{}), expected);
}

TEST(MailFolder, SenderForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"Taro", "Taro"},
      {"\"Taro\" <taro>", mailto("taro", "Taro")},
      {"Taro <taro@example.jp>", mailto("taro@example.jp", "Taro")},
      {"<taro>", "&lt;taro&gt;"},  // no blank before "<": no address
      {"\"A B\" C <x>", mailto("x", "A B&quot; C")},
      {"\"\" <x>", mailto("x", "")},
      {"\" <x>", mailto("x", "")},
      {"A \"B\" <x>", mailto("x", "A &quot;B")},
      {"A <>", "A"},  // an empty address makes no link
      {"a <b> <c>", mailto("b&gt; &lt;c", "a")},
      {sjis("山田 太郎 <taro>"), mailto("taro", sjis("山田 太郎"))},
  };
  for (const auto& [from, sender] : cases) {
    EXPECT_EQ(mailBody(message(from, "s", kDate, "b")),
              table("s", sender, kShownDate) + "b<br>\r\n" + kBodyEnd)
        << from;
  }
}

TEST(MailFolder, SenderWithoutAddressOnItsLine) {
  // " <" only after the sender line's end names no address.
  EXPECT_EQ(mailBody(message("Taro", "a <b>", kDate, "c <d>\r\n")),
            table("a &lt;b&gt;", "Taro", kShownDate) + "c &lt;d&gt;<br>\r\n<br>\r\n" + kBodyEnd);
  // An address whose ">\r\n" lies on a later line runs on to it.
  EXPECT_EQ(mailBody(message("A <x> (c)\r\nX-Y: <z>", "s", kDate, "b")),
            table("s", mailto("x&gt; (c)\r\nX-Y: &lt;z", "A"), kShownDate) + "b<br>\r\n" +
                kBodyEnd);
}

TEST(MailFolder, SubjectAndDate) {
  EXPECT_EQ(mailBody(message("T", "", kDate, "b")),
            table("", "T", kShownDate) + "b<br>\r\n" + kBodyEnd);
  EXPECT_EQ(mailBody(message("T", "a < b > c", kDate, "a < b > c")),
            table("a &lt; b &gt; c", "T", kShownDate) + "a &lt; b &gt; c<br>\r\n" + kBodyEnd);
  EXPECT_EQ(mailBody(message("T", sjis("件名 +1"), "Mon, 1 Apr 2002 +0900 x", "b")),
            table(sjis("件名 +1"), "T", "Mon, 1 Apr 2002") + "b<br>\r\n" + kBodyEnd);
  // A date without " +" runs on; the body still shows.
  std::string body = mailBody(message("T", "s", "Mon, 1 Apr 2002 GMT", "x +1\r\nnext"));
  EXPECT_TRUE(test::holds(body, "<font color=\"white\">Mon, 1 Apr 2002 GMT\r\n")) << body;
  EXPECT_TRUE(body.ends_with("x +1<br>\r\nnext<br>\r\n" + kBodyEnd)) << body;
}

TEST(MailFolder, BodyLines) {
  const std::pair<std::string, std::string> cases[] = {
      {"> a\r\n> b\r\nc", kQuoteOn + "&gt; a<br>\r\n&gt; b<br>\r\n" + kQuoteOff + "c<br>\r\n"},
      {">\r\nc", kQuoteOn + "&gt;<br>\r\n" + kQuoteOff + "c<br>\r\n"},
      {" > x", " &gt; x<br>\r\n"},
      // Open at the end of the text, the quote stays open.
      {sjis("＞引用\r\n＞"), kQuoteOn + sjis("＞引用<br>\r\n＞<br>\r\n")},
      {sjis("a\r\n＞引用\r\n"),
       "a<br>\r\n" + kQuoteOn + sjis("＞引用<br>\r\n") + kQuoteOff + "<br>\r\n"},
      {"\r\nline one\r\n", "<br>\r\nline one<br>\r\n<br>\r\n"},
      {"X-Mailer: mailer\r\n\r\nhi", "X-Mailer: mailer<br>\r\n<br>\r\nhi<br>\r\n"},
      {"From:\r\n>From here", "From:<br>\r\n" + kQuoteOn + "&gt;From here<br>\r\n"},
      {"see <b>http://x/y</b>, &amp; \"q\"",
       "see <b><a href=\"http://x/y&lt;/b&gt;\">http://x/y&lt;/b&gt;</a>, &amp; \"q\"<br>\r\n"},
      {"", "<br>\r\n"},  // the empty rest after the header end line
  };
  for (const auto& [body, html] : cases) {
    EXPECT_EQ(mailBody(message("T", "s", kDate, body)),
              table("s", "T", kShownDate) + html + kBodyEnd)
        << body;
  }
}

TEST(MailFolder, FromLineEndsTheMessage) {
  std::string input = message("A <a>", "one", kDate, "text\r\nFrom here on\r\n") +
                      message("B <b>", "two", kDate, "second\r\n");
  EXPECT_EQ(mailBody(input),
            table("one", mailto("a", "A"), kShownDate) + "text<br>\r\n" + kBodyEnd +
                // The "From here on" line begins a message that holds no header
                // line; the next "From " line begins the one after it.
                table("", "", "") + kBodyEnd +
                table("two", mailto("b", "B"), kShownDate) + "second<br>\r\n<br>\r\n" + kBodyEnd);
}

TEST(MailFolder, QuoteStateRunsAcrossMessages) {
  std::string input = message("A <a>", "one", kDate, "> q1\r\n") +
                      message("B <b>", "two", kDate, "> q2\r\nplain");
  EXPECT_EQ(mailBody(input),
            table("one", mailto("a", "A"), kShownDate) + kQuoteOn + "&gt; q1<br>\r\n" + kBodyEnd +
                table("two", mailto("b", "B"), kShownDate) + "&gt; q2<br>\r\n" + kQuoteOff +
                "plain<br>\r\n" + kBodyEnd);
}

TEST(MailFolder, EmptyBodies) {
  // A header end line followed directly by the next message.
  std::string input = message("A", "one", kDate, "") + message("B", "two", kDate, "x");
  EXPECT_EQ(mailBody(input), table("one", "A", kShownDate) + kBodyEnd +
                                 table("two", "B", kShownDate) + "x<br>\r\n" + kBodyEnd);
  // No header end line, last in the text.
  std::string last = "From a\r\nFrom: A <a>\r\nSubject: s\r\nDate: " + kDate + "\r\nbody\r\n";
  EXPECT_EQ(mailBody(last), table("s", mailto("a", "A"), kShownDate) + kBodyEnd);
  // A header end line that is the last bytes of the text: the empty rest
  // is one more body line.
  EXPECT_EQ(mailBody(message("A", "s", kDate, "")),
            table("s", "A", kShownDate) + "<br>\r\n" + kBodyEnd);
  EXPECT_EQ(mailBody(""), "");
  EXPECT_EQ(mailBody("From "), table("", "", "") + kBodyEnd);
}

// A message that lacks one of its header lines shows what it has; the whole
// messages after it still show, each with its own values.
TEST(MailFolder, IncompleteMessagesDoNotSwallowTheNext) {
  const std::string complete = message("B <b>", "two", kDate, "second\r\n");
  // Last in the text its final line end gives one more, empty, body line.
  const std::string completeHtml =
      table("two", mailto("b", "B"), kShownDate) + "second<br>\r\n" + kBodyEnd;
  const std::string completeLastHtml =
      table("two", mailto("b", "B"), kShownDate) + "second<br>\r\n<br>\r\n" + kBodyEnd;
  const std::string end = "Content-Transfer-Encoding: 7bit\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"From a\r\nSubject: one\r\nDate: " + kDate + "\r\n" + end + "first\r\n",
       table("one", "", kShownDate) + "first<br>\r\n" + kBodyEnd},
      {"From a\r\nFrom: A <a>\r\nDate: " + kDate + "\r\n" + end + "first\r\n",
       table("", mailto("a", "A"), kShownDate) + "first<br>\r\n" + kBodyEnd},
      {"From a\r\nFrom: A <a>\r\nSubject: one\r\n" + end + "first\r\n",
       table("one", mailto("a", "A"), "") + "first<br>\r\n" + kBodyEnd},
      {"From a\r\nFrom: A <a>\r\nSubject: one\r\nDate: " + kDate +
           "\r\nContent-Transfer-Encoding: 8bit\r\n\r\nfirst\r\n",
       table("one", mailto("a", "A"), kShownDate) + kBodyEnd},
      {"From a\r\nfirst\r\n", table("", "", "") + kBodyEnd},
      // A header line that the body holds belongs to the body, not the header.
      {"From a\r\nFrom: A\r\n" + end + "Subject: inside\r\n",
       table("", "A", "") + "Subject: inside<br>\r\n" + kBodyEnd},
  };
  for (const auto& [incomplete, html] : cases) {
    EXPECT_EQ(mailBody(incomplete + complete), html + completeLastHtml) << incomplete;
    EXPECT_EQ(mailBody(incomplete + complete + incomplete + complete),
              html + completeHtml + html + completeLastHtml)
        << incomplete;
  }
}

TEST(MailFolder, LongValuesKeptWhole) {
  const std::string subject(600, 's');
  const std::string name(500, 'n');
  const std::string address(500, 'a');
  const std::string date(400, 'd');
  const std::string line(3000, 'l');
  EXPECT_EQ(mailBody(message(name + " <" + address + ">", subject, date + " +0900", line)),
            table(subject, mailto(address, name), date) + line + "<br>\r\n" + kBodyEnd);
  EXPECT_EQ(mailBody(message(name, subject, date + " +0900", "")),
            table(subject, name, date) + "<br>\r\n" + kBodyEnd);
}

TEST(MailFolder, RawValuesAreEscaped) {
  EXPECT_EQ(mailBody(message("<b>x</b> \"y\" & z <a\" onclick=\"e()>", "<script>alert(1)</script>",
                             "<i>Sat</i> \"&\" +0900", "<script>")),
            table("&lt;script&gt;alert(1)&lt;/script&gt;",
                  mailto("a&quot; onclick=&quot;e()", "&lt;b&gt;x&lt;/b&gt; &quot;y&quot; & z"),
                  "&lt;i&gt;Sat&lt;/i&gt; &quot;&&quot;") +
                "&lt;script&gt;<br>\r\n" + kBodyEnd);
}

// Every header value holds "<q": none may reach the page as a tag.
TEST(MailFolder, NoHeaderValueOpensATag) {
  std::string input = message("<q <<q>", "<q", "<q +0900", "b") + message("<q", "s", "<q", "") +
                      "From x\r\nFrom: \"<q\" <<q\r\nSubject: <q";
  std::string body = mailBody(input);
  EXPECT_EQ(body.find("<q"), std::string::npos) << body;
}

// Large inputs built to make the header searches scan far ahead or fail.
TEST(MailFolder, AdversarialInputs) {
  std::string noAddress;
  for (int i = 0; i < 5000; ++i) noAddress += "From a\r\nFrom: Taro\r\nSubject: s\r\n";
  std::string body = mailBody(noAddress);
  const std::string each = table("s", "Taro", "") + kBodyEnd;
  ASSERT_EQ(body.size(), each.size() * 5000);
  EXPECT_TRUE(body.starts_with(each));
  EXPECT_TRUE(body.ends_with(each));

  std::string noHeaderEnd;
  for (int i = 0; i < 5000; ++i) noHeaderEnd += "From a\r\nDate: x\r\nbody\r\n";
  body = mailBody(noHeaderEnd + message("B", "last", kDate, "shown"));
  EXPECT_TRUE(body.ends_with(table("last", "B", kShownDate) + "shown<br>\r\n" + kBodyEnd));

  std::string brackets(100000, '<');
  std::string escaped;
  for (std::size_t i = 0; i < brackets.size(); ++i) escaped += "&lt;";
  EXPECT_EQ(mailBody(message("A", brackets, kDate, brackets)),
            table(escaped, "A", kShownDate) + escaped + "<br>\r\n" + kBodyEnd);
  // No line end follows: the whole rest is the name.
  EXPECT_EQ(mailBody("From a\r\nFrom: A <" + brackets),
            table("", "A &lt;" + escaped, "") + kBodyEnd);
  // An address that never meets ">\r\n" runs on, capped.
  EXPECT_EQ(mailBody("From a\r\nFrom: A <" + brackets + "\r\nSubject: s\r\n"),
            table("s", mailto(escaped.substr(0, 260 * 4), "A"), "") + kBodyEnd);
}

TEST(MailFolder, AppendsOnlyAfterWhatIsThere) {
  OutputText out;
  out.append("head|");
  renderMailFolder(message("A", "s", kDate, "x"), out);
  EXPECT_EQ(out.text(), "head|" + table("s", "A", kShownDate) + "x<br>\r\n" + kBodyEnd);
}

}  // namespace
}  // namespace tarvenlok
