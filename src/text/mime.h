#pragma once
// Mail as mail programs save it: folded header lines, encoded words in
// header values, quoted-printable and base64 bodies, multipart messages.
// Everything comes out as Shift_JIS, through the text conversion.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvenlok::mime {

// The folded value that begins at `value` (just after "Name: "): its line
// and every line after it that begins with a blank or a tab, without the
// last line end; no further than `end`.
std::string_view foldedValue(const char* value, const char* end);

// The value with the line ends of its folds taken out (only the CR LF
// goes: the blank that begins the next line stays).
void appendUnfolded(std::string_view folded, std::string& out);

// The value with its encoded words ("=?charset?B?...?=", "=?charset?Q?...?=")
// decoded; the blanks between two adjacent ones are dropped. A word of a
// charset not read here, or malformed, stays as it stands.
void appendHeaderText(std::string_view value, std::string& out);

// The unfolded value of the header field `name` (any letter case) in a
// header block, or empty when there is none.
std::string headerField(std::string_view header, std::string_view name);

struct BodyForm {
  bool multipart = false;
  bool encoded = false;  // quoted-printable or base64
  bool decodes() const { return multipart || encoded; }
};

// Whether a message with this header needs its body decoded.
BodyForm bodyFormOf(std::string_view header);

// The body as the page shows it: Shift_JIS lines, each ended by CR LF.
// Text parts decoded and converted in order (text/html, its tags removed,
// only when there is no text/plain); every other part one line
// "[添付: NAME, N KB]".
void appendShownBody(std::string_view header, std::string_view body, std::string& out);

void appendQuotedPrintable(std::string_view text, std::string& out);
void appendBase64(std::string_view text, std::string& out);

}  // namespace tarvenlok::mime
