#!/usr/bin/env python3
"""The whole program against the floor of its own job, against cp, and against
the converters a user would pick instead, on the same generated content and
the same sizes, in one run.

    cmake --preset release && cmake --build --preset release
    python3 bench/compare.py                 # some minutes
    python3 bench/compare.py --sizes 10M,100M --runs 5 --folder-count 2000   # quicker
    python3 bench/compare.py --only instructions     # instructions per byte alone

The floor (bench/floor.cpp, tarvenlok-floor) maps the input, reads each byte
once and writes a page of the same size as the program's, new or replacing
one, the way the program does: no converter can be faster. The program runs
on every core (its default), on one thread (TARVENLOK_JOBS=1) and, where
taskset is there, on two cores. Every replaced round, the program's or the
floor's, replaces a page that the floor has just written anew.

Every figure is the median of --runs rounds, with the files in the page cache
(a warm-up round first), so the disk itself is not measured; in each round
every command of a group runs once, in turns, so that a machine shared with
other work slows all of them alike and the ratios stay fair. Peak memory is
the largest maximum resident set of the runs, as /usr/bin/time reports it.

irclog2html and MHonArc (packages of the same names) are measured when
installed and skipped otherwise, on the same content at the same sizes
(--peer-sizes) as the program's own runs beside them. Instructions per byte
come from valgrind's cachegrind on one thread: the instructions of a run on
the larger of two inputs less those on the smaller, over the bytes between
them, so that the start of the process is not counted.
"""

import argparse
import os
import platform
import re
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
    load = os.getloadavg()[0] if hasattr(os, "getloadavg") else 0
    return "%s, nproc %d, %s %s, load %.1f" % (model, os.cpu_count() or 0, platform.system(),
                                              platform.release(), load)


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.unlink(path)


class Runner:
    def __init__(self, runs):
        self.runs = runs

    @staticmethod
    def once(command, cwd, before=None):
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

    def rounds(self, commands, cwd, runs=None, warm_up=True):
        """{name: (median seconds, peak KiB)} of commands [(name, command, before)]
        run in turns, one of each per round."""
        times = {name: [] for name, _, _ in commands}
        peaks = {name: 0 for name, _, _ in commands}
        for round_number in range(-1 if warm_up else 0, runs or self.runs):
            for name, command, before in commands:
                seconds, kib = self.once(command, cwd, before)
                if round_number >= 0:
                    times[name].append(seconds)
                    peaks[name] = max(peaks[name], kib)
        return {name: (statistics.median(times[name]), peaks[name]) for name in times}


def cachegrind_instructions(command, cwd, env):
    """The instructions that one run of the command executes."""
    out = os.path.join(cwd, ".cachegrind")
    result = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no",
                             "--cachegrind-out-file=" + out] + command,
                            cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True, check=True)
    os.unlink(out)
    match = re.search(r"I\s+refs:\s+([\d,]+)", result.stderr)
    if not match:
        sys.exit("no instruction count in valgrind's output:\n" + result.stderr)
    return int(match.group(1).replace(",", ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"),
                        help="a release build folder (default build/release)")
    parser.add_argument("--sizes", default="10M,100M,1000M", help="chat log and mail folder sizes")
    parser.add_argument("--amplifying-size", default="16M",
                        help="a chat log whose page is about ten times its size")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--peer-sizes", default="4M,16M",
                        help="content for irclog2html and MHonArc, and the program beside them")
    parser.add_argument("--instruction-sizes", default="4M,16M",
                        help="the two sizes of the instructions per byte")
    parser.add_argument("--folder-count", type=int, default=10000)
    parser.add_argument("--folder-log-size", default="2K")
    parser.add_argument("--only", default="whole,amplifying,peers,instructions,folder",
                        help="which parts to run, of whole,amplifying,peers,instructions,folder,wine")
    parser.add_argument("--wine-exes", default=os.path.join(ROOT, "build", "mingw", "tarvenlok.exe"),
                        help="Windows programs to time under wine against each other (comma-separated)")
    parser.add_argument("--wine-size", default="100M", help="the chat log and mail folder for wine")
    parser.add_argument("--also", default=None,
                        help="another build of the program (an earlier one), timed in the same rounds")
    parser.add_argument("--dir", default=None, help="where the temporary folder goes")
    parser.add_argument("--keep", action="store_true", help="leave the temporary folder")
    args = parser.parse_args()
    parts = set(args.only.split(","))

    program = os.path.join(args.build, "tarvenlok")
    generator = os.path.join(args.build, "bench", "tarvenlok-generate")
    floor_program = os.path.join(args.build, "bench", "tarvenlok-floor")
    for needed in (program, generator, floor_program):
        if not os.access(needed, os.X_OK):
            sys.exit("%s is missing: cmake --preset release && cmake --build --preset release" % needed)
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time is missing (Debian package time)")

    work = tempfile.mkdtemp(prefix="tarvenlok-bench-", dir=args.dir)
    runner = Runner(args.runs)
    goals = []  # (goal, measured, met)

    def generate(arguments, path):
        with open(path, "wb") as out:
            subprocess.run([generator] + arguments, stdout=out, check=True)

    def row(what, megabytes, seconds, kib, note=""):
        rate = megabytes / seconds if seconds > 0 else float("inf")
        print("  %-52s %8.1f MB %9.3f s %9.1f MB/s %8.1f MiB %s" % (what, megabytes, seconds, rate, kib / 1024, note),
              flush=True)
        return seconds

    def memory_goal(what, kib, input_bytes):
        limit = input_bytes + 64 * MB
        goals.append(("%s: peak memory within input + 64 MiB" % what,
                      "%.0f MiB of %.0f MiB" % (kib / 1024, limit / MB), kib * 1024 <= limit))

    try:
        shutil.copy2(program, os.path.join(work, "tarvenlok"))
        shutil.copy2(floor_program, os.path.join(work, "floor"))
        if args.also:
            shutil.copy2(args.also, os.path.join(work, "other"))
        generate(["config"], os.path.join(work, "tarvenlok.dat"))
        print("machine: %s" % machine())
        print("work folder: %s" % work)
        two_cores = ["taskset", "-c", "0,1"] if shutil.which("taskset") else None

        def whole(kind, source, page, runs, label):
            """The program against the floor on one input, new page and replaced."""
            megabytes = os.path.getsize(source) / MB
            subprocess.run(["./tarvenlok", source], cwd=work, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            page_size = str(os.path.getsize(page))
            floor = ["./floor", source, page, page_size]
            gone = lambda: remove(page)

            # Each replaced round finds the same: a page the floor has just
            # written anew, after the last one was removed. Taken one after
            # the other, each would find what the round before it left, and
            # on a virtual machine the memory freed by one removal makes the
            # next round's writes fast: the round after a replacement
            # writes into the old page's memory, freed at its end, the one
            # after a new page into memory long free, which may have gone
            # back to the host.
            def fresh_page():
                remove(page)
                subprocess.run(floor, cwd=work, check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

            commands = [
                ("new", ["./tarvenlok", source], gone),
                ("floor new", floor, gone),
                ("replaced", ["./tarvenlok", source], fresh_page),
                ("floor replaced", floor, fresh_page),
                ("one thread", ["env", "TARVENLOK_JOBS=1", "./tarvenlok", source], gone),
            ]
            if two_cores:
                commands += [("two cores", two_cores + ["./tarvenlok", source], gone),
                             ("floor two cores", two_cores + floor, gone)]
            if args.also:
                commands += [("other new", ["./other", source], gone),
                             ("other replaced", ["./other", source], fresh_page)]
            result = runner.rounds(commands, work, runs=runs)
            for name, _, _ in commands:
                who = name.split(" ")[0] if name.startswith(("floor ", "other ")) else "tarvenlok"
                what = name[len(who) + 1:] if who != "tarvenlok" else name
                row("%s, %s %s, %s" % (who, kind, label, what), megabytes, *result[name])
            for what in ("new", "replaced"):
                ratio = result[what][0] / result["floor " + what][0]
                goals.append(("%s %s, %s page: within 1.3x the floor" % (label, kind, what),
                              "%.2fx (%.3f s, floor %.3f s)" % (ratio, result[what][0],
                                                                result["floor " + what][0]),
                              ratio <= 1.3))
            memory_goal("%s %s" % (label, kind), result["new"][1], os.path.getsize(source))
            remove(page)
            return result

        if "whole" in parts:
            for size_text in args.sizes.split(","):
                for kind in ("chat", "mail"):
                    source = os.path.join(work, kind + ".txt")
                    generate([kind, size_text, "1"], source)
                    runs = args.runs if os.path.getsize(source) < 500 * MB else min(3, args.runs)
                    whole(kind, source, os.path.join(work, kind + ".htm"), runs, size_text)
                    copy = os.path.join(work, kind + "-copy.txt")
                    cp = runner.rounds([("cp", ["cp", source, copy], lambda: remove(copy))], work, runs=runs)
                    row("cp, %s %s" % (kind, size_text), os.path.getsize(source) / MB, *cp["cp"])
                    remove(copy)
                    remove(source)

        if "amplifying" in parts:
            # Departures whose reason closes only 20 lines on: each renders
            # those lines again, a page about ten times the log's size.
            amplifying = os.path.join(work, "amplifying.txt")
            block = b"00:00 *** a has left (\r\n" * 20 + b"00:00 *** a has left (x)\r\n"
            with open(amplifying, "wb") as out:
                out.write(block * (parse_size(args.amplifying_size) // len(block)))
            page = os.path.join(work, "amplifying.htm")
            subprocess.run(["./tarvenlok", amplifying], cwd=work, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            factor = os.path.getsize(page) / os.path.getsize(amplifying)
            label = "%s amplifying (page %.1fx its size)" % (args.amplifying_size, factor)
            commands = [("new", ["./tarvenlok", amplifying], lambda: remove(page)),
                        ("floor", ["./floor", amplifying, page, str(os.path.getsize(page))],
                         lambda: remove(page)),
                        ("one thread", ["env", "TARVENLOK_JOBS=1", "./tarvenlok", amplifying],
                         lambda: remove(page))]
            if args.also:
                commands.append(("other", ["./other", amplifying], lambda: remove(page)))
            seconds = runner.rounds(commands, work, runs=min(5, args.runs))
            megabytes = os.path.getsize(amplifying) / MB
            for name, _, _ in commands:
                row("%s, %s" % (name, label), megabytes, *seconds[name])
            ratio = seconds["new"][0] / seconds["floor"][0]
            goals.append(("%s: within 1.5x the floor" % label, "%.2fx" % ratio, ratio <= 1.5))
            memory_goal(label, seconds["new"][1], os.path.getsize(amplifying))
            remove(page)
            remove(amplifying)

        if "peers" in parts:
            # The converters a user would pick instead, and the program, on the
            # same content at the same sizes, in turns in the same rounds.
            # irclog2html reads UTF-8 (or else Windows-1252): it gets the same
            # text so. MHonArc reads the mail folder as it is, an mbox (it
            # takes the CRLF line ends and the charset of each message).
            peers = [("irclog2html", "chat"), ("mhonarc", "mail")]
            for peer, kind in peers:
                if not shutil.which(peer):
                    print("  %s is not installed: skipped (apt-get install %s)" % (peer, peer))
                    continue
                for size_text in args.peer_sizes.split(","):
                    source = os.path.join(work, "peer.txt")
                    generate([kind, size_text, "1"], source)
                    megabytes = os.path.getsize(source) / MB
                    page = os.path.join(work, "peer.htm")
                    gone = lambda: remove(page)
                    if peer == "irclog2html":
                        utf8 = os.path.join(work, "peer-utf8.txt")
                        with open(source, "rb") as src, open(utf8, "wb") as dst:
                            dst.write(src.read().decode("cp932").encode("utf-8"))
                        out = os.path.join(work, "peer.html")
                        command = ["irclog2html", "-o", out, utf8]
                        before = lambda out=out: remove(out)
                    else:
                        out = os.path.join(work, "mh")
                        command = ["mhonarc", "-quiet", "-outdir", out, source]
                        before = lambda out=out: (remove(out), os.mkdir(out))
                    # A peer takes seconds a megabyte: three rounds of it, and
                    # in each round the program's runs of the same content
                    # beside it, --runs of each, after a run to warm up.
                    runs = min(3, args.runs)
                    for warm in (["./tarvenlok", source], ["env", "TARVENLOK_JOBS=1", "./tarvenlok", source]):
                        gone()
                        Runner.once(warm, work)
                    ours = [("ours", ["./tarvenlok", source], gone),
                            ("ours one thread", ["env", "TARVENLOK_JOBS=1", "./tarvenlok", source], gone)]
                    commands = ours * args.runs + [(peer, command, before)]
                    result = runner.rounds(commands, work, runs=runs, warm_up=False)
                    note = "(median of %d runs)" % (runs * args.runs)
                    row("tarvenlok, %s %s" % (kind, size_text), megabytes, *result["ours"], note=note)
                    row("tarvenlok, %s %s, one thread" % (kind, size_text), megabytes,
                        *result["ours one thread"], note=note)
                    row("%s, %s %s" % (peer, kind, size_text), megabytes, *result[peer],
                        note="(median of %d runs)" % runs)
                    for who in ("ours", "ours one thread"):
                        times = result[peer][0] / result[who][0]
                        goals.append(("%s %s%s: at least 200x %s's speed, same content"
                                      % (size_text, kind, ", one thread" if who != "ours" else "", peer),
                                      "%.0fx (%.3f s against %.2f s)" % (times, result[who][0], result[peer][0]),
                                      times >= 200))
                    for done in (out, page, source, os.path.join(work, "peer-utf8.txt")):
                        remove(done)

        if "instructions" in parts:
            if not shutil.which("valgrind"):
                print("  valgrind is not installed: instructions per byte skipped")
            else:
                env = dict(os.environ, TARVENLOK_JOBS="1")
                small_text, large_text = args.instruction_sizes.split(",")
                for kind, goal in (("chat", 11), ("mail", 6)):
                    counts = []
                    for size_text in (small_text, large_text):
                        source = os.path.join(work, "%s-%s.txt" % (kind, size_text))
                        generate([kind, size_text, "1"], source)
                        remove(os.path.join(work, "%s-%s.htm" % (kind, size_text)))
                        counts.append((os.path.getsize(source),
                                       cachegrind_instructions(["./tarvenlok", source], work, env)))
                        remove(source)
                    per_byte = (counts[1][1] - counts[0][1]) / (counts[1][0] - counts[0][0])
                    print("  instructions, %s: %d at %s, %d at %s: %.2f a byte (whole run at %s: %.2f)"
                          % (kind, counts[0][1], small_text, counts[1][1], large_text, per_byte,
                             large_text, counts[1][1] / counts[1][0]), flush=True)
                    goals.append(("one thread, %s: at most %d instructions a byte" % (kind, goal),
                                  "%.2f" % per_byte, per_byte <= goal))

        if "folder" in parts:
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

            copied = os.path.join(work, "logs-copy")
            logs_only = os.path.join(work, "logs-only")
            os.mkdir(logs_only)
            for entry in os.scandir(folder):
                if entry.name.endswith(".txt"):
                    shutil.copy2(entry.path, logs_only)
            first = runner.rounds([("first", ["./tarvenlok", folder], remove_pages),
                                   ("cp -r", ["cp", "-r", logs_only, copied], lambda: remove(copied))],
                                  work, runs=min(3, args.runs))
            subprocess.run(["./tarvenlok", folder], cwd=work, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            rerun = runner.rounds([("rerun", ["./tarvenlok", folder], None),
                                   ("stat", ["find", folder, "-maxdepth", "1", "-printf", "%T@ %p\\n"], None)],
                                  work)
            count = "%d logs" % args.folder_count
            row("tarvenlok, first run of %s" % count, megabytes, *first["first"])
            row("cp -r of the %s" % count, megabytes, *first["cp -r"])
            row("tarvenlok, rerun of %s, all up to date" % count, megabytes, *rerun["rerun"])
            row("find -printf %%T@: a stat of every file (%d)" % (2 * args.folder_count), megabytes,
                *rerun["stat"])
            ratio = rerun["rerun"][0] / rerun["stat"][0]
            goals.append(("rerun of %s within 1.5x a stat of each file" % count, "%.2fx" % ratio, ratio <= 1.5))

        if "wine" in parts:
            # The Windows programs in turns on the same inputs, on every core
            # and on one thread; wine's own start is part of every figure.
            prefix = os.path.join(work, "wineprefix")
            env_prefix = ["env", "-u", "DISPLAY", "WINEPREFIX=" + prefix, "WINEDEBUG=-all",
                          "WINEDLLOVERRIDES=mscoree=;mshtml="]
            exes = []
            for i, exe in enumerate(args.wine_exes.split(",")):
                folder = os.path.join(work, "windows-%d" % i)
                os.mkdir(folder)
                shutil.copy2(exe, os.path.join(folder, "tarvenlok.exe"))
                shutil.copy2(os.path.join(work, "tarvenlok.dat"), folder)
                exes.append((exe, folder))
            for kind in ("chat", "mail"):
                source = os.path.join(work, "wine-%s.txt" % kind)
                generate([kind, args.wine_size, "1"], source)
                # Each program in its own folder, beside its own tarvenlok.dat.
                timed = []
                for exe, folder in exes:
                    shutil.copy2(source, folder)
                    page = os.path.join(folder, "wine-%s.htm" % kind)
                    for jobs in ("", "1"):
                        env = env_prefix + (["TARVENLOK_JOBS=" + jobs] if jobs else [])
                        timed.append(("%s%s" % (exe, ", one thread" if jobs else ""),
                                      env + ["wine", "tarvenlok.exe", os.path.basename(source)],
                                      lambda page=page: remove(page), folder))
                times = {name: [] for name, _, _, _ in timed}
                for round_number in range(-1, args.runs):
                    for name, command, before, folder in timed:
                        seconds, _ = Runner.once(command, folder, before)
                        if round_number >= 0:
                            times[name].append(seconds)
                megabytes = os.path.getsize(source) / MB
                for name in times:
                    row("wine %s, %s %s" % (name, kind, args.wine_size), megabytes,
                        statistics.median(times[name]), 0)
            subprocess.run(["env", "WINEPREFIX=" + prefix, "wineserver", "-k"], check=False)

        print()
        print("| goal | measured | met |")
        print("|---|---|---|")
        for goal, measured, met in goals:
            print("| %s | %s | %s |" % (goal, measured, "yes" if met else "no"))
    finally:
        if args.keep:
            print("kept %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
