// Every pathological input of the benchmarks, rendered whole at its base
// size. What fails here is the time limit set in CMakeLists.txt: each case
// is a test and a process of its own, so the limit stops the one that went
// quadratic and names it.

#include <gtest/gtest.h>

#include <string>

#include "bench/generator.h"
#include "render/page.h"
#include "speakers/speaker_directory.h"

namespace tarvenlok {
namespace {

class Pathological : public testing::TestWithParam<bench::PathologicalInput> {};

TEST_P(Pathological, RendersWhole) {
  const bench::PathologicalInput& input = GetParam();
  SpeakerDirectory speakers;
  loadSpeakerDirectory(bench::speakerConfiguration(), speakers);
  struct Collect final : PageSink {
    std::string page;
    bool write(std::string_view bytes) override {
      page.append(bytes);
      return true;
    }
  } sink;
  renderPage("pathological.txt", input.make(input.baseScale), speakers, sink);
  const std::string& page = sink.page;
  ASSERT_FALSE(page.empty()) << "not taken for a chat log or a mail folder";
  EXPECT_TRUE(page.ends_with("</body>\r\n</html>"));
}

INSTANTIATE_TEST_SUITE_P(BaseSize, Pathological, testing::ValuesIn(bench::pathologicalInputs()),
                         [](const testing::TestParamInfo<bench::PathologicalInput>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace tarvenlok
