// Paths in report lines: control bytes, C1 controls, bytes that are no
// valid UTF-8 and backslashes made visible, everything else as the file
// system stores it.

#include <gtest/gtest.h>

#include <string>

#include "text/report_text.h"

namespace tarvenlok {
namespace {

TEST(ReportText, ControlsInvalidUtf8AndBackslashesAreVisibleEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"logs/a.txt", "logs/a.txt"},
      {"a\nb.txt", "a\\nb.txt"},
      {"\r\t", "\\r\\t"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {" ~", " ~"},
      // A backslash is escaped too, so that no two names print alike:
      // "a\\nb" is not "a\nb".
      {"a\\nb", "a\\\\nb"},
      {"\\", "\\\\"},
      // Whole UTF-8 passes as it is, up to U+10FFFF.
      {"\xe3\x83\xad\xe3\x82\xb0/\xc2\xa0\xf4\x8f\xbf\xbf", "\xe3\x83\xad\xe3\x82\xb0/\xc2\xa0\xf4\x8f\xbf\xbf"},
      // C1 controls in UTF-8 (U+0080 to U+009F; U+009B starts a terminal
      // command as ESC [ does) are escaped byte by byte.
      {"\xc2\x80\xc2\x9b" "2J\xc2\x9f", "\\xc2\\x80\\xc2\\x9b2J\\xc2\\x9f"},
      // Bytes that are no part of valid UTF-8: Shift_JIS, lone trail and
      // lead bytes, cut-short, overlong and surrogate forms, and beyond U+10FFFF.
      {"\x83\\.txt", "\\x83\\\\.txt"},
      {"\x80\xff\x9b", "\\x80\\xff\\x9b"},
      {"\xe3\x83", "\\xe3\\x83"},
      {"\xe3\x83x", "\\xe3\\x83x"},
      {"\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80\xf5", "\\xf4\\x90\\x80\\x80\\xf5"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(visible(text), shown) << shown;
  }
}

TEST(ReportText, AppendsAfterWhatIsThere) {
  std::string line = "tarvenlok: ";
  appendVisible(line, "x\ny");
  line += ": cannot be read";
  EXPECT_EQ(line, "tarvenlok: x\\ny: cannot be read");
}

}  // namespace
}  // namespace tarvenlok
