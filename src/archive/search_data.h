#pragma once
// An archive's search data: for every page a script file beside it that
// hands the search page its lines, and at the top one list of the pages.
// They are scripts, not data to fetch, because a page opened from disk may
// load scripts but not read files. The first line of each file says that
// this program wrote it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/archive_marks.h"
#include "text/output_text.h"

namespace tarvenlok {

inline constexpr std::string_view kSearchDataMarker = "// tarvenlok search data 1";
inline constexpr std::string_view kSearchListMarker = "// tarvenlok search list 1";
inline constexpr std::string_view kSearchListName = "tarvenlok-search.js";
// Each folder's summaries of its logs, so that a rerun reads one file a
// folder instead of every log's data; the browser never reads it.
inline constexpr std::string_view kSummaryMarker = "// tarvenlok summaries 1";
inline constexpr std::string_view kSummaryFileName = "tarvenlok-summary.tsv";

// The data of a page is named after it.
std::string searchDataName(std::string_view pageName);

// A JavaScript string literal, double quotes included, of Shift_JIS text,
// for a file the browser reads as Shift_JIS. The browser decodes before it
// parses, so the trail byte 0x5C of "表" is no backslash and stays; where the
// bytes are no valid character, "\uFFFD" stands instead, so that no byte can
// leave the literal.
void appendScriptString(std::string& out, std::string_view sjis);
// The same without the quotes around it.
void appendScriptText(std::string& out, std::string_view sjis);

// What the index and a rerun need to know of one converted log, kept in its
// folder's summary file.
struct LogSummary {
  std::string pageName;  // within its folder
  std::string kind;      // "chat" or "mail"
  std::uint64_t logTime = 0;
  std::uint64_t logSize = 0;
  std::string date;  // "2026-12-20", or empty
  std::string first;  // time stamp (chat) or date (mail)
  std::string last;
  long count = 0;  // lines or messages
  std::vector<std::pair<std::string, long>> speakers;  // most frequent first
  // The pages this one links to as the previous and next of its folder.
  std::string previous;
  std::string next;
  // Which bytes and runs of bytes its text holds, as hashed bit sets in
  // base64 (see PairTable); kept in the folder's table file, not with the
  // rest. Empty when it was not made in this run.
  std::string pairs;
  bool operator==(const LogSummary&) const = default;
};

// Which bytes, and runs of two, three and four bytes, stand in the texts of
// a page, so that the search reads only the data of pages that may hold
// every one of a query's. They are the bytes of the log's text, before it
// is written as a script string: the search page writes a query's
// characters in Shift_JIS (each in every form that the browser reads as
// it) and asks for its bytes and runs, so that no line that holds a query
// passes unread. Pairs and bytes alone are kept exactly as they come (a
// pair by its two bytes, the first above; a byte alone as 0x10000 and the
// byte); runs of three and four bytes (which stand for pairs of Japanese
// characters) in one table of their own, each by the top 19 bits of one
// multiplication of its bytes. The walk over a text so takes no branch for
// the kind of a byte.
//
// The page keeps the pairs in about six bits for each it holds, where each
// sets three bits, so that a pair that is not there passes for one that is
// about one time in sixteen; the longer runs in four bits, each setting
// two, one time in six. A bit too many only costs a page read.
class PairTable {
 public:
  static constexpr int kLongerBits = 19;
  static constexpr std::size_t kBitsPerPair = 6;
  static constexpr std::size_t kBitsPerLonger = 4;
  static constexpr std::uint32_t kPairProbes = 3;
  static constexpr std::uint32_t kLongerProbes = 2;
  // Each digit of the text holds six bits; no table has fewer digits.
  static constexpr std::size_t kLeastDigits = 16;
  static constexpr std::uint32_t kTripleFactor = 0x85EBCA77u;
  static constexpr std::uint32_t kQuadFactor = 0x9E3779B1u;
  static constexpr std::uint32_t kKeptFactor = 0xC2B2AE3Du;
  // How a table is walked. Each sets the same slots and gives the same
  // text. kBits sets a bit a slot as it walks: each set waits for the last
  // one's store where they share a word, which Japanese text's bytes often
  // do. kFlags stores a byte a slot (576 KiB a table, no load) and gathers
  // the bytes into bits when the table is read; kFlagsWide does so with
  // AVX-512 (BW, VBMI2), with which it also tells what of a text stands in
  // a script string 64 bytes a step and makes the tables' text 16 slots at
  // a time. The 32-bit program keeps the bits: its memory is the scarcer.
  enum class Walk : unsigned char { kBits, kFlags, kFlagsWide };
  // The fastest that this program runs on this processor.
  static Walk fastestWalk();
  // Whether this program runs it on this processor.
  static bool runs(Walk walk);
  explicit PairTable(Walk walk = fastestWalk());
  // A copy holds what the other holds, gathered, and no bytes to walk into
  // until it is walked.
  PairTable(const PairTable& other);
  PairTable& operator=(const PairTable& other);
  PairTable(PairTable&& other) noexcept;
  PairTable& operator=(PairTable&& other) noexcept;
  ~PairTable();
  // Holds nothing again, as a new one, in the memory it has (not one moved
  // from).
  void clear();
  void add(std::string_view sjis);
  // Adds the text and appends it as a script string (appendScriptString),
  // in one walk over it.
  void addQuoted(std::string& out, std::string_view sjis);
  // The same without the quotes around it.
  void addInScriptString(std::string& out, std::string_view sjis);
  // The kept tables, pairs (with the bytes alone) then the longer runs,
  // each as digits of six bits (bit b of digit i is bit 6i+b, digits of the
  // base64 alphabet), with a "." between. Slot s sets bit keptBit(s, probe,
  // size) of its kept table for each probe.
  std::string text() const;
  static std::uint32_t pairSlot(unsigned char first, unsigned char second) {
    return (std::uint32_t{first} << 8) | second;
  }
  static std::uint32_t byteSlot(unsigned char byte) { return 0x10000u | byte; }
  static std::uint32_t tripleSlot(unsigned char first, unsigned char second, unsigned char third) {
    return (((std::uint32_t{first} << 16) | (std::uint32_t{second} << 8) | third) *
            kTripleFactor) >> (32 - kLongerBits);
  }
  static std::uint32_t quadSlot(unsigned char first, unsigned char second, unsigned char third,
                                unsigned char fourth) {
    return (((std::uint32_t{first} << 24) | (std::uint32_t{second} << 16) |
             (std::uint32_t{third} << 8) | fourth) *
            kQuadFactor) >> (32 - kLongerBits);
  }
  // Every slot is below 2^20 (pairs and bytes 2^17, the longer runs
  // 2^19), so the probe stands above it; search.htm shifts alike.
  static constexpr int kSlotBits = 20;
  static std::size_t keptBit(std::uint32_t slot, std::uint32_t probe, std::size_t bits) {
    std::uint32_t hash = (slot | (probe << kSlotBits)) * kKeptFactor;
    hash ^= hash >> 16;
    // Its place among `bits` by its high bits: a multiplication, no division.
    return static_cast<std::size_t>((std::uint64_t{hash} * bits) >> 32);
  }
  // Adds what another holds.
  void merge(const PairTable& other);
  // Sets what it holds in kept tables of pairs and of the longer runs.
  template <typename Kept>
  void keepIn(Kept& pairs, Kept& longer) const;
  // Appends what text() gives, each table of `leastDigits` digits or more.
  void appendTables(std::string& out, std::size_t leastDigits) const;

 private:
  // The slots of the pairs and bytes alone held, in order.
  void pairSlots(std::vector<std::uint32_t>& slots) const;
  // The slots of the bits set among `count` words, in order, appended.
  void collect(const std::uint64_t* words, std::size_t count,
               std::vector<std::uint32_t>& slots) const;
  template <bool kQuote>
  void walk(std::string* out, std::string_view sjis);
  template <bool kQuote>
  void walkBits(std::string* out, std::string_view sjis);
  template <bool kQuote, bool kWide>
  void walkFlags(std::string* out, std::string_view sjis);
  template <bool kQuote>
  void walkFlagsWide(std::string* out, std::string_view sjis);
  // What the flags hold, added to the bits and cleared.
  void gather() const;
  // A bit a slot, set where the text holds it: the pairs (2^16), the bytes
  // that begin a text (256), then the longer runs (2^19), in one storage,
  // small enough to stay in the processor's nearest caches while a log is
  // walked.
  static constexpr std::size_t kPairWords = (std::size_t{1} << 16) / 64;
  static constexpr std::size_t kFirstWords = 256 / 64;
  static constexpr std::size_t kLongerWords = (std::size_t{1} << kLongerBits) / 64;
  static constexpr std::size_t kWords = kPairWords + kFirstWords + kLongerWords;
  Walk walk_;
  // Reading a table gathers its flags first, and so changes how it holds
  // what it holds, never what.
  mutable std::vector<std::uint64_t> cells_;
  // A byte for each bit of cells_, 0 or 0xFF: made with the first walk.
  mutable std::unique_ptr<unsigned char[]> flags_;
  mutable bool walked_ = false;  // since the flags were last gathered
};

// Each folder's tables of its pages (PairTable), a script the search page
// loads before it reads any page's data: several MB for a tree of
// thousands of logs, which a rerun reads and writes only for a folder whose
// logs changed.
// The marker names the tables' version: what an earlier version wrote is
// still ours (`kTablesOwnMarker`) but is not read as tables.
inline constexpr std::string_view kTablesOwnMarker = "// tarvenlok search tables ";
inline constexpr std::string_view kTablesMarker = "// tarvenlok search tables 3";
inline constexpr std::string_view kTablesName = "tarvenlok-tables.js";
struct PageTable {
  std::string pageName;
  std::string table;
};
std::string tablesText(const std::vector<PageTable>& tables);
// The same file in parts, for one written a page at a time: its head, a
// line a page, its tail.
std::string tablesHead();
void appendTablesLine(std::string& out, std::string_view pageName, std::string_view table);
inline constexpr std::string_view kTablesTail = "0]);\r\n";
// The tables of a file that tablesText wrote, by page href; none from any
// other text.
std::vector<std::pair<std::string, std::string>> readTables(std::string_view text);
// The same as views into the text.
std::vector<std::pair<std::string_view, std::string_view>> readTableViews(std::string_view text);

// One table of a whole folder, of every pair and run that any of its
// pages holds, kept as a page's are (PairTable::text), so that the search
// passes over a folder none of whose pages may hold a query without
// reading the tables of its pages. What the pages hold is gathered as
// their logs are converted, on several threads at once.
inline constexpr std::string_view kFolderTablesOwnMarker = "// tarvenlok folder tables ";
inline constexpr std::string_view kFolderTablesMarker = "// tarvenlok folder tables 3";
inline constexpr std::string_view kFolderTablesName = "tarvenlok-folder-tables.js";
class FolderTable {
 public:
  // No smaller than this, so that a folder that grows a log at a time has
  // room for the next ones.
  static constexpr std::size_t kLeastDigits = 683;  // 4,098 bits
  void add(const PairTable& page);
  // The file: made anew from what was gathered when it was gathered from
  // every page (`whole`), else what was gathered added to the table of the
  // file as it stands (what a page held before only costs reads); without
  // such a file, a table that passes every query. `makeAnew` says that the
  // table should be made anew from every page in the next run: it is
  // fuller than it was sized for, or there was none of ours to add to.
  std::string text(std::string_view standing, bool whole, bool& makeAnew) const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<PairTable> held_;
};

// One summary as a line of the folder's summary file (no line end), and
// back; false when the line is no summary. The table is not in it.
std::string summaryLine(const LogSummary& summary);
bool parseSummaryLine(std::string_view line, LogSummary& summary);
// The folder's summary file, and its summaries by page name; false when the
// text is not such a file.
std::string summaryFileText(const std::vector<LogSummary>& summaries);
bool readSummaryFile(std::string_view text, std::vector<LogSummary>& summaries);
// A line of a folder's summary file as it stands in the file's text: what a
// rerun compares with its listing, as views into that text, and the whole
// line, parsed (parseSummaryLine) only where the folder's index is made
// again. No string is made and nothing is held but the views.
struct StoredSummary {
  std::string_view line;
  std::string_view pageName;
  std::string_view kind;
  std::string_view date;
  std::string_view previous;
  std::string_view next;
  std::uint64_t logTime = 0;
  std::uint64_t logSize = 0;
};
// False, with none kept, where readSummaryFile would be.
bool readStoredSummaries(std::string_view text, std::vector<StoredSummary>& summaries);


// Takes the marks of one page and makes its search data.
class SearchData final : public ArchiveMarks {
 public:
  static constexpr std::size_t kSpeakersKept = 5;
  // As an archive page's piece: each of a run's walks holds one.
  static constexpr std::size_t kPieceSize = std::size_t{1} << 17;

  // The buffers of one page's data that the next page's can use again, so
  // that a thread that makes the data of log after log makes them once
  // (where a heap gives nothing back, what all walks ever held at once
  // stays taken).
  struct Room {
    std::string records;
    std::vector<int> minutes;
    std::string message;
    PairTable pairs;
  };

  // With a sink the file is handed to it in pieces as it is made, and
  // `finish` ends it; without one `fileText` gives it whole. With a room
  // its buffers are taken from it, and given back when this ends.
  explicit SearchData(PageSink* sink = nullptr, Room* room = nullptr);
  SearchData(const SearchData&) = delete;
  SearchData& operator=(const SearchData&) = delete;
  ~SearchData();

  void chatLine(std::string_view anchor, std::string_view time, std::string_view speaker,
                std::string_view text) override;
  void dayHeading(std::string_view anchor, std::string_view date) override;
  void mailMessage(std::string_view anchor, std::string_view date, std::string_view sender,
                   std::string_view subject, std::string_view body) override;
  void partBegins(int part) override;

  const PairTable& table() const { return pairs_; }
  // Fills in what the marks tell: first, last, count and speakers.
  void completeSummary(LogSummary& summary) const;
  // The file: marker, the records, and the speakers' names, known only at
  // the end.
  std::string fileText() const;
  // False when the sink did not take every piece.
  bool finish();

 private:
  void passOn();
  std::string tail() const;

  PageSink* sink_;
  Room* room_;
  bool failed_ = false;
  int speakerIndex(std::string_view speaker);

  // Looked up by a view of the name, with no copy of it.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };
  using NameCounts = std::unordered_map<std::string, int, NameHash, std::equal_to<>>;

  std::string records_;
  std::vector<std::string> speakers_;
  std::vector<long> spoke_;
  NameCounts speakerIndexes_;
  int lastSpeaker_ = -1;
  // Speakers' numbers by their names' size and ends, -1 for none yet.
  std::array<int, 64> recentSpeakers_ = [] {
    std::array<int, 64> none{};
    none.fill(-1);
    return none;
  }();
  // The anchor of the last chat line's time without a number (its time is
  // `last_`) and how many lines of that time came so far.
  std::string timeAnchor_;
  int* timeSeen_ = nullptr;
  int* timeCount(std::string_view token);
  std::vector<int> minutesSeen_;
  NameCounts timesSeen_;
  std::string first_;
  std::string last_;
  std::string message_;
  long count_ = 0;
  PairTable pairs_;
};

// A page in the top list: its path from the top, with "/" between folders.
struct ListedPage {
  std::string path;
  std::string date;
  std::string kind;
  bool operator<(const ListedPage& other) const { return path < other.path; }
};

std::string searchListText(const std::vector<ListedPage>& pages);

// Whether a file that starts so is one this program wrote with `marker` in
// its head (an index or search page, search data, a list).
inline constexpr std::size_t kMarkerWithin = 1024;
bool writtenByUs(std::string_view fileStart, std::string_view marker);

}  // namespace tarvenlok
