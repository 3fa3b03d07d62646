#!/usr/bin/env python3
"""Logs written to take over a reader's browser, converted by the real
program and opened in headless Chromium. From the live page: no script ran,
no element but the converter's own, every link a web, file-transfer or mail
address, and the Japanese text read as Shift_JIS.

    hostile_corpus_test.py <tarvenlok executable>

Exit 77 (skipped) when no Chromium is installed, unless CI is "true".
"""

import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402

SKIPPED = 77


def sj(text):
    return text.encode("cp932")


def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)


# Display names and classes: a word each, so no blanks.
CONFIGURATION = crlf(
    sj("taro 太郎 1"),
    sj("ev \"><script>alert('dat-name')</script> \"onmouseover=\"alert('dat-class')"),
    sj("im <img/src=x/onerror=alert('dat-img')> 2>"),
    sj("sp </span></a><a/href=javascript:alert('dat-a')>x 3"),
    sj("tt </title><script>document.title='PWNED'</script> 4"),
    b"lead " + sj("花子") + b"\x82 5\x82",
)

CHAT = crlf(
    sj("10:00 *** taro has joined #ch"),
    sj("10:01 <taro> こんにちは、世界 <b>bold</b> http://example.jp/a?b=1&c=2 "
       "<script>alert('talk')</script>"),
    sj("10:02 <x\"><script>alert('nick')</script>> words"),
    sj("10:03 <ev> the display name from the configuration"),
    sj("10:04 >im< words\" onmouseover=\"alert('attr')"),
    sj("10:05 *** <img src=x onerror=alert('join')> has joined #ch"),
    sj("10:06 *** taro is now known as \"><svg onload=alert('newnick')>"),
    sj("10:07 *** </span><script>alert('leaver')</script> has left #ch "
       "(<iframe src=javascript:alert('reason')>)"),
    sj("10:08 *** New topic on #ch by <b onmouseover=alert('setter')>x</b>: "
       "<script>document.title='PWNED'</script><a href=\"javascript:alert('topic')\">click</a>"),
    sj("10:09 <sp> javascript:alert('bare') http://x/\"onmouseover=\"alert('href')\" "
       "http://y/<script>alert('link')</script> ftp://z/'><img src=x onerror=alert('ftp')>"),
    sj("10:10 <tt> </a></span></td></table><script>alert('closers')</script>"),
    sj("10:11 <taro> 壊れ") + b"\x82",
    sj("10:12 *** 次郎") + b"\x81" + sj(" has joined #ch"),
    sj("10:13 *** New topic on #ch by hanako: 話題") + b"\x82",
    sj("10:14 *** hanako has left #ch (理由") + b"\x83" + b")",
    sj("10:15 <lead> 後の行 <STRONG>強調</Strong> <b >x <br> <scr<script>ipt>alert('split')</script>"),
    sj("\"<:>> *** <script>alert('time')</script> has joined #ch"),
    sj("10:16 <taro> <a href=\"http://x/\" onclick=\"alert('anchor')\">a</a> "
       "<img src=x onerror=\"alert('img')\"> <body onload=\"alert('body')\">"),
    sj("10:17 *** taro has left #ch (\"onmouseover=\"alert('quote'))"),
    sj("10:18 <taro> <script>document.body.appendChild(document.createElement('marquee'))</script>"
       "<img src=x onerror=\"window.PWNED=1\">"),
)

MAIL = crlf(
    sj("From evil@example.com Mon Jan  1 00:00:00 2001"),
    sj("From: \"<script>alert('name')</script>\" <\"onmouseover=\"alert('addr')@x>"),
    sj("Subject: </title><script>document.title='PWNED'</script> 件名"),
    sj("Date: <img src=x onerror=alert('date')> +0900"),
    sj("Content-Transfer-Encoding: 7bit"),
    b"",
    sj("本文です <i>ok</i> http://example.jp/\"><script>alert('body-link')</script>"),
    sj("> 引用 <script>alert('quote')</script>"),
    sj("From evil2@example.com Tue Jan  2 00:00:00 2001"),
    sj("From: <javascript:alert('mailto')>"),
    sj("Subject: 壊れた件名") + b"\x82",
    sj("Date: Tue, 2 Jan 2001 ") + b"\x82" + sj(" +0900"),
    sj("Content-Transfer-Encoding: 7bit"),
    sj("x</blockquote></font></table><script>alert('closers')</script>"),
    sj("From evil3@example.com Wed Jan  3 00:00:00 2001"),
    sj("From: Taro\"><svg/onload=alert('sender')> <a@b\"onclick=\"alert('addr2')>"),
    sj("Subject: <a href=javascript:alert('subject')>s</a>"),
    sj("Date: Wed, 3 Jan 2001 +0900"),
    sj("Content-Transfer-Encoding: 7bit"),
    sj("＞全角の引用 <b onmouseover=alert('tag')>x</b>"),
    sj("<svg><script>document.body.appendChild(document.createElement('marquee'))</script></svg>"),
)

# Elements the converter writes (tbody is the parser's own inside a table)
# and the formatting tags that pass from free text.
OWN_ELEMENTS = {
    "html", "head", "title", "meta", "link", "body", "basefont", "br", "span", "a",
    "table", "tbody", "tr", "td", "font", "blockquote",
    "b", "strong", "em", "big", "small", "i", "s", "sub", "sup", "strike", "u",
}

# What the page shows as text, decoded: the Japanese of the frame, the
# renderers and the logs, and payloads shown as the text they were.
EXPECTED_CHAT_TEXT = [
    "太郎 さんが入室されました",
    "こんにちは、世界",
    "\"><script>alert('dat-name')</script>",
    "<x\"><script>alert('nick')</script>>",
    "<img src=x onerror=alert('join')> さんが入室されました",
    "\"><svg onload=alert('newnick')> に名前を変更されました",
    "<script>document.title='PWNED'</script><a href=\"javascript:alert('topic')\">click</a>"
    " にトピックを変更されました",
    "javascript:alert('bare')",
    "</a></span></td></table><script>alert('closers')</script>",
    "壊れ\ufffd",
    "次郎\ufffd さんが入室されました",
    "話題\ufffd にトピックを変更されました",
    "理由\ufffd",
    "花子\ufffd",
    "後の行",
    "強調",
    "<scr<script>ipt>alert('split')</script>",
    "\"<:>> <script>alert('time')</script> さんが入室されました",
]
EXPECTED_MAIL_TEXT = [
    "</title><script>document.title='PWNED'</script> 件名",
    "<script>alert('name')</script>",
    "<img src=x onerror=alert('date')>",
    "本文です",
    "> 引用 <script>alert('quote')</script>",
    "壊れた件名\ufffd",
    "x</blockquote></font></table><script>alert('closers')</script>",
    "＞全角の引用",
    "Taro\"><svg/onload=alert('sender')>",
]

# Runs inside the page: sets every event going on every element (links
# kept from navigating), then reports what the page holds.
PROBE = r"""
(async () => {
  addEventListener('click', e => e.preventDefault(), true);
  const kinds = ['mouseover', 'mouseenter', 'mousemove', 'mousedown', 'mouseup', 'click',
                 'mouseout', 'focus', 'blur', 'load', 'error', 'animationstart'];
  for (const el of document.querySelectorAll('*')) {
    for (const kind of kinds) el.dispatchEvent(new MouseEvent(kind, {bubbles: true, cancelable: true}));
  }
  await new Promise(done => setTimeout(done, 200));
  const elements = [...document.querySelectorAll('*')];
  return {
    title: document.title,
    charset: document.characterSet,
    tags: [...new Set(elements.map(el => el.localName))],
    attributes: [...new Set(elements.flatMap(el => [...el.attributes].map(a => el.localName + '@' + a.name)))],
    hrefs: elements.filter(el => el.localName === 'a' && el.hasAttribute('href')).map(el => el.getAttribute('href')),
    srcs: elements.filter(el => el.hasAttribute('src')).length,
    handlers: elements.filter(el =>
        ['onclick', 'onmouseover', 'onload', 'onerror', 'onfocus'].some(h => el[h] !== null)).length,
    pwned: typeof window.PWNED !== 'undefined',
    text: document.body ? document.body.innerText : '',
  };
})()
"""

# The frame's own attributes; anything else came from a log.
OWN_ATTRIBUTES = {
    "meta@http-equiv", "meta@content", "link@rel", "link@href", "body@bgcolor", "body@text",
    "body@alink", "body@link", "basefont@face", "span@class", "a@href", "table@width",
    "table@border", "table@bgcolor", "td@align", "font@color",
}


class Check:
    def __init__(self):
        self.failures = []

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)
            print("FAIL:", what)


def file_url(path):
    return "file://" + urllib.parse.quote(os.fsencode(path))


def inspect_page(browser, check, page_path, title, expected_texts):
    name = os.path.basename(page_path)
    target, session = browser.open_page(file_url(page_path))
    dialogs_before = len(browser.dialogs)
    report = browser.evaluate(session, PROBE)
    scripts = browser.scripts_from_page(session)
    browser.close_page(target)

    check.expect(len(browser.dialogs) == dialogs_before,
                 f"{name}: a script opened a dialog: {browser.dialogs[dialogs_before:]}")
    check.expect(not scripts, f"{name}: the page brought scripts: {scripts}")
    check.expect(not report["pwned"], f"{name}: a script set a global")
    check.expect(report["title"] == title,
                 f"{name}: the title is {report['title']!r}, not the path {title!r}")
    check.expect(report["charset"] == "Shift_JIS",
                 f"{name}: read as {report['charset']}, not Shift_JIS")
    stray = sorted(set(report["tags"]) - OWN_ELEMENTS)
    check.expect(not stray, f"{name}: elements the converter does not write: {stray}")
    foreign = sorted(set(report["attributes"]) - OWN_ATTRIBUTES)
    check.expect(not foreign, f"{name}: attributes the converter does not write: {foreign}")
    check.expect(report["srcs"] == 0, f"{name}: {report['srcs']} elements load a source")
    check.expect(report["handlers"] == 0, f"{name}: {report['handlers']} elements carry handlers")
    for href in report["hrefs"]:
        check.expect(href.startswith(("http://", "ftp://", "mailto:")),
                     f"{name}: a link to {href!r}")
    for text in expected_texts:
        check.expect(text in report["text"], f"{name}: the page does not show {text!r}")
    return report


def control_page(browser, check, folder):
    """A page that does run a script must be seen to: otherwise the checks
    above could pass for a browser that runs none."""
    path = os.path.join(folder, "control.htm")
    with open(path, "wb") as f:
        f.write(b"<html><head><title>control</title></head><body>"
                b"<script>document.title='PWNED'; alert('control')</script>"
                b"<img src=x onerror=\"window.PWNED=1\"></body></html>")
    target, session = browser.open_page(file_url(path))
    dialogs_before = len(browser.dialogs)
    report = browser.evaluate(session, PROBE)
    scripts = browser.scripts_from_page(session)
    browser.close_page(target)
    check.expect(report["title"] == "PWNED" and scripts and report["pwned"] and
                 "img" in report["tags"] and browser.dialogs,
                 f"the control page's script went unseen: {report}, {scripts}, {dialogs_before}")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    chromium = devtools.find_chromium()
    if chromium is None:
        if os.environ.get("CI") == "true":
            print("FAIL: no chromium, and CI must run this test")
            return 1
        print("skipped: no chromium installed")
        return SKIPPED

    scenario = tempfile.mkdtemp(prefix="tarvenlok-hostile-")
    try:
        shutil.copy(program, os.path.join(scenario, "tarvenlok"))
        with open(os.path.join(scenario, "tarvenlok.dat"), "wb") as f:
            f.write(CONFIGURATION)
        # The folder's path goes into each page's title.
        folder = os.path.join(os.fsencode(scenario),
                              b"logs \"><script>alert('path')</script>", sj("ログ"))
        os.makedirs(folder)
        chat_name = b"<img src=x onerror=alert('file')>" + sj("会話") + b".txt"
        mail_name = sj("受信箱") + b".txt"
        for name, content in ((chat_name, CHAT), (mail_name, MAIL)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)

        run = subprocess.run([os.path.join(scenario, "tarvenlok"), folder],
                             capture_output=True, timeout=60)
        check = Check()
        check.expect(run.returncode == 0,
                     f"conversion exit status {run.returncode}: {run.stderr!r}")

        browser = devtools.Browser(chromium)
        try:
            control_page(browser, check, scenario)
            for name, texts in ((chat_name, EXPECTED_CHAT_TEXT), (mail_name, EXPECTED_MAIL_TEXT)):
                page = os.path.join(folder, name[:-4] + b".htm")
                if not os.path.exists(page):
                    check.expect(False, f"no page for {name!r}")
                    continue
                title = os.path.join(folder, name).decode("cp932")
                inspect_page(browser, check, page, title, texts)
        finally:
            browser.close()
        if check.failures:
            print(f"{len(check.failures)} checks failed")
            return 1
        print("hostile corpus: no script ran, only own elements, links and Shift_JIS all as expected")
        return 0
    finally:
        shutil.rmtree(scenario, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
