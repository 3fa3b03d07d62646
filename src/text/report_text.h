#pragma once
// Paths in report lines. A report is one line on a terminal: a path that
// holds a line feed must not start a line that looks like a report of its
// own, and one that holds an escape byte must not drive the terminal.

#include <string>
#include <string_view>

namespace tarvenlok {

// Appends `text` with every control byte (below 0x20, and 0x7F) written as
// a visible escape: "\n", "\r", "\t", else "\x" and two hex digits. Every
// other byte is copied as it is, so a path shows as the file system stores it.
void appendVisible(std::string& out, std::string_view text);

inline std::string visible(std::string_view text) {
  std::string out;
  appendVisible(out, text);
  return out;
}

}  // namespace tarvenlok
