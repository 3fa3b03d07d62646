// How an input's encoding is told, and its conversion to the page's
// Shift_JIS: references for what code page 932 lacks, U+FFFD for what is
// malformed.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support.h"
#include "text/encoding.h"

namespace tarvenlok {
namespace {

using test::sjis;

std::string converted(std::string_view text, Encoding encoding) {
  std::string out;
  appendAsShiftJis(text, encoding, out);
  return out;
}

TEST(Encoding, Detection) {
  const struct {
    std::string input;
    Encoding expected;
  } cases[] = {
      {"", Encoding::shiftJis},
      {"12:00 <a> plain ASCII\r\n", Encoding::shiftJis},
      {sjis("12:00 <太郎> こんにちは、テスト。\r\n"), Encoding::shiftJis},
      // Half-width katakana in pairs are valid UTF-8 ("ﾃｽ" is C3 BD) and
      // valid EUC-JP; they are still Shift_JIS.
      {sjis("ﾃｽ"), Encoding::shiftJis},
      {sjis("12:00 <a> ﾃｽﾄｶﾞｲﾄﾞ ｱｲ\r\n"), Encoding::shiftJis},
      {sjis("ｶﾀｶﾅ"), Encoding::shiftJis},
      // Lead bytes 0xE0-0xEF, as EUC-JP's kanji have them.
      {sjis("漾澣瀋"), Encoding::shiftJis},
      {sjis("12:00 <a> 髙橋と黑ｱ\r\n"), Encoding::shiftJis},
      {"\xEF\xBB\xBF" "12:00 <a> x\r\n", Encoding::utf8},
      {"12:00 <a> \xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\r\n", Encoding::utf8},
      {"12:00 <a> emoji \xF0\x9F\x98\x80\r\n", Encoding::utf8},
      // Cut short at the very end, as a log still being written may be.
      {"\xE3\x81\x82\xE3\x81", Encoding::utf8},
      {"Subject: x\r\n\x1B$B$\"\x1B(B\r\n", Encoding::iso2022Jp},
      {"\x1B$@$\"\x1B(J", Encoding::iso2022Jp},
      {"\x1B(Jabc", Encoding::iso2022Jp},
      {"\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\xA1\xA2\xC0\xA4\xB3\xA6", Encoding::eucJp},
      // A byte that EUC-JP cannot hold.
      {"\xA4\xB3\x82\xA0", Encoding::shiftJis},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detectEncoding(c.input), c.expected) << c.input;
  }
}

TEST(Encoding, Utf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"\xEF\xBB\xBF" "abc", "abc"},
      {"\xE3\x81\x82\xE9\xAB\x99\xEF\xBD\xB1", sjis("あ髙ｱ")},
      {"\xE2\x91\xA0\xE3\x88\xB1", "\x87\x40\x87\x8A"},
      {"x\xF0\x9F\x98\x80y", "x&#x1F600;y"},
      {"\xC3\xA9", "&#xE9;"},
      // One replacement for each malformed piece; the rest converts.
      {"a\xE3\x81" "b", "a&#xFFFD;b"},
      {"a\xFF\xE3\x81\x82", "a&#xFFFD;" + sjis("あ")},
      {"\xC0\xAF", "&#xFFFD;&#xFFFD;"},
      {"\xED\xA0\x80", "&#xFFFD;&#xFFFD;&#xFFFD;"},
      {"\xE3\x81", "&#xFFFD;"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(converted(input, Encoding::utf8), expected) << input;
  }
}

TEST(Encoding, Iso2022Jp) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1B$B$\"$$\x1B(B ok", sjis("あい") + " ok"},
      {"\x1B$@$\"\x1B(J~", sjis("あ") + "~"},
      {"\x1B(I1234\x1B(B", "\xB1\xB2\xB3\xB4"},
      {"\x0E" "1\x0F" "a", "\xB1" "a"},
      // The Windows variants: NEC row 13 and the IBM rows.
      {"\x1B$B-!-j\x1B(B", "\x87\x40\x87\x8A"},
      {"\x1B$By!\x1B(B", "\xED\x40"},
      // JIS X 0212 through Unicode.
      {"\x1B$(D0!\x1B(B", "&#x4E02;"},
      // A line end inside the two-byte set passes as it is.
      {"\x1B$B$\"\r\n$\"\x1B(B", sjis("あ") + "\r\n" + sjis("あ")},
      {"\x1B$B$\x1B(B", "&#xFFFD;"},
      {"\x1BX", "\x1BX"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(converted(input, Encoding::iso2022Jp), expected) << input;
  }
}

TEST(Encoding, EucJp) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xA4\xA2 \xB4\xC1", sjis("あ 漢")},
      {"\x8E\xB1\x8E\xDF", "\xB1\xDF"},
      {"\xAD\xA1", "\x87\x40"},
      {"\x8F\xB0\xA1", "&#x4E02;"},
      {"\x8F\xA2\xC3", "&#xA6;"},
      {"\xA4", "&#xFFFD;"},
      {"\x80" "a", "&#xFFFD;a"},
      // Row 9 holds no characters.
      {"\xA9\xA1", "&#xFFFD;"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(converted(input, Encoding::eucJp), expected) << input;
  }
}

TEST(Encoding, Charsets) {
  EXPECT_EQ(encodingOfCharset("ISO-2022-JP"), Encoding::iso2022Jp);
  EXPECT_EQ(encodingOfCharset("iso-2022-jp"), Encoding::iso2022Jp);
  EXPECT_EQ(encodingOfCharset("Shift_JIS"), Encoding::shiftJis);
  EXPECT_EQ(encodingOfCharset("CP932"), Encoding::shiftJis);
  EXPECT_EQ(encodingOfCharset("EUC-JP"), Encoding::eucJp);
  EXPECT_EQ(encodingOfCharset("UTF-8"), Encoding::utf8);
  EXPECT_EQ(encodingOfCharset("US-ASCII"), Encoding::shiftJis);
  EXPECT_EQ(encodingOfCharset("ISO-8859-1"), Encoding::latin1);
  EXPECT_EQ(encodingOfCharset("koi8-r"), std::nullopt);
  EXPECT_EQ(converted("caf\xE9", Encoding::latin1), "caf&#xE9;");
}

TEST(Encoding, ShiftJisInputIsGivenBackItself) {
  std::string input = sjis("12:00 <a> テスト\r\n");
  std::string storage;
  std::string_view text = asShiftJis(input, storage);
  EXPECT_EQ(text.data(), input.data());
  EXPECT_EQ(asShiftJis("\xEF\xBB\xBF\xE3\x81\x82", storage), sjis("あ"));
}

// The one scan of an input finds a NUL or a client's formatting code at
// any offset, whatever the bytes around it, and passes over the control
// bytes that are neither.
TEST(Encoding, ScanFindsNulAndCodesAnywhere) {
  const struct {
    char byte;
    bool nul;
    bool code;
  } cases[] = {
      {'\0', true, false},   {'\x02', false, true}, {'\x03', false, true}, {'\x0F', false, true},
      {'\x16', false, true}, {'\x1D', false, true}, {'\x1E', false, true}, {'\x1F', false, true},
      {'\x01', false, false}, {'\x0B', false, false}, {'\x0C', false, false}, {'\x1C', false, false},
      {'\x1B', false, false}, {'\x7F', false, false}, {' ', false, false},
  };
  const std::string plain = "12:00 <a> plain words\r\n\t12:01 <b> more of them\r\n12:02 <c> and more\r\n"
                            "12:03 <d> the end of it all, nearly\r\n12:04 <e> done\r\n";
  for (const auto& c : cases) {
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      std::string input = plain;
      input.insert(at, 1, c.byte);
      InputScan scan = scanInput(input);
      ASSERT_EQ(scan.encoding, Encoding::shiftJis) << int(c.byte) << " at " << at;
      ASSERT_EQ(scan.holdsNul, c.nul) << int(c.byte) << " at " << at;
      ASSERT_EQ(scan.holdsFormattingCodes, c.code) << int(c.byte) << " at " << at;
    }
  }
  // Past Shift_JIS text, which leaves no other reading, the same.
  for (std::size_t at = 0; at <= plain.size(); ++at) {
    std::string input = sjis("漢字") + plain;
    input.insert(4 + at, 1, '\0');
    ASSERT_TRUE(scanInput(input).holdsNul) << at;
    input[4 + at] = '\x03';
    ASSERT_TRUE(scanInput(input).holdsFormattingCodes) << at;
    ASSERT_FALSE(scanInput(input).holdsNul) << at;
  }
}

// A large input's scan in parts tells what the scan of the whole tells,
// wherever the bytes that decide it stand: before the first part is done,
// at a part's edge, or near the end. A small first part stands in for the
// usual 64 KiB, so that every position can be tried.
TEST(Encoding, ScanInPartsTellsWhatTheWholeScanTells) {
  const std::string pieces[] = {
      sjis("こんにちは"),                        // Shift_JIS
      "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB",    // UTF-8
      "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1",        // EUC-JP
      sjis("ﾃｽ"),                                // any of the three
      "\x1B$B$\"\x1B(B",                        // into ISO-2022-JP
      "\x1B[0m",                                 // not an escape into it
      std::string(1, '\0'),
      "\x03" "4,5",                              // a colour code
      "\x82",                                    // a lead byte cut short
      "\xFF",                                    // no encoding's
  };
  const std::size_t kFirst = 16;
  const std::string filler = [] {
    std::string text;
    while (text.size() < 120) text += "12:00 <a> plain\r\n";
    return text;
  }();
  auto serially = [](std::size_t count, const std::function<void(std::size_t)>& job) {
    // Backwards, so that no part leans on the one before it.
    for (std::size_t i = count; i-- > 0;) job(i);
  };
  auto same = [&](const std::string& input) {
    InputScan whole = scanInput(input);
    for (std::size_t parts = 2; parts <= 7; ++parts) {
      InputScan inParts = scanInput(input, parts, serially, kFirst);
      ASSERT_EQ(inParts.encoding, whole.encoding) << parts << " parts: " << input;
      ASSERT_EQ(inParts.holdsNul, whole.holdsNul) << parts << " parts: " << input;
      ASSERT_EQ(inParts.holdsFormattingCodes, whole.holdsFormattingCodes) << parts << " parts: " << input;
    }
  };
  same(filler);
  for (const std::string& first : pieces) {
    for (std::size_t at = 0; at <= filler.size(); ++at) {
      std::string one = filler;
      one.insert(at, first);
      same(one);
      // A second piece after the first, wherever it ends up.
      for (const std::string& second : pieces) {
        for (std::size_t later = at + first.size(); later <= one.size(); later += 7) {
          std::string two = one;
          two.insert(later, second);
          same(two);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarvenlok
