#include "text/encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/byte_scan.h"
#include "text/cp932_table.h"

namespace tarvenlok {
namespace {

constexpr char kEscape = '\x1B';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char32_t kReplacement = 0xFFFD;

unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }

// The first byte at or after `p` that is not 7-bit ASCII or is ESC, or
// `end`. Plain ASCII is by far the most of any log.
#if defined(TARVENLOK_SSE2_PATH)
namespace sse2 {
TARVENLOK_SSE2_TARGET const char* nextNonAscii(const char* p, const char* end) {
  const __m128i escape = _mm_set1_epi8(kEscape);
  while (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int mask = _mm_movemask_epi8(_mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, escape)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  return p;
}
}  // namespace sse2
#endif

const char* nextNonAscii(const char* p, const char* end) {
#if defined(TARVENLOK_SSE2_PATH)
  if (useSse2()) p = sse2::nextNonAscii(p, end);
#endif
  while (p < end && byteAt(p) < 0x80 && *p != kEscape) ++p;
  return p;
}

// Bytes the scan of an input notes besides its encoding: ESC, NUL, and the
// formatting codes of chat clients (0x02, 0x03, 0x0F, 0x16, 0x1D-0x1F).
bool isNoted(char c) {
  return c == kEscape || c == '\0' || c == '\x02' || c == '\x03' || c == '\x0F' || c == '\x16' ||
         (c >= '\x1D' && c <= '\x1F');
}

#if defined(TARVENLOK_SSE2_PATH)
namespace sse2 {

// From `p` on, 64 or 16 bytes at a time: the first byte that may be noted
// (every control byte but tab, LF, VT, FF and CR, 0x09-0x0D, which the
// caller passes over if it is not noted) or, with `highBytes`, is 0x80 or
// more; or the position from which fewer than 16 bytes remain. A lane's top
// bit tells: set in a byte of 0x80 or more, and in a hit of the test.
template <bool highBytes>
TARVENLOK_SSE2_TARGET const char* nextStop(const char* p, const char* end) {
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  const __m128i tab = _mm_set1_epi8(0x09);
  const __m128i lineSpan = _mm_set1_epi8(0x0D - 0x09);
#define TARVENLOK_STOPS(bytes)                                                                  \
  _mm_andnot_si128(                                                                            \
      _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8((bytes), tab), lineSpan), lineSpan),            \
      _mm_cmpeq_epi8(_mm_max_epu8((bytes), lastControl), lastControl))
  // Sixty-four bytes tested at once; the sixteen that hold the stop are
  // found after.
  while (end - p >= 64) {
    __m128i stops[4];
    for (int i = 0; i < 4; ++i) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      stops[i] = TARVENLOK_STOPS(bytes);
      if (highBytes) stops[i] = _mm_or_si128(stops[i], bytes);
    }
    __m128i any = _mm_or_si128(_mm_or_si128(stops[0], stops[1]), _mm_or_si128(stops[2], stops[3]));
    if (_mm_movemask_epi8(any) != 0) break;
    p += 64;
  }
  while (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i stops = TARVENLOK_STOPS(bytes);
    if (highBytes) stops = _mm_or_si128(stops, bytes);
    int mask = _mm_movemask_epi8(stops);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#undef TARVENLOK_STOPS
  return p;
}

}  // namespace sse2
#endif

// The first noted byte at or after `p`, or `end`; with `highBytes`, also
// the first byte of 0x80 or more.
template <bool highBytes>
const char* nextNoted(const char* p, const char* end) {
  for (;;) {
#if defined(TARVENLOK_SSE2_PATH)
    if (useSse2()) p = sse2::nextStop<highBytes>(p, end);
#endif
    while (p < end && !isNoted(*p) && !(highBytes && byteAt(p) >= 0x80) &&
           !(byteAt(p) < 0x20 && *p != '\r' && *p != '\n' && *p != '\t')) {
      ++p;
    }
    if (p == end || isNoted(*p) || (highBytes && byteAt(p) >= 0x80)) return p;
    ++p;  // a control byte that is not noted
  }
}

bool isSjisLead(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool isAssignedPair(unsigned lead, unsigned trail) {
  if (lead < 0x81) return false;
  unsigned index = ((lead - 0x80) << 8) | trail;
  return (cp932::kAssignedPairs[index / 64] >> (index % 64)) & 1u;
}

// JIS X 0208 row and column (0x21-0x7E each) as Shift_JIS, arithmetically;
// the Windows row 13 and the IBM rows 89-92 follow from the same rule.
unsigned sjisOfJis(unsigned row, unsigned column) {
  unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
  unsigned trail = (row & 1) ? column + (column >= 0x60 ? 0x20 : 0x1F) : column + 0x7E;
  return (lead << 8) | trail;
}

// The escapes that switch ISO-2022-JP into JIS X 0208 or JIS-Roman.
bool isJisEscape(const char* p, const char* end) {
  if (end - p < 3) return false;
  return (p[1] == '$' && (p[2] == 'B' || p[2] == '@')) || (p[1] == '(' && p[2] == 'J');
}

constexpr long kKanaScore = 4;
constexpr long kPunctuationScore = 2;
constexpr long kKanjiScore = -1;
constexpr long kOtherScore = -2;

// The three readings of an input, followed at once over its non-ASCII
// bytes. Each drops out at its first impossible byte. While Shift_JIS can
// read the text too, the other two keep a score of how Japanese their
// reading looks: kana count four, Japanese punctuation two, kanji minus
// one, anything else minus two. A Shift_JIS text that the others can read
// at all is mostly half-width katakana, which they read as kanji, symbols
// or letters of other scripts, and only now and then as kana; Japanese
// text is half kana.
struct Readings {
  // UTF-8: bytes still owed to the sequence at hand, the bounds of the next
  // one (the second byte of E0, ED, F0 and F4 sequences is narrower), and
  // the code point so far.
  // A malformed sequence now and then (a line cut by a client, a byte of
  // another encoding pasted in) leaves the text UTF-8: at most one for
  // every 64 characters, counted as the reading goes.
  bool utf8Valid = true;
  std::size_t utf8Errors = 0;
  int utf8Owed = 0;
  unsigned utf8Low = 0x80, utf8High = 0xBF;
  char32_t utf8CodePoint = 0;
  std::size_t utf8Characters = 0;
  long utf8Score = 0;

  // EUC-JP: bytes owed to the character at hand.
  bool eucValid = true;
  int eucOwed = 0;
  unsigned eucLow = 0xA1, eucHigh = 0xFE;
  unsigned eucLead = 0;
  std::size_t eucCharacters = 0;
  long eucScore = 0;

  // Shift_JIS: plausible while every byte is a character of code page 932.
  bool sjisPlausible = true;
  unsigned sjisLead = 0;

  bool idle() const { return utf8Owed == 0 && eucOwed == 0 && sjisLead == 0; }
  bool decided() const { return !utf8Valid && !eucValid; }

  static long japaneseScore(char32_t u) {
    if (u >= 0x3040 && u <= 0x30FF) return kKanaScore;
    if (u >= 0x3000 && u <= 0x303F) return kPunctuationScore;
    if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return kKanjiScore;
    return kOtherScore;
  }

  void malformedUtf8() {
    utf8Owed = 0;
    utf8Low = 0x80;
    utf8High = 0xBF;
    ++utf8Errors;
    if (utf8Errors > 1 + utf8Characters / 64) utf8Valid = false;
  }

  void feedUtf8(unsigned c) {
    if (utf8Owed > 0) {
      if (c < utf8Low || c > utf8High) {
        // The byte that cut the sequence short begins the next one.
        malformedUtf8();
        if (utf8Valid) feedUtf8(c);
        return;
      }
      utf8Low = 0x80;
      utf8High = 0xBF;
      utf8CodePoint = (utf8CodePoint << 6) | (c & 0x3F);
      if (--utf8Owed == 0) {
        ++utf8Characters;
        utf8Score += japaneseScore(utf8CodePoint);
      }
      return;
    }
    if (c < 0x80) return;
    if (c >= 0xC2 && c <= 0xDF) {
      utf8Owed = 1;
      utf8CodePoint = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      utf8Owed = 2;
      utf8CodePoint = c & 0x0F;
      if (c == 0xE0) utf8Low = 0xA0;
      if (c == 0xED) utf8High = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      utf8Owed = 3;
      utf8CodePoint = c & 0x07;
      if (c == 0xF0) utf8Low = 0x90;
      if (c == 0xF4) utf8High = 0x8F;
    } else {
      malformedUtf8();
    }
  }

  void feedEuc(unsigned c) {
    if (eucOwed > 0) {
      if (c < eucLow || c > eucHigh) {
        eucValid = false;
        return;
      }
      eucLow = 0xA1;
      eucHigh = 0xFE;
      if (--eucOwed == 0) {
        if (eucLead >= 0xA1 && !isAssignedPair(sjisOfJis(eucLead - 0x80, c - 0x80) >> 8,
                                               sjisOfJis(eucLead - 0x80, c - 0x80) & 0xFF)) {
          eucValid = false;
          return;
        }
        ++eucCharacters;
        // Kana, the punctuation row, level-1 kanji.
        bool kana = eucLead == 0xA4 || eucLead == 0xA5;
        bool kanji = eucLead >= 0xB0 && eucLead <= 0xCF;
        eucScore += kana ? kKanaScore : eucLead == 0xA1 ? kPunctuationScore : kanji ? kKanjiScore : kOtherScore;
      }
      return;
    }
    if (c < 0x80) return;
    eucLead = c;
    if (c >= 0xA1 && c <= 0xFE) {
      eucOwed = 1;
    } else if (c == 0x8E) {
      eucOwed = 1;
      eucHigh = 0xDF;
    } else if (c == 0x8F) {
      eucOwed = 2;
    } else {
      eucValid = false;
    }
  }

  void feedSjis(unsigned c) {
    if (sjisLead != 0) {
      if (!isAssignedPair(sjisLead, c)) sjisPlausible = false;
      sjisLead = 0;
      return;
    }
    if (isSjisLead(c)) {
      sjisLead = c;
    } else if (c == 0x80 || c == 0xA0 || c >= 0xFD) {
      sjisPlausible = false;
    }
  }

  void feed(unsigned c) {
    if (utf8Valid) feedUtf8(c);
    if (eucValid) feedEuc(c);
    if (sjisPlausible) feedSjis(c);
  }
};

// The EUC-JP reading alone, once the others have dropped out and Shift_JIS
// is implausible, so that its score no longer counts: whole characters at
// a time, runs of ASCII passed over sixteen bytes at a time. Stops at the
// end, at an escape into ISO-2022-JP (left for the caller), or where the
// reading drops out (eucValid false). Notes control bytes on the way.
template <typename Note>
[[gnu::noinline]] const char* followEucOnly(Readings& r, const char* p, const char* end, Note note) {
  for (;;) {
    p = nextNoted<true>(p, end);
    if (p == end) return p;
    unsigned c = byteAt(p);
    if (c < 0x80) {
      if (*p == kEscape && isJisEscape(p, end)) return p;
      note(*p);
      ++p;
      continue;
    }
    auto inRange = [end](const char* q, unsigned lo, unsigned hi) {
      return q < end && byteAt(q) >= lo && byteAt(q) <= hi;
    };
    if (c >= 0xA1 && c <= 0xFE && inRange(p + 1, 0xA1, 0xFE)) {
      unsigned code = sjisOfJis(c - 0x80, byteAt(p + 1) - 0x80);
      if (!isAssignedPair(code >> 8, code & 0xFF)) break;
      p += 2;
    } else if (c == 0x8E && inRange(p + 1, 0xA1, 0xDF)) {
      p += 2;
    } else if (c == 0x8F && inRange(p + 1, 0xA1, 0xFE) && inRange(p + 2, 0xA1, 0xFE)) {
      p += 3;
    } else {
      break;
    }
    ++r.eucCharacters;
  }
  // A character cut short by the end of the text, or a byte EUC-JP cannot
  // hold: either way not EUC-JP, as Shift_JIS is already ruled out.
  r.eucValid = false;
  return p;
}

// The UTF-8 reading alone, likewise: malformed sequences counted as the
// reading does, until there are too many (utf8Valid false). A sequence cut
// short by the end of the text does not count.
template <typename Note>
[[gnu::noinline]] const char* followUtf8Only(Readings& r, const char* p, const char* end, Note note) {
  for (;;) {
    p = nextNoted<true>(p, end);
    if (p == end) return p;
    unsigned c = byteAt(p);
    if (c < 0x80) {
      if (*p == kEscape && isJisEscape(p, end)) return p;
      note(*p);
      ++p;
      continue;
    }
    int owed = 0;
    unsigned low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      owed = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      owed = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      owed = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    ++p;
    bool whole = owed > 0;
    for (; owed > 0; --owed) {
      if (p == end) return p;
      // The byte that cuts a sequence short begins the next one.
      if (byteAt(p) < low || byteAt(p) > high) {
        whole = false;
        break;
      }
      low = 0x80;
      high = 0xBF;
      ++p;
    }
    if (whole) {
      ++r.utf8Characters;
    } else {
      r.malformedUtf8();
      if (!r.utf8Valid) return p;
    }
  }
}

// What a reading other than Shift_JIS needs to win over a plausible
// Shift_JIS one: the score of four kana, more than a line of half-width
// katakana makes by chance.
constexpr long kScoreOverShiftJis = 4 * kKanaScore;

// The scan of one input, from its start on, in steps that may stop where
// the rest can be classified in parts and combined in order.
class Scan {
 public:
  explicit Scan(std::string_view input) : end_(input.data() + input.size()) {}

  enum class Stop {
    done,       // the scan is decided (`result`)
    decided,    // only an escape could still change the reading; the rest is not read
    suspended,  // at an idle point at or after `stopAt`, the rest not read
  };

  // On from `p` (which ends where it stopped).
  Stop run(const char*& p, const char* stopAt) {
    while (p < end_) {
      if (r_.idle()) {
        if (p >= stopAt) return Stop::suspended;
        const char* to = stopAt < end_ ? stopAt : end_;
        p = nextNoted<true>(p, to);
        if (p == end_) break;
        if (p == to) continue;
      }
      if (*p == kEscape && isJisEscape(p, end_)) return finish(Encoding::iso2022Jp, p);
      if (byteAt(p) < 0x80 && isNoted(*p)) note(*p);
      r_.feed(byteAt(p));
      ++p;
      // Once only one reading is left and Shift_JIS is implausible, how
      // Japanese the reading looks no longer counts: only whether it holds.
      if (!r_.sjisPlausible) {
        auto noteIt = [this](char c) { note(c); };
        if (!r_.utf8Valid && r_.eucValid && r_.eucOwed == 0) {
          p = followEucOnly(r_, p, end_, noteIt);
          if (p != end_ && r_.eucValid) return finish(Encoding::iso2022Jp, p);
        } else if (r_.utf8Valid && !r_.eucValid && r_.utf8Owed == 0) {
          p = followUtf8Only(r_, p, end_, noteIt);
          if (p != end_ && r_.utf8Valid) return finish(Encoding::iso2022Jp, p);
        }
      }
      // Neither UTF-8 nor EUC-JP can read it.
      if (r_.decided()) return Stop::decided;
    }
    atEnd();
    return Stop::done;
  }

  // The rest from `p` on, once decided: only an escape, a NUL or a code.
  void runDecided(const char* p) {
    while ((p = nextNoted<false>(p, end_)) != end_) {
      if (*p == kEscape && isJisEscape(p, end_)) {
        finish(Encoding::iso2022Jp, p);
        return;
      }
      note(*p);
      ++p;
    }
  }

  // The end of the input reached with nothing decided before it.
  void atEnd() {
    // A sequence cut short by the end of the text (a log still being
    // written) does not undo the reading.
    if (r_.sjisLead != 0) r_.sjisPlausible = false;
    if (r_.utf8Valid && r_.utf8Characters > r_.utf8Errors &&
        (!r_.sjisPlausible || r_.utf8Score >= kScoreOverShiftJis)) {
      finish(Encoding::utf8, end_);
    } else if (r_.eucValid && r_.eucOwed == 0 && r_.eucCharacters > 0 &&
               (!r_.sjisPlausible || r_.eucScore >= kScoreOverShiftJis)) {
      finish(Encoding::eucJp, end_);
    }
  }

  // A text that is converted is scanned again for codes after conversion;
  // an escape decides the reading before the rest is seen, and whether the
  // rest holds a NUL is then one memchr (none when the rest was classified
  // in parts, which tell it).
  Stop finish(Encoding encoding, const char* at, bool lookForNul = true) {
    result.encoding = encoding;
    if (lookForNul && !result.holdsNul) {
      result.holdsNul = std::memchr(at, '\0', static_cast<std::size_t>(end_ - at)) != nullptr;
    }
    result.holdsFormattingCodes = true;
    return Stop::done;
  }

  void note(char c) {
    if (c == '\0') {
      result.holdsNul = true;
    } else if (c != kEscape) {
      result.holdsFormattingCodes = true;
    }
  }

  InputScan result{Encoding::shiftJis, false, false};

 private:
  const char* end_;
  Readings r_;
};

// What a part of an input holds that its scan needs to know.
struct PartScan {
  const char* firstEscape = nullptr;  // into ISO-2022-JP
  const char* firstHigh = nullptr;    // byte of 0x80 or more, when asked
  bool holdsNul = false;
  bool holdsFormattingCodes = false;
};

PartScan scanPart(const char* p, const char* to, const char* end, bool findHigh) {
  PartScan part;
  auto note = [&](const char* at) {
    if (*at == '\0') {
      part.holdsNul = true;
    } else if (*at == kEscape) {
      if (part.firstEscape == nullptr && isJisEscape(at, end)) part.firstEscape = at;
    } else {
      part.holdsFormattingCodes = true;
    }
  };
  if (findHigh) {
    while ((p = nextNoted<true>(p, to)) != to) {
      if (byteAt(p) >= 0x80) {
        part.firstHigh = p;
        break;
      }
      note(p++);
    }
  }
  while ((p = nextNoted<false>(p, to)) != to) note(p++);
  return part;
}

}  // namespace

InputScan scanInput(std::string_view input) {
  Scan scan(input);
  if (input.starts_with(kByteOrderMark)) {
    scan.finish(Encoding::utf8, input.data());
    return scan.result;
  }
  const char* p = input.data();
  if (scan.run(p, input.data() + input.size()) == Scan::Stop::decided) scan.runDecided(p);
  return scan.result;
}

InputScan scanInput(std::string_view input, std::size_t parts, const RunAtOnce& runAtOnce,
                    std::size_t scannedAlone) {
  const char* end = input.data() + input.size();
  if (parts < 2 || input.size() / 2 < scannedAlone || input.starts_with(kByteOrderMark)) {
    return scanInput(input);
  }
  Scan scan(input);
  const char* p = input.data();
  Scan::Stop stop = scan.run(p, input.data() + scannedAlone);
  if (stop == Scan::Stop::done) return scan.result;
  // The rest in parts, each classified on its own, combined in order.
  const bool decided = stop == Scan::Stop::decided;
  std::vector<PartScan> found(parts);
  const char* from = p;
  const std::size_t each = static_cast<std::size_t>(end - from) / parts + 1;
  runAtOnce(parts, [&](std::size_t i) {
    const char* begin = from + std::min(i * each, static_cast<std::size_t>(end - from));
    const char* stopAt = from + std::min((i + 1) * each, static_cast<std::size_t>(end - from));
    found[i] = scanPart(begin, stopAt, end, !decided);
  });
  const char* escape = nullptr;
  const char* high = nullptr;
  for (const PartScan& part : found) {
    if (escape == nullptr) escape = part.firstEscape;
    if (high == nullptr) high = part.firstHigh;
    scan.result.holdsNul = scan.result.holdsNul || part.holdsNul;
    scan.result.holdsFormattingCodes = scan.result.holdsFormattingCodes || part.holdsFormattingCodes;
  }
  const bool nul = scan.result.holdsNul;
  if (!decided) {
    // Up to the first byte of 0x80 or more, the rest is ASCII, which leaves
    // an idle reading as it was.
    if (escape != nullptr && (high == nullptr || escape < high)) {
      scan.finish(Encoding::iso2022Jp, escape, false);
      return scan.result;
    }
    if (high == nullptr) {
      scan.atEnd();
      scan.result.holdsNul = nul;
      return scan.result;
    }
    p = high;
    stop = scan.run(p, end);
    if (stop == Scan::Stop::done) {
      scan.result.holdsNul = scan.result.holdsNul || nul;
      return scan.result;
    }
    // Decided at `p`: an escape before it would have ended the scan, so the
    // first escape of the parts, if any, comes after it.
  }
  if (escape != nullptr) scan.finish(Encoding::iso2022Jp, escape, false);
  return scan.result;
}

Encoding detectEncoding(std::string_view input) { return scanInput(input).encoding; }

// Asked of every message: the name is lowered eight bytes at a time into
// two words, and only the names of its size are compared with them, a word
// at a time, without a copy.
std::optional<Encoding> encodingOfCharset(std::string_view charset) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "names are packed as loaded");
  struct Name {
    std::size_t size;
    std::uint64_t low, high;  // the name's bytes, zero after its end
    Encoding encoding;
  };
  auto name = [](std::string_view text, Encoding encoding) {
    Name entry{text.size(), 0, 0, encoding};
    for (std::size_t i = 0; i < text.size(); ++i) {
      (i < 8 ? entry.low : entry.high) |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * (i % 8));
    }
    return entry;
  };
  static constexpr Name kNames[] = {
      name("iso-2022-jp", Encoding::iso2022Jp),  name("shift_jis", Encoding::shiftJis),
      name("utf-8", Encoding::utf8),             name("euc-jp", Encoding::eucJp),
      name("us-ascii", Encoding::shiftJis),      name("csiso2022jp", Encoding::iso2022Jp),
      name("iso-2022-jp-1", Encoding::iso2022Jp), name("iso-2022-jp-ms", Encoding::iso2022Jp),
      name("cp50220", Encoding::iso2022Jp),      name("cp50221", Encoding::iso2022Jp),
      name("cp50222", Encoding::iso2022Jp),      name("shift-jis", Encoding::shiftJis),
      name("sjis", Encoding::shiftJis),          name("x-sjis", Encoding::shiftJis),
      name("cp932", Encoding::shiftJis),         name("windows-31j", Encoding::shiftJis),
      name("ms932", Encoding::shiftJis),         name("x-euc-jp", Encoding::eucJp),
      name("eucjp", Encoding::eucJp),            name("eucjp-ms", Encoding::eucJp),
      name("cp51932", Encoding::eucJp),          name("utf8", Encoding::utf8),
      name("ascii", Encoding::shiftJis),         name("iso-8859-1", Encoding::latin1),
      name("latin1", Encoding::latin1),          name("iso_8859-1", Encoding::latin1),
  };
  const std::size_t size = charset.size();
  if (size == 0 || size > 16) return std::nullopt;
  unsigned char bytes[16] = {};
  std::memcpy(bytes, charset.data(), size);
  std::uint64_t words[2];
  std::memcpy(words, bytes, sizeof words);
  // A byte from 'A' to 'Z' gains bit 5; no other byte changes, nor carries
  // into the next.
  constexpr std::uint64_t kEach = 0x0101010101010101;
  for (std::uint64_t& word : words) {
    const std::uint64_t low7 = word & (kEach * 0x7F);
    const std::uint64_t upper =
        (low7 + kEach * (0x80 - 'A')) & ~(low7 + kEach * (0x80 - 'Z' - 1)) & ~word & (kEach * 0x80);
    word |= upper >> 2;
  }
  for (const Name& entry : kNames) {
    if (entry.size == size && entry.low == words[0] && entry.high == words[1]) return entry.encoding;
  }
  return std::nullopt;
}

namespace {

class Sink;
void putCodePoint(char32_t codePoint, Sink& out);

// What a conversion appends, gathered in a small buffer of its own and
// handed on in pieces: most characters are one or two bytes, and a string
// append for each would cost more than the conversion.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { flush(); }

  void push_back(char c) {
    if (used_ == sizeof buffer_) flush();
    buffer_[used_++] = c;
  }
  void append(const char* bytes, std::size_t n) {
    if (n > sizeof buffer_ - used_) {
      flush();
      if (n > sizeof buffer_ / 2) {
        out_.append(bytes, n);
        return;
      }
    }
    std::memcpy(buffer_ + used_, bytes, n);
    used_ += n;
  }
  void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }

 private:
  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }
  std::string& out_;
  std::size_t used_ = 0;
  char buffer_[4096];
};

void appendReference(char32_t codePoint, Sink& out) {
  char buffer[16];
  char* q = buffer + sizeof buffer;
  *--q = ';';
  do {
    *--q = "0123456789ABCDEF"[codePoint & 0xF];
    codePoint >>= 4;
  } while (codePoint != 0);
  out.append("&#x");
  out.append(q, static_cast<std::size_t>(buffer + sizeof buffer - q));
}

// The code page 932 code of a Unicode code point, or 0.
unsigned cp932Of(char32_t u) {
  if (u >= 0xE000 && u < 0xE758) {
    // The user rows 0xF0-0xF9 hold the private use area in order.
    unsigned n = static_cast<unsigned>(u - 0xE000);
    unsigned column = n % 188;
    return ((0xF0 + n / 188) << 8) | (column < 0x3F ? 0x40 + column : 0x80 + column - 0x3F);
  }
  if (u > 0xFFFF) return 0;
  // Every code point of the basic plane in one table, made on first use
  // from the sorted pairs: one look-up per character.
  static const std::array<std::uint16_t, 0x10000> direct = [] {
    std::array<std::uint16_t, 0x10000> table{};
    for (unsigned i = 0; i < cp932::kUnicodeBlockStart[256]; ++i) table[cp932::kUnicodeKeys[i]] = cp932::kCp932Codes[i];
    return table;
  }();
  return direct[u];
}

void appendPair(unsigned code, Sink& out) {
  char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  out.append(pair, 2);
}

void appendJis0208(unsigned row, unsigned column, Sink& out) {
  unsigned code = sjisOfJis(row, column);
  if (isAssignedPair(code >> 8, code & 0xFF)) {
    appendPair(code, out);
  } else {
    appendReference(kReplacement, out);
  }
}

void appendJis0212(unsigned row, unsigned column, Sink& out) {
  auto key = static_cast<std::uint16_t>((row << 8) | column);
  const std::uint16_t* end = cp932::kJis0212Keys + cp932::kJis0212Count;
  const std::uint16_t* found = std::lower_bound(cp932::kJis0212Keys, end, key);
  if (found == end || *found != key) {
    appendReference(kReplacement, out);
    return;
  }
  putCodePoint(cp932::kJis0212Unicode[found - cp932::kJis0212Keys], out);
}

// The bytes from `p` up to the next non-ASCII byte or ESC, appended whole.
const char* appendAsciiRun(const char* p, const char* end, Sink& out) {
  const char* stop = nextNonAscii(p, end);
  out.append(p, static_cast<std::size_t>(stop - p));
  return stop;
}

void appendUtf8(const char* p, const char* end, Sink& out) {
  if (std::string_view(p, static_cast<std::size_t>(end - p)).starts_with(kByteOrderMark)) p += 3;
  while (p < end) {
    unsigned c = byteAt(p);
    if (c < 0x80) {
      p = appendAsciiRun(p, end, out);
      if (p < end && byteAt(p) < 0x80) out.push_back(*p++);  // ESC
      continue;
    }
    int owed = 0;
    unsigned low = 0x80, high = 0xBF;
    char32_t u = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      owed = 1;
      u = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      owed = 2;
      u = c & 0x0F;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      owed = 3;
      u = c & 0x07;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    ++p;
    if (owed == 0) {
      appendReference(kReplacement, out);
      continue;
    }
    // A sequence cut short is one replacement; the byte that cut it starts
    // the next character.
    bool whole = true;
    for (; owed > 0; --owed) {
      if (p == end || byteAt(p) < low || byteAt(p) > high) {
        whole = false;
        break;
      }
      u = (u << 6) | (byteAt(p) & 0x3F);
      low = 0x80;
      high = 0xBF;
      ++p;
    }
    if (whole) {
      putCodePoint(u, out);
    } else {
      appendReference(kReplacement, out);
    }
  }
}

void appendEucJp(const char* p, const char* end, Sink& out) {
  auto inRange = [](const char* q, const char* e, unsigned lo, unsigned hi) {
    return q < e && byteAt(q) >= lo && byteAt(q) <= hi;
  };
  while (p < end) {
    unsigned c = byteAt(p);
    if (c < 0x80) {
      p = appendAsciiRun(p, end, out);
      if (p < end && byteAt(p) < 0x80) out.push_back(*p++);  // ESC
    } else if (c >= 0xA1 && c <= 0xFE && inRange(p + 1, end, 0xA1, 0xFE)) {
      appendJis0208(c - 0x80, byteAt(p + 1) - 0x80, out);
      p += 2;
    } else if (c == 0x8E && inRange(p + 1, end, 0xA1, 0xDF)) {
      out.push_back(p[1]);
      p += 2;
    } else if (c == 0x8F && inRange(p + 1, end, 0xA1, 0xFE) && inRange(p + 2, end, 0xA1, 0xFE)) {
      appendJis0212(byteAt(p + 1) - 0x80, byteAt(p + 2) - 0x80, out);
      p += 3;
    } else {
      appendReference(kReplacement, out);
      ++p;
    }
  }
}

enum class JisSet { ascii, jis0208, jis0212, katakana };

// The set that the escape at `p` switches to, and its length; length 0 for
// an escape this reading does not know.
std::pair<JisSet, int> jisEscapeAt(const char* p, const char* end) {
  std::string_view rest(p, static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - p, 4)));
  struct Entry {
    std::string_view escape;
    JisSet set;
  };
  static constexpr Entry kEscapes[] = {
      {"\x1B(B", JisSet::ascii},     {"\x1B(J", JisSet::ascii},       {"\x1B(I", JisSet::katakana},
      {"\x1B$B", JisSet::jis0208},   {"\x1B$@", JisSet::jis0208},     {"\x1B$(B", JisSet::jis0208},
      {"\x1B$(D", JisSet::jis0212},
  };
  for (const Entry& entry : kEscapes) {
    if (rest.starts_with(entry.escape)) return {entry.set, static_cast<int>(entry.escape.size())};
  }
  return {JisSet::ascii, 0};
}

// Bytes of 0x80 and more stand as they are: a mail folder in ISO-2022-JP
// may hold a message sent in 8-bit Shift_JIS.
void appendIso2022Jp(const char* p, const char* end, Sink& out) {
  JisSet set = JisSet::ascii;
  JisSet beforeShiftOut = JisSet::ascii;
  while (p < end) {
    if (set == JisSet::ascii) {
      // Up to the next escape, 8-bit byte or shift out (rare: memchr).
      const char* stop = nextNonAscii(p, end);
      if (const void* so = std::memchr(p, 0x0E, static_cast<std::size_t>(stop - p))) {
        stop = static_cast<const char*>(so);
      }
      out.append(p, static_cast<std::size_t>(stop - p));
      p = stop;
      if (p == end) break;
    }
    unsigned c = byteAt(p);
    if (c == 0x1B) {
      auto [next, length] = jisEscapeAt(p, end);
      if (length > 0) {
        set = next;
        p += length;
        continue;
      }
      out.push_back(*p++);
    } else if (c == 0x0E) {
      beforeShiftOut = set;
      set = JisSet::katakana;
      ++p;
    } else if (c == 0x0F && set == JisSet::katakana) {
      set = beforeShiftOut;
      ++p;
    } else if (c < 0x21 || c > 0x7E || set == JisSet::ascii) {
      out.push_back(*p++);
    } else if (set == JisSet::katakana) {
      if (c <= 0x5F) {
        out.push_back(static_cast<char>(c + 0x80));
      } else {
        appendReference(kReplacement, out);
      }
      ++p;
    } else if (end - p >= 2 && byteAt(p + 1) >= 0x21 && byteAt(p + 1) <= 0x7E) {
      if (set == JisSet::jis0208) {
        appendJis0208(c, byteAt(p + 1), out);
      } else {
        appendJis0212(c, byteAt(p + 1), out);
      }
      p += 2;
    } else {
      appendReference(kReplacement, out);
      ++p;
    }
  }
}

void appendLatin1(const char* p, const char* end, Sink& out) {
  while (p < end) {
    p = appendAsciiRun(p, end, out);
    if (p == end) break;
    if (byteAt(p) < 0x80) {
      out.push_back(*p++);
    } else {
      putCodePoint(byteAt(p++), out);
    }
  }
}

void putCodePoint(char32_t codePoint, Sink& out) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
    return;
  }
  unsigned code = cp932Of(codePoint);
  if (code == 0) {
    appendReference(codePoint, out);
  } else if (code < 0x100) {
    out.push_back(static_cast<char>(code));
  } else {
    appendPair(code, out);
  }
}

}  // namespace

void appendCodePoint(char32_t codePoint, std::string& out) {
  Sink sink(out);
  putCodePoint(codePoint, sink);
}

void appendAsShiftJis(std::string_view text, Encoding encoding, std::string& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (encoding == Encoding::shiftJis) {
    out.append(text);
    return;
  }
  Sink sink(out);
  switch (encoding) {
    case Encoding::shiftJis:
      break;
    case Encoding::utf8:
      appendUtf8(p, end, sink);
      break;
    case Encoding::iso2022Jp:
      appendIso2022Jp(p, end, sink);
      break;
    case Encoding::eucJp:
      appendEucJp(p, end, sink);
      break;
    case Encoding::latin1:
      appendLatin1(p, end, sink);
      break;
  }
}

std::string_view asShiftJis(std::string_view input, std::string& storage) {
  return asShiftJis(input, detectEncoding(input), storage);
}

std::string_view asShiftJis(std::string_view input, Encoding encoding, std::string& storage) {
  if (encoding == Encoding::shiftJis) return input;
  storage.clear();
  // Converted text is seldom longer than its input; the string grows when it is.
  storage.reserve(input.size());
  appendAsShiftJis(input, encoding, storage);
  return storage;
}

}  // namespace tarvenlok
