#!/usr/bin/env python3
"""Writes tests/fixtures/mime/corpus.txt: a mail folder of generated
messages as mail programs save them, in every charset and form the program
decodes (encoded words B and Q, folded subjects, quoted-printable and base64
bodies, ISO-2022-JP 7bit bodies, multipart with attachments, html only),
then messages whose text is sent unencoded in 8-bit UTF-8, EUC-JP or
Shift_JIS, each shown by its own charset. corpus-8bit.txt holds only such
messages, so that the whole folder is read as Shift_JIS. The folders are
committed; run this again only to change them.

    make_corpus.py [COUNT] [SEED]
"""
import base64
import pathlib
import quopri
import random
import sys

HERE = pathlib.Path(__file__).resolve().parent
TARGET = HERE.parent / 'fixtures' / 'mime' / 'corpus.txt'
TARGET_8BIT = HERE.parent / 'fixtures' / 'mime' / 'corpus-8bit.txt'
EIGHT_BIT_CHARSETS = ['utf-8', 'euc-jp', 'shift_jis']

HIRAGANA = [chr(c) for c in range(0x3041, 0x3094)]
KATAKANA = [chr(c) for c in range(0x30A1, 0x30F7)]
KANJI = list('日本語漢字会議資料報告予定確認連絡変更開始終了東京大阪今週来週月曜火曜水曜木曜金曜社内外部案件')
ASCII_WORDS = ['release', 'v1.0', 'meeting', 'OK', 'test', 'notes', '2026']
CHARSETS = ['iso-2022-jp', 'utf-8', 'shift_jis', 'euc-jp']


def japanese(rng, words):
    out = []
    for _ in range(words):
        kind = rng.random()
        if kind < 0.15:
            out.append(rng.choice(ASCII_WORDS))
        else:
            pool = rng.choice([HIRAGANA, HIRAGANA, KATAKANA, KANJI])
            out.append(''.join(rng.choice(pool) for _ in range(rng.randint(1, 5))))
    return rng.choice(['', ' ']).join(out)


def encoded_words(rng, text, charset):
    """The text as one or more encoded words, folded onto lines of their own."""
    pieces = []
    rest = text
    while rest:
        n = rng.randint(3, 12)
        pieces.append(rest[:n])
        rest = rest[n:]
    form = rng.choice('BQ') if charset != 'iso-2022-jp' else 'B'
    name = rng.choice([charset, charset.upper()])
    words = []
    for piece in pieces:
        data = piece.encode(charset)
        if form == 'B':
            words.append(f'=?{name}?B?{base64.b64encode(data).decode()}?=')
        else:
            q = ''.join(chr(b) if (chr(b).isalnum() and b < 0x80) else ('_' if b == 0x20 else f'={b:02X}')
                        for b in data)
            words.append(f'=?{name}?Q?{q}?=')
    return '\r\n '.join(words)


def body_lines(rng):
    lines = []
    for _ in range(rng.randint(1, 6)):
        line = japanese(rng, rng.randint(1, 6))
        if rng.random() < 0.2:
            line = '> ' + line
        lines.append(line)
    return lines


def text_part(rng, lines, subtype='plain', eight_bit=False):
    """The part's header and body; an 8-bit body as its bytes read as latin-1."""
    if eight_bit:
        charset = rng.choice(EIGHT_BIT_CHARSETS)
        encoding = rng.choice(['8bit', None])
    else:
        charset = rng.choice(CHARSETS)
        encoding = rng.choice(['base64', 'quoted-printable'] + (['7bit'] if charset == 'iso-2022-jp' else []))
    text = '\r\n'.join(lines) + '\r\n'
    data = text.encode(charset)
    if encoding is None:
        return f'Content-Type: text/{subtype}; charset="{charset}"\r\n', data.decode('latin-1')
    if encoding == '8bit':
        encoded = data.decode('latin-1')
    elif encoding == 'base64':
        encoded = base64.encodebytes(data).decode().replace('\n', '\r\n')
    elif encoding == 'quoted-printable':
        encoded = quopri.encodestring(data).decode().replace('\r\n', '\n').replace('\n', '\r\n')
        if not encoded.endswith('\r\n'):
            encoded += '\r\n'
    else:
        encoded = data.decode('ascii')
    header = (f'Content-Type: text/{subtype}; charset="{charset}"\r\n'
              f'Content-Transfer-Encoding: {encoding}\r\n')
    return header, encoded


def attachment(rng):
    name = japanese(rng, 1) + rng.choice(['.pdf', '.png', '.zip'])
    charset = rng.choice(['iso-2022-jp', 'utf-8'])
    data = bytes(rng.randrange(256) for _ in range(rng.randint(0, 5000)))
    header = ('Content-Type: application/octet-stream\r\n'
              f'Content-Disposition: attachment;\r\n filename="{encoded_words(rng, name, charset)}"\r\n'
              'Content-Transfer-Encoding: base64\r\n')
    return header, base64.encodebytes(data).decode().replace('\n', '\r\n')


def message(rng, index, eight_bit=False):
    subject_charset = rng.choice(CHARSETS)
    subject = japanese(rng, rng.randint(1, 8))
    prefix = rng.choice(['', '', 'Re: ', 'Fwd: '])
    name = japanese(rng, rng.randint(1, 2)).replace(' ', '')
    headers = [
        f'From: {encoded_words(rng, name, rng.choice(CHARSETS))} <user{index}@example.jp>',
        'To: list@example.jp',
        f'Subject: {prefix}{encoded_words(rng, subject, subject_charset)}',
        f'Date: Sun, 20 Dec 2026 09:{index % 60:02d}:00 +0900',
        'MIME-Version: 1.0',
    ]
    kind = rng.choice(['single', 'single', 'mixed', 'alternative', 'html'])
    if kind == 'single':
        part_header, part_body = text_part(rng, body_lines(rng), eight_bit=eight_bit)
        return '\r\n'.join(headers) + '\r\n' + part_header + '\r\n' + part_body
    boundary = f'=_boundary_{index}_{rng.randrange(10**6)}'
    parts = []
    if kind == 'mixed':
        parts.append(text_part(rng, body_lines(rng), eight_bit=eight_bit))
        if rng.random() < 0.5:
            parts.append(text_part(rng, body_lines(rng), eight_bit=eight_bit))
        parts.append(attachment(rng))
        subtype = 'mixed'
    elif kind == 'alternative':
        lines = body_lines(rng)
        parts.append(text_part(rng, lines, eight_bit=eight_bit))
        parts.append(text_part(rng, ['<p>' + line.replace('>', '&gt;') + '</p>' for line in lines], 'html',
                               eight_bit))
        subtype = 'alternative'
    else:
        # Html only: shown with its tags removed. No quotes or entities, as
        # the page shows entities as they stand.
        lines = [line.lstrip('> ') for line in body_lines(rng)]
        parts.append(text_part(rng, ['<div>' + line + '</div>' for line in lines], 'html', eight_bit))
        subtype = 'mixed'
    headers.append(f'Content-Type: multipart/{subtype};\r\n boundary="{boundary}"')
    text = '\r\n'.join(headers) + '\r\n\r\nThis is a multi-part message in MIME format.\r\n'
    for part_header, part_body in parts:
        text += f'--{boundary}\r\n' + part_header + '\r\n' + part_body
    text += f'--{boundary}--\r\n'
    return text


def folder_of(rng, first, count, eight_bit):
    folder = ''
    for i in range(first, first + count):
        folder += f'From user{i}@example.jp Sun Dec 20 09:00:00 2026\r\n' + message(rng, i, eight_bit) + '\r\n'
    return folder


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 19
    # The 8-bit messages come after the others, from a generator of their
    # own, so that the first ones stay as they were.
    folder = folder_of(random.Random(seed), 0, count, False)
    folder += folder_of(random.Random(seed + 1), count, count // 5, True)
    TARGET.parent.mkdir(parents=True, exist_ok=True)
    TARGET.write_bytes(folder.encode('latin-1'))
    TARGET_8BIT.write_bytes(folder_of(random.Random(seed + 2), 0, count // 5, True).encode('latin-1'))


if __name__ == '__main__':
    main()
