// The names of pages' temporary files: each is read back as the page and
// process it was made for, and no other name is taken for one, since a run
// removes what it takes for a dead run's file.

#include <gtest/gtest.h>

#include <string>

#include "platform/temporary_names.h"

namespace tarvenlok::platform {
namespace {

struct MadeCase {
  const char* what;
  std::string folder;
  std::string page;
  std::size_t nameLimit;
  std::size_t pathLimit;
  std::string made;  // with "#" for the page name's hash
};

TEST(TemporaryNames, AreReadBackAsThePageAndProcessTheyWereMadeFor) {
  const std::string longPage = std::string(240, 'p') + ".htm";
  const MadeCase cases[] = {
      {"beside the page", "logs/", "x.htm", 255, std::string::npos,
       "logs/.x.htm.tarvenlok-4242-7.tmp"},
      {"in the current folder", "", "x.htm", 255, std::string::npos, ".x.htm.tarvenlok-4242-7.tmp"},
      {"a page named like a temporary file", "", "a.tarvenlok-1-2.tmp.htm", 255, std::string::npos,
       ".a.tarvenlok-1-2.tmp.htm.tarvenlok-4242-7.tmp"},
      {"a name too long for a folder", "logs/", longPage, 255, std::string::npos,
       "logs/.tarvenlok-#-4242-7.tmp"},
      {"a path too long", "logs/", "x.htm", 255, 30, "logs/.tarvenlok-#-4242-7.tmp"},
  };
  for (const MadeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string made = temporaryPathFor(c.folder, c.page, 4242, 7, c.nameLimit, c.pathLimit);
    std::string expected = c.made;
    if (std::size_t hash = expected.find('#'); hash != std::string::npos) {
      expected.replace(hash, 1, pageNameHash(c.page));
    }
    EXPECT_EQ(made, expected);

    TemporaryName read;
    ASSERT_TRUE(readTemporaryName(made.substr(c.folder.size()), read));
    EXPECT_EQ(read.process, 4242u);
    if (c.made.find('#') == std::string::npos) {
      EXPECT_EQ(read.pageName, c.page);
      EXPECT_EQ(read.pageHash, "");
    } else {
      EXPECT_EQ(read.pageName, "");
      EXPECT_EQ(read.pageHash, pageNameHash(c.page));
    }
  }
}

TEST(TemporaryNames, NoOtherNameIsTakenForOne) {
  const char* names[] = {
      "x.htm.tmp",
      ".x.htm.tmp",
      "x.htm.tarvenlok-1-2.tmp",         // no leading "."
      ".x.htm.tarvenlok-1-2.TMP",
      ".x.htm.tarvenlok-1-2.tmp~",
      ".x.htm.tarvenlok-01-2.tmp",       // numbers are written without leading zeros
      ".x.htm.tarvenlok-1-02.tmp",
      ".x.htm.tarvenlok--2.tmp",
      ".x.htm.tarvenlok-1-.tmp",
      ".x.htm.tarvenlok-+1-2.tmp",
      ".x.htm.tarvenlok-1.tmp",
      ".x.htm.tarvenlok-a-2.tmp",
      ".x.htm.tarvenlok-99999999999999999999999-2.tmp",
      ".x.htm-tarvenlok-1-2.tmp",
      "..tarvenlok-1-2.tmp",             // no page's name
      ".tarvenlok-1-2.tmp",
      ".tarvenlok-0123456789abcde-1-2.tmp",   // a hash is 16 digits
      ".tarvenlok-0123456789ABCDEF-1-2.tmp",
      ".tarvenlok-0123456789abcdef0-1-2.tmp",
  };
  for (const char* name : names) {
    TemporaryName read;
    EXPECT_FALSE(readTemporaryName(name, read)) << name;
  }
}

}  // namespace
}  // namespace tarvenlok::platform
