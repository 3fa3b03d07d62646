#include "archive/search_data.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <utility>

#if defined(__SSE2__) && !defined(TARVENLOK_SCALAR_SEARCH)
#include <emmintrin.h>
#endif

// Where the processor has them, the walk over flags, the look at what
// stands as it is and the tables' slots are compiled a second time for
// AVX-512 (BW and VBMI2), chosen at run time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define TARVENLOK_WALK_WIDE 1
#include <immintrin.h>
#define TARVENLOK_WIDE_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt")))
#endif

#include "archive/index_page.h"

namespace tarvenlok {
namespace {

// The characters whose second byte in Shift_JIS is 0x5C, by first byte from
// 0x81 to 0x9F and from 0xE0 to 0xFC; 0 where the pair names none. They are
// written as escapes: a browser that finds no character for a pair takes
// its second byte back as a byte of its own, and a backslash there would
// end the literal.
constexpr char16_t kTrail5C[] = {
    0x2015, 0, 0x30BD, 0x042B, 0, 0, 0x2168, 0, 0x5642, 0x6D6C, 0x6B3A, 0x572D, 0x69CB,
    0x8695, 0x5341, 0x7533, 0x66FE, 0x7BAA, 0x8CBC, 0x80FD, 0x8868, 0x66B4, 0x4E88, 0x7984,
    0x5154, 0x5580, 0x5ABE, 0x5F4C, 0x62FF, 0x6764, 0x6B43,
    // 0xE0 on
    0x6FEC, 0x755A, 0x79C9, 0x7DB5, 0x81C0, 0x85F9, 0x89F8, 0x8EC6, 0x9414, 0x9945, 0x9DED,
    0, 0, 0x5046, 0x7821, 0, 0xE01C, 0xE0D8, 0xE194, 0xE250, 0xE30C, 0xE3C8, 0xE484, 0xE540,
    0xE5FC, 0xE6B8, 0x7E8A, 0x72BE, 0};

constexpr bool isLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
constexpr bool isTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

void appendEscape(std::string& out, char16_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char escape[6] = {'\\', 'u', kHex[unit >> 12], kHex[(unit >> 8) & 15],
                          kHex[(unit >> 4) & 15], kHex[unit & 15]};
  out.append(escape, sizeof escape);
}

void appendNumber(std::string& out, std::uint64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

// A summary field: one that holds no tab or line end.
void appendField(std::string& out, std::string_view value) {
  out.push_back('\t');
  for (char c : value) out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

template <typename T>
bool parseNumber(std::string_view text, T& value) {
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

std::string searchDataName(std::string_view pageName) { return std::string(pageName) + ".js"; }

namespace {

// How appendScriptString takes each byte: as it stands, as the first of a
// pair, or as one to escape.
enum ByteClass : unsigned char { kPlainByte, kLeadByte, kEscapedByte };
constexpr std::array<ByteClass, 256> kByteClasses = [] {
  std::array<ByteClass, 256> classes{};
  for (int byte = 0; byte < 256; ++byte) {
    bool plain = (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') ||
                 (byte >= 0xA1 && byte <= 0xDF);
    classes[static_cast<std::size_t>(byte)] =
        isLeadByte(static_cast<unsigned char>(byte)) ? kLeadByte
        : plain                                      ? kPlainByte
                                                     : kEscapedByte;
  }
  return classes;
}();

}  // namespace

void appendScriptString(std::string& out, std::string_view sjis) {
  out.push_back('"');
  appendScriptText(out, sjis);
  out.push_back('"');
}

namespace {

// Writes the character at `i` of a text that does not stand in a script
// string as it is, as appendScriptString does; gives where the next one
// begins.
std::size_t appendWrittenOtherwise(std::string& out, const unsigned char* bytes, std::size_t size,
                                   std::size_t i) {
  const unsigned char byte = bytes[i];
  const ByteClass kind = kByteClasses[byte];
  if (kind == kPlainByte) {
    out.push_back(static_cast<char>(byte));
    return i + 1;
  }
  if (kind == kLeadByte) {
    if (i + 1 < size && isTrailByte(bytes[i + 1])) {
      if (bytes[i + 1] != 0x5C) {
        out.append(reinterpret_cast<const char*>(bytes + i), 2);
      } else {
        std::size_t row = byte <= 0x9F ? byte - 0x81u : byte - 0xE0u + 31u;
        appendEscape(out, kTrail5C[row] != 0 ? kTrail5C[row] : u'\uFFFD');
      }
      return i + 2;
    }
    appendEscape(out, u'\uFFFD');
    return i + 1;
  }
  if (byte == '"' || byte == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(byte));
  } else if (byte == '\n') {
    out += "\\n";
  } else if (byte < 0x20 || byte == 0x7F) {
    appendEscape(out, byte);
  } else {
    appendEscape(out, u'\uFFFD');
  }
  return i + 1;
}

}  // namespace

void appendScriptText(std::string& out, std::string_view sjis) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(sjis.data());
  std::size_t size = sjis.size();
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < size;) {
    const ByteClass kind = kByteClasses[bytes[i]];
    if (kind == kPlainByte) {
      ++i;
      continue;
    }
    if (kind == kLeadByte && i + 1 < size && isTrailByte(bytes[i + 1]) && bytes[i + 1] != 0x5C) {
      i += 2;
      continue;
    }
    out.append(sjis.data() + runStart, i - runStart);
    runStart = i = appendWrittenOtherwise(out, bytes, size, i);
  }
  out.append(sjis.data() + runStart, size - runStart);
}

int SearchData::speakerIndex(std::string_view speaker) {
  if (speaker.empty()) return -1;
  // A speaker often says several lines in a row.
  if (lastSpeaker_ >= 0 && speakers_[static_cast<std::size_t>(lastSpeaker_)] == speaker) {
    ++spoke_[static_cast<std::size_t>(lastSpeaker_)];
    return lastSpeaker_;
  }
  // A channel has a few speakers who come back: one of them is found by
  // its size and its first and last bytes, with no hash of the whole name.
  const auto first = static_cast<unsigned char>(speaker.front());
  const auto last = static_cast<unsigned char>(speaker.back());
  const std::size_t at = (speaker.size() * 7 + first * 3 + last) & (recentSpeakers_.size() - 1);
  const int recent = recentSpeakers_[at];
  if (recent >= 0 && speakers_[static_cast<std::size_t>(recent)] == speaker) {
    lastSpeaker_ = recent;
  } else {
    auto found = speakerIndexes_.find(speaker);
    if (found == speakerIndexes_.end()) {
      found =
          speakerIndexes_.emplace(std::string(speaker), static_cast<int>(speakers_.size())).first;
      speakers_.emplace_back(speaker);
      spoke_.push_back(0);
    }
    lastSpeaker_ = found->second;
    recentSpeakers_[at] = lastSpeaker_;
  }
  ++spoke_[static_cast<std::size_t>(lastSpeaker_)];
  return lastSpeaker_;
}

namespace {

void appendSigned(std::string& out, int value) {
  // Most are a speaker's number, of one or two digits.
  if (value >= 0 && value < 10) {
    out.push_back(static_cast<char>('0' + value));
    return;
  }
  if (value >= 10 && value < 100) {
    const char digits[2] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    out.append(digits, 2);
    return;
  }
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

// Whether `anchor` is `base`, or `base` "-" `number` past the first.
bool isNumbered(std::string_view anchor, std::string_view base, int number) {
  if (!anchor.starts_with(base)) return false;
  anchor.remove_prefix(base.size());
  if (number <= 1) return anchor.empty();
  if (anchor.size() < 2 || anchor[0] != '-') return false;
  int read = 0;
  auto result = std::from_chars(anchor.data() + 1, anchor.data() + anchor.size(), read);
  return result.ec == std::errc() && result.ptr == anchor.data() + anchor.size() &&
         anchor[1] != '0' && read == number;
}

}  // namespace

// How many lines of a time came so far: a time as most logs write it,
// "10:01", by its digits, any other by its name.
int* SearchData::timeCount(std::string_view token) {
  auto digit = [&](std::size_t at) { return token[at] >= '0' && token[at] <= '9'; };
  if (token.size() == 5 && token[2] == ':' && digit(0) && digit(1) && digit(3) && digit(4)) {
    if (minutesSeen_.empty()) minutesSeen_.assign(10000, 0);
    const int hour = (token[0] - '0') * 10 + (token[1] - '0');
    const int minute = (token[3] - '0') * 10 + (token[4] - '0');
    return &minutesSeen_[static_cast<std::size_t>(hour * 100 + minute)];
  }
  auto found = timesSeen_.find(token);
  if (found == timesSeen_.end()) found = timesSeen_.emplace(std::string(token), 0).first;
  return &found->second;
}

// Most chat lines' anchors follow from their times: "t" and the time, then
// "-2", "-3" for the second and third of that time. Such a line is written
// as its speaker's number and its text, two values of the list with no
// brackets around them (most of the data is such lines), after a record of
// its time (a string of its own) where the time changes, and the search
// page names its anchor so; a line whose anchor says otherwise carries it:
// [anchor, speaker, text].
void SearchData::chatLine(std::string_view anchor, std::string_view time,
                          std::string_view speaker, std::string_view text) {
  if (count_++ == 0) first_.assign(time);
  if (time != last_ || timeSeen_ == nullptr) {
    last_.assign(time);
    if (AnchorNames::minuteOf(time) >= 0) {
      // "10:01" is its own name token and script string.
      const char record[] = {'"', time[0], time[1], ':', time[3], time[4], '"', ',', '\n'};
      timeAnchor_.assign({'t', time[0], time[1], ':', time[3], time[4]});
      records_.append(record, sizeof record);
    } else {
      timeAnchor_.assign("t");
      appendNameToken(timeAnchor_, time);
      appendScriptString(records_, std::string_view(timeAnchor_).substr(1));
      records_.append(",\n", 2);
    }
    timeSeen_ = timeCount(std::string_view(timeAnchor_).substr(1));
  }
  int seen = ++*timeSeen_;
  bool named = !isNumbered(anchor, timeAnchor_, seen);
  if (named) {
    records_.push_back('[');
    appendScriptString(records_, anchor);
    records_.push_back(',');
  }
  // The speaker's number and the text's opening quote in one piece, the
  // text, and its end.
  char head[16];
  const auto number = std::to_chars(head, head + sizeof head - 2, speakerIndex(speaker)).ptr;
  number[0] = ',';
  number[1] = '"';
  records_.append(head, static_cast<std::size_t>(number + 2 - head));
  pairs_.addInScriptString(records_, text);
  // Three bytes, or four, pushed: no call to copy them.
  records_.push_back('"');
  if (named) records_.push_back(']');
  records_.push_back(',');
  records_.push_back('\n');
  passOn();
}

void SearchData::dayHeading(std::string_view anchor, std::string_view date) {
  records_.push_back('[');
  appendScriptString(records_, anchor);
  records_.push_back(',');
  appendScriptString(records_, date);
  records_.append("],\n", 3);
  passOn();
}

void SearchData::mailMessage(std::string_view anchor, std::string_view date,
                             std::string_view sender, std::string_view subject,
                             std::string_view body) {
  if (count_++ == 0) first_.assign(date);
  last_.assign(date);
  timeSeen_ = nullptr;
  records_.push_back('[');
  appendScriptString(records_, anchor);
  records_.push_back(',');
  appendSigned(records_, speakerIndex(sender));
  records_.push_back(',');
  // One text, the subject on its first line, in a buffer kept for the next.
  message_.assign(subject);
  message_.push_back('\n');
  message_.append(body);
  pairs_.addQuoted(records_, message_);
  records_.push_back(',');
  appendScriptString(records_, date);
  records_.append("],\n", 3);
  passOn();
}

// A record of one number: the lines after it are on that part's page.
void SearchData::partBegins(int part) {
  records_ += "[" + std::to_string(part) + "],\n";
  passOn();
}

void SearchData::completeSummary(LogSummary& summary) const {
  summary.first = first_;
  summary.last = last_;
  summary.count = count_;
  summary.pairs = pairs_.text();
  std::vector<std::size_t> order(speakers_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Most lines first; of equals, the one who spoke first.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return spoke_[a] > spoke_[b]; });
  summary.speakers.clear();
  for (std::size_t i = 0; i < order.size() && i < kSpeakersKept; ++i) {
    summary.speakers.emplace_back(speakers_[order[i]], spoke_[order[i]]);
  }
}

// A room's buffers are taken as they are and cleared, so that none is made.
SearchData::SearchData(PageSink* sink, Room* room)
    : sink_(sink),
      room_(room),
      records_(room != nullptr ? std::move(room->records) : std::string()),
      minutesSeen_(room != nullptr ? std::move(room->minutes) : std::vector<int>()),
      message_(room != nullptr ? std::move(room->message) : std::string()),
      pairs_(room != nullptr ? std::move(room->pairs) : PairTable()) {
  if (room_ != nullptr) {
    records_.clear();
    std::fill(minutesSeen_.begin(), minutesSeen_.end(), 0);
    pairs_.clear();
  }
  if (sink_ != nullptr) records_.reserve(kPieceSize + kPieceSize / 4);
  records_ += kSearchDataMarker;
  records_ += "\r\ntarvenlokData([\n";
}

SearchData::~SearchData() {
  if (room_ == nullptr) return;
  room_->records = std::move(records_);
  room_->minutes = std::move(minutesSeen_);
  room_->message = std::move(message_);
  room_->pairs = std::move(pairs_);
}

// The records leave in pieces, so that the data of a large log takes no
// more memory than a piece.
void SearchData::passOn() {
  if (sink_ == nullptr || records_.size() < kPieceSize) return;
  if (!failed_ && !sink_->write(records_)) failed_ = true;
  records_.clear();
}

std::string SearchData::tail() const {
  std::string text = "0],[";
  for (std::size_t i = 0; i < speakers_.size(); ++i) {
    if (i > 0) text.push_back(',');
    appendScriptString(text, speakers_[i]);
  }
  text += "]);\r\n";
  return text;
}

bool SearchData::finish() {
  records_ += tail();
  if (!failed_ && !sink_->write(records_)) failed_ = true;
  records_.clear();
  return !failed_;
}

std::string SearchData::fileText() const { return records_ + tail(); }

std::string searchListText(const std::vector<ListedPage>& pages) {
  std::string text;
  text += kSearchListMarker;
  text += "\r\ntarvenlokList([\n";
  std::string href;
  for (const ListedPage& page : pages) {
    href.clear();
    appendHref(href, page.path);
    text.push_back('[');
    appendScriptString(text, href);
    text.push_back(',');
    appendScriptString(text, page.path);
    text.push_back(',');
    appendScriptString(text, page.date);
    text.push_back(',');
    appendScriptString(text, page.kind);
    text += "],\n";
  }
  text += "0]);\r\n";
  return text;
}

namespace {

#if !defined(__SSE2__) || defined(TARVENLOK_SCALAR_SEARCH)
// How a byte stands in a script string, for a look that tells whether a
// text stands there as it is: whether it begins a pair where it is no
// pair's trail byte, whether it is written otherwise where it is none
// (escaped ASCII, bytes of no character), and whether, a pair's trail byte,
// it makes the pair written otherwise (0x5C) or no pair at all.
struct QuotingClass {
  std::uint32_t lead;        // ~0 or 0
  std::uint32_t badAlone;    // 1 or 0
  std::uint32_t badTrail;    // 1 or 0
};
constexpr std::array<QuotingClass, 256> kQuotingClasses = [] {
  std::array<QuotingClass, 256> classes{};
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    const bool plain = (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') || (b >= 0xA1 && b <= 0xDF);
    classes[b] = {isLeadByte(b) ? ~std::uint32_t{0} : 0, !plain && !isLeadByte(b) ? 1u : 0u,
                  !isTrailByte(b) || b == 0x5C ? 1u : 0u};
  }
  return classes;
}();
#endif

#if (defined(__SSE2__) && !defined(TARVENLOK_SCALAR_SEARCH)) || defined(TARVENLOK_WALK_WIDE)
// Of up to 64 bytes: which are lead bytes, which are always written
// otherwise, which only where they are a pair's trail byte (below 0x40),
// and which only where they are none (0x80, 0xA0, trail bytes alone).
struct Kinds {
  std::uint64_t lead, always, asTrail, alone;
};

constexpr std::size_t kStandsWhole = ~std::size_t{0};

// Where in a block of `count` bytes at `at` of the kinds given the first
// character written otherwise begins, or kStandsWhole. `carry` says whether
// the block's first byte is a pair's trail byte, and then the next one's.
// Where a byte is a trail byte follows from the runs of lead bytes: a run's
// bytes are lead and trail bytes in turns from its first, and the byte
// after a run of odd length is a trail byte.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline std::size_t firstOtherwise(const Kinds& kinds, std::size_t at, std::size_t count,
                                  std::uint64_t& carry) {
  const std::uint64_t valid = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  // The trail bytes: of each run of lead bytes (the first not one where
  // it is a trail byte itself) those at odd places from its start, and
  // the byte after a run of odd length.
  const std::uint64_t even = 0x5555555555555555u;
  const std::uint64_t lead = kinds.lead & ~carry;
  const std::uint64_t follows = (lead << 1) | carry;
  const std::uint64_t oddStarts = lead & ~even & ~follows;
  std::uint64_t evenRuns;
  const bool out = __builtin_add_overflow(oddStarts, lead, &evenRuns);
  const std::uint64_t trail = (even ^ (evenRuns << 1)) & follows;
  std::uint64_t otherwise =
      (kinds.always | (kinds.asTrail & trail) | (kinds.alone & ~trail)) & valid;
  // A lead byte last has no trail byte.
  if (count < 64) otherwise |= kinds.lead & ~trail & (std::uint64_t{1} << (count - 1));
  carry = out ? 1 : 0;
  if (otherwise == 0) return kStandsWhole;
  // From the character that holds the first such byte.
  const auto first = static_cast<std::size_t>(std::countr_zero(otherwise));
  return at + first - static_cast<std::size_t>(trail >> first & 1);
}
#endif

#if defined(__SSE2__) && !defined(TARVENLOK_SCALAR_SEARCH)
// The kinds of 16 bytes.
inline Kinds kindsOf(const unsigned char* at) {
  // Unsigned comparisons as signed ones, each byte's top bit turned.
  const __m128i turned = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                       _mm_set1_epi8(static_cast<char>(0x80)));
  const auto value = [](unsigned byte) { return _mm_set1_epi8(static_cast<char>(byte ^ 0x80)); };
  const auto above = [&](unsigned byte) { return _mm_cmpgt_epi8(turned, value(byte)); };
  const auto below = [&](unsigned byte) { return _mm_cmpgt_epi8(value(byte), turned); };
  const auto is = [&](unsigned byte) { return _mm_cmpeq_epi8(turned, value(byte)); };
  const auto mask = [](__m128i bytes) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(bytes)));
  };
  return {mask(_mm_or_si128(_mm_and_si128(above(0x80), below(0xA0)),
                            _mm_and_si128(above(0xDF), below(0xFD)))),
          mask(_mm_or_si128(_mm_or_si128(below(0x20), above(0xFC)),
                            _mm_or_si128(_mm_or_si128(is(0x22), is(0x5C)), is(0x7F)))),
          mask(below(0x40)), mask(_mm_or_si128(is(0x80), is(0xA0)))};
}
#endif

// How much of a text stands in a script string as it is
// (appendScriptString), up to a character that does not: the whole of most
// texts. With SSE2 it is told for 64 bytes at once from masks of their
// kinds.
std::size_t standingPart(const unsigned char* text, std::size_t size) {
#if defined(__SSE2__) && !defined(TARVENLOK_SCALAR_SEARCH)
  // Whether the first byte of the next 64 is a trail byte.
  std::uint64_t carry = 0;
  for (std::size_t at = 0; at < size; at += 64) {
    const std::size_t count = std::min<std::size_t>(64, size - at);
    Kinds kinds{};
    for (std::size_t block = 0; block < count; block += 16) {
      Kinds part;
      const std::size_t left = count - block;
      if (left >= 16) {
        part = kindsOf(text + at + block);
      } else if (size >= 16) {
        // The last 16 bytes of the text, those looked at already dropped.
        part = kindsOf(text + at + count - 16);
        const int seen = static_cast<int>(16 - left);
        part = {part.lead >> seen, part.always >> seen, part.asTrail >> seen, part.alone >> seen};
      } else {
        unsigned char last[16] = {};
        std::memcpy(last, text + at + block, left);
        part = kindsOf(last);
      }
      kinds.lead |= part.lead << block;
      kinds.always |= part.always << block;
      kinds.asTrail |= part.asTrail << block;
      kinds.alone |= part.alone << block;
    }
    const std::size_t first = firstOtherwise(kinds, at, count, carry);
    if (first != kStandsWhole) return first;
  }
  return carry == 0 ? size : size - 1;
#else
  std::uint32_t inTrail = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const QuotingClass& kind = kQuotingClasses[text[i]];
    if (((kind.badAlone & ~inTrail) | (kind.badTrail & inTrail)) != 0) {
      return inTrail != 0 ? i - 1 : i;
    }
    if (inTrail == 0) start = i;
    inTrail = kind.lead & ~inTrail;
  }
  return inTrail != 0 ? start : size;
#endif
}

#if defined(TARVENLOK_WALK_WIDE)
// The same, 64 bytes a step: one load (the bytes past the text masked off
// and read as none), the kinds as masks of unsigned comparisons.
TARVENLOK_WIDE_TARGET inline std::size_t standingPartWide(const unsigned char* text,
                                                          std::size_t size) {
  std::uint64_t carry = 0;
  for (std::size_t at = 0; at < size; at += 64) {
    const std::size_t count = std::min<std::size_t>(64, size - at);
    const __mmask64 valid = count == 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
    const __m512i bytes = _mm512_maskz_loadu_epi8(valid, text + at);
    // (Macros: a lambda would not take the function's target.)
#define TARVENLOK_BYTES(byte) _mm512_set1_epi8(static_cast<char>(byte))
#define TARVENLOK_IS(byte) _mm512_cmpeq_epi8_mask(bytes, TARVENLOK_BYTES(byte))
#define TARVENLOK_BELOW(byte) _mm512_cmplt_epu8_mask(bytes, TARVENLOK_BYTES(byte))
    // From `low` to `low + span`: one comparison of the byte less `low`.
#define TARVENLOK_WITHIN(low, span) \
  _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, TARVENLOK_BYTES(low)), TARVENLOK_BYTES(span))
    const Kinds kinds{TARVENLOK_WITHIN(0x81, 0x9F - 0x81) | TARVENLOK_WITHIN(0xE0, 0xFC - 0xE0),
                      TARVENLOK_BELOW(0x20) | TARVENLOK_WITHIN(0xFD, 2) | TARVENLOK_IS(0x22) |
                          TARVENLOK_IS(0x5C) | TARVENLOK_IS(0x7F),
                      TARVENLOK_BELOW(0x40), TARVENLOK_IS(0x80) | TARVENLOK_IS(0xA0)};
#undef TARVENLOK_WITHIN
#undef TARVENLOK_BELOW
#undef TARVENLOK_IS
#undef TARVENLOK_BYTES
    const std::size_t first = firstOtherwise(kinds, at, count, carry);
    if (first != kStandsWhole) return first;
  }
  return carry == 0 ? size : size - 1;
}
#endif

// A text as appendScriptText writes it: what stands as it is appended in
// pieces, between the characters written otherwise; past a few of those,
// the rest the long way (a text of many would cost a look each).
template <bool kWide>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void appendStanding(std::string& out, std::string_view sjis) {
  const auto* const text = reinterpret_cast<const unsigned char*>(sjis.data());
  const std::size_t size = sjis.size();
  std::size_t from = 0;
  for (int looks = 0; looks < 4; ++looks) {
    std::size_t standing;
#if defined(TARVENLOK_WALK_WIDE)
    if constexpr (kWide) {
      standing = from + standingPartWide(text + from, size - from);
    } else {
      standing = from + standingPart(text + from, size - from);
    }
#else
    standing = from + standingPart(text + from, size - from);
#endif
    out.append(sjis.data() + from, standing - from);
    if (standing == size) return;
    from = appendWrittenOtherwise(out, text, size, standing);
  }
  appendScriptText(out, sjis.substr(from));
}

// A text's four bytes from `at` as one number, the first highest.
inline std::uint32_t fourBytes(const unsigned char* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
  return value;
}

constexpr unsigned char kFlagSet = 0xFF;

}  // namespace

PairTable::Walk PairTable::fastestWalk() {
  if constexpr (sizeof(void*) < 8) return Walk::kBits;
#if defined(TARVENLOK_WALK_WIDE)
  static const bool kWide = runs(Walk::kFlagsWide);
  if (kWide) return Walk::kFlagsWide;
#endif
  return Walk::kFlags;
}

bool PairTable::runs(Walk walk) {
  if (walk != Walk::kFlagsWide) return true;
#if defined(TARVENLOK_WALK_WIDE)
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

PairTable::PairTable(Walk walk) : walk_(walk), cells_(kWords) {}

PairTable::PairTable(const PairTable& other) : walk_(other.walk_) {
  other.gather();
  cells_ = other.cells_;
}

PairTable& PairTable::operator=(const PairTable& other) {
  if (this == &other) return *this;
  other.gather();
  walk_ = other.walk_;
  cells_ = other.cells_;
  if (walked_) std::memset(flags_.get(), 0, kWords * 64);
  walked_ = false;
  return *this;
}

PairTable::PairTable(PairTable&& other) noexcept
    : walk_(other.walk_),
      cells_(std::move(other.cells_)),
      flags_(std::move(other.flags_)),
      walked_(std::exchange(other.walked_, false)) {}

PairTable& PairTable::operator=(PairTable&& other) noexcept {
  walk_ = other.walk_;
  cells_ = std::move(other.cells_);
  flags_ = std::move(other.flags_);
  walked_ = std::exchange(other.walked_, false);
  return *this;
}

PairTable::~PairTable() = default;

void PairTable::clear() {
  std::fill(cells_.begin(), cells_.end(), 0);
  if (walked_) std::memset(flags_.get(), 0, kWords * 64);
  walked_ = false;
}

// Each byte of the text sets its pair with the byte before, and its runs
// with the two and the three before; the first byte sets itself alone (the
// others stand in their pairs). What stands in a script string as it is
// (most texts, whole) is then appended in one piece, the rest written the
// long way.
template <bool kQuote>
void PairTable::walkBits(std::string* out, std::string_view sjis) {
  const auto* const text = reinterpret_cast<const unsigned char*>(sjis.data());
  const std::size_t size = sjis.size();
  if (size == 0) return;
  std::uint64_t* const pairs = cells_.data();
  std::uint64_t* const longer = pairs + kPairWords + kFirstWords;
  constexpr int kShift = 32 - kLongerBits;
  const auto set = [](std::uint64_t* bits, std::uint32_t at) {
    bits[at >> 6] |= std::uint64_t{1} << (at & 63);
  };
  set(pairs + kPairWords, text[0]);
  std::uint32_t window = text[0];
  const std::size_t start = std::min<std::size_t>(size, 3);
  for (std::size_t i = 1; i < start; ++i) {
    window = (window << 8) | text[i];
    set(pairs, window & 0xFFFF);
    if (i == 2) set(longer, ((window & 0xFFFFFF) * kTripleFactor) >> kShift);
  }
  for (std::size_t i = 3; i < size; ++i) {
    window = (window << 8) | text[i];
    set(pairs, window & 0xFFFF);
    set(longer, ((window & 0xFFFFFF) * kTripleFactor) >> kShift);
    set(longer, (window * kQuadFactor) >> kShift);
  }
  if constexpr (kQuote) appendStanding<false>(*out, sjis);
}

// The same slots as flags: each a store, none waiting on another, the run
// of four bytes read in one load.
template <bool kQuote, bool kWide>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void PairTable::walkFlags(std::string* out, std::string_view sjis) {
  const auto* const text = reinterpret_cast<const unsigned char*>(sjis.data());
  const std::size_t size = sjis.size();
  if (size == 0) return;
  unsigned char* const pairs = flags_.get();
  unsigned char* const longer = pairs + (kPairWords + kFirstWords) * 64;
  constexpr int kShift = 32 - kLongerBits;
  pairs[kPairWords * 64 + text[0]] = kFlagSet;
  std::uint32_t window = text[0];
  const std::size_t start = std::min<std::size_t>(size, 3);
  for (std::size_t i = 1; i < start; ++i) {
    window = (window << 8) | text[i];
    pairs[window & 0xFFFF] = kFlagSet;
    if (i == 2) longer[((window & 0xFFFFFF) * kTripleFactor) >> kShift] = kFlagSet;
  }
  for (std::size_t i = 3; i < size; ++i) {
    window = fourBytes(text + i - 3);
    pairs[window & 0xFFFF] = kFlagSet;
    longer[((window & 0xFFFFFF) * kTripleFactor) >> kShift] = kFlagSet;
    longer[(window * kQuadFactor) >> kShift] = kFlagSet;
  }
  if constexpr (kQuote) appendStanding<kWide>(*out, sjis);
}

template <bool kQuote>
#if defined(TARVENLOK_WALK_WIDE)
TARVENLOK_WIDE_TARGET
#endif
void PairTable::walkFlagsWide(std::string* out, std::string_view sjis) {
#if defined(TARVENLOK_WALK_WIDE)
  walkFlags<kQuote, true>(out, sjis);
#else
  walkFlags<kQuote, false>(out, sjis);
#endif
}

template <bool kQuote>
void PairTable::walk(std::string* out, std::string_view sjis) {
  if (walk_ == Walk::kBits) {
    walkBits<kQuote>(out, sjis);
    return;
  }
  if (!flags_) flags_.reset(new unsigned char[kWords * 64]());
  walked_ = true;
  if (walk_ == Walk::kFlagsWide) {
    walkFlagsWide<kQuote>(out, sjis);
  } else {
    walkFlags<kQuote, false>(out, sjis);
  }
}

namespace {

// Each word of `bits` gains the flags of its 64 bytes, which are cleared.
void gatherFlags(unsigned char* flags, std::uint64_t* bits, std::size_t words) {
  for (std::size_t w = 0; w < words; ++w, flags += 64) {
    std::uint64_t word = 0;
#if defined(__SSE2__)
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + 16 * part));
      word |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(bytes))} << (16 * part);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(flags + 16 * part), _mm_setzero_si128());
    }
#else
    for (int b = 0; b < 64; ++b) word |= static_cast<std::uint64_t>(flags[b] >> 7) << b;
    std::memset(flags, 0, 64);
#endif
    bits[w] |= word;
  }
}

#if defined(TARVENLOK_WALK_WIDE)
TARVENLOK_WIDE_TARGET void gatherFlagsWide(unsigned char* flags, std::uint64_t* bits,
                                           std::size_t words) {
  for (std::size_t w = 0; w < words; ++w, flags += 64) {
    bits[w] |= _mm512_movepi8_mask(_mm512_loadu_si512(flags));
    _mm512_storeu_si512(flags, _mm512_setzero_si512());
  }
}
#endif

}  // namespace

void PairTable::gather() const {
  if (!walked_) return;
  walked_ = false;
#if defined(TARVENLOK_WALK_WIDE)
  if (walk_ == Walk::kFlagsWide) {
    gatherFlagsWide(flags_.get(), cells_.data(), kWords);
    return;
  }
#endif
  gatherFlags(flags_.get(), cells_.data(), kWords);
}

void PairTable::add(std::string_view sjis) { walk<false>(nullptr, sjis); }

// Line by line: a line end is written as an escape, and stands in no run
// that a term could hold.
void PairTable::addQuoted(std::string& out, std::string_view sjis) {
  out.push_back('"');
  for (;;) {
    const std::size_t end = sjis.find('\n');
    walk<true>(&out, sjis.substr(0, end));
    if (end == std::string_view::npos) break;
    out.append("\\n", 2);
    sjis.remove_prefix(end + 1);
  }
  out.push_back('"');
}

void PairTable::addInScriptString(std::string& out, std::string_view sjis) {
  walk<true>(&out, sjis);
}

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Digits of six bits, each slot set at `probes` places: held as words, so
// that a bit is set with no division by six, and made digits once.
struct KeptTable {
  std::size_t digits = 0;
  std::vector<std::uint64_t> words;
  void assign(std::size_t count) {
    digits = count;
    words.assign((count * 6 + 63) / 64 + 1, 0);
  }
  void add(std::uint32_t slot, std::uint32_t probes) {
    const std::size_t bits = digits * 6;
    for (std::uint32_t probe = 0; probe < probes; ++probe) {
      const std::size_t at = PairTable::keptBit(slot, probe, bits);
      words[at / 64] |= std::uint64_t{1} << (at % 64);
    }
  }
  unsigned digit(std::size_t i) const {
    const std::size_t at = i * 6;
    // Its six bits, in one word or across two (the last word is spare).
    const std::uint64_t low = words[at / 64] >> (at % 64);
    const std::uint64_t high = at % 64 > 58 ? words[at / 64 + 1] << (64 - at % 64) : 0;
    return static_cast<unsigned>((low | high) & 63);
  }
  void append(std::string& out) const {
    const std::size_t at = out.size();
    out.resize(at + digits);
    char* const written = out.data() + at;
    for (std::size_t i = 0; i < digits; ++i) written[i] = kDigits[digit(i)];
  }
  // Whether more than 3 bits in 5 are set: past what it was sized for.
  bool full() const {
    std::size_t set = 0;
    for (std::uint64_t word : words) set += static_cast<std::size_t>(std::popcount(word));
    return set * 5 > digits * 6 * 3;
  }
  // False for a text of other characters, or none.
  bool read(std::string_view text) {
    assign(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char* at = std::char_traits<char>::find(kDigits, 64, text[i]);
      if (at == nullptr) return false;
      const std::uint64_t value = static_cast<std::uint64_t>(at - kDigits);
      const std::size_t bit = i * 6;
      words[bit / 64] |= value << (bit % 64);
      if (bit % 64 > 58) words[bit / 64 + 1] |= value >> (64 - bit % 64);
    }
    return digits != 0;
  }
};

// The slots of the bits set among `count` words, in order, appended.
void collectSlots(const std::uint64_t* words, std::size_t count,
                  std::vector<std::uint32_t>& slots) {
  for (std::size_t w = 0; w < count; ++w) {
    for (std::uint64_t word = words[w]; word != 0; word &= word - 1) {
      slots.push_back(static_cast<std::uint32_t>(w * 64) +
                      static_cast<std::uint32_t>(std::countr_zero(word)));
    }
  }
}

void keepSlots(KeptTable& kept, const std::vector<std::uint32_t>& slots, std::uint32_t probes) {
  for (std::uint32_t slot : slots) kept.add(slot, probes);
}

#if defined(TARVENLOK_WALK_WIDE)
// GCC 12 warns of the unset vector that its own intrinsics start from as
// of a value used unset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same with no branch on the bits: the places of a word's set bits
// packed into a vector as bytes and stored widened, 16 at a time, the next
// store over the unused lanes.
TARVENLOK_WIDE_TARGET void collectSlotsWide(const std::uint64_t* words, std::size_t count,
                                            std::vector<std::uint32_t>& slots) {
  std::size_t total = 0;
  for (std::size_t w = 0; w < count; ++w) {
    total += static_cast<std::size_t>(std::popcount(words[w]));
  }
  const std::size_t at = slots.size();
  slots.resize(at + total + 64);
  std::uint32_t* out = slots.data() + at;
  alignas(64) static constexpr unsigned char kPlaces[64] = {
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
      22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
      44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  const __m512i places = _mm512_load_si512(kPlaces);
  for (std::size_t w = 0; w < count; ++w) {
    const std::uint64_t word = words[w];
    const __m512i packed = _mm512_maskz_compress_epi8(word, places);
    const __m512i from = _mm512_set1_epi32(static_cast<int>(w * 64));
    const int set = std::popcount(word);
    const __m128i first = _mm512_castsi512_si128(packed);
    _mm512_storeu_si512(out, _mm512_add_epi32(_mm512_cvtepu8_epi32(first), from));
    // More than 16 in one word: seldom.
    for (int part = 1; part * 16 < set; ++part) {
      const __m128i more = part == 1   ? _mm512_extracti32x4_epi32(packed, 1)
                           : part == 2 ? _mm512_extracti32x4_epi32(packed, 2)
                                       : _mm512_extracti32x4_epi32(packed, 3);
      _mm512_storeu_si512(out + 16 * part, _mm512_add_epi32(_mm512_cvtepu8_epi32(more), from));
    }
    out += set;
  }
  slots.resize(at + total);
}

// keptBit of 16 slots at once; the bits then set one by one.
TARVENLOK_WIDE_TARGET void keepSlotsWide(KeptTable& kept, const std::vector<std::uint32_t>& slots,
                                         std::uint32_t probes) {
  const std::size_t count = slots.size();
  const __m512i bits = _mm512_set1_epi64(static_cast<long long>(kept.digits * 6));
  const __m512i factor = _mm512_set1_epi32(static_cast<int>(PairTable::kKeptFactor));
  std::uint64_t* const words = kept.words.data();
  alignas(64) std::uint32_t places[16];
  for (std::uint32_t probe = 0; probe < probes; ++probe) {
    const __m512i above = _mm512_set1_epi32(static_cast<int>(probe << PairTable::kSlotBits));
    for (std::size_t i = 0; i < count; i += 16) {
      const std::size_t left = std::min<std::size_t>(16, count - i);
      const auto held = static_cast<__mmask16>((1u << left) - 1);
      __m512i hash = _mm512_mullo_epi32(
          _mm512_or_si512(_mm512_maskz_loadu_epi32(held, slots.data() + i), above), factor);
      hash = _mm512_xor_si512(hash, _mm512_srli_epi32(hash, 16));
      // Each hash times the bits, the high half kept: the even lanes'
      // products moved down, the odd lanes' in place.
      const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(hash, bits), 32);
      const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(hash, 32), bits);
      _mm512_store_si512(places, _mm512_mask_blend_epi32(0xAAAA, even, odd));
      for (std::size_t j = 0; j < left; ++j) {
        words[places[j] / 64] |= std::uint64_t{1} << (places[j] % 64);
      }
    }
  }
}
#pragma GCC diagnostic pop
#endif

// `slots` kept in `bitsPerSet` bits for each.
void appendKept(std::string& out, const std::vector<std::uint32_t>& slots, std::size_t bitsPerSet,
                std::uint32_t probes, std::size_t leastDigits, bool wide) {
  KeptTable kept;
  kept.assign(std::max(leastDigits, (slots.size() * bitsPerSet + 5) / 6));
#if defined(TARVENLOK_WALK_WIDE)
  if (wide) {
    keepSlotsWide(kept, slots, probes);
  } else {
    keepSlots(kept, slots, probes);
  }
#else
  static_cast<void>(wide);
  keepSlots(kept, slots, probes);
#endif
  kept.append(out);
}

}  // namespace

void PairTable::collect(const std::uint64_t* words, std::size_t count,
                        std::vector<std::uint32_t>& slots) const {
#if defined(TARVENLOK_WALK_WIDE)
  if (walk_ == Walk::kFlagsWide) {
    collectSlotsWide(words, count, slots);
    return;
  }
#endif
  collectSlots(words, count, slots);
}

// The pairs, then each byte that stands in them or begins a text, once.
void PairTable::pairSlots(std::vector<std::uint32_t>& slots) const {
  gather();
  const std::uint64_t* const held = cells_.data();
  collect(held, kPairWords, slots);
  std::array<bool, 256> alone{};
  for (std::size_t b = 0; b < alone.size(); ++b) alone[b] = (held[kPairWords + b / 64] >> (b % 64) & 1) != 0;
  for (std::uint32_t pair : slots) {
    alone[pair >> 8] = true;
    alone[pair & 0xFF] = true;
  }
  for (std::size_t b = 0; b < alone.size(); ++b) {
    if (alone[b]) slots.push_back(byteSlot(static_cast<unsigned char>(b)));
  }
}

std::string PairTable::text() const {
  std::string out;
  appendTables(out, kLeastDigits);
  return out;
}

void PairTable::appendTables(std::string& out, std::size_t leastDigits) const {
  gather();
  const bool wide = walk_ == Walk::kFlagsWide;
  std::vector<std::uint32_t> slots;
  slots.reserve(std::size_t{1} << 12);
  pairSlots(slots);
  appendKept(out, slots, kBitsPerPair, kPairProbes, leastDigits, wide);
  out.push_back('.');
  slots.clear();
  collect(cells_.data() + kPairWords + kFirstWords, kLongerWords, slots);
  appendKept(out, slots, kBitsPerLonger, kLongerProbes, leastDigits, wide);
}

void PairTable::merge(const PairTable& other) {
  gather();
  other.gather();
  for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i] |= other.cells_[i];
}

template <typename Kept>
void PairTable::keepIn(Kept& pairs, Kept& longer) const {
  gather();
  std::vector<std::uint32_t> slots;
  pairSlots(slots);
  for (std::uint32_t slot : slots) pairs.add(slot, kPairProbes);
  slots.clear();
  collect(cells_.data() + kPairWords + kFirstWords, kLongerWords, slots);
  for (std::uint32_t slot : slots) longer.add(slot, kLongerProbes);
}

void FolderTable::add(const PairTable& page) {
  std::lock_guard<std::mutex> held(mutex_);
  if (!held_) {
    held_ = std::make_unique<PairTable>(page);
  } else {
    held_->merge(page);
  }
}

std::string FolderTable::text(std::string_view standing, bool whole, bool& makeAnew) const {
  std::lock_guard<std::mutex> held(mutex_);
  makeAnew = false;
  std::string text(kFolderTablesMarker);
  text += "\r\ntarvenlokFolderTables3(\"";
  const std::string head = text;
  const std::string_view end = "\");\r\n";
  if (whole) {
    if (held_) held_->appendTables(text, kLeastDigits);
  } else if (standing.starts_with(head) && standing.ends_with(end)) {
    std::string_view table = standing.substr(head.size(), standing.size() - head.size() - end.size());
    std::size_t dot = table.find('.');
    KeptTable pairs;
    KeptTable triples;
    if (dot != std::string_view::npos && pairs.read(table.substr(0, dot)) &&
        triples.read(table.substr(dot + 1))) {
      if (held_) held_->keepIn(pairs, triples);
      pairs.append(text);
      text.push_back('.');
      triples.append(text);
      makeAnew = pairs.full() || triples.full();
    } else {
      makeAnew = true;
    }
  } else {
    // None of ours to add to (one of another's is left as it is).
    makeAnew = standing.empty() || writtenByUs(standing, kFolderTablesOwnMarker);
  }
  text += end;
  return text;
}

std::string summaryLine(const LogSummary& summary) {
  std::string text;
  for (char c : summary.pageName) text.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
  appendField(text, summary.kind);
  text.push_back('\t');
  appendNumber(text, summary.logTime);
  text.push_back('\t');
  appendNumber(text, summary.logSize);
  appendField(text, summary.date);
  appendField(text, summary.first);
  appendField(text, summary.last);
  text.push_back('\t');
  appendNumber(text, static_cast<std::uint64_t>(summary.count));
  appendField(text, summary.previous);
  appendField(text, summary.next);
  for (const auto& [name, lines] : summary.speakers) {
    appendField(text, name);
    text.push_back('\t');
    appendNumber(text, static_cast<std::uint64_t>(lines));
  }
  return text;
}

bool parseSummaryLine(std::string_view line, LogSummary& summary) {
  std::vector<std::string_view> fields = splitFields(line);
  if (fields.size() < 10 || fields.size() % 2 != 0) return false;
  LogSummary read;
  read.pageName.assign(fields[0]);
  read.kind.assign(fields[1]);
  if (!parseNumber(fields[2], read.logTime) || !parseNumber(fields[3], read.logSize) ||
      !parseNumber(fields[7], read.count)) {
    return false;
  }
  read.date.assign(fields[4]);
  read.first.assign(fields[5]);
  read.last.assign(fields[6]);
  read.previous.assign(fields[8]);
  read.next.assign(fields[9]);
  for (std::size_t i = 10; i + 1 < fields.size(); i += 2) {
    long lines = 0;
    if (!parseNumber(fields[i + 1], lines)) return false;
    read.speakers.emplace_back(std::string(fields[i]), lines);
  }
  summary = std::move(read);
  return true;
}

std::string tablesHead() { return std::string(kTablesMarker) + "\r\ntarvenlokTables3([\n"; }

// A line a page: ["HREF","TABLE"], both of characters that need no escape.
void appendTablesLine(std::string& out, std::string_view pageName, std::string_view table) {
  out += "[\"";
  appendHref(out, pageName);
  out += "\",\"";
  out += table;
  out += "\"],\n";
}

std::string tablesText(const std::vector<PageTable>& tables) {
  std::string text = tablesHead();
  for (const PageTable& page : tables) appendTablesLine(text, page.pageName, page.table);
  text += kTablesTail;
  return text;
}

std::vector<std::pair<std::string, std::string>> readTables(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> tables;
  for (auto [href, table] : readTableViews(text)) tables.emplace_back(href, table);
  return tables;
}

std::vector<std::pair<std::string_view, std::string_view>> readTableViews(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> tables;
  std::string head = tablesHead();
  if (!text.starts_with(head)) return tables;
  text.remove_prefix(head.size());
  for (;;) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::size_t between = line.find("\",\"");
    if (!line.starts_with("[\"") || !line.ends_with("\"],") || between == std::string_view::npos) {
      break;
    }
    tables.emplace_back(line.substr(2, between - 2),
                        line.substr(between + 3, line.size() - between - 6));
  }
  return tables;
}

std::string summaryFileText(const std::vector<LogSummary>& summaries) {
  std::string text(kSummaryMarker);
  text += "\r\n";
  for (const LogSummary& summary : summaries) {
    text += summaryLine(summary);
    text += "\r\n";
  }
  return text;
}

bool readSummaryFile(std::string_view text, std::vector<LogSummary>& summaries) {
  std::vector<StoredSummary> stored;
  if (!readStoredSummaries(text, stored)) return false;
  for (const StoredSummary& line : stored) {
    if (!parseSummaryLine(line.line, summaries.emplace_back())) return false;
  }
  return true;
}

namespace {

// The fields of a summary line that a rerun compares, and whether the rest
// would parse: at least ten fields, an even count, and numbers where
// parseSummaryLine takes them.
bool viewSummaryLine(std::string_view line, StoredSummary& stored) {
  std::array<std::string_view, 10> fields;
  std::size_t count = 0;
  long ignored = 0;
  for (;;) {
    std::size_t tab = line.find('\t');
    std::string_view field = line.substr(0, tab);
    if (count < fields.size()) {
      fields[count] = field;
    } else if (count % 2 != 0 && !parseNumber(field, ignored)) {
      return false;
    }
    ++count;
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  long lines = 0;
  if (count < 10 || count % 2 != 0 || !parseNumber(fields[2], stored.logTime) ||
      !parseNumber(fields[3], stored.logSize) || !parseNumber(fields[7], lines)) {
    return false;
  }
  stored.pageName = fields[0];
  stored.kind = fields[1];
  stored.date = fields[4];
  stored.previous = fields[8];
  stored.next = fields[9];
  return true;
}

}  // namespace

bool readStoredSummaries(std::string_view text, std::vector<StoredSummary>& summaries) {
  std::string_view head = kSummaryMarker;
  if (!text.starts_with(head) || !text.substr(head.size()).starts_with("\r\n")) return false;
  text.remove_prefix(head.size() + 2);
  std::size_t first = summaries.size();
  while (!text.empty()) {
    std::size_t end = text.find("\r\n");
    StoredSummary& stored = summaries.emplace_back();
    stored.line = text.substr(0, end);
    if (end == std::string_view::npos || !viewSummaryLine(stored.line, stored)) {
      summaries.resize(first);  // cut short, or no summary
      return false;
    }
    text.remove_prefix(end + 2);
  }
  return true;
}

bool writtenByUs(std::string_view fileStart, std::string_view marker) {
  return fileStart.substr(0, kMarkerWithin).find(marker) != std::string_view::npos;
}

}  // namespace tarvenlok
