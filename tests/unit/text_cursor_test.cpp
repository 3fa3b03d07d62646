// The cursor that the walks share: it never reads past the text, a skip
// that finds nothing makes it null or leaves it, as the skip's name says,
// and its remembered searches give the same answers as fresh ones wherever
// the walk has got to.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text/byte_scan.h"
#include "text/text_cursor.h"

namespace tarvenlok {
namespace {

TEST(TextCursor, SkipPastOrNullPastLastLineEndLeavesEmptyRestThenNull) {
  std::string text = "a\r\nb\r\n";
  Delimiter lineEnd("\r\n");
  TextCursor cursor(text);
  cursor.skipPastOrNull(lineEnd);
  EXPECT_EQ(cursor.position(), text.data() + 3);
  cursor.skipPastOrNull(lineEnd);
  ASSERT_FALSE(cursor.isNull());
  EXPECT_TRUE(cursor.atEnd());
  cursor.skipPastOrNull(lineEnd);
  EXPECT_TRUE(cursor.isNull());
}

TEST(TextCursor, CopyUntil) {
  std::string text = "name <addr>\r\nrest";
  Delimiter open(" <");
  Delimiter missing("@@");
  Delimiter name("name");
  TextCursor cursor(text);

  std::string destination = "kept:";
  cursor.copyUntil(destination, open, 263);
  EXPECT_EQ(destination, "kept:name");
  EXPECT_EQ(cursor.position(), text.data());  // does not move

  destination.clear();
  cursor.copyUntil(destination, name, 263);  // delimiter right at the cursor
  EXPECT_EQ(destination, "");

  destination.clear();
  cursor.copyUntil(destination, missing, 1000);  // none: the whole rest
  EXPECT_EQ(destination, text);
}

TEST(TextCursor, RunOnCopiesAreCappedButLinesKeptWhole) {
  // A Delimiter remembers its searches in one text: each text gets its own.
  auto copy = [](const std::string& text) {
    Delimiter close("> ");
    std::string destination;
    TextCursor(text).copyUntil(destination, close, 263);
    return destination;
  };
  std::string longLine(5000, 'x');
  // Its delimiter is on its own line.
  EXPECT_EQ(copy(longLine + "> rest"), longLine);
  std::string runOn = longLine + "\r\nnext> ";
  EXPECT_EQ(copy(runOn), runOn.substr(0, 263));
  // Short run-on values stay whole.
  EXPECT_EQ(copy("ab\r\ncd> "), "ab\r\ncd");
}

TEST(TextCursor, NeverReadsPastTheEnd) {
  std::string text = "From";
  TextCursor cursor(text);
  EXPECT_FALSE(cursor.beginsWith("From "));
  EXPECT_TRUE(cursor.beginsWith("From"));
  EXPECT_EQ(cursor.peek(3), 'm');
  EXPECT_EQ(cursor.peek(4), -1);
  cursor.advance(10);
  EXPECT_TRUE(cursor.atEnd());
  EXPECT_FALSE(cursor.beginsWith("F"));

  TextCursor empty{std::string_view()};
  EXPECT_TRUE(empty.atEnd());
  EXPECT_EQ(empty.peek(0), -1);
}

TEST(TextCursor, HighBytesPeekAsUnsigned) {
  TextCursor cursor("\x81\x84");
  EXPECT_EQ(cursor.peek(0), 0x81);
  EXPECT_EQ(cursor.peek(1), 0x84);
}

// One Delimiter reused as the cursor moves must give what a fresh search
// from each position gives.
TEST(TextCursor, RememberedSearchesMatchFreshOnes) {
  std::string text = "ab)\r\n(x)\r\n((y))\r\nz)\r";
  Delimiter close(")\r\n");
  TextCursor cursor(text);
  for (std::size_t at = 0; at <= text.size(); ++at) {
    cursor.moveTo(text.data() + at);
    Delimiter fresh(")\r\n");
    EXPECT_EQ(cursor.find(close), cursor.find(fresh)) << at;
  }
}

// The same over many small texts, with the walk's own moves: forward jumps,
// skips, and searches for several delimiters that share bytes.
TEST(TextCursor, RememberedSearchesMatchFreshOnesOnRandomWalks) {
  std::mt19937 random(20021);
  const char alphabet[] = {'(', ')', '\r', '\n', '>', ' ', 'a'};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = static_cast<int>(random() % 40); i > 0; --i) text += alphabet[random() % 7];
    Delimiter remembered[] = {Delimiter(")\r\n"), Delimiter("\r\n"), Delimiter("> "),
                              Delimiter("(")};
    TextCursor cursor(text);
    while (!cursor.isNull()) {
      Delimiter& delimiter = remembered[random() % 4];
      Delimiter fresh(delimiter.text());
      ASSERT_EQ(cursor.find(delimiter), cursor.find(fresh)) << round;
      ASSERT_EQ(cursor.until(delimiter), cursor.until(fresh)) << round;
      if (cursor.atEnd()) break;
      switch (random() % 3) {
        case 0: cursor.advance(random() % 4); break;
        case 1: cursor.skipPastOrNull(delimiter); break;
        default: cursor.tryAdvancePast(delimiter); break;
      }
    }
  }
}

// The searches go sixteen bytes at a time where they can and byte by byte
// near the end: from every start, over every length, they find what a plain
// find finds, whichever of the paths this build has.
TEST(TextCursor, SearchesFindWhatAPlainFindFinds) {
  std::mt19937 random(1811);
  const char alphabet[] = {'\r', '\n', 'F', 'r', 'o', 'm', ' ', '<', '>', '"',
                           ':',  'x',  '8', ',', '\t', '\x82', 'c', 'C'};
  const std::string_view needles[] = {"\r\n", "\r\nFrom ", "> ", "(", ")\r\n"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = static_cast<int>(random() % 70); i > 0; --i) text += alphabet[random() % sizeof alphabet];
    for (std::size_t from = 0; from <= text.size(); ++from) {
      std::string_view rest = std::string_view(text).substr(from);
      for (std::string_view needle : needles) {
        const char* found = search(rest.data(), rest.data() + rest.size(), needle);
        std::size_t expected = rest.find(needle);
        ASSERT_EQ(found == nullptr ? std::string_view::npos
                                   : static_cast<std::size_t>(found - rest.data()),
                  expected)
            << round << " " << from;
      }
      const char* any = findAnyOf(rest.data(), rest.data() + rest.size(), '<', '>', '"');
      ASSERT_EQ(static_cast<std::size_t>(any - rest.data()),
                std::min(rest.find_first_of("<>\""), rest.size()));
      const char* end = rest.data() + rest.size();
      // An '8' the markup scan stops at is passed by its caller.
      for (const char* markup = rest.data();; ++markup) {
        markup = findMarkupByte<true>(markup, end);
        if (markup == end || *markup != '8') {
          ASSERT_EQ(static_cast<std::size_t>(markup - rest.data()),
                    std::min(rest.find_first_of("<>:\r"), rest.size()));
          break;
        }
      }
      for (const char* markup = rest.data();; ++markup) {
        markup = findMarkupByte<false>(markup, end);
        if (markup == end || *markup != '8') {
          ASSERT_EQ(static_cast<std::size_t>(markup - rest.data()),
                    std::min(rest.find_first_of("<>:"), rest.size()));
          break;
        }
      }
      any = findAnyOfOrHigh(rest.data(), end, ' ', '\r', ',', '\t');
      ASSERT_EQ(static_cast<std::size_t>(any - rest.data()),
                std::min(rest.find_first_of(" \r,\t\x82"), rest.size()));
      std::size_t lineStart = std::string_view::npos;
      for (std::size_t at = 0; at + 1 < rest.size() && lineStart == std::string_view::npos; ++at) {
        if (rest[at] == '\n' && (rest[at + 1] == 'c' || rest[at + 1] == 'C')) lineStart = at;
      }
      const char* lineFeed = findLineFeedBefore(rest.data(), end, 'c');
      ASSERT_EQ(lineFeed == nullptr ? std::string_view::npos
                                    : static_cast<std::size_t>(lineFeed - rest.data()),
                lineStart);
      std::size_t messageOrEmptyLine = std::string_view::npos;
      for (std::size_t at = 0; at + 2 < rest.size(); ++at) {
        if (rest[at] == '\r' && rest[at + 1] == '\n' && (rest[at + 2] == '\r' || rest[at + 2] == 'F')) {
          messageOrEmptyLine = at;
          break;
        }
      }
      const char* lineEnd = findLineEndBefore(rest.data(), end, '\r', 'F');
      ASSERT_EQ(lineEnd == nullptr ? std::string_view::npos
                                   : static_cast<std::size_t>(lineEnd - rest.data()),
                messageOrEmptyLine);
      std::vector<std::size_t> fieldsOrStops;
      for (std::size_t at = 0; at + 1 < rest.size(); ++at) {
        const char next = rest[at + 1];
        if ((rest[at] == ':' && next == ' ') ||
            (rest[at] == '\n' && (next == '\r' || next == 'F' || next == 'c' || next == 'C'))) {
          fieldsOrStops.push_back(at);
        }
      }
      // Every one in order, then only as far as the visit asks.
      std::vector<std::size_t> visited;
      const char* stopped =
          findEachPairOrLineStart(rest.data(), end, ':', ' ', '\r', 'F', 'c', [&](const char* at) {
            visited.push_back(static_cast<std::size_t>(at - rest.data()));
            return false;
          });
      ASSERT_EQ(visited, fieldsOrStops);
      ASSERT_EQ(stopped, nullptr);
      if (fieldsOrStops.size() >= 2) {
        stopped = findEachPairOrLineStart(rest.data(), end, ':', ' ', '\r', 'F', 'c', [&](const char* at) {
          return at - rest.data() >= static_cast<std::ptrdiff_t>(fieldsOrStops[1]);
        });
        ASSERT_EQ(stopped, rest.data() + fieldsOrStops[1]);
      }
      // Near or not at all, never another.
      const char* near = findPairNear(rest.data(), end, '>', ' ');
      if (near != nullptr) {
        ASSERT_EQ(static_cast<std::size_t>(near - rest.data()), rest.find("> "));
        ASSERT_LT(near - rest.data(), 16);
      }
    }
  }
}

TEST(TextCursor, TryAdvancePastLeavesCursorWhenMissing) {
  std::string text = "a (b";
  Delimiter open("(");
  Delimiter close(")");
  TextCursor cursor(text);
  EXPECT_TRUE(cursor.tryAdvancePast(open));
  EXPECT_EQ(cursor.position(), text.data() + 3);
  EXPECT_FALSE(cursor.tryAdvancePast(close));
  EXPECT_EQ(cursor.position(), text.data() + 3);
}

}  // namespace
}  // namespace tarvenlok
