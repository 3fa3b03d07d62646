#include "convert/page.h"

#include <algorithm>
#include <cstring>

#include "convert/escape.h"
#include "convert/text_cursor.h"
#include "render/chat_log.h"
#include "render/mail_folder.h"

namespace tarvenlok {
namespace {

constexpr std::string_view kHeadBeforeTitle =
    "<!doctype html public \"-//W3C//DTD HTML 4.01 Transitional//EN\"\r\n"
    "\t\"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
    "<html>\r\n<head>\r\n"
    // Browsers take the character set from this line only; without it they
    // guess, and guess wrong for a log of ASCII with a Japanese word or two.
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
    "<title>";

// The face name is "ＭＳ ゴシック" in Shift_JIS.
constexpr std::string_view kHeadAfterTitle =
    "</title>\r\n"
    "<meta http-equiv=\"Content-Style-Type\" content=\"text/css; charset=Shift_JIS\">\r\n"
    "<meta http-equiv=\"Content-Language\" content=\"ja\">\r\n"
    "<link rel=\"StyleSheet\" href=\"tarvenlok.css\">\r\n"
    "</head>\r\n"
    "\r\n"
    "<body bgcolor=\"#FFFFCC\" text=\"#000033\" alink=\"#000080\" link=\"#0000FF\">\r\n"
    "<basefont face=\"\x82l\x82r \x83S\x83V\x83" "b\x83N\">\r\n";

constexpr std::string_view kPageTail = "</body>\r\n</html>";

}  // namespace

InputKind recognizeKind(std::string_view input) {
  // A chat line begins with a time such as "12:34", so its third byte is ":".
  // Three such lines in a row make a chat log.
  Delimiter lineEnd("\r\n");
  TextCursor cursor(input);
  for (int passed = 0;; cursor.skipPast(lineEnd)) {
    if (cursor.isNull() || cursor.peek(2) != ':') break;
    if (++passed == 3) return InputKind::chatLog;
  }
  if (input.starts_with("From ")) return InputKind::mailFolder;
  return InputKind::neither;
}

void appendPageHead(OutputText& out, std::string_view title) {
  out.append(kHeadBeforeTitle);
  appendEscaped(out, title);
  out.append(kHeadAfterTitle);
}

void appendPageTail(OutputText& out) { out.append(kPageTail); }

InputKind renderPage(std::string_view title, std::string_view input,
                     const SpeakerDirectory& speakers, std::string& page) {
  page.clear();
  InputKind kind = recognizeKind(input);
  if (kind == InputKind::neither) return kind;
  OutputText out;
  out.reserveFor(input.size() + kHeadBeforeTitle.size() + kHeadAfterTitle.size() +
                 title.size());
  appendPageHead(out, title);
  if (kind == InputKind::chatLog) {
    renderChatLog(input, out, speakers);
  } else {
    renderMailFolder(input, out);
  }
  appendPageTail(out);
  page = out.take();
  return kind;
}

void removeNulBytes(std::string& text) {
  // Most inputs hold none: look before moving anything.
  if (std::memchr(text.data(), '\0', text.size()) == nullptr) return;
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
}

std::string pagePathFor(std::string_view inputPath) {
  std::string page(inputPath.substr(0, inputPath.size() >= 4 ? inputPath.size() - 4 : inputPath.size()));
  page.append(".htm");
  return page;
}

}  // namespace tarvenlok
