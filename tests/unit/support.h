#pragma once
// Helpers shared by the unit tests: Japanese typed as UTF-8 and turned into
// the Shift_JIS bytes that logs and pages hold, CR LF lines, fixture bytes,
// and the body of a page as the program renders it.

#include <iconv.h>

#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/pages.h"
#include "render/page.h"
#include "speakers/speaker_directory.h"
#include "text/input_text.h"
#include "text/line_ends.h"

namespace tarvenlok::test {

// CP932 rather than SHIFT_JIS: glibc's SHIFT_JIS maps "\" and "~" to the yen
// sign and overline, and the logs hold plain ASCII there.
inline std::string sjis(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* to = out.data();
  std::size_t toLeft = out.size();
  std::size_t rc = iconv(cd, &in, &inLeft, &to, &toLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("not convertible");
  out.resize(out.size() - toLeft);
  return out;
}

// Each line followed by CR LF.
inline std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

inline std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(TARVENLOK_FIXTURES) + "/pages/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes a page's pieces as the driver's page file would, keeping them.
struct CollectingSink final : PageSink {
  std::string page;
  bool write(std::string_view bytes) override {
    page.append(bytes);
    return true;
  }
};

// The whole page the program makes of `input`; empty for an input of
// neither kind.
inline std::string wholePage(std::string_view title, std::string_view input,
                             const SpeakerDirectory& speakers = {}) {
  CollectingSink sink;
  renderPage(title, input, speakers, sink);
  return sink.page;
}

inline constexpr std::string_view kBodyTitle = "t.txt";

// The body of the page that the program makes of `input` (NUL bytes left
// out, bare LF line ends read, its kind recognised), without the frame.
// Fails the test when the input is not of the kind `expected`, and when the
// page in small ranges on several threads differs from the page of one walk.
inline std::string bodyOfKind(InputKind expected, std::string_view input,
                              const SpeakerDirectory& speakers, const RenderOptions& options) {
  CollectingSink sink;
  InputKind kind = renderPage(kBodyTitle, input, speakers, sink, options);
  if (kind != expected) {
    ADD_FAILURE() << "not taken as the kind meant: " << testing::PrintToString(input);
    return std::string();
  }
  if (options.threads == 1) {
    RenderOptions inRanges = options;
    inRanges.threads = 3;
    inRanges.rangeSize = 64;
    inRanges.pieceSize = 100;
    CollectingSink ranged;
    renderPage(kBodyTitle, input, speakers, ranged, inRanges);
    EXPECT_TRUE(ranged.page == sink.page) << "in ranges: " << testing::PrintToString(input);
  }
  std::optional<std::string> body = bodyOf(sink.page, kBodyTitle);
  if (!body) ADD_FAILURE() << "not framed as a page: " << testing::PrintToString(sink.page);
  return body.value_or(std::string());
}

// Three lines that make a text a chat log and leave nothing in its page:
// set before a case of fewer lines, or one that does not begin with them.
inline constexpr std::string_view kChatOpening = "00:00 -\r\n00:00 -\r\n00:00 -\r\n";

inline std::string chatBody(std::string_view input, const SpeakerDirectory& speakers = {},
                            const RenderOptions& options = {}) {
  std::string withoutNul;
  std::string withCrLf;
  if (recognizeKind(normalizeLineEnds(withoutNulBytes(input, withoutNul), withCrLf)) == InputKind::chatLog) {
    return bodyOfKind(InputKind::chatLog, input, speakers, options);
  }
  return bodyOfKind(InputKind::chatLog, std::string(kChatOpening) + std::string(input), speakers,
                    options);
}

inline std::string mailBody(std::string_view input, const RenderOptions& options = {}) {
  return bodyOfKind(InputKind::mailFolder, input, SpeakerDirectory{}, options);
}

inline SpeakerDirectory directoryOf(std::string_view configuration) {
  SpeakerDirectory directory;
  loadSpeakerDirectory(configuration, directory);
  return directory;
}

inline bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace tarvenlok::test
