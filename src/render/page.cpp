#include "render/page.h"

#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/encoding.h"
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

// What the renderers walk, made from an input once.
struct ReadableText {
  std::string withoutNul;
  std::string converted;
  std::string withCrLf;
  std::string withoutCodes;
  std::string_view text;
  InputKind kind = InputKind::neither;
  Encoding encoding = Encoding::shiftJis;

  void releaseAllBut(std::string_view kept) {
    for (std::string* step : {&withoutNul, &converted, &withCrLf, &withoutCodes}) {
      if (step->data() != kept.data()) std::string().swap(*step);
    }
  }
};

// NUL bytes left out, the text converted to Shift_JIS from the encoding it
// is in, bare LF line ends read as CR LF; then its kind, and in a chat log
// the clients' formatting codes left out. One pass tells the encoding and
// whether there are NUL bytes or codes to leave out. A step that copies
// gives back the input, or the step before it, so that one copy of the
// text is held.
void makeReadable(std::string_view input, ReadableText& readable,
                  const std::function<void(const char*)>& doneBefore = {}, Crew* crew = nullptr) {
  const InputScan scan =
      crew != nullptr && crew->size() > 0
          ? scanInput(input, crew->size() + 1,
                      [crew](std::size_t count, const std::function<void(std::size_t)>& job) {
                        crew->runAtOnce(count, job);
                      })
          : scanInput(input);
  readable.encoding = scan.encoding;
  std::string_view text = scan.holdsNul ? withoutNulBytes(input, readable.withoutNul, doneBefore) : input;
  std::string_view converted = asShiftJis(text, scan.encoding, readable.converted);
  if (converted.data() != text.data()) {
    if (doneBefore && text.data() == input.data()) doneBefore(input.data() + input.size());
    std::string().swap(readable.withoutNul);
    text = converted;
  }
  if (text.data() == input.data()) {
    text = normalizeLineEnds(input, readable.withCrLf, doneBefore);
  } else {
    std::string_view withCrLf = normalizeLineEnds(text, readable.withCrLf);
    if (withCrLf.data() != text.data()) {
      std::string().swap(readable.withoutNul);
      std::string().swap(readable.converted);
    }
    text = withCrLf;
  }
  readable.kind = recognizeKind(text);
  if (readable.kind == InputKind::chatLog && scan.holdsFormattingCodes) {
    text = withoutFormattingCodes(text, readable.withoutCodes);
  }
  readable.text = text;
}

// Where the page goes: the page's own sink, then each further part's.
class PartSink final : public PageSink {
 public:
  explicit PartSink(PageSink& first) : current_(&first) {}
  bool write(std::string_view bytes) override {
    return current_ != nullptr && current_->write(bytes);
  }
  void moveTo(PageSink* next) { current_ = next; }

 private:
  PageSink* current_;
};

std::unique_ptr<RangeWalk> makeWalk(InputKind kind, std::string_view text, Encoding encoding,
                                    const SpeakerDirectory& speakers, OutputText& out,
                                    const char* searchEnd, ArchiveRendering* archive) {
  if (kind == InputKind::chatLog) {
    return std::make_unique<ChatLogWalk>(text, out, speakers, searchEnd, archive);
  }
  return std::make_unique<MailFolderWalk>(text, out, searchEnd, archive, encoding);
}

// The whole page: head, the body in ranges, tail.
void renderFramedPage(InputKind kind, std::string_view title, std::string_view text, Encoding encoding,
                const SpeakerDirectory& speakers, OutputText& out,
                const RenderOptions& options = {}, bool textIsInput = false, Crew* crew = nullptr) {
  appendPageHead(out, title);
  RangePlan plan{options.threads, options.rangeSize, "\r\n", {}, options.rangePiece, crew};
  if (textIsInput) {
    plan.doneBefore = options.inputDoneBefore;
    plan.doneStep = options.inputDoneStep;
  }
  if (kind == InputKind::mailFolder) plan.boundary = "\r\nFrom ";
  renderInRanges(text, out, plan, [&](OutputText& rangeOut, const char* searchEnd) {
    return makeWalk(kind, text, encoding, speakers, rangeOut, searchEnd, nullptr);
  });
  appendPageTail(out);
}

// An archive's page, in one walk, as its anchors count what came before
// them. A large log is split into parts, each a page of its own that ends
// at the first line (or message) that begins a part's size after its
// start, so that lines appended to the log never move an earlier split.
constexpr std::ptrdiff_t kArchiveStep = std::ptrdiff_t{1} << 20;

void renderArchivePages(InputKind kind, std::string_view title, std::string_view text, Encoding encoding,
                        const SpeakerDirectory& speakers, OutputText& out, PartSink& sink,
                        const RenderOptions& options, bool textIsInput) {
  ArchiveRendering archive{*options.archive, speakers, {}};
  const char* end = text.data() + text.size();
  std::unique_ptr<RangeWalk> walk = makeWalk(kind, text, encoding, speakers, out, end, &archive);
  bool split = text.size() > options.splitAbove && options.partSink;
  if (split && options.maySplit) {
    split = options.maySplit(static_cast<int>((text.size() - 1) / options.partSize + 1));
  }
  // What the scan for its kind and encoding read of a log held as it was
  // given goes back at once; the walk reads it again a step at a time.
  if (textIsInput && options.inputDoneBefore) options.inputDoneBefore(end);
  const char* at = text.data();
  for (int part = 1;; ++part) {
    if (part > 1) {
      archive.marks.partBegins(part);
      sink.moveTo(options.partSink(part));
    }
    appendPageHead(out, title);
    out.append(options.navigation);
    if (part > 1) {
      out.append(partLinkBack(options.pageName, part));
      walk->beginPage();
    }
    const char* stop = split && end - at > static_cast<std::ptrdiff_t>(options.partSize)
                           ? at + options.partSize
                           : end;
    // The input the walk has passed is told in steps, so that a log held
    // as it was given takes no more memory than a step of it.
    for (;;) {
      const char* step =
          textIsInput && options.inputDoneBefore && stop - at > kArchiveStep ? at + kArchiveStep
                                                                             : stop;
      at = walk->renderFrom(at, step, SIZE_MAX).position;
      if (step == stop || at >= end || out.failed()) break;
      options.inputDoneBefore(at);
    }
    bool last = at >= end || out.failed();
    if (!last) {
      walk->endPage();
      out.append(partLinkOn(options.pageName, part));
    }
    out.append(options.navigation);
    appendPageTail(out);
    out.finish();
    if (textIsInput && options.inputDoneBefore) options.inputDoneBefore(at);
    if (last) return;
  }
}

}  // namespace

InputKind renderPage(std::string_view title, std::string_view input,
                     const SpeakerDirectory& speakers, PageSink& sink,
                     const RenderOptions& options) {
  // A large input's threads are started once: they scan it, then render it.
  std::optional<Crew> ownCrew;
  Crew* crew = nullptr;
  if (options.threads > 1 && options.archive == nullptr && input.size() > options.rangeSize) {
    RangePlan plan;
    plan.threads = options.threads;
    plan.rangeSize = options.rangeSize;
    plan.piece = options.rangePiece;
    int workers = rangeWorkers(plan, input.size());
    if (options.crew != nullptr) {
      crew = options.crew;
      crew->growTo(workers);
    } else {
      crew = &ownCrew.emplace(workers);
    }
  }
  ReadableText readable;
  makeReadable(input, readable, options.inputDoneBefore, crew);
  InputKind kind = readable.kind;
  std::string_view text = readable.text;
  if (kind == InputKind::neither) return kind;
  const bool textIsInput = text.data() == input.data();
  // A text made anew holds all that the page needs: the input is not read
  // again, and the steps before it are given back.
  if (!textIsInput) {
    if (options.inputDoneBefore) options.inputDoneBefore(input.data() + input.size());
    readable.releaseAllBut(text);
  }
  if (options.archive != nullptr) {
    PartSink parts(sink);
    OutputText out(parts, options.pieceSize,
                   options.pieceRoom != nullptr ? std::move(*options.pieceRoom) : std::string());
    renderArchivePages(kind, title, text, readable.encoding, speakers, out, parts, options, textIsInput);
    if (options.pieceRoom != nullptr) *options.pieceRoom = out.giveRoom();
    return kind;
  }
  // A large log's page is made in the buffer of the one before it, kept by
  // the crew: neither freed in the way of the page's commit nor made anew.
  OutputText out(sink, options.pieceSize, crew != nullptr ? crew->takePageRoom() : std::string());
  renderFramedPage(kind, title, text, readable.encoding, speakers, out, options, textIsInput, crew);
  out.finish();
  if (crew != nullptr) crew->keepPageRoom(out.giveRoom());
  return kind;
}


}  // namespace tarvenlok
