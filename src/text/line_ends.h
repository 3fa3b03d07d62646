#pragma once
// Logs saved by tools that write bare LF line ends: such a text is read as
// if every LF were CR LF, so that its lines are found at all. A text that
// holds any CR LF is taken as it stands.

#include <functional>
#include <string>
#include <string_view>

namespace tarvenlok {

// `input` itself when it needs no change (no LF, or some CR LF); otherwise
// the converted text, built in `storage`, `doneBefore` told as for
// withoutNulBytes.
std::string_view normalizeLineEnds(std::string_view input, std::string& storage,
                                   const std::function<void(const char*)>& doneBefore = {});

}  // namespace tarvenlok
