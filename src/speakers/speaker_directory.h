#pragma once
// Nickname prefixes with the display name that replaces each prefix and the
// style class of the speaker's lines, in the order of the configuration file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvenlok {

struct SpeakerEntry {
  std::string prefix;
  std::string displayName;
  std::string styleClass;
};

class SpeakerDirectory {
 public:
  static constexpr int kCapacity = 128;
  // The class of a speaker that no row matches.
  static constexpr std::string_view kDefaultClass = "0";

  // False when all rows are in use: the caller reports it, nothing is kept.
  bool addSpeaker(std::string_view prefix, std::string_view displayName,
                  std::string_view styleClass);

  // The first row whose prefix begins the nickname, or null.
  const SpeakerEntry* findSpeaker(std::string_view nickname) const {
    int i = findRow(nickname);
    return i < 0 ? nullptr : &rows_[static_cast<std::size_t>(i)];
  }
  // The same as the row's number, or -1.
  int findRow(std::string_view nickname) const;

  // Puts the matched row's display name in place of its prefix and gives
  // the row's style class; a nickname no row matches stays and gets
  // kDefaultClass.
  // The class is the directory's own and lives as long as it.
  std::string_view resolveSpeaker(std::string& nickname) const;
  // The same where the class is of no use.
  void rewriteNickname(std::string& nickname) const { resolveSpeaker(nickname); }

  int count() const { return static_cast<int>(rows_.size()); }
  const SpeakerEntry& row(int i) const { return rows_[static_cast<std::size_t>(i)]; }

 private:
  std::vector<SpeakerEntry> rows_;
  // The rows that can match a nickname, by its first byte, in the rows'
  // order: a lookup tests one row or two, not all. A row with an empty
  // prefix matches every nickname and stands in every list.
  std::array<std::vector<std::uint8_t>, 256> byFirstByte_;
  int firstEmptyPrefix_ = -1;
};

// Fills the directory from the bytes of "tarvenlok.dat": words separated by
// ASCII white space, taken three at a time across line ends. An incomplete
// last triple is dropped. Returns how many triples did not fit, each of
// which the caller reports.
int loadSpeakerDirectory(std::string_view configuration, SpeakerDirectory& directory);

}  // namespace tarvenlok
