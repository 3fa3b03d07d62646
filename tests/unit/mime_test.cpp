// Mail as mail programs save it: folds, encoded words, transfer encodings
// and multipart bodies, decoded to the page's Shift_JIS.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support.h"
#include "text/mime.h"

namespace tarvenlok {
namespace {

using test::sjis;

// The mime functions append to their output argument, so each call starts from an empty string and
// the result holds this value's text alone.
std::string headerText(std::string_view value) {
  std::string out;
  mime::appendHeaderText(value, out);
  return out;
}

// A value runs on while the next line starts with a blank or tab. Unfolding drops the line break
// but keeps that blank: "two\r\n\tthree" becomes "two\tthree". A value may also end with the text
// itself, and a lone LF folds and ends lines as CRLF does.
TEST(Mime, Unfolding) {
  const std::pair<std::string, std::string> cases[] = {
      {"one\r\nNext: x", "one"},
      {"one\r\n two\r\n\tthree\r\nNext: x", "one two\tthree"},
      {"last", "last"},
      {"ends\r\n", "ends"},
      {"bare\n lf\nNext", "bare lf"},
  };
  for (const auto& [text, expected] : cases) {
    std::string out;
    // foldedValue takes the range from the value's first character to the end of the whole text
    // and finds where the value stops, so "Next: x" must not reach the output.
    mime::appendUnfolded(mime::foldedValue(text.data(), text.data() + text.size()), out);
    EXPECT_EQ(out, expected) << text;
  }
}

// Characters that Shift_JIS lacks come out as numeric references, so E9 in ISO-8859-1 gives
// "&#xE9;". Bytes of adjacent words in one charset are joined before conversion: "44M=" is E3 83
// and "hg==" is 86, together テ. The first word alone is an incomplete character and gives one
// "&#xFFFD;". Between words of different charsets the blank goes too, but ordinary text between
// words keeps its blanks.
TEST(Mime, EncodedWords) {
  const std::pair<std::string, std::string> cases[] = {
      {"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", sjis("テスト")},
      {"=?iso-2022-jp?b?GyRCJUYlOSVIGyhC?=", sjis("テスト")},
      // The Windows variant's characters: ① and ㈱.
      {"=?ISO-2022-JP?B?GyRCLSEtahsoQg==?=", sjis("①㈱")},
      {"=?Shift_JIS?B?g2WDWINn?=", sjis("テスト")},
      {"=?CP932?Q?=83e=83X=83g?=", sjis("テスト")},
      {"=?EUC-JP?B?pcaluaXI?=", sjis("テスト")},
      {"=?UTF-8?B?44OG44K544OI?=", sjis("テスト")},
      {"=?utf-8?Q?=E3=83=86_x?=", sjis("テ x")},
      {"=?US-ASCII?Q?plain_text?=", "plain text"},
      {"=?ISO-8859-1?Q?caf=E9?=", "caf&#xE9;"},
      {"=?UTF-8?B?8J+YgA==?=", "&#x1F600;"},
      // Adjacent words: the blanks between them go; a character split
      // between two words of one charset is joined.
      {"=?UTF-8?B?44OG?= =?UTF-8?B?44K5?=", sjis("テス")},
      {"=?UTF-8?B?44M=?=\r\n =?UTF-8?B?hg==?=", sjis("テ")},
      {"=?UTF-8?B?44M=?=", "&#xFFFD;"},
      {"=?UTF-8?Q?=E3=83?= =?UTF-8?Q?=86?=", sjis("テ")},
      {"Re: =?UTF-8?B?44OG?= and =?UTF-8?B?44K5?=!", "Re: " + sjis("テ") + " and " + sjis("ス") + "!"},
      {"=?ISO-2022-JP?B?GyRCJUYbKEI=?= =?UTF-8?B?44K5?=", sjis("テス")},
      // Unknown charsets and malformed words stay.
      {"=?KOI8-R?B?wQ==?=", "=?KOI8-R?B?wQ==?="},
      {"=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
      {"=?UTF-8?B?44OG", "=?UTF-8?B?44OG"},
      {"a = b ?= c", "a = b ?= c"},
      {"=?UTF-8?B?4 4OG?=", "=?UTF-8?B?4 4OG?="},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(headerText(value), expected) << value;
  }
}

TEST(Mime, TransferEncodings) {
  std::string out;
  // An "=" at a line's end is a soft break and vanishes with its CRLF or lone LF, while the CRLF
  // after "=3D" is a real line break and stays.
  mime::appendQuotedPrintable("=E3=81=82 soft=\r\nbreak=20x=3D\r\nend=\n", out);
  EXPECT_EQ(out, "\xE3\x81\x82 softbreak x=\r\nend");
  out.clear();
  // "=zz" is not a hex pair and stays as written; an "=" that ends the input is dropped.
  mime::appendQuotedPrintable("a=zz b=", out);
  EXPECT_EQ(out, "a=zz b");
  out.clear();
  // The line breaks between groups are skipped, and "YQ==" gives the single byte "a".
  mime::appendBase64("44GC\r\n44GE\r\nYQ==", out);
  // The literal is split before "a" because that letter is a hex digit and would otherwise be read
  // as part of the \x84 escape.
  EXPECT_EQ(out, "\xE3\x81\x82\xE3\x81\x84" "a");
}

// Takes the header fields and the body apart, and returns the text in Shift_JIS, which is why
// expected values with Japanese go through sjis().
std::string shown(std::string_view header, std::string_view body) {
  std::string out;
  mime::appendShownBody(header, body, out);
  return out;
}

TEST(Mime, SinglePartBodies) {
  // The decoded bytes end with う and no line break; the shown text still ends with CRLF.
  EXPECT_EQ(shown("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n",
                  "44GC44GEDQrjgYY=\r\n"),
            sjis("あい\r\nう\r\n"));
  // The transfer encoding is undone before the charset: "=1B" must become the escape byte before
  // the ISO-2022-JP sequence can be recognised. The soft break joins "a" and "b".
  EXPECT_EQ(shown("Content-Type: text/plain; charset=\"iso-2022-jp\"\r\n"
                  "Content-Transfer-Encoding: quoted-printable\r\n",
                  "=1B$B$\"=1B(B a=\r\nb\r\n"),
            sjis("あ ab\r\n"));
  // No charset, but the escape into kanji: ISO-2022-JP.
  EXPECT_EQ(shown("Content-Transfer-Encoding: base64\r\n", "GyRCJCIbKEI=\r\n"), sjis("あ\r\n"));
  // Lines the sender ended with LF alone.
  EXPECT_EQ(shown("Content-Transfer-Encoding: base64\r\n", "YQpiCg==\r\n"), "a\r\nb\r\n");
}

// Plain text parts are shown in order, each in its own charset, and an attachment becomes one line
// with its decoded name and size. The 16384 base64 characters stand for 16384 * 3 / 4 = 12288
// bytes, hence 12 KB. The text before the first boundary, the epilogue and the html part are left
// out.
TEST(Mime, Multipart) {
  // The boundary is on a folded line and in quotes, so both must be undone before the "--==b1"
  // lines can match.
  std::string header = "Content-Type: multipart/mixed;\r\n boundary=\"==b1\"\r\n";
  std::string body = test::crlf({
      "This is a multi-part message.",
      "--==b1",
      "Content-Type: text/plain; charset=UTF-8",
      "Content-Transfer-Encoding: base64",
      "",
      "44GC",
      "--==b1",
      "Content-Type: text/plain; charset=ISO-2022-JP",
      "",
      "second part",
      "--==b1",
      "Content-Type: application/pdf; name=\"=?UTF-8?B?5aCx5ZGK?=.pdf\"",
      "Content-Disposition: attachment",
      "Content-Transfer-Encoding: base64",
      "",
      std::string(16384, 'A'),
      "--==b1",
      "Content-Type: text/html",
      "",
      "<p>not shown</p>",
      "--==b1--",
      "epilogue",
  });
  EXPECT_EQ(shown(header, body),
            sjis("あ\r\nsecond part\r\n[添付: 報告.pdf, 12 KB]\r\n"));
}

// With no plain text part, the html is shown with its tags removed and each paragraph on its own
// line. The image's name comes from the percent-encoded filename* parameter, and its 8 decoded
// bytes count as 1 KB, not 0.
TEST(Mime, HtmlOnlyWhenNoPlainText) {
  std::string header = "Content-Type: multipart/alternative; boundary=b\r\n";
  std::string body = test::crlf({
      "--b",
      "Content-Type: text/html; charset=UTF-8",
      "",
      "<html><body><p>Hello <b>there</b></p>",
      "<p>line</p></body></html>",
      "--b",
      "Content-Type: image/png",
      "Content-Disposition: attachment; filename*=UTF-8''%E7%94%BB%E5%83%8F.png",
      "Content-Transfer-Encoding: base64",
      "",
      "iVBORw0KGgo=",
      "--b--",
  });
  EXPECT_EQ(shown(header, body), sjis("Hello there\r\nline\r\n[添付: 画像.png, 1 KB]\r\n"));
  // Nested: the alternative's plain text, not its html.
  std::string nested = test::crlf({
      "--outer",
      "Content-Type: multipart/alternative; boundary=inner",
      "",
      "--inner",
      "Content-Type: text/plain",
      "",
      "plain",
      "--inner",
      "Content-Type: text/html",
      "",
      "<p>html</p>",
      "--inner--",
      "--outer--",
  });
  // The outer multipart holds only another multipart, so the choice between plain text and html
  // has to be made inside the inner one.
  EXPECT_EQ(shown("Content-Type: multipart/mixed; boundary=outer\r\n", nested), "plain\r\n");
}

TEST(Mime, BodyForm) {
  EXPECT_FALSE(mime::bodyFormOf("From: a\r\nSubject: b\r\n").decodes());
  EXPECT_FALSE(mime::bodyFormOf("Content-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n").decodes());
  EXPECT_TRUE(mime::bodyFormOf("content-transfer-encoding: Base64\r\n").encoded);
  EXPECT_TRUE(mime::bodyFormOf("Content-Transfer-Encoding: quoted-printable\r\n").encoded);
  EXPECT_TRUE(mime::bodyFormOf("Content-Type: multipart/mixed; boundary=x\r\n").multipart);
  // Without a boundary parameter the body cannot be split, so it does not count as multipart.
  EXPECT_FALSE(mime::bodyFormOf("Content-Type: multipart/mixed\r\n").multipart);
}

// The two fields are known in any letter case, their values on one line or
// folded over several; another charset than the text's is converted.
TEST(Mime, BodyFormReadsItsFieldsInAnyCase) {
  const struct {
    const char* header;
    bool multipart;
    bool encoded;
    // Empty when no conversion is needed: the charset is the text's own Shift_JIS, none is given,
    // or the type is not text, as with image/png. "Content-Typo" has the length of the real name
    // and differs only in its last letter, and "X-Content-Type" contains the real name without
    // starting with it.
    std::optional<Encoding> converted;
  } cases[] = {
      {"CONTENT-TYPE: MULTIPART/Mixed; boundary=x\r\n", true, false, std::nullopt},
      {"Content-Type: multipart/mixed;\r\n boundary=\"x\"\r\n", true, false, std::nullopt},
      {"CONTENT-TRANSFER-ENCODING: QUOTED-PRINTABLE\r\n", false, true, std::nullopt},
      {"Content-Transfer-Encoding: 7bit\r\n", false, false, std::nullopt},
      {"Content-Type: text/plain; charset=EUC-JP\r\n", false, false, Encoding::eucJp},
      {"content-type: TEXT/plain;\r\n\tcharset=\"euc-jp\"\r\n", false, false, Encoding::eucJp},
      {"Content-Type:text/plain;charset=euc-jp\r\n", false, false, Encoding::eucJp},
      {"Content-Type: text/plain; charset=Shift_JIS\r\n", false, false, std::nullopt},
      {"Content-Typo: text/plain; charset=euc-jp\r\n", false, false, std::nullopt},
      {"Content-Type: image/png; charset=euc-jp\r\n", false, false, std::nullopt},
      {"X-Content-Type: text/plain; charset=euc-jp\r\n", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    mime::BodyForm form = mime::bodyFormOf(c.header);
    EXPECT_EQ(form.multipart, c.multipart) << c.header;
    EXPECT_EQ(form.encoded, c.encoded) << c.header;
    EXPECT_EQ(form.converted, c.converted) << c.header;
  }
}

// Given the lines that begin with "c" after a line feed, the form is read
// from them alone, as the header's own scan reads it.
TEST(Mime, BodyFormOfGivenLinesIsTheFormOfTheHeader) {
  // The cases cover repeated fields, a Content-Type on the very first line, near misses of the
  // charset parameter, and a last line of just "c", which is too short to hold a field name.
  const std::string headers[] = {
      "Content-Type: text/plain; charset=EUC-JP\r\n",
      "From: a\r\ncc: b\r\nContent-Type: text/plain; charset=EUC-JP\r\nC\r\n",
      "From: a\ncontent-type: text/plain;\r\n\tcharset=\"utf-8\"\r\nc",
      "X: y\r\nContent-Type: multipart/mixed; boundary=x\r\nContent-Type: text/plain; charset=euc-jp\r\n",
      "Content-Transfer-Encoding: base64\r\nContent-Type: text/plain; charset=euc-jp\r\n",
      "X: y\r\nContent-Transfer-Encoding: base64\r\ncontent-transfer-encoding: 7bit\r\n",
      "Content-Type: text/plain; format=flowed; CHARSET=utf-8\r\nContent-Type: text/plain\r\n",
      "Content-Type: text/plain; charset =utf-8; charset=euc-jp\r\n",
      "Content-Type: text/plain; charsets=utf-8; charset=euc-jp\r\n",
      "Content-Type: text/plain; \tcharset=\"euc\\-jp\"\r\n",
  };
  for (const std::string& header : headers) {
    std::vector<const char*> lines;
    // Starting at 1 keeps header[at - 1] in range and leaves out the header's first line, which
    // follows no line feed. For the first case the list is therefore empty, and bodyFormOfLines
    // must still find the field at the header's start.
    for (std::size_t at = 1; at < header.size(); ++at) {
      // Only the first letter is tested, so lines such as "cc: b" are listed too and
      // bodyFormOfLines has to pass over them. Folded lines start with a blank or tab and are not
      // listed.
      if (header[at - 1] == '\n' && (header[at] == 'c' || header[at] == 'C')) lines.push_back(header.data() + at);
    }
    // The converted charset depends on the text's own encoding: utf-8 in a header differs from a
    // Shift_JIS text but not from a UTF-8 one.
    for (Encoding text : {Encoding::shiftJis, Encoding::utf8}) {
      mime::BodyForm all = mime::bodyFormOf(header, text);
      // The listed pointers point into header's own buffer, so the string must stay unchanged
      // until this call is done.
      mime::BodyForm given = mime::bodyFormOfLines(header, lines.data(), lines.size(), text);
      EXPECT_EQ(given.multipart, all.multipart) << header;
      EXPECT_EQ(given.encoded, all.encoded) << header;
      EXPECT_EQ(given.converted, all.converted) << header;
    }
  }
}

}  // namespace
}  // namespace tarvenlok
