#pragma once
// Where the page of an input is written: beside it, in its own folder.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvenlok {

// A file name that ends in "." and three bytes ("0302.txt", "notes.log")
// has those four bytes replaced by ".htm"; any other name gets ".htm"
// appended ("ab.htm", "notes.html.htm"), so that a page never reaches back
// into the folder part or takes a name that is not its own. `nameStart` is
// where the file name begins in `inputPath`: the driver knows the platform's
// separators, this does not.
std::string pagePathFor(std::string_view inputPath, std::size_t nameStart);

}  // namespace tarvenlok
