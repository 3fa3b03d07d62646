// Where a page is written: a name's "." and three last bytes give way to
// ".htm"; every other name keeps all of itself, and so does its folder.

#include <gtest/gtest.h>

#include <string>

#include "driver/page_path.h"

namespace tarvenlok {
namespace {

struct PageCase {
  std::string input;
  std::size_t nameStart;
  std::string page;
};

TEST(PagePath, Table) {
  const PageCase cases[] = {
      {"C:\\logs\\talk.txt", 8, "C:\\logs\\talk.htm"},
      {"/logs/0302.txt", 6, "/logs/0302.htm"},
      {"log.TXT", 0, "log.htm"},
      {"notes.log", 0, "notes.htm"},
      {"/x/.txt", 3, "/x/.htm"},
      // No "." and three bytes: the whole name stays.
      {"notes.text", 0, "notes.text.htm"},
      {"notes.html", 0, "notes.html.htm"},
      {"20260302", 0, "20260302.htm"},
      {"abcd", 0, "abcd.htm"},
      {"abc", 0, "abc.htm"},
      {"", 0, ".htm"},
      {"page.htm", 0, "page.htm"},  // the driver refuses to write it over its input
      // Shorter names than four bytes never reach back into the folder.
      {"logs/ab", 5, "logs/ab.htm"},
      {"a.b/c", 4, "a.b/c.htm"},
      {"lo.g/", 5, "lo.g/.htm"},
      // A Windows name whose last character's trail byte is "\\": the
      // driver, not this, knows where the name begins.
      {"D:\\a.\x83\\", 3, "D:\\a.\x83\\.htm"},
      {"D:\\x.b\x83\\", 3, "D:\\x.htm"},
  };
  for (const PageCase& c : cases) {
    EXPECT_EQ(pagePathFor(c.input, c.nameStart), c.page) << c.input;
  }
}

}  // namespace
}  // namespace tarvenlok
