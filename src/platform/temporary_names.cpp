/*
 * Builds the names of pages' temporary files and takes them apart again. A name carries the page's
 * name, or its hash where a limit is passed, then the process and sequence numbers. The reader
 * strips those parts from the right, so a change to the layout must be made on both sides.
 */
#include "platform/temporary_names.h"

#include <climits>
#include <cstdint>
#include <cstdio>

namespace tarvenlok::platform {
namespace {

constexpr std::string_view kProgramMark = ".tarvenlok-";
constexpr std::string_view kEnd = ".tmp";
constexpr std::size_t kHashSize = 16;

// The number at the end of `text` after a "-", as "%lu" writes it; the text
// loses both. False when there is none.
bool takeNumber(std::string_view& text, unsigned long& number) {
  std::size_t dash = text.rfind('-');
  if (dash == std::string_view::npos) return false;
  std::string_view digits = text.substr(dash + 1);
  // "%lu" writes no leading zeros: "-0" is taken, "-07" is not.
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
  number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    auto digit = static_cast<unsigned long>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap unnoticed. With a 32-bit long,
    // 429496729 may take a 5 but not a 6.
    if (number > (ULONG_MAX - digit) / 10) return false;  // no number this program writes
    number = number * 10 + digit;
  }
  text = text.substr(0, dash);
  return true;
}

bool isHash(std::string_view text) {
  if (text.size() != kHashSize) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string pageNameHash(std::string_view pageName) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (char c : pageName) {
    // Without the cast, bytes above 0x7F would be sign-extended where char is signed, and the hash
    // would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  char hex[kHashSize + 1];
  // Padded with zeros to 16 lower-case digits, the only form `isHash` takes.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

std::string temporaryPathFor(std::string_view folder, std::string_view pageName,
                             unsigned long process, unsigned long sequence,
                             std::size_t nameLimit, std::size_t pathLimit) {
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "%lu-%lu", process, sequence);
  std::string name = "." + std::string(pageName) + std::string(kProgramMark) + numbers +
                     std::string(kEnd);
  if (name.size() > nameLimit || folder.size() + name.size() > pathLimit) {
    name = std::string(kProgramMark) + pageNameHash(pageName) + "-" + numbers + std::string(kEnd);
  }
  return std::string(folder) + name;
}

// Read from the end: the page's own name may hold anything.
bool readTemporaryName(std::string_view name, TemporaryName& read) {
  if (!name.ends_with(kEnd)) return false;
  std::string_view rest = name.substr(0, name.size() - kEnd.size());
  unsigned long sequence = 0;
  // The sequence stands last, so it comes off first. `read.process` may be altered even when the
  // result is false.
  if (!takeNumber(rest, sequence) || !takeNumber(rest, read.process)) return false;
  if (rest.starts_with(kProgramMark) && isHash(rest.substr(kProgramMark.size()))) {
    read.pageName.clear();
    read.pageHash = rest.substr(kProgramMark.size());
    return true;
  }
  // The mark without its "-", which went with the process number.
  std::string_view mark = kProgramMark.substr(0, kProgramMark.size() - 1);
  // At least one character of page name must remain: "..tarvenlok" is refused, ".a.tarvenlok"
  // gives "a".
  if (rest.size() <= 1 + mark.size() || rest[0] != '.' || !rest.ends_with(mark)) return false;
  read.pageName = rest.substr(1, rest.size() - 1 - mark.size());
  read.pageHash.clear();
  return true;
}

}  // namespace tarvenlok::platform
