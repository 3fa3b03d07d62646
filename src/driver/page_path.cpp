#include "driver/page_path.h"

namespace tarvenlok {

std::string pagePathFor(std::string_view inputPath) {
  std::string page(inputPath.substr(0, inputPath.size() >= 4 ? inputPath.size() - 4 : inputPath.size()));
  page.append(".htm");
  return page;
}

}  // namespace tarvenlok
