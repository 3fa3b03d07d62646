#include "render/mail_folder.h"

#include <string>

#include "convert/escape.h"
#include "convert/inline_markup.h"
#include "convert/text_cursor.h"

namespace tarvenlok {
namespace {

// An address or date whose end lies past its own line runs on; it is cut at
// the room the format has always allowed a header value.
constexpr std::size_t kHeaderCap = 260;

constexpr std::string_view kTableOpening =
    "<table width=\"100%\" border=\"0\" bgcolor=\"#80CC00\">\r\n\t<tr>\r\n\t\t<td>\r\n"
    "\t\t\t<font color=\"white\">";
constexpr std::string_view kCellChange =
    "</font>\r\n\t\t</td>\r\n\t\t<td align=\"right\">\r\n\t\t\t<font color=\"white\">";
constexpr std::string_view kTableClosing = "</font>\r\n\t\t</td>\r\n\t</tr>\r\n</table>\r\n";

constexpr std::string_view kFullWidthGreater = "\x81\x84";  // "＞"

struct MailHeader {
  std::string senderName;
  std::string senderAddress;
  std::string subject;
  std::string date;

  void clear() {
    senderName.clear();
    senderAddress.clear();
    subject.clear();
    date.clear();
  }
};

class MailRenderer {
 public:
  MailRenderer(std::string_view input, OutputText& out) : cursor_(input), out_(out) {}

  void render() {
    if (cursor_.atEnd()) return;
    while (!cursor_.isNull() && !out_.failed()) {
      bool hasBody = parseHeader();
      appendHeaderTable();
      if (hasBody) renderBody();
      out_.append("</blockquote>\r\n");
      out_.settle();
    }
  }

 private:
  bool parseHeader();
  void parseSender();
  bool skipWithin(Delimiter& delimiter, const char* limit);
  void appendHeaderTable();
  void renderBody();

  TextCursor cursor_;
  OutputText& out_;
  MailHeader header_;
  bool inQuote_ = false;
  Delimiter lineEnd_{"\r\n"};
  Delimiter nextMessage_{"\r\nFrom "};
  Delimiter senderLine_{"From: "};
  Delimiter addressEnd_{">\r\n"};
  Delimiter subjectLine_{"Subject: "};
  Delimiter dateLine_{"Date: "};
  Delimiter zoneOffset_{" +"};
  Delimiter headerEnd_{"Content-Transfer-Encoding: 7bit\r\n"};
};

// Header lines are looked for only within the message's own header, so that
// a message that lacks one cannot swallow the messages after it.
bool MailRenderer::skipWithin(Delimiter& delimiter, const char* limit) {
  const char* found = cursor_.find(delimiter);
  if (found == nullptr || found >= limit) return false;
  cursor_.moveTo(found + delimiter.size());
  return true;
}

// Returns whether a body follows; without one the cursor is left at the next
// message, or null when there is none.
bool MailRenderer::parseHeader() {
  header_.clear();
  // A message ends where a line begins with "From ".
  const char* next = cursor_.find(nextMessage_);
  const char* messageEnd = next != nullptr ? next + 2 : cursor_.textEnd();
  const char* headerEnd = cursor_.find(headerEnd_);
  if (headerEnd != nullptr && headerEnd >= messageEnd) headerEnd = nullptr;
  const char* limit = headerEnd != nullptr ? headerEnd : messageEnd;

  if (skipWithin(senderLine_, limit)) parseSender();
  if (skipWithin(subjectLine_, limit)) {
    cursor_.copyUntil(header_.subject, lineEnd_, kHeaderCap);
  }
  if (skipWithin(dateLine_, limit)) cursor_.copyUntil(header_.date, zoneOffset_, kHeaderCap);

  if (headerEnd != nullptr) {
    cursor_.moveTo(headerEnd + headerEnd_.size());
    return true;
  }
  if (next != nullptr) {
    cursor_.moveTo(messageEnd);
  } else {
    cursor_ = TextCursor();
  }
  return false;
}

void MailRenderer::parseSender() {
  const char* lineEnd = cursor_.find(lineEnd_);
  std::string_view line = cursor_.until(lineEnd_);
  // " <" names an address only when it comes before the line's end. Looking
  // for it within the line alone keeps senders without one linear.
  std::size_t open = lineEnd != nullptr ? findIn(line, " <") : std::string_view::npos;
  if (open == std::string_view::npos) {
    header_.senderName.assign(line);
  } else {
    header_.senderName.assign(line.substr(0, open));
    cursor_.moveTo(line.data() + open + 2);
    cursor_.copyUntil(header_.senderAddress, addressEnd_, kHeaderCap);
  }
  std::string& name = header_.senderName;
  if (!name.empty() && name.front() == '"') name.erase(0, 1);
  if (!name.empty() && name.back() == '"') name.pop_back();
}

void MailRenderer::appendHeaderTable() {
  out_.append(kTableOpening);
  appendEscaped(out_, header_.subject);
  out_.append(" / Form ");
  if (!header_.senderAddress.empty()) {
    out_.append("<a href=\"mailto:");
    appendEscaped(out_, header_.senderAddress);
    out_.append("\">");
    appendEscaped(out_, header_.senderName);
    out_.append("</a>");
  } else {
    appendEscaped(out_, header_.senderName);
  }
  out_.append(kCellChange);
  appendEscaped(out_, header_.date);
  out_.append(kTableClosing);
  out_.append("<blockquote>\r\n");
}

void MailRenderer::renderBody() {
  while (!cursor_.isNull()) {
    if (cursor_.beginsWith("From ")) return;
    bool quoted = cursor_.beginsWith(">") || cursor_.beginsWith(kFullWidthGreater);
    if (quoted && !inQuote_) {
      out_.append("<font color=\"#000099\">\r\n");
      inQuote_ = true;
    } else if (!quoted && inQuote_) {
      out_.append("</font>\r\n");
      inQuote_ = false;
    }
    appendInlineMarkup(cursor_.until(lineEnd_), out_);
    out_.append("<br>\r\n");
    out_.settle();
    cursor_.skipPastOrNull(lineEnd_);
  }
}

}  // namespace

void renderMailFolder(std::string_view input, OutputText& out) {
  MailRenderer(input, out).render();
}

}  // namespace tarvenlok
