#pragma once
// The body of a mail folder's page: for every message a header table
// (subject, sender, date) and the body in a blockquote, quotes coloured.

#include <memory>
#include <string_view>

#include "text/encoding.h"
#include "text/output_text.h"
#include "render/archive_marks.h"
#include "render/walk.h"

namespace tarvenlok {

class MailRenderer;

// The walk of a mail folder message by message. Its searches look no
// further than `searchEnd` (the end of the text: no bound). A range may
// begin at any line that starts a message; what it carries in from the
// message before is whether a quote is open.
class MailFolderWalk final : public RangeWalk {
 public:
  // With `archive`, the page of an archive run: an anchor for every
  // message, its date linking to it, "https://" links, every message told
  // to it. Such a walk must take the whole text. `textEncoding` is what the
  // text was read as before its conversion: a body that names another
  // charset is converted from it.
  MailFolderWalk(std::string_view text, OutputText& out, const char* searchEnd,
                 ArchiveRendering* archive = nullptr, Encoding textEncoding = Encoding::shiftJis);
  ~MailFolderWalk() override;
  WalkStop renderFrom(const char* from, const char* stopAt, OutputPosition outputLimit) override;
  int carriedState() const override;
  void carryState(int state) override;
  int likelyStateAt(const char* from) const override;
  void endPage() override;
  void beginPage() override;

 private:
  std::unique_ptr<MailRenderer> renderer_;
  std::string_view text_;
};

}  // namespace tarvenlok
