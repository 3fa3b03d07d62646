// Free text to HTML: "<" and ">" escaped, the allowed tags passed in their
// own case, http:// and ftp:// links up to their stop byte, escaped inside.

#include <gtest/gtest.h>

#include <string>

#include "text/escape.h"
#include "text/inline_markup.h"
#include "support.h"

namespace tarvenlok {
namespace {

using test::sjis;

std::string markup(std::string_view line) {
  OutputText out;
  appendInlineMarkup(line, out);
  return out.take();
}

struct MarkupCase {
  std::string line;
  std::string html;
};

TEST(InlineMarkup, Tags) {
  const MarkupCase cases[] = {
      {"", ""},
      {"plain & \"quoted\" &lt;", "plain & \"quoted\" &lt;"},
      {"a<b>c</b>d", "a<b>c</b>d"},
      {"<B>x</Strong>", "<B>x</Strong>"},
      {"<STRIKE>s</sTrIkE><SuB><sup></sup></SUB>", "<STRIKE>s</sTrIkE><SuB><sup></sup></SUB>"},
      {"<strong><em><big><small><i><s><u>", "<strong><em><big><small><i><s><u>"},
      {"</em></big></small></i></s></u>", "</em></big></small></i></s></u>"},
      {"<b >", "&lt;b &gt;"},
      {"<br>", "&lt;br&gt;"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<", "&lt;"},
      {">", "&gt;"},
      {"x<b", "x&lt;b"},
      {"</strong", "&lt;/strong"},
      {"a > b", "a &gt; b"},
      {"<<b>>", "&lt;<b>&gt;"},
      {"<bb>", "&lt;bb&gt;"},
      {"<s >", "&lt;s &gt;"},
      {"<>", "&lt;&gt;"},
      {"<strikes>", "&lt;strikes&gt;"},
      {"<strike", "&lt;strike"},
      {"<u><b>>", "<u><b>&gt;"},
      // Only A to Z are lower-cased: a full-width letter never makes a tag.
      {sjis("<ｂ>"), "&lt;" + sjis("ｂ") + "&gt;"},
      {sjis("太<b>郎</b>"), sjis("太<b>郎</b>")},
  };
  for (const MarkupCase& c : cases) {
    EXPECT_EQ(markup(c.line), c.html) << c.line;
  }
}

std::string link(std::string_view text) {
  return "<a href=\"" + std::string(text) + "\">" + std::string(text) + "</a>";
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
std::string linked(std::string_view before, std::string_view target, std::string_view after = "") {
  std::string html(before);
  html += link(target);
  html += after;
  return html;
}

TEST(InlineMarkup, Links) {
  const MarkupCase cases[] = {
      {"see http://x/y, then", linked("see ", "http://x/y", ", then")},
      {"http://a b", link("http://a") + " b"},
      {"http://a\rb", link("http://a") + "\rb"},
      {"http://a,b", link("http://a") + ",b"},
      {"http://a\tb", link("http://a") + "\tb"},
      {"http://a\x82z", link("http://a") + "\x82z"},
      {"http://a\xC5z", link("http://a") + "\xC5z"},
      {"http://a\nb", link("http://a\nb")},  // a line feed does not stop it
      {"ftp://host/f", link("ftp://host/f")},
      {sjis("http://aで"), link("http://a") + sjis("で")},
      {sjis("http://aへ"), link("http://a") + sjis("へ")},
      {sjis("http://a。b c"), link(sjis("http://a。b")) + " c"},
      // 0x82 and 0xC5 as the second byte of a kanji stop nothing; where
      // they begin a character they stop the link.
      {sjis("http://ja.wikipedia.org/wiki/高円寺 x"), link(sjis("http://ja.wikipedia.org/wiki/高円寺")) + " x"},
      {sjis("http://x/最新で"), link(sjis("http://x/最新")) + sjis("で")},
      {sjis("http://x/高で"), link(sjis("http://x/高")) + sjis("で")},
      {sjis("http://x/ﾅ"), link("http://x/") + sjis("ﾅ")},
      {sjis("http://x/ｱﾅ"), link(sjis("http://x/ｱ")) + sjis("ﾅ")},
      {"http://x/\x8D", link("http://x/\x8D")},
      {"http://x/\x8D b", link("http://x/\x8D") + " b"},
      {"(http://x)", linked("(", "http://x)")},
      {"sftp://x", linked("s", "ftp://x")},
      {"HTTP://x", "HTTP://x"},
      {"https://x", "https://x"},
      {"Ftp://x", "Ftp://x"},
      {"http:/x", "http:/x"},
      {"http://", link("http://")},
      {"end http://x/y", linked("end ", "http://x/y")},
      {"http://a http://b", link("http://a") + " " + link("http://b")},
      {"http://a<b>", "<a href=\"http://a&lt;b&gt;\">http://a&lt;b&gt;</a>"},
      {"<http://x>", "&lt;<a href=\"http://x&gt;\">http://x&gt;</a>"},
      {"<b>http://x</b>", "<b><a href=\"http://x&lt;/b&gt;\">http://x&lt;/b&gt;</a>"},
      {">ftp://x", linked("&gt;", "ftp://x")},
      {"http://a,http://b", linked(linked("", "http://a", ","), "http://b")},
      {"xhttp://y", linked("x", "http://y")},
      {"hhttp://y", linked("h", "http://y")},
      {"httftp://y", linked("htt", "ftp://y")},
      {"a:b ::http:http://x", linked("a:b ::http:", "http://x")},
      {"ftp:/ftp://x", linked("ftp:/", "ftp://x")},
      // Byte-wise: the trail byte "h" of "栄" (0x89 0x68) begins a link.
      {sjis("栄ttp://x"), linked("\x89", "http://x")},
      {sjis("映tp://x"), linked("\x89", "ftp://x")},
      {"http://x/\"onmouseover=\"y&z",
       "<a href=\"http://x/&quot;onmouseover=&quot;y&z\">http://x/&quot;onmouseover=&quot;y&z</a>"},
  };
  for (const MarkupCase& c : cases) {
    EXPECT_EQ(markup(c.line), c.html) << c.line;
  }
}

// A link's ASCII bytes are passed in runs: its stop is found at any
// distance from its start, and a byte that begins a character is told from
// one that ends it however far on the pair lies.
TEST(InlineMarkup, LinkStopsAtAnyDistance) {
  const struct {
    std::string inLink;  // comes before the stop and stays in the link
    std::string stop;
  } ends[] = {
      {"", " b"},           {"", "\r\n"},  {"", ",b"},      {"", "\tb"},
      {"", sjis("で")},     {"", "\xC5"},   {sjis("高"), " x"}, {sjis("最新"), sjis("で")},
      {sjis("ｱ"), sjis("ﾅ")}, {sjis("。"), " c"},
  };
  for (std::size_t ascii = 0; ascii <= 40; ++ascii) {
    for (const auto& e : ends) {
      std::string target = "http://x/" + std::string(ascii, 'a') + e.inLink;
      EXPECT_EQ(markup(target + e.stop), link(target) + e.stop) << ascii << " " << e.stop;
    }
  }
}

TEST(InlineMarkup, LongLinksAndLinesStayWhole) {
  std::string target = "http://x/" + std::string(3000, 'a');
  EXPECT_EQ(markup(target + " b"), link(target) + " b");
  std::string line(5000, 'w');
  EXPECT_EQ(markup(line), line);
}

TEST(InlineMarkup, ManyAngleBracketsAndLinkStarts) {
  std::string line(100000, '<');
  std::string expected;
  for (std::size_t i = 0; i < line.size(); ++i) expected += "&lt;";
  EXPECT_EQ(markup(line), expected);

  std::string links;
  for (int i = 0; i < 20000; ++i) links += "http://";
  EXPECT_EQ(markup(links), link(links));
}

// A talk line's text and its line end are found in one scan: the same
// markup as for the line cut out first, and the line end a search finds,
// wherever the scan is bounded.
TEST(InlineMarkup, ToTheLineEndAsForTheLineCutOut) {
  const std::string texts[] = {
      "a<b>c\r\nnext",        "http://x\r\ny",       "a\rb\r\n",
      "<b\r\n>",              "ends without one",  "x\r",
      "ftp://a:b\r\n<i>\r\n", "12345678901234567<u>12345\r\n1234",
      "\r\n",                 "",
      "a long line that holds no markup at all\r\nnext",
      "888888888888888888<b>8\r\n8", "x8888888888888888888888888888888"};
  for (const std::string& text : texts) {
    for (std::size_t bound = 0; bound <= text.size(); ++bound) {
      const char* searchEnd = text.data() + bound;
      std::string_view within(text.data(), bound);
      std::size_t lineEnd = within.find("\r\n");
      OutputText out;
      const char* found = appendInlineMarkupToLineEnd(text.data(), searchEnd, out);
      EXPECT_EQ(found == nullptr ? std::string_view::npos
                                 : static_cast<std::size_t>(found - text.data()),
                lineEnd)
          << text << " " << bound;
      EXPECT_EQ(out.text(), markup(within.substr(0, lineEnd))) << text << " " << bound;
    }
  }
}

// Lines rendered in one scan come out as each line alone does, whatever
// follows a line end and wherever the scan is bounded; the scan stops at the
// line end where it is told to.
TEST(InlineMarkup, LinesInOneScanAsEachLineAlone) {
  const std::string texts[] = {
      "a<b>c\r\nhttp://x\r\n\r\n<b\r\n>\r\nx\ry 8:8\r\n",
      "one line without an end",
      "\r\n\r\n\r\n",
      "a long first line that holds no markup\r\n<u>second</u> ftp://a:b\r\nthird",
  };
  for (const std::string& text : texts) {
    for (std::size_t bound = 0; bound <= text.size(); ++bound) {
      for (int stopAfter : {1, 2, 100}) {
        const char* searchEnd = text.data() + bound;
        // One line after another, each with its own scan.
        OutputText each;
        const char* expectedStop = nullptr;
        const char* line = text.data();
        for (int ends = 0;;) {
          const char* lineEnd = appendInlineMarkupToLineEnd(line, searchEnd, each);
          if (lineEnd == nullptr) break;
          each.append("|");
          if (++ends == stopAfter) {
            expectedStop = lineEnd;
            break;
          }
          line = lineEnd + 2;
        }
        OutputText lines;
        int ends = 0;
        const char* stop = appendInlineMarkupLines(text.data(), searchEnd, lines, "|",
                                                   [&](const char* lineEnd) -> const char* {
                                                     return ++ends == stopAfter ? nullptr : lineEnd + 2;
                                                   });
        EXPECT_EQ(stop, expectedStop) << text << " " << bound << " " << stopAfter;
        EXPECT_EQ(lines.text(), each.text()) << text << " " << bound << " " << stopAfter;
      }
    }
  }
}

// Values (a nickname, a subject, an address) are escaped whatever their
// size and wherever their escaped byte stands, and no byte beside the value
// is taken for its own.
TEST(InlineMarkup, ValuesEscapedAtEverySizeAndPlace) {
  for (std::size_t size = 0; size <= 80; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      for (char special : {'<', '>', '"'}) {
        std::string buffer = "\"" + std::string(size, 'a') + "<";
        if (at < size) buffer[1 + at] = special;
        const std::string_view value = std::string_view(buffer).substr(1, size);
        std::string expected;
        for (char c : value) {
          expected += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
        }
        OutputText out;
        appendEscaped(out, value);
        ASSERT_EQ(out.take(), expected) << size << " " << at;
      }
    }
  }
}

TEST(InlineMarkup, AppendsAfterWhatIsThere) {
  OutputText out;
  out.append("head|");
  appendInlineMarkup("a<b", out);
  EXPECT_EQ(out.text(), "head|a&lt;b");
}

}  // namespace
}  // namespace tarvenlok
