#!/usr/bin/env python3
"""An archive made by the real program (--archive) over a tree of chat logs
and mail folders, opened from disk in headless Chromium: every query finds
exactly the lines (chat) and messages (mail) that a plain search of the logs
finds, each result links to an anchor that its page holds, the index links
lead to pages that exist, and the anchors of a page survive lines appended
to its log.

    archive_test.py <tarvenlok executable>

Exit 77 (skipped) when no Chromium is installed, unless CI is "true".
"""

import os
import json
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import signal  # noqa: E402

SKIPPED = 77
SEARCHING = "\u691c\u7d22\u4e2d"  # the status says so until every page is searched
# "More than 1000 found; the newest 1000 are shown." and the link that goes on.
MORE_THAN = "1000 件を超えました。新しいものから 1000 件を表示しています。"
COUNT_ALL = "すべて数える"

SPEAKERS = "taro 太郎 1\r\nhanako 花子 2\r\njiro 次郎 3\r\n"

# Words with a trail byte 0x5C in Shift_JIS ("表", "ソ", "能") among others.
WORDS = ["表を作りました", "ソースは http://example.com/a にあります", "了解です",
         "能力の問題", "a < b and b > c", "<b>太字</b>の表示", "今日は 10 時から",
         "https://example.com/s も見て", "予定表 の ソフト", "see you"]


def chat_log(day, lines_per_hour):
    lines = []
    nicks = ["taro", "hanako", "jiro", "saburo"]
    n = 0
    for hour in range(9, 12):
        for k in range(lines_per_hour):
            minute = k // 2  # two lines a minute: anchors "-2"
            nick = nicks[n % len(nicks)]
            lines.append(f"{hour:02}:{minute:02} <{nick}> {WORDS[(n * 7 + day) % len(WORDS)]}")
            n += 1
        if hour == 10:
            lines.append(f"{hour:02}:30 *** guest{day} has joined #ch")
    lines.append(f"Day changed Mon Dec {day + 1:02} 2026")
    lines.append("00:01 <hanako> 表 の 続き")
    return lines


def mail_folder(month, count):
    lines = []
    senders = [("山田 太郎", "taro@example.jp"), ("鈴木 花子", "hanako@example.jp"),
               ("佐藤 三郎", "saburo@example.jp")]
    for m in range(count):
        name, address = senders[m % len(senders)]
        lines += [f"From {address} Sun Dec 20 09:30:00 2026",
                  f"From: {name} <{address}>",
                  f"Subject: {WORDS[m % len(WORDS)]}",
                  f"Date: Sun, {m + 1} Dec 2026 09:30:00 +0900"]
        if m % 2 == 0:
            lines.append(f"Message-ID: <m{month}.{m}@example.jp>")
        lines += ["Content-Transfer-Encoding: 7bit", "",
                  WORDS[(m * 3 + 1) % len(WORDS)], "> " + WORDS[(m * 5 + 2) % len(WORDS)], ""]
    return lines


def write_log(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp932"))


def name_token(value):
    out = ""
    for byte in value.encode("cp932"):
        c = chr(byte)
        out += c if (c.isascii() and (c.isalnum() or c in "-.:")) else "_%02X" % byte
    return out


class Anchors:
    def __init__(self):
        self.seen = {}

    def take(self, base):
        if base not in self.seen:
            self.seen[base] = 1
            return base
        number = self.seen[base] + 1
        while base + "-" + str(number) in self.seen:
            number += 1
        self.seen[base] = number
        self.seen[base + "-" + str(number)] = 1
        return base + "-" + str(number)


def expected_records(page, lines, kind):
    """(page, anchor, speaker, text) of every line or message, as a plain
    reading of the log gives them."""
    names = {"taro": "太郎", "hanako": "花子", "jiro": "次郎"}
    anchors = Anchors()
    records = []
    if kind == "chat":
        for line in lines:
            m = re.match(r"(\d\d:\d\d) <([^>]*)> (.*)$", line)
            n = re.match(r"(\d\d:\d\d) \*\*\* (.*)$", line)
            if m:
                nick = m.group(2)
                speaker = next((names[p] + nick[len(p):] for p in names if nick.startswith(p)), nick)
                records.append((page, anchors.take("t" + name_token(m.group(1))), speaker, m.group(3)))
            elif n:
                records.append((page, anchors.take("t" + name_token(n.group(1))), "", n.group(2)))
            elif line.startswith("Day changed "):
                anchors.take("day" + name_token("2026-12-%s" % line.split()[4]))
        return records
    message = None
    for line in lines + ["From end"]:
        if line.startswith("From ") and (message is None or message["body"] is not None):
            if message:
                body = "\n".join(message["body"][:-1] if message["body"] and message["body"][-1] == "" else message["body"])
                base = ("m" + name_token(message["id"])) if message["id"] else ("d" + name_token(message["date"]))
                records.append((page, anchors.take(base), message["sender"],
                                message["subject"] + "\n" + body))
            message = {"id": "", "body": None, "date": ""}
            continue
        if message["body"] is not None:
            message["body"].append(line)
        elif line.startswith("From: "):
            message["sender"] = {"taro": "太郎", "hanako": "花子"}.get(
                line.split("<")[1].split("@")[0], line[6:].split(" <")[0])
        elif line.startswith("Subject: "):
            message["subject"] = line[9:]
        elif line.startswith("Date: "):
            message["date"] = line[6:].split(" +")[0]
        elif line.startswith("Message-ID: "):
            message["id"] = line[12:].strip("<>")
        elif line == "Content-Transfer-Encoding: 7bit":
            message["body"] = []
    return records


# pairSlot(0x95, 0x5C), byteSlot("a"), tripleSlot("m", "o", "r"),
# quadSlot(0x89, 0xEF, 0x8B, 0x63), keptBit(0xABCDE, 2, 4098).
SLOTS = [38236, 65633, 41894, 335409, 2639]

PROBE_RESULTS = """new Promise(function (resolve) {
  var started = Date.now(), first = null;
  var timer = setInterval(function () {
    var rows = document.querySelectorAll('#results .result');
    if (first === null && rows.length) first = Date.now() - started;
    var status = document.getElementById('status').textContent;
    if (status.indexOf('%s') < 0 || Date.now() - started > 20000) {
      clearInterval(timer);
      var times = window.tarvenlokSearchTimes || {};
      resolve({status: status, first: times.first, done: times.done, pages: times.pages,
               rows: Array.prototype.map.call(rows, function (r) {
                 return {href: r.querySelector('a').getAttribute('href'), text: r.textContent,
                         marked: Array.prototype.map.call(r.querySelectorAll('b.match'),
                                                          function (b) { return b.textContent; })};
               })});
    }
  }, 5);
})""" % SEARCHING


# Firefox has no DevTools pipe: a page beside the archive opens each search
# in a frame (from disk, which these preferences allow it to read) and
# writes what it found to standard output through dump().
FIREFOX_PREFERENCES = """user_pref("browser.dom.window.dump.enabled", true);
user_pref("security.fileuri.strict_origin_policy", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
"""

FIREFOX_PROBE = """<html><body><iframe id="f"></iframe>
<script>
var searches = %s, at = 0, frame = document.getElementById("f");
function next() {
  if (at >= searches.length) { dump("PROBE-END\\n"); return; }
  frame.src = searches[at];
  var timer = setInterval(function () {
    var d = frame.contentDocument, e = d && d.getElementById("status");
    if (!e || d.location.href.indexOf(searches[at]) < 0) return;
    if (e.textContent === "" || e.textContent.indexOf("%s") >= 0) return;
    clearInterval(timer);
    var rows = d.querySelectorAll("#results .result a"), hrefs = [];
    for (var i = 0; i < rows.length; i++) hrefs.push(rows[i].getAttribute("href"));
    dump("PROBE " + JSON.stringify({search: at, status: e.textContent, hrefs: hrefs}) + "\\n");
    at++;
    next();
  }, 10);
}
next();
</script></body></html>"""


def firefox_searches(scenario, top, searches):
    """What Firefox's search page finds for each search URL (relative to
    `top`), or None when no Firefox is installed."""
    firefox = shutil.which("firefox-esr") or shutil.which("firefox")
    if firefox is None:
        return None
    profile = os.path.join(scenario, "firefox-profile")
    os.makedirs(profile, exist_ok=True)
    with open(os.path.join(profile, "user.js"), "w") as f:
        f.write(FIREFOX_PREFERENCES)
    probe = os.path.join(top, "probe.htm")
    with open(probe, "w") as f:
        f.write(FIREFOX_PROBE % (json.dumps(searches), SEARCHING))
    process = subprocess.Popen(
        [firefox, "--headless", "--no-remote", "--profile", profile,
         "file://" + urllib.parse.quote(probe)],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    found = {}
    deadline = time.time() + 120
    try:
        for line in process.stdout:
            line = line.decode("utf-8", "replace")
            if line.startswith("PROBE-END") or time.time() > deadline:
                break
            if line.startswith("PROBE "):
                report = json.loads(line[6:])
                found[report["search"]] = report
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        os.remove(probe)
    return [found.get(i) for i in range(len(searches))]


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

    scenario = tempfile.mkdtemp(prefix="tarvenlok-archive-")
    failures = []
    try:
        shutil.copy(program, os.path.join(scenario, "tarvenlok"))
        with open(os.path.join(scenario, "tarvenlok.dat"), "wb") as f:
            f.write(SPEAKERS.encode("cp932"))
        top = os.path.join(scenario, "logs")
        logs = {}
        for day in (20, 21, 22):
            logs[f"2026/12/12{day}.txt"] = ("chat", chat_log(day, 6))
        logs["2026/11/20261130.txt"] = ("chat", chat_log(3, 4))
        logs["2026/12/mail.txt"] = ("mail", mail_folder(12, 9))
        logs["2026/11/mail.txt"] = ("mail", mail_folder(11, 5))
        for relative, (kind, lines) in logs.items():
            write_log(os.path.join(top, relative), lines)
        # Characters the search page must name by their bytes as the browser
        # reads them: one character of two codes (0xED40 and 0xFA5C, the
        # second with trail byte 0x5C), a pair that names none and ends in
        # "@", half-width katakana, a circled digit.
        odd = [(b"10:00 <taro> \xed\x40\x82\xcc\x98\x62", "\u7e8aの話"),
               (b"10:01 <jiro> \xfa\x5c\x82\xcc\x98\x62", "\u7e8aの話"),
               (b"10:02 <taro> \x85\x40xyz", "\ufffd@xyz"),
               (b"10:03 <taro> \xb1\xb2\xb3 \x87\x40", "ｱｲｳ ①"),
               # Characters and pairs that most pages hold, together only here.
               ("10:04 <taro> 力の表".encode("cp932"), "力の表")]
        with open(os.path.join(top, "2026", "11", "odd.txt"), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line, _ in odd))
        odd_records = [("2026/11/odd.htm", "t10:0%d" % i, "次郎" if i == 1 else "太郎", text)
                       for i, (_, text) in enumerate(odd)]

        def run():
            done = subprocess.run([os.path.join(scenario, "tarvenlok"), "--archive", top],
                                  capture_output=True, timeout=60)
            if done.returncode != 0:
                failures.append(f"archive run: exit status {done.returncode}: {done.stderr!r}")

        # A log of more than 16 MB: split into pages of about 8 MB.
        with open(os.path.join(top, "2026", "12", "big.txt"), "wb") as f:
            line = b"10:00 <a> " + b"z" * 80 + b"\r\n"
            big_lines = 17 * 1024 * 1024 // len(line) + 1
            f.write(line * big_lines)
            f.write("23:59 <a> 末尾の語\r\n".encode("cp932"))
        run()
        records = list(odd_records)
        for relative, (kind, lines) in sorted(logs.items()):
            records += expected_records(relative[:-4] + ".htm", lines, kind)

        def expected(terms, speaker=""):
            return sorted((page + "#" + anchor) for page, anchor, who, text in records
                          if all(t in text for t in terms) and speaker in who
                          and (speaker == "" or who != ""))

        browser = devtools.Browser(chromium)
        try:
            search = "file://" + urllib.parse.quote(os.path.join(top, "search.htm"))
            queries = [("表", ""), ("ソ", ""), ("能", ""), ("了解", ""), ("http", ""),
                       ("https", ""), ("表 ソ", ""), ("表　の", ""), ("10", ""), ("<b>", ""),
                       ("表", "花子"), ("", "次郎"), ("see you", ""), ("存在しない語", ""),
                       ("\u7e8aの", ""), ("@xyz", ""), ("ｱｲ", ""), ("①", ""), ("の話", "次郎"),
                       ("ソフト 予定", ""), ("力の表", ""), ("\u7e8aの話", ""), ("表を作", ""),
                       ("ソース", ""), ("ｱｲｳ", ""), ("@xy", "")]
            # Only the data of pages that may hold the query is read.
            pages_read = {"存在しない語": 0, "\u7e8aの": 1, "@xyz": 1, "末尾の語": 1, "力の表": 1}
            for query, speaker in queries:
                url = search + "?q=" + urllib.parse.quote(query.encode("utf-8"))
                if speaker:
                    url += "&s=" + urllib.parse.quote(speaker.encode("utf-8"))
                target, session = browser.open_page(url)
                found = browser.evaluate(session, PROBE_RESULTS)
                browser.close_page(target)
                got = sorted(row["href"] for row in found["rows"])
                want = expected(query.replace("　", " ").split(), speaker)
                label = f"q={query!r} s={speaker!r}"
                if query in pages_read and found["pages"] != pages_read[query]:
                    failures.append(f"{label}: the data of {found['pages']} pages read")
                if got != want:
                    failures.append(f"{label}: found {len(got)}, expected {len(want)}: "
                                    f"extra {sorted(set(got) - set(want))[:3]}, "
                                    f"missing {sorted(set(want) - set(got))[:3]}")
                if not found["status"].startswith(f"{len(want)} "):
                    failures.append(f"{label}: status {found['status']!r}")
                for row in found["rows"]:
                    for mark in row["marked"]:
                        if mark not in query.split() and not any(t in mark for t in query.split()):
                            failures.append(f"{label}: marked {mark!r}")
                print(f"{label}: {len(got)} results, the first {found['first']} ms after the page "
                      f"was opened, all after {found['done']} ms")

            # The page hashes bytes and runs as the program does: the same
            # fixed slots as the program's unit test (PairTable.SlotsAreTheSearchPages).
            target, session = browser.open_page(search + "?q=zzzz")
            slots = browser.evaluate(session, "window.tarvenlokSlots()")
            browser.close_page(target)
            if slots != SLOTS:
                failures.append(f"the search page's slots: {slots}, the program's {SLOTS}")

            parts = sorted(n for n in os.listdir(os.path.join(top, "2026", "12")) if n.startswith("big"))
            if parts != ["big-2.htm", "big-3.htm", "big.htm", "big.htm.js", "big.txt"]:
                failures.append(f"the large log's pages: {parts}")
            target, session = browser.open_page(
                search + "?q=" + urllib.parse.quote("末尾の語".encode("utf-8")))
            found = browser.evaluate(session, PROBE_RESULTS)
            browser.close_page(target)
            print(f"a query over a 17 MB log: first after {found['first']} ms, "
                  f"all after {found['done']} ms")
            hrefs = [row["href"] for row in found["rows"]]
            if found["pages"] != pages_read["末尾の語"]:
                failures.append(f"the last line of the large log: {found['pages']} pages read")
            if hrefs != ["2026/12/big-3.htm#t23:59"]:
                failures.append(f"the last line of the large log: {hrefs}")
            else:
                with open(os.path.join(top, "2026", "12", "big-3.htm"), "rb") as f:
                    if b'<a name="t23:59"' not in f.read():
                        failures.append("big-3.htm lacks the anchor t23:59")

            # More than the limit: the newest 1000 listed, last line first, and
            # the search stops until the reader asks it to count them all.
            target, session = browser.open_page(search + "?q=zzzz")
            found = browser.evaluate(session, PROBE_RESULTS)
            hrefs = [row["href"] for row in found["rows"]]
            newest = ["2026/12/big-3.htm#t10:00-%d" % n for n in range(big_lines, big_lines - 3, -1)]
            if not found["status"].startswith(MORE_THAN) or COUNT_ALL not in found["status"]:
                failures.append(f"over the limit: status {found['status']!r}")
            if len(hrefs) != 1000 or hrefs[:3] != newest:
                failures.append(f"over the limit: {len(hrefs)} listed, first {hrefs[:3]}")
            if found["pages"] != 1:
                failures.append(f"over the limit: the data of {found['pages']} pages read")
            browser.evaluate(session, "var l = document.getElementById('count-all'); l && l.click()")
            found = browser.evaluate(session, PROBE_RESULTS)
            browser.close_page(target)
            if found["status"] != f"{big_lines} 件 (1000 件を表示)" or len(found["rows"]) != 1000:
                failures.append(f"counting them all: {found['status']!r}, {len(found['rows'])} listed")
            print(f"over the limit: stopped, then counted: {found['status']}")

            # Every result's anchor is in its page, and the page's time links to it.
            for href in expected(["表"])[:40]:
                page, anchor = href.split("#")
                with open(os.path.join(top, page), "rb") as f:
                    html = f.read().decode("cp932", "replace")
                if f'<a name="{anchor}"' not in html:
                    failures.append(f"{href}: no such anchor in the page")
                elif not anchor.startswith("m") and not anchor.startswith("d") and \
                        f'href="#{anchor}"' not in html:
                    failures.append(f"{href}: no time stamp links to it")

            # The index pages link to pages and indexes that exist; the pages
            # link up and to their neighbours.
            for folder, _, files in os.walk(top):
                if "index.htm" not in files:
                    failures.append(f"{folder}: no index.htm")
                    continue
                with open(os.path.join(folder, "index.htm"), "rb") as f:
                    html = f.read().decode("cp932")
                for href in re.findall(r'href="([^"#]+)"', html):
                    if href.endswith(".css"):
                        continue
                    path = os.path.normpath(os.path.join(folder, urllib.parse.unquote(href)))
                    if not os.path.exists(path):
                        failures.append(f"{folder}/index.htm links to {href}, which is missing")
            month = os.path.join(top, "2026", "12")
            with open(os.path.join(month, "1221.htm"), "rb") as f:
                nav = re.search(r'<p class="nav">(.*?)</p>', f.read().decode("cp932")).group(1)
            for want in ('href="index.htm"', 'href="1220.htm"', 'href="1222.htm"',
                         'href="../../search.htm"'):
                if want not in nav:
                    failures.append(f"1221.htm: its links lack {want}: {nav}")

            # Anchors stay when lines are appended to a log.
            def anchors_of(page):
                with open(page, "rb") as f:
                    return re.findall(r'<a name="([^"]+)"', f.read().decode("cp932"))
            page = os.path.join(month, "1220.htm")
            before = anchors_of(page)
            kind, lines = logs["2026/12/1220.txt"]
            lines = lines + ["00:01 <taro> 追加の行", "00:02 <jiro> 表 をもう一度"]
            write_log(os.path.join(month, "1220.txt"), lines)
            logs["2026/12/1220.txt"] = (kind, lines)
            records[:] = odd_records
            for relative, (kind, lines) in sorted(logs.items()):
                records += expected_records(relative[:-4] + ".htm", lines, kind)
            os.utime(os.path.join(month, "1220.txt"),
                     ns=(time.time_ns() + 10**9, time.time_ns() + 10**9))
            run()
            after = anchors_of(page)
            if after[:len(before)] != before or len(after) != len(before) + 2:
                failures.append(f"appended lines renamed anchors: {before[-3:]} -> {after[-5:]}")
            if after[-2:] != ["t00:01-2", "t00:02"]:
                failures.append(f"the appended lines' anchors: {after[-2:]}")
            target, session = browser.open_page(
                search + "?q=" + urllib.parse.quote("表 をもう一度".encode("utf-8")))
            found = browser.evaluate(session, PROBE_RESULTS)
            browser.close_page(target)
            if [row["href"] for row in found["rows"]] != ["2026/12/1220.htm#t00:02"]:
                failures.append(f"the appended line is not found: {found['rows']}")

            # A folder whose tables are missing is searched whole.
            os.remove(os.path.join(top, "2026", "11", "tarvenlok-tables.js"))
            target, session = browser.open_page(
                search + "?q=" + urllib.parse.quote("\u7e8aの".encode("utf-8")))
            found = browser.evaluate(session, PROBE_RESULTS)
            browser.close_page(target)
            hrefs = sorted(row["href"] for row in found["rows"])
            if hrefs != expected(["\u7e8aの"]) or found["pages"] != 3:
                failures.append(f"without a folder's tables: {hrefs}, {found['pages']} pages read")
        finally:
            browser.close()

        searches = []
        for query, speaker in queries:
            url = "search.htm?q=" + urllib.parse.quote(query.encode("utf-8"))
            if speaker:
                url += "&s=" + urllib.parse.quote(speaker.encode("utf-8"))
            searches.append(url)
        over_limit = ["search.htm?q=zzzz", "search.htm?q=zzzz&all=1"]
        found = firefox_searches(scenario, top, searches + over_limit)
        if found is None:
            print("no Firefox installed: searched in Chromium only")
        else:
            stopped, counted = found[len(queries):]
            found = found[:len(queries)]
            if not stopped or not stopped["status"].startswith(MORE_THAN) or \
                    len(stopped["hrefs"]) != 1000:
                failures.append(f"Firefox: over the limit: {stopped and stopped['status']!r}")
            if not counted or counted["status"] != f"{big_lines} 件 (1000 件を表示)":
                failures.append(f"Firefox: counting them all: {counted and counted['status']!r}")
            for (query, speaker), report in zip(queries, found):
                want = expected(query.replace("　", " ").split(), speaker)
                if report is None:
                    failures.append(f"Firefox: q={query!r} s={speaker!r}: no answer")
                elif sorted(report["hrefs"]) != want:
                    failures.append(f"Firefox: q={query!r} s={speaker!r}: found "
                                    f"{len(report['hrefs'])}, expected {len(want)}")
            print(f"Firefox: {sum(r is not None for r in found)} of {len(found)} searches answered")
        for failure in failures:
            print("FAIL:", failure)
        if failures:
            print(f"{len(failures)} checks failed")
            return 1
        print("every query found exactly what a plain search of the logs finds")
        return 0
    finally:
        shutil.rmtree(scenario, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
