#include "render/page.h"

#include "text/escape.h"
#include "text/input_text.h"
#include "text/line_ends.h"
#include "text/text_cursor.h"
#include "render/chat_log.h"
#include "render/mail_folder.h"
#include "render/ranges.h"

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
  for (int passed = 0;; cursor.skipPastOrNull(lineEnd)) {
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

namespace {

// The text as the renderers walk it: NUL bytes left out, and bare LF line
// ends read as CR LF. An input copied so is given back as it is copied, so
// that only one copy of the text is held.
std::string_view readableText(std::string_view input, std::string& withoutNul,
                              std::string& withCrLf,
                              const std::function<void(const char*)>& doneBefore = {}) {
  std::string_view text = withoutNulBytes(input, withoutNul, doneBefore);
  if (text.data() != input.data()) {
    text = normalizeLineEnds(text, withCrLf);
    if (text.data() == withCrLf.data()) std::string().swap(withoutNul);
    return text;
  }
  return normalizeLineEnds(input, withCrLf, doneBefore);
}

// The whole page: head, the body in ranges, tail.
void renderFramedPage(InputKind kind, std::string_view title, std::string_view text,
                const SpeakerDirectory& speakers, OutputText& out,
                const RenderOptions& options = {}, bool textIsInput = false) {
  appendPageHead(out, title);
  RangePlan plan{options.threads, options.rangeSize, "\r\n", {}};
  if (textIsInput) plan.doneBefore = options.inputDoneBefore;
  if (kind == InputKind::chatLog) {
    renderInRanges(text, out, plan, [&](OutputText& rangeOut, const char* searchEnd) {
      return std::make_unique<ChatLogWalk>(text, rangeOut, speakers, searchEnd);
    });
  } else {
    plan.boundary = "\r\nFrom ";
    renderInRanges(text, out, plan, [&](OutputText& rangeOut, const char* searchEnd) {
      return std::make_unique<MailFolderWalk>(text, rangeOut, searchEnd);
    });
  }
  appendPageTail(out);
}

}  // namespace

InputKind renderPage(std::string_view title, std::string_view input,
                     const SpeakerDirectory& speakers, PageSink& sink,
                     const RenderOptions& options) {
  std::string withoutNul;
  std::string withCrLf;
  std::string_view text = readableText(input, withoutNul, withCrLf, options.inputDoneBefore);
  InputKind kind = recognizeKind(text);
  if (kind == InputKind::neither) return kind;
  OutputText out(sink, options.pieceSize);
  renderFramedPage(kind, title, text, speakers, out, options, text.data() == input.data());
  out.finish();
  return kind;
}

}  // namespace tarvenlok
