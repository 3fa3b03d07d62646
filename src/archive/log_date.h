#pragma once
// The date an archive files a log under: from its name where the name holds
// one, else from the log's last-write time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvenlok {

struct LogDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const LogDate&) const = default;
  auto operator<=>(const LogDate&) const = default;
};

// "20261220", "2026-12-20" (or "_", "."), anywhere in the name; "1220" (or
// "12-20") when a folder above it, nearest first in `folders`, is named as
// a year such as "2026".
std::optional<LogDate> dateFromName(std::string_view name, const std::vector<std::string>& folders);

// The UTC day of a last-write time (100-nanosecond units since 1601).
LogDate dateOfFileTime(std::uint64_t fileTime);

// "2026-12-20"; "" for no date.
std::string isoDate(const LogDate& date);
std::optional<LogDate> parseIsoDate(std::string_view text);

}  // namespace tarvenlok
