#pragma once
// The page being built. Only ever appended to; a renderer may cut back to an
// end it noted earlier, which is how a line that turns out unrecognised is
// taken back without inserting or rescanning anything.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvenlok {

class OutputText {
 public:
  // Reserves three times the input, or as much as can be had: a large input
  // must not fail on the reservation alone when the page itself would fit.
  void reserveFor(std::size_t inputSize);

  void append(std::string_view text) { text_.append(text); }
  // By pointer and length: the iterator-pair overload goes through replace(),
  // which tests whether the bytes overlap the text itself.
  void append(const char* begin, const char* end) {
    text_.append(begin, static_cast<std::size_t>(end - begin));
  }
  void append(char byte) { text_.push_back(byte); }

  // The output end: where the next append lands.
  std::size_t end() const { return text_.size(); }
  void cutBack(std::size_t end);

  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace tarvenlok
