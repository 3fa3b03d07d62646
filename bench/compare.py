#!/usr/bin/env python3
"""The whole program against cp and against the converters a user would pick
instead, on the same generated content, in one run.

    cmake --preset release && cmake --build --preset release
    python3 bench/compare.py                 # a few minutes
    python3 bench/compare.py --sizes 20M --runs 3 --folder-count 2000 --irclog-sizes 1M   # quicker

The program runs on every core (its default), on one thread (TARVENLOK_JOBS=1)
and, where taskset is there, on two cores.

Needs /usr/bin/time (package time); irclog2html and mhonarc (packages of the
same names) are measured when installed and skipped otherwise. Every figure is
the median of --runs runs, with the files in the page cache (a warm-up run
first), so the disk itself is not measured: cp is the floor of reading and
writing the same bytes. Peak memory is the largest maximum resident set of
the runs, as /usr/bin/time reports it.
"""

import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MB = 1 << 20


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    if text and text[-1].upper() in units:
        return int(text[:-1]) * units[text[-1].upper()]
    return int(text)


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, nproc %d, %s %s" % (model, os.cpu_count() or 0, platform.system(), platform.release())


class Runner:
    def __init__(self, runs):
        self.runs = runs
        self.rss_file = None

    def once(self, command, cwd, before=None):
        """Wall time in seconds and maximum resident set in KiB of one run."""
        if before:
            before()
        rss_path = os.path.join(cwd, ".rss")
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_path] + command, cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        seconds = time.perf_counter() - start
        with open(rss_path) as rss:
            kib = int(rss.read().split()[-1])
        os.unlink(rss_path)
        return seconds, kib

    def median(self, command, cwd, before=None, runs=None, warm_up=True):
        if warm_up:
            self.once(command, cwd, before)
        results = [self.once(command, cwd, before) for _ in range(runs or self.runs)]
        return statistics.median(r[0] for r in results), max(r[1] for r in results)


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.unlink(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"),
                        help="a release build folder (default build/release)")
    parser.add_argument("--sizes", default="100M,1000M", help="chat log and mail folder sizes")
    parser.add_argument("--amplifying-size", default="64M",
                        help="a chat log whose page is many times its size, for peak memory")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--irclog-sizes", default="4M,16M", help="chat content for irclog2html")
    parser.add_argument("--mhonarc-size", default="2M", help="mail content for MHonArc")
    parser.add_argument("--folder-count", type=int, default=10000)
    parser.add_argument("--folder-log-size", default="2K")
    parser.add_argument("--dir", default=None, help="where the temporary folder goes")
    parser.add_argument("--keep", action="store_true", help="leave the temporary folder")
    args = parser.parse_args()

    program = os.path.join(args.build, "tarvenlok")
    generator = os.path.join(args.build, "bench", "tarvenlok-generate")
    for needed in (program, generator):
        if not os.access(needed, os.X_OK):
            sys.exit("%s is missing: cmake --preset release && cmake --build --preset release" % needed)
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time is missing (Debian package time)")

    work = tempfile.mkdtemp(prefix="tarvenlok-bench-", dir=args.dir)
    runner = Runner(args.runs)
    rows = []  # (what, MB, seconds, MB/s, peak MiB, note)

    def generate(arguments, path):
        with open(path, "wb") as out:
            subprocess.run([generator] + arguments, stdout=out, check=True)

    def row(what, megabytes, seconds, kib, note=""):
        rate = megabytes / seconds if seconds > 0 else float("inf")
        rows.append((what, megabytes, seconds, rate, kib / 1024, note))
        print("  %-44s %8.1f MB %9.3f s %9.1f MB/s %8.1f MiB %s" % (what, megabytes, seconds, rate, kib / 1024, note),
              flush=True)
        return seconds

    try:
        shutil.copy2(program, os.path.join(work, "tarvenlok"))
        generate(["config"], os.path.join(work, "tarvenlok.dat"))
        print("machine: %s" % machine())
        print("work folder: %s" % work)

        # The program and cp on the big chat logs and mail folders.
        ratios = {}
        peaks = {}
        sizes = args.sizes.split(",")
        two_cores = ["taskset", "-c", "0,1"] if shutil.which("taskset") else None
        for size_text in sizes:
            for kind in ("chat", "mail"):
                source = os.path.join(work, kind + ".txt")
                page = os.path.join(work, kind + ".htm")
                copy = os.path.join(work, kind + "-copy.txt")
                generate([kind, size_text, "1"], source)
                megabytes = os.path.getsize(source) / MB
                runs = args.runs if megabytes < 500 else min(3, args.runs)
                ours, our_kib = runner.median(["./tarvenlok", source], work, lambda: remove(page),
                                              runs=runs)
                page_size = os.path.getsize(page)
                one, one_kib = runner.median(["env", "TARVENLOK_JOBS=1", "./tarvenlok", source], work,
                                             lambda: remove(page), runs=runs)
                if two_cores:
                    two, two_kib = runner.median(two_cores + ["./tarvenlok", source], work,
                                                 lambda: remove(page), runs=runs)
                floor, cp_kib = runner.median(["cp", source, copy], work, lambda: remove(copy),
                                              runs=runs)
                if two_cores:
                    floor2, _ = runner.median(two_cores + ["cp", source, copy], work,
                                              lambda: remove(copy), runs=runs)
                row("tarvenlok, %s %s, every core" % (kind, size_text), megabytes, ours, our_kib)
                row("tarvenlok, %s %s, one thread" % (kind, size_text), megabytes, one, one_kib)
                if two_cores:
                    row("tarvenlok, %s %s, two cores" % (kind, size_text), megabytes, two, two_kib)
                row("cp, %s %s" % (kind, size_text), megabytes, floor, cp_kib)
                ratios[(kind, size_text)] = (ours, floor, megabytes / ours,
                                             (two / floor2) if two_cores else None)
                peaks[(kind, size_text)] = (our_kib * 1024, os.path.getsize(source))
                remove(copy)
                remove(page)

        # A crafted log whose page is many times its size: departures whose
        # reason never closes, each line rendering a kilobyte of the lines
        # after it.
        amplifying = os.path.join(work, "amplifying.txt")
        line = b"00:00 *** a has left (\r\n"
        with open(amplifying, "wb") as out:
            out.write(b"00:00 <a> x\r\n00:01 <a> y\r\n")
            out.write(line * (parse_size(args.amplifying_size) // len(line)))
        amplifying_page = os.path.join(work, "amplifying.htm")
        seconds, kib = runner.median(["./tarvenlok", amplifying], work, lambda: remove(amplifying_page),
                                     runs=min(3, args.runs))
        amplified = os.path.getsize(amplifying_page) / os.path.getsize(amplifying)
        row("tarvenlok, amplifying %s (page %.0fx its size)" % (args.amplifying_size, amplified),
            os.path.getsize(amplifying) / MB, seconds, kib)
        peaks[("amplifying", args.amplifying_size)] = (kib * 1024, os.path.getsize(amplifying))
        remove(amplifying_page)

        # The converters a user would pick instead, on sizes they finish.
        peers = {}
        if shutil.which("irclog2html"):
            # It slows down more than linearly on one large file: two sizes.
            for size_text in args.irclog_sizes.split(","):
                sjis = os.path.join(work, "irc.txt")
                generate(["chat", size_text, "1"], sjis)
                megabytes = os.path.getsize(sjis) / MB
                # It reads UTF-8 (or else Windows-1252): give it the same text so.
                utf8 = os.path.join(work, "irc-utf8.txt")
                with open(sjis, "rb") as src, open(utf8, "wb") as dst:
                    dst.write(src.read().decode("cp932").encode("utf-8"))
                runs = min(3, args.runs) if megabytes < 8 else 1
                seconds, kib = runner.median(["irclog2html", "-o", "irc.html", utf8], work,
                                             runs=runs, warm_up=False)
                peers[("chat", size_text)] = megabytes / row(
                    "irclog2html, chat %s (UTF-8 copy)" % size_text, megabytes, seconds, kib,
                    "" if runs > 1 else "(one run)")
        else:
            print("  irclog2html is not installed: skipped (apt-get install irclog2html)")
        if shutil.which("mhonarc"):
            mbox = os.path.join(work, "mh.txt")
            generate(["mail", args.mhonarc_size, "1"], mbox)
            megabytes = os.path.getsize(mbox) / MB
            out = os.path.join(work, "mh")
            seconds, kib = runner.median(["mhonarc", "-quiet", "-outdir", out, mbox], work,
                                         before=lambda: (remove(out), os.mkdir(out)),
                                         runs=min(3, args.runs), warm_up=False)
            peers[("mail", args.mhonarc_size)] = megabytes / row(
                "mhonarc, mail %s (as an mbox)" % args.mhonarc_size, megabytes, seconds, kib)
        else:
            print("  mhonarc is not installed: skipped (apt-get install mhonarc)")

        # A folder of many small logs: first run, rerun, and a plain stat.
        folder = os.path.join(work, "logs")
        os.mkdir(folder)
        subprocess.run([generator, "folder", folder, str(args.folder_count), args.folder_log_size, "1"],
                       check=True)
        megabytes = sum(e.stat().st_size for e in os.scandir(folder)) / MB

        def remove_pages():
            for entry in os.scandir(folder):
                if entry.name.endswith(".htm"):
                    os.unlink(entry.path)

        first, first_kib = runner.median(["./tarvenlok", folder], work, remove_pages, runs=min(3, args.runs))
        rerun, rerun_kib = runner.median(["./tarvenlok", folder], work)
        stat, stat_kib = runner.median(["find", folder, "-maxdepth", "1", "-printf", "%T@ %p\\n"], work)
        copied = os.path.join(work, "logs-copy")
        logs_only = os.path.join(work, "logs-only")
        os.mkdir(logs_only)
        for entry in os.scandir(folder):
            if entry.name.endswith(".txt"):
                shutil.copy2(entry.path, logs_only)
        copy_all, copy_kib = runner.median(["cp", "-r", logs_only, copied], work,
                                           lambda: remove(copied), runs=min(3, args.runs))
        count = "%d logs" % args.folder_count
        row("tarvenlok, first run of %s" % count, megabytes, first, first_kib)
        row("cp -r of the %s" % count, megabytes, copy_all, copy_kib)
        row("tarvenlok, rerun of %s, all up to date" % count, megabytes, rerun, rerun_kib)
        row("find -printf %%T@: a stat of every file (%d)" % (2 * args.folder_count), megabytes, stat, stat_kib)

        print()
        print("| goal | measured | met |")
        print("|---|---|---|")
        for (kind, size_text), (ours, floor, rate, on_two) in ratios.items():
            two_text = ", %.2fx on two cores" % on_two if on_two is not None else ""
            print("| %s %s: time within 3x cp | %.2fx cp (%.0f MB/s)%s | %s |"
                  % (size_text, kind, ours / floor, rate, two_text, "yes" if ours <= 3 * floor else "no"))
        names = {"chat": "irclog2html", "mail": "MHonArc"}
        for (kind, size_text), rate in peers.items():
            ours_rate = ratios[(kind, sizes[0])][2]
            times = ours_rate / rate
            print("| %s: at least 200x %s's throughput (its run on %s) | %.0fx (%.1f MB/s) | %s |"
                  % (kind, names[kind], size_text, times, rate, "yes" if times >= 200 else "no"))
        print("| first run of %s faster than cp -r of them | %.2fx cp -r | %s |"
              % (count, first / copy_all, "yes" if first < copy_all else "no"))
        print("| rerun of %s within 2x a stat of each file | %.2fx | %s |"
              % (count, rerun / stat, "yes" if rerun <= 2 * stat else "no"))
        for (kind, size_text), (peak, input_size) in peaks.items():
            limit = input_size + 64 * MB
            print("| %s %s: peak memory within input + 64 MiB | %.0f MiB of %.0f MiB | %s |"
                  % (size_text, kind, peak / MB, limit / MB, "yes" if peak <= limit else "no"))
    finally:
        if args.keep:
            print("kept %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
