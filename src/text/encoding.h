#pragma once
// The Japanese encodings an input may come in, and their conversion to
// Shift_JIS (code page 932), the encoding of every page. A character that
// the code page cannot hold is written as a numeric character reference
// ("&#x1F600;"); a malformed sequence as "&#xFFFD;".

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvenlok {

enum class Encoding { shiftJis, utf8, iso2022Jp, eucJp, latin1 };

// How a whole input is to be read, decided in one pass: UTF-8 when it
// starts with the byte order mark, or is valid UTF-8 with multi-byte
// sequences that no plausible Shift_JIS text makes; ISO-2022-JP when it
// holds an escape into JIS X 0208 or JIS-Roman; EUC-JP when it holds no
// byte that EUC-JP cannot and is no plausible Shift_JIS text; else
// Shift_JIS.
Encoding detectEncoding(std::string_view input);

// The same pass, telling also whether the input holds a NUL byte or the
// formatting codes of chat clients, so that no second pass is needed to
// learn it. (Of a text in another encoding, the codes are not told: it is
// converted, and its conversion is looked at.)
struct InputScan {
  Encoding encoding;
  bool holdsNul;
  bool holdsFormattingCodes;
};
InputScan scanInput(std::string_view input);

// Calls job(0) ... job(count - 1), at once where it can, and returns when
// all are done.
using RunAtOnce = std::function<void(std::size_t count, const std::function<void(std::size_t)>& job)>;

// The same scan, with the same result, of a large input: once the first
// `scannedAlone` bytes or so have shown what the rest can still change
// (for most texts not in ASCII, that they can only be Shift_JIS), the rest
// is classified in `parts` parts run at once, and their findings are
// combined in order. An input of less than twice that is scanned whole.
inline constexpr std::size_t kScannedAlone = std::size_t{64} << 10;
InputScan scanInput(std::string_view input, std::size_t parts, const RunAtOnce& runAtOnce,
                    std::size_t scannedAlone = kScannedAlone);

// The encoding a MIME charset name stands for, in any letter case; none for
// a charset this program does not read.
std::optional<Encoding> encodingOfCharset(std::string_view charset);

// Appends `text`, read in `encoding`, to `out` as Shift_JIS. A leading
// UTF-8 byte order mark is dropped.
void appendAsShiftJis(std::string_view text, Encoding encoding, std::string& out);

// `input` as Shift_JIS: the input itself when it is Shift_JIS already
// (detected once), else its conversion in `storage`.
std::string_view asShiftJis(std::string_view input, std::string& storage);
std::string_view asShiftJis(std::string_view input, Encoding encoding, std::string& storage);

// Appends the code point as Shift_JIS, or as a reference when code page 932
// cannot hold it.
void appendCodePoint(char32_t codePoint, std::string& out);

}  // namespace tarvenlok
