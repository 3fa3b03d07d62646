#pragma once
// The page being built. Only ever appended to; a renderer may cut back to an
// end it noted earlier, which is how a line that turns out unrecognised is
// taken back without inserting or rescanning anything.
//
// With a sink, the text is handed on in pieces as it grows, so that a page
// of any size takes a bounded amount of memory. A piece leaves only at a
// point the renderer has settled (`settle`), never below a pending cut-back.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvenlok {

// Where a page goes as it is made: a file, a buffer. False when the bytes
// could not be taken; the page is then lost and the rest is not passed on.
class PageSink {
 public:
  virtual bool write(std::string_view bytes) = 0;

 protected:
  ~PageSink() = default;
};

// A position in a page, counted from its start: 64 bits also where a
// pointer has 32, since a page may outgrow 4 GiB.
using OutputPosition = std::uint64_t;
// An output limit that no page reaches.
inline constexpr OutputPosition kNoOutputLimit = UINT64_MAX;

class OutputText {
 public:
  // How much is held before it goes to the sink: a few pieces of this size
  // per page keep the writes large and the memory small.
  static constexpr std::size_t kPieceSize = std::size_t{1} << 20;

  OutputText() = default;
  explicit OutputText(PageSink& sink, std::size_t pieceSize = kPieceSize)
      : sink_(&sink), pieceSize_(pieceSize) {
    text_.reserve(pieceSize + pieceSize / 4);
  }
  OutputText(const OutputText&) = delete;
  OutputText& operator=(const OutputText&) = delete;

  // Without a sink: room for a page of an input of this size, as far as
  // memory allows; the text grows beyond it if it must.
  void reserveFor(std::size_t inputSize);

  void append(std::string_view text) { text_.append(text); }
  // By pointer and length: the iterator-pair overload goes through replace(),
  // which tests whether the bytes overlap the text itself.
  void append(const char* begin, const char* end) {
    text_.append(begin, static_cast<std::size_t>(end - begin));
  }
  void append(char byte) { text_.push_back(byte); }

  // The output end: where the next append lands, counted from the start of
  // the page.
  OutputPosition end() const { return passedOn_ + text_.size(); }
  void cutBack(OutputPosition end) {
    assert(end >= passedOn_ && end <= this->end());
    text_.resize(static_cast<std::size_t>(end - passedOn_));
  }

  // Nothing before the end will be cut back: a full piece may leave.
  void settle() {
    if (sink_ != nullptr && text_.size() >= pieceSize_) passOn();
  }
  // Appends bytes that will never be cut back; with a sink they go to it
  // at once, after what is held, without a copy.
  void appendSettled(std::string_view bytes);
  // Hands on what is held. False when the sink failed, now or before.
  bool finish();
  bool failed() const { return failed_; }

  // The text held (the whole page when there is no sink).
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  void passOn();

  std::string text_;
  PageSink* sink_ = nullptr;
  std::size_t pieceSize_ = kPieceSize;
  OutputPosition passedOn_ = 0;
  bool failed_ = false;
};

}  // namespace tarvenlok
