#pragma once
// Helpers shared by the unit tests: Japanese typed as UTF-8 and turned into
// the Shift_JIS bytes that logs and pages hold, CR LF lines, fixture bytes.

#include <iconv.h>

#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/output_text.h"
#include "render/chat_log.h"
#include "render/mail_folder.h"
#include "speakers/speaker_directory.h"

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

inline std::string chatBody(std::string_view input, const SpeakerDirectory& speakers = {}) {
  OutputText out;
  renderChatLog(input, out, speakers);
  return out.text();
}

inline std::string mailBody(std::string_view input) {
  OutputText out;
  renderMailFolder(input, out);
  return out.text();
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
