/*
 * Copies a value run by run, with an entity in place of each escaped byte.
 */
#include "text/escape.h"

#include "text/byte_scan.h"

namespace tarvenlok {

void appendEscapedRuns(OutputText& out, std::string_view value) {
  const char* p = value.data();
  const char* end = p + value.size();
  while (p < end) {
    const char* run = p;
    p = findAnyOf(p, end, kEscapes[0].byte, kEscapes[1].byte, kEscapes[2].byte);
    out.append(run, p);
    if (p == end) break;
    // The search stops only at listed bytes, so the entry is 1 to 3, never 0.
    out.append(kEscapes[kEscapeTable[static_cast<unsigned char>(*p)] - 1].entity);
    ++p;
  }
}

}  // namespace tarvenlok
