#pragma once
// Tables generated from Python's codecs (scripts/gen-cp932-table.py).

#include <cstddef>
#include <cstdint>

namespace tarvenlok::cp932 {

// Unicode -> code page 932, sorted by Unicode. The entries of the code
// points whose high byte is h lie in [kUnicodeBlockStart[h],
// kUnicodeBlockStart[h + 1]). A code below 0x100 is one byte (half-width
// katakana); any other is a lead and a trail byte.
extern const std::uint16_t kUnicodeBlockStart[257];
extern const std::uint16_t kUnicodeKeys[];
extern const std::uint16_t kCp932Codes[];

// Bit ((lead - 0x80) << 8 | trail): code page 932 holds that pair.
extern const std::uint64_t kAssignedPairs[];

// JIS X 0212 (row << 8 | column, both 0x21-0x7E) -> Unicode, sorted.
extern const std::size_t kJis0212Count;
extern const std::uint16_t kJis0212Keys[];
extern const std::uint16_t kJis0212Unicode[];

}  // namespace tarvenlok::cp932
