// The Windows program's entry point: one line of text, as Explorer builds it
// from a drop and a shortcut from its target.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "driver/batch.h"
#include "driver/command_line.h"
#include "platform/platform.h"

namespace {

// What follows the program's name and the blanks after it, found as
// Windows' own start-up finds it. mingw's start-up compares signed chars
// and takes every byte from 0x80 on for a blank: of the command line
// "表.txt" (0x95 0x5C ...) it would drop the 0x95 and hand on a path that
// begins with "\\".
const char* textAfterProgramName(const char* line) {
  if (line == nullptr) return "";
  auto byte = [](const char* p) { return static_cast<unsigned char>(*p); };
  bool quoted = false;
  while (byte(line) > ' ' || (*line != '\0' && quoted)) {
    if (*line == '"') quoted = !quoted;
    ++line;
  }
  while (*line != '\0' && byte(line) <= ' ') ++line;
  return line;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  tarvenlok::platform::startProcess();
  return tarvenlok::runBatch(tarvenlok::windowsOptions(textAfterProgramName(GetCommandLineA())));
}
