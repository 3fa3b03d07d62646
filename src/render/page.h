#pragma once
// One input's bytes to one page's bytes: kind recognition, and the page
// frame around the renderers' body. Files are the driver's business.

#include <functional>
#include <string>
#include <string_view>

#include "render/archive_marks.h"
#include "text/output_text.h"
#include "speakers/speaker_directory.h"

namespace tarvenlok {

class Crew;

enum class InputKind { chatLog, mailFolder, neither };

// The kind of a text as it will be rendered (NUL bytes already dropped).
InputKind recognizeKind(std::string_view input);

void appendPageHead(OutputText& out, std::string_view title);
void appendPageTail(OutputText& out);

struct RenderOptions {
  // How much of the page is held before it goes to the sink.
  std::size_t pieceSize = OutputText::kPieceSize;
  // A buffer the pieces are made in, kept by the caller from page to page;
  // null: one made for the page.
  std::string* pieceRoom = nullptr;
  // Threads that render ranges of one large input at once; 1: one walk.
  int threads = 1;
  std::size_t rangeSize = std::size_t{1} << 20;
  // The largest piece of a range's page held at once; 0: the usual, twice
  // the range's size.
  std::size_t rangePiece = 0;
  // Threads to render a large input on, kept from one input to the next;
  // null: started for the input, and ended with it. Given, they may still
  // tell `inputDoneBefore` as the page is finished: the input is kept until
  // the crew's `finish`.
  Crew* crew = nullptr;
  // Told when the input before a position will not be read again; for an
  // input held as it was given (no NUL bytes, CR LF line ends) only. An
  // archive's page tells its end once its kind is known, and then the
  // positions its walk passes, from the start again.
  std::function<void(const char*)> inputDoneBefore;
  // What `inputDoneBefore` lets go of at least, when it lets go of any: a
  // large input's join tells it only once it has passed this much more.
  std::size_t inputDoneStep = 0;
  // An archive run's page: every line or message shown is told to it, with
  // the anchor the page gives it; the page is rendered in one walk, since
  // an anchor counts its equals before it.
  ArchiveMarks* archive = nullptr;
  // HTML that an archive's page shows after its head and before its tail:
  // the links up to its folder's index and to the logs before and after.
  std::string navigation;
  // An archive's log of more than `splitAbove` bytes becomes pages of about
  // `partSize`, split where a line (or message) begins; the first part
  // goes to the page's sink, part k (2, 3, ...) to `partSink(k)`, named
  // partPageName(pageName, k). Without a `partSink` it is one page.
  std::size_t splitAbove = std::size_t{16} << 20;
  std::size_t partSize = std::size_t{8} << 20;
  std::function<PageSink*(int)> partSink;
  // Asked once, before anything of a log to split is rendered, with the
  // most parts it can take (one for each `partSize` begun); false: the log
  // is one page, as a log under `splitAbove` is.
  std::function<bool(int)> maySplit;
  std::string pageName;
};

// The page of `input`, handed to `sink` in pieces as it is made. `title` is
// the input's path as the driver names it. NUL bytes in the input are left
// out. An input of neither kind gives the sink nothing. Whether the sink
// took every piece is the sink's to tell.
InputKind renderPage(std::string_view title, std::string_view input,
                     const SpeakerDirectory& speakers, PageSink& sink,
                     const RenderOptions& options = {});

}  // namespace tarvenlok
