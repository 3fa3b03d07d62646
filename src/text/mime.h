#pragma once
// Mail as mail programs save it: folded header lines, encoded words in
// header values, quoted-printable and base64 bodies, multipart messages.
// Everything comes out as Shift_JIS, through the text conversion.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/encoding.h"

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
  // Of a body neither encoded nor multipart, in a text read as `textEncoding`:
  // the charset its bytes are to be converted from, when that is not the
  // text's own.
  std::optional<Encoding> converted;
  bool decodes() const { return multipart || encoded; }
};

// Whether a message with this header, in a text read as `textEncoding`,
// needs its body decoded or converted.
BodyForm bodyFormOf(std::string_view header, Encoding textEncoding = Encoding::shiftJis);
// The same, where the starts of the lines after the first that begin with
// "c" or "C" (after a line feed) are known, all of them and in order, as a
// scan of the header made for other ends has found them.
BodyForm bodyFormOfLines(std::string_view header, const char* const* lines, std::size_t count,
                         Encoding textEncoding);

// The encoding that an unencoded body naming `charset` is converted from,
// in a text read as `textEncoding`; none when its bytes are Shift_JIS
// already. Only a text read as Shift_JIS or ISO-2022-JP keeps the 8-bit
// bytes of such a body as they came; in one read as UTF-8 or EUC-JP they
// were converted with the text, and only a 7-bit body's are left.
std::optional<Encoding> conversionOfUnencoded(Encoding charset, Encoding textEncoding);

// The body as the page shows it: Shift_JIS lines, each ended by CR LF.
// Text parts decoded and converted in order (text/html, its tags removed,
// only when there is no text/plain); every other part one line
// "[添付: NAME, N KB]". `textEncoding` is what the whole text was read as.
void appendShownBody(std::string_view header, std::string_view body, std::string& out,
                     Encoding textEncoding = Encoding::shiftJis);

void appendQuotedPrintable(std::string_view text, std::string& out);
void appendBase64(std::string_view text, std::string& out);

}  // namespace tarvenlok::mime
