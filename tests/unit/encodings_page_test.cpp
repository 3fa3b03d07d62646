// Pages of logs and mail in every Japanese encoding: the page of a text in
// UTF-8, ISO-2022-JP or EUC-JP is the page of the same text in Shift_JIS;
// a Shift_JIS text stays as it is; chat clients' formatting codes go.

#include <gtest/gtest.h>

#include <string>

#include "render/page.h"
#include "support.h"

namespace tarvenlok {
namespace {

using test::crlf;
using test::holds;
using test::sjis;

// The title is fixed, so two pages can differ only through the bytes of their inputs.
std::string pageOf(std::string_view input) { return test::wholePage("log.txt", input); }

// The body of a mail folder's or a chat log's page, the same in ranges.
std::string bodyOf(std::string_view input) {
  // The first five bytes choose the helper. A folder with a byte order mark before its "From "
  // would be taken for a chat log, so the cases with a mark go through pageOf instead.
  return input.starts_with("From ") ? test::mailBody(input) : test::chatBody(input);
}

// The bytes are spelled out so that the input is UTF-8 whatever the compiler does with literals.
// The last message, ① and a half-width ｱ, covers characters outside the ordinary kana and kanji.
const std::string kChatUtf8 = crlf({"12:00 <\xE5\xA4\xAA\xE9\x83\x8E> \xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF",
                                    "12:01 <\xE8\x8A\xB1\xE5\xAD\x90> \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE3\x81\xA7\xE3\x81\x99",
                                    "12:02 <\xE5\xA4\xAA\xE9\x83\x8E> \xE2\x91\xA0\xEF\xBD\xB1"});
// Converted from the constant above, so it has to stay below it: namespace-scope objects in one
// file are initialized in the order of their definitions.
const std::string kChatSjis = sjis(kChatUtf8);

// A complete message in Shift_JIS. UnencodedBodiesInTheirOwnCharset puts it before other messages
// so that the folder as a whole is read as Shift_JIS; its closing line end lets the next "From "
// begin a line.
const std::string kMailSjis = sjis(crlf({"From taro Sat Mar  2 10:00:00 2002", "From: \"太郎\" <taro@example.jp>",
                                         "Subject: テストです", "Date: Sat, 2 Mar 2002 10:00:00 +0900", "",
                                         "本文の一行目", "> 引用です", "ﾊﾝｶｸ ①㈱"}));

TEST(EncodingsPage, SameTextInAnyEncodingGivesTheSamePage) {
  const struct {
    const char* what;
    std::string input;
    std::string sameInShiftJis;
  } cases[] = {
      {"UTF-8 chat", kChatUtf8, kChatSjis},
      {"UTF-8 chat with a byte order mark", "\xEF\xBB\xBF" + kChatUtf8, kChatSjis},
      {"UTF-8 mail", crlf({"From taro Sat Mar  2 10:00:00 2002", "From: \"\xE5\xA4\xAA\xE9\x83\x8E\" <taro@example.jp>",
                           "Subject: \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "Date: Sat, 2 Mar 2002 10:00:00 +0900", "",
                           "\xE3\x81\x82 \xEF\xBD\xB1"}),
       sjis(crlf({"From taro Sat Mar  2 10:00:00 2002", "From: \"太郎\" <taro@example.jp>", "Subject: テスト",
                  "Date: Sat, 2 Mar 2002 10:00:00 +0900", "", "あ ｱ"}))},
      {"UTF-8 mail with a byte order mark",
       "\xEF\xBB\xBF" + crlf({"From t x", "From: t", "Subject: \xE3\x81\x82", "Date: d", "", "b"}),
       sjis(crlf({"From t x", "From: t", "Subject: あ", "Date: d", "", "b"}))},
      {"ISO-2022-JP chat, half-width katakana and the Windows characters",
       crlf({"12:00 <a> \x1B$B$3$s$K$A$O\x1B(B", "12:01 <b> \x1B(I]C^\x1B(B ok", "12:02 <a> \x1B$B-!-j\x1B(B"}),
       sjis(crlf({"12:00 <a> こんにちは", "12:01 <b> ﾝﾃﾞ ok", "12:02 <a> ①㈱"}))},
      {"ISO-2022-JP mail body",
       crlf({"From t x", "From: t", "Subject: s", "Date: d", "", "\x1B$BK\\J8\x1B(B", "> \x1B$B0zMQ\x1B(B"}),
       sjis(crlf({"From t x", "From: t", "Subject: s", "Date: d", "", "本文", "> 引用"}))},
      {"EUC-JP chat",
       crlf({"12:00 <a> \xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF", "12:01 <b> \xA5\xC6\xA5\xB9\xA5\xC8\xA4\xC7\xA4\xB9",
             "12:02 <a> \xB4\xC1\xBB\xFA \x8E\xB1"}),
       sjis(crlf({"12:00 <a> こんにちは", "12:01 <b> テストです", "12:02 <a> 漢字 ｱ"}))},
      {"EUC-JP mail",
       crlf({"From t x", "From: t", "Subject: \xA4\xA2\xA4\xA4\xA4\xA6\xA4\xA8\xA4\xAA", "Date: d", "",
             "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF"}),
       sjis(crlf({"From t x", "From: t", "Subject: あいうえお", "Date: d", "", "こんにちは"}))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pageOf(c.input), pageOf(c.sameInShiftJis)) << c.what;
    // Two empty pages are equal too, so without this a pair that gave no page at all would pass.
    EXPECT_FALSE(pageOf(c.input).empty()) << c.what;
  }
}

// The page is in Shift_JIS, so a character that encoding lacks must become a numeric reference,
// while あ beside it is converted as usual.
TEST(EncodingsPage, ReferencesForWhatShiftJisCannotHold) {
  // F0 9F 98 80 is U+1F600 and C3 A9 is U+00E9. In the second line E3 81 begins a three-byte
  // character that the blank cuts short; the text must still be read as UTF-8 in spite of it.
  std::string chat = crlf({"12:00 <a> \xE3\x81\x82 \xF0\x9F\x98\x80", "12:01 <b> bad \xE3\x81 byte",
                           "12:02 <a> caf\xC3\xA9"});
  std::string body = bodyOf(chat);
  EXPECT_TRUE(holds(body, sjis("あ") + " &#x1F600;")) << body;
  // The two stray bytes give one replacement character together, and the blank that cut them short
  // is kept.
  EXPECT_TRUE(holds(body, "bad &#xFFFD; byte")) << body;
  EXPECT_TRUE(holds(body, "caf&#xE9;")) << body;
}

// Half-width katakana are single bytes from A1 to DF, a range that UTF-8 and EUC-JP sequences use
// as well, so a short Shift_JIS text can be well formed in another encoding.
TEST(EncodingsPage, ShiftJisTextsAreNotMisread) {
  // The first text, ﾃｽ, is C3 BD, which is also valid UTF-8 for U+00FD. Read that way, it would
  // reach the page as a reference instead of its own two bytes.
  const std::string lines[] = {
      sjis("ﾃｽ"), sjis("ﾃｽﾄ ｶﾞｲﾄﾞ ﾊﾝｶｸ ｶﾀｶﾅ"), sjis("漾澣瀋 髙橋"), sjis("ﾊﾞｶ 漾ｱ ﾃｽ"), sjis("高円寺で最新"),
  };
  for (const std::string& line : lines) {
    // All three messages hold the same text and the rest is ASCII, so nothing else in the log
    // hints at its encoding.
    std::string chat = crlf({"12:00 <a> " + line, "12:01 <b> " + line, "12:02 <a> " + line});
    EXPECT_TRUE(holds(bodyOf(chat), "&gt; " + line + "</span>")) << line;
    std::string mail = crlf({"From t x", "From: t", "Subject: " + line, "Date: d", "", line});
    // The break before the text belongs to the empty line that ends the header: it is shown as the
    // first line of the body.
    EXPECT_TRUE(holds(bodyOf(mail), "<br>\r\n" + line + "<br>\r\n")) << line;
    EXPECT_TRUE(holds(bodyOf(mail), "\t\t\t<font color=\"white\">" + line + " / Form ")) << line;
  }
}

TEST(EncodingsPage, ChatFormattingCodesGo) {
  // The literals are split after some codes because a hex escape takes in every hex digit that
  // follows: "\x02bold" would begin with the escape \x02b.
  const std::pair<std::string, std::string> cases[] = {
      {"\x02" "bold\x02 \x1Fu\x1F \x1Di\x1D \x16r\x16 \x1Es\x1E \x0F" "end", "bold u i r s end"},
      {"\x03" "04,12red\x03 plain", "red plain"},
      {"\x03" "4red", "red"},
      {"\x03" "04red", "red"},
      {"\x03" "4,1red", "red"},
      {"\x03" "04,red", ",red"},
      {"\x03" "103.4.5.6", "3.4.5.6"},
      {"\x03" "12,345", "5"},
      {"\x03" "plain", "plain"},
      // Other control bytes stay.
      {"a\x01" "b\x07", "a\x01" "b\x07"},
  };
  for (const auto& [message, shown] : cases) {
    std::string chat = crlf({"12:00 <a> x", "12:01 <b> " + message, "12:02 <a> y"});
    std::string body = bodyOf(chat);
    // The match runs from the speaker's closing bracket to the end of the span, so a leftover byte
    // on either side of the message fails it.
    EXPECT_TRUE(holds(body, "&gt; " + shown + "</span>")) << message << "\n" << body;
  }
  // In a mail folder they are not chat codes: they stay as they are.
  std::string mail = crlf({"From t x", "From: t", "Subject: s", "Date: d", "", "\x02" "b"});
  EXPECT_TRUE(holds(bodyOf(mail), "\x02" "b<br>"));
}

// Builds one message from a fixed "From " line, the header lines, the empty line that ends the
// header, and the body. The lines are copied into the result, so views of temporaries such as
// sjis(...) may be passed within the call.
std::string mailWith(std::initializer_list<std::string_view> header, std::initializer_list<std::string_view> body) {
  std::string text = crlf({"From taro Sat Mar  2 10:00:00 2002"});
  text += crlf(header);
  text += "\r\n";
  text += crlf(body);
  return text;
}

// The header table's first cell: subject and sender.
std::string firstCell(const std::string& body) {
  // Subject and date cells open with the same tag; the first match is the subject's because that
  // cell comes first.
  std::size_t open = body.find("<font color=\"white\">");
  std::size_t close = body.find("</font>", open);
  // 20 is the length of the opening font tag.
  return body.substr(open + 20, close - open - 20);
}

TEST(EncodingsPage, FoldedAndEncodedHeaders) {
  // Unfolding drops the line end but keeps the blank or tab after it. Between two encoded words
  // that blank goes too, so けこ and さし join up. A word in a charset that is not decoded, here
  // KOI8-R, stays as written, with the blank before it.
  const std::pair<std::string, std::string> cases[] = {
      {mailWith({"From: Taro <t@x>", "Subject: first", " second", "\tthird", "Date: d"}, {"b"}),
       "first second\tthird / Form <a href=\"mailto:t@x\">Taro</a>"},
      {mailWith({"From: =?ISO-2022-JP?B?GyRCQkBPOhsoQg==?= <t@x>", "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=",
                 "Date: d"},
                {"b"}),
       sjis("テスト / Form <a href=\"mailto:t@x\">太郎</a>")},
      {mailWith({"From: \"=?UTF-8?B?5aSq6YOO?=\" <t@x>",
                 "Subject: =?UTF-8?B?44GC44GE44GG44GI44GK44GL44GN44GP44GR44GT?=",
                 " =?UTF-8?B?44GV44GX?=", "Date: d"},
                {"b"}),
       sjis("あいうえおかきくけこさし / Form <a href=\"mailto:t@x\">太郎</a>")},
      {mailWith({"From: t", "Subject: Re: =?Shift_JIS?Q?=83e=83X=83g?= =?KOI8-R?B?wQ==?=", "Date: d"}, {"b"}),
       sjis("Re: テスト =?KOI8-R?B?wQ==?= / Form t")},
      {mailWith({"From: =?EUC-JP?B?pcaluaXI?= <t@x>", "Subject: =?iso-8859-1?q?caf=E9?=", "Date: d"}, {"b"}),
       sjis("caf&#xE9; / Form <a href=\"mailto:t@x\">テスト</a>")},
  };
  for (const auto& [mail, cell] : cases) {
    EXPECT_EQ(firstCell(bodyOf(mail)), cell) << mail;
  }
}

// The body between "<blockquote>" and "</blockquote>".
std::string quoted(const std::string& body) {
  std::size_t open = body.find("<blockquote>\r\n");
  std::size_t close = body.find("</blockquote>", open);
  // 14 is the length of "<blockquote>" and its line end.
  return body.substr(open + 14, close - open - 14);
}

TEST(EncodingsPage, DecodedBodies) {
  // Decoding comes before quotes and links are marked, so the quoted-printable 高 ends up inside
  // its link, and "soft=" joins the next line. In the base64 body the second line follows ESC ( B,
  // so "$($*" is plain ASCII, though the same bytes in kanji mode would be えお. In the multipart
  // message the preamble is left out, and the attachment is shown by name and decoded size: 16384
  // base64 characters are 12288 bytes, 12 KB.
  const std::pair<std::string, std::string> cases[] = {
      {mailWith({"From: t", "Subject: s", "Date: d", "Content-Type: text/plain; charset=UTF-8",
                 "Content-Transfer-Encoding: quoted-printable"},
                {"=E3=81=82=E3=81=84 soft=", "break", "> =E5=BC=95=E7=94=A8 http://x/=E9=AB=98"}),
       sjis("<br>\r\nあい softbreak<br>\r\n<font color=\"#000099\">\r\n&gt; 引用 "
            "<a href=\"http://x/高\">http://x/高</a><br>\r\n")},
      {mailWith({"From: t", "Subject: s", "Date: d", "Content-Type: text/plain; charset=ISO-2022-JP",
                 "Content-Transfer-Encoding: base64"},
                {"GyRCJCIkJCQmGyhCDQokKCQqDQo="}),
       "<br>\r\n" + sjis("あいう<br>\r\n$($*<br>\r\n")},
      {mailWith({"From: t", "Subject: s", "Date: d", "MIME-Version: 1.0",
                 "Content-Type: multipart/mixed; boundary=\"sep\"", "Content-Transfer-Encoding: 7bit"},
                {"preamble", "--sep", "Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: base64", "",
                 "44Gy44Go44Gk44KB", "--sep", "Content-Type: text/plain; charset=ISO-2022-JP", "",
                 "\x1B$B$U$?$D$a\x1B(B", "--sep",
                 "Content-Type: application/pdf; name=\"=?ISO-2022-JP?B?GyRCSnM5cBsoQg==?=.pdf\"",
                 "Content-Transfer-Encoding: base64", "", std::string(16384, 'A'), "--sep--", ""}),
       sjis("<br>\r\nひとつめ<br>\r\nふたつめ<br>\r\n[添付: 報告.pdf, 12 KB]<br>\r\n")},
  };
  for (const auto& [mail, shown] : cases) {
    EXPECT_EQ(quoted(bodyOf(mail)), shown) << mail;
  }
}

// The body of the folder's last message.
std::string lastQuoted(const std::string& body) {
  // Searches from the end, since each message before the last has a blockquote of its own.
  std::size_t open = body.rfind("<blockquote>\r\n");
  std::size_t close = body.find("</blockquote>", open);
  return body.substr(open + 14, close - open - 14);
}

// A body sent unencoded (7bit, 8bit or no transfer encoding) that names a
// charset other than the one the folder is read as comes in that charset.
TEST(EncodingsPage, UnencodedBodiesInTheirOwnCharset) {
  // A first message whose body switches to kanji with ESC $ B, so that the folder is read as
  // ISO-2022-JP.
  const std::string isoFolder = crlf({"From t x", "From: t", "Subject: s", "Date: d", "", "\x1B$BK\\J8\x1B(B"});
  // Often only the named charset can settle the reading: the EUC-JP bytes A4 B3 for こ are also two
  // valid half-width characters in Shift_JIS. The second break at the end of most results is the
  // empty line after the body's last line end; the multipart case has none.
  const struct {
    const char* what;
    std::string folder;
    std::string shown;
  } cases[] = {
      {"UTF-8, 8bit, in a Shift_JIS folder",
       kMailSjis + mailWith({"From: t", "Subject: s", "Date: d", "Content-Type: text/plain; charset=UTF-8",
                             "Content-Transfer-Encoding: 8bit"},
                            {"\xE3\x81\x82\xE3\x81\x84", "> \xE5\xBC\x95\xE7\x94\xA8", "\xF0\x9F\x98\x80 \xEF\xBD\xB1"}),
       sjis("<br>\r\nあい<br>\r\n<font color=\"#000099\">\r\n&gt; 引用<br>\r\n</font>\r\n&#x1F600; ｱ<br>\r\n<br>\r\n")},
      {"EUC-JP, no transfer encoding, in a Shift_JIS folder",
       kMailSjis + mailWith({"From: t", "Subject: s", "Date: d", "Content-Type: text/plain;", " charset=\"euc-jp\""},
                            {"\xA4\xB3\xA4\xF3 \x8E\xB1"}),
       sjis("<br>\r\nこん ｱ<br>\r\n<br>\r\n")},
      {"ISO-2022-JP with only half-width katakana, 7bit, in a Shift_JIS folder",
       kMailSjis + mailWith({"From: t", "Subject: s", "Date: d", "Content-Type: text/plain; charset=iso-2022-jp",
                             "Content-Transfer-Encoding: 7bit"},
                            {"\x1B(I]C^\x1B(B ok"}),
       sjis("<br>\r\nﾝﾃﾞ ok<br>\r\n<br>\r\n")},
      {"UTF-8 in an ISO-2022-JP folder",
       isoFolder + mailWith({"From: t", "Subject: s", "Date: d", "Content-Type: text/plain; charset=utf-8"},
                            {"\xE3\x81\x82 http://x/\xE9\xAB\x98"}),
       sjis("<br>\r\nあ <a href=\"http://x/高\">http://x/高</a><br>\r\n<br>\r\n")},
      {"EUC-JP in an ISO-2022-JP folder",
       isoFolder + mailWith({"From: t", "Subject: s", "Date: d", "Content-Type: text/plain; charset=EUC-JP",
                             "Content-Transfer-Encoding: 8bit"},
                            {"\xB4\xC1\xBB\xFA"}),
       sjis("<br>\r\n漢字<br>\r\n<br>\r\n")},
      {"a text part of a multipart message, 8bit UTF-8 beside Shift_JIS",
       kMailSjis + mailWith({"From: t", "Subject: s", "Date: d", "Content-Type: multipart/mixed; boundary=sep"},
                            {"--sep", "Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: 8bit", "",
                             "\xE3\x81\xB2\xE3\x81\xA8", "--sep", "Content-Type: text/plain; charset=Shift_JIS", "",
                             sjis("ふた"), "--sep--"}),
       sjis("<br>\r\nひと<br>\r\nふた<br>\r\n")},
      // The folder's own charset, or none: as it always was.
      {"Shift_JIS named in a Shift_JIS folder",
       kMailSjis + mailWith({"From: t", "Subject: s", "Date: d", "Content-Type: text/plain; charset=Shift_JIS"},
                            {sjis("ﾃｽ 漢字")}),
       sjis("<br>\r\nﾃｽ 漢字<br>\r\n<br>\r\n")},
      {"no charset in a Shift_JIS folder",
       kMailSjis + mailWith({"From: t", "Subject: s", "Date: d", "Content-Type: text/plain"}, {sjis("ﾃｽ 漢字")}),
       sjis("<br>\r\nﾃｽ 漢字<br>\r\n<br>\r\n")},
      {"ISO-2022-JP named in an ISO-2022-JP folder",
       isoFolder + mailWith({"From: t", "Subject: s", "Date: d", "Content-Type: text/plain; charset=ISO-2022-JP"},
                            {"\x1B$B$\"\x1B(B " + sjis("ﾃｽ")}),
       sjis("<br>\r\nあ ﾃｽ<br>\r\n<br>\r\n")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lastQuoted(bodyOf(c.folder)), c.shown) << c.what;
  }
}

}  // namespace
}  // namespace tarvenlok
