#pragma once
// The text a renderer walks, made from a file's bytes.

#include <functional>
#include <string>
#include <string_view>

namespace tarvenlok {

// `input` without its NUL bytes, so that one stray NUL cannot hide the rest
// of a log. The input itself when it holds none; otherwise a copy in
// `storage`. As the copy goes on, `doneBefore` (when given) is told now and
// then that the input before a position will not be read again.
std::string_view withoutNulBytes(std::string_view input, std::string& storage,
                                 const std::function<void(const char*)>& doneBefore = {});

// How far a copy of the input goes between the calls of its `doneBefore`.
inline constexpr std::size_t kDoneStep = std::size_t{4} << 20;

// `input` without the formatting codes of chat clients: 0x02 bold, 0x0F
// reset, 0x16 reverse, 0x1D italic, 0x1E strike, 0x1F underline, and 0x03
// colour with up to two digits, perhaps a comma and up to two more. None of
// them is a Shift_JIS trail byte. The input itself when it holds none.
std::string_view withoutFormattingCodes(std::string_view input, std::string& storage);

}  // namespace tarvenlok
