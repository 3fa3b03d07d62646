// An archive's pure parts: anchor names, dates from log names, the script
// strings of the search data and what a rerun reads back of it, the index
// page, and the pages an archive run renders.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "archive/index_page.h"
#include "archive/log_date.h"
#include "archive/search_data.h"
#include "driver/command_line.h"
#include "render/page.h"
#include "support.h"

namespace tarvenlok {
namespace {

using test::crlf;
using test::sjis;

struct Collected final : PageSink {
  bool write(std::string_view bytes) override {
    text.append(bytes);
    ++writes;
    return true;
  }
  std::string text;
  int writes = 0;
};

TEST(AnchorNames, CountEqualsAndNeverRepeatAName) {
  AnchorNames names;
  auto take = [&](AnchorNames::Proposal proposal) {
    names.keep(proposal);
    return proposal.name;
  };
  EXPECT_EQ(take(names.forTime("10:01")), "t10:01");
  EXPECT_EQ(take(names.forTime("10:01")), "t10:01-2");
  EXPECT_EQ(take(names.forTime("10:02")), "t10:02");
  EXPECT_EQ(take(names.forTime("10:01")), "t10:01-3");
  // A proposal not kept (its line did not show) takes nothing.
  names.forTime("10:05");
  EXPECT_EQ(take(names.forTime("10:05")), "t10:05");
  EXPECT_EQ(take(names.forMessage("<a@b>", "x")), "ma_40b");
  EXPECT_EQ(take(names.forMessage("a_40b", "x")), "ma_5F40b");
  EXPECT_EQ(take(names.forMessage("", "Sun, 2 Mar")), "dSun_2C_202_20Mar");
  // A Message-ID that reads as a counted name does not take one given.
  EXPECT_EQ(take(names.forMessage("x", "")), "mx");
  EXPECT_EQ(take(names.forMessage("x-2", "")), "mx-2");
  EXPECT_EQ(take(names.forMessage("x", "")), "mx-3");
  EXPECT_EQ(take(names.forDay("2026-12-21")), "day2026-12-21");
}

// A renderer asks for each line's name in one proposal it keeps: the names
// are those of fresh proposals, also where one time's bytes spell another
// time's name token.
TEST(AnchorNames, AProposalAskedAgainNamesAsAFreshOne) {
  AnchorNames names;
  AnchorNames fresh;
  AnchorNames::Proposal reused;
  for (std::string_view time : {"10:01", "10:01", "a b", "a_20b", "a_20b", "a b", "10:01"}) {
    names.forTime(time, reused);
    AnchorNames::Proposal made = fresh.forTime(time);
    EXPECT_EQ(reused.name, made.name) << time;
    EXPECT_EQ(reused.base, made.base) << time;
    names.keep(reused);
    fresh.keep(made);
  }
  EXPECT_EQ(reused.name, "t10:01-3");
}

// Times of the usual form are counted by their digits until a time of
// another form comes: the names go on as if they had all been counted alike.
TEST(AnchorNames, ATimeOfAnotherFormTakesNoNameGivenBefore) {
  const std::vector<std::pair<std::vector<std::string_view>, std::vector<std::string_view>>> cases = {
      {{"10:01", "10:01", "10:01-2", "10:01", "10:02"},
       {"t10:01", "t10:01-2", "t10:01-2-2", "t10:01-3", "t10:02"}},
      {{"10:01", "10:01-3", "10:01", "10:01", "10:01"},
       {"t10:01", "t10:01-3", "t10:01-2", "t10:01-4", "t10:01-5"}},
      {{"09:59", "9:59", "09:59", "23:00", "99:99", "99:99"},
       {"t09:59", "t9:59", "t09:59-2", "t23:00", "t99:99", "t99:99-2"}},
  };
  for (const auto& [times, expected] : cases) {
    AnchorNames names;
    std::vector<std::string> kept;
    AnchorNames::Proposal reused;
    for (std::string_view time : times) {
      names.forTime(time, reused);
      names.keep(reused);
      kept.push_back(reused.name);
    }
    EXPECT_EQ(std::vector<std::string_view>(kept.begin(), kept.end()), expected) << times[1];
  }
}

TEST(AnchorNames, BytesOutsideANameTokenAreWrittenInHex) {
  std::string name;
  appendNameToken(name, "a b<\"" + sjis("表"));
  EXPECT_EQ(name, "a_20b_3C_22_95_5C");
}

struct DateCase {
  const char* name;
  std::vector<std::string> folders;
  std::string date;  // "" for none
};

TEST(LogDates, FromTheNameOrTheFoldersAboveIt) {
  const DateCase cases[] = {
      {"20261220", {}, "2026-12-20"},
      {"chat-20261220", {"x"}, "2026-12-20"},
      {"2026-12-20", {}, "2026-12-20"},
      {"2026_12_20.log", {}, "2026-12-20"},
      {"1220", {"2026"}, "2026-12-20"},
      {"1220", {"12", "2026"}, "2026-12-20"},
      {"12-20", {"2026"}, "2026-12-20"},
      {"1220", {}, ""},
      {"1232", {"2026"}, ""},
      {"20261332", {}, ""},
      {"0229", {"2025"}, ""},
      {"0229", {"2024"}, "2024-02-29"},
      {"202612201", {}, ""},  // nine digits are no date
      {"notes", {"2026"}, ""},
  };
  for (const DateCase& c : cases) {
    std::optional<LogDate> date = dateFromName(c.name, c.folders);
    EXPECT_EQ(date ? isoDate(*date) : "", c.date) << c.name;
  }
}

TEST(LogDates, OfAFileTime) {
  EXPECT_EQ(isoDate(dateOfFileTime(132223104000000000ULL)), "2020-01-01");  // 00:00 UTC
  EXPECT_EQ(isoDate(dateOfFileTime(132223104000000000ULL - 1)), "2019-12-31");
  EXPECT_EQ(isoDate(dateOfFileTime(116444736000000000ULL)), "1970-01-01");
}

TEST(ScriptStrings, TrailBytesStayAndNothingLeavesTheLiteral) {
  struct Case {
    std::string bytes;
    std::string literal;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\r\n\t", "\"\\u000D\\n\\u0009\""},
      {sjis("漢字"), "\"" + sjis("漢字") + "\""},
      // The trail byte 0x5C: an escape, so that no browser takes it for "\".
      {sjis("表ソ"), "\"\\u8868\\u30BD\""},
      // A first byte with no second one, before a quote and at the end.
      {"\x81\"", "\"\\uFFFD\\\"\""},
      {"a\x81", "\"a\\uFFFD\""},
      // A pair that names no character and ends in 0x5C.
      {"\x85\x5C\"", "\"\\uFFFD\\\"\""},
      // Half-width katakana are single bytes.
      {"\xB1\xB2", "\"\xB1\xB2\""},
      {"\x80\xFD", "\"\\uFFFD\\uFFFD\""},
  };
  for (const Case& c : cases) {
    std::string out;
    appendScriptString(out, c.bytes);
    EXPECT_EQ(out, c.literal);
  }
}

constexpr PairTable::Walk kWalks[] = {PairTable::Walk::kBits, PairTable::Walk::kFlags,
                                      PairTable::Walk::kFlagsWide};

// A page's tables quote the text they walk: a text that stands in a script
// string as it is is appended whole, any other written the long way, and
// both must be what appendScriptString writes. Where a byte is a trail byte
// follows from the runs of lead bytes before it, 64 bytes at a time.
TEST(ScriptStrings, TablesQuoteAsAScriptStringIsWritten) {
  std::vector<std::string> texts = {
      "", "plain", "a\"b", sjis("表ソ"), sjis("ンラ ") + "1", "\x82\xA0\x82\xE0\x80",
      "\x83\x93\x80", "\x81\x81\x81", "\x81\x81\x81 ", "\x81\x81\x81\x81 ", "\xB1\x81",
      "\x85\x40z", "a\n" + sjis("漢字") + "\nb\n"};
  for (std::size_t at : {15u, 16u, 63u, 64u, 127u}) {
    // A pair, a trail byte 0x80 and a lead byte last across 16 and 64.
    texts.push_back(std::string(at, 'a') + "\x88\x80" + "b");
    texts.push_back(std::string(at, '\x88') + " ");
    texts.push_back(std::string(at, '\x88') + "\xA0");
    texts.push_back(std::string(at, 'a') + "\x88");
    // A run of lead bytes across 64 from an odd place.
    texts.push_back("a" + std::string(at, '\x88') + "\x80");
    texts.push_back("a" + std::string(at, '\x88') + " ");
  }
  // And many of the bytes that matter, in every order.
  const std::string kinds = std::string("a \"\\\n\x7F\x80\xA0\xB1\x40\x5C\xFD", 13) + "\x81\x9F\xE0\xFC";
  std::uint32_t seed = 1;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    seed = seed * 1103515245u + 12345u;
    const std::size_t size = (seed >> 16) % 150;
    for (std::size_t k = 0; k < size; ++k) {
      seed = seed * 1103515245u + 12345u;
      text.push_back(kinds[(seed >> 16) % kinds.size()]);
    }
    texts.push_back(text);
  }
  // Each walk quotes with a look of its own (64 bytes at once or 16).
  for (PairTable::Walk walk : kWalks) {
    if (!PairTable::runs(walk)) continue;
    PairTable table(walk);
    for (const std::string& text : texts) {
      std::string expected;
      appendScriptString(expected, text);
      std::string quoted;
      table.addQuoted(quoted, text);
      ASSERT_EQ(quoted, expected) << testing::PrintToString(text);
      std::string inside = "\"";
      table.addInScriptString(inside, text);
      inside.push_back('"');
      ASSERT_EQ(inside, expected) << testing::PrintToString(text);
    }
  }
}

TEST(SearchData, ASummaryIsReadBackAsItWasWritten) {
  SearchData data;
  data.chatLine("t10:00", "10:00", sjis("太郎"), "hi");
  data.chatLine("t10:01", "10:01", "", "x has joined #ch");
  data.dayHeading("day2026-12-21", "2026-12-21");
  data.chatLine("t00:01", "00:01", sjis("太郎"), "yo");
  data.chatLine("t00:02", "00:02", "b\tc", "yo");
  data.chatLine("t00:02-2", "00:02", "", "again");
  data.chatLine("odd", "00:02", "", "named otherwise");
  LogSummary summary;
  summary.pageName = "1220.htm";
  summary.kind = "chat";
  summary.logTime = 132223104000000000ULL;
  summary.logSize = 1234;
  summary.date = "2026-12-20";
  summary.previous = "1219.htm";
  data.completeSummary(summary);
  EXPECT_EQ(summary.first, "10:00");
  EXPECT_EQ(summary.last, "00:02");
  EXPECT_EQ(summary.count, 6);
  ASSERT_EQ(summary.speakers.size(), 2u);
  EXPECT_EQ(summary.speakers[0], (std::pair<std::string, long>(sjis("太郎"), 2)));

  std::string text = data.fileText();
  EXPECT_TRUE(text.starts_with(kSearchDataMarker));
  // The summaries of a folder's logs stand in one file of the folder.
  LogSummary other = summary;
  other.pageName = "1221.htm";
  other.speakers.clear();
  other.pairs.clear();
  std::vector<LogSummary> read;
  ASSERT_TRUE(readSummaryFile(summaryFileText({summary, other}), read));
  summary.speakers[1].first = "b c";  // a tab cannot stand in a field
  EXPECT_FALSE(summary.pairs.empty());
  std::string table = summary.pairs;
  summary.pairs.clear();  // it stands in the folder's tables
  EXPECT_EQ(read, (std::vector<LogSummary>{summary, other}));
  EXPECT_EQ(readTables(tablesText({{"1220.htm", table}, {"a b.htm", ""}})),
            (std::vector<std::pair<std::string, std::string>>{{"1220.htm", table}, {"a%20b.htm", ""}}));
  EXPECT_TRUE(readTables("var mine = 1;").empty());
  // Anchors that follow from the times are left to the search page.
  EXPECT_NE(text.find("\"10:00\",\n0,\"hi\",\n\"10:01\",\n-1,\"x has joined #ch\",\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[\"day2026-12-21\",\"2026-12-21\"],"), std::string::npos);
  EXPECT_NE(text.find("\"00:02\",\n1,\"yo\",\n-1,\"again\",\n[\"odd\",-1,\"named otherwise\"],"),
            std::string::npos)
      << text;

  std::vector<LogSummary> none;
  EXPECT_FALSE(readSummaryFile("var mine = 1;", none));
  // A file cut short is not taken, nor a line that is no summary.
  std::string file = summaryFileText({summary});
  EXPECT_FALSE(readSummaryFile(file.substr(0, file.size() - 1), none));
  EXPECT_FALSE(readSummaryFile(std::string(kSummaryMarker) + "\r\n1220.htm\tchat\tx\r\n", none));
  // Written in pieces, the same file.
  Collected pieces;
  SearchData streamed(&pieces);
  SearchData whole;
  const std::string words(100, 'x');
  for (int i = 0; i < 25000; ++i) {
    std::string anchor = "t" + std::to_string(i);
    streamed.chatLine(anchor, std::to_string(i), "", words);
    whole.chatLine(anchor, std::to_string(i), "", words);
  }
  ASSERT_TRUE(streamed.finish());
  EXPECT_EQ(pieces.text, whole.fileText());
  EXPECT_GT(pieces.writes, 1);
}

// A thread makes the data of log after log in one room: what a page left
// there (its times' counts, its speakers, its characters) is no part of the
// next page's data.
TEST(SearchData, APageInARoomUsedBeforeIsAsInANewOne) {
  auto makePage = [](SearchData& data) {
    data.chatLine("t10:00", "10:00", "a", sjis("会議"));
    data.chatLine("t10:00-2", "10:00", "b", "hi");
    data.chatLine("t10:01", "10:01", "a", "yo");
  };
  auto summaryOf = [](const SearchData& data) {
    LogSummary summary;
    data.completeSummary(summary);
    return summary;
  };
  SearchData::Room room;
  Collected before;
  {
    SearchData first(&before, &room);
    first.chatLine("t10:00", "10:00", "c", sjis("ラーメン"));
    first.chatLine("t10:00-2", "10:00", "a", "x");
    first.mailMessage("m1", "2026-12-21", "a", "subject", sjis("表"));
    makePage(first);
    ASSERT_TRUE(first.finish());
  }
  Collected again;
  Collected anew;
  SearchData second(&again, &room);
  SearchData fresh(&anew);
  makePage(second);
  makePage(fresh);
  EXPECT_EQ(summaryOf(second), summaryOf(fresh));
  ASSERT_TRUE(second.finish());
  ASSERT_TRUE(fresh.finish());
  EXPECT_EQ(again.text, anew.text);
}

// Reads a kept table as the search page does: the pairs and bytes before
// the ".", the longer runs after it.
bool keptHas(std::string_view digits, std::uint32_t slot, std::uint32_t probes) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint32_t probe = 0; probe < probes; ++probe) {
    std::size_t at = PairTable::keptBit(slot, probe, digits.size() * 6);
    if (((kDigits.find(digits[at / 6]) >> (at % 6)) & 1) == 0) return false;
  }
  return true;
}
// Whether a table holds every byte and run of two to four of `bytes`, as
// the search page asks for a term's.
bool tableHolds(std::string_view text, std::string_view bytes) {
  const std::string_view pairs = text.substr(0, text.find('.'));
  const std::string_view triples = text.substr(text.find('.') + 1);
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!keptHas(pairs, PairTable::byteSlot(at(i)), PairTable::kPairProbes)) return false;
    if (i + 1 < bytes.size() &&
        !keptHas(pairs, PairTable::pairSlot(at(i), at(i + 1)), PairTable::kPairProbes)) {
      return false;
    }
    if (i + 2 < bytes.size() && !keptHas(triples, PairTable::tripleSlot(at(i), at(i + 1), at(i + 2)),
                                         PairTable::kLongerProbes)) {
      return false;
    }
    if (i + 3 < bytes.size() &&
        !keptHas(triples, PairTable::quadSlot(at(i), at(i + 1), at(i + 2), at(i + 3)),
                 PairTable::kLongerProbes)) {
      return false;
    }
  }
  return true;
}

// The table of a folder's file, "" for none.
std::string folderTableOf(const std::string& file) {
  std::string head = std::string(kFolderTablesMarker) + "\r\ntarvenlokFolderTables3(\"";
  if (!file.starts_with(head) || !file.ends_with("\");\r\n")) return "?";
  return file.substr(head.size(), file.size() - head.size() - 5);
}

// The search page hashes a query's bytes and runs as the program does; its
// own test (tests/browser) checks these same values.
TEST(PairTable, SlotsAreTheSearchPages) {
  EXPECT_EQ(PairTable::pairSlot(0x95, 0x5C), 38236u);
  EXPECT_EQ(PairTable::byteSlot('a'), 65633u);
  EXPECT_EQ(PairTable::tripleSlot('m', 'o', 'r'), 41894u);
  EXPECT_EQ(PairTable::quadSlot(0x89, 0xEF, 0x8B, 0x63), 335409u);
  EXPECT_EQ(PairTable::keptBit(0xABCDE, 2, 4098), 2639u);
}

// Tables of another version, ours still, are not read as tables: a rerun
// gives such pages none (read whatever the query) and makes the folder's
// table anew.
TEST(PairTable, TablesOfAnEarlierVersionAreNotRead) {
  const std::string earlier[] = {
      "// tarvenlok search tables 1\r\ntarvenlokTables([\n[\"a.htm\",\"AAAA.AAAA\"],\n0]);\r\n",
      "// tarvenlok search tables 2\r\ntarvenlokTables2([\n[\"a.htm\",\"AAAA.AAAA\"],\n0]);\r\n"};
  for (const std::string& tables : earlier) {
    EXPECT_TRUE(readTables(tables).empty()) << tables;
    EXPECT_TRUE(writtenByUs(tables, kTablesOwnMarker)) << tables;
  }
  const std::string earlierFolders[] = {
      "// tarvenlok folder tables 1\r\ntarvenlokFolderTables(\"AAAA.AAAA\");\r\n",
      "// tarvenlok folder tables 2\r\ntarvenlokFolderTables2(\"AAAA.AAAA\");\r\n"};
  for (const std::string& standing : earlierFolders) {
    FolderTable folder;
    bool makeAnew = false;
    std::string file = folder.text(standing, false, makeAnew);
    EXPECT_TRUE(makeAnew) << standing;
    EXPECT_EQ(folderTableOf(file), "") << standing;
  }
}

// A rerun reads a folder's summaries as views and parses a line whole only
// where the folder's index is made again: both must take the same files.
TEST(SearchData, StoredSummariesTakeWhatTheWholeReadingTakes) {
  LogSummary summary;
  summary.pageName = "1220.htm";
  summary.kind = "mail";
  summary.logTime = 132223104000000000ULL;
  summary.logSize = 1234;
  summary.date = "2026-12-20";
  summary.first = "2026-12-20 10:00";
  summary.count = 3;
  summary.next = "1221.htm";
  summary.speakers = {{"taro", 2}, {"hanako", 1}};
  LogSummary other = summary;
  other.pageName = "1221.htm";
  other.date.clear();
  other.previous = "1220.htm";
  other.next.clear();
  other.speakers.clear();
  std::string file = summaryFileText({summary, other});
  std::vector<StoredSummary> stored;
  ASSERT_TRUE(readStoredSummaries(file, stored));
  ASSERT_EQ(stored.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const LogSummary& whole = i == 0 ? summary : other;
    EXPECT_EQ(stored[i].line, summaryLine(whole));
    EXPECT_EQ(stored[i].pageName, whole.pageName);
    EXPECT_EQ(stored[i].kind, whole.kind);
    EXPECT_EQ(stored[i].date, whole.date);
    EXPECT_EQ(stored[i].previous, whole.previous);
    EXPECT_EQ(stored[i].next, whole.next);
    EXPECT_EQ(stored[i].logTime, whole.logTime);
    EXPECT_EQ(stored[i].logSize, whole.logSize);
    LogSummary parsed;
    ASSERT_TRUE(parseSummaryLine(stored[i].line, parsed));
    EXPECT_EQ(parsed, whole);
  }

  const std::string head = std::string(kSummaryMarker) + "\r\n";
  const std::string line = summaryLine(summary);
  const std::string cases[] = {
      "",
      head,
      head + line + "\r\n",
      head + line,                                       // cut short
      head + line + "\tsaburo\r\n",                     // a speaker without a count
      head + line + "\tsaburo\tmany\r\n",               // a count that is no number
      head + line + "\tsaburo\t-1\r\n",                 // read as the whole reading reads it
      head + "1220.htm\tchat\tx\t1\t\t\t\t1\t\t\r\n",  // a time that is no number
      head + "1220.htm\tchat\t1\t1\t\t\t\t1\t\r\n",     // a field short
      "// tarvenlok summaries 2\r\n" + line + "\r\n",
  };
  for (const std::string& text : cases) {
    std::vector<LogSummary> whole;
    std::vector<StoredSummary> views;
    bool taken = readSummaryFile(text, whole);
    EXPECT_EQ(readStoredSummaries(text, views), taken) << text;
    if (taken) {
      EXPECT_EQ(views.size(), whole.size()) << text;
    } else {
      EXPECT_TRUE(views.empty()) << text;
    }
  }
}

TEST(PairTable, HoldsEveryByteAndRunOfTheText) {
  PairTable table;
  // "表示" (the first with trail byte 0x5C), half-width "ｱ", an ASCII pair,
  // a pair that may name no character ("\x85\x40": 0xFFFD, then "@"), and a
  // lone lead byte; then a text of one byte.
  const std::string text = sjis("表示") + "\xB1" "ab" "\x85\x40" "z\x81";
  table.add(text);
  table.add("q");
  std::string kept = table.text();
  EXPECT_LT(kept.size(), 64u) << "small tables for so few";
  EXPECT_TRUE(tableHolds(kept, text));
  // What the browser reads of it, in the bytes the search page asks for.
  for (std::string_view term : {"\x95\x5C", "\x8E\xA6\xB1", "ab", "@z", "z", "q", "\xB1"}) {
    EXPECT_TRUE(tableHolds(kept, term)) << term;
  }
  // No pair across two texts.
  EXPECT_FALSE(tableHolds(kept, "\x81q"));

  // The tables grow with what they hold and keep it all.
  PairTable large;
  std::string many;
  for (std::uint32_t lead = 0x88; lead <= 0x9F; ++lead) {
    for (std::uint32_t trail = 0x40; trail <= 0xFC; trail += 3) {
      if (trail == 0x7F) continue;
      many.push_back(static_cast<char>(lead));
      many.push_back(static_cast<char>(trail));
    }
  }
  large.add(many);
  std::string grown = large.text();
  EXPECT_GT(grown.size(), kept.size());
  for (std::size_t i = 0; i + 3 < many.size(); ++i) {
    ASSERT_TRUE(tableHolds(grown, std::string_view(many).substr(i, 4))) << i;
  }
  // About six bits kept for each pair and byte, four for each longer run.
  std::string wide;
  for (std::uint32_t lead = 0x88; lead <= 0x9F; ++lead) {
    for (std::uint32_t trail = 0x80; trail <= 0xFC; ++trail) {
      wide.push_back(static_cast<char>(lead));
      wide.push_back(static_cast<char>(trail));
    }
  }
  PairTable wideTable;
  wideTable.add(wide);
  std::string wideText = wideTable.text();
  std::set<std::string> distinctPairs;
  std::set<std::string> distinctTriples;
  std::set<char> distinctBytes(wide.begin(), wide.end());
  for (std::size_t i = 0; i + 1 < wide.size(); ++i) distinctPairs.insert(wide.substr(i, 2));
  for (std::size_t i = 0; i + 2 < wide.size(); ++i) distinctTriples.insert(wide.substr(i, 3));
  for (std::size_t i = 0; i + 3 < wide.size(); ++i) distinctTriples.insert(wide.substr(i, 4));
  const double items = static_cast<double>(distinctPairs.size() + distinctBytes.size());
  EXPECT_NEAR(static_cast<double>(wideText.find('.')) * 6, PairTable::kBitsPerPair * items,
              0.05 * PairTable::kBitsPerPair * items);
  const double triples = static_cast<double>(distinctTriples.size());
  EXPECT_NEAR(static_cast<double>(wideText.size() - wideText.find('.') - 1) * 6,
              PairTable::kBitsPerLonger * triples, 0.05 * PairTable::kBitsPerLonger * triples);
  // Few pairs of its characters are in a table of so many others.
  int held = 0;
  for (std::size_t i = 0; i + 3 < many.size(); i += 2) {
    held += tableHolds(kept, std::string_view(many).substr(i, 4));
  }
  EXPECT_LT(held, static_cast<int>(many.size() / 2) / 2);
}

// Every walk sets the same slots as the bits set one by one, however the
// table is read: in between walks, merged, copied, kept in a folder's
// table, and cleared for the next page.
TEST(PairTable, EveryWalkGivesTheBitsTables) {
  std::uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  // Texts of any bytes, of Japanese text's lead and trail bytes, and long
  // ones: enough slots that the tables grow past their least size.
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    std::string text;
    const std::size_t size = next() % (i % 50 == 0 ? 20000 : 150);
    for (std::size_t k = 0; k < size; ++k) {
      text.push_back(static_cast<char>(i % 2 == 0 ? next() % 256 : 0x81 + next() % 0x7C));
    }
    texts.push_back(text);
  }
  auto walkInto = [&](PairTable& table, std::size_t from, std::size_t to, std::string& quoted) {
    for (std::size_t i = from; i < to; ++i) {
      if (i % 3 == 0) table.add(texts[i]);
      if (i % 3 == 1) table.addQuoted(quoted, texts[i]);
      if (i % 3 == 2) table.addInScriptString(quoted, texts[i]);
    }
  };
  const std::size_t half = texts.size() / 2;
  PairTable bits(PairTable::Walk::kBits);
  std::string bitsQuoted;
  walkInto(bits, 0, half, bitsQuoted);
  const std::string bitsHalf = bits.text();
  walkInto(bits, half, texts.size(), bitsQuoted);
  const std::string bitsWhole = bits.text();
  PairTable bitsOther(PairTable::Walk::kBits);
  bitsOther.add(sjis("会議室"));
  bitsOther.merge(bits);
  FolderTable bitsFolder;
  bitsFolder.add(bitsOther);
  bool makeAnew = false;
  const std::string bitsFolderText = bitsFolder.text("", true, makeAnew);

  for (PairTable::Walk walk : kWalks) {
    if (!PairTable::runs(walk)) {
      std::printf("walk %d: not on this processor\n", static_cast<int>(walk));
      continue;
    }
    SCOPED_TRACE(static_cast<int>(walk));
    PairTable table(walk);
    std::string quoted;
    walkInto(table, 0, half, quoted);
    EXPECT_EQ(table.text(), bitsHalf);
    walkInto(table, half, texts.size(), quoted);
    EXPECT_EQ(quoted, bitsQuoted);
    // A copy made before the table is read holds what it was walked.
    const PairTable copy(table);
    EXPECT_EQ(copy.text(), bitsWhole);
    EXPECT_EQ(table.text(), bitsWhole);
    // Merged either way, walked or not since the last reading.
    PairTable other(walk);
    other.add(sjis("会議室"));
    other.merge(table);
    EXPECT_EQ(other.text(), bitsOther.text());
    PairTable into = table;
    into.add(sjis("会議室"));
    into.merge(table);
    EXPECT_EQ(into.text(), bitsOther.text());
    FolderTable folder;
    folder.add(other);
    EXPECT_EQ(folder.text("", true, makeAnew), bitsFolderText);
    // Cleared, walked unread and cleared again: as a new one.
    table.clear();
    EXPECT_EQ(table.text(), PairTable(walk).text());
    table.add(texts[1]);
    table.clear();
    table.add("q");
    PairTable fresh(PairTable::Walk::kBits);
    fresh.add("q");
    EXPECT_EQ(table.text(), fresh.text());
  }
}

TEST(FolderTable, HoldsWhatEveryPageHoldsAndWhatWasAddedSince) {
  PairTable first;
  first.add(sjis("会議室"));
  PairTable second;
  second.add("more line");
  PairTable later;
  later.add(sjis("議事録"));
  FolderTable folder;
  folder.add(first);
  folder.add(second);
  bool makeAnew = true;
  std::string whole = folder.text("", true, makeAnew);
  EXPECT_FALSE(makeAnew);
  EXPECT_TRUE(writtenByUs(whole, kFolderTablesMarker));
  std::string table = folderTableOf(whole);
  EXPECT_EQ(table.size(), 2 * FolderTable::kLeastDigits + 1) << "room for more";
  EXPECT_TRUE(tableHolds(table, sjis("会議室")));
  EXPECT_TRUE(tableHolds(table, "more line"));
  EXPECT_FALSE(tableHolds(table, sjis("議事録")));

  // A rerun that converts one log adds to the table as it stands.
  FolderTable rerun;
  rerun.add(later);
  std::string added = folderTableOf(rerun.text(whole, false, makeAnew));
  EXPECT_FALSE(makeAnew);
  EXPECT_EQ(added.size(), table.size()) << "the size it had";
  EXPECT_TRUE(tableHolds(added, sjis("会議室")));
  EXPECT_TRUE(tableHolds(added, "more line"));
  EXPECT_TRUE(tableHolds(added, sjis("議事録")));
  // Without a table of ours to add to, one that passes every query (none),
  // and the next run is to make it anew; one of another's is left to it.
  struct Case {
    std::string standing;
    bool anew;
  };
  for (const Case& c : std::vector<Case>{{"", true},
                                         {whole.substr(0, whole.size() - 1), true},
                                         {std::string(kFolderTablesMarker) + "\r\nx", true},
                                         {"var mine = 1;", false}}) {
    EXPECT_EQ(folderTableOf(rerun.text(c.standing, false, makeAnew)), "") << c.standing;
    EXPECT_EQ(makeAnew, c.anew) << c.standing;
  }
  // Added to past what it was sized for: to be made anew.
  PairTable many;
  std::string text;
  for (std::uint32_t lead = 0x88; lead <= 0x9F; ++lead) {
    for (std::uint32_t trail = 0x80; trail <= 0xFC; ++trail) {
      text.push_back(static_cast<char>(lead));
      text.push_back(static_cast<char>(trail));
    }
  }
  many.add(text);
  FolderTable grown;
  grown.add(many);
  grown.text(whole, false, makeAnew);
  EXPECT_TRUE(makeAnew);
}

TEST(IndexPage, ListsLogsByMonthAndLinksThem) {
  FolderIndex folder;
  folder.title = "logs/2026";
  folder.toTop = "../";
  folder.subfolders = {"12", "a b"};
  LogSummary log;
  log.pageName = "1220.htm";
  log.kind = "chat";
  log.date = "2026-12-20";
  log.first = "09:00";
  log.last = "23:59";
  log.count = 12;
  log.logSize = 2048;
  log.speakers = {{"<x>", 3}};
  folder.logs.push_back(log);
  log.pageName = "%.htm";
  log.date = "2026-11-01";
  folder.logs.push_back(log);
  std::string page = indexPageText(folder);
  EXPECT_NE(page.find(kArchivePageMarker), std::string::npos);
  EXPECT_NE(page.find("<a href=\"../index.htm\">"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"../search.htm\">"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"a%20b/index.htm\">a b/</a>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"1220.htm\">1220.htm</a>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"%25.htm\">%.htm</a>"), std::string::npos);
  EXPECT_NE(page.find("&lt;x&gt; (3)"), std::string::npos);
  EXPECT_NE(page.find("2 KB"), std::string::npos);
  // The newer month first.
  EXPECT_LT(page.find("<h2>2026-12</h2>"), page.find("<h2>2026-11</h2>"));
}

class Marks final : public ArchiveMarks {
 public:
  void chatLine(std::string_view anchor, std::string_view time, std::string_view speaker,
                std::string_view text) override {
    lines.push_back(std::string(anchor) + "|" + std::string(time) + "|" + std::string(speaker) +
                    "|" + std::string(text));
  }
  void dayHeading(std::string_view anchor, std::string_view date) override {
    lines.push_back(std::string(anchor) + "|" + std::string(date));
  }
  void mailMessage(std::string_view anchor, std::string_view date, std::string_view sender,
                   std::string_view subject, std::string_view body) override {
    lines.push_back(std::string(anchor) + "|" + std::string(date) + "|" + std::string(sender) +
                    "|" + std::string(subject) + "|" + std::string(body));
  }
  void partBegins(int part) override { lines.push_back("part " + std::to_string(part)); }
  std::vector<std::string> lines;
};

std::string archivePage(std::string_view input, Marks& marks, const SpeakerDirectory& speakers) {
  struct Sink final : PageSink {
    bool write(std::string_view bytes) override {
      page.append(bytes);
      return true;
    }
    std::string page;
  } sink;
  RenderOptions options;
  options.archive = &marks;
  options.threads = 4;
  options.rangeSize = 16;  // would be ranges, were it no archive
  options.navigation = "<p>nav</p>\r\n";
  renderPage("t", input, speakers, sink, options);
  return sink.page;
}

TEST(ArchivePages, ChatLinesGetAnchorsTheirTimesLinkAndDaysAreHeadings) {
  SpeakerDirectory speakers;
  speakers.addSpeaker("taro", sjis("太郎"), "1");
  Marks marks;
  std::string page = archivePage(
      crlf({"10:00 <taro_x> see https://x/y", "10:00 *** b has joined #c", "10:00 -x- no",
            "Day changed Mon Dec 21 2026", "10:00 >b< z", "Day changed soon"}),
      marks, speakers);
  std::string body = page.substr(page.find("<p>nav</p>"));
  EXPECT_EQ(body,
            "<p>nav</p>\r\n"
            "<a name=\"t10:00\" href=\"#t10:00\">10:00</a> <span class=\"talk_1\">&lt;" +
                sjis("太郎") +
                "_x&gt; see <a href=\"https://x/y\">https://x/y</a></span><br>\r\n"
                "<a name=\"t10:00-2\" href=\"#t10:00-2\">10:00</a> b " + sjis("さんが入室されました") +
                "<br>\r\n"
                "<h2 class=\"day\"><a name=\"day2026-12-21\" href=\"#day2026-12-21\">2026-12-21</a></h2>\r\n"
                "<a name=\"t10:00-3\" href=\"#t10:00-3\">10:00</a> <span class=\"talk_0\">&lt;b&gt; z</span><br>\r\n"
                "<h2 class=\"day\"><a name=\"daysoon\" href=\"#daysoon\">soon</a></h2>\r\n"
                "<p>nav</p>\r\n</body>\r\n</html>");
  EXPECT_EQ(marks.lines, (std::vector<std::string>{
                             "t10:00|10:00|" + sjis("太郎") + "_x|see https://x/y",
                             "t10:00-2|10:00||b has joined #c",
                             "day2026-12-21|2026-12-21",
                             "t10:00-3|10:00|b|z",
                             "daysoon|soon",
                         }));
}

TEST(ArchivePages, MailMessagesGetAnchorsAndTheirSendersDisplayNames) {
  SpeakerDirectory speakers;
  speakers.addSpeaker("hanako", sjis("花子"), "2");
  Marks marks;
  std::string page = archivePage(
      crlf({"From a", "From: Suzuki <hanako@example.jp>", "Subject: s", "Date: Sun, 2 Mar 2002 +0900",
            "Message-ID: <1@x>", "Content-Transfer-Encoding: 7bit", "", "body https://x", "From b",
            "From: B <b@x>", "Subject: t", "Date: d", "Content-Transfer-Encoding: 7bit", "> q"}),
      marks, speakers);
  EXPECT_NE(page.find("<a name=\"m1_40x\"></a><table"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"#m1_40x\">Sun, 2 Mar 2002</a>"), std::string::npos);
  EXPECT_NE(page.find("<a name=\"dd\"></a><table"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"https://x\">"), std::string::npos);
  EXPECT_EQ(marks.lines, (std::vector<std::string>{
                             "m1_40x|Sun, 2 Mar 2002|" + sjis("花子") + "|s|\nbody https://x",
                             "dd|d|B|t|> q\n",
                         }));
}

// A folder that ends inside a message's header is one page: the walk still
// says where the text ends, so no part follows it.
TEST(ArchivePages, AFolderEndingInAHeaderIsOnePage) {
  SpeakerDirectory speakers;
  Marks marks;
  Collected page;
  RenderOptions options;
  options.archive = &marks;
  options.pageName = "x.htm";
  options.partSink = [&](int part) -> PageSink* {
    ADD_FAILURE() << "part " << part << " asked for";
    return nullptr;
  };
  renderPage("t", crlf({"From a", "From: A <a@b>", "Subject: s", "Date: d", "", "body", "From b", "From: Taro"}) + "Date: d", speakers,
             page, options);
  EXPECT_TRUE(page.text.starts_with("<!doctype")) << page.text;
  EXPECT_TRUE(page.text.ends_with("</html>")) << page.text;
  EXPECT_EQ(marks.lines.size(), 2u);  // the last message too
}

// Walk after walk makes its pieces in one buffer: a page never holds what
// the one before left in it.
TEST(ArchivePages, APageMadeInAPieceBufferUsedBeforeIsAsOneMadeAnew) {
  SpeakerDirectory speakers;
  auto render = [&](const std::string& input, std::string* room) {
    Marks marks;
    Collected page;
    RenderOptions options;
    options.archive = &marks;
    options.pieceSize = 4096;
    options.pieceRoom = room;
    renderPage("t", input, speakers, page, options);
    return page;
  };
  std::string longer;
  std::string shorter;
  for (int i = 0; i < 2000; ++i) longer += "10:00 <a> a long line of the first log\r\n";
  for (int i = 0; i < 300; ++i) shorter += "11:00 <b> x\r\n";
  std::string room;
  EXPECT_GT(render(longer, &room).writes, 1);
  EXPECT_GE(room.capacity(), 4096u);
  Collected again = render(shorter, &room);
  EXPECT_EQ(again.text, render(shorter, nullptr).text);
  EXPECT_GT(again.writes, 1);
}

TEST(ArchivePages, APlainRunMakesNoLinkOfHttps) {
  SpeakerDirectory speakers;
  Collected sink;
  renderPage("t", crlf({"10:00 <a> https://x", "10:01 <a> b", "10:02 <a> c"}), speakers, sink);
  const std::string& page = sink.text;
  EXPECT_NE(page.find("10:00 <span class=\"talk_0\">&lt;a&gt; https://x</span>"), std::string::npos);
}

TEST(ArchiveOption, OnEitherCommandLine) {
  EXPECT_TRUE(parseArguments({"--archive", "logs"}).batch.archive);
  EXPECT_FALSE(parseArguments({"logs"}).batch.archive);
  BatchOptions windows = windowsOptions("--archive D:\\logs");
  EXPECT_TRUE(windows.archive);
  EXPECT_EQ(windows.wholeLine, "D:\\logs");
  EXPECT_EQ(windows.paths, (std::vector<std::string>{"D:\\logs"}));
  EXPECT_FALSE(windowsOptions("--archived").archive);
  EXPECT_FALSE(windowsOptions("D:\\logs").archive);
}

}  // namespace
}  // namespace tarvenlok

namespace tarvenlok {
namespace {

TEST(ArchivePages, ALargeLogIsSplitIntoLinkedPagesAtLineStarts) {
  SpeakerDirectory speakers;
  Marks marks;
  std::string log;
  for (int i = 0; i < 30; ++i) log += "10:0" + std::to_string(i % 10) + " <a> line\r\n";
  Collected first;
  std::vector<std::unique_ptr<Collected>> parts;
  RenderOptions options;
  options.archive = &marks;
  options.pageName = "x.htm";
  options.splitAbove = 100;
  options.partSize = 200;  // 16 bytes a line: a part ends at the 13th line
  options.partSink = [&](int part) -> PageSink* {
    EXPECT_EQ(part, static_cast<int>(parts.size()) + 2);
    parts.push_back(std::make_unique<Collected>());
    return parts.back().get();
  };
  renderPage("t", log, speakers, first, options);
  ASSERT_EQ(parts.size(), 2u);
  auto count = [](const std::string& page, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(first.text, "<br>"), 13u);
  EXPECT_EQ(count(parts[0]->text, "<br>"), 13u);
  EXPECT_EQ(count(parts[1]->text, "<br>"), 4u);
  for (const std::string* page : {&first.text, &parts[0]->text, &parts[1]->text}) {
    EXPECT_TRUE(page->starts_with("<!doctype")) << *page;
    EXPECT_TRUE(page->ends_with("</html>"));
  }
  EXPECT_NE(first.text.find("<a href=\"x-2.htm\">2 &gt;&gt;</a>"), std::string::npos);
  EXPECT_NE(parts[0]->text.find("<a href=\"x.htm\">&lt;&lt; 1</a>"), std::string::npos);
  EXPECT_NE(parts[0]->text.find("<a href=\"x-3.htm\">3 &gt;&gt;</a>"), std::string::npos);
  EXPECT_EQ(parts[1]->text.find("&gt;&gt;</a>"), std::string::npos);
  // Anchors count on across the parts.
  EXPECT_NE(parts[1]->text.find("<a name=\"t10:06-3\""), std::string::npos);
  EXPECT_EQ(marks.lines[13], "part 2");
  EXPECT_EQ(marks.lines[27], "part 3");
  EXPECT_EQ(partPageName("a.b.htm", 2), "a.b-2.htm");
  EXPECT_EQ(partPageName("ab", 3), "ab-3");
}

// A log whose parts may not be written is the page of a log under the
// size, anchors and marks and all; it is asked before anything is rendered.
TEST(ArchivePages, ALogRefusedItsPartsIsOnePage) {
  SpeakerDirectory speakers;
  std::string log;
  for (int i = 0; i < 30; ++i) log += "10:0" + std::to_string(i % 10) + " <a> line\r\n";
  auto render = [&](std::size_t splitAbove, Marks& marks, std::vector<int>& asked) {
    Collected page;
    RenderOptions options;
    options.archive = &marks;
    options.pageName = "x.htm";
    options.splitAbove = splitAbove;
    options.partSize = 200;
    options.partSink = [&](int) -> PageSink* {
      ADD_FAILURE() << "a part asked for";
      return nullptr;
    };
    options.maySplit = [&](int parts) {
      EXPECT_TRUE(page.text.empty());
      asked.push_back(parts);
      return false;
    };
    renderPage("t", log, speakers, page, options);
    return page.text;
  };
  Marks refused, whole;
  std::vector<int> asked, none;
  EXPECT_EQ(render(100, refused, asked), render(SIZE_MAX, whole, none));
  EXPECT_EQ(refused.lines, whole.lines);
  EXPECT_EQ(asked, std::vector<int>{3});  // 480 bytes, a part of 200 begun three times
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace tarvenlok

namespace tarvenlok {
namespace {

// A quote still open where a mail folder is split is closed at the end of
// that part's page and opened again at the start of the next, so that each
// page is whole and every line keeps the colour it has on one page.
TEST(ArchivePages, AQuoteOpenAtASplitIsClosedAndOpenedAgain) {
  auto message = [](int n, std::string_view lastLine) {
    return "From a@example.jp Sun Dec 20 09:3" + std::to_string(n) +
           ":00 2026\r\nFrom: A <a@example.jp>\r\nSubject: s\r\n"
           "Date: Sun, 20 Dec 2026 09:30:00 +0900\r\n\r\nbody\r\n" +
           std::string(lastLine) + "\r\n";
  };
  const std::string kOpen = "<font color=\"#000099\">\r\n";
  const std::string kClose = "</font>\r\n";
  struct Case {
    std::string lastLine;  // of the message before the split
    bool open;
  };
  for (const Case& c : {Case{"> quoted", true}, Case{"not quoted", false}}) {
    SCOPED_TRACE(c.lastLine);
    std::string folder = message(0, c.lastLine) + message(1, "> quoted") + message(2, "plain");
    std::size_t second = folder.find("From a@example.jp Sun Dec 20 09:31");
    SpeakerDirectory speakers;
    Marks marks;
    Collected first;
    std::vector<std::unique_ptr<Collected>> parts;
    RenderOptions options;
    options.archive = &marks;
    options.pageName = "m.htm";
    options.splitAbove = 10;
    options.partSize = second - 1;  // the second part begins at the second message
    options.partSink = [&](int) -> PageSink* {
      parts.push_back(std::make_unique<Collected>());
      return parts.back().get();
    };
    renderPage("t", folder, speakers, first, options);
    ASSERT_GE(parts.size(), 1u);
    auto count = [](const std::string& page, const std::string& what) {
      std::size_t n = 0;
      for (std::size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
      return n;
    };
    const std::string next = partLinkOn("m.htm", 1);
    const std::string back = partLinkBack("m.htm", 2);
    ASSERT_NE(first.text.find(next), std::string::npos);
    // The colour is closed just before the link on, and opened again just
    // after the link back.
    EXPECT_EQ(first.text.find(kClose + next) != std::string::npos, c.open);
    EXPECT_EQ(parts[0]->text.find(back + kOpen) != std::string::npos, c.open);
    // Every font the page opens (the header tables' too) it closes.
    for (const std::string* page : {&first.text, &parts[0]->text}) {
      EXPECT_EQ(count(*page, "<font"), count(*page, "</font>")) << *page;
    }
  }
}

}  // namespace
}  // namespace tarvenlok

namespace tarvenlok {
namespace {

// A log's name may hold any byte: the links between its parts are written
// as link targets, as the other links of the archive are.
TEST(ArchivePages, ThePartLinksOfAnyNameLeadToThePartPages) {
  struct Case {
    std::string pageName;
    std::string secondPart;
  };
  for (const Case& c : {Case{"x.htm", "x-2.htm"}, Case{"a b#1.htm", "a%20b%231-2.htm"},
                        Case{"50%\"<.htm", "50%25%22%3C-2.htm"}}) {
    EXPECT_EQ(partLinkOn(c.pageName, 1),
              "<p class=\"parts\"><a href=\"" + c.secondPart + "\">2 &gt;&gt;</a></p>\r\n");
    EXPECT_NE(partLinkBack(c.pageName, 3).find("href=\"" + c.secondPart + "\">&lt;&lt; 2<"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace tarvenlok

namespace tarvenlok {
namespace {

// An archive's walk tells the input it has passed in steps (a mapped log
// is given back so): first its end, once its kind is known, then from the
// start, each position a line's or message's start a megabyte or more on,
// and the pages, parts and marks are those of a walk told nothing.
TEST(ArchivePages, AWalkTellsWhatItPassedInStepsAndRendersAlike) {
  std::string chat;
  for (int i = 0; chat.size() < (std::size_t{7} << 19); ++i) {
    chat += "10:" + std::to_string(10 + i % 50) + " <a> line " + std::to_string(i) +
            " http://x.example/ and more words\r\n";
  }
  std::string mail;
  for (int i = 0; mail.size() < (std::size_t{5} << 19); ++i) {
    mail += "From a@example.jp Sun Dec 20 09:30:00 2026\r\nFrom: A <a@example.jp>\r\n"
            "Subject: s" + std::to_string(i) +
            "\r\nDate: Sun, 20 Dec 2026 09:30:00 +0900\r\n\r\nbody\r\n> quoted\r\nplain\r\n";
  }
  struct Case {
    const std::string* log;
    std::string_view unitBegins;  // after a line end
    std::size_t splitAbove;
  };
  for (const Case& c : {Case{&chat, "", SIZE_MAX}, Case{&chat, "", std::size_t{1} << 20},
                        Case{&mail, "From ", SIZE_MAX}}) {
    SCOPED_TRACE(std::to_string(c.log->size()) + " bytes, split above " +
                 std::to_string(c.splitAbove));
    const std::string& log = *c.log;
    auto render = [&](std::vector<const char*>* told, Marks& marks) {
      std::vector<std::unique_ptr<Collected>> pages;
      pages.push_back(std::make_unique<Collected>());
      RenderOptions options;
      options.archive = &marks;
      options.pageName = "x.htm";
      options.splitAbove = c.splitAbove;
      options.partSize = (std::size_t{3} << 19);  // 1.5 MiB
      options.partSink = [&](int) -> PageSink* {
        pages.push_back(std::make_unique<Collected>());
        return pages.back().get();
      };
      if (told) options.inputDoneBefore = [told](const char* at) { told->push_back(at); };
      SpeakerDirectory speakers;
      renderPage("t", log, speakers, *pages.front(), options);
      std::vector<std::string> texts;
      for (const auto& page : pages) texts.push_back(page->text);
      return texts;
    };
    std::vector<const char*> told;
    Marks stepped, whole;
    std::vector<std::string> pages = render(&told, stepped);
    EXPECT_EQ(pages, render(nullptr, whole));
    EXPECT_EQ(stepped.lines, whole.lines);
    EXPECT_EQ(pages.size() > 1, c.splitAbove != SIZE_MAX);
    ASSERT_GE(told.size(), 3u);
    const char* begin = log.data();
    EXPECT_EQ(told.front(), begin + log.size());
    EXPECT_EQ(told.back(), begin + log.size());
    for (std::size_t i = 1; i + 1 < told.size(); ++i) {
      std::size_t at = static_cast<std::size_t>(told[i] - begin);
      EXPECT_LT(told[i], told[i + 1]);
      EXPECT_EQ(log.substr(at - 2, 2), "\r\n");
      EXPECT_TRUE(log.substr(at).starts_with(c.unitBegins));
    }
    EXPECT_GE(told[1] - begin, std::ptrdiff_t{1} << 20);
  }
}

}  // namespace
}  // namespace tarvenlok
