// The archive's walk over a folder's texts on one thread, timed apart
// from the rest of a run: each chat line's text (what follows its "> ")
// added to a page's tables and quoted as its search data does, then the
// page's tables written, a table a log. Gives the fastest of the rounds.
//
//   tarvenlok-walk FOLDER [ROUNDS]
//
// For instructions, under valgrind with one round.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "archive/search_data.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarvenlok-walk FOLDER [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.path().extension() == ".txt") names.push_back(entry.path());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::vector<std::string>> logs;
  std::size_t bytes = 0;
  for (const auto& name : names) {
    std::ifstream in(name, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto& texts = logs.emplace_back();
    for (std::size_t at = 0; at < log.size();) {
      std::size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      std::string_view line(log.data() + at, end - at);
      const std::size_t talk = line.find("> ");
      if (talk != std::string_view::npos && talk < 40) {
        line.remove_prefix(talk + 2);
        texts.emplace_back(line);
        bytes += line.size();
      }
      at = end + 2;
    }
  }
  double bestWalk = 1e9;
  double bestTables = 1e9;
  std::size_t written = 0;
  for (int round = 0; round < rounds; ++round) {
    double walk = 0;
    double tables = 0;
    for (const auto& texts : logs) {
      const auto start = std::chrono::steady_clock::now();
      tarvenlok::PairTable table;
      std::string out;
      for (const std::string& text : texts) {
        table.addQuoted(out, text);
        if (out.size() > (std::size_t{1} << 18)) {
          written += out.size();
          out.clear();
        }
      }
      const auto walked = std::chrono::steady_clock::now();
      written += table.text().size();
      const auto done = std::chrono::steady_clock::now();
      walk += std::chrono::duration<double>(walked - start).count();
      tables += std::chrono::duration<double>(done - walked).count();
    }
    bestWalk = std::min(bestWalk, walk);
    bestTables = std::min(bestTables, tables);
  }
  std::printf("%zu logs, %zu bytes of text: walk %.1f ms (%.2f ns a byte), tables %.1f ms "
              "(%zu bytes written)\n",
              logs.size(), bytes, bestWalk * 1e3, bestWalk * 1e9 / static_cast<double>(bytes),
              bestTables * 1e3, written);
  return 0;
}
