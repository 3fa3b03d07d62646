#include "render/archive_marks.h"

#include <charconv>
#include <cstring>

namespace tarvenlok {

namespace {

bool isAsciiAlnum(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

// Each byte that `kept` refuses as `marker` and two hex digits; the bytes
// it keeps go in runs.
template <typename Kept>
void appendHexEscaped(std::string& out, std::string_view value, char marker, Kept kept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t run = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto byte = static_cast<unsigned char>(value[i]);
    if (kept(byte)) continue;
    out.append(value.data() + run, i - run);
    const char escape[3] = {marker, kHex[byte >> 4], kHex[byte & 15]};
    out.append(escape, 3);
    run = i + 1;
  }
  out.append(value.data() + run, value.size() - run);
}

}  // namespace

void appendNameToken(std::string& out, std::string_view value) {
  appendHexEscaped(out, value, '_', [](unsigned char byte) {
    return isAsciiAlnum(byte) || byte == '-' || byte == '.' || byte == ':';
  });
}

// Whether a name was given: as a name of its own, or as "NAME-N" where NAME
// has been given N times or more. Only names of their own are kept, so that
// a log of a million lines keeps one count a minute, not a name a line.
bool AnchorNames::taken(const std::string& name) const {
  if (seen_.contains(name)) return true;
  std::size_t dash = name.rfind('-');
  if (dash == std::string::npos || dash + 1 >= name.size() || name[dash + 1] == '0' ||
      name.size() - dash > 10) {
    return false;
  }
  int number = 0;
  for (std::size_t i = dash + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + (name[i] - '0');
  }
  auto counted = seen_.find(name.substr(0, dash));
  return number >= 2 && counted != seen_.end() && counted->second >= number;
}

AnchorNames::Proposal AnchorNames::propose(std::string base) const {
  // Lines of one minute come together: the count of the last name asked
  // for is at hand without a lookup.
  const int* counted = nullptr;
  if (last_ != nullptr && last_->first == base) {
    counted = &last_->second;
  } else if (auto found = seen_.find(base); found != seen_.end()) {
    counted = &found->second;
  }
  if (counted == nullptr && !taken(base)) return Proposal{base, base, 1};
  // "t10:01-2" may itself be a name given before ("t10:01" can hold no "-",
  // but a Message-ID can): go on counting until the name is new. A name
  // "BASE-N" above BASE's own count can only have been given as a name of
  // its own.
  // Only a name given that holds a "-" and begins as `base` does can be
  // such a name; where none does (chat times), the first is new.
  const bool mayBeTaken = dashedLeads_[static_cast<unsigned char>(base[0])];
  for (int number = (counted != nullptr ? *counted : 1) + 1;; ++number) {
    std::string name = base + "-" + std::to_string(number);
    if (!mayBeTaken || !seen_.contains(name)) {
      return Proposal{std::move(base), std::move(name), number};
    }
  }
}

int AnchorNames::minuteOf(std::string_view time) {
  auto digit = [&](std::size_t at) { return static_cast<unsigned>(time[at] - '0') < 10; };
  if (time.size() != 5 || time[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) {
    return -1;
  }
  return ((time[0] - '0') * 10 + (time[1] - '0')) * 100 + (time[3] - '0') * 10 + (time[4] - '0');
}

void AnchorNames::gatherMinutes() const {
  if (!byMinutes_) return;
  byMinutes_ = false;
  for (std::size_t minute = 0; minute < minutes_.size(); ++minute) {
    if (minutes_[minute] == 0) continue;
    const char name[6] = {'t', static_cast<char>('0' + minute / 1000),
                          static_cast<char>('0' + minute / 100 % 10), ':',
                          static_cast<char>('0' + minute / 10 % 10),
                          static_cast<char>('0' + minute % 10)};
    seen_.emplace(std::string(name, 6), minutes_[minute]);
  }
  minutes_.clear();
  minutes_.shrink_to_fit();
}

void AnchorNames::keep(const Proposal& proposal) {
  if (byMinutes_) {
    if (proposal.minute >= 0) {
      if (minutes_.empty()) minutes_.assign(10000, 0);
      minutes_[static_cast<std::size_t>(proposal.minute)] = proposal.number;
      return;
    }
    // Only names of times begin with "t".
    if (proposal.base.starts_with('t')) gatherMinutes();
  }
  if (last_ == nullptr || last_->first != proposal.base) {
    auto [kept, added] = seen_.try_emplace(proposal.base, proposal.number);
    last_ = &*kept;
    if (added && proposal.base.find('-') != std::string::npos) {
      dashedLeads_[static_cast<unsigned char>(proposal.base[0])] = true;
    }
  }
  last_->second = proposal.number;
}

AnchorNames::Proposal AnchorNames::forTime(std::string_view time) const {
  Proposal proposal;
  forTime(time, proposal);
  return proposal;
}

void AnchorNames::forTime(std::string_view time, Proposal& into) const {
  if (byMinutes_) {
    into.minute = minuteOf(time);
    if (into.minute >= 0) {
      // "tHH:MM" and, past the first, "-" and the number, made in place.
      char name[24] = {'t', time[0], time[1], ':', time[3], time[4], '-'};
      const auto minute = static_cast<std::size_t>(into.minute);
      into.number = minutes_.empty() ? 1 : minutes_[minute] + 1;
      std::size_t size = 6;
      if (into.number > 1) {
        size = static_cast<std::size_t>(
            std::to_chars(name + 7, name + sizeof name, into.number).ptr - name);
      }
      // Lines of one minute come together: their base is already there.
      if (into.base.size() != 6 || std::memcmp(into.base.data(), name, 6) != 0) {
        into.base.assign(name, 6);
      }
      into.name.assign(name, size);
      return;
    }
    gatherMinutes();
  }
  // Lines of one minute come together: the base asked for last is this
  // one's when it is "t" and these bytes and they hold no "_" (a byte kept
  // as it stands never makes one, so they are their own name token).
  bool sameBase = into.base.size() == time.size() + 1 && into.base.starts_with('t') &&
                  std::string_view(into.base).substr(1) == time &&
                  time.find('_') == std::string_view::npos;
  if (!sameBase) {
    into.base.assign("t");
    appendNameToken(into.base, time);
  }
  // As propose has it: the next number of the last name kept, where no
  // name of its own that holds a "-" begins as it does.
  if (last_ != nullptr && last_->first == into.base && !dashedLeads_['t']) {
    into.minute = -1;
    into.number = last_->second + 1;
    into.name.assign(into.base);
    into.name.push_back('-');
    char digits[16];
    auto written = std::to_chars(digits, digits + sizeof digits, into.number);
    into.name.append(digits, static_cast<std::size_t>(written.ptr - digits));
    return;
  }
  into = propose(into.base);
}

AnchorNames::Proposal AnchorNames::forMessage(std::string_view messageId,
                                              std::string_view date) const {
  if (messageId.starts_with('<')) messageId.remove_prefix(1);
  if (messageId.ends_with('>')) messageId.remove_suffix(1);
  std::string base = messageId.empty() ? "d" : "m";
  appendNameToken(base, messageId.empty() ? date : messageId);
  return propose(std::move(base));
}

AnchorNames::Proposal AnchorNames::forDay(std::string_view date) const {
  std::string base = "day";
  appendNameToken(base, date);
  return propose(std::move(base));
}

std::string partPageName(std::string_view pageName, int part) {
  std::string name(pageName);
  if (part <= 1) return name;
  std::size_t suffix = name.ends_with(".htm") ? name.size() - 4 : name.size();
  name.insert(suffix, "-" + std::to_string(part));
  return name;
}

void appendHref(std::string& out, std::string_view path) {
  appendHexEscaped(out, path, '%', [](unsigned char byte) {
    return isAsciiAlnum(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
  });
}

// The page names as link targets, as every other link of the archive has
// them: a log's name may hold any byte.
std::string partLinkBack(std::string_view pageName, int part) {
  std::string link = "<p class=\"parts\"><a href=\"";
  appendHref(link, partPageName(pageName, part - 1));
  link += "\">&lt;&lt; " + std::to_string(part - 1) + "</a></p>\r\n";
  return link;
}

std::string partLinkOn(std::string_view pageName, int part) {
  std::string link = "<p class=\"parts\"><a href=\"";
  appendHref(link, partPageName(pageName, part + 1));
  link += "\">" + std::to_string(part + 1) + " &gt;&gt;</a></p>\r\n";
  return link;
}

std::string senderDisplayName(const SpeakerDirectory& speakers, std::string_view name,
                              std::string_view address) {
  if (!address.empty() && speakers.findSpeaker(address) != nullptr) {
    // The address's own rest ("@example.jp") says nothing of the person.
    return speakers.findSpeaker(address)->displayName;
  }
  std::string named(name.empty() ? address : name);
  speakers.rewriteNickname(named);
  return named;
}

}  // namespace tarvenlok
