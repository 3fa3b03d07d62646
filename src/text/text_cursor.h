#pragma once
// A position in the Input text that cannot read past its end. Searches find
// the first occurrence at or after the cursor. A skip past a delimiter that
// is not there either makes the cursor null (skipPastOrNull), which is how
// the walks learn that the text holds no more of a thing, or leaves it where
// it stood (tryAdvancePast), so that a walk can give up on one line and go on.

#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

#include "text/byte_scan.h"

namespace tarvenlok {

// A literal that a walk searches for, with the result of its last search.
// Walks only move forward, so a search that failed from some position fails
// from every later one, and one that found an occurrence finds the same one
// until the cursor passes it. Remembering that keeps logs whose delimiter
// never comes (or comes only far ahead) linear instead of quadratic.
// A Delimiter therefore serves one text and one forward walk over it.
class Delimiter {
 public:
  constexpr explicit Delimiter(std::string_view text) : text_(text) {}
  std::string_view text() const { return text_; }
  std::size_t size() const { return text_.size(); }

 private:
  friend class TextCursor;
  std::string_view text_;
  const char* searchedFrom_ = nullptr;
  const char* found_ = nullptr;
};

// First occurrence of a non-empty `needle` from `from` on, or null.
const char* search(const char* from, const char* end, std::string_view needle);
// The same within a line already cut out: an offset, or npos.
std::size_t findIn(std::string_view text, std::string_view needle);

class TextCursor {
 public:
  TextCursor() = default;  // null
  explicit TextCursor(std::string_view text)
      : pos_(text.data() != nullptr ? text.data() : ""), end_(pos_ + text.size()),
        searchEnd_(end_) {}
  // A cursor whose searches look no further than `searchEnd`. A search that
  // finds nothing there cannot tell whether the text holds what it sought,
  // and says so in `unsure`; a walk over one range of a text uses it to stay
  // within bounds and to learn where it must hand over.
  TextCursor(std::string_view text, const char* searchEnd, bool& unsure)
      : pos_(text.data()), end_(pos_ + text.size()), searchEnd_(searchEnd), unsure_(&unsure) {}

  bool isNull() const { return pos_ == nullptr; }
  bool atEnd() const { return pos_ == end_; }
  const char* position() const { return pos_; }
  const char* textEnd() const { return end_; }
  // Where searches end: the end of the text, or the cursor's bound.
  const char* searchEnd() const { return searchEnd_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }

  // The byte `offset` places on, or -1 beyond the end of the text.
  int peek(std::size_t offset) const {
    return offset < remaining() ? static_cast<unsigned char>(pos_[offset]) : -1;
  }
  bool beginsWith(std::string_view literal) const {
    return remaining() >= literal.size() &&
           std::string_view(pos_, literal.size()) == literal;
  }

  // First occurrence at or after the cursor, or null. Not const: it keeps
  // its answer in the delimiter's memo and notes in `unsure` a search that
  // its bound cut short. Inline, as most calls are answered by the memo.
  const char* find(Delimiter& delimiter) {
    assert(!isNull());
    if (delimiter.searchedFrom_ == nullptr || delimiter.searchedFrom_ > pos_ ||
        (delimiter.found_ != nullptr && delimiter.found_ < pos_)) {
      delimiter.searchedFrom_ = pos_;
      delimiter.found_ = search(pos_, searchEnd_ > pos_ ? searchEnd_ : pos_, delimiter.text());
    }
    if (delimiter.found_ == nullptr && searchEnd_ != end_) *unsure_ = true;
    return delimiter.found_;
  }

  // find(delimiter) for a two-byte delimiter that is mostly a few bytes
  // on, looked for there first without the setup of a search.
  const char* findNear(Delimiter& delimiter) {
    assert(delimiter.size() == 2);
    if (const char* near = findPairNear(pos_, searchEnd_, delimiter.text_[0], delimiter.text_[1])) {
      delimiter.searchedFrom_ = pos_;
      delimiter.found_ = near;
      return near;
    }
    return find(delimiter);
  }

  // What find(delimiter) would answer, learnt by a scan of the caller's own
  // from the cursor to the search end (null: no occurrence there).
  void noteFound(Delimiter& delimiter, const char* found) {
    delimiter.searchedFrom_ = pos_;
    delimiter.found_ = found;
    if (found == nullptr && searchEnd_ != end_) *unsure_ = true;
  }

  // Just past the first occurrence of the delimiter, or null.
  void skipPastOrNull(Delimiter& delimiter) {
    const char* found = find(delimiter);
    pos_ = found == nullptr ? nullptr : found + delimiter.size();
  }

  // Just past the first occurrence of the delimiter; false, and not moved,
  // when there is none.
  bool tryAdvancePast(Delimiter& delimiter) {
    const char* found = find(delimiter);
    if (found == nullptr) return false;
    pos_ = found + delimiter.size();
    return true;
  }

  // The bytes from the cursor up to the first occurrence of the delimiter,
  // or to the end of the text when there is none. The cursor does not move.
  std::string_view until(Delimiter& delimiter) {
    const char* found = find(delimiter);
    // Within a bound, not finding it says nothing of the rest: the bytes
    // up to the bound stand for it, so that a walk that will be thrown away
    // never runs on to the end of the text.
    const char* until = found != nullptr ? found : searchEnd_ > pos_ ? searchEnd_ : pos_;
    return std::string_view(pos_, static_cast<std::size_t>(until - pos_));
  }

  // until(delimiter) as a value: one that stays on the cursor's line is
  // kept whole; one that runs on over a line end (its delimiter lies on a
  // later line, or nowhere) is capped at `runOnCap`.
  std::string_view valueUntil(Delimiter& delimiter, std::size_t runOnCap) {
    std::string_view value = until(delimiter);
    return value.size() > runOnCap ? capRunOn(value, runOnCap) : value;
  }
  // Appends valueUntil(delimiter, runOnCap) to the destination.
  void copyUntil(std::string& destination, Delimiter& delimiter, std::size_t runOnCap) {
    destination.append(valueUntil(delimiter, runOnCap));
  }

  void advance(std::size_t count) { pos_ += count < remaining() ? count : remaining(); }
  void moveTo(const char* position) { pos_ = position; }

 private:
  static std::string_view capRunOn(std::string_view value, std::size_t runOnCap);

  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  const char* searchEnd_ = nullptr;
  bool* unsure_ = nullptr;
};

}  // namespace tarvenlok
