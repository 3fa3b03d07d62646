#pragma once
// Where the page of an input is written.

#include <string>
#include <string_view>

namespace tarvenlok {

// The input path with its last four bytes replaced by ".htm". A path shorter
// than that gets ".htm" added, so that a page never takes the input's name.
std::string pagePathFor(std::string_view inputPath);

}  // namespace tarvenlok
