#pragma once
// Deterministic inputs for the benchmarks: realistic chat logs and mail
// folders, and the inputs that would make a careless walk quadratic. The same
// size and seed always give the same bytes (Shift_JIS, CR LF).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvenlok::bench {

// About `size` bytes (never less, at most one line more).
std::string chatLog(std::size_t size, std::uint64_t seed);
std::string mailFolder(std::size_t size, std::uint64_t seed);
// Talk lines dense with links, allowed tags, near-tags and bare "<" ">".
std::string markupHeavyChatLog(std::size_t size, std::uint64_t seed);

// The "tarvenlok.dat" that goes with the generated nicknames.
std::string speakerConfiguration();

// An input built to defeat a walk that searches the rest of the text again
// on every line. `scale` counts lines, messages or bytes, as `unit` says.
struct PathologicalInput {
  std::string_view name;
  std::string_view unit;
  std::size_t baseScale;
  std::string (*make)(std::size_t scale);
};
const std::vector<PathologicalInput>& pathologicalInputs();

// Sizes such as "100M", "64K" or "1000".
bool parseSize(std::string_view text, std::size_t& size);

}  // namespace tarvenlok::bench
