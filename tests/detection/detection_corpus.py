#!/usr/bin/env python3
"""Generated Japanese texts on which the encoding detection is measured.

Writes records to stdout: one byte naming the encoding the text is in
('S' Shift_JIS, 'U' UTF-8, 'E' EUC-JP), its length as four bytes (little
endian), then the text. The Shift_JIS texts are made to be hard: short and
long, some all half-width katakana or all kanji of the 0xE0-0xEF lead
bytes, which are what UTF-8 and EUC-JP can also read. The UTF-8 and EUC-JP
texts are Japanese of 20 characters or more.

    detection_corpus.py [SJIS_COUNT] [OTHER_COUNT] [SEED]
"""
import random
import struct
import sys


def sjis_chars(ranges):
    chars = []
    for lead_from, lead_to in ranges:
        for lead in range(lead_from, lead_to + 1):
            for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
                try:
                    c = bytes([lead, trail]).decode('cp932')
                except UnicodeDecodeError:
                    continue
                if len(c) == 1:
                    chars.append(c)
    return chars


HIRAGANA = [chr(c) for c in range(0x3041, 0x3094)]
KATAKANA = [chr(c) for c in range(0x30A1, 0x30F7)]
HALF_WIDTH = [chr(c) for c in range(0xFF61, 0xFFA0)]
PUNCTUATION = list('、。・ー「」『』（）！？…〜：；　')
ASCII = [chr(c) for c in range(0x20, 0x7F)]
KANJI_1 = sjis_chars([(0x88, 0x98)])
KANJI_2 = sjis_chars([(0x99, 0x9F), (0xE0, 0xEA)])
KANJI_E0 = sjis_chars([(0xE0, 0xEF)])
NEC_IBM = sjis_chars([(0x87, 0x87), (0xED, 0xEE), (0xFA, 0xFC)])

MIXES = {
    'mixed': [(HIRAGANA, 40), (KATAKANA, 10), (KANJI_1, 25), (KANJI_2, 5),
              (HALF_WIDTH, 5), (PUNCTUATION, 5), (ASCII, 10)],
    'half_width': [(HALF_WIDTH, 80), (ASCII, 20)],
    'half_width_only': [(HALF_WIDTH, 100)],
    'kanji_e0': [(KANJI_E0, 70), (HALF_WIDTH, 20), (ASCII, 10)],
    'kanji': [(KANJI_1, 50), (KANJI_2, 30), (ASCII, 20)],
    'katakana_half': [(KATAKANA, 30), (HALF_WIDTH, 40), (ASCII, 30)],
    'extensions': [(NEC_IBM, 30), (HIRAGANA, 30), (HALF_WIDTH, 20), (ASCII, 20)],
}

# One kanji in ten from level 2, more than real text holds.
JAPANESE = [(HIRAGANA, 40), (KATAKANA, 12), (KANJI_1, 27), (KANJI_2, 3), (PUNCTUATION, 6),
            (ASCII, 12)]


def text_of(rng, mix, length):
    pools = [pool for pool, _ in mix]
    weights = [weight for _, weight in mix]
    return ''.join(rng.choice(rng.choices(pools, weights)[0]) for _ in range(length))


def record(kind, data, out):
    out.write(kind + struct.pack('<I', len(data)) + data)


def main():
    sjis_count = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    other_count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 19)
    out = sys.stdout.buffer
    names = list(MIXES)
    for i in range(sjis_count):
        mix = MIXES[names[i % len(names)]]
        # Short ones most: a line or two is where a reading is least sure.
        length = rng.choice([1, 2, 3, 4, 6, 8, 12, 20, 40, 80, 200, 1000])
        record(b'S', text_of(rng, mix, length).encode('cp932'), out)
    for i in range(other_count):
        length = rng.choice([20, 25, 30, 50, 100, 300, 1000])
        text = text_of(rng, JAPANESE, length)
        record(b'U', text.encode('utf-8'), out)
        record(b'E', text.encode('euc_jp'), out)


if __name__ == '__main__':
    main()
