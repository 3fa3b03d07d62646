#pragma once
// The batch run: what the program does with its command line, called from
// each platform's entry point.

#include <string_view>

namespace tarvenlok {

// `commandLine` is the text after the program's name. Returns the exit status.
int runBatch(std::string_view commandLine);

}  // namespace tarvenlok
