#!/usr/bin/env python3
"""The mail decoding checked against Python's own email package: the
program makes the page of a generated mail folder, and for every message
the subject, the sender's name and the body that the page shows (tags
removed, references resolved) must equal what the email package decodes.

    check_against_python.py PROGRAM CORPUS WORKDIR
"""
import email
import email.header
import email.policy
import html
import math
import pathlib
import re
import shutil
import subprocess
import sys

QUOTE_OPEN = '<font color="#000099">'


def messages_of(folder):
    """The messages of the folder, without their "From " lines."""
    chunks = re.split(rb'\r\n(?=From user\d+@)', folder)
    return [chunk.split(b'\r\n', 1)[1] for chunk in chunks]


def text_of(part):
    content = part.get_content()
    if part.get_content_type() == 'text/html':
        content = re.sub(r'<[^>]*>', '', content)
    return content.replace('\r\n', '\n').rstrip('\n').split('\n')


def expected(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    subject = str(msg['subject'])
    # The address parser of the default policy keeps the blank between
    # adjacent encoded words of a display name; the header decoder drops
    # it, as RFC 2047 has it.
    raw_from = email.message_from_bytes(raw, policy=email.policy.compat32)['from']
    raw_name = re.sub(r'\r?\n', '', str(raw_from)).rsplit(' <', 1)[0]
    sender = str(email.header.make_header(email.header.decode_header(raw_name)))
    assert sender.replace(' ', '') == msg['from'].addresses[0].display_name.replace(' ', '')
    parts = [p for p in msg.walk() if not p.is_multipart()]
    has_plain = any(p.get_content_type() == 'text/plain' for p in parts)
    lines = ['']  # the empty line that ends the header
    for part in parts:
        kind = part.get_content_type()
        if kind == 'text/plain' or (kind == 'text/html' and not has_plain):
            lines += text_of(part)
        elif kind != 'text/html':
            size = len(part.get_payload(decode=True))
            lines.append(f'[添付: {part.get_filename()}, {math.ceil(size / 1024)} KB]')
    return subject, sender, lines


def shown(page_text):
    """Per message: the subject, the sender's name and the body lines."""
    tables = page_text.split('<table width="100%" border="0" bgcolor="#80CC00">\r\n')[1:]
    out = []
    for table in tables:
        cell = re.search(r'<font color="white">(.*?)</font>', table, re.S).group(1)
        subject, sender = cell.split(' / Form ', 1)
        body = table.split('<blockquote>\r\n', 1)[1].split('</blockquote>', 1)[0]
        lines = []
        for line in body.split('\r\n'):
            if line in (QUOTE_OPEN, '</font>', ''):
                continue
            lines.append(line.removesuffix('<br>'))
        out.append((resolve(subject), resolve(re.sub(r'<[^>]*>', '', sender)),
                    [resolve(re.sub(r'<[^>]*>', '', line)) for line in lines]))
    return out


def resolve(text):
    return html.unescape(text)


def main():
    program, corpus, workdir = map(pathlib.Path, sys.argv[1:4])
    shutil.rmtree(workdir, ignore_errors=True)
    (workdir / 'logs').mkdir(parents=True)
    shutil.copy(program, workdir / program.name)
    (workdir / 'tarvenlok.dat').write_bytes(b'')
    shutil.copy(corpus, workdir / 'logs' / 'corpus.txt')
    subprocess.run([str(workdir / program.name), str(workdir / 'logs')], check=True, timeout=60)
    page = (workdir / 'logs' / 'corpus.htm').read_bytes().decode('cp932')
    folder = corpus.read_bytes()
    wanted = [expected(raw) for raw in messages_of(folder)]
    got = shown(page)
    failures = 0
    if len(got) != len(wanted):
        print(f'{len(wanted)} messages, the page shows {len(got)}')
        failures += 1
    for i, (w, g) in enumerate(zip(wanted, got)):
        # The body's last empty line is the folder's separator.
        g_lines = g[2]
        while len(g_lines) > len(w[2]) and g_lines[-1] == '':
            g_lines = g_lines[:-1]
        for what, a, b in (('subject', w[0], g[0]), ('sender', w[1], g[1]), ('body', w[2], g_lines)):
            if a != b:
                failures += 1
                if failures <= 10:
                    print(f'message {i}: {what}\n  email package: {a!r}\n  page:          {b!r}')
    print(f'{len(wanted)} messages checked, {failures} differences')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
