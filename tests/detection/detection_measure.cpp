// The encoding detection measured: reads the records of
// detection_corpus.py on stdin, and the files or folders named on the
// command line, which are all Shift_JIS. Prints how each was read; fails
// when any Shift_JIS text was taken for another encoding, or fewer than
// 99.9% of the UTF-8 or EUC-JP texts were read right.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include "text/encoding.h"

namespace {

using tarvenlok::Encoding;

const char* nameOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::shiftJis: return "Shift_JIS";
    case Encoding::utf8: return "UTF-8";
    case Encoding::iso2022Jp: return "ISO-2022-JP";
    case Encoding::eucJp: return "EUC-JP";
    case Encoding::latin1: return "ISO-8859-1";
  }
  return "?";
}

// For one expected encoding, `right` equals the `readAs` entry of that encoding, and the `readAs`
// counts add up to `texts`.
struct Tally {
  std::size_t texts = 0;
  std::size_t right = 0;
  std::map<Encoding, std::size_t> readAs;
};

void count(Tally& tally, Encoding expected, Encoding got) {
  ++tally.texts;
  if (got == expected) ++tally.right;
  ++tally.readAs[got];
}

void print(const char* what, const Tally& tally) {
  // An empty tally shows 100.000%, which also keeps the division from a zero divisor.
  std::printf("%-28s %8zu texts, %8zu read right (%.3f%%)", what, tally.texts, tally.right,
              tally.texts == 0 ? 100.0 : 100.0 * static_cast<double>(tally.right) / static_cast<double>(tally.texts));
  for (const auto& [encoding, n] : tally.readAs) std::printf("  %s %zu", nameOf(encoding), n);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Tally files;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path root(argv[i]);
    auto measure = [&](const std::filesystem::path& path) {
      std::ifstream in(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      Encoding got = tarvenlok::detectEncoding(bytes);
      count(files, Encoding::shiftJis, got);
      if (got != Encoding::shiftJis) std::printf("read as %s: %s\n", nameOf(got), path.c_str());
    };
    if (std::filesystem::is_directory(root)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) measure(entry.path());
      }
    } else {
      measure(root);
    }
  }
  std::map<char, Tally> generated;
  std::string text;
  // A record is one kind byte, a four-byte length and that many bytes of text. Input may end only
  // between records; an end inside one gives exit code 2, before any totals are printed.
  for (int kind; (kind = std::cin.get()) != EOF;) {
    unsigned char size[4];
    if (!std::cin.read(reinterpret_cast<char*>(size), 4)) return 2;
    // Low byte first: 2C 01 00 00 gives 0x2C + 0x100 = 300. The top byte is cast before its shift
    // because, as a promoted int, 0x80 or more would reach the sign bit.
    std::uint32_t length = size[0] | size[1] << 8 | size[2] << 16 | static_cast<std::uint32_t>(size[3]) << 24;
    text.resize(length);
    if (!std::cin.read(text.data(), length)) return 2;
    // Any kind but 'U' and 'E' is expected to be Shift_JIS, yet it is tallied under its own
    // letter, and only 'S', 'U' and 'E' are printed and judged below.
    Encoding expected = kind == 'U' ? Encoding::utf8 : kind == 'E' ? Encoding::eucJp : Encoding::shiftJis;
    Encoding got = tarvenlok::detectEncoding(text);
    count(generated[static_cast<char>(kind)], expected, got);
    if (got != expected && std::getenv("SHOW_MISREAD") != nullptr) {
      std::printf("%c read as %s:", kind, nameOf(got));
      // Taken as unsigned char, since a negative char would be sign-extended and print as eight
      // digits.
      for (unsigned char c : text) std::printf(" %02X", c);
      std::printf("\n");
    }
  }
  print("Shift_JIS files", files);
  // Indexing creates an empty tally for a kind that never came; it passes both tests below.
  print("generated Shift_JIS", generated['S']);
  print("generated UTF-8", generated['U']);
  print("generated EUC-JP", generated['E']);
  bool ok = files.right == files.texts && generated['S'].right == generated['S'].texts;
  for (char kind : {'U', 'E'}) {
    const Tally& tally = generated[kind];
    // In whole numbers, so no rounding decides: 999 right of 1000 passes, 998 fails. Below 1000
    // texts a single misread fails, as 499 of 500 gives 499000 against 499500.
    ok = ok && tally.right * 1000 >= tally.texts * 999;
  }
  return ok ? 0 : 1;
}
