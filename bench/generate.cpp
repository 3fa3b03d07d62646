// The generator on the command line, for the whole-process comparison and
// for anyone who wants to look at the inputs.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/generator.h"

namespace {

using namespace tarvenlok::bench;

// Returns 2 so that main can end with the call itself. The text goes to stderr because stdout
// carries the generated bytes and must hold nothing else.
int usage() {
  std::fputs(
      "usage: tarvenlok-generate chat|mail|markup SIZE [SEED]   one input on stdout\n"
      "       tarvenlok-generate config                         the matching tarvenlok.dat\n"
      "       tarvenlok-generate pathological NAME [SCALE]      see `list`\n"
      "       tarvenlok-generate folder DIR COUNT SIZE [SEED]   COUNT chat logs of SIZE\n"
      "       tarvenlok-generate list\n"
      "SIZE takes K, M or G; the same SIZE and SEED give the same bytes.\n",
      stderr);
  return 2;
}

bool writeFile(std::FILE* file, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// The file is closed even after a short write, and the result of fclose counts too: stdio holds
// bytes back in its buffer, so a full disk may show only when they are flushed at the close.
bool writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = writeFile(file, bytes);
  return std::fclose(file) == 0 && ok;
}

// A seed left out is 1. strtoull stops at the first character that is no digit, so a word given as
// the seed counts as 0.
std::uint64_t seedArgument(int argc, char** argv, int index) {
  return index < argc ? std::strtoull(argv[index], nullptr, 10) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string_view command = argv[1];
  std::size_t size = 0;

  if (command == "list") {
    for (const PathologicalInput& input : pathologicalInputs()) {
      std::printf("%s %zu %.*s\n", std::string(input.name).c_str(), input.baseScale,
                  static_cast<int>(input.unit.size()), input.unit.data());
    }
    return 0;
  }
  if (command == "config") return writeFile(stdout, speakerConfiguration()) ? 0 : 1;
  if (command == "chat" || command == "mail" || command == "markup") {
    if (argc < 3 || !parseSize(argv[2], size)) return usage();
    std::uint64_t seed = seedArgument(argc, argv, 3);
    std::string bytes = command == "chat"   ? chatLog(size, seed)
                        : command == "mail" ? mailFolder(size, seed)
                                            : markupHeavyChatLog(size, seed);
    return writeFile(stdout, bytes) ? 0 : 1;
  }
  if (command == "pathological") {
    if (argc < 3) return usage();
    for (const PathologicalInput& input : pathologicalInputs()) {
      if (input.name != argv[2]) continue;
      size = input.baseScale;
      // SCALE counts the input's own unit and goes through parseSize, so 10K means 10240 lines,
      // messages, words or bytes.
      if (argc > 3 && !parseSize(argv[3], size)) return usage();
      return writeFile(stdout, input.make(size)) ? 0 : 1;
    }
    std::fprintf(stderr, "no pathological input named %s\n", argv[2]);
    return 2;
  }
  if (command == "folder") {
    std::size_t count = 0;
    // COUNT is read like a size, so 1K asks for 1024 files. DIR must exist already, as fopen
    // creates no folder.
    if (argc < 5 || !parseSize(argv[3], count) || !parseSize(argv[4], size)) return usage();
    std::uint64_t seed = seedArgument(argc, argv, 5);
    for (std::size_t i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/%05zu.txt", i);
      // File i gets seed + i, so the logs differ from one another and each can be made again
      // alone: with SEED 5, 00003.txt holds what the chat command prints for seed 8.
      if (!writeFile(argv[2] + std::string(name), chatLog(size, seed + i))) {
        std::fprintf(stderr, "cannot write into %s\n", argv[2]);
        return 1;
      }
    }
    return 0;
  }
  return usage();
}
