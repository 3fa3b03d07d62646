#include "text/mime.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "text/byte_scan.h"
#include "text/encoding.h"

namespace tarvenlok::mime {
namespace {

constexpr std::string_view kAttachment = "[\x93Y\x95t: ";  // "[添付: "
// Parts within parts within parts: deeper ones are shown as attachments,
// which keeps the walk's stack small whatever a message holds.
constexpr int kDeepestPart = 8;

char lowered(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowered(a[i]) != lowered(b[i])) return false;
  }
  return true;
}

// One word of `text` against the same of `lower` (see beginsIgnoringCase).
template <typename Word>
bool wordMatchesIgnoringCase(const char* text, const char* lower) {
  Word got, want;
  std::memcpy(&got, text, sizeof(Word));
  std::memcpy(&want, lower, sizeof(Word));
  // 0x80 in each byte of `want` from 'a' to 'z', none carrying into the next.
  constexpr Word kEach = static_cast<Word>(0x0101010101010101);
  const Word letters =
      (want + kEach * (0x80 - 'a')) & ~(want + kEach * (0x80 - 'z' - 1)) & (kEach * 0x80);
  return (got | (letters >> 2)) == want;
}

// Whether `text` begins with `lower`, an ASCII literal in lower case, in
// any letter case: eight bytes at a time (four where it is shorter), where
// a letter of the literal matches either case of itself by taking bit 5
// from the text. Beyond the first word, the last is taken whole,
// overlapping the one before.
bool beginsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  auto matches = [&](std::size_t i) {
    return wordMatchesIgnoringCase<std::uint64_t>(text.data() + i, lower.data() + i);
  };
  auto matchesFour = [&](std::size_t i) {
    return wordMatchesIgnoringCase<std::uint32_t>(text.data() + i, lower.data() + i);
  };
  if (lower.size() < 8) {
    if (lower.size() >= 4) return matchesFour(0) && matchesFour(lower.size() - 4);
    for (std::size_t i = 0; i < lower.size(); ++i) {
      if (lowered(text[i]) != lower[i]) return false;
    }
    return true;
  }
  std::size_t i = 0;
  for (; i + 8 <= lower.size(); i += 8) {
    if (!matches(i)) return false;
  }
  return i == lower.size() || matches(lower.size() - 8);
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowered(c);
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (isBlank(text.front()) || text.front() == '\r' || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr std::array<std::int8_t, 256> kBase64 = [] {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(letters[i])] = static_cast<std::int8_t>(i);
  return table;
}();

// One encoded word at `p`: its charset, form and text, and where it ends.
struct EncodedWord {
  std::string_view charset;
  char form = 0;
  std::string_view text;
  const char* end = nullptr;
};

std::optional<EncodedWord> encodedWordAt(const char* p, const char* end) {
  if (end - p < 8 || p[0] != '=' || p[1] != '?') return std::nullopt;
  const char* charset = p + 2;
  const char* q = charset;
  while (q < end && *q != '?' && !isBlank(*q) && *q != '\r' && *q != '\n') ++q;
  if (q == charset || end - q < 4 || *q != '?' || q[2] != '?') return std::nullopt;
  char form = static_cast<char>(lowered(q[1]));
  if (form != 'b' && form != 'q') return std::nullopt;
  const char* text = q + 3;
  const char* r = text;
  // The text holds no blank and ends at the first "?=".
  while (r + 1 < end && !(r[0] == '?' && r[1] == '=') && !isBlank(*r) && *r != '\r' && *r != '\n') ++r;
  if (r + 1 >= end || r[0] != '?' || r[1] != '=') return std::nullopt;
  std::string_view name(charset, static_cast<std::size_t>(q - charset));
  // A language after "*" (charset*lang) does not change the charset.
  name = name.substr(0, name.find('*'));
  return EncodedWord{name, form, std::string_view(text, static_cast<std::size_t>(r - text)), r + 2};
}

bool decodeWordText(const EncodedWord& word, std::string& bytes) {
  if (word.form == 'b') {
    for (char c : word.text) {
      if (kBase64[static_cast<unsigned char>(c)] < 0 && c != '=') return false;
    }
    appendBase64(word.text, bytes);
    return true;
  }
  for (std::size_t i = 0; i < word.text.size(); ++i) {
    char c = word.text[i];
    if (c == '_') {
      bytes.push_back(' ');
    } else if (c == '=' && i + 2 < word.text.size() && hexValue(word.text[i + 1]) >= 0 &&
               hexValue(word.text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hexValue(word.text[i + 1]) * 16 + hexValue(word.text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  return true;
}

// Header parameters: `name=value` or `name="value"` after the first ";".
// The value as it stands in `value`, or, where a quoted one escapes a
// byte, unescaped into `unescaped`.
// The parameters after the first ";" of `value` at `at` (npos: none).
std::string_view parameterAfter(std::string_view value, std::size_t at, std::string_view name,
                                std::string& unescaped) {
  while (at != std::string_view::npos) {
    std::string_view rest = value.substr(at + 1);
    // Most often the name sought comes first, after blanks: then it is the
    // key, as the general reading below would find it.
    std::size_t blanks = 0;
    while (blanks < rest.size() && isBlank(rest[blanks])) ++blanks;
    std::string_view key;
    std::size_t equals;
    if (rest.size() - blanks > name.size() && rest[blanks + name.size()] == '=' &&
        beginsIgnoringCase(rest.substr(blanks), name)) {
      key = name;
      equals = blanks + name.size();
    } else {
      equals = rest.find('=');
      if (equals == std::string_view::npos) return {};
      std::size_t next = rest.substr(0, equals).find(';');
      if (next != std::string_view::npos) {
        at = at + 1 + next;
        continue;
      }
      key = trimmed(rest.substr(0, equals));
    }
    std::string_view raw = rest.substr(equals + 1);
    while (!raw.empty() && isBlank(raw.front())) raw.remove_prefix(1);
    std::string_view result;
    std::size_t consumed = 0;
    if (!raw.empty() && raw.front() == '"') {
      // Up to the closing quote, or on to the end where there is none.
      std::size_t close = std::min(raw.find('"', 1), raw.size());
      std::size_t escape = raw.substr(0, close).find('\\', 1);
      if (escape == std::string_view::npos) {
        result = raw.substr(1, close - 1);
        consumed = close + 1;
      } else {
        unescaped.assign(raw.substr(1, escape - 1));
        std::size_t i = escape;
        for (; i < raw.size() && raw[i] != '"'; ++i) {
          if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
          unescaped.push_back(raw[i]);
        }
        result = unescaped;
        consumed = i + 1;
      }
    } else {
      std::size_t stop = raw.find(';');
      result = trimmed(raw.substr(0, stop));
      consumed = stop == std::string_view::npos ? raw.size() : stop;
    }
    if (key.data() == name.data() || equalsIgnoringCase(key, name)) return result;
    std::size_t after = static_cast<std::size_t>(raw.data() - value.data()) + consumed;
    at = after < value.size() ? value.find(';', after) : std::string_view::npos;
  }
  return {};
}

std::string_view parameterIn(std::string_view value, std::string_view name, std::string& unescaped) {
  return parameterAfter(value, value.find(';'), name, unescaped);
}

std::string parameter(std::string_view value, std::string_view name) {
  std::string unescaped;
  return std::string(parameterIn(value, name, unescaped));
}

// A name given as charset''percent-encoded bytes (name*=UTF-8''%E3%81%82).
std::string extendedParameter(std::string_view value, std::string_view name) {
  std::string raw = parameter(value, std::string(name) + "*");
  if (raw.empty()) return {};
  std::size_t first = raw.find('\'');
  std::size_t second = first == std::string::npos ? first : raw.find('\'', first + 1);
  if (second == std::string::npos) return {};
  std::string bytes;
  for (std::size_t i = second + 1; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2])));
      i += 2;
    } else {
      bytes.push_back(raw[i]);
    }
  }
  std::string out;
  std::optional<Encoding> encoding = encodingOfCharset(raw.substr(0, first));
  appendAsShiftJis(bytes, encoding.value_or(Encoding::shiftJis), out);
  return out;
}

struct Part {
  std::string type;  // lower case, "text/plain" when none is named
  std::string charset;
  std::string encoding;  // lower case
  std::string name;
  std::string_view body;
};

Part partOf(std::string_view header, std::string_view body) {
  Part part;
  std::string contentType = headerField(header, "Content-Type");
  std::string_view type = trimmed(std::string_view(contentType).substr(0, contentType.find(';')));
  part.type = type.empty() ? std::string("text/plain") : lowercase(type);
  part.charset = parameter(contentType, "charset");
  part.encoding = lowercase(trimmed(headerField(header, "Content-Transfer-Encoding")));
  std::string disposition = headerField(header, "Content-Disposition");
  std::string name = extendedParameter(disposition, "filename");
  if (name.empty()) name = extendedParameter(contentType, "name");
  if (name.empty()) {
    std::string raw = parameter(disposition, "filename");
    if (raw.empty()) raw = parameter(contentType, "name");
    appendHeaderText(raw, name);
  }
  part.name = name.empty() ? part.type : name;
  part.body = body;
  return part;
}

// The header of a part and its body: they part at its first empty line.
std::pair<std::string_view, std::string_view> splitPart(std::string_view part) {
  if (part.starts_with("\r\n")) return {{}, part.substr(2)};
  std::size_t blank = part.find("\r\n\r\n");
  if (blank == std::string_view::npos) return {part, {}};
  return {part.substr(0, blank + 2), part.substr(blank + 4)};
}

// The parts of a multipart body, nested parts taken in their place.
void collectParts(std::string_view header, std::string_view body, int depth, std::vector<Part>& parts) {
  Part part = partOf(header, body);
  std::string boundary = parameter(headerField(header, "Content-Type"), "boundary");
  if (!part.type.starts_with("multipart/") || boundary.empty() || depth >= kDeepestPart) {
    parts.push_back(std::move(part));
    return;
  }
  std::string delimiter = "\r\n--" + boundary;
  // The first boundary may be the body's first line.
  std::string_view rest = body;
  std::size_t at = rest.starts_with(std::string_view(delimiter).substr(2)) ? 0 : rest.find(delimiter);
  if (at == std::string_view::npos) {
    parts.push_back(std::move(part));
    return;
  }
  rest = rest.substr(at == 0 ? delimiter.size() - 2 : at + delimiter.size());
  while (!rest.starts_with("--")) {
    std::size_t lineEnd = rest.find("\r\n");
    if (lineEnd == std::string_view::npos) break;
    rest = rest.substr(lineEnd + 2);
    std::size_t next = rest.find(delimiter);
    std::string_view content = rest.substr(0, next);
    auto [partHeader, partBody] = splitPart(content);
    collectParts(partHeader, partBody, depth + 1, parts);
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + delimiter.size());
  }
}

void appendDecoded(const Part& part, std::string& bytes) {
  if (part.encoding == "base64") {
    appendBase64(part.body, bytes);
  } else if (part.encoding == "quoted-printable") {
    appendQuotedPrintable(part.body, bytes);
  } else {
    bytes.append(part.body);
  }
}

// Text lines end with CR LF, whatever the sender's encoder wrote.
void appendLines(std::string_view text, std::string& out) {
  std::size_t start = out.size();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    std::size_t lineEnd = lf > at && text[lf - 1] == '\r' ? lf - 1 : lf;
    out.append(text.substr(at, lineEnd - at));
    out.append("\r\n");
    at = lf + 1;
  }
  if (out.size() > start && !std::string_view(out).ends_with("\r\n")) out.append("\r\n");
}

void removeTags(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t open = text.find('<', at);
    out.append(text, at, open == std::string::npos ? std::string::npos : open - at);
    if (open == std::string::npos) break;
    std::size_t close = text.find('>', open);
    if (close == std::string::npos) break;
    at = close + 1;
  }
  text.swap(out);
}

void appendText(const Part& part, std::string& out, Encoding textEncoding) {
  std::string bytes;
  appendDecoded(part, bytes);
  std::optional<Encoding> encoding = encodingOfCharset(part.charset);
  if (part.charset.empty()) {
    // Mail that names no charset and holds the escape into kanji is
    // ISO-2022-JP, as Japanese mail always was.
    encoding = bytes.find("\x1B$B") != std::string::npos ? Encoding::iso2022Jp : Encoding::shiftJis;
  }
  std::string text;
  // Unencoded text was converted with the whole folder already, unless it
  // names a charset of its own.
  Encoding from = encoding.value_or(Encoding::shiftJis);
  bool converts = true;
  if (part.encoding != "base64" && part.encoding != "quoted-printable") {
    std::optional<Encoding> own;
    if (!part.charset.empty() && encoding) own = conversionOfUnencoded(*encoding, textEncoding);
    converts = own.has_value();
    from = own.value_or(Encoding::shiftJis);
  }
  if (converts) {
    appendAsShiftJis(bytes, from, text);
    // A big body is held once decoded and once converted, never more.
    std::string().swap(bytes);
  } else {
    text.swap(bytes);
  }
  if (part.type == "text/html") removeTags(text);
  appendLines(text, out);
}

void appendAttachmentLine(const Part& part, std::string& out) {
  std::string bytes;
  appendDecoded(part, bytes);
  out.append(kAttachment);
  out.append(part.name);
  out.append(", ");
  out.append(std::to_string((bytes.size() + 1023) / 1024));
  out.append(" KB]\r\n");
}

}  // namespace

namespace {

// foldedValue(value, end), where the first line feed from `value` on is
// known (null: none before `end`); `folds` says whether a line continues it.
std::string_view foldedFrom(const char* value, const char* lineEnd, const char* end, bool& folds) {
  folds = false;
  for (;;) {
    if (lineEnd == nullptr) return std::string_view(value, static_cast<std::size_t>(end - value));
    const char* next = lineEnd + 1;
    if (next >= end || !isBlank(*next)) {
      const char* stop = lineEnd > value && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
      return std::string_view(value, static_cast<std::size_t>(stop - value));
    }
    folds = true;
    lineEnd = static_cast<const char*>(std::memchr(next, '\n', static_cast<std::size_t>(end - next)));
  }
}

}  // namespace

std::string_view foldedValue(const char* value, const char* end) {
  bool folds;
  return foldedFrom(value, static_cast<const char*>(std::memchr(value, '\n', static_cast<std::size_t>(end - value))),
                    end, folds);
}

void appendUnfolded(std::string_view folded, std::string& out) {
  for (std::size_t at = 0; at < folded.size();) {
    std::size_t lf = folded.find('\n', at);
    if (lf == std::string_view::npos) {
      out.append(folded.substr(at));
      return;
    }
    std::size_t stop = lf > at && folded[lf - 1] == '\r' ? lf - 1 : lf;
    out.append(folded.substr(at, stop - at));
    at = lf + 1;
  }
}

void appendHeaderText(std::string_view value, std::string& out) {
  const char* p = value.data();
  const char* end = p + value.size();
  // Bytes of adjacent words of one charset are joined before they are
  // converted, as a character may be split between two words.
  std::string pending;
  std::string_view pendingCharset;
  Encoding pendingEncoding = Encoding::shiftJis;
  auto flush = [&] {
    if (!pendingCharset.empty()) appendAsShiftJis(pending, pendingEncoding, out);
    pending.clear();
    pendingCharset = {};
  };
  while (p < end) {
    const char* mark = static_cast<const char*>(std::memchr(p, '=', static_cast<std::size_t>(end - p)));
    if (mark == nullptr) break;
    std::optional<EncodedWord> word = encodedWordAt(mark, end);
    std::optional<Encoding> encoding;
    std::string bytes;
    if (word) encoding = encodingOfCharset(word->charset);
    if (!word || !encoding || !decodeWordText(*word, bytes)) {
      flush();
      out.append(p, static_cast<std::size_t>(mark + 1 - p));
      p = mark + 1;
      continue;
    }
    // Only blanks between this word and the one before: they go.
    std::string_view between(p, static_cast<std::size_t>(mark - p));
    bool adjacent = !pendingCharset.empty() && trimmed(between).empty();
    if (!adjacent) {
      flush();
      out.append(between);
    }
    if (!pendingCharset.empty() && !equalsIgnoringCase(pendingCharset, word->charset)) flush();
    pendingCharset = word->charset;
    pendingEncoding = *encoding;
    pending.append(bytes);
    p = word->end;
    // The blanks after a word wait to see whether another word follows.
    const char* q = p;
    while (q < end && (isBlank(*q) || *q == '\r' || *q == '\n')) ++q;
    if (q == end || !encodedWordAt(q, end)) {
      flush();
    }
  }
  flush();
  out.append(p, static_cast<std::size_t>(end - p));
}

std::string headerField(std::string_view header, std::string_view name) {
  const char* p = header.data();
  const char* end = p + header.size();
  // Only a line that begins with "c" can be one of the two: the first line,
  // then those that one scan of the header finds after a line feed.
  auto nextCandidate = [end](const char* from) {
    const char* lineFeed = findLineFeedBefore(from, end, 'c');
    return lineFeed == nullptr ? end : lineFeed + 1;
  };
  if (p < end && lowered(*p) != 'c') p = nextCandidate(p);
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* lineEnd = lf == nullptr ? end : lf;
    std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
    if (line.size() > name.size() && line[name.size()] == ':' &&
        equalsIgnoringCase(line.substr(0, name.size()), name)) {
      const char* value = p + name.size() + 1;
      while (value < end && isBlank(*value)) ++value;
      std::string out;
      appendUnfolded(foldedValue(value, end), out);
      return out;
    }
    if (lf == nullptr) break;
    p = lf + 1;
  }
  return {};
}

namespace {

// The value of the field whose line begins at `line`, whose name and colon
// take `nameSize` bytes and whose first line feed is `lineFeed` (null: none
// before `end`), as headerField gives it: a view of the line where no
// other line continues it, else unfolded into `unfolded`.
std::string_view fieldValueAt(const char* line, std::size_t nameSize, const char* lineFeed,
                              const char* end, std::string& unfolded) {
  const char* value = line + nameSize;
  while (value < end && isBlank(*value)) ++value;
  bool folds;
  std::string_view folded = foldedFrom(value, lineFeed, end, folds);
  if (!folds) return folded;
  unfolded.clear();
  appendUnfolded(folded, unfolded);
  return unfolded;
}

}  // namespace

std::optional<Encoding> conversionOfUnencoded(Encoding charset, Encoding textEncoding) {
  if (charset == Encoding::shiftJis || charset == textEncoding) return std::nullopt;
  if (textEncoding == Encoding::shiftJis) return charset;
  if (textEncoding == Encoding::iso2022Jp && charset != Encoding::iso2022Jp) return charset;
  // UTF-8 or EUC-JP: a 7-bit ISO-2022-JP body came through as it was.
  if (charset == Encoding::iso2022Jp) return charset;
  return std::nullopt;
}

namespace {

// Asked of every message: only a line that begins with "c" can be one of
// the two fields read, and of each such line only its first bytes are
// looked at; no copy unless a value is folded or a quoted one escapes a
// byte. A line's end is looked for only when it is one of the two.
class BodyFormReader {
 public:
  explicit BodyFormReader(std::string_view header) : end_(header.data() + header.size()) {}

  void readLine(const char* p) {
    constexpr std::string_view kType = "content-type:";
    constexpr std::string_view kEncoding = "content-transfer-encoding:";
    if (end_ - p <= static_cast<std::ptrdiff_t>(kType.size()) || lowered(p[8]) != 't') return;
    if (startsLine(p, kType)) {
      const char* lineFeed = lineFeedAfter(p + kType.size());
      const char* lineEnd = lineFeed == nullptr ? end_ : lineFeed;
      std::string_view type =
          trimmed(std::string_view(p + kType.size(), static_cast<std::size_t>(lineEnd - p - kType.size())));
      if (beginsIgnoringCase(type, "multipart/")) {
        std::string_view value = fieldValueAt(p, kType.size(), lineFeed, end_, unfolded_);
        form_.multipart = !parameterIn(value, "boundary", unescaped_).empty();
      } else if (type.empty() || lowered(type[0]) == 't') {
        std::string_view value = fieldValueAt(p, kType.size(), lineFeed, end_, unfolded_);
        const std::size_t semicolon = value.find(';');
        std::string_view bare = trimmed(value.substr(0, semicolon));
        if (bare.empty() || beginsIgnoringCase(bare, "text/")) {
          std::string_view name = parameterAfter(value, semicolon, "charset", unescaped_);
          charset_ = name.empty() ? std::nullopt : encodingOfCharset(name);
        }
      }
    } else if (startsLine(p, kEncoding)) {
      const char* lineFeed = lineFeedAfter(p + kEncoding.size());
      const char* lineEnd = lineFeed == nullptr ? end_ : lineFeed;
      std::string_view value = trimmed(
          std::string_view(p + kEncoding.size(), static_cast<std::size_t>(lineEnd - p - kEncoding.size())));
      form_.encoded = equalsIgnoringCase(value, "base64") || equalsIgnoringCase(value, "quoted-printable");
    }
  }

  BodyForm form(Encoding textEncoding) {
    if (!form_.decodes() && charset_) form_.converted = conversionOfUnencoded(*charset_, textEncoding);
    return form_;
  }

 private:
  // Where a name matches, its bytes hold no line feed: the line is longer
  // than the name when the byte after it is there and is none.
  bool startsLine(const char* line, std::string_view name) const {
    return end_ - line > static_cast<std::ptrdiff_t>(name.size()) &&
           beginsIgnoringCase(std::string_view(line, static_cast<std::size_t>(end_ - line)), name) &&
           line[name.size()] != '\n';
  }
  const char* lineFeedAfter(const char* from) const {
    return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end_ - from)));
  }

  const char* end_;
  BodyForm form_;
  std::optional<Encoding> charset_;
  std::string unfolded_;
  std::string unescaped_;
};

}  // namespace

// The first line, then those that one scan of the header finds after a
// line feed.
BodyForm bodyFormOf(std::string_view header, Encoding textEncoding) {
  BodyFormReader reader(header);
  const char* p = header.data();
  const char* end = p + header.size();
  if (p < end && lowered(*p) == 'c') reader.readLine(p);
  while (p < end) {
    const char* lineFeed = findLineFeedBefore(p, end, 'c');
    if (lineFeed == nullptr) break;
    p = lineFeed + 1;
    reader.readLine(p);
  }
  return reader.form(textEncoding);
}

BodyForm bodyFormOfLines(std::string_view header, const char* const* lines, std::size_t count,
                         Encoding textEncoding) {
  BodyFormReader reader(header);
  if (!header.empty() && lowered(header.front()) == 'c') reader.readLine(header.data());
  for (std::size_t i = 0; i < count; ++i) reader.readLine(lines[i]);
  return reader.form(textEncoding);
}

void appendShownBody(std::string_view header, std::string_view body, std::string& out,
                     Encoding textEncoding) {
  std::vector<Part> parts;
  collectParts(header, body, 0, parts);
  bool hasPlain = false;
  for (const Part& part : parts) hasPlain = hasPlain || part.type == "text/plain";
  for (const Part& part : parts) {
    if (part.type == "text/plain" || (part.type == "text/html" && !hasPlain)) {
      appendText(part, out, textEncoding);
    } else if (part.type != "text/html") {
      appendAttachmentLine(part, out);
    }
  }
}

void appendQuotedPrintable(std::string_view text, std::string& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* mark = static_cast<const char*>(std::memchr(p, '=', static_cast<std::size_t>(end - p)));
    if (mark == nullptr) break;
    out.append(p, static_cast<std::size_t>(mark - p));
    p = mark + 1;
    if (end - p >= 2 && hexValue(p[0]) >= 0 && hexValue(p[1]) >= 0) {
      out.push_back(static_cast<char>(hexValue(p[0]) * 16 + hexValue(p[1])));
      p += 2;
      continue;
    }
    // A soft line break: "=", perhaps blanks, then the line end.
    const char* q = p;
    while (q < end && isBlank(*q)) ++q;
    if (q < end && *q == '\n') {
      p = q + 1;
    } else if (end - q >= 2 && q[0] == '\r' && q[1] == '\n') {
      p = q + 2;
    } else if (q == end) {
      p = q;
    } else {
      out.push_back('=');
    }
  }
  out.append(p, static_cast<std::size_t>(end - p));
}

void appendBase64(std::string_view text, std::string& out) {
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    std::int8_t value = kBase64[static_cast<unsigned char>(c)];
    if (value < 0) {
      if (c == '=') break;
      continue;  // line ends and anything else a sender put in
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      char bytes[3] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
      out.append(bytes, 3);
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) out.push_back(static_cast<char>(bits >> 4));
  if (count == 3) {
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>(bits >> 2));
  }
}

}  // namespace tarvenlok::mime
