// Each pathological input at its base size N and at 2N: the time of the
// whole page (line ends, kind recognition and rendering) at 2N over the time
// at N. A
// walk that searched the rest of the text again on every line would show 4
// here; linear work shows 2. Exits 1 when a ratio is above the limit at N
// and again at 2N (4N over 2N).
//
// With --threads=T the page is made as the program makes it on T threads:
// large inputs in ranges, streamed to a sink that only counts the bytes.
//
//   tarvenlok-linearity [--scale=F] [--runs=R] [--limit=2.2] [--threads=T] [NAME...]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/generator.h"
#include "render/page.h"
#include "speakers/speaker_directory.h"

namespace {

using namespace tarvenlok;

volatile char sink;

// Larger than any cache: an input of 10 MB would otherwise stay in the
// last-level cache from run to run while its double could not. Read, not
// written, so that no dirty line is left to write back in the run after.
void evictCaches() {
  static const std::vector<char> scratch(256u << 20, 1);
  char sum = 0;
  for (std::size_t at = 0; at < scratch.size(); at += 64) sum = static_cast<char>(sum + scratch[at]);
  sink = sum;
}

int threads = 0;  // 0: the page as one text, on this thread

struct Count final : PageSink {
  std::size_t bytes = 0;
  bool write(std::string_view piece) override {
    bytes += piece.size();
    return true;
  }
};

// Keeps the page in one text.
struct Keep final : PageSink {
  std::string page;
  bool write(std::string_view piece) override {
    page.append(piece);
    return true;
  }
};

double secondsFor(const std::string& input, const SpeakerDirectory& speakers, std::size_t& pageSize) {
  Keep kept;
  Count counted;
  RenderOptions options;
  options.threads = threads;
  evictCaches();
  auto start = std::chrono::steady_clock::now();
  if (threads == 0) {
    // Room for the page at once, as the tests' page of one text has.
    kept.page.reserve(input.size() * 3);
    renderPage("bench.txt", input, speakers, kept);
  } else {
    renderPage("bench.txt", input, speakers, counted, options);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  pageSize = threads == 0 ? kept.page.size() : counted.bytes;
  return seconds;
}

struct Timing {
  double atN = 1e30;
  double at2N = 1e30;
  bool spared() const { return at2N == 1e30; }
  double ratio() const { return at2N / atN; }
};

// The best of each size, taken in turns so that both meet the same load
// from whatever else the machine runs.
Timing timeAt(const std::string& once, const std::string& twice, const SpeakerDirectory& speakers,
              std::size_t& pageSize, int runs) {
  Timing timing;
  // Inputs that render in a few milliseconds get more runs, as a single
  // disturbance weighs more on them.
  double spent = 0;
  for (int i = 0; i < runs || (spent < 1.0 && i < 10 * runs); ++i) {
    double seconds = secondsFor(once, speakers, pageSize);
    timing.atN = std::min(timing.atN, seconds);
    if (timing.atN > 10) break;  // clearly not linear: spare the double
    double doubled = secondsFor(twice, speakers, pageSize);
    timing.at2N = std::min(timing.at2N, doubled);
    spent += seconds + doubled;
  }
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  double scale = 1.0;
  int runs = 9;
  double limit = 2.2;
  std::vector<std::string_view> names;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument.starts_with("--scale=")) {
      scale = std::atof(argv[i] + 8);
    } else if (argument.starts_with("--runs=")) {
      runs = std::max(1, std::atoi(argv[i] + 7));
    } else if (argument.starts_with("--limit=")) {
      limit = std::atof(argv[i] + 8);
    } else if (argument.starts_with("--threads=")) {
      threads = std::max(1, std::atoi(argv[i] + 10));
    } else {
      names.push_back(argument);
    }
  }

#if defined(__GLIBC__)
  // glibc keeps a freed block below 32 MB for the next allocation but gives
  // larger ones back, so a page under that mark would reuse resident memory
  // while its double took fresh pages, whose first touch costs more than the
  // rendering on some virtual machines. Keeping every block in the heap puts
  // both sizes on resident memory after the first run: what is measured is
  // the walk.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif

  SpeakerDirectory speakers;
  loadSpeakerDirectory(bench::speakerConfiguration(), speakers);

  std::printf("%-30s %10s %9s %10s %10s %10s %7s\n", "input", "N", "unit", "MB at N",
              "ms at N", "ms at 2N", "2N/N");
  bool allLinear = true;
  for (const bench::PathologicalInput& case_ : bench::pathologicalInputs()) {
    if (!names.empty() && std::find(names.begin(), names.end(), case_.name) == names.end()) {
      continue;
    }
    std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(case_.baseScale * scale));
    std::size_t pageSize = 0;
    const std::string once = case_.make(n);
    Timing timing = timeAt(once, case_.make(2 * n), speakers, pageSize, runs);
    // A ratio past the limit is measured once more, at 2N and 4N: a load
    // that disturbed the first seldom strikes the second alike, while a
    // walk of more than linear work shows it again.
    bool again = !timing.spared() && timing.ratio() > limit;
    Timing doubled;
    if (again) doubled = timeAt(case_.make(2 * n), case_.make(4 * n), speakers, pageSize, runs);
    const Timing& judged = again ? doubled : timing;
    bool linear = !judged.spared() && judged.ratio() <= limit;
    allLinear = allLinear && linear;
    std::printf("%-30s %10zu %9.*s %10.1f %10.2f ", std::string(case_.name).c_str(), n,
                static_cast<int>(case_.unit.size()), case_.unit.data(),
                static_cast<double>(once.size()) / (1 << 20), timing.atN * 1e3);
    if (timing.spared()) {
      std::printf("%10s %7s  not linear: N alone took over 10 s\n", "-", "-");
    } else if (again) {
      std::printf("%10.2f %7.2f  4N/2N %.2f%s\n", timing.at2N * 1e3, timing.ratio(),
                  doubled.ratio(), linear ? "" : "  above the limit");
    } else {
      std::printf("%10.2f %7.2f\n", timing.at2N * 1e3, timing.ratio());
    }
    if (pageSize == 0) std::printf("  (no page: the input was not recognised)\n");
  }
  return allLinear ? 0 : 1;
}
