#pragma once
// The body of a chat channel log's page: talk lines as spans in the
// speaker's style class, join/nick/leave/topic notices as Japanese sentences.

#include <memory>
#include <string_view>

#include "text/output_text.h"
#include "render/archive_marks.h"
#include "render/walk.h"
#include "speakers/speaker_directory.h"

namespace tarvenlok {

class ChatRenderer;

// The walk of a chat log line by line. Its searches look no further than
// `searchEnd` (the end of the text: no bound). Every line start of the text
// that the walk of the whole log reaches renders the same from there, so a
// range may begin at any of them.
class ChatLogWalk final : public RangeWalk {
 public:
  // With `archive`, the page of an archive run: anchors, day headings and
  // "https://" links, every line shown told to it. Such a walk must take
  // the whole text: its anchors count what came before.
  ChatLogWalk(std::string_view text, OutputText& out, const SpeakerDirectory& speakers,
              const char* searchEnd, ArchiveRendering* archive = nullptr);
  ~ChatLogWalk() override;
  WalkStop renderFrom(const char* from, const char* stopAt, OutputPosition outputLimit) override;

 private:
  std::unique_ptr<ChatRenderer> renderer_;
};

}  // namespace tarvenlok
