#pragma once
// The batch run: what the program does with its command line, called from
// each platform's entry point.

#include <string_view>

namespace tarvenlok {

struct BatchOptions;

// The batch run over the paths of the command line. The exit status: 0,
// 1 when anything failed, 2 when no path was given.
int runBatch(const BatchOptions& options);

// A command line that asks for nothing to be done: `problem` and the usage
// on standard error (the Windows program takes any line as paths).
void reportUsageError(std::string_view problem);

}  // namespace tarvenlok
