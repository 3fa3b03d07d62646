// A large log rendered in ranges on several threads gives the page of one
// walk, byte for byte, wherever the ranges begin: values that run on across
// a range's end, lines whose delimiter lies a range or more ahead, or never
// comes, and pages held back by the bound on a range's output.

#include <gtest/gtest.h>

#include <string>

#include "render/page.h"
#include "render/ranges.h"
#include "support.h"

namespace tarvenlok {
namespace {

using test::crlf;
using test::sjis;

std::string pageWith(std::string_view input, const SpeakerDirectory& speakers, int threads,
                     std::size_t rangeSize, std::size_t rangePiece = 0, Crew* crew = nullptr) {
  test::CollectingSink sink;
  RenderOptions options;
  options.threads = threads;
  options.rangeSize = rangeSize;
  options.rangePiece = rangePiece;
  options.crew = crew;
  options.pieceSize = 64;
  renderPage("ranges.txt", input, speakers, sink, options);
  return sink.page;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(Ranges, GiveThePageOfOneWalk) {
  SpeakerDirectory speakers = test::directoryOf("taro " + sjis("太郎") + " 1\r\nhana hana 2\r\n");
  const std::string opening = crlf({"10:00 <taro> a", "10:01 <hana> b", "10:02 >taro< c"});
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"talk and notices",
       repeated(crlf({"10:03 <taro> " + sjis("こんにちは") + " http://x.jp/a <b>b</b>",
                      "10:04 *** hana has joined #ch", "10:05 *** taro is now known as taro_",
                      "10:06 *** hana has left #ch (bye)", "10:07 *** New topic on #ch by taro: t",
                      "Day changed", "10:08 -NickServ- x"}),
                40)},
      {"nicknames that run on over lines",
       repeated(crlf({"10:03 <taro no close", "more words", "10:04 x> closes here",
                      "10:05 <hana> y"}),
                30)},
      {"departures whose reason opens lines later",
       repeated(crlf({"10:03 *** taro has left #ch", "10:04 <hana> z", "10:05 (reason) here)",
                      "10:06 <hana> w", "10:07 *** hana has left #ch (Ping timeout"}),
                30)},
      {"a reason that closes only at the very end",
       repeated(crlf({"10:03 *** taro has left #ch (never closed"}), 200) + "end)\r\n"},
      {"reasons that never close",
       repeated(crlf({"10:03 *** taro has left #ch (never closed"}), 200)},
      {"topics whose setter stands lines later",
       repeated(crlf({"10:03 *** New topic on #ch", "10:04 <hana> q", "by taro: late"}), 40)},
      {"no line end at the end", repeated(crlf({"10:03 <taro> a"}), 50) + "10:09 <hana> last"},
  };
  for (const auto& c : cases) {
    std::string input = opening + c.body;
    std::string expected = pageWith(input, speakers, 1, 1 << 20);
    ASSERT_FALSE(expected.empty()) << c.name;
    for (int threads : {2, 3, 8}) {
      for (std::size_t rangeSize : {1u, 7u, 40u, 333u, 4096u}) {
        EXPECT_EQ(pageWith(input, speakers, threads, rangeSize), expected)
            << c.name << ", " << threads << " threads, ranges of " << rangeSize;
      }
    }
  }
}

// Pages many times their ranges' size go in pieces, within a bound on what
// all ranges hold at once: ranges wait for room, the one the join waits for
// goes on as the join writes its pieces, and every way gives the one walk's
// page.
TEST(Ranges, PagesManyTimesTheirSizeGoInPiecesWithinABound) {
  SpeakerDirectory speakers = test::directoryOf("taro T 1\r\n");
  std::string block;
  for (int i = 0; i < 20; ++i) block += "10:00 *** taro has left #ch (\r\n";
  block += "10:01 *** taro has left #ch (x)\r\n10:02 <taro> " + sjis("こんにちは") + "\r\n";
  const std::string input = repeated(block, 40);
  const std::string expected = pageWith(input, speakers, 1, 1 << 20);
  ASSERT_GT(expected.size(), 8 * input.size());
  for (int threads : {2, 4, 8}) {
    for (std::size_t rangeSize : {64u, 700u, 4096u}) {
      for (std::size_t piece : {1u, 200u, 5000u}) {
        EXPECT_EQ(pageWith(input, speakers, threads, rangeSize, piece), expected)
            << threads << " threads, ranges of " << rangeSize << ", pieces of " << piece;
      }
    }
  }
}

// One crew renders one input after another, growing where an input wants
// more threads than it has, each input starting while the workers of the
// one before may still be winding down, in the buffers (of other sizes,
// holding that input's bytes) that it kept: every page is the one walk's,
// chat and mail, wherever the ranges begin.
TEST(Ranges, OneCrewRendersInputAfterInput) {
  SpeakerDirectory speakers = test::directoryOf("taro T 1\r\n");
  const std::string chat = repeated(
      crlf({"10:00 <taro> a http://x.jp/a", "10:01 *** taro has left #ch (", "10:02 <taro> b)"}), 60);
  const std::string mail = repeated(
      "From a Sat Mar  2 10:00:00 2002\r\nFrom: a\r\nSubject: s\r\n\r\n> q\r\nbody\r\n", 40);
  const std::string chatPage = pageWith(chat, speakers, 1, 1 << 20);
  const std::string mailPage = pageWith(mail, speakers, 1, 1 << 20);
  ASSERT_FALSE(chatPage.empty());
  ASSERT_FALSE(mailPage.empty());
  Crew crew(0);
  const struct {
    int threads;
    std::size_t rangeSize;
  } turns[] = {{2, 100}, {8, 40}, {3, 7}, {8, 333}, {2, 1}};
  for (const auto& turn : turns) {
    EXPECT_EQ(pageWith(chat, speakers, turn.threads, turn.rangeSize, 0, &crew), chatPage)
        << "chat, " << turn.threads << " threads, ranges of " << turn.rangeSize;
    EXPECT_EQ(pageWith(mail, speakers, turn.threads, turn.rangeSize, 200, &crew), mailPage)
        << "mail, " << turn.threads << " threads, ranges of " << turn.rangeSize;
  }
  EXPECT_LE(crew.size(), 8u);
}

std::string message(const std::string& from, const std::string& body) {
  return "From " + from + " Sat Mar  2 10:00:00 2002\r\nFrom: " + from +
         " <" + from + "@example.jp>\r\nSubject: s\r\nDate: Sat, 2 Mar 2002 10:00:00 +0900\r\n"
         "Content-Transfer-Encoding: 7bit\r\n" + body;
}

TEST(Ranges, GiveTheMailPageOfOneWalk) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"quotes carried from one message into the next",
       repeated(message("a", crlf({"> quoted", "> last line quoted"})) +
                    message("b", crlf({"> still quoted", "plain", "> open again"})) +
                    message("c", crlf({"plain", sjis("＞引用")})),
                20)},
      {"body lines that begin \"From \" with and without a header after them",
       repeated(message("a", crlf({"From the minutes:", "> q", "From here on"})) +
                    "From b\r\nSubject: no sender line\r\n\r\nbody\r\n" +
                    message("c", crlf({"text"})),
                20)},
      {"headers without their end line, and with an empty line",
       repeated("From a\r\nFrom: a\r\nDate: d -0800\r\nSubject: s\r\n\r\n> q\r\nbody\r\n"
                "From b\r\nFrom: b\r\nSubject: t\r\n",
                20)},
      {"a quote held open across a message without a body",
       repeated(message("a", crlf({"plain", "> open at the end"})) +
                    "From b\r\nFrom: b\r\nSubject: no body\r\n" +
                    message("c", crlf({"plain closes it", "> and opens"})),
                20)},
      {"messages much larger than a range",
       message("a", repeated(crlf({"> a quoted line of a long message", "and a plain one"}), 200)) +
           message("b", repeated(crlf({"plain"}), 300))},
  };
  for (const auto& c : cases) {
    std::string expected = pageWith(c.input, SpeakerDirectory{}, 1, 1 << 20);
    ASSERT_FALSE(expected.empty()) << c.name;
    for (int threads : {2, 3, 8}) {
      for (std::size_t rangeSize : {1u, 7u, 40u, 333u, 4096u}) {
        EXPECT_EQ(pageWith(c.input, SpeakerDirectory{}, threads, rangeSize), expected)
            << c.name << ", " << threads << " threads, ranges of " << rangeSize;
      }
    }
  }
}

}  // namespace
}  // namespace tarvenlok
