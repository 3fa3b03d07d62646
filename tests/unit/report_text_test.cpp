// Paths in report lines: control bytes made visible, everything else as
// the file system stores it.

#include <gtest/gtest.h>

#include <string>

#include "text/report_text.h"

namespace tarvenlok {
namespace {

TEST(ReportText, ControlBytesAreVisibleEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"logs/a.txt", "logs/a.txt"},
      {"a\nb.txt", "a\\nb.txt"},
      {"\r\t", "\\r\\t"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {" ~", " ~"},
      // A backslash is a byte of the path like any other.
      {"a\\nb", "a\\nb"},
      // UTF-8 and Shift_JIS bytes pass as they are, trail bytes included.
      {"\xe3\x83\xad\xe3\x82\xb0/\x83\\.txt", "\xe3\x83\xad\xe3\x82\xb0/\x83\\.txt"},
      {"\x80\xff", "\x80\xff"},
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
