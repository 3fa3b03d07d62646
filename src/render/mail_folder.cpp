#include "render/mail_folder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "text/encoding.h"
#include "text/escape.h"
#include "text/inline_markup.h"
#include "text/mime.h"
#include "text/text_cursor.h"

namespace tarvenlok {
namespace {

constexpr std::string_view kTableOpening =
    "<table width=\"100%\" border=\"0\" bgcolor=\"#80CC00\">\r\n\t<tr>\r\n\t\t<td>\r\n"
    "\t\t\t<font color=\"white\">";
constexpr std::string_view kCellChange =
    "</font>\r\n\t\t</td>\r\n\t\t<td align=\"right\">\r\n\t\t\t<font color=\"white\">";
constexpr std::string_view kLinkCellChange =
    "</a></font>\r\n\t\t</td>\r\n\t\t<td align=\"right\">\r\n\t\t\t<font color=\"white\">";
// With the opening of the body after it.
constexpr std::string_view kTableClosing =
    "</font>\r\n\t\t</td>\r\n\t</tr>\r\n</table>\r\n<blockquote>\r\n";

constexpr std::string_view kQuoteOpen = "<font color=\"#000099\">\r\n";
constexpr std::string_view kQuoteClose = "</font>\r\n";

// A body line that begins with ">" or the full-width "＞" is quoted.
bool isQuotedLine(std::string_view line) {
  constexpr std::string_view kFullWidthGreater = "\x81\x84";
  return line.starts_with('>') || line.starts_with(kFullWidthGreater);
}

// The values shown, as views of the text, or of the strings below where a
// value was unfolded or decoded: nothing is copied for most messages.
struct MailHeader {
  std::string_view senderName;
  std::string_view senderAddress;
  std::string_view subject;
  std::string_view date;
  std::string_view messageId;  // read in an archive run only
  std::string senderLine;      // unfolded
  std::string decodedName;
  std::string subjectLine;     // unfolded
  std::string decodedSubject;

  void clear() { senderName = senderAddress = subject = date = messageId = {}; }
};

// Where the header of a message that begins at `start` lies. It ends at the
// header end line, or failing that at the first empty line, and never runs
// past the next line that begins "From ".
struct HeaderSpan {
  const char* start = nullptr;
  const char* end = nullptr;
  // Where the body begins; null when the header takes the rest of the text.
  // Without a header end line or an empty line the body begins at the next
  // "From " line, which is a body line only when it starts no message.
  const char* bodyStart = nullptr;
  // The first empty line within the span, where a MIME body begins after
  // it; null when there is none.
  const char* emptyLine = nullptr;
  // Where the span's one scan found the first of each field line that the
  // header is read for (null: none there), and whether that scan covered
  // the whole span, so that a field it did not find is not in the span.
  const char* fields[4] = {};
  bool scanned = false;
  // The lines after the first that begin with "c" or "C", up to the empty
  // line, as the scan found them: what the body's form is read from. Where
  // there were more than this holds, they are looked for again.
  static constexpr std::size_t kMostLines = 6;
  const char* cLines[kMostLines] = {};
  std::size_t cLineCount = 0;
  bool cLinesAll = true;
};

// The lines of a header that are read, in the order of `fields` above;
// the header end line is the fifth that the scan looks for.
enum HeaderField { kSender, kSubject, kDate, kMessageId, kHeaderEnd, kFieldCount };
constexpr std::string_view kFieldLines[kFieldCount] = {
    "From: ", "Subject: ", "Date: ", "Message-ID: ", "Content-Transfer-Encoding: 7bit\r\n"};

// The field line whose name ends with a byte, plus one (0: none). The
// names' last bytes differ, so the byte before a colon leaves at most one
// line to compare.
constexpr std::array<std::uint8_t, 256> kFieldByLastByte = [] {
  std::array<std::uint8_t, 256> table{};
  for (int field = 0; field < kFieldCount; ++field) {
    const std::string_view text = kFieldLines[field];
    table[static_cast<unsigned char>(text[text.find(':') - 1])] = static_cast<std::uint8_t>(field + 1);
  }
  return table;
}();

constexpr bool lastBytesDiffer() {
  for (int a = 0; a < kFieldCount; ++a) {
    for (int b = a + 1; b < kFieldCount; ++b) {
      std::string_view x = kFieldLines[a], y = kFieldLines[b];
      if (x[x.find(':') - 1] == y[y.find(':') - 1]) return false;
    }
  }
  return true;
}
static_assert(lastBytesDiffer(), "one field line for each byte before the colon");

// Where the field line `field`, holding its ": " at `colon`, begins, noted
// in `firsts` when none was before; its size known here, it is compared
// without a call.
template <int field>
inline void noteFieldLineOf(const char* colon, const char* start, const char* bound,
                            const char* (&firsts)[kFieldCount]) {
  constexpr std::string_view text = kFieldLines[field];
  constexpr std::size_t offset = text.find(':');
  const char* at = colon - offset;
  if (firsts[field] == nullptr && colon - start >= static_cast<std::ptrdiff_t>(offset) &&
      bound - at >= static_cast<std::ptrdiff_t>(text.size()) && std::memcmp(at, text.data(), text.size()) == 0) {
    firsts[field] = at;
  }
}

// The same for whichever field line the byte before the colon may end.
inline void noteFieldLine(const char* colon, const char* start, const char* bound,
                          const char* (&firsts)[kFieldCount]) {
  if (colon == start) return;
  switch (kFieldByLastByte[static_cast<unsigned char>(colon[-1])]) {
    case 1 + kSender: return noteFieldLineOf<kSender>(colon, start, bound, firsts);
    case 1 + kSubject: return noteFieldLineOf<kSubject>(colon, start, bound, firsts);
    case 1 + kDate: return noteFieldLineOf<kDate>(colon, start, bound, firsts);
    case 1 + kMessageId: return noteFieldLineOf<kMessageId>(colon, start, bound, firsts);
    case 1 + kHeaderEnd: return noteFieldLineOf<kHeaderEnd>(colon, start, bound, firsts);
    default: return;
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// findIn(text, pair) for a two-byte pair of which byte `rare` (0 or 1) is
// seldom in a header value: one memchr for it answers when its first
// occurrence is the pair's; the pair, if anywhere, lies no earlier.
std::size_t findPairIn(std::string_view text, std::string_view pair, int rare) {
  if (text.empty()) return std::string_view::npos;
  const void* hit = std::memchr(text.data(), pair[rare], text.size());
  if (hit == nullptr) return std::string_view::npos;
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
  if (rare == 1 ? at > 0 && text[at - 1] == pair[0] : at + 1 < text.size() && text[at + 1] == pair[1]) {
    return at - static_cast<std::size_t>(rare);
  }
  const std::size_t from = rare == 1 ? at : at + 1;
  const std::size_t later = findIn(text.substr(from), pair);
  return later == std::string_view::npos ? later : from + later;
}

// Whether a header value holds an encoded word's opening "=?". Most hold
// no "=" at all, which a value of sixteen bytes or more tells by a look at
// sixteen bytes at a time.
bool holdsEncodedWord(std::string_view value) {
  const char* end = value.data() + value.size();
  if (value.size() >= 16 && findAnyOf(value.data(), end, '=', '=', '=') == end) return false;
  return findPairIn(value, "=?", 0) != std::string_view::npos;
}

// The blank before a time zone written as "-" and four digits, or npos.
std::size_t numericZoneIn(std::string_view line) {
  for (std::size_t at = findIn(line, " -"); at != std::string_view::npos;) {
    std::string_view zone = line.substr(at + 2, 4);
    if (zone.size() == 4 && std::all_of(zone.begin(), zone.end(), isDigit)) return at;
    std::size_t next = findIn(line.substr(at + 1), " -");
    at = next == std::string_view::npos ? next : at + 1 + next;
  }
  return std::string_view::npos;
}

}  // namespace

class MailRenderer {
 public:
  MailRenderer(std::string_view input, OutputText& out, const char* searchEnd,
               ArchiveRendering* archive, Encoding textEncoding)
      : cursor_(input, searchEnd, unsure_), out_(out), archive_(archive), textEncoding_(textEncoding) {}

  // Message by message from `from`, the first line of a message that the
  // walk of the whole folder reaches (or the text's start).
  WalkStop renderFrom(const char* from, const char* stopAt, OutputPosition outputLimit) {
    bool quotedBefore = false;
    return walkUnits(
        cursor_, out_, unsure_, from, stopAt, outputLimit,
        [&] {
          quotedBefore = inQuote_;
          renderMessage();
        },
        [&] { inQuote_ = quotedBefore; });
  }

  // The quote state carries from one message into the next.
  bool inQuote() const { return inQuote_; }
  void setInQuote(bool inQuote) { inQuote_ = inQuote; }
  // A quote open at the end of a page is closed there and opened again on
  // the next, where it goes on.
  void endPage() {
    if (inQuote_) out_.append(kQuoteClose);
  }
  void beginPage() {
    if (inQuote_) out_.append(kQuoteOpen);
  }

 private:
  void renderMessage() {
    bool hasBody = parseHeader();
    if (archive_ != nullptr) {
      anchor_ = archive_->names.forMessage(header_.messageId, header_.date);
      archive_->names.keep(anchor_);
      body_.clear();
    }
    appendHeaderTable();
    if (hasBody) {
      if (decodedBodyStart_ != nullptr) {
        renderDecodedBody();
      } else {
        renderBody();
      }
    }
    out_.append("</blockquote>\r\n");
    if (archive_ != nullptr) markMessage();
  }
  void markMessage() {
    if (!body_.empty()) body_.pop_back();  // the "\n" after the last line
    archive_->marks.mailMessage(
        anchor_.name, header_.date,
        senderDisplayName(archive_->speakers, header_.senderName, header_.senderAddress),
        header_.subject, body_);
  }
  const HeaderSpan& spanHere();
  bool startsMessage();
  bool parseHeader();
  bool skipWithin(Delimiter& delimiter, HeaderField field, const HeaderSpan& span);
  std::string_view headerValue(const HeaderSpan& span, std::string& unfolded);
  // The end of a header value's line, told to the line end's memo before
  // headerValue or a search for it.
  void noteLineEnd();
  void parseSender(const HeaderSpan& span);
  void parseDate();
  void appendHeaderTable();
  void renderBody();
  void renderPlainBody();
  // At the start of a body line: false when it starts the next message;
  // else the quote is opened or closed as the line needs.
  bool beginBodyLine(const char* line);
  void renderDecodedBody();
  [[gnu::always_inline]] void renderLine(std::string_view line);
  // Opens or closes the quote for a line that is quoted or not.
  void quoteAs(bool quoted);

  bool unsure_ = false;
  TextCursor cursor_;
  OutputText& out_;
  MailHeader header_;
  ArchiveRendering* archive_;
  // What the whole text was read as, and the charset the body at hand is
  // converted from line by line when it names another.
  Encoding textEncoding_;
  std::optional<Encoding> bodyConversion_;
  std::string convertedLine_;
  AnchorNames::Proposal anchor_;
  std::string body_;
  bool inQuote_ = false;
  // Set by the header when the body is MIME to be decoded: the body's first
  // line (after the empty line) and the header it is decoded by.
  const char* decodedBodyStart_ = nullptr;
  std::string_view mimeHeader_;
  std::string decoded_;
  // The span last found, so that a "From " line that the body walk found to
  // start a message is not looked at twice.
  HeaderSpan span_;
  Delimiter lineEnd_{"\r\n"};
  Delimiter emptyLine_{"\r\n\r\n"};
  Delimiter nextMessage_{"\r\nFrom "};
  Delimiter senderLine_{kFieldLines[kSender]};
  Delimiter subjectLine_{kFieldLines[kSubject]};
  Delimiter dateLine_{kFieldLines[kDate]};
  Delimiter headerEnd_{kFieldLines[kHeaderEnd]};
  Delimiter messageIdLine_{kFieldLines[kMessageId]};
};

// The cursor stands at the first line of a message, or of what may be one.
// Only ever asked at later and later lines, so the delimiters' memos keep
// many "From " lines, or many headers without an end line, linear.
const HeaderSpan& MailRenderer::spanHere() {
  const char* start = cursor_.position();
  if (span_.start == start) return span_;
  // The first empty line and the next "From " line both follow a line end,
  // and every field line sought holds ": ": one scan finds whichever comes
  // first, and the first of each field before it. An empty line after the
  // next "From " line plays no part below.
  const char* firsts[kFieldCount] = {};
  const char* emptyLine = nullptr;
  const char* following = nullptr;
  const char* bound = cursor_.searchEnd();
  const char* cLines[HeaderSpan::kMostLines];
  std::size_t cLineCount = 0;
  // The same scan finds the lines that begin with "c" (after a line feed),
  // where the body's form is read from.
  const bool seen = findEachPairOrLineStart(start, bound, ':', ' ', '\r', 'F', 'c', [&](const char* at) {
    if (*at == ':') {
      noteFieldLine(at, start, bound, firsts);
      return false;
    }
    const char first = at[1];
    if ((first | 0x20) == 'c') {
      if (cLineCount <= HeaderSpan::kMostLines) {
        if (cLineCount < HeaderSpan::kMostLines) cLines[cLineCount] = at + 1;
        ++cLineCount;
      }
      return false;
    }
    // The line end before an empty line or a "From " line.
    const char* lineEnd = at - 1;
    if (at == start || *lineEnd != '\r') return false;
    if (first == '\r' ? bound - lineEnd >= 4 && lineEnd[3] == '\n'
                      : bound - lineEnd >= 7 && std::memcmp(at + 1, "From ", 5) == 0) {
      (first == '\r' ? emptyLine : following) = lineEnd;
      return true;
    }
    return false;
  }) != nullptr;
  if (!seen) {
    // Neither lies within the searches' reach, as a range walk learns.
    cursor_.noteFound(emptyLine_, nullptr);
    cursor_.noteFound(nextMessage_, nullptr);
  }
  // A header end line past the line that stopped the scan may still end the
  // span (after an empty line, before the next "From " line); where nothing
  // stopped it, the scan went as far as the searches go.
  const char* headerEnd = firsts[kHeaderEnd] != nullptr ? firsts[kHeaderEnd]
                          : seen                        ? cursor_.find(headerEnd_)
                                                        : nullptr;
  // Without the next "From " line first, it matters only where it comes
  // before the ends found, so it is looked for no further: the body after
  // them is not searched for it here but line by line as it is rendered.
  const char* reach = nullptr;
  if (headerEnd != nullptr) reach = headerEnd + headerEnd_.size();
  if (emptyLine != nullptr) reach = std::max(reach, emptyLine + emptyLine_.size());
  const char* next;
  if (following != nullptr) {
    next = following + 2;
  } else if (reach != nullptr) {
    // An occurrence that starts the next line before `reach` lies wholly
    // within this bound (past the empty line, before which the scan saw
    // none); without one, the next line is at `reach` or beyond, which
    // every test below takes as the same.
    const std::size_t tail = nextMessage_.size() - 3;
    const char* limit = cursor_.textEnd() - reach > static_cast<std::ptrdiff_t>(tail)
                            ? reach + tail
                            : cursor_.textEnd();
    following = search(emptyLine != nullptr ? emptyLine + 2 : start, limit, nextMessage_.text());
    next = following != nullptr ? following + 2 : reach;
  } else {
    // A walk over one range ends the span where its searches end.
    next = cursor_.searchEnd();
  }
  HeaderSpan& span = span_;
  span.start = start;
  span.end = span.bodyStart = next;
  span.emptyLine = nullptr;
  if (headerEnd != nullptr && headerEnd + headerEnd_.size() <= next) {
    span.end = headerEnd;
    span.bodyStart = headerEnd + headerEnd_.size();
  } else if (emptyLine != nullptr && emptyLine + emptyLine_.size() <= next) {
    span.end = span.bodyStart = emptyLine + 2;
  } else if (next == cursor_.textEnd()) {
    span.bodyStart = nullptr;
  }
  if (emptyLine != nullptr && emptyLine + emptyLine_.size() <= next) span.emptyLine = emptyLine + 2;
  // A field line lying wholly within the span has its ": " before the line
  // end that stopped the scan.
  const char* scanEnd = seen ? (emptyLine != nullptr ? emptyLine : following) + 2 : bound;
  span.scanned = span.end <= scanEnd;
  std::copy(firsts, firsts + 4, span.fields);
  span.cLinesAll = cLineCount <= HeaderSpan::kMostLines;
  span.cLineCount = std::min(cLineCount, HeaderSpan::kMostLines);
  std::copy(cLines, cLines + span.cLineCount, span.cLines);
  return span;
}

// A "From " line starts a message only when a sender line follows it within
// the header it would have; otherwise it is the body's own ("From the
// minutes: ...").
bool MailRenderer::startsMessage() {
  const HeaderSpan& span = spanHere();
  const char* sender = span.scanned ? span.fields[kSender] : cursor_.find(senderLine_);
  return sender != nullptr && sender + senderLine_.size() <= span.end;
}

// Forward from the cursor first, as the usual order of the lines has it;
// a line that stands before the cursor is then looked for from the header's
// start. Both searches end with the header, so that the first costs nothing
// that a later message will not use and the second no more than the header.
bool MailRenderer::skipWithin(Delimiter& delimiter, HeaderField field, const HeaderSpan& span) {
  if (span.scanned) {
    // The span's own scan found the first; only one before the cursor
    // leaves a later one to be looked for.
    const char* first = span.fields[field];
    if (first == nullptr || first + delimiter.size() > span.end) return false;
    if (first >= cursor_.position()) {
      cursor_.moveTo(first + delimiter.size());
      return true;
    }
  }
  const char* found = cursor_.find(delimiter);
  if (found == nullptr || found + delimiter.size() > span.end) {
    found = search(span.start, span.end, delimiter.text());
    if (found == nullptr) return false;
  }
  cursor_.moveTo(found + delimiter.size());
  return true;
}

// Returns whether a body follows; without one the cursor is null.
bool MailRenderer::parseHeader() {
  header_.clear();
  const HeaderSpan& span = spanHere();
  if (skipWithin(senderLine_, kSender, span)) parseSender(span);
  if (skipWithin(subjectLine_, kSubject, span)) {
    noteLineEnd();
    std::string_view value = headerValue(span, header_.subjectLine);
    if (!holdsEncodedWord(value)) {
      header_.subject = value;
    } else {
      header_.decodedSubject.clear();
      mime::appendHeaderText(value, header_.decodedSubject);
      header_.subject = header_.decodedSubject;
    }
  }
  if (skipWithin(dateLine_, kDate, span)) parseDate();
  if (archive_ != nullptr && skipWithin(messageIdLine_, kMessageId, span)) {
    header_.messageId = cursor_.until(lineEnd_);
  }
  // A body in quoted-printable or base64, or of several parts, begins
  // after the header's empty line, whatever header end line stands before.
  decodedBodyStart_ = nullptr;
  bodyConversion_.reset();
  if (span.emptyLine != nullptr) {
    mimeHeader_ = std::string_view(span.start, static_cast<std::size_t>(span.emptyLine - span.start));
    // The scan that found the empty line passed every line before it.
    mime::BodyForm form = span.cLinesAll
                              ? mime::bodyFormOfLines(mimeHeader_, span.cLines, span.cLineCount, textEncoding_)
                              : mime::bodyFormOf(mimeHeader_, textEncoding_);
    if (form.decodes()) decodedBodyStart_ = span.emptyLine;
    bodyConversion_ = form.converted;
  }
  if (span.bodyStart == nullptr) {
    // The text ends in this header. The cursor keeps its bounds, so the walk
    // still says where the text ends and can be given another range.
    cursor_.moveTo(nullptr);
    return false;
  }
  cursor_.moveTo(decodedBodyStart_ != nullptr ? decodedBodyStart_ : span.bodyStart);
  return true;
}

// A value's line is short and mostly holds no "\r" but its end: the first
// one, when a line feed follows it, is the line's end, found by one memchr
// instead of a search.
void MailRenderer::noteLineEnd() {
  const char* p = cursor_.position();
  const char* bound = cursor_.searchEnd();
  if (bound - p < 2) return;
  const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(bound - p - 1)));
  if (cr != nullptr && cr[1] == '\n') cursor_.noteFound(lineEnd_, cr);
}

// The value at the cursor: its line, or, when lines that begin with a blank
// or a tab continue it within the header, all of them without their line
// ends (and the cursor moves to the end of the last).
std::string_view MailRenderer::headerValue(const HeaderSpan& span, std::string& unfolded) {
  std::string_view line = cursor_.until(lineEnd_);
  const char* after = line.data() + line.size() + 2;
  if (after >= span.end || (*after != ' ' && *after != '\t')) return line;
  std::string_view folded = mime::foldedValue(line.data(), span.end);
  unfolded.clear();
  mime::appendUnfolded(folded, unfolded);
  cursor_.moveTo(folded.data() + folded.size());
  return unfolded;
}

// Every value ends with its own line, whatever the line lacks.
void MailRenderer::parseSender(const HeaderSpan& span) {
  noteLineEnd();
  const bool lineEnded = cursor_.find(lineEnd_) != nullptr;
  std::string_view line = headerValue(span, header_.senderLine);
  const bool inText = line.data() != header_.senderLine.data();
  std::size_t open = findPairIn(line, " <", 1);
  // The name without the quotes around it.
  std::string_view shownName = line.substr(0, open);
  if (shownName.starts_with('"')) shownName.remove_prefix(1);
  if (shownName.ends_with('"')) shownName.remove_suffix(1);
  header_.senderName = shownName;
  if (open != std::string_view::npos) {
    std::string_view address = line.substr(open + 2);
    if (inText) cursor_.moveTo(address.data());
    // Up to the line's last ">" when the line ends with it, so that
    // "a <b> <c>" keeps what it always showed; else up to the first one,
    // which leaves out a comment after the address.
    if (lineEnded && address.ends_with('>')) {
      address.remove_suffix(1);
    } else {
      address = address.substr(0, address.find('>'));
    }
    header_.senderAddress = address;
  }
  if (holdsEncodedWord(shownName)) {
    header_.decodedName.clear();
    mime::appendHeaderText(shownName, header_.decodedName);
    header_.senderName = header_.decodedName;
  }
}

// The date without its time zone when that is an offset; a zone by name
// ("GMT") is part of the date.
void MailRenderer::parseDate() {
  noteLineEnd();
  std::string_view line = cursor_.until(lineEnd_);
  std::size_t zone = findPairIn(line, " +", 1);
  if (zone == std::string_view::npos) zone = numericZoneIn(line);
  header_.date = line.substr(0, zone);
}

void MailRenderer::appendHeaderTable() {
  if (archive_ != nullptr) {
    out_.append("<a name=\"");
    out_.append(anchor_.name);
    out_.append("\"></a>");
  }
  out_.append(kTableOpening);
  appendEscaped(out_, header_.subject);
  if (!header_.senderAddress.empty()) {
    out_.append(" / Form <a href=\"mailto:");
    appendEscaped(out_, header_.senderAddress);
    out_.append("\">");
    appendEscaped(out_, header_.senderName);
    out_.append(kLinkCellChange);
  } else {
    out_.append(" / Form ");
    appendEscaped(out_, header_.senderName);
    out_.append(kCellChange);
  }
  if (archive_ != nullptr) {
    out_.append("<a href=\"#");
    out_.append(anchor_.name);
    out_.append("\">");
    appendEscaped(out_, header_.date);
    out_.append("</a>");
  } else {
    appendEscaped(out_, header_.date);
  }
  out_.append(kTableClosing);
}

inline void MailRenderer::quoteAs(bool quoted) {
  if (quoted && !inQuote_) {
    out_.append(kQuoteOpen);
    inQuote_ = true;
  } else if (!quoted && inQuote_) {
    out_.append(kQuoteClose);
    inQuote_ = false;
  }
}

inline void MailRenderer::renderLine(std::string_view line) {
  quoteAs(isQuotedLine(line));
  if (archive_ != nullptr) {
    appendInlineMarkup(line, out_, LinkSchemes::withHttps);
    body_.append(line);
    body_.push_back('\n');
  } else {
    appendInlineMarkup(line, out_);
  }
  out_.append("<br>\r\n");
  out_.settle();
}

// Told by the line's first bytes, of which no line end can be part; most
// lines are neither by their first.
inline bool MailRenderer::beginBodyLine(const char* line) {
  cursor_.moveTo(line);
  const std::size_t size = cursor_.remaining();
  bool quoted = false;
  if (size != 0) {
    const char first = *line;
    if (first == 'F' && cursor_.beginsWith("From ") && startsMessage()) return false;
    quoted = first == '>' || (first == '\x81' && size >= 2 && line[1] == '\x84');
  }
  quoteAs(quoted);
  return true;
}

void MailRenderer::renderBody() {
  if (!bodyConversion_ && archive_ == nullptr) return renderPlainBody();
  while (!cursor_.isNull()) {
    if (cursor_.beginsWith("From ") && startsMessage()) return;
    if (bodyConversion_) {
      // Where the lines end and messages begin is told by the text as it
      // stands: a line end and "From " are the same bytes in every charset.
      convertedLine_.clear();
      appendAsShiftJis(cursor_.until(lineEnd_), *bodyConversion_, convertedLine_);
      renderLine(convertedLine_);
    } else {
      renderLine(cursor_.until(lineEnd_));
    }
    cursor_.skipPastOrNull(lineEnd_);
  }
}

// The body's lines, their free text, their ends and the line that starts
// the next message, all in one scan.
void MailRenderer::renderPlainBody() {
  if (!beginBodyLine(cursor_.position())) return;
  auto atLineEnd = [this](const char* lineEnd) -> const char* {
    out_.settle();
    const char* line = lineEnd + 2;
    return beginBodyLine(line) ? line : nullptr;
  };
  const char* stop =
      appendInlineMarkupLines(cursor_.position(), cursor_.searchEnd(), out_, "<br>\r\n", atLineEnd);
  // Stopped at the next message, the cursor stands at its first line.
  if (stop != nullptr) return;
  // The last line ran on to where the searches end.
  cursor_.noteFound(lineEnd_, nullptr);
  out_.append("<br>\r\n");
  out_.settle();
  cursor_.skipPastOrNull(lineEnd_);
}

// The body's extent is found as the plain walk finds it, line by line up to
// the line that starts the next message; then its text is decoded whole
// and its lines rendered as any body's. The empty line that ends the header
// shows as it does before a plain body.
void MailRenderer::renderDecodedBody() {
  const char* start = cursor_.position();
  const char* end = start;
  while (!cursor_.isNull()) {
    if (cursor_.beginsWith("From ") && startsMessage()) {
      end = cursor_.position();
      break;
    }
    std::string_view line = cursor_.until(lineEnd_);
    end = line.data() + line.size();
    cursor_.skipPastOrNull(lineEnd_);
  }
  std::string_view body(start, static_cast<std::size_t>(end - start));
  // The empty line itself, then the body after it.
  decoded_.assign("\r\n");
  mime::appendShownBody(mimeHeader_, body.substr(std::min<std::size_t>(2, body.size())), decoded_, textEncoding_);
  std::string_view text = decoded_;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t lineEnd = findIn(text.substr(at), "\r\n");
    if (lineEnd == std::string_view::npos) {
      renderLine(text.substr(at));
      break;
    }
    renderLine(text.substr(at, lineEnd));
    at += lineEnd + 2;
  }
}

MailFolderWalk::MailFolderWalk(std::string_view text, OutputText& out, const char* searchEnd,
                               ArchiveRendering* archive, Encoding textEncoding)
    : renderer_(std::make_unique<MailRenderer>(text, out, searchEnd, archive, textEncoding)), text_(text) {}

MailFolderWalk::~MailFolderWalk() = default;

WalkStop MailFolderWalk::renderFrom(const char* from, const char* stopAt, OutputPosition outputLimit) {
  return renderer_->renderFrom(from, stopAt, outputLimit);
}

int MailFolderWalk::carriedState() const { return renderer_->inQuote() ? 1 : 0; }

void MailFolderWalk::carryState(int state) { renderer_->setInQuote(state != 0); }

void MailFolderWalk::endPage() { renderer_->endPage(); }

void MailFolderWalk::beginPage() { renderer_->beginPage(); }

// The quote state at a message is, nearly always, whether the line before it
// is quoted: the last body line of the message before.
int MailFolderWalk::likelyStateAt(const char* from) const {
  const char* begin = text_.data();
  if (from - begin < 2) return 0;
  const char* lineEnd = from - 2;
  const char* line = lineEnd;
  while (line > begin && line[-1] != '\n') --line;
  std::string_view previous(line, static_cast<std::size_t>(lineEnd - line));
  return isQuotedLine(previous) ? 1 : 0;
}

}  // namespace tarvenlok
