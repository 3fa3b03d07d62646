#pragma once
// Plain runs between the few bytes that matter are found whole, sixteen
// bytes at a time with SSE2, and appended in one piece.
//
// SSE2 is used always where the compiler may assume it (every x86-64
// target); after a check of the processor at start where it may not (the
// 32-bit Windows program: current Windows needs SSE2, older processors lack
// it), by functions compiled for it alone; and never with
// TARVENLOK_SCALAR_SEARCH, which builds the other processors' path natively
// so that it is tested. TARVENLOK_CHECKED_SSE2 builds the checked way
// natively, for the same reason.

#if !defined(TARVENLOK_SCALAR_SEARCH) && defined(__GNUC__) && \
    (defined(__SSE2__) || defined(__i386__) || defined(__x86_64__))
#define TARVENLOK_SSE2_PATH 1
#include <emmintrin.h>
#if defined(__SSE2__) && !defined(TARVENLOK_CHECKED_SSE2)
#define TARVENLOK_SSE2_TARGET
#else
#define TARVENLOK_SSE2_TARGET __attribute__((target("sse2")))
#define TARVENLOK_SSE2_CHECKED 1
#endif
#endif

namespace tarvenlok {

#if defined(TARVENLOK_SSE2_CHECKED)
// Asked once, before main.
inline const bool kProcessorHasSse2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2") != 0;
}();
inline bool useSse2() { return kProcessorHasSse2; }
#elif defined(TARVENLOK_SSE2_PATH)
constexpr bool useSse2() { return true; }
#endif

#if defined(TARVENLOK_SSE2_PATH)
namespace sse2 {

// Which of the sixteen bytes at `at` are `a`, `b` or `c`.
TARVENLOK_SSE2_TARGET inline unsigned maskOfAnyOf(const char* at, char a, char b, char c) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)),
                                           _mm_cmpeq_epi8(bytes, _mm_set1_epi8(b))),
                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// From `p` sixteen bytes at a time: the first of the bytes sought, or, once
// fewer than sixteen remain, the same from the last sixteen bytes (`end`
// where none is there), or `p` where there never were sixteen.
TARVENLOK_SSE2_TARGET inline const char* findAnyOf(const char* p, const char* end, char a, char b,
                                                  char c) {
  if (end - p < 16) return p;
  for (; end - p >= 16; p += 16) {
    if (unsigned mask = maskOfAnyOf(p, a, b, c)) return p + __builtin_ctz(mask);
  }
  if (p == end) return end;
  // The last sixteen bytes overlap those looked at: their bits are dropped.
  const char* last = end - 16;
  unsigned mask = maskOfAnyOf(last, a, b, c) >> (p - last);
  return mask != 0 ? p + __builtin_ctz(mask) : end;
}

// Among the sixteen positions from `p`, the first where `a` is followed
// by `b`, or null; null too where fewer than seventeen bytes remain.
TARVENLOK_SSE2_TARGET inline const char* findPairNear(const char* p, const char* end, char a,
                                                      char b) {
  if (end - p < 17) return nullptr;
  __m128i firsts = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(a));
  __m128i seconds =
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), _mm_set1_epi8(b));
  int mask = _mm_movemask_epi8(_mm_and_si128(firsts, seconds));
  return mask != 0 ? p + __builtin_ctz(static_cast<unsigned>(mask)) : nullptr;
}

// Which of the sixteen bytes at `at` are `a` to `d` or at or above 0x80.
TARVENLOK_SSE2_TARGET inline unsigned maskOfAnyOfOrHigh(const char* at, char a, char b, char c,
                                                       char d) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)),
                                           _mm_cmpeq_epi8(bytes, _mm_set1_epi8(b))),
                              _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)),
                                           _mm_cmpeq_epi8(bytes, _mm_set1_epi8(d))));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hits, bytes)));
}

// The first byte from `p` that is one of `a`, `b`, `c` and `d` or at or
// above 0x80, the last sixteen bytes taken as findAnyOf takes them.
TARVENLOK_SSE2_TARGET inline const char* findAnyOfOrHigh(const char* p, const char* end, char a,
                                                        char b, char c, char d) {
  if (end - p < 16) return p;
  for (; end - p >= 16; p += 16) {
    if (unsigned mask = maskOfAnyOfOrHigh(p, a, b, c, d)) return p + __builtin_ctz(mask);
  }
  if (p == end) return end;
  const char* last = end - 16;
  unsigned mask = maskOfAnyOfOrHigh(last, a, b, c, d) >> (p - last);
  return mask != 0 ? p + __builtin_ctz(mask) : end;
}

// ':', '<' and '>' (and '8') are the bytes that read 0x3E with bits 1 and 2
// set: free text's scan finds all three with one compare, and `kLineEnd`
// adds "\r". From `p`, the first such byte, or the position from which
// fewer than sixteen bytes remain; an '8' found so is the caller's to pass.
template <bool kLineEnd>
TARVENLOK_SSE2_TARGET inline const char* findMarkupByte(const char* p, const char* end) {
  const __m128i bits = _mm_set1_epi8(0x06);
  const __m128i marks = _mm_set1_epi8(0x3E);
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_cmpeq_epi8(_mm_or_si128(bytes, bits), marks);
    if (kLineEnd) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, carriageReturn));
    int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  return p;
}

// From `p` sixteen positions at a time, while seventeen bytes remain: the
// first line feed that `lower`, a lower-case letter, follows in either case,
// or null with `p` where fewer remain.
TARVENLOK_SSE2_TARGET inline const char* findLineFeedBefore(const char*& p, const char* end,
                                                           char lower) {
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i letter = _mm_set1_epi8(lower);
  const __m128i caseBit = _mm_set1_epi8(0x20);
  while (end - p >= 17) {
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, lineFeed),
                                               _mm_cmpeq_epi8(_mm_or_si128(after, caseBit), letter)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  return nullptr;
}

// From `p` sixteen positions at a time, while eighteen bytes remain: the
// first "\r\n" that `a` or `b` follows, or null with `p` where fewer remain.
TARVENLOK_SSE2_TARGET inline const char* findLineEndBefore(const char*& p, const char* end, char a,
                                                          char b) {
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  while (end - p >= 18) {
    __m128i ends = _mm_and_si128(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), carriageReturn),
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), lineFeed));
    __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    int mask = _mm_movemask_epi8(
        _mm_and_si128(ends, _mm_or_si128(_mm_cmpeq_epi8(after, va), _mm_cmpeq_epi8(after, vb))));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  return nullptr;
}

// Which of the sixteen positions from `p` hold `a` followed by `b`, or a
// line feed followed by `c`, `d` or the letter `lower` in either case;
// seventeen bytes must remain.
TARVENLOK_SSE2_TARGET inline unsigned maskOfPairOrLineStart(const char* p, char a, char b, char c, char d,
                                                           char lower) {
  __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  __m128i starts = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8(c)), _mm_cmpeq_epi8(next, _mm_set1_epi8(d))),
      _mm_cmpeq_epi8(_mm_or_si128(next, _mm_set1_epi8(0x20)), _mm_set1_epi8(lower)));
  __m128i lines = _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('\n')), starts);
  __m128i pairs =
      _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8(a)), _mm_cmpeq_epi8(next, _mm_set1_epi8(b)));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(lines, pairs)));
}

}  // namespace sse2
#endif

// A two-byte literal that mostly lies a few bytes on (a nickname's close):
// where it first begins among the sixteen positions from `p`, its end no
// further than `end`; null when it is not found so near, to be searched for
// the usual way.
inline const char* findPairNear(const char* p, const char* end, char a, char b) {
#if defined(TARVENLOK_SSE2_PATH)
  if (useSse2()) return sse2::findPairNear(p, end, a, b);
#endif
  (void)p, (void)end, (void)a, (void)b;
  return nullptr;
}

// The first of the bytes `a`, `b` and `c` at or after `p`, or `end`.
inline const char* findAnyOf(const char* p, const char* end, char a, char b, char c) {
#if defined(TARVENLOK_SSE2_PATH)
  // Sixteen bytes or more are looked at whole; fewer one by one.
  if (useSse2() && end - p >= 16) return sse2::findAnyOf(p, end, a, b, c);
#endif
  while (p < end && *p != a && *p != b && *p != c) ++p;
  return p;
}

// The first of the bytes `a` to `d`, or of those at or above 0x80, at or
// after `p`, or `end`.
inline const char* findAnyOfOrHigh(const char* p, const char* end, char a, char b, char c, char d) {
#if defined(TARVENLOK_SSE2_PATH)
  // Sixteen bytes or more are looked at whole; fewer one by one.
  if (useSse2() && end - p >= 16) return sse2::findAnyOfOrHigh(p, end, a, b, c, d);
#endif
  while (p < end && *p != a && *p != b && *p != c && *p != d && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
}

// The first of ':', '<' and '>' (and "\r" with `kLineEnd`) at or after
// `p`, or `end`; it may also stop at an '8', which the caller passes over.
template <bool kLineEnd>
inline const char* findMarkupByte(const char* p, const char* end) {
#if defined(TARVENLOK_SSE2_PATH)
  if (useSse2()) {
    p = sse2::findMarkupByte<kLineEnd>(p, end);
    if (end - p >= 16) return p;  // found
  }
#endif
  while (p < end && *p != ':' && *p != '<' && *p != '>' && (!kLineEnd || *p != '\r')) ++p;
  return p;
}

// The first line feed at or after `p` that the letter `lower` (given in
// lower case) follows in either case, both before `end`; or null. It finds
// the lines that begin with one letter without a look at every line.
inline const char* findLineFeedBefore(const char* p, const char* end, char lower) {
#if defined(TARVENLOK_SSE2_PATH)
  if (useSse2()) {
    if (const char* found = sse2::findLineFeedBefore(p, end, lower)) return found;
  }
#endif
  for (; end - p >= 2; ++p) {
    if (*p == '\n' && (p[1] | 0x20) == lower) return p;
  }
  return nullptr;
}

// The first "\r\n" at or after `p` that `a` or `b` follows, all three
// before `end`; or null.
inline const char* findLineEndBefore(const char* p, const char* end, char a, char b) {
#if defined(TARVENLOK_SSE2_PATH)
  if (useSse2()) {
    if (const char* found = sse2::findLineEndBefore(p, end, a, b)) return found;
  }
#endif
  for (; end - p >= 3; ++p) {
    if (p[0] == '\r' && p[1] == '\n' && (p[2] == a || p[2] == b)) return p;
  }
  return nullptr;
}

// Each position from `p` on, in order, where `a` is followed by `b`, or a
// line feed by `c`, `d` or the letter `lower` (given in lower case) in
// either case, all before `end`, handed to `visit` until it returns true;
// the position it stopped at, or null.
template <typename Visit>
inline const char* findEachPairOrLineStart(const char* p, const char* end, char a, char b, char c, char d,
                                           char lower, Visit visit) {
#if defined(TARVENLOK_SSE2_PATH)
  if (useSse2()) {
    for (; end - p >= 17; p += 16) {
      for (unsigned mask = sse2::maskOfPairOrLineStart(p, a, b, c, d, lower); mask != 0; mask &= mask - 1) {
        const char* at = p + __builtin_ctz(mask);
        if (visit(at)) return at;
      }
    }
  }
#endif
  for (; end - p >= 2; ++p) {
    if ((p[0] == a && p[1] == b) ||
        (p[0] == '\n' && (p[1] == c || p[1] == d || (p[1] | 0x20) == lower))) {
      if (visit(p)) return p;
    }
  }
  return nullptr;
}

}  // namespace tarvenlok
