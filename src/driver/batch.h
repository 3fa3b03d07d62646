#pragma once
// The batch run: what the program does with its command line, called from
// each platform's entry point.

namespace tarvenlok {

struct BatchOptions;

// The batch run over the paths of the command line. The exit status: 0,
// 1 when anything failed, 2 when no path was given.
int runBatch(const BatchOptions& options);

}  // namespace tarvenlok
