#include "speakers/speaker_directory.h"

#include <cstring>

namespace tarvenlok {

bool SpeakerDirectory::addSpeaker(std::string_view prefix, std::string_view displayName,
                                  std::string_view styleClass) {
  if (count() >= kCapacity) return false;
  rows_.push_back({std::string(prefix), std::string(displayName), std::string(styleClass)});
  return true;
}

const SpeakerEntry* SpeakerDirectory::findSpeaker(std::string_view nickname) const {
  for (const SpeakerEntry& entry : rows_) {
    const std::string& prefix = entry.prefix;
    if (prefix.size() > nickname.size()) continue;
    // Most rows differ in their first byte: test it before calling memcmp.
    if (prefix.empty() ||
        (prefix[0] == nickname[0] &&
         std::memcmp(prefix.data() + 1, nickname.data() + 1, prefix.size() - 1) == 0)) {
      return &entry;
    }
  }
  return nullptr;
}

std::string_view SpeakerDirectory::resolveSpeaker(std::string& nickname) const {
  const SpeakerEntry* entry = findSpeaker(nickname);
  if (entry == nullptr) return kDefaultClass;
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
    words[held++] = std::string_view(word, static_cast<std::size_t>(p - word));
    if (held == 3) {
      if (!directory.addSpeaker(words[0], words[1], words[2])) ++dropped;
      held = 0;
    }
  }
  return dropped;
}

}  // namespace tarvenlok
