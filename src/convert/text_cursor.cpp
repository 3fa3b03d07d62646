#include "convert/text_cursor.h"

#include <cassert>

namespace tarvenlok {

const char* TextCursor::find(Delimiter& delimiter) const {
  assert(!isNull());
  if (delimiter.searchedFrom_ != nullptr && delimiter.searchedFrom_ <= pos_ &&
      (delimiter.found_ == nullptr || delimiter.found_ >= pos_)) {
    return delimiter.found_;
  }
  std::string_view rest(pos_, remaining());
  std::size_t at = rest.find(delimiter.text());
  delimiter.searchedFrom_ = pos_;
  delimiter.found_ = at == std::string_view::npos ? nullptr : pos_ + at;
  return delimiter.found_;
}

void TextCursor::skipPast(Delimiter& delimiter) {
  const char* found = find(delimiter);
  pos_ = found == nullptr ? nullptr : found + delimiter.size();
}

std::string_view TextCursor::until(Delimiter& delimiter) const {
  const char* found = find(delimiter);
  return std::string_view(pos_, static_cast<std::size_t>((found ? found : end_) - pos_));
}

void TextCursor::copyUntil(std::string& destination, Delimiter& delimiter,
                           std::size_t runOnCap) const {
  std::string_view value = until(delimiter);
  // The search for the line end stops at the first one, so this costs no
  // more than the cursor's own line.
  if (value.size() > runOnCap && value.find("\r\n") != std::string_view::npos) {
    value = value.substr(0, runOnCap);
  }
  destination.append(value);
}

}  // namespace tarvenlok
