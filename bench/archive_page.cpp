// One log's archive page on one thread, timed apart from the rest of a run:
// the page with its anchors and links, and its search data (records and
// tables) streamed to sinks that only count, in buffers kept from round to
// round as a run keeps them. Gives the fastest round.
//
//   tarvenlok-archive-page chat|mail SIZE [ROUNDS]     SIZE as 300K, 1M, 16M
//
// For instructions, under callgrind with two round counts: the difference
// is the cost of the rounds between, the input's making left out.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/search_data.h"
#include "bench/generator.h"
#include "render/page.h"
#include "speakers/speaker_directory.h"

int main(int argc, char** argv) {
  using namespace tarvenlok;
  std::size_t size = 0;
  if (argc < 3 || (std::string_view(argv[1]) != "chat" && std::string_view(argv[1]) != "mail") ||
      !bench::parseSize(argv[2], size)) {
    std::fprintf(stderr, "usage: tarvenlok-archive-page chat|mail SIZE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  const std::string text =
      std::string_view(argv[1]) == "chat" ? bench::chatLog(size, 1) : bench::mailFolder(size, 1);
  SpeakerDirectory speakers;
  loadSpeakerDirectory(bench::speakerConfiguration(), speakers);
  struct Count final : PageSink {
    std::size_t bytes = 0;
    bool write(std::string_view piece) override {
      bytes += piece.size();
      return true;
    }
  } page, data;
  SearchData::Room room;
  std::string pieceRoom;
  double best = 1e9;
  std::size_t tables = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    SearchData searchData(&data, &room);
    RenderOptions options;
    options.threads = 1;
    options.pieceRoom = &pieceRoom;
    options.archive = &searchData;
    options.pageName = "bench.htm";
    renderPage("C:\\logs\\bench.txt", text, speakers, page, options);
    searchData.finish();
    LogSummary summary;
    searchData.completeSummary(summary);
    tables = summary.pairs.size();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("%s %zu bytes: %.2f ms (%.0f MB/s); a round writes %zu bytes of page, %zu of data, "
              "%zu of tables\n",
              argv[1], text.size(), best * 1e3, static_cast<double>(text.size()) / best / 1e6,
              page.bytes / static_cast<std::size_t>(rounds), data.bytes / static_cast<std::size_t>(rounds),
              tables);
  return 0;
}
