#!/usr/bin/env python3
"""Peak memory of the Windows program's archive run under wine, counted
whole (wine's own part included), as a user's task manager counts it.

Each program runs in turns with the others on the same tree, its outputs
removed before each run, in a wine prefix of its own:

    python3 bench/wine_archive.py --tree /tmp/atree --dat tarvenlok.dat \
        --exes old.exe,build/mingw/tarvenlok.exe --runs 3

The tree is one that bench/archive.py makes (`--keep FOLDER`). Each row
gives the maximum resident set (`/usr/bin/time -f %M`), user + system
time and wall time. With `--sample`, the resident set of the process that
hosts the program is also read from /proc/PID/smaps every 20 ms, and at its
peak the largest mappings are printed (what holds the memory).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def clear_outputs(top):
    for folder, _, files in os.walk(top):
        for name in files:
            if not name.endswith(".txt"):
                os.remove(os.path.join(folder, name))


def hosting_process(folder):
    """The process that runs the program of `folder` (wine's loader runs it
    under the program's own path, Windows' or the system's): of the
    folder's name, which is this run's own, not another run's program."""
    token = os.path.basename(folder).encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                line = f.read()
        except OSError:
            continue
        program = line.split(b"\0")[0]
        if pid != str(os.getpid()) and token in program and program.endswith(b"tarvenlok.exe"):
            return pid
    return None


def read_maps(pid):
    """Resident KiB of each mapping of the process, by address range."""
    maps = []
    current = None
    with open("/proc/%s/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if "-" in fields[0] and not fields[0].endswith(":"):
                current = [fields[0], " ".join(fields[5:]) if len(fields) > 5 else "", 0]
                maps.append(current)
            elif fields[0] == "Rss:" and current is not None:
                current[2] = int(fields[1])
    return maps


class Sampler(threading.Thread):
    def __init__(self, folder):
        super().__init__(daemon=True)
        self.folder = folder
        self.stop = False
        self.peak = 0
        self.peak_maps = []

    def run(self):
        pid = None
        while not self.stop:
            if pid is None:
                pid = hosting_process(self.folder)
            if pid is not None:
                try:
                    maps = read_maps(pid)
                except OSError:
                    pid = None
                    maps = []
                total = sum(m[2] for m in maps)
                if total > self.peak:
                    self.peak, self.peak_maps = total, maps
            time.sleep(0.02)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tree", required=True, help="the folder to make an archive of")
    parser.add_argument("--dat", required=True, help="the tarvenlok.dat to put beside each program")
    parser.add_argument("--exes", required=True, help="Windows programs, comma-separated")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--jobs", default="", help="TARVENLOK_JOBS for every run")
    parser.add_argument("--sample", action="store_true", help="read /proc/PID/smaps every 20 ms")
    parser.add_argument("--maps", type=int, default=12, help="how many mappings to print at the peak")
    parser.add_argument("--prefix", help="the wine prefix (default: a new one, removed at the end)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tarvenlok-wine-")
    prefix = args.prefix or os.path.join(work, "prefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree=;mshtml=")
    env.pop("DISPLAY", None)
    if args.jobs:
        env["TARVENLOK_JOBS"] = args.jobs
    programs = []
    for i, exe in enumerate(args.exes.split(",")):
        folder = os.path.join(work, "program-%d" % i)
        os.mkdir(folder)
        shutil.copy2(exe, os.path.join(folder, "tarvenlok.exe"))
        shutil.copy2(args.dat, os.path.join(folder, "tarvenlok.dat"))
        programs.append((exe, folder))
    subprocess.run(["wineboot", "-i"], env=env, capture_output=True)
    tree = "Z:" + os.path.abspath(args.tree).replace("/", "\\")
    results = {exe: [] for exe, _ in programs}
    try:
        for turn in range(args.runs):
            for exe, folder in programs:
                clear_outputs(args.tree)
                os.sync()
                sampler = Sampler(folder) if args.sample else None
                if sampler:
                    sampler.start()
                started = time.perf_counter()
                done = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "wine",
                                       os.path.join(folder, "tarvenlok.exe"), "--archive", tree],
                                      env=env, capture_output=True, cwd=folder)
                wall = time.perf_counter() - started
                if sampler:
                    sampler.stop = True
                    sampler.join()
                memory, user, system = done.stderr.split()[-3:]
                row = (int(memory) / 1024, float(user) + float(system), wall, done.returncode)
                results[exe].append(row)
                print("turn %d %s: peak %.1f MiB, user+system %.1f s, wall %.1f s, exit %d"
                      % ((turn, exe) + row), flush=True)
                if sampler:
                    print("  sampled peak %.1f MiB; largest mappings:" % (sampler.peak / 1024))
                    for where, what, kib in sorted(sampler.peak_maps, key=lambda m: -m[2])[:args.maps]:
                        start, end = (int(x, 16) for x in where.split("-"))
                        print("    %8.1f MiB of %8.1f  %s %s"
                              % (kib / 1024, (end - start) / 2**20, where, what))
        print()
        print("| program | peak MiB | user + system s | wall s |")
        print("|---|---|---|---|")
        for exe, rows in results.items():
            print("| %s | %s | %.1f | %.1f |" % (
                exe, ", ".join("%.1f" % r[0] for r in rows),
                statistics.median(r[1] for r in rows), statistics.median(r[2] for r in rows)))
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        clear_outputs(args.tree)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
