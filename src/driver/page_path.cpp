#include "driver/page_path.h"

namespace tarvenlok {

std::string pagePathFor(std::string_view inputPath, std::size_t nameStart) {
  constexpr std::string_view kPage = ".htm";
  std::size_t nameLength = nameStart < inputPath.size() ? inputPath.size() - nameStart : 0;
  // "." is never the trail byte of a Shift_JIS character, so the three bytes
  // after it begin on a character of their own.
  bool replaced = nameLength >= kPage.size() && inputPath[inputPath.size() - kPage.size()] == '.';
  std::string page;
  page.reserve(inputPath.size() + kPage.size());
  page.append(inputPath.substr(0, replaced ? inputPath.size() - kPage.size() : inputPath.size()));
  page.append(kPage);
  return page;
}

}  // namespace tarvenlok
