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
#include <cstring>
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
    text_.reserve(pieceRoom(pieceSize));
  }
  // With a sink, in a buffer that an earlier page's pieces were made in
  // (`giveRoom`), so that walk after walk makes its piece once.
  OutputText(PageSink& sink, std::size_t pieceSize, std::string&& room)
      : text_(std::move(room)), sink_(&sink), pieceSize_(pieceSize) {
    text_.reserve(pieceRoom(pieceSize));
  }
  // Without a sink, into a buffer used before: its bytes are room to write.
  explicit OutputText(std::string&& room) : text_(std::move(room)) {}
  OutputText(const OutputText&) = delete;
  OutputText& operator=(const OutputText&) = delete;

  // Without a sink: room for a page of an input of this size, as far as
  // memory allows; the text grows beyond it if it must.
  void reserveFor(std::size_t inputSize);

  // Appends copy into room the string already holds (its size is the room,
  // `used_` the text): no call into the library for each small piece.
  void append(std::string_view text) { put(text.data(), text.size()); }
  void append(const char* begin, const char* end) {
    put(begin, static_cast<std::size_t>(end - begin));
  }
  // A run and a short text after it (a line and its end), with one look
  // at the room.
  void append(const char* begin, const char* end, std::string_view then) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    if (size + then.size() > text_.size() - used_) grow(size + then.size());
    char* to = text_.data() + used_;
    copy(to, begin, size);
    copy(to + size, then.data(), then.size());
    used_ += size + then.size();
  }
  void append(char byte) {
    if (used_ == text_.size()) grow(1);
    text_[used_++] = byte;
  }

  // The output end: where the next append lands, counted from the start of
  // the page.
  OutputPosition end() const { return passedOn_ + used_; }
  void cutBack(OutputPosition end) {
    assert(end >= passedOn_ && end <= this->end());
    used_ = static_cast<std::size_t>(end - passedOn_);
  }

  // Nothing before the end will be cut back: a full piece may leave.
  void settle() {
    if (sink_ != nullptr && used_ >= pieceSize_) passOn();
  }
  // Appends bytes that will never be cut back; with a sink they go to it
  // at once, after what is held, without a copy.
  void appendSettled(std::string_view bytes);
  // Hands on what is held. False when the sink failed, now or before.
  bool finish();
  bool failed() const { return failed_; }

  // Without a sink, at a settled point: the text held, given up for `room`
  // to write on in; the output end goes on counting from where it was.
  std::string handOver(std::string&& room) {
    std::string held = take();
    passedOn_ += held.size();
    text_ = std::move(room);
    return held;
  }
  // Once finished, the buffer, for the next page's pieces.
  std::string giveRoom() {
    used_ = 0;
    return std::move(text_);
  }
  // Bytes held since the last hand-over.
  std::size_t held() const { return used_; }

  // The text held (the whole page when there is no sink).
  std::string_view text() const { return std::string_view(text_.data(), used_); }
  std::string take() {
    text_.resize(used_);
    used_ = 0;
    return std::move(text_);
  }

 private:
  void put(const char* bytes, std::size_t size) {
    if (size > text_.size() - used_) grow(size);
    copy(text_.data() + used_, bytes, size);
    used_ += size;
  }
  static void copy(char* to, const char* from, std::size_t size) {
    if (size <= 16) {
      copyShort(to, from, size);
    } else if (size <= 64) {
      copyMedium(to, from, size);
    } else {
      std::memcpy(to, from, size);
    }
  }
  // Most pieces are a few bytes: two loads and two stores that may overlap,
  // none outside the piece, cost less than the call.
  static void copyShort(char* to, const char* from, std::size_t size) {
    if (size >= 8) {
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + size - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + size - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + size - 4, &tail, 4);
    } else if (size != 0) {
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    }
  }
  // A line's worth, 17 to 64 bytes: sixteen-byte pieces from the front and
  // one that ends at the end, again overlapping and never outside it.
  static void copyMedium(char* to, const char* from, std::size_t size) {
    struct Block {
      char bytes[16];
    };
    Block tail;
    std::memcpy(&tail, from + size - 16, 16);
    for (std::size_t at = 0; at + 16 < size; at += 16) {
      Block block;
      std::memcpy(&block, from + at, 16);
      std::memcpy(to + at, &block, 16);
    }
    std::memcpy(to + size - 16, &tail, 16);
  }
  // Room for `size` more bytes, made in steps so that only room about to be
  // written is ever cleared.
  static constexpr std::size_t kGrowStep = std::size_t{64} << 10;
  void grow(std::size_t size);
  // What a sink's piece is held in: a quarter more than the piece, in whole
  // steps, so that the last step does not double it.
  static std::size_t pieceRoom(std::size_t pieceSize) {
    std::size_t room = pieceSize + pieceSize / 4;
    return (room + kGrowStep - 1) / kGrowStep * kGrowStep;
  }
  void passOn();

  std::string text_;
  std::size_t used_ = 0;
  PageSink* sink_ = nullptr;
  std::size_t pieceSize_ = kPieceSize;
  OutputPosition passedOn_ = 0;
  bool failed_ = false;
};

}  // namespace tarvenlok
