#pragma once
// The text a renderer walks, made from a file's bytes.

#include <string>
#include <string_view>

namespace tarvenlok {

// `input` without its NUL bytes, so that one stray NUL cannot hide the rest
// of a log. The input itself when it holds none; otherwise a copy in
// `storage`.
std::string_view withoutNulBytes(std::string_view input, std::string& storage);

}  // namespace tarvenlok
