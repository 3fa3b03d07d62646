// The pure core in process: bytes in, page out, against a plain memcpy of
// the same bytes. A summary at the end gives each rendering speed as a share
// of memcpy's on an input of the same size.
//
//   tarvenlok-bench                      1 MB and 16 MB inputs
//   tarvenlok-bench --sizes=1,16,64,256  sizes in MB (the big ones take a while)
//   tarvenlok-bench --benchmark_repetitions=5   the summary then gives the
//                                               fastest of the five
// Every Google Benchmark flag works too (--benchmark_filter=Chat, ...).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/generator.h"
#include "text/output_text.h"
#include "render/page.h"
#include "render/chat_log.h"
#include "render/mail_folder.h"
#include "speakers/speaker_directory.h"

namespace {

using namespace tarvenlok;

enum class Content { chat, mail, markup };

const std::string& input(Content content, std::size_t size) {
  static std::map<std::pair<Content, std::size_t>, std::string> inputs;
  std::string& text = inputs[{content, size}];
  if (text.empty()) {
    switch (content) {
      case Content::chat: text = bench::chatLog(size, 1); break;
      case Content::mail: text = bench::mailFolder(size, 1); break;
      case Content::markup: text = bench::markupHeavyChatLog(size, 1); break;
    }
  }
  return text;
}

const SpeakerDirectory& speakers() {
  static const SpeakerDirectory directory = [] {
    SpeakerDirectory loaded;
    loadSpeakerDirectory(bench::speakerConfiguration(), loaded);
    return loaded;
  }();
  return directory;
}

void reportSpeed(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
  state.counters["input_bytes"] = static_cast<double>(bytes);
}

// With --benchmark_repetitions: the fastest repetition, the one least
// disturbed by whatever else a shared machine runs.
double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// The usual console output, then each rendering speed beside memcpy's on an
// input of the same size.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto bytes = run.counters.find("input_bytes");
      if (run.error_occurred || bytes == run.counters.end()) continue;
      // The fastest repetition when there are several, else the one run.
      int rank = run.run_type == Run::RT_Iteration ? 1 : run.aggregate_name == "best" ? 2 : 0;
      std::string name = run.run_name.function_name;
      if (rank == 0 || rank < ranks_[name]) continue;
      if (!speeds_.contains(name)) order_.push_back(name);
      double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      speeds_[name] = bytes->second.value / seconds;
      ranks_[name] = rank;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %12s %12s\n", "benchmark", "MB/s", "vs memcpy");
    for (const std::string& name : order_) {
      std::string size = name.substr(name.rfind('/'));
      auto memcpySpeed = speeds_.find("memcpy" + size);
      double mbs = speeds_[name] / (1 << 20);
      if (memcpySpeed == speeds_.end() || name.starts_with("memcpy")) {
        std::printf("%-28s %12.0f\n", name.c_str(), mbs);
      } else {
        std::printf("%-28s %12.0f %11.1f%%\n", name.c_str(), mbs,
                    100 * speeds_[name] / memcpySpeed->second);
      }
    }
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, double> speeds_;
  std::map<std::string, int> ranks_;
};

void memcpyBenchmark(benchmark::State& state, std::size_t size) {
  std::vector<char> from(size, 'x'), to(size, 'y');
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  reportSpeed(state, size);
}

// The renderer alone, one walk over the whole text as the page's one range,
// into an Output text that keeps its room between iterations.
void bodyBenchmark(benchmark::State& state, Content content, std::size_t size) {
  const std::string& text = input(content, size);
  OutputText out;
  out.reserveFor(text.size());
  for (auto _ : state) {
    out.cutBack(0);
    const char* end = text.data() + text.size();
    if (content == Content::mail) {
      MailFolderWalk(text, out, end).renderFrom(text.data(), end, kNoOutputLimit);
    } else {
      ChatLogWalk(text, out, speakers(), end).renderFrom(text.data(), end, kNoOutputLimit);
    }
    benchmark::DoNotOptimize(out.text().data());
  }
  state.counters["out_per_in"] = static_cast<double>(out.end()) / static_cast<double>(text.size());
  reportSpeed(state, text.size());
}

// The whole page as a conversion makes it: kind recognition, head, body and
// tail, streamed in pieces to a sink that only counts them, on `threads`.
void pageBenchmark(benchmark::State& state, Content content, std::size_t size, int threads) {
  const std::string& text = input(content, size);
  struct Count final : PageSink {
    std::size_t bytes = 0;
    bool write(std::string_view piece) override {
      bytes += piece.size();
      benchmark::DoNotOptimize(piece.data());
      return true;
    }
  } sink;
  RenderOptions options;
  options.threads = threads;
  for (auto _ : state) {
    renderPage("C:\\logs\\bench.txt", text, speakers(), sink, options);
  }
  benchmark::DoNotOptimize(sink.bytes);
  reportSpeed(state, text.size());
}

std::vector<std::size_t> sizesFrom(int& argc, char** argv) {
  std::vector<std::size_t> sizes = {1, 16};
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (!argument.starts_with("--sizes=")) {
      argv[kept++] = argv[i];
      continue;
    }
    sizes.clear();
    std::string_view list = argument.substr(8);
    while (!list.empty()) {
      std::size_t comma = std::min(list.find(','), list.size());
      std::size_t megabytes = 0;
      if (bench::parseSize(list.substr(0, comma), megabytes)) sizes.push_back(megabytes);
      list.remove_prefix(std::min(comma + 1, list.size()));
    }
  }
  argc = kept;
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  for (std::size_t megabytes : sizesFrom(argc, argv)) {
    std::size_t size = megabytes << 20;
    std::string suffix(1, '/');
    suffix += std::to_string(megabytes);
    suffix += "MB";
    auto add = [&](const std::string& name, auto&& run) {
      benchmark::RegisterBenchmark((name + suffix).c_str(), run)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(megabytes >= 64 ? 2.0 : 0.5)
          ->ComputeStatistics("best", fastest);
    };
    add("memcpy", [=](benchmark::State& s) { memcpyBenchmark(s, size); });
    add("chat_body", [=](benchmark::State& s) { bodyBenchmark(s, Content::chat, size); });
    add("mail_body", [=](benchmark::State& s) { bodyBenchmark(s, Content::mail, size); });
    add("markup_heavy_body", [=](benchmark::State& s) { bodyBenchmark(s, Content::markup, size); });
    add("chat_page", [=](benchmark::State& s) { pageBenchmark(s, Content::chat, size, 1); });
    add("mail_page", [=](benchmark::State& s) { pageBenchmark(s, Content::mail, size, 1); });
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    add("chat_page_all_cores",
        [=](benchmark::State& s) { pageBenchmark(s, Content::chat, size, cores); });
    add("mail_page_all_cores",
        [=](benchmark::State& s) { pageBenchmark(s, Content::mail, size, cores); });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
