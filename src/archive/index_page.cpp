/*
 * Builds the HTML of a folder's index page and the navigation paragraph for an archive's pages,
 * and returns both as strings. indexPageStart and indexPageText both begin with appendIndexStart,
 * so for the same folder the first's result is a prefix of the second's. indexStartsWith relies on
 * that to tell whether a standing index still fits its folder without its log summaries. After the
 * shared start come one table a month and the closing tags.
 */
#include "archive/index_page.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "archive/log_date.h"
#include "text/escape.h"
#include "text/output_text.h"

namespace tarvenlok {
namespace {

// The Japanese words, in Shift_JIS.
constexpr std::string_view kChat = "\x83\x60\x83\x83\x83\x62\x83\x67";     // "チャット"
constexpr std::string_view kMail = "\x83\x81\x81\x5b\x83\x8b";             // "メール"
constexpr std::string_view kLines = "\x8d\x73";                             // "行"
constexpr std::string_view kMessages = "\x92\xca";                          // "通"
constexpr std::string_view kSearch = "\x8c\x9f\x8d\xf5";                    // "検索"
constexpr std::string_view kUp = "\x8f\xe3\x82\xcc\x8a\x4b\x91\x77";        // "上の階層"
constexpr std::string_view kPrevious = "\x91\x4f\x82\xd6";                  // "前へ"
constexpr std::string_view kNext = "\x8e\x9f\x82\xd6";                      // "次へ"
constexpr std::string_view kIndex = "\x8d\xf5\x88\xf8";                     // "索引"
// Also the heading that indexStartsWith looks for to recognise a folder list, so the page and the
// check must go on sharing this constant.
constexpr std::string_view kFolders = "\x83\x74\x83\x48\x83\x8b\x83\x5f";   // "フォルダ"
constexpr std::string_view kLog = "\x83\x8d\x83\x4f";                       // "ログ"
constexpr std::string_view kKind = "\x8e\xed\x97\xde";                      // "種類"
constexpr std::string_view kDate = "\x93\xfa\x95\x74";                      // "日付"
constexpr std::string_view kFirst = "\x8d\xc5\x8f\x89";                     // "最初"
constexpr std::string_view kLast = "\x8d\xc5\x8c\xe3";                      // "最後"
constexpr std::string_view kCount = "\x90\x94";                             // "数"
constexpr std::string_view kSpeakers = "\x98\x62\x82\xb5\x8e\xe8";          // "話し手"
constexpr std::string_view kSize = "\x91\xe5\x82\xab\x82\xb3";              // "大きさ"
constexpr std::string_view kNoDate = "----";

// The charset named here must agree with the byte strings above, which go out as they are. The
// head is left open so that the marker and title can follow.
constexpr std::string_view kHead =
    "<!doctype html public \"-//W3C//DTD HTML 4.01 Transitional//EN\"\r\n"
    "\t\"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
    "<html>\r\n<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n";

void appendText(OutputText& out, std::string_view text) { appendEscaped(out, text); }

// Only the target is encoded here. The text is written as it is, so a caller with a name from
// outside must escape it first, as appendLogRow does.
void appendLink(OutputText& out, std::string_view href, std::string_view text) {
  std::string target;
  appendHref(target, href);
  out.append("<a href=\"");
  out.append(target);
  out.append("\">");
  out.append(text);
  out.append("</a>");
}

// Kilobytes round up, so 1025 bytes show as "2 KB" and no log of a kilobyte or more shows less
// than it holds. Megabytes round to the nearest: 1572864 bytes, one and a half, show as "2 MB".
std::string sizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  if (bytes < 1024 * 1024) return std::to_string((bytes + 1023) / 1024) + " KB";
  return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " MB";
}

void appendLogRow(OutputText& out, const LogSummary& log) {
  out.append("<tr><td>");
  OutputText name;
  appendText(name, log.pageName);
  appendLink(out, log.pageName, name.text());
  out.append("</td><td>");
  // Any kind but "chat" is labelled as mail, and its count is given in messages instead of lines.
  bool chat = log.kind == "chat";
  out.append(chat ? kChat : kMail);
  out.append("</td><td>");
  appendText(out, log.date.empty() ? kNoDate : std::string_view(log.date));
  out.append("</td><td>");
  appendText(out, log.first);
  out.append("</td><td>");
  appendText(out, log.last);
  out.append("</td><td align=\"right\">");
  out.append(std::to_string(log.count));
  out.append(" ");
  out.append(chat ? kLines : kMessages);
  out.append("</td><td class=\"speakers\">");
  // Speakers keep the order of the summary, which completeSummary fills with the most lines first.
  // The number in brackets is that speaker's lines, as in "a (12), b (3)".
  for (std::size_t i = 0; i < log.speakers.size(); ++i) {
    if (i > 0) out.append(", ");
    appendText(out, log.speakers[i].first);
    out.append(" (" + std::to_string(log.speakers[i].second) + ")");
  }
  out.append("</td><td align=\"right\">");
  out.append(sizeText(log.logSize));
  out.append("</td></tr>\r\n");
}

void appendTableHead(OutputText& out) {
  out.append("<table class=\"logs\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\r\n<tr>");
  // These eight headings stand in the order in which appendLogRow writes its cells; a column added
  // or moved in one must change in the other.
  for (std::string_view heading : {kLog, kKind, kDate, kFirst, kLast, kCount, kSpeakers, kSize}) {
    out.append("<th>");
    out.append(heading);
    out.append("</th>");
  }
  out.append("</tr>\r\n");
}

}  // namespace

namespace {

void appendIndexStart(OutputText& out, const FolderIndex& folder) {
  out.append(kHead);
  // The marker goes before the title, whose length varies, so it stays at a fixed place near the
  // front, where a search of only the first bytes, such as writtenByUs makes, can find it.
  out.append(kArchivePageMarker);
  out.append("\r\n<title>");
  appendText(out, folder.title);
  out.append("</title>\r\n<link rel=\"StyleSheet\" href=\"tarvenlok.css\">\r\n</head>\r\n\r\n");
  out.append("<body bgcolor=\"#FFFFCC\" text=\"#000033\" alink=\"#000080\" link=\"#0000FF\">\r\n");
  out.append("<p class=\"nav\">");
  if (!folder.isTop) {
    appendLink(out, "../" + std::string(kIndexName), kUp);
    out.append(" | ");
  }
  // With toTop as "../../" the target becomes "../../search.htm"; at the top, where toTop is
  // empty, it is the bare name.
  appendLink(out, folder.toTop + std::string(kSearchPageName), kSearch);
  out.append("</p>\r\n<h1>");
  appendText(out, folder.title);
  out.append("</h1>\r\n");

  // Without subfolders not even the heading is written. indexStartsWith must then look past the
  // start to notice a standing page that does have the list.
  if (!folder.subfolders.empty()) {
    out.append("<h2>");
    out.append(kFolders);
    out.append("</h2>\r\n<ul class=\"folders\">\r\n");
    for (const std::string& name : folder.subfolders) {
      // The name is escaped for showing, while appendLink gets the raw name for the target and
      // encodes it in its own way.
      OutputText shown;
      appendText(shown, name);
      shown.append("/");
      out.append("<li>");
      appendLink(out, name + "/" + std::string(kIndexName), shown.text());
      out.append("</li>\r\n");
    }
    out.append("</ul>\r\n");
  }
}

}  // namespace

std::string indexPageStart(const FolderIndex& folder) {
  OutputText out;
  appendIndexStart(out, folder);
  return out.take();
}

bool indexStartsWith(std::string_view index, std::string_view start) {
  if (!index.starts_with(start)) return false;
  // What follows is a month's heading or the end, not a list of folders
  // that the start lacks.
  std::string_view rest = index.substr(start.size());
  // A folder without logs: indexPageText closes the body right after the start.
  if (rest.starts_with("</body>")) return true;
  // If the folder has lost all its subfolders, the new start ends before the old page's folder
  // list, so the prefix still matches. The heading that follows then gives the old page away,
  // since a month's heading is a date such as "2026-12" or the dashes.
  std::string folders = "<h2>" + std::string(kFolders) + "</h2>";
  return rest.starts_with("<h2>") && !rest.starts_with(folders);
}

std::string indexPageText(const FolderIndex& folder) {
  OutputText out;
  appendIndexStart(out, folder);

  // Months newest first; in a month, by date and then name.
  std::map<std::string, std::vector<const LogSummary*>, std::greater<>> months;
  for (const LogSummary& log : folder.logs) {
    // "2026-12-20" goes under "2026-12". A shorter or empty date takes the empty key, which the
    // descending order puts last and which is headed by dashes. The pointers refer into
    // folder.logs, which stays unchanged while they are used.
    months[log.date.size() >= 7 ? log.date.substr(0, 7) : std::string()].push_back(&log);
  }
  for (auto& [month, logs] : months) {
    // Dates written year first with leading zeros sort correctly as text. The page name settles
    // equal dates, so the order in which the logs were handed over does not show.
    std::sort(logs.begin(), logs.end(), [](const LogSummary* a, const LogSummary* b) {
      return std::tie(a->date, a->pageName) < std::tie(b->date, b->pageName);
    });
    out.append("<h2>");
    appendText(out, month.empty() ? kNoDate : std::string_view(month));
    out.append("</h2>\r\n");
    appendTableHead(out);
    for (const LogSummary* log : logs) appendLogRow(out, *log);
    out.append("</table>\r\n");
  }
  out.append("</body>\r\n</html>");
  return out.take();
}

// The index link has no path because it leads to the page's own folder. An empty neighbour drops
// its separator along with its link, so no stray bar is left at either end of a run of logs.
std::string pageNavigation(std::string_view previous, std::string_view next,
                           std::string_view toTop) {
  OutputText out;
  out.append("<p class=\"nav\">");
  appendLink(out, kIndexName, kIndex);
  if (!previous.empty()) {
    out.append(" | ");
    appendLink(out, previous, kPrevious);
  }
  if (!next.empty()) {
    out.append(" | ");
    appendLink(out, next, kNext);
  }
  out.append(" | ");
  appendLink(out, std::string(toTop) + std::string(kSearchPageName), kSearch);
  out.append("</p>\r\n");
  return out.take();
}

}  // namespace tarvenlok
