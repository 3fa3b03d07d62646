#pragma once
// What both test suites expect of a page: its frame, typed from the HTML 4.01
// Transitional declaration rather than taken from the program's source, and
// the smallest chat log with the body it gives.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvenlok::test {

// The page's head around `title`, which stands as given (already escaped).
inline std::string pageHead(std::string_view title) {
  return std::string(
             "<!doctype html public \"-//W3C//DTD HTML 4.01 Transitional//EN\"\r\n"
             "\t\"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
             "<html>\r\n<head>\r\n"
             "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
             "<title>") +
         std::string(title) +
         "</title>\r\n"
         "<meta http-equiv=\"Content-Style-Type\" content=\"text/css; charset=Shift_JIS\">\r\n"
         "<meta http-equiv=\"Content-Language\" content=\"ja\">\r\n"
         "<link rel=\"StyleSheet\" href=\"tarvenlok.css\">\r\n"
         "</head>\r\n\r\n"
         "<body bgcolor=\"#FFFFCC\" text=\"#000033\" alink=\"#000080\" link=\"#0000FF\">\r\n"
         // "ＭＳ ゴシック" in Shift_JIS
         "<basefont face=\"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E\">\r\n";
}

// A page ends without a line end.
inline constexpr std::string_view kPageTail = "</body>\r\n</html>";

inline std::string framedPage(std::string_view title, std::string_view body) {
  return pageHead(title) + std::string(body) + std::string(kPageTail);
}

// The body of `page` when it is framed with `title`; nothing otherwise.
inline std::optional<std::string> bodyOf(std::string_view page, std::string_view title) {
  const std::string head = pageHead(title);
  if (page.size() < head.size() + kPageTail.size() || !page.starts_with(head) ||
      !page.ends_with(kPageTail)) {
    return std::nullopt;
  }
  page.remove_prefix(head.size());
  page.remove_suffix(kPageTail.size());
  return std::string(page);
}

// The fewest lines that make a chat log, and their page's body with no
// speaker configured.
inline const std::string kChat = "12:00 <a> x\r\n12:01 <b> y\r\n12:02 <a> z\r\n";
inline const std::string kChatBody =
    "12:00 <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"
    "12:01 <span class=\"talk_0\">&lt;b&gt; y</span><br>\r\n"
    "12:02 <span class=\"talk_0\">&lt;a&gt; z</span><br>\r\n";

}  // namespace tarvenlok::test
