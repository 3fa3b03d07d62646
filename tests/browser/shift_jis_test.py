#!/usr/bin/env python3
"""Logs of mostly ASCII with a single Japanese word, converted by the real
program and opened from disk in headless Chromium: every page must be read
as Shift_JIS and show its Japanese word. Without the page's own declaration
Chromium guesses the encoding from the bytes, and for such pages it guesses
windows-1252 or GBK.

    shift_jis_test.py <tarvenlok executable> <folder of logs>

Exit 77 (skipped) when no Chromium is installed, unless CI is "true".
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402

SKIPPED = 77

PROBE = "({charset: document.characterSet, text: document.body ? document.body.innerText : ''})"


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    logs = os.path.abspath(sys.argv[2])
    chromium = devtools.find_chromium()
    if chromium is None:
        if os.environ.get("CI") == "true":
            print("FAIL: no chromium, and CI must run this test")
            return 1
        print("skipped: no chromium installed")
        return SKIPPED

    scenario = tempfile.mkdtemp(prefix="tarvenlok-shift-jis-")
    try:
        shutil.copy(program, os.path.join(scenario, "tarvenlok"))
        open(os.path.join(scenario, "tarvenlok.dat"), "wb").close()
        folder = os.path.join(scenario, "logs")
        names = sorted(name for name in os.listdir(logs) if name.endswith(".txt"))
        os.makedirs(folder)
        for name in names:
            shutil.copy(os.path.join(logs, name), folder)
        run = subprocess.run([os.path.join(scenario, "tarvenlok"), folder],
                             capture_output=True, timeout=60)
        failures = []
        if run.returncode != 0:
            failures.append(f"conversion exit status {run.returncode}: {run.stderr!r}")

        browser = devtools.Browser(chromium)
        try:
            for name in names:
                with open(os.path.join(logs, name), "rb") as f:
                    words = re.findall(r"[^\x00-\x7f]+", f.read().decode("cp932"))
                page = os.path.join(folder, name[:-4] + ".htm")
                if not os.path.exists(page):
                    failures.append(f"{name}: no page")
                    continue
                target, session = browser.open_page(
                    "file://" + urllib.parse.quote(os.fsencode(page)))
                report = browser.evaluate(session, PROBE)
                browser.close_page(target)
                if report["charset"] != "Shift_JIS":
                    failures.append(f"{name}: read as {report['charset']}, not Shift_JIS")
                for word in words:
                    if word not in report["text"]:
                        failures.append(f"{name}: the page does not show {word!r}")
        finally:
            browser.close()
        for failure in failures:
            print("FAIL:", failure)
        if failures:
            print(f"{len(failures)} checks failed")
            return 1
        print(f"{len(names)} pages read as Shift_JIS, each with its Japanese word")
        return 0
    finally:
        shutil.rmtree(scenario, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
