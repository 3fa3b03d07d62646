// The POSIX program's entry point: options and paths as the shell splits them.

#include <algorithm>
#include <string_view>
#include <vector>

#include "driver/batch.h"
#include "driver/command_line.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace tarvenlok;
  platform::startProcess();
  // With argc 0 the range is empty instead of starting past its end.
  std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  ParsedArguments parsed = parseArguments(arguments);
  // An error outranks help, and help outranks version, in whatever order they were given. Bad
  // usage exits with 2; otherwise the batch's own result is the status.
  if (!parsed.error.empty()) {
    reportUsageError(parsed.error);
    return 2;
  }
  if (parsed.help) {
    platform::writeOutput(usageText());
    return 0;
  }
  if (parsed.version) {
    platform::writeOutput("tarvenlok " TARVENLOK_VERSION "\n");
    return 0;
  }
  return runBatch(parsed.batch);
}
