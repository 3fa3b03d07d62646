#pragma once
// What a renderer tells an archive run about the page it makes: every line
// and message that the page shows, under the anchor the page gives it. The
// archive's index and search data are made from these, so they name exactly
// the anchors that the page holds.

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "speakers/speaker_directory.h"

namespace tarvenlok {

class ArchiveMarks {
 public:
  // A chat line the page shows; `speaker` is the display name, empty for a
  // notice; `text` the words (talk) or the notice line after its marker.
  virtual void chatLine(std::string_view anchor, std::string_view time, std::string_view speaker,
                        std::string_view text) = 0;
  // A "Day changed" line made a heading; `date` as the heading shows it.
  virtual void dayHeading(std::string_view anchor, std::string_view date) = 0;
  // A mail message; `sender` as the index and search name it (the display
  // name when the speaker directory knows the sender), `body` its lines
  // joined by "\n".
  virtual void mailMessage(std::string_view anchor, std::string_view date,
                           std::string_view sender, std::string_view subject,
                           std::string_view body) = 0;
  // The lines after this are in part `part` (2, 3, ...) of a log split
  // into several pages.
  virtual void partBegins(int part) = 0;

 protected:
  ~ArchiveMarks() = default;
};

// Anchor names: a name depends only on what it is given and on how many
// equal names came before it in the page, so lines appended to a log never
// rename an earlier one. The second of a name gets "-2", the third "-3".
// A name is proposed first and kept only once its line is known to show.
class AnchorNames {
 public:
  struct Proposal {
    std::string base;
    std::string name;
    int number = 1;
    // Of a time counted by its digits, HH * 100 + MM; else -1.
    int minute = -1;
  };
  // "t" and the time: "t10:01", then "t10:01-2". The second form reuses
  // the strings of `into`: a chat line of the minute before's costs no
  // lookup and no new string.
  Proposal forTime(std::string_view time) const;
  void forTime(std::string_view time, Proposal& into) const;
  // "m" and the Message-ID without its angle brackets; without one, "d" and
  // the date.
  Proposal forMessage(std::string_view messageId, std::string_view date) const;
  // "day" and the date, such as "day2026-12-21".
  Proposal forDay(std::string_view date) const;
  void keep(const Proposal& proposal);
  // The minute of a time "HH:MM", as HH * 100 + MM, else -1.
  static int minuteOf(std::string_view time);

 private:
  Proposal propose(std::string base) const;
  bool taken(const std::string& name) const;
  // Moves the counts of `minutes_` into `seen_`, for good.
  void gatherMinutes() const;

  // While every chat time was "HH:MM" and no name of a time held a "-",
  // the count of each "tHH:MM" is kept here by its digits instead of in
  // `seen_`: a chat line costs no lookup and no string of its own. Another
  // time moves them into `seen_` and they stay there.
  mutable std::vector<int> minutes_;
  mutable bool byMinutes_ = true;

  // Each name given as a name of its own, with the highest number it has
  // been given with (1: only itself).
  mutable std::unordered_map<std::string, int> seen_;
  // The entry of the last name kept (elements of the map stay in place).
  std::pair<const std::string, int>* last_ = nullptr;
  // By first byte, whether a name of its own that holds a "-" was given.
  std::array<bool, 256> dashedLeads_{};
};

// What a renderer needs for an archive's page: where the marks go, and the
// names given so far.
struct ArchiveRendering {
  ArchiveMarks& marks;
  // Mail senders are named through it, so that one person's nickname and
  // address come to one display name.
  const SpeakerDirectory& speakers;
  AnchorNames names;
};

// A mail sender as an archive names them: the display name that the
// address, else the name, is rewritten to; else the name, else the address.
std::string senderDisplayName(const SpeakerDirectory& speakers, std::string_view name,
                              std::string_view address);

// The page of part `part` of a log split into several: the page itself for
// the first, "x-2.htm" for the second of "x.htm".
std::string partPageName(std::string_view pageName, int part);

// A name or path as a link target: every byte that a URL does not take as
// it stands is written as "%" and two hex digits, so the browser asks for
// exactly the bytes the file system holds.
void appendHref(std::string& out, std::string_view path);

// The links between the parts of a split log: at the start of part `part`
// (2, 3, ...) the one back to the part before it, at the end of each but the
// last the one on to the next. The link back is what tells a part page that
// this program wrote.
std::string partLinkBack(std::string_view pageName, int part);
std::string partLinkOn(std::string_view pageName, int part);

// Bytes that HTML allows in a name token after its first letter stay; every
// other byte, "_" included, becomes "_" and two hex digits, so that two
// different values never give one name.
void appendNameToken(std::string& out, std::string_view value);

}  // namespace tarvenlok
