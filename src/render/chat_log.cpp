#include "render/chat_log.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "convert/escape.h"
#include "convert/inline_markup.h"
#include "convert/text_cursor.h"

namespace tarvenlok {
namespace {

// A value whose delimiter lies past its own line runs on across lines; it is
// cut at the room the log format has always allowed such a value.
constexpr std::size_t kNicknameCap = 263;
constexpr std::size_t kReasonCap = 1023;

enum class Notice { join, nicknameChange, departure, topicChange };

struct NoticePhrase {
  std::string_view text;
  Notice notice;
};

// No two of these can begin at the same position, so their order never
// decides; the line end, which ends the search, is handled by the caller.
constexpr NoticePhrase kNoticePhrases[] = {
    {" has joined ", Notice::join},
    {" is now known as ", Notice::nicknameChange},
    {" has left ", Notice::departure},
    {"New topic on ", Notice::topicChange},
};

constexpr std::string_view kDisconnectionReasons[] = {
    "Connection reset by peer", "EOF From client", "Ping timeout"};

// The Japanese fragments, in Shift_JIS.
constexpr std::string_view kHonorificSubject = " \x82\xb3\x82\xf1\x82\xaa";  // " さんが"
constexpr std::string_view kSubjectParticle = "\x82\xaa";                    // "が"
constexpr std::string_view kEntered = "\x93\xfc\x8e\xba";                    // "入室"
constexpr std::string_view kRenamed =
    " \x82\xc9\x96\xbc\x91O\x82\xf0\x95\xcf\x8dX";  // " に名前を変更"
constexpr std::string_view kLeft = "\x91\xde\x8e\xba";  // "退室"
constexpr std::string_view kCutOff =
    "\x82\xcc\x89\xf1\x90\xfc\x82\xaa\x90\xd8\x92" "f";  // "の回線が切断"
constexpr std::string_view kTopicChanged =
    " \x82\xc9\x83g\x83s\x83" "b\x83N\x82\xf0\x95\xcf\x8dX";  // " にトピックを変更"
constexpr std::string_view kNoticeEnd =
    "\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd<br>\r\n";  // "されました<br>\r\n"

bool isDisconnection(std::string_view reason) {
  return std::any_of(std::begin(kDisconnectionReasons), std::end(kDisconnectionReasons),
                     [&](std::string_view known) { return reason.starts_with(known); });
}

}  // namespace

class ChatRenderer {
 public:
  ChatRenderer(std::string_view input, OutputText& out, const SpeakerDirectory& speakers,
               const char* searchEnd)
      : cursor_(input, searchEnd, unsure_), out_(out), speakers_(speakers) {}

  // Line by line from `from`, a line start that the walk of the whole log
  // reaches. A line that needs a search beyond the cursor's bound is taken
  // back, and the walk stops before it, incomplete.
  WalkStop renderFrom(const char* from, const char* stopAt, std::size_t outputLimit) {
    cursor_.moveTo(from);
    while (!cursor_.isNull() && !cursor_.atEnd() && !out_.failed()) {
      const char* lineStart = cursor_.position();
      if (lineStart >= stopAt) return {lineStart, true};
      if (out_.end() >= outputLimit) return {lineStart, false};
      std::size_t lineOutput = out_.end();
      if (cursor_.peek(2) == ':' && !renderTimeLine()) out_.cutBack(lineOutput);
      cursor_.skipPast(lineEnd_);
      if (unsure_) {
        out_.cutBack(lineOutput);
        return {lineStart, false};
      }
      out_.settle();
    }
    return {cursor_.textEnd(), true};
  }

 private:
  // Each of these returns false when the line leaves nothing in the page;
  // the cursor then stands where it got to, still short of the line's end.
  bool renderTimeLine();
  bool renderTalkLine();
  bool renderNotice();
  bool renderDeparture(const char* afterPhrase);
  bool renderTopicChange();
  bool skipToTopicSetter();
  void appendNickname() { appendEscaped(out_, nickname_); }

  bool unsure_ = false;
  TextCursor cursor_;
  OutputText& out_;
  const SpeakerDirectory& speakers_;
  std::string nickname_;
  std::string styleClass_;
  std::string lineBuffer_;
  Delimiter lineEnd_{"\r\n"};
  Delimiter nicknameClose_{"> "};
  Delimiter reversedNicknameClose_{"< "};
  Delimiter reasonOpen_{"("};
  Delimiter reasonClose_{")\r\n"};
  Delimiter topicSetter_{"by "};
  Delimiter topicStart_{": "};
};

bool ChatRenderer::renderTimeLine() {
  // The time is whatever the first five bytes hold.
  std::size_t timeSize = std::min<std::size_t>(5, cursor_.remaining());
  appendEscaped(out_, std::string_view(cursor_.position(), timeSize));
  cursor_.advance(timeSize);
  if (cursor_.beginsWith(" *** ")) return renderNotice();
  if (cursor_.beginsWith(" <") || cursor_.beginsWith(" >")) return renderTalkLine();
  return false;
}

bool ChatRenderer::renderTalkLine() {
  Delimiter& close = cursor_.peek(1) == '<' ? nicknameClose_ : reversedNicknameClose_;
  cursor_.advance(2);
  nickname_.clear();
  cursor_.copyUntil(nickname_, close, kNicknameCap);
  if (!advancePast(cursor_, close)) return false;
  speakers_.resolveSpeaker(nickname_, styleClass_);
  out_.append(" <span class=\"talk_");
  appendEscaped(out_, styleClass_);
  out_.append("\">&lt;");
  appendNickname();
  out_.append("&gt; ");
  appendInlineMarkup(cursor_.until(lineEnd_), out_);
  out_.append("</span><br>\r\n");
  return true;
}

bool ChatRenderer::renderNotice() {
  cursor_.advance(5);
  std::string_view line = cursor_.until(lineEnd_);
  const NoticePhrase* phrase = nullptr;
  std::size_t at = std::string_view::npos;
  for (const NoticePhrase& candidate : kNoticePhrases) {
    // Only a phrase that begins before the best one so far can win.
    std::string_view scope =
        at == std::string_view::npos ? line : line.substr(0, at + candidate.text.size() - 1);
    std::size_t found = findIn(scope, candidate.text);
    if (found < at) {
      at = found;
      phrase = &candidate;
    }
  }
  if (phrase == nullptr) return false;
  const char* afterPhrase = line.data() + at + phrase->text.size();

  nickname_.clear();
  if (phrase->notice == Notice::topicChange) {
    if (!skipToTopicSetter()) return false;
    cursor_.copyUntil(nickname_, topicStart_, kNicknameCap);
  } else {
    nickname_.assign(line.substr(0, at));
  }
  speakers_.resolveSpeaker(nickname_, styleClass_);
  out_.append(" ");
  appendNickname();
  out_.append(kHonorificSubject);

  switch (phrase->notice) {
    case Notice::join:
      out_.append(kEntered);
      break;
    case Notice::nicknameChange:
      cursor_.moveTo(afterPhrase);
      out_.append(" ");
      nickname_.assign(cursor_.until(lineEnd_));
      speakers_.resolveSpeaker(nickname_, styleClass_);
      appendNickname();
      out_.append(kRenamed);
      break;
    case Notice::departure:
      if (!renderDeparture(afterPhrase)) return false;
      break;
    case Notice::topicChange:
      if (!renderTopicChange()) return false;
      break;
  }
  out_.append(kNoticeEnd);
  return true;
}

bool ChatRenderer::renderDeparture(const char* afterPhrase) {
  cursor_.moveTo(afterPhrase);
  if (!advancePast(cursor_, reasonOpen_)) return false;
  lineBuffer_.clear();
  cursor_.copyUntil(lineBuffer_, reasonClose_, kReasonCap);
  if (isDisconnection(lineBuffer_)) {
    // "さんが" becomes "さんの回線が": the line was cut, not the speaker.
    out_.cutBack(out_.end() - kSubjectParticle.size());
    out_.append(kCutOff);
    return true;
  }
  speakers_.resolveSpeaker(lineBuffer_, styleClass_);
  // Clients put the nickname in the reason when none was given; showing it
  // again says nothing.
  if (!std::string_view(nickname_).starts_with(lineBuffer_)) {
    out_.append(" ");
    appendEscaped(out_, lineBuffer_);
    out_.append(" ");
  }
  out_.append(kLeft);
  return true;
}

// The setter may stand on a later line, but only a ": " after it makes the
// line a topic change. Without one the line leaves nothing and the walk goes
// on just after it, rather than from the far "by " and losing the lines
// between.
bool ChatRenderer::skipToTopicSetter() {
  const char* setter = cursor_.find(topicSetter_);
  if (setter == nullptr) return false;
  TextCursor afterSetter = cursor_;
  afterSetter.moveTo(setter + topicSetter_.size());
  if (afterSetter.find(topicStart_) == nullptr) return false;
  cursor_ = afterSetter;
  return true;
}

bool ChatRenderer::renderTopicChange() {
  if (!advancePast(cursor_, topicStart_)) return false;
  out_.append(" ");
  appendEscaped(out_, cursor_.until(lineEnd_));
  out_.append(kTopicChanged);
  return true;
}

ChatLogWalk::ChatLogWalk(std::string_view text, OutputText& out, const SpeakerDirectory& speakers,
                         const char* searchEnd)
    : renderer_(std::make_unique<ChatRenderer>(text, out, speakers, searchEnd)) {}

ChatLogWalk::~ChatLogWalk() = default;

WalkStop ChatLogWalk::renderFrom(const char* from, const char* stopAt, std::size_t outputLimit) {
  return renderer_->renderFrom(from, stopAt, outputLimit);
}

void renderChatLog(std::string_view input, OutputText& out, const SpeakerDirectory& speakers) {
  const char* end = input.data() + input.size();
  ChatRenderer(input, out, speakers, end).renderFrom(input.data(), end, SIZE_MAX);
}

}  // namespace tarvenlok
