#include "render/chat_log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/byte_scan.h"
#include "text/escape.h"
#include "text/inline_markup.h"
#include "text/text_cursor.h"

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
// decides. Only the notice's own line is searched.
constexpr NoticePhrase kNoticePhrases[] = {
    {" has joined ", Notice::join},
    {" is now known as ", Notice::nicknameChange},
    {" has left ", Notice::departure},
    {"New topic on ", Notice::topicChange},
};

constexpr std::string_view kDisconnectionReasons[] = {
    "Connection reset by peer", "EOF From client", "Ping timeout"};

// The Japanese fragments, in Shift_JIS.
constexpr std::string_view kHonorific = " \x82\xb3\x82\xf1";  // " さん"
constexpr std::string_view kSubjectParticle = "\x82\xaa";    // "が"
constexpr std::string_view kEntered = "\x93\xfc\x8e\xba";    // "入室"
constexpr std::string_view kRenamed =
    " \x82\xc9\x96\xbc\x91O\x82\xf0\x95\xcf\x8dX";  // " に名前を変更"
constexpr std::string_view kLeft = "\x91\xde\x8e\xba";  // "退室"
constexpr std::string_view kCutOff =
    "\x82\xcc\x89\xf1\x90\xfc\x82\xaa\x90\xd8\x92" "f";  // "の回線が切断"
constexpr std::string_view kTopicChanged =
    " \x82\xc9\x83g\x83s\x83" "b\x83N\x82\xf0\x95\xcf\x8dX";  // " にトピックを変更"
constexpr std::string_view kNoticeEnd =
    "\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd<br>\r\n";  // "されました<br>\r\n"

constexpr std::string_view kDayChanged = "Day changed ";

// "Mon Dec 21 2026" as "2026-12-21"; empty when the words say no date so.
std::string dayChangedDate(std::string_view told) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Weekday, month, day, year, separated by single blanks.
  if (told.size() < 14 || told[3] != ' ' || told[7] != ' ') return std::string();
  std::string_view month = told.substr(4, 3);
  int monthNumber = 0;
  for (int i = 0; i < 12; ++i) {
    if (kMonths[i] == month) monthNumber = i + 1;
  }
  std::string_view rest = told.substr(8);
  std::size_t blank = rest.find(' ');
  if (monthNumber == 0 || blank == std::string_view::npos || blank == 0 || blank > 2) {
    return std::string();
  }
  std::string_view day = rest.substr(0, blank);
  std::string_view year = rest.substr(blank + 1, 4);
  auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (year.size() != 4 || !digits(year) || !digits(day)) return std::string();
  std::string date(year);
  date += monthNumber < 10 ? "-0" : "-";
  date += std::to_string(monthNumber);
  date += day.size() == 1 ? "-0" : "-";
  date += day;
  return date;
}

bool isDisconnection(std::string_view reason) {
  return std::any_of(std::begin(kDisconnectionReasons), std::end(kDisconnectionReasons),
                     [&](std::string_view known) { return reason.starts_with(known); });
}

// What a notice line tells, and the parts of the line around its phrase.
struct NoticeMatch {
  Notice notice;
  std::string_view beforePhrase;
  std::string_view afterPhrase;
};

// The phrase that begins first on the line decides. Each begins with " " or
// "N", so only those bytes are looked at, and there only the phrases that
// begin with the same two bytes.
std::optional<NoticeMatch> matchNotice(std::string_view line) {
  const char* begin = line.data();
  const char* end = begin + line.size();
  if (begin == end) return std::nullopt;
  for (const char* p = begin; (p = findAnyOf(p, end - 1, ' ', 'N', 'N')) < end - 1; ++p) {
    std::string_view rest(p, static_cast<std::size_t>(end - p));
    for (const NoticePhrase& candidate : kNoticePhrases) {
      if (candidate.text[0] == p[0] && candidate.text[1] == p[1] && rest.starts_with(candidate.text)) {
        return NoticeMatch{candidate.notice, line.substr(0, static_cast<std::size_t>(p - begin)),
                           rest.substr(candidate.text.size())};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

class ChatRenderer {
 public:
  ChatRenderer(std::string_view input, OutputText& out, const SpeakerDirectory& speakers,
               const char* searchEnd, ArchiveRendering* archive)
      : cursor_(input, searchEnd, unsure_), out_(out), speakers_(speakers), archive_(archive) {}

  // Line by line from `from`, a line start that the walk of the whole log
  // reaches.
  WalkStop renderFrom(const char* from, const char* stopAt, OutputPosition outputLimit) {
    return walkUnits(cursor_, out_, unsure_, from, stopAt, outputLimit, [this] { renderLine(); }, [] {});
  }

 private:
  void renderLine() {
    OutputPosition lineOutput = out_.end();
    if (cursor_.peek(2) == ':') {
      if (!renderTimeLine()) {
        out_.cutBack(lineOutput);
      } else if (archive_ != nullptr) {
        markLine();
      }
    } else if (archive_ != nullptr && cursor_.beginsWith(kDayChanged)) {
      renderDayHeading();
    }
    cursor_.skipPastOrNull(lineEnd_);
  }
  // An archive's page: the time links to the line's own anchor, and what
  // the line shows is told to the archive once it is known to show.
  void appendTime(std::string_view time);
  void markLine();
  void renderDayHeading();
  // Each of these returns false when the line leaves nothing in the page;
  // the cursor then stands where it got to, still short of the line's end.
  // A notice is written only once it is known to be whole.
  bool renderTimeLine();
  bool renderTalkLine();
  bool renderNotice();
  void renderJoin(std::string_view speaker);
  void renderNicknameChange(std::string_view speaker, std::string_view newNickname);
  bool renderDeparture(std::string_view speaker, std::string_view afterPhrase);
  bool renderTopicChange();
  bool skipToTopicSetter();
  void appendNickname() { appendEscaped(out_, nickname_); }
  std::string_view talkHead(int row) {
    const auto i = static_cast<std::size_t>(row + 1);
    return i < talkHeads_.size() && !talkHeads_[i].empty() ? talkHeads_[i] : makeTalkHead(row);
  }
  std::string_view makeTalkHead(int row);
  void appendSpeaker();
  void appendSubject();

  bool unsure_ = false;
  TextCursor cursor_;
  OutputText& out_;
  const SpeakerDirectory& speakers_;
  ArchiveRendering* archive_;
  AnchorNames::Proposal anchor_;
  std::string_view time_;
  // The speaker as the archive names them: the nickname as it stands, the
  // display name alone, or the two made into `joinedSpeaker_`.
  std::string_view lineSpeaker_;
  std::string joinedSpeaker_;
  std::string_view lineText_;
  std::string nickname_;
  std::string reason_;  // of a departure
  // Each speaker's talk lines begin alike: made once a walk, when first met.
  std::vector<std::string> talkHeads_;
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
  if (archive_ == nullptr && timeSize == 5) {
    appendEscapedOfSize<5>(out_, cursor_.position());  // the usual line, at its known size
  } else {
    appendTime(std::string_view(cursor_.position(), timeSize));
  }
  cursor_.advance(timeSize);
  if (cursor_.beginsWith(" *** ")) return renderNotice();
  if (cursor_.beginsWith(" <") || cursor_.beginsWith(" >")) return renderTalkLine();
  return false;
}

bool ChatRenderer::renderTalkLine() {
  Delimiter& close = cursor_.peek(1) == '<' ? nicknameClose_ : reversedNicknameClose_;
  cursor_.advance(2);
  if (cursor_.findNear(close) == nullptr) return false;
  std::string_view nickname = cursor_.valueUntil(close, kNicknameCap);
  cursor_.tryAdvancePast(close);
  // Written straight from the log, the matched prefix as its display name:
  // the most common line takes no copy of its nickname.
  int row = speakers_.findRow(nickname);
  out_.append(talkHead(row));
  if (row >= 0) {
    nickname.remove_prefix(speakers_.row(row).prefix.size());
  }
  appendEscaped(out_, nickname);
  out_.append("&gt; ");
  if (archive_ != nullptr) {
    if (row < 0) {
      lineSpeaker_ = nickname;
    } else if (nickname.empty()) {
      lineSpeaker_ = speakers_.row(row).displayName;
    } else {
      joinedSpeaker_.assign(speakers_.row(row).displayName);
      joinedSpeaker_.append(nickname);
      lineSpeaker_ = joinedSpeaker_;
    }
    // The line's text is what the one scan of its markup found up to its end.
    const char* line = cursor_.position();
    const char* end = appendInlineMarkupToLineEnd(line, cursor_.searchEnd(), out_,
                                                  LinkSchemes::withHttps);
    cursor_.noteFound(lineEnd_, end);
    lineText_ = cursor_.until(lineEnd_);
  } else {
    cursor_.noteFound(lineEnd_,
                      appendInlineMarkupToLineEnd(cursor_.position(), cursor_.searchEnd(), out_));
  }
  out_.append("</span><br>\r\n");
  return true;
}

// A talk line up to its nickname's suffix: the span with the speaker's class
// and display name, escaped; for a nickname of no row (-1), the default
// class and nothing more.
std::string_view ChatRenderer::makeTalkHead(int row) {
  if (talkHeads_.empty()) talkHeads_.resize(static_cast<std::size_t>(speakers_.count()) + 1);
  std::string& head = talkHeads_[static_cast<std::size_t>(row + 1)];
  if (head.empty()) {
    OutputText made;
    made.append(" <span class=\"talk_");
    appendEscaped(made, row < 0 ? SpeakerDirectory::kDefaultClass
                                : std::string_view(speakers_.row(row).styleClass));
    made.append("\">&lt;");
    if (row >= 0) appendEscaped(made, speakers_.row(row).displayName);
    head = made.take();
  }
  return head;
}

bool ChatRenderer::renderNotice() {
  cursor_.advance(5);
  if (archive_ != nullptr) {
    lineSpeaker_ = {};
    lineText_ = cursor_.until(lineEnd_);
  }
  std::optional<NoticeMatch> match = matchNotice(cursor_.until(lineEnd_));
  if (!match) return false;
  switch (match->notice) {
    case Notice::join:
      renderJoin(match->beforePhrase);
      return true;
    case Notice::nicknameChange:
      renderNicknameChange(match->beforePhrase, match->afterPhrase);
      return true;
    case Notice::departure:
      return renderDeparture(match->beforePhrase, match->afterPhrase);
    case Notice::topicChange:
      return renderTopicChange();
  }
  return false;
}

// " N さん": the speaker of a notice, named politely.
void ChatRenderer::appendSpeaker() {
  out_.append(" ");
  appendNickname();
  out_.append(kHonorific);
}

// " N さんが": the speaker as the subject of the notice's sentence.
void ChatRenderer::appendSubject() {
  appendSpeaker();
  out_.append(kSubjectParticle);
}

void ChatRenderer::renderJoin(std::string_view speaker) {
  nickname_.assign(speaker);
  speakers_.rewriteNickname(nickname_);
  appendSubject();
  out_.append(kEntered);
  out_.append(kNoticeEnd);
}

void ChatRenderer::renderNicknameChange(std::string_view speaker, std::string_view newNickname) {
  nickname_.assign(speaker);
  speakers_.rewriteNickname(nickname_);
  appendSubject();
  nickname_.assign(newNickname);
  speakers_.rewriteNickname(nickname_);
  out_.append(" ");
  appendNickname();
  out_.append(kRenamed);
  out_.append(kNoticeEnd);
}

// The reason stands in the first "(" after the phrase, wherever it is.
bool ChatRenderer::renderDeparture(std::string_view speaker, std::string_view afterPhrase) {
  cursor_.moveTo(afterPhrase.data());
  if (!cursor_.tryAdvancePast(reasonOpen_)) return false;
  reason_.clear();
  cursor_.copyUntil(reason_, reasonClose_, kReasonCap);
  nickname_.assign(speaker);
  speakers_.rewriteNickname(nickname_);
  if (isDisconnection(reason_)) {
    // "さんの回線が切断": the line was cut, not the speaker.
    appendSpeaker();
    out_.append(kCutOff);
  } else {
    appendSubject();
    speakers_.rewriteNickname(reason_);
    // Clients put the nickname in the reason when none was given; showing it
    // again says nothing.
    if (!std::string_view(nickname_).starts_with(reason_)) {
      out_.append(" ");
      appendEscaped(out_, reason_);
      out_.append(" ");
    }
    out_.append(kLeft);
  }
  out_.append(kNoticeEnd);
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
  if (!skipToTopicSetter()) return false;
  nickname_.clear();
  cursor_.copyUntil(nickname_, topicStart_, kNicknameCap);
  if (!cursor_.tryAdvancePast(topicStart_)) return false;
  speakers_.rewriteNickname(nickname_);
  appendSubject();
  out_.append(" ");
  appendEscaped(out_, cursor_.until(lineEnd_));
  out_.append(kTopicChanged);
  out_.append(kNoticeEnd);
  return true;
}

void ChatRenderer::appendTime(std::string_view time) {
  if (archive_ == nullptr) {
    appendEscaped(out_, time);
    return;
  }
  time_ = time;
  archive_->names.forTime(time, anchor_);
  const std::string& name = anchor_.name;
  if (anchor_.minute >= 0 && name.size() <= 17) {
    // The usual time: digits and a colon, nothing to escape, named "t", the
    // time and a number after "-" of at most ten digits. The link is made
    // in one piece.
    char link[80];
    char* at = link;
    const auto put = [&](std::string_view bytes) {
      std::memcpy(at, bytes.data(), bytes.size());
      at += bytes.size();
    };
    const auto putName = [&] {
      std::memcpy(at, name.data(), 6);
      for (std::size_t i = 6; i < name.size(); ++i) at[i] = name[i];
      at += name.size();
    };
    put("<a name=\"");
    putName();
    put("\" href=\"#");
    putName();
    put("\">");
    std::memcpy(at, time.data(), 5);
    at += 5;
    put("</a>");
    out_.append(link, at);
    return;
  }
  out_.append("<a name=\"");
  out_.append(name);
  out_.append("\" href=\"#");
  out_.append(name);
  out_.append("\">");
  appendEscaped(out_, time);
  out_.append("</a>");
}

void ChatRenderer::markLine() {
  archive_->names.keep(anchor_);
  archive_->marks.chatLine(anchor_.name, time_, lineSpeaker_, lineText_);
}

// "Day changed Mon Dec 21 2026" as a heading with an anchor of its own,
// named by the date as "2026-12-21" where the line gives one so.
void ChatRenderer::renderDayHeading() {
  cursor_.advance(kDayChanged.size());
  std::string_view told = cursor_.until(lineEnd_);
  std::string date = dayChangedDate(told);
  AnchorNames::Proposal anchor = archive_->names.forDay(date.empty() ? told : date);
  archive_->names.keep(anchor);
  out_.append("<h2 class=\"day\"><a name=\"");
  out_.append(anchor.name);
  out_.append("\" href=\"#");
  out_.append(anchor.name);
  out_.append("\">");
  appendEscaped(out_, date.empty() ? told : std::string_view(date));
  out_.append("</a></h2>\r\n");
  archive_->marks.dayHeading(anchor.name, date.empty() ? told : std::string_view(date));
}

ChatLogWalk::ChatLogWalk(std::string_view text, OutputText& out, const SpeakerDirectory& speakers,
                         const char* searchEnd, ArchiveRendering* archive)
    : renderer_(std::make_unique<ChatRenderer>(text, out, speakers, searchEnd, archive)) {}

ChatLogWalk::~ChatLogWalk() = default;

WalkStop ChatLogWalk::renderFrom(const char* from, const char* stopAt, OutputPosition outputLimit) {
  return renderer_->renderFrom(from, stopAt, outputLimit);
}

}  // namespace tarvenlok
