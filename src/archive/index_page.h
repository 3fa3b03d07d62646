#pragma once
// The index page of one folder of an archive, and the navigation that every
// page of the archive shows. Pure: summaries in, HTML out.

#include <string>
#include <string_view>
#include <vector>

#include "archive/search_data.h"

namespace tarvenlok {

inline constexpr std::string_view kIndexName = "index.htm";
inline constexpr std::string_view kSearchPageName = "search.htm";
inline constexpr std::string_view kStyleSheetName = "tarvenlok.css";
// In the head of every page of the archive's own that a user may also keep
// a file of that name of (index, search page).
inline constexpr std::string_view kArchivePageMarker =
    "<meta name=\"generator\" content=\"tarvenlok archive\">";

// The search page and the style sheet an archive writes, as kept in the
// repository.
extern const std::string_view kSearchPage;
extern const std::string_view kStyleSheet;

struct FolderIndex {
  std::string title;  // the folder's path as the run names it
  // From this folder to the top: "" at the top, "../", "../../"...
  std::string toTop;
  bool isTop = false;
  std::vector<std::string> subfolders;  // names, each with an index of its own
  std::vector<LogSummary> logs;
};

// Logs by year and month, newest month first, in a month by date and name.
std::string indexPageText(const FolderIndex& folder);

// The index up to its logs: what depends on the folder alone (its title,
// its place and its subfolders), not on its logs' summaries. Whether an
// index that stands (or its first bytes) begins so, and goes on with its
// logs or its end, so that one with a list of folders more does not.
std::string indexPageStart(const FolderIndex& folder);
bool indexStartsWith(std::string_view index, std::string_view start);

// The links of a page: up to its folder's index, the logs before and after
// it (empty for none), and the search. `toTop` as in FolderIndex.
std::string pageNavigation(std::string_view previous, std::string_view next,
                           std::string_view toTop);

// appendHref (render/archive_marks.h) writes a name or path as a link target.

}  // namespace tarvenlok
