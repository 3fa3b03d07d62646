/*
 * Makes the benchmark inputs: chat logs and mail folders of a wanted size, a matching speaker
 * list, and named inputs that are hard to scan or stand in other encodings. What varies within a
 * text is drawn from one seeded Random, so the same size and seed give the same bytes, and a draw
 * added, dropped or moved changes what follows it. ChatWriter and MailWriter append whole lines or
 * messages to one string until the size is reached, sharing the word and number helpers. The named
 * inputs are functions from a scale to a text, with fixed seeds where they draw at all.
 */
#include "bench/generator.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tarvenlok::bench {
namespace {

// splitmix64: tiny, fast, and the same on every platform and compiler.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The step is odd, so the state passes through all 64-bit values before it repeats. The sum is
    // meant to wrap, which unsigned arithmetic allows. The two multiplications and shifts then
    // spread each bit of the state over the result.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 .. bound-1
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
  // true with probability percent/100
  bool chance(unsigned percent) { return below(100) < percent; }
  // N comes from the array's type, so a table needs no count beside it. A word added to a table
  // changes the remainder taken here, and with it the texts of every seed that draw from that
  // table.
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

// Japanese words and punctuation in Shift_JIS.
constexpr std::string_view kJapaneseWords[] = {
    "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd",  // こんにちは
    "\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4",  // ありがとう
    "\x8d\xa1\x93\xfa",  // 今日
    "\x96\xbe\x93\xfa",  // 明日
    "\x8d\xf0\x93\xfa",  // 昨日
    "\x89\xef\x8b" "c",  // 会議
    "\x8e\x91\x97\xbf",  // 資料
    "\x8am\x94" "F",  // 確認
    "\x82\xb5\x82\xdc\x82\xb7",  // します
    "\x82\xc5\x82\xb5\x82\xbd",  // でした
    "\x82\xe6\x82\xeb\x82\xb5\x82\xad",  // よろしく
    "\x82\xa8\x8a\xe8\x82\xa2\x82\xb5\x82\xdc\x82\xb7",  // お願いします
    "\x97\xb9\x89\xf0",  // 了解
    "\x8fT\x96\x96",  // 週末
    "\x93V\x8b" "C",  // 天気
    "\x93" "d\x8e\xd4",  // 電車
    "\x92x\x89\x84",  // 遅延
    "\x90V\x82\xb5\x82\xa2",  // 新しい
    "\x94\xc5",  // 版
    "\x8c\xf6\x8aJ",  // 公開
    "\x8f" "C\x90\xb3",  // 修正
    "\x96\xe2\x91\xe8",  // 問題
    "\x89\xf0\x8c\x88",  // 解決
    "\x96{\x93\x96\x82\xc9",  // 本当に
    "\x82\xb7\x82\xb2\x82\xa2",  // すごい
    "\x96\xca\x94\x92\x82\xa2",  // 面白い
    "\x93\x8c\x8b\x9e",  // 東京
    "\x91\xe5\x8d\xe3",  // 大阪
    "\x92\x8b\x82\xb2\x82\xcd\x82\xf1",  // 昼ごはん
    "\x83\x89\x81[\x83\x81\x83\x93",  // ラーメン
    "\x83T\x81[\x83o",  // サーバ
    "\x8d\xc4\x8bN\x93\xae",  // 再起動
    "\x83" "e\x83X\x83g",  // テスト
    "\x8a\xae\x97\xb9",  // 完了
    "\x82\xc5\x82\xb7",  // です
    "\x82\xdc\x82\xb7",  // ます
    "\x82\xcb",  // ね
    "\x82\xe6",  // よ
    "\x82\xa9\x82\xc8",  // かな
    "\x8f\xad\x82\xb5",  // 少し
    "\x91\xd2\x82\xc1\x82\xc4",  // 待って
    "\x8c\xa9\x82\xc4",  // 見て
    "\x93\xc7\x82\xf1\x82\xbe",  // 読んだ
    "\x8f\x91\x82\xa2\x82\xbd",  // 書いた
    "\x91\x97\x82\xe8\x82\xdc\x82\xb5\x82\xbd",  // 送りました
    "\x93\xcd\x82\xa2\x82\xbd",  // 届いた
    "\x95\xd4\x90M",  // 返信
    "\x97\x5c\x92\xe8",  // 予定
    "\x95\xcf\x8dX",  // 変更
    "\x8f\x80\x94\xf5",  // 準備
    "\x91\xe5\x8f\xe4\x95v",  // 大丈夫
    "\x96\xb3\x97\x9d",  // 無理
    "\x8d\xa1\x82\xa9\x82\xe7",  // 今から
    "\x8b" "A\x82\xe8\x82\xdc\x82\xb7",  // 帰ります
    "\x82\xa8\x82\xcd\x82\xe6\x82\xa4",  // おはよう
    "\x82\xa8\x82\xe2\x82\xb7\x82\xdd",  // おやすみ
    "\x8e\x9e\x8a\xd4",  // 時間
    "\x8f\xea\x8f\x8a",  // 場所
    "\x89w\x91O",  // 駅前
    "\x8bi\x92\x83\x93X",  // 喫茶店
    "\x8e\xca\x90^",  // 写真
    "\x93\xae\x89\xe6",  // 動画
    "\x89\xb9\x8ay",  // 音楽
    "\x89" "f\x89\xe6",  // 映画
    "\x83Q\x81[\x83\x80",  // ゲーム
    "\x8e" "d\x8e\x96",  // 仕事
    "\x8bx\x82\xdd",  // 休み
    "\x97\x88\x8fT",  // 来週
    "\x90\xe6\x8fT",  // 先週
    "\x8c\x8e\x97j\x93\xfa",  // 月曜日
    "\x8b\xe0\x97j\x93\xfa",  // 金曜日
    "\x89J",  // 雨
    "\x90\xb0\x82\xea",  // 晴れ
    "\x8a\xa6\x82\xa2",  // 寒い
    "\x8f\x8b\x82\xa2",  // 暑い
    "\x88\xf8\x97p",  // 引用
    "\x93Y\x95t",  // 添付
    "\x8c\x8f\x96\xbc",  // 件名
    "\x88\xb6\x90\xe6",  // 宛先
    "\x92S\x93\x96",  // 担当
    "\x92\xf7\x90\xd8",  // 締切
};
constexpr std::string_view kPunctuation[] = {
    "\x81" "B",  // 。
    "\x81" "A",  // 、
    "\x81I",  // ！
    "\x81H",  // ？
    "\x81" "E",  // ・
    "\x81u",  // 「
    "\x81v",  // 」
    "\x81i",  // （
    "\x81j",  // ）
};

// Some entries hold characters that HTML must escape. appendLink also takes the first four
// characters of these words for its paths, so a bare & or a quotation mark turns up inside links
// too.
constexpr std::string_view kAsciiWords[] = {
    "ok", "lol", "build", "release", "patch", "server", "test", "merge", "v2.1",
    "bug", "fixed", "deploy", "ping", "log", "thanks", "yes", "no", "maybe",
    "coffee", "lunch", "API", "README", "make", "git", "push", "IRC", "wiki",
    "Linux", "Windows", "C++", "perl", "&", "a&b", "\"quoted\"", "(see)", "100%"};

// Only some of these have a row in kSpeakerRows, so a log holds both listed and unlisted speakers.
// The list there has ken where the logs write ken_.
constexpr std::string_view kNicknames[] = {
    "taro", "hanako", "jiro", "yuki", "sakura", "ken_", "mio", "daisuke",
    "nao", "haruka", "kenta", "aya", "shun", "rin", "tomo", "bot", "guest42",
    "Riku", "emi", "sho"};

// Display names for the first nicknames: the speaker directory of the runs.
constexpr std::string_view kSpeakerRows =
    "taro \x91\xbe\x98Y 1\r\n"                // taro 太郎
    "hanako \x89\xd4\x8eq 2\r\n"              // hanako 花子
    "jiro \x8e\x9f\x98Y 3\r\n"                // jiro 次郎
    "yuki \x90\xe1 4\r\n"                     // yuki 雪
    "sakura \x8d\xf7 5\r\n"                   // sakura 桜
    "ken \x8c\x92 6\r\n"                      // ken 健
    "mio mio 7\r\nbot bot 8\r\n";

constexpr std::string_view kChannels[] = {"#general", "#dev", "#random", "#japan"};

constexpr std::string_view kDisconnections[] = {
    "Ping timeout: 240 seconds", "Connection reset by peer", "EOF From client",
    "Ping timeout"};
constexpr std::string_view kReasons[] = {
    "see you", "Leaving", "bye", "\x82\xdc\x82\xbd\x96\xbe\x93\xfa",  // また明日
    "\x8b" "A\x82\xe8\x82\xdc\x82\xb7",                           // 帰ります
    "Quit: gone to lunch", "zzz"};

constexpr std::string_view kHosts[] = {
    "www.example.jp", "example.com", "wiki.example.org", "www.example.co.jp",
    "git.example.net"};
// The mixed spellings are deliberate input: appendWords writes the same entry in the opening and
// the closing tag, so a pair agrees in case.
constexpr std::string_view kTags[] = {"b", "i", "u", "s", "em", "strong", "big",
                                      "small", "sub", "sup", "strike", "B", "Strong"};
// Text that resembles a tag or a bracketed nickname without being a pair from kTags. appendWords
// sets each one between blanks and never closes it.
constexpr std::string_view kNearTags[] = {"<br>", "<b >", "<script>", "<p>", "<-", "->",
                                          "a < b", "x > y", ">_<", "<<", "<img>"};

// Sunday must stay first, since weekday() returns 0 for it and its result is the index here.
constexpr std::string_view kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Months are counted from 1 in MailWriter, so look-ups take one off.
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Pads with zeros up to the width and never cuts: 7 at width 2 gives 07, 1234 at width 2 stays
// 1234, and width 0 pads nothing. The buffer holds the 20 digits of the largest 64-bit value, and
// the width must stay below its 24 bytes.
void appendNumber(std::string& out, std::size_t value, int width = 0) {
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%0*zu", width, value);
  out.append(digits, static_cast<std::size_t>(n));
}

// Takes a running count of minutes and wraps the hours, so callers may count on past midnight:
// 1505 minutes are 25 hours and 5 minutes, written 01:05.
void appendClock(std::string& out, std::size_t minutes) {
  appendNumber(out, (minutes / 60) % 24, 2);
  out += ':';
  appendNumber(out, minutes % 60, 2);
}

// Writes a link of one to three path parts, each the start of a word with a number below 1000
// behind it: build and 17 give buil17. What ends the link is left to the caller, since that is one
// of the things varied.
void appendLink(std::string& out, Random& random) {
  out += random.chance(90) ? "http://" : "ftp://";
  out += random.pick(kHosts);
  out += '/';
  std::size_t parts = 1 + random.below(3);
  for (std::size_t i = 0; i < parts; ++i) {
    if (i > 0) out += '/';
    out += random.pick(kAsciiWords).substr(0, 4);
    appendNumber(out, random.below(1000));
  }
  if (random.chance(20)) out += "?id=7&lang=ja";
}

// Words of a chat line or a mail body line: Japanese run together with
// punctuation, ASCII words between blanks, now and then markup.
void appendWords(std::string& out, Random& random, std::size_t count, unsigned markupPercent) {
  // Where this call's own text begins. Neither blank() nor the trimming at the end looks before
  // it, so a prefix the caller wrote, such as a quote mark and its blank, is left alone.
  const std::size_t start = out.size();
  auto blank = [&] {
    if (out.size() > start && out.back() != ' ') out += ' ';
  };
  for (std::size_t i = 0; i < count; ++i) {
    // Of 100 words about 55 are Japanese and 35 ASCII; the other 10 become markup with a chance of
    // three times markupPercent. At 3 that is 9% of the tenth, under one word in a hundred; at 33
    // it is 99%, nearly one in ten.
    std::size_t kind = random.below(100);
    if (kind < 55) {
      out += random.pick(kJapaneseWords);
      if (random.chance(20)) out += random.pick(kPunctuation);
    } else if (kind < 90) {
      blank();
      out += random.pick(kAsciiWords);
      out += ' ';
    } else if (random.chance(markupPercent * 3)) {
      // Four in ten are links, four in ten a tag pair around one Japanese word, and two in ten
      // text that only looks like a tag.
      std::size_t markup = random.below(10);
      if (markup < 4) {
        blank();
        appendLink(out, random);
        // What ends the link: a blank, "で" (its lead byte stops it), or "。".
        std::size_t after = random.below(3);
        out += after == 0 ? std::string_view(" ") : after == 1 ? "\x82\xc5" : "\x81\x42";
      } else if (markup < 8) {
        std::string_view tag = random.pick(kTags);
        // No blank is set around the pair, so tags also stand directly against Japanese text.
        out += '<';
        out += tag;
        out += '>';
        out += random.pick(kJapaneseWords);
        out += "</";
        out += tag;
        out += '>';
      } else {
        blank();
        out += random.pick(kNearTags);
        out += ' ';
      }
    } else {
      // A Japanese word takes the place of markup that was not drawn, so a line has its full count
      // of words whatever the markup share.
      out += random.pick(kJapaneseWords);
    }
  }
  // ASCII words and near tags leave a blank behind them for the next word; after the last word it
  // would stand at the line's end.
  if (out.size() > start && out.back() == ' ') out.pop_back();
}

// Writes a chat log line by line. The clock runs on from line to line, while nicknames and
// channels are drawn afresh for each, so nobody's joining, renaming or leaving affects a later
// line.
class ChatWriter {
 public:
  ChatWriter(std::uint64_t seed, unsigned markupPercent)
      : random_(seed), markupPercent_(markupPercent) {}

  // Stops only between lines, so the text is never cut inside a line or a two-byte character and
  // may pass the size by part of its last line. Size 0 gives an empty text.
  std::string write(std::size_t size) {
    std::string out;
    // The extra room is for the last line's overshoot, so that the string seldom has to move near
    // the end.
    out.reserve(size + 512);
    while (out.size() < size) line(out);
    return out;
  }

 private:
  void line(std::string& out) {
    // The minute moves on in about three lines of ten, so several lines share a clock time. The
    // count only grows; a long log passes midnight when appendClock wraps it, with no date line
    // between.
    if (random_.chance(30)) ++minutes_;
    appendClock(out, minutes_);
    std::string_view nick = random_.pick(kNicknames);
    if (random_.chance(80)) {
      // One talk line in ten has its brackets the other way round, as >taro< in place of <taro>.
      bool reversed = random_.chance(10);
      out += reversed ? " >" : " <";
      out += nick;
      out += reversed ? "< " : "> ";
      appendWords(out, random_, 3 + random_.below(10), markupPercent_);
    } else {
      notice(out, nick);
    }
    out += "\r\n";
  }

  // Writes what follows the clock of a line that is not talk: a joining, a change of nickname, a
  // departure or a new topic. The caller ends the line, so nothing here may write a line break.
  void notice(std::string& out, std::string_view nick) {
    out += " *** ";
    std::string_view channel = random_.pick(kChannels);
    std::size_t kind = random_.below(100);
    // The bounds are running totals: 35 in 100 join, 15 change their name, 35 leave and 15 set a
    // topic.
    if (kind < 35) {
      out += nick;
      out += " has joined ";
      out += channel;
    } else if (kind < 50) {
      out += nick;
      out += " is now known as ";
      // The new name is the old one with a tail, so taro becomes taro_away or taro_. It is not
      // remembered, and later lines go on drawing from kNicknames.
      out += nick;
      out += random_.chance(50) ? "_away" : "_";
    } else if (kind < 85) {
      out += nick;
      out += " has left ";
      out += channel;
      out += " (";
      // Four departures in ten give a disconnection, two repeat the nickname and four give a
      // spoken reason.
      std::size_t reason = random_.below(10);
      if (reason < 4) {
        out += random_.pick(kDisconnections);
      } else if (reason < 6) {
        out += nick;  // clients name the speaker when no reason was given
      } else {
        out += random_.pick(kReasons);
      }
      out += ')';
    } else {
      out += "New topic on ";
      out += channel;
      out += " by ";
      out += nick;
      out += ": ";
      // A topic has two to six words and no markup, even in the markup-heavy log.
      appendWords(out, random_, 2 + random_.below(5), 0);
    }
  }

  Random random_;
  unsigned markupPercent_;
  // Minutes since midnight, so the log opens at 09:00 or, if the first draw moves the clock, at
  // 09:01.
  std::size_t minutes_ = 9 * 60;
};

// Day of the week, 0 for Sunday (Sakamoto's method).
std::size_t weekday(std::size_t year, std::size_t month, std::size_t day) {
  static constexpr std::size_t offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts a leap day at the end of the
  // counted year. For 2 March 2002 the sum is 2002 + 500 - 20 + 5 + 2 + 2 = 2491, which leaves 6
  // after division by 7: Saturday.
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

// Writes a mail folder message by message. The date fields are kept together and move only in
// advanceClock, so messages stand in order of time and the two dates within a message agree.
class MailWriter {
 public:
  explicit MailWriter(std::uint64_t seed) : random_(seed) {}

  // Ends on a whole message, as ChatWriter ends on a whole line, so the overshoot can be some
  // kilobytes; the reserve is larger here for that reason.
  std::string write(std::size_t size) {
    std::string out;
    out.reserve(size + 8192);
    while (out.size() < size) message(out);
    return out;
  }

 private:
  // One nickname and one host are drawn for the whole message and used in the separator line, the
  // sender, the Message-ID and the signature.
  void message(std::string& out) {
    ++serial_;
    // Must come before anything is written: the separator line and the Date header both read the
    // fields this sets.
    advanceClock();
    std::string_view nick = random_.pick(kNicknames);
    std::string_view host = random_.pick(kHosts);
    out += "From ";
    out += nick;
    out += '@';
    out += host;
    out += ' ';
    out += kWeekdays[weekday(year_, month_, day_)];
    out += ' ';
    out += kMonths[month_ - 1];
    out += ' ';
    // The separator line pads the day with a blank to two places, as in "Mar  2". The Date header
    // further down writes the bare number.
    if (day_ < 10) out += ' ';
    appendNumber(out, day_);
    out += ' ';
    appendTime(out);
    out += ' ';
    appendNumber(out, year_);
    out += "\r\nFrom: ";
    // Most senders have a display name before the address in angle brackets, half of those in
    // quotation marks; 15 in 100 are a bare address.
    if (random_.chance(85)) {
      bool quoted = random_.chance(50);
      if (quoted) out += '"';
      out += random_.pick(kJapaneseWords);
      out += ' ';
      out += nick;
      if (quoted) out += '"';
      out += " <";
      out += nick;
      out += '@';
      out += host;
      out += '>';
    } else {
      out += nick;
      out += '@';
      out += host;
    }
    out += "\r\nTo: list@example.jp\r\nSubject: ";
    if (random_.chance(40)) out += "Re: ";
    // The subject is built in a member that is cleared after use and so keeps its room from
    // message to message. appendWords adds to what is there, so without the clearing each subject
    // would also hold the earlier ones.
    appendWords(subject_, random_, 2 + random_.below(4), 0);
    out += subject_;
    subject_.clear();
    out += "\r\nDate: ";
    out += kWeekdays[weekday(year_, month_, day_)];
    out += ", ";
    appendNumber(out, day_);
    out += ' ';
    out += kMonths[month_ - 1];
    out += ' ';
    appendNumber(out, year_);
    out += ' ';
    appendTime(out);
    // The serial number keeps the IDs apart when the same nickname and host are drawn again.
    out += " +0900\r\nMessage-ID: <";
    appendNumber(out, serial_);
    out += '.';
    out += nick;
    out += '@';
    out += host;
    // The last line break here is the empty line that divides header from body, so a new header
    // line has to go before it.
    out += ">\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=Shift_JIS\r\n"
           "Content-Transfer-Encoding: 7bit\r\n\r\n";
    body(out, nick);
  }

  // Writes 40 to 60 lines and a signature. quoteLeft counts the lines still to come in the current
  // quote, so quotes form runs instead of being scattered singly.
  void body(std::string& out, std::string_view nick) {
    std::size_t lines = 40 + random_.below(21);
    std::size_t quoteLeft = 0;
    for (std::size_t i = 0; i < lines; ++i) {
      // A quote is started with a chance of 6 in 100 and runs for two to six lines. The first line
      // of a body never starts one.
      if (quoteLeft == 0 && i > 0 && random_.chance(6)) quoteLeft = 2 + random_.below(5);
      if (quoteLeft > 0) {
        --quoteLeft;
        out += random_.chance(70) ? std::string_view("> ") : "\x81\x84";  // "＞"
        appendWords(out, random_, 2 + random_.below(7), 3);
      } else if (random_.chance(12)) {
        // an empty line between paragraphs
      } else {
        // A line that begins with "From " would end the message; mail
        // programs write it as ">From ".
        if (random_.chance(1)) out += ">From ";
        appendWords(out, random_, 3 + random_.below(9), 3);
      }
      out += "\r\n";
    }
    // The signature follows the usual mark, two hyphens and a blank. The empty line after the name
    // keeps the next message's separator line from standing directly under text.
    out += "-- \r\n";
    out += nick;
    out += "\r\n\r\n";
  }

  // Moves on by between one minute and a little over four hours, then carries whole days into day,
  // month and year. Afterwards seconds_ is below 86400, which appendTime and the date lines rely
  // on.
  void advanceClock() {
    seconds_ += 60 + random_.below(4 * 3600);
    while (seconds_ >= 86400) {
      seconds_ -= 86400;
      static constexpr std::size_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      // Taking every fourth year as a leap year agrees with the calendar from the start in 2002
      // through 2099.
      std::size_t length = lengths[month_ - 1] + (month_ == 2 && year_ % 4 == 0 ? 1 : 0);
      if (++day_ > length) {
        day_ = 1;
        if (++month_ > 12) {
          month_ = 1;
          ++year_;
        }
      }
    }
  }

  // The hours need no wrapping, since seconds_ stays within a day. 36061 seconds give 10:01:01.
  void appendTime(std::string& out) {
    appendNumber(out, seconds_ / 3600, 2);
    out += ':';
    appendNumber(out, seconds_ / 60 % 60, 2);
    out += ':';
    appendNumber(out, seconds_ % 60, 2);
  }

  Random random_;
  std::string subject_;
  std::size_t serial_ = 0;
  // 2 March 2002, 10:00:00. The clock moves before the first message is written, so that message
  // is at least a minute later.
  std::size_t year_ = 2002, month_ = 3, day_ = 2, seconds_ = 36000;
};

// Three ordinary lines first, so that the text is taken as a chat log.
std::string chatOpening() {
  return "10:00 *** taro has joined #dev\r\n10:00 <taro> hello\r\n10:01 <hanako> hi\r\n";
}

// No closing parenthesis stands anywhere in this text. A search for one that did not stop at the
// line's end would run to the end of the text from each line, and the time would grow with the
// square of the count.
std::string unclosedDepartures(std::size_t lines) {
  std::string out = chatOpening();
  for (std::size_t i = 0; i < lines; ++i) {
    // The line number serves as the minute, so the clock falls back to 00:00 after the opening and
    // starts over every 1440 lines.
    appendClock(out, i);
    out += " *** nick";
    appendNumber(out, i % 1000);
    out += " has left #dev (a reason that is never closed\r\n";
  }
  return out;
}

// Lines open with < and > by turns and never close the bracket themselves. The next line holds the
// opposite one, so a search that crossed the line's end would find it there and take both lines
// for one nickname.
std::string unclosedTalk(std::size_t lines) {
  std::string out = chatOpening();
  for (std::size_t i = 0; i < lines; ++i) {
    appendClock(out, i);
    out += i % 2 == 0 ? " <nick" : " >nick";
    appendNumber(out, i % 1000);
    out += " words that follow a nickname never closed\r\n";
  }
  return out;
}

// These topics stop after the channel, where ChatWriter goes on with the nickname, a colon and the
// topic's words.
std::string unfinishedTopics(std::size_t lines) {
  std::string out = chatOpening();
  for (std::size_t i = 0; i < lines; ++i) {
    appendClock(out, i);
    out += " *** New topic on #dev\r\n";
  }
  return out;
}

// One line of "<" and "http://" in every arrangement that starts a link or an
// escape, as talk words.
std::string angleAndLinkLine(std::size_t bytes) {
  static constexpr std::string_view pieces[] = {"<", "http://", "<http://", "http://<",
                                                "<<", " http://", "<stron", "ftp://<"};
  // A fixed seed, as the named inputs take only a scale: the same scale gives the same line each
  // time.
  Random random(6);
  std::string out = chatOpening();
  out += "10:02 <taro> ";
  // Counted from behind the opening and the nickname, so the scale measures the long line alone.
  std::size_t target = out.size() + bytes;
  while (out.size() < target) out += random.pick(pieces);
  out += "\r\n";
  return out;
}

// The shared frame of the mail inputs that vary one header line. The pieces go in as they are, so
// headerEnd has to bring its own line end; the break written after it makes the empty line. The
// next message follows directly on the quoted line, with no empty line between.
std::string mailMessages(std::size_t messages, std::string_view sender, std::string_view date,
                         std::string_view headerEnd) {
  std::string out;
  for (std::size_t i = 0; i < messages; ++i) {
    out += "From taro Sat Mar  2 10:00:00 2002\r\nFrom: ";
    out += sender;
    out += "\r\nSubject: message ";
    appendNumber(out, i);
    out += "\r\nDate: ";
    out += date;
    out += "\r\n";
    out += headerEnd;
    out += "\r\nline one\r\n> quoted\r\n";
  }
  return out;
}

// The sender is a name alone, without an address in angle brackets.
std::string sendersWithoutAddress(std::size_t messages) {
  return mailMessages(messages, "Taro Yamada", "Sat, 2 Mar 2002 10:00:00 +0900",
                      "Content-Transfer-Encoding: 7bit\r\n");
}

// The address opens with < and is not closed on its line. The next > in the text is the quote mark
// in the message's own body.
std::string addressesNeverClosed(std::size_t messages) {
  return mailMessages(messages, "Taro <taro@example.jp", "Sat, 2 Mar 2002 10:00:00 +0900",
                      "Content-Transfer-Encoding: 7bit\r\n");
}

// The date ends in a zone name where the other variants have a numeric offset.
std::string datesWithoutOffset(std::size_t messages) {
  return mailMessages(messages, "Taro <taro@example.jp>", "Sat, 2 Mar 2002 10:00:00 JST",
                      "Content-Transfer-Encoding: 7bit\r\n");
}

// The header's last line says 8bit where the other variants say 7bit. The empty line still follows
// it.
std::string messagesWithoutHeaderEnd(std::size_t messages) {
  return mailMessages(messages, "Taro <taro@example.jp>", "Sat, 2 Mar 2002 10:00:00 +0900",
                      "Content-Transfer-Encoding: 8bit\r\n");
}

// The body of the one message goes on after its quoted line with a single line of about the size
// asked for. appendWords writes no line break, so batches of 16 words can be joined until the
// target is reached.
std::string longBodyLine(std::size_t bytes) {
  std::string out = mailMessages(1, "Taro <taro@example.jp>", "Sat, 2 Mar 2002 10:00:00 +0900",
                                 "Content-Transfer-Encoding: 7bit\r\n");
  Random random(7);
  std::size_t target = out.size() + bytes;
  while (out.size() < target) appendWords(out, random, 16, 30);
  out += "\r\n";
  return out;
}

// Headers whose lines stand in reverse order, so that the subject and the
// date are looked for again from the header's first line.
std::string headersReversed(std::size_t messages) {
  std::string out;
  for (std::size_t i = 0; i < messages; ++i) {
    // The offset is -0800 here, unlike in the other inputs: 10:00 there is 18:00 UTC, which is
    // already the next day in Japan.
    out += "From taro Sat Mar  2 10:00:00 2002\r\nDate: Sat, 2 Mar 2002 10:00:00 -0800\r\n"
           "Subject: message ";
    appendNumber(out, i);
    out += "\r\nFrom: Taro <taro@example.jp> (Taro Yamada)\r\n"
           "Content-Transfer-Encoding: 7bit\r\n\r\nline one\r\n";
  }
  return out;
}

// No message holds a date: a search again that ran on past its header would
// cross every later message each time.
std::string headersWithoutDate(std::size_t messages) {
  std::string out;
  for (std::size_t i = 0; i < messages; ++i) {
    out += "From taro Sat Mar  2 10:00:00 2002\r\nSubject: message ";
    appendNumber(out, i);
    out += "\r\nFrom: Taro <taro@example.jp>\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
           "line one\r\n";
  }
  return out;
}

// One header of many lines, the sought ones last and in reverse order.
std::string longHeaderReversed(std::size_t lines) {
  std::string out = "From taro Sat Mar  2 10:00:00 2002\r\n";
  // The scale counts header lines, not messages. These lines carry a date of their own, but not at
  // their start as the Date header does.
  for (std::size_t i = 0; i < lines; ++i) out += "Received: from relay by mx; Sat, 2 Mar 2002\r\n";
  out += "Date: Sat, 2 Mar 2002 10:00:00 +0900\r\nSubject: s\r\nFrom: Taro <taro@example.jp>\r\n"
         "Content-Transfer-Encoding: 7bit\r\n\r\nline one\r\n";
  return out;
}

// Body lines that begin "From " without a header after them, and no empty
// line, header end line or sender line until the one message at the end:
// each look-ahead that ran on to them would cross the whole body.
std::string fromBodyLines(std::size_t lines) {
  std::string out = mailMessages(1, "Taro <taro@example.jp>", "Sat, 2 Mar 2002 10:00:00 +0900",
                                 "Content-Transfer-Encoding: 7bit\r\n");
  for (std::size_t i = 0; i < lines; ++i) {
    // Both kinds begin with the word of a separator or header line but lack what should follow it,
    // so only reading further into the line tells them from the real thing.
    out += i % 2 == 0 ? "From the minutes of meeting " : "Subject to approval, item ";
    appendNumber(out, i);
    out += "\r\n";
  }
  out += mailMessages(1, "Jiro <jiro@example.jp>", "Sun, 3 Mar 2002 10:00:00 +0900",
                      "Content-Transfer-Encoding: 7bit\r\n");
  return out;
}

// Headers with neither a header end line nor an empty line, each running to
// the next message; the only header end line is at the very end.
std::string headersWithoutEnd(std::size_t messages) {
  std::string out;
  for (std::size_t i = 0; i < messages; ++i) {
    // The address is left open as well, so the next > also stands only in the message at the very
    // end.
    out += "From taro Sat Mar  2 10:00:00 2002\r\nFrom: Taro <taro@example.jp\r\nSubject: m ";
    appendNumber(out, i);
    out += "\r\nDate: Sat, 2 Mar 2002 10:00:00 GMT\r\n";
  }
  out += mailMessages(1, "Jiro <jiro@example.jp>", "Sun, 3 Mar 2002 10:00:00 +0900",
                      "Content-Transfer-Encoding: 7bit\r\n");
  return out;
}

// A mail folder saved with bare LF line ends, read as CR LF.
std::string bareLineFeedMessages(std::size_t messages) {
  std::string text = headersReversed(messages);
  // remove moves the kept bytes forward in one pass and erase drops the tail, so the cost stays
  // linear. The messages are the same as in headersReversed, each line one byte shorter.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Text in the other encodings, at the size asked for.

void appendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

// Hiragana, common kanji, now and then a kanji that code page 932 lacks
// or an emoji.
void appendUtf8Words(std::string& out, Random& random, std::size_t characters) {
  for (std::size_t i = 0; i < characters; ++i) {
    std::size_t kind = random.below(100);
    static constexpr char32_t kKanji[] = {0x65E5, 0x672C, 0x8A9E, 0x6F22, 0x5B57, 0x4F1A, 0x8B70, 0x8CC7,
                                          0x6599, 0x5831, 0x544A, 0x4E88, 0x5B9A, 0x78BA, 0x8A8D, 0x9023,
                                          0x7D61, 0x5909, 0x66F4, 0x958B, 0x59CB, 0x7D42, 0x4E86, 0x6771};
    // Of 100 characters about 55 are hiragana, 30 come from the table, 3 from a wide kanji range,
    // 10 are ASCII letters and 2 emoji. They take three, three, three, one and four bytes, so
    // every length but two occurs.
    char32_t u = kind < 55 ? 0x3041 + static_cast<char32_t>(random.below(83))
                 : kind < 85 ? kKanji[random.below(std::size(kKanji))]
                 : kind < 88 ? 0x4E00 + static_cast<char32_t>(random.below(0x5000))
                 : kind < 98 ? static_cast<char32_t>('a' + random.below(26))
                             : 0x1F600 + static_cast<char32_t>(random.below(64));
    appendUtf8(out, u);
  }
}

std::string utf8ChatLog(std::size_t bytes) {
  Random random(19);
  // The text opens with the UTF-8 byte order mark, which counts towards the size.
  std::string out = "\xEF\xBB\xBF";
  while (out.size() < bytes) {
    out += "12:34 <taro> ";
    appendUtf8Words(out, random, 8 + random.below(30));
    out += "\r\n";
  }
  return out;
}

// JIS X 0208 rows 0x30-0x4F (level-1 kanji) and row 0x24 (hiragana).
void appendJisText(std::string& out, Random& random, std::size_t characters) {
  // This escape switches to two-byte characters and the one at the end back to ASCII. Each call
  // does both, so whatever is written between calls, line ends above all, is plain ASCII.
  out += "\x1B$B";
  for (std::size_t i = 0; i < characters; ++i) {
    out.push_back(static_cast<char>(random.chance(50) ? 0x24 : 0x30 + random.below(0x20)));
    // The cells run from 0x21 to 0x73, the 83 that hiragana fill in their row; the same range
    // serves the kanji rows.
    out.push_back(static_cast<char>(0x21 + random.below(0x53)));
  }
  out += "\x1B(B";
}

std::string iso2022JpMailFolder(std::size_t bytes) {
  Random random(19);
  std::string out;
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    out += "From taro Sat Mar  2 10:00:00 2002\r\nFrom: Taro <taro@example.jp>\r\nSubject: ";
    appendJisText(out, random, 10);
    out += "\r\nDate: Sat, 2 Mar 2002 10:00:00 +0900\r\n"
           "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n";
    for (std::size_t line = 0; line < 20; ++line) {
      // The quote mark has to come before the escape, or its bytes would be read as half of a
      // two-byte character.
      if (random.chance(20)) out += "> ";
      appendJisText(out, random, 10 + random.below(30));
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

std::string eucJpChatLog(std::size_t bytes) {
  Random random(19);
  std::string out;
  while (out.size() < bytes) {
    out += "12:34 <taro> ";
    // Hiragana (row 4) and the level-1 kanji of rows 16-46.
    for (std::size_t i = 8 + random.below(30); i > 0; --i) {
      // Drawn once for both bytes, because the second byte's range depends on the row: hiragana
      // fill 83 cells, a full kanji row 94. The kanji lead bytes run from 0xB0 to 0xCE, which are
      // rows 16 to 46 with 0xA0 added.
      bool kana = random.chance(55);
      out.push_back(static_cast<char>(kana ? 0xA4 : 0xB0 + random.below(0x1F)));
      out.push_back(static_cast<char>(0xA1 + random.below(kana ? 0x53 : 0x5E)));
    }
    out += "\r\n";
  }
  return out;
}

// One message whose body is base64 of the size asked for, in 76-byte lines.
std::string base64Body(std::size_t bytes) {
  std::string out =
      "From taro Sat Mar  2 10:00:00 2002\r\nFrom: Taro <taro@example.jp>\r\nSubject: big\r\n"
      "Date: Sat, 2 Mar 2002 10:00:00 +0900\r\nContent-Type: text/plain; charset=UTF-8\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n";
  // "あいうえお\r\n" over and over, as base64 of whole groups.
  const std::string_view line = "44GC44GE44GG44GI44GKDQrjgYLjgYTjgYbjgYjjgYoNCuOBguOBhOOBhuOBiOOBig0K44GC44GE";
  std::size_t target = out.size() + bytes;
  // The target counts encoded bytes with their line ends. A line of 76 characters is 19 whole
  // groups and stands for 57 bytes, so the decoded body is a little under three quarters of the
  // scale.
  while (out.size() < target) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// A subject of that many encoded words, each on a folded line of its own.
std::string encodedWords(std::size_t words) {
  std::string out = "From taro Sat Mar  2 10:00:00 2002\r\nFrom: =?UTF-8?B?5aSq6YOO?= <taro@example.jp>\r\nSubject: ";
  for (std::size_t i = 0; i < words; ++i) {
    // Encoding and transfer form change from word to word, so neighbouring words never share a
    // charset.
    out += i % 2 == 0 ? "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=" : "=?UTF-8?Q?=E3=83=86_x?=";
    // The blank after the line break makes the next line a continuation, so the whole run remains
    // one Subject header. The plain word after the loop closes it.
    out += "\r\n ";
  }
  out += "end\r\nDate: Sat, 2 Mar 2002 10:00:00 +0900\r\n\r\nline one\r\n";
  return out;
}

}  // namespace

std::string chatLog(std::size_t size, std::uint64_t seed) {
  // At 3, fewer than one word in a hundred is markup.
  return ChatWriter(seed, 3).write(size);
}

std::string markupHeavyChatLog(std::size_t size, std::uint64_t seed) {
  // At 33, nearly every chance of markup is taken, about one word in ten; all else is drawn as in
  // chatLog.
  return ChatWriter(seed, 33).write(size);
}

std::string mailFolder(std::size_t size, std::uint64_t seed) {
  return MailWriter(seed).write(size);
}

std::string speakerConfiguration() { return std::string(kSpeakerRows); }

// Built on the first call and kept until the program ends, so the reference stays valid. Each
// entry gives the name, the unit its scale counts, the usual scale and the function that makes the
// text; the generate command looks entries up by that name, so names must differ.
const std::vector<PathologicalInput>& pathologicalInputs() {
  static const std::vector<PathologicalInput> inputs = {
      {"chat_departures_unclosed", "lines", 100000, unclosedDepartures},
      {"chat_talk_unclosed", "lines", 100000, unclosedTalk},
      {"chat_topics_unfinished", "lines", 100000, unfinishedTopics},
      {"chat_angle_link_line", "bytes", 10u << 20, angleAndLinkLine},
      {"mail_senders_without_address", "messages", 100000, sendersWithoutAddress},
      {"mail_addresses_unclosed", "messages", 100000, addressesNeverClosed},
      {"mail_dates_without_offset", "messages", 100000, datesWithoutOffset},
      {"mail_without_header_end", "messages", 100000, messagesWithoutHeaderEnd},
      {"mail_long_body_line", "bytes", 10u << 20, longBodyLine},
      {"mail_headers_reversed", "messages", 100000, headersReversed},
      {"mail_headers_without_date", "messages", 100000, headersWithoutDate},
      {"mail_long_header_reversed", "lines", 200000, longHeaderReversed},
      {"mail_from_body_lines", "lines", 200000, fromBodyLines},
      {"mail_headers_without_end", "messages", 100000, headersWithoutEnd},
      {"mail_bare_line_feeds", "messages", 100000, bareLineFeedMessages},
      {"chat_utf8", "bytes", 10u << 20, utf8ChatLog},
      {"chat_euc_jp", "bytes", 10u << 20, eucJpChatLog},
      {"mail_iso_2022_jp", "bytes", 10u << 20, iso2022JpMailFolder},
      {"mail_base64_body", "bytes", 10u << 20, base64Body},
      {"mail_encoded_words", "words", 200000, encodedWords},
  };
  return inputs;
}

// Reads digits with at most one suffix letter, in either case, as powers of 1024: 300K is 307200.
// Signs, fractions, blanks and endings such as KB are refused. On failure size keeps its old
// value, since it is set only after the last check.
bool parseSize(std::string_view text, std::size_t& size) {
  if (text.empty()) return false;
  std::size_t multiplier = 1;
  char last = text.back();
  if (last == 'K' || last == 'k') multiplier = 1u << 10;
  if (last == 'M' || last == 'm') multiplier = 1u << 20;
  if (last == 'G' || last == 'g') multiplier = 1u << 30;
  if (multiplier != 1) text.remove_suffix(1);
  // A second check, because a suffix alone, such as K, leaves nothing to read once it is taken
  // off.
  if (text.empty()) return false;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  size = value * multiplier;
  return true;
}

}  // namespace tarvenlok::bench
