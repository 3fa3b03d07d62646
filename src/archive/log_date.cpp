/*
 * Finds the day a log belongs to, from its name or its file time, and converts days to and from
 * text like "2026-12-20". dateFromName tries a full date first, then a month and day whose year
 * comes from a folder. Both searches go from left to right and take the first digits that make a
 * real day. Dates read from text must pass validDay; dateOfFileTime calculates its day and does
 * not use that check.
 */
#include "archive/log_date.h"

#include <cstdio>

namespace tarvenlok {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Does not check its input: callers make sure that there are only digits, and pass at most four,
// so the value cannot overflow.
int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The range of years also keeps other numbers from passing as dates: "12345678" would be the year
// 1234. The table gives February 29 days, so common years are handled before it is used:
// 2024-02-29 passes and 2026-02-29 does not.
bool validDay(int year, int month, int day) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && !leap) return day <= 28;
  return day <= kDays[month - 1];
}

bool isSeparator(char c) { return c == '-' || c == '_' || c == '.'; }

// Digits at `at` of exactly `count`, with no digit right before or after.
bool digitsAt(std::string_view name, std::size_t at, std::size_t count) {
  if (at + count > name.size()) return false;
  if (at > 0 && isDigit(name[at - 1])) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!isDigit(name[i])) return false;
  }
  return at + count == name.size() || !isDigit(name[at + count]);
}

std::optional<LogDate> fullDateIn(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (digitsAt(name, at, 8)) {
      LogDate date{number(name.substr(at, 4)), number(name.substr(at + 4, 2)),
                   number(name.substr(at + 6, 2))};
      if (validDay(date.year, date.month, date.day)) return date;
    }
    // The length is tested before name[at + 4] and name[at + 7] are read. Both separators must be
    // the same, so "2026-12.20" is no date. Digits that make no real day do not end the search,
    // and a later group may still match.
    if (digitsAt(name, at, 4) && at + 10 <= name.size() && isSeparator(name[at + 4]) &&
        name[at + 7] == name[at + 4] && digitsAt(name, at + 5, 2) && digitsAt(name, at + 8, 2)) {
      LogDate date{number(name.substr(at, 4)), number(name.substr(at + 5, 2)),
                   number(name.substr(at + 8, 2))};
      if (validDay(date.year, date.month, date.day)) return date;
    }
  }
  return std::nullopt;
}

// In "2359-1220" the first group would be month 23 and is refused, so the search goes on to "1220"
// and gives December 20.
std::optional<LogDate> monthDayIn(std::string_view name, int year) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    int month = 0;
    int day = 0;
    if (digitsAt(name, at, 4)) {
      month = number(name.substr(at, 2));
      day = number(name.substr(at + 2, 2));
    } else if (digitsAt(name, at, 2) && at + 5 <= name.size() && isSeparator(name[at + 2]) &&
               digitsAt(name, at + 3, 2)) {
      month = number(name.substr(at, 2));
      day = number(name.substr(at + 3, 2));
    } else {
      continue;
    }
    if (validDay(year, month, day)) return LogDate{year, month, day};
  }
  return std::nullopt;
}

}  // namespace

std::optional<LogDate> dateFromName(std::string_view name, const std::vector<std::string>& folders) {
  if (std::optional<LogDate> date = fullDateIn(name)) return date;
  for (const std::string& folder : folders) {
    if (folder.size() == 4 && digitsAt(folder, 0, 4)) {
      int year = number(folder);
      // January 1 exists in every year, so this tests the year's range alone. A folder "1234" is
      // passed over, but the first one that fits decides: if the name then holds no month and day,
      // folders farther up are not tried.
      if (validDay(year, 1, 1)) return monthDayIn(name, year);
    }
  }
  return std::nullopt;
}

LogDate dateOfFileTime(std::uint64_t fileTime) {
  // Days from 1601-01-01 to 1970-01-01.
  constexpr std::int64_t kEpochDays = 134774;
  // A day has 864000000000 units of 100 nanoseconds; the division drops the time of day.
  std::int64_t days = static_cast<std::int64_t>(fileTime / 864000000000ULL) - kEpochDays;
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  days += 719468;
  // The shift above counts days from March 1 of year 0, so that a leap day comes last in its year.
  // An era is 400 years, or 146097 days. For 1970-01-01 the count is 719468, which gives era 4 and
  // day 135080 of it.
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0, and each five from there take 153 days. Day 306 gives index 10,
  // which is January, day 1; January and February belong to the next calendar year, so 1969
  // becomes 1970.
  unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
  return LogDate{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

std::string isoDate(const LogDate& date) {
  // Year 0 is what a default LogDate holds and stands for no date.
  if (date.year == 0) return std::string();
  // The quick way below writes exactly four and two digits, so anything wider or negative goes
  // through snprintf. File times can reach years past 9999.
  if (date.year < 0 || date.year > 9999 || date.month < 0 || date.month > 99 || date.day < 0 ||
      date.day > 99) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
  }
  // Every log of a rerun asks for its date: no formatting of the C library.
  auto digit = [](int value) { return static_cast<char>('0' + value % 10); };
  return std::string{digit(date.year / 1000), digit(date.year / 100), digit(date.year / 10),
                     digit(date.year),        '-',                    digit(date.month / 10),
                     digit(date.month),       '-',                    digit(date.day / 10),
                     digit(date.day)};
}

// The digits are checked before number reads them. Because validDay applies, "2026-02-30" is
// refused, and so is a day before 1970 that isoDate wrote from a file time.
std::optional<LogDate> parseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!isDigit(text[i])) return std::nullopt;
  }
  LogDate date{number(text.substr(0, 4)), number(text.substr(5, 2)), number(text.substr(8, 2))};
  if (!validDay(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

}  // namespace tarvenlok
