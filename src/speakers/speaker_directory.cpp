/*
 * Replaces the prefix of a nickname with a display name and finds its style class. Loading adds
 * one row per three words; a lookup walks the rows listed under the nickname's first byte, so the
 * earliest matching row wins, even over a longer prefix added later.
 */
#include "speakers/speaker_directory.h"

namespace tarvenlok {

bool SpeakerDirectory::addSpeaker(std::string_view prefix, std::string_view displayName,
                                  std::string_view styleClass) {
  if (count() >= kCapacity) return false;
  // The capacity check keeps this at 127 or below, so it fits in a byte.
  const auto row = static_cast<std::uint8_t>(rows_.size());
  rows_.push_back({std::string(prefix), std::string(displayName), std::string(styleClass)});
  if (prefix.empty()) {
    if (firstEmptyPrefix_ < 0) firstEmptyPrefix_ = row;
    for (std::vector<std::uint8_t>& rows : byFirstByte_) rows.push_back(row);
  } else {
    byFirstByte_[static_cast<unsigned char>(prefix[0])].push_back(row);
  }
  return true;
}

int SpeakerDirectory::findRow(std::string_view nickname) const {
  // An empty nickname has no first byte to index with, and only an empty prefix can begin it.
  if (nickname.empty()) return firstEmptyPrefix_;
  for (std::uint8_t i : byFirstByte_[static_cast<unsigned char>(nickname[0])]) {
    const std::string& prefix = rows_[i].prefix;
    if (prefix.size() > nickname.size()) continue;
    // Prefixes are a few bytes: compared in place, the first already known.
    std::size_t k = 1;
    while (k < prefix.size() && prefix[k] == nickname[k]) ++k;
    // An empty prefix has size 0 while k starts at 1, so equality would miss it.
    if (k >= prefix.size()) return i;
  }
  return -1;
}

std::string_view SpeakerDirectory::resolveSpeaker(std::string& nickname) const {
  const SpeakerEntry* entry = findSpeaker(nickname);
  if (entry == nullptr) return kDefaultClass;
  // With prefix "ab" and display name "Xy", "abc" becomes "Xyc".
  nickname.replace(0, entry->prefix.size(), entry->displayName);
  return entry->styleClass;
}

namespace {

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

int loadSpeakerDirectory(std::string_view configuration, SpeakerDirectory& directory) {
  std::string_view words[3];
  int held = 0;
  int dropped = 0;
  const char* p = configuration.data();
  const char* end = p + configuration.size();
  while (true) {
    while (p < end && isSeparator(*p)) ++p;
    if (p == end) break;
    const char* word = p;
    while (p < end && !isSeparator(*p)) ++p;
    // The words are views into the configuration; addSpeaker copies them into strings.
    words[held++] = std::string_view(word, static_cast<std::size_t>(p - word));
    if (held == 3) {
      if (!directory.addSpeaker(words[0], words[1], words[2])) ++dropped;
      held = 0;
    }
  }
  return dropped;
}

}  // namespace tarvenlok
