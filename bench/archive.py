#!/usr/bin/env python3
"""An archive run against a plain run over the same tree of logs: years of
chat logs (a log a day) and mail folders (a folder a month) in year/month
folders, made from tarvenlok-generate's inputs cut at line and message
starts. Reports, medians of three runs each with the files in the page
cache, a plain run and an archive run taken in turns:

- a first run (every page, index and search file missing) and a rerun
  after one log changed, plain and --archive, with peak memory; and a
  rerun with nothing changed;
- the size of the search data against the size of the logs;
- the floor of each: every log read once and what the run wrote for it
  (pages; pages and search data) written as new files on every core;
- in headless Chromium from file://: the first results of five queries and
  the whole search (which stops once more than the listed 1,000 are
  found), one of them also counted to the end, and the top index shown.

    python3 bench/archive.py [--size-mb 1000] [--logs 3000] [--build build/release]
                             [--runs 3] [--no-browser] [--keep FOLDER] [--also PROGRAM]

--also runs another build's program (an earlier one, say) in the same
turns, plain and --archive, beside this build's, and reports its rows too.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "browser"))


def generate(build, kind, size_mb, seed):
    return subprocess.run([os.path.join(build, "bench", "tarvenlok-generate"), kind,
                           f"{size_mb}M", str(seed)], capture_output=True, check=True).stdout


def cut(data, count, boundary):
    """`count` pieces of `data` of about equal size, each beginning where
    `boundary` (after a CR LF) begins."""
    pieces = []
    start = 0
    step = len(data) // count
    for i in range(count - 1):
        at = data.find(boundary, start + step)
        if at < 0:
            break
        pieces.append(data[start:at + 2])
        start = at + 2
    pieces.append(data[start:])
    return pieces


def make_tree(build, top, size_mb, logs):
    # Three parts of chat to one of mail, as three years of days and months.
    days = logs - 36
    chat = cut(generate(build, "chat", size_mb * 3 // 4, 1), days, b"\r\n")
    mail = cut(generate(build, "mail", size_mb - size_mb * 3 // 4, 2), 36, b"\r\nFrom ")
    for i, piece in enumerate(chat):
        year, day = 2024 + i * 3 // len(chat), 1 + (i % 28)
        month = 1 + (i * 36 // len(chat)) % 12
        folder = os.path.join(top, str(year), f"{month:02}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"{year}{month:02}{day:02}-{i}.txt"), "wb") as f:
            f.write(piece)
    for i, piece in enumerate(mail):
        folder = os.path.join(top, str(2024 + i // 12), f"{1 + i % 12:02}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "mail.txt"), "wb") as f:
            f.write(piece)
    return len(chat) + len(mail)


def run(program, arguments):
    # What earlier runs wrote goes to the disk first, so that no run is
    # timed while another's pages are still being written back.
    os.sync()
    started = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", program] + arguments,
                          capture_output=True)
    took = time.perf_counter() - started
    if done.returncode != 0:
        raise RuntimeError(done.stderr.decode(errors="replace")[-2000:])
    # Peak memory in MiB, and processor time (user and system) in seconds.
    memory, user, system = done.stderr.split()[-3:]
    return took, int(memory) / 1024, float(user) + float(system)


def clear_outputs(top):
    for folder, _, files in os.walk(top):
        for name in files:
            if not name.endswith(".txt"):
                os.remove(os.path.join(folder, name))


def touch_one(top):
    for folder, _, files in sorted(os.walk(top)):
        for name in sorted(files):
            if name.endswith(".txt"):
                path = os.path.join(folder, name)
                with open(path, "ab") as f:
                    # "議事録", a word no other log holds, for the search.
                    f.write("23:59 <taro> one more line, 議事録\r\n".encode("cp932"))
                return path


def sizes(top):
    logs = data = listed = summaries = 0
    for folder, _, files in os.walk(top):
        for name in files:
            size = os.path.getsize(os.path.join(folder, name))
            if name.endswith(".txt"):
                logs += size
            elif name.endswith(".htm.js"):
                data += size
            elif name in ("tarvenlok-search.js", "tarvenlok-tables.js",
                          "tarvenlok-folder-tables.js"):
                listed += size
            elif name == "tarvenlok-summary.tsv":
                summaries += size
    return logs, data, listed, summaries


def written_sizes(top):
    """For each log, the sizes of what an archive run wrote for it: its
    page (and its part pages) and its search data."""
    sizes = []
    for folder, _, files in os.walk(top):
        names = set(files)
        for name in files:
            if not name.endswith(".txt"):
                continue
            stem = name[:-4]
            pages = [n for n in names if n == stem + ".htm" or
                     (n.startswith(stem + "-") and n.endswith(".htm")
                      and n[len(stem) + 1:-4].isdigit())]
            page = sum(os.path.getsize(os.path.join(folder, n)) for n in pages)
            data = os.path.getsize(os.path.join(folder, stem + ".htm.js")) \
                if stem + ".htm.js" in names else 0
            sizes.append((os.path.join(folder, name), page, data))
    return sizes


def floor_run(build, sizes, with_data):
    """The floor of a run on every core (tarvenlok-floor-tree): each log read
    once and its page (and, for an archive run, its search data) written at
    the size the run wrote it, as new files, nothing rendered."""
    with tempfile.NamedTemporaryFile("w", suffix=".list", delete=False) as listing:
        for log, page, data in sizes:
            fields = [log, log[:-4] + ".floor", str(page)]
            if with_data and data:
                fields += [log[:-4] + ".floor.js", str(data)]
            listing.write("\t".join(fields) + "\n")
    try:
        os.sync()
        started = time.perf_counter()
        subprocess.run([os.path.join(build, "bench", "tarvenlok-floor-tree"), listing.name],
                       check=True)
        return time.perf_counter() - started
    finally:
        os.remove(listing.name)
        # Not timed, as the runs' outputs are removed before each run.
        for log, _, _ in sizes:
            for path in (log[:-4] + ".floor", log[:-4] + ".floor.js"):
                if os.path.exists(path):
                    os.remove(path)


def browser_figures(top):
    import devtools
    chromium = devtools.find_chromium()
    if chromium is None:
        return None
    browser = devtools.Browser(chromium)
    figures = {}
    try:
        # A word every log holds, a word of one log, two words of one line
        # that every log holds, a word none holds; then the first of them
        # counted to the end (past the listed 1,000, where the search stops
        # unless asked to go on).
        for query in ("会議", "議事録", "more line", "会議 ラーメン", "存在しない語", "会議&all=1"):
            url = "file://" + urllib.parse.quote(os.path.join(top, "search.htm")) + "?q=" + \
                urllib.parse.quote(query.split("&")[0].encode("utf-8")) + \
                "".join("&" + p for p in query.split("&")[1:])
            target, session = browser.open_page(url)
            found = browser.evaluate(session, """new Promise(function (resolve) {
              var timer = setInterval(function () {
                var t = window.tarvenlokSearchTimes;
                if (t && t.done !== null) { clearInterval(timer);
                  resolve({first: t.first, done: t.done, pages: t.pages, stopped: t.stopped,
                           status: document.getElementById('status').textContent}); }
              }, 20);
            })""")
            browser.close_page(target)
            figures["search " + query] = found
        target, session = browser.open_page("file://" + urllib.parse.quote(
            os.path.join(top, "index.htm")))
        figures["top index"] = browser.evaluate(
            session, "performance.getEntriesByType('navigation')[0].loadEventEnd")
        browser.close_page(target)
        target, session = browser.open_page("file://" + urllib.parse.quote(
            os.path.join(top, "2024", "01", "index.htm")))
        figures["a month's index"] = browser.evaluate(
            session, "performance.getEntriesByType('navigation')[0].loadEventEnd")
        browser.close_page(target)
    finally:
        browser.close()
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mb", type=int, default=1000)
    parser.add_argument("--logs", type=int, default=3000)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "release"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--no-browser", action="store_true")
    # A folder kept after the run, whose tree a later run takes as it is.
    parser.add_argument("--keep", metavar="FOLDER")
    parser.add_argument("--also", metavar="PROGRAM")
    options = parser.parse_args()
    work = options.keep or tempfile.mkdtemp(prefix="tarvenlok-archive-bench-")
    os.makedirs(work, exist_ok=True)
    try:
        program = os.path.join(work, "tarvenlok")
        shutil.copy(os.path.join(options.build, "tarvenlok"), program)
        # Beside the same tarvenlok.dat, which it reads beside itself.
        other = os.path.join(work, "tarvenlok-also")
        if options.also:
            shutil.copy(options.also, other)
        with open(os.path.join(work, "tarvenlok.dat"), "wb") as f:
            f.write(subprocess.run([os.path.join(options.build, "bench", "tarvenlok-generate"),
                                    "config"], capture_output=True, check=True).stdout)
        top = os.path.join(work, "logs")
        if options.keep and os.path.isdir(top):
            count = sum(name.endswith(".txt") for _, _, files in os.walk(top) for name in files)
        else:
            count = make_tree(options.build, top, options.size_mb, options.logs)
        # A plain run enters no subfolder: it is given every folder of logs.
        folders = sorted(folder for folder, _, files in os.walk(top)
                         if any(name.endswith(".txt") for name in files))
        modes = [("plain", program, folders), ("archive", program, ["--archive", top])]
        if options.also:
            modes += [("also plain", other, folders), ("also archive", other, ["--archive", top])]
        # In turns, a plain run and then an archive run, so that the load of
        # a shared machine falls on both alike.
        # The floors of both (pages; pages and search data, at the sizes the
        # first archive run wrote them) in the same turns.
        firsts = {mode: [] for mode, _, _ in modes}
        reruns = {mode: [] for mode, _, _ in modes}
        floors = {mode: [] for mode, _, _ in modes[:2]}
        written = None
        for _ in range(options.runs):
            for mode, runner, arguments in modes:
                clear_outputs(top)
                firsts[mode].append(run(runner, arguments))
                if mode == "archive" and written is None:
                    written = written_sizes(top)
                touch_one(top)
                reruns[mode].append(run(runner, arguments))
            for mode in floors:
                floors[mode].append(floor_run(options.build, written, mode == "archive"))
        rows = {mode: (statistics.median(t for t, _, _ in firsts[mode]),
                       max(m for _, m, _ in firsts[mode]),
                       statistics.median(t for t, _, _ in reruns[mode]),
                       max(m for _, m, _ in reruns[mode]),
                       statistics.median(c for _, _, c in firsts[mode]))
                for mode, _, _ in modes}
        # The rerun again with nothing changed: what a run costs that only
        # finds every page up to date.
        idle = {}
        for mode, runner, arguments in modes:
            run(runner, arguments)
            idle[mode] = statistics.median(run(runner, arguments)[0]
                                           for _ in range(options.runs))
        floor = {mode: statistics.median(times) for mode, times in floors.items()}
        # The sizes and the browser's figures are of this program's archive,
        # not of the one the other program's runs left last.
        if options.also:
            clear_outputs(top)
            run(program, ["--archive", top])
        logs, data, listed, summaries = sizes(top)
        figures = None if options.no_browser else browser_figures(top)
        largest = max(os.path.getsize(os.path.join(folder, name))
                      for folder, _, files in os.walk(top) for name in files
                      if name.endswith(".txt")) / 2**20
        print(f"tree: {count} logs, {logs / 2**20:.0f} MiB, the largest {largest:.1f} MiB")
        print("| run | first run | its processor time | peak memory | rerun, one log changed "
              "| peak memory |")
        print("|---|---|---|---|---|---|")
        for mode, (first, memory, rerun, rememory, processor) in rows.items():
            print(f"| {mode} | {first:.2f} s | {processor:.2f} s | {memory:.0f} MiB | {rerun:.3f} s "
                  f"| {rememory:.0f} MiB |")
        print("first runs, each turn:", "; ".join(
            f"{mode} " + " ".join(f"{t:.2f}" for t, _, _ in firsts[mode]) for mode in firsts))
        for prefix in ("", "also ") if options.also else ("",):
            plain, archive = prefix + "plain", prefix + "archive"
            print(f"{archive} / {plain}: first run {rows[archive][0] / rows[plain][0]:.2f}x, "
                  f"rerun {rows[archive][2] / rows[plain][2]:.2f}x; nothing changed "
                  f"{idle[plain]:.3f} s and {idle[archive]:.3f} s, "
                  f"{idle[archive] / idle[plain]:.2f}x")
        print(f"floor (each log read, its page and data written, on every core): pages "
              f"{floor['plain']:.2f} s, pages and data {floor['archive']:.2f} s, "
              f"{floor['archive'] / floor['plain']:.2f}x; plain run / its floor "
              f"{rows['plain'][0] / floor['plain']:.2f}x, archive run / its floor "
              f"{rows['archive'][0] / floor['archive']:.2f}x")
        print("load:", " ".join(f"{x:.2f}" for x in os.getloadavg()))
        print(f"search data: {data / 2**20:.0f} MiB of lines and {listed / 2**20:.1f} MiB of list "
              f"and tables, {(data + listed) / logs:.3f}x the logs; summaries "
              f"{summaries / 2**20:.2f} MiB")
        print("browser:", json.dumps(figures, ensure_ascii=False))
    finally:
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
