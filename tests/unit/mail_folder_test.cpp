// Mail folders: the header table of every message, its body with quotes
// coloured, messages that lack a header line or hold them in another order,
// "From " lines in a body, and header values that must never carry markup
// into the page.

#include <gtest/gtest.h>

#include <string>

#include "text/line_ends.h"
#include "render/page.h"
#include "support.h"

namespace tarvenlok {
namespace {

const std::string kTitle = "mail_worked_example.txt";

// The whole page, as the program makes it from the bytes of a file.
std::string pageOf(const std::string& input) {
  return test::wholePage(kTitle, input);
}

// `body` in the frame of the golden page, whose title is kTitle.
std::string framed(std::string_view body) {
  static const std::string golden = test::readFixture("mail_worked_example.htm");
  static const std::size_t bodyAt = golden.find("<table");
  return golden.substr(0, bodyAt) + std::string(body) + "</body>\r\n</html>";
}

struct PageCase {
  const char* name;
  std::string input;
  std::string body;
};

void expectPages(std::initializer_list<PageCase> cases) {
  for (const PageCase& c : cases) EXPECT_EQ(pageOf(c.input), framed(c.body)) << c.name;
}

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
  EXPECT_EQ(pageOf(input), expected);

  // Without the final line end the empty last body line goes.
  ASSERT_TRUE(input.ends_with("back\r\n"));
  input.resize(input.size() - 2);
  const std::string lastLines = "back<br>\r\n<br>\r\n</blockquote>\r\n";
  std::size_t at = expected.find(lastLines);
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, lastLines.size(), "back<br>\r\n</blockquote>\r\n");
  EXPECT_EQ(pageOf(input), expected);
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
      // A "<" without a blank before it, then one with.
      {"a<b c <x>", mailto("x", "a&lt;b c")},
      {"a= b=?c <x>", mailto("x", "a= b=?c")},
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
  // An address that does not end its line ends at its ">", not at a ">"
  // on a later line.
  EXPECT_EQ(mailBody(message("A <x> (c)\r\nX-Y: <z>", "s", kDate, "b")),
            table("s", mailto("x", "A"), kShownDate) + "b<br>\r\n" + kBodyEnd);
}

TEST(MailFolder, SubjectAndDate) {
  EXPECT_EQ(mailBody(message("T", "", kDate, "b")),
            table("", "T", kShownDate) + "b<br>\r\n" + kBodyEnd);
  EXPECT_EQ(mailBody(message("T", "a < b > c", kDate, "a < b > c")),
            table("a &lt; b &gt; c", "T", kShownDate) + "a &lt; b &gt; c<br>\r\n" + kBodyEnd);
  EXPECT_EQ(mailBody(message("T", sjis("件名 +1"), "Mon, 1 Apr 2002 +0900 x", "b")),
            table(sjis("件名 +1"), "T", "Mon, 1 Apr 2002") + "b<br>\r\n" + kBodyEnd);
  // A date without " +" keeps its whole line, and no " +" further on takes
  // part in it.
  EXPECT_EQ(mailBody(message("T", "s", "Mon, 1 Apr 2002 GMT", "x +1\r\nnext")),
            table("s", "T", "Mon, 1 Apr 2002 GMT") + "x +1<br>\r\nnext<br>\r\n" + kBodyEnd);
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

TEST(MailFolder, FromLineWithoutAHeaderIsABodyLine) {
  std::string input = message("A <a>", "one", kDate, "text\r\nFrom here on\r\n") +
                      message("B <b>", "two", kDate, "second\r\n");
  EXPECT_EQ(mailBody(input),
            table("one", mailto("a", "A"), kShownDate) + "text<br>\r\nFrom here on<br>\r\n" +
                kBodyEnd +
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
  test::CollectingSink none;
  EXPECT_EQ(renderPage("t.txt", "", SpeakerDirectory{}, none), InputKind::neither);
  EXPECT_EQ(none.page, "");
  EXPECT_EQ(mailBody("From "), table("", "", "") + kBodyEnd);
}

// A message that lacks one of its header lines shows what it has; the whole
// messages after it still show, each with its own values. Without a sender
// line, a "From " line after the first starts no message: its lines belong to
// the body before it.
TEST(MailFolder, IncompleteMessagesDoNotSwallowTheNext) {
  const std::string complete = message("B <b>", "two", kDate, "second\r\n");
  // Last in the text its final line end gives one more, empty, body line.
  const std::string completeHtml =
      table("two", mailto("b", "B"), kShownDate) + "second<br>\r\n" + kBodyEnd;
  const std::string completeLastHtml =
      table("two", mailto("b", "B"), kShownDate) + "second<br>\r\n<br>\r\n" + kBodyEnd;
  const std::string end = "Content-Transfer-Encoding: 7bit\r\n";
  // The page of the incomplete message, and what it adds after a complete
  // one: its own message, or its lines as that message's body lines.
  const std::string noSender = "From a\r\nSubject: one\r\nDate: " + kDate + "\r\n" + end +
                               "first\r\n";
  const std::string bodyOnly = "From a\r\nfirst\r\n";
  const struct {
    std::string incomplete, html, afterComplete;
  } cases[] = {
      {noSender, table("one", "", kShownDate) + "first<br>\r\n" + kBodyEnd,
       "From a<br>\r\nSubject: one<br>\r\nDate: " + kDate +
           "<br>\r\nContent-Transfer-Encoding: 7bit<br>\r\nfirst<br>\r\n"},
      {"From a\r\nFrom: A <a>\r\nDate: " + kDate + "\r\n" + end + "first\r\n",
       table("", mailto("a", "A"), kShownDate) + "first<br>\r\n" + kBodyEnd, ""},
      {"From a\r\nFrom: A <a>\r\nSubject: one\r\n" + end + "first\r\n",
       table("one", mailto("a", "A"), "") + "first<br>\r\n" + kBodyEnd, ""},
      // Another header end line: the body begins with the empty line.
      {"From a\r\nFrom: A <a>\r\nSubject: one\r\nDate: " + kDate +
           "\r\nContent-Transfer-Encoding: 8bit\r\n\r\nfirst\r\n",
       table("one", mailto("a", "A"), kShownDate) + "<br>\r\nfirst<br>\r\n" + kBodyEnd, ""},
      {bodyOnly, table("", "", "") + kBodyEnd, "From a<br>\r\nfirst<br>\r\n"},
      // A header line that the body holds belongs to the body, not the header.
      {"From a\r\nFrom: A\r\n" + end + "Subject: inside\r\n",
       table("", "A", "") + "Subject: inside<br>\r\n" + kBodyEnd, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mailBody(c.incomplete + complete), c.html + completeLastHtml) << c.incomplete;
    const std::string second =
        c.afterComplete.empty()
            ? completeHtml + c.html
            : completeHtml.substr(0, completeHtml.size() - kBodyEnd.size()) + c.afterComplete +
                  kBodyEnd;
    EXPECT_EQ(mailBody(c.incomplete + complete + c.incomplete + complete),
              c.html + second + completeLastHtml)
        << c.incomplete;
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

  // Every line begins "From " and none starts a message.
  std::string fromLines = message("A", "s", kDate, "");
  for (int i = 0; i < 5000; ++i) fromLines += "From line\r\nSubject: x\r\n";
  body = mailBody(fromLines);
  ASSERT_TRUE(body.ends_with("From line<br>\r\nSubject: x<br>\r\n<br>\r\n" + kBodyEnd));
  EXPECT_EQ(body.size(), (table("s", "A", kShownDate) + kBodyEnd + "<br>\r\n").size() +
                             5000 * std::string("From line<br>\r\nSubject: x<br>\r\n").size());

  // Many header lines, the three sought ones last and in reverse order.
  std::string longHeader = "From a\r\n";
  for (int i = 0; i < 5000; ++i) longHeader += "X-Filler: Subject Date From\r\n";
  longHeader += "Date: " + kDate + "\r\nSubject: s\r\nFrom: A\r\nContent-Transfer-Encoding: 7bit\r\nb";
  EXPECT_EQ(mailBody(longHeader), table("s", "A", kShownDate) + "b<br>\r\n" + kBodyEnd);

  std::string brackets(100000, '<');
  std::string escaped;
  for (std::size_t i = 0; i < brackets.size(); ++i) escaped += "&lt;";
  EXPECT_EQ(mailBody(message("A", brackets, kDate, brackets)),
            table(escaped, "A", kShownDate) + escaped + "<br>\r\n" + kBodyEnd);
  // An address without its ">" takes the rest of its line, whether a line
  // end follows or not.
  EXPECT_EQ(mailBody("From a\r\nFrom: A <" + brackets),
            table("", mailto(escaped, "A"), "") + kBodyEnd);
  EXPECT_EQ(mailBody("From a\r\nFrom: A <" + brackets + "\r\nSubject: s\r\n"),
            table("s", mailto(escaped, "A"), "") + kBodyEnd);
}

// Pages of messages whose header lacks the header end line, holds its lines
// in another order, or whose values end otherwise than the usual format.

TEST(MailFolderPage, HeaderEndsAtItsEndLineOrElseAtItsFirstEmptyLine) {
  const std::string header = "From a\r\nFrom: A <a>\r\nSubject: s\r\nDate: " + kDate + "\r\n";
  const std::string shown = table("s", mailto("a", "A"), kShownDate);
  const std::string next = message("B", "two", kDate, "second");
  const std::string nextHtml = table("two", "B", kShownDate) + "second<br>\r\n" + kBodyEnd;
  const std::string body = shown + "<br>\r\nbody<br>\r\n" + kBodyEnd + nextHtml;
  expectPages({
      {"7bit", header + "Content-Transfer-Encoding: 7bit\r\n\r\nbody\r\n" + next, body},
      {"8bit", header + "Content-Transfer-Encoding: 8bit\r\n\r\nbody\r\n" + next, body},
      {"quoted-printable",
       header + "Content-Transfer-Encoding: quoted-printable\r\n\r\nbody\r\n" + next, body},
      {"no encoding line", header + "\r\nbody\r\n" + next, body},
      {"other lines, then the empty line",
       header + "MIME-Version: 1.0\r\nX-Mailer: m\r\n\r\nbody\r\n" + next, body},
      // The header end line still decides when an empty line comes first.
      {"empty line before the header end line",
       "From a\r\nFrom: A <a>\r\n\r\nSubject: s\r\nDate: " + kDate +
           "\r\nContent-Transfer-Encoding: 7bit\r\nbody\r\n" + next,
       shown + "body<br>\r\n" + kBodyEnd + nextHtml},
      {"empty line last", header + "\r\n", shown + "<br>\r\n<br>\r\n" + kBodyEnd},
      // Neither: no body, and the next message renders as usual.
      {"neither, then a message", header + next, shown + kBodyEnd + nextHtml},
      {"neither, last", header, shown + kBodyEnd},
      {"neither, last without line end", header.substr(0, header.size() - 2), shown + kBodyEnd},
  });
}

TEST(MailFolderPage, HeaderLinesShowInAnyOrder) {
  const std::string from = "From: A <a>\r\n";
  const std::string subject = "Subject: s\r\n";
  const std::string date = "Date: " + kDate + "\r\n";
  auto mail = [](const std::string& lines) {
    return "From a\r\n" + lines + "Content-Transfer-Encoding: 7bit\r\nbody";
  };
  const std::string sender = mailto("a", "A");
  const std::string shown = table("s", sender, kShownDate) + "body<br>\r\n" + kBodyEnd;
  expectPages({
      {"usual order", mail(from + subject + date), shown},
      {"Date before Subject", mail(from + date + subject), shown},
      {"From after Subject", mail(subject + from + date), shown},
      {"From last", mail(subject + date + from), shown},
      {"reversed", mail(date + subject + from), shown},
      {"other lines between",
       mail("To: b@x\r\n" + date + "X-Y: z\r\n" + subject + "Message-ID: <m@x>\r\n" + from), shown},
      {"no Date", mail(subject + from), table("s", sender, "") + "body<br>\r\n" + kBodyEnd},
      {"no Subject", mail(date + from), table("", sender, kShownDate) + "body<br>\r\n" + kBodyEnd},
      {"no From", mail(date + subject), table("s", "", kShownDate) + "body<br>\r\n" + kBodyEnd},
      // What the header lacks is taken neither from the body nor from the
      // next message.
      {"Date only in the body",
       "From a\r\n" + subject + from + "Content-Transfer-Encoding: 7bit\r\n" + date + "body\r\n" +
           message("B", "two", kDate, "x"),
       table("s", sender, "") + "Date: " + kDate + "<br>\r\nbody<br>\r\n" + kBodyEnd +
           table("two", "B", kShownDate) + "x<br>\r\n" + kBodyEnd},
  });
}

TEST(MailFolderPage, DateEndsBeforeANumericZoneAndKeepsANamedOne) {
  const std::pair<std::string, std::string> dates[] = {
      {"Sat, 2 Mar 2002 10:00:00 +0900", "Sat, 2 Mar 2002 10:00:00"},
      {"Sat, 2 Mar 2002 10:00:00 +0900 (JST)", "Sat, 2 Mar 2002 10:00:00"},
      {"Sat, 2 Mar 2002 10:00:00 -0800", "Sat, 2 Mar 2002 10:00:00"},
      {"Sat, 2 Mar 2002 10:00:00 -0800 (PST)", "Sat, 2 Mar 2002 10:00:00"},
      {"Sat, 2 Mar 2002 10:00:00 GMT", "Sat, 2 Mar 2002 10:00:00 GMT"},
      {"Sat, 2 Mar 2002 10:00:00 JST", "Sat, 2 Mar 2002 10:00:00 JST"},
      {"Sat, 2 Mar 2002 10:00:00", "Sat, 2 Mar 2002 10:00:00"},
      {"2002-03-02 10:00 -0800", "2002-03-02 10:00"},
      {"Sat, 2 Mar 2002 -08:00 x -0800", "Sat, 2 Mar 2002 -08:00 x"},
      {"Sat, 2 Mar 2002 10:00:00 -080", "Sat, 2 Mar 2002 10:00:00 -080"},
      // " +" is looked for first, wherever it stands on the line.
      {"Sat, 2 Mar 2002 10:00:00 -0800 +0900", "Sat, 2 Mar 2002 10:00:00 -0800"},
      // A "+" without a blank before it, then one with.
      {"Sat, 2 Mar 2002 10:00:00+1 +0900", "Sat, 2 Mar 2002 10:00:00+1"},
      {"+0900 x +0800", "+0900 x"},
      {"", ""},
  };
  for (const auto& [date, shown] : dates) {
    // The body holds " +" and " -0000": no date may reach them.
    EXPECT_EQ(pageOf(message("A", "s", date, "a +0900\r\nb -0000")),
              framed(table("s", "A", shown) + "a +0900<br>\r\nb -0000<br>\r\n" + kBodyEnd))
        << date;
  }
}

TEST(MailFolderPage, AddressEndsOnItsOwnLine) {
  // The subject line after the sender ends with ">": an address that ran on
  // over its line end would reach it.
  const std::pair<std::string, std::string> senders[] = {
      {"Taro <taro@example.jp>", mailto("taro@example.jp", "Taro")},
      {"Taro <taro@example.jp> (Taro Yamada)", mailto("taro@example.jp", "Taro")},
      {"\"Taro\" <taro@example.jp> (at home)", mailto("taro@example.jp", "Taro")},
      {"Taro <taro@example.jp", mailto("taro@example.jp", "Taro")},
      {"Taro <taro@example.jp (home", mailto("taro@example.jp (home", "Taro")},
      {"Taro <", "Taro"},
      // A line that ends with ">" keeps all up to it, as it always has.
      {"a <b> <c>", mailto("b&gt; &lt;c", "a")},
      {"Taro", "Taro"},
  };
  for (const auto& [from, sender] : senders) {
    EXPECT_EQ(pageOf(message(from, "see <x>", kDate, "body")),
              framed(table("see &lt;x&gt;", sender, kShownDate) + "body<br>\r\n" + kBodyEnd))
        << from;
  }
}

TEST(MailFolderPage, SenderAtTheEndOfTheTextWithoutALineEnd) {
  // Only a line that a line end closes keeps all up to its last ">": at the
  // end of the text the address ends at its first, as a comment's would.
  const std::pair<std::string, std::string> senders[] = {
      {"a <b> <c", mailto("b", "a")},
      {"a <b> <c>", mailto("b", "a")},
      {"a <b>", mailto("b", "a")},
      {"a <b", mailto("b", "a")},
      {"a <", "a"},
      {"a", "a"},
  };
  for (const auto& [from, sender] : senders) {
    EXPECT_EQ(pageOf("From x\r\nFrom: " + from), framed(table("", sender, "") + kBodyEnd))
        << from;
  }
}

TEST(MailFolderPage, FromLineStartsAMessageOnlyWhenASenderLineFollows) {
  const std::string first = message("A <a>", "one", kDate, "");
  const std::string firstHtml = table("one", mailto("a", "A"), kShownDate);
  expectPages({
      {"not followed by a header",
       first + "From the minutes:\r\nall agreed\r\n" + message("B", "two", kDate, "x"),
       firstHtml + "From the minutes:<br>\r\nall agreed<br>\r\n" + kBodyEnd +
           table("two", "B", kShownDate) + "x<br>\r\n" + kBodyEnd},
      {"followed by a header",
       first + "From the minutes:\r\nFrom: Chair <chair@x>\r\nSubject: minutes\r\n\r\nall agreed",
       firstHtml + kBodyEnd + table("minutes", mailto("chair@x", "Chair"), "") +
           "<br>\r\nall agreed<br>\r\n" + kBodyEnd},
      {"followed by header lines but no sender",
       first + "From the minutes:\r\nSubject: minutes\r\nDate: x\r\n\r\nall agreed",
       firstHtml + "From the minutes:<br>\r\nSubject: minutes<br>\r\nDate: x<br>\r\n<br>\r\n"
                   "all agreed<br>\r\n" + kBodyEnd},
      {"sender line after the empty line", first + "From the minutes:\r\n\r\nFrom: Chair\r\n",
       firstHtml + "From the minutes:<br>\r\n<br>\r\nFrom: Chair<br>\r\n<br>\r\n" + kBodyEnd},
      {"sender line after the next From line", first + "From me\r\nFrom you\r\nFrom: Chair\r\n",
       firstHtml + "From me<br>\r\n" + kBodyEnd + table("", "Chair", "") + kBodyEnd},
      {"last line of the text", first + "From me", firstHtml + "From me<br>\r\n" + kBodyEnd},
      {"ends a quote as any line does", first + "> q\r\nFrom me\r\n",
       firstHtml + kQuoteOn + "&gt; q<br>\r\n" + kQuoteOff + "From me<br>\r\n<br>\r\n" + kBodyEnd},
      {"after a header without end line or empty line",
       "From a\r\nFrom: A <a>\r\nSubject: one\r\nFrom the minutes:\r\nall agreed",
       table("one", mailto("a", "A"), "") + "From the minutes:<br>\r\nall agreed<br>\r\n" +
           kBodyEnd},
      {"the first message is one whatever it holds",
       "From the minutes:\r\nall agreed\r\n\r\nnothing else",
       table("", "", "") + "<br>\r\nnothing else<br>\r\n" + kBodyEnd},
  });
}

// One folder of the shapes above, one after another: every body line of the
// input shows, and the quote state runs on across them as ever.
TEST(MailFolderPage, FolderOfEveryShapeShowsEveryBodyLine) {
  const struct {
    std::string input;
    std::string html;
  } messages[] = {
      {crlf({"From taro Sat Mar  2 10:00:00 2002", "From: Taro <taro@example.jp>",
             "Subject: usual", "Date: " + kDate, "Content-Transfer-Encoding: 7bit", "", "one"}),
       table("usual", mailto("taro@example.jp", "Taro"), kShownDate) + "<br>\r\none<br>\r\n"},
      {crlf({"From hanako Sat Mar  2 11:00:00 2002", "From: Hanako <hanako@example.jp> (home)",
             "Date: Sat, 2 Mar 2002 11:00:00 -0800 (PST)", "Subject: date first",
             "MIME-Version: 1.0", "Content-Transfer-Encoding: quoted-printable", "", "two",
             "From the minutes:", "> three"}),
       table("date first", mailto("hanako@example.jp", "Hanako"), "Sat, 2 Mar 2002 11:00:00") +
           "<br>\r\ntwo<br>\r\nFrom the minutes:<br>\r\n" + kQuoteOn + "&gt; three<br>\r\n"},
      {crlf({"From jiro Sun Mar  3 09:00:00 2002", "Subject: sender last",
             "Date: Sun, 3 Mar 2002 09:00:00 GMT", "From: jiro", "", "four"}),
       table("sender last", "jiro", "Sun, 3 Mar 2002 09:00:00 GMT") + kQuoteOff +
           "<br>\r\nfour<br>\r\n"},
      {crlf({"From saburo Sun Mar  3 10:00:00 2002", "From: Saburo <saburo@example.jp",
             "Subject: neither", "Date: Sun, 3 Mar 2002 10:00:00 +0900"}),
       table("neither", mailto("saburo@example.jp", "Saburo"), "Sun, 3 Mar 2002 10:00:00")},
      {crlf({"From yuki Mon Mar  4 08:00:00 2002", "From: yuki", "Subject: last",
             "Date: Mon, 4 Mar 2002 08:00:00 +0900", "", "From here on, five", "six"}),
       table("last", "yuki", "Mon, 4 Mar 2002 08:00:00") +
           "<br>\r\nFrom here on, five<br>\r\nsix<br>\r\n<br>\r\n"},
  };
  std::string input;
  std::string body;
  for (const auto& m : messages) {
    input += m.input;
    body += m.html + kBodyEnd;
  }
  EXPECT_EQ(pageOf(input), framed(body));
}

// A body's charset and transfer encoding are read from their lines wherever
// they stand among other lines that begin with "c" or "C", past more of
// those than a header usually has, after a bare line feed too; never from
// lines that only look like them.
TEST(MailFolderPage, BodyFormReadAmongOtherLinesThatBeginWithC) {
  const std::string head = "From x Sat Mar  2 10:00:00 2002\r\nFrom: a\r\nSubject: s\r\nDate: d\r\n";
  const std::string body = "\r\n44GC\r\n";  // "あ" in UTF-8, in base64
  const std::string form = "Content-Transfer-Encoding: base64\r\nContent-Type: text/plain; charset=UTF-8\r\n";
  std::string many;
  for (int i = 0; i < 9; ++i) many += "cc: x" + std::to_string(i) + "\r\n";
  const std::string decoded = mailBody(head + form + body);
  ASSERT_TRUE(test::holds(decoded, sjis("あ"))) << decoded;
  const struct {
    const char* name;
    std::string lines;
    bool decodes;
  } cases[] = {
      {"after a Cc line", "Cc: a <b>\r\n" + form, true},
      {"in lower case among short lines",
       "c\r\ncomments: x\r\ncontent-transfer-encoding: base64\r\nC\r\ncontent-type: text/plain; charset=utf-8\r\n", true},
      {"the first of many", form + many, true},
      {"the last of many", many + form, true},
      {"among many", many + form + many, true},
      {"after a bare line feed", "X-A: b\n" + form, true},
      {"folded", "Cc: x\r\nContent-Transfer-Encoding: base64\r\nContent-Type: text/plain;\r\n charset=\"utf-8\"\r\n",
       true},
      {"look-alikes", many + "Content-Transfer-Encodinx: base64\r\nContent-Typo: text/plain; charset=UTF-8\r\n", false},
  };
  const std::string plain = mailBody(head + body);
  for (const auto& c : cases) {
    EXPECT_EQ(mailBody(head + c.lines + body), c.decodes ? decoded : plain) << c.name;
  }
}

TEST(MailFolder, AppendsOnlyAfterWhatIsThere) {
  // What is there is the page's head.
  test::CollectingSink sink;
  renderPage("t.txt", message("A", "s", kDate, "x"), SpeakerDirectory{}, sink);
  EXPECT_EQ(sink.page,
            test::framedPage("t.txt", table("s", "A", kShownDate) + "x<br>\r\n" + kBodyEnd));
}

}  // namespace
}  // namespace tarvenlok
