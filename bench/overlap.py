#!/usr/bin/env python3
"""Runs that overlap: ten runs started at once on one folder of new logs
against one run on the same folder, and how often each log was converted.

    cmake --preset release && cmake --build --preset release
    python3 bench/overlap.py                      # 10,000 logs of 2 KiB, 5 rounds
    python3 bench/overlap.py --count 100000 --runs 3

Each round copies the generated folder afresh (not timed), times one run on
it, copies it afresh again and times ten runs started together until the
last has ended. The figure is the median of the rounds. With -v every run
says what it did with each log; a log converted by more than one run, or by
none, is counted, so that the work they share is seen to be shared.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--count", type=int, default=10000, help="logs in the folder")
    parser.add_argument("--size", default="2K", help="size of each log")
    parser.add_argument("--together", type=int, default=10, help="runs started at once")
    parser.add_argument("--runs", type=int, default=5, help="rounds")
    parser.add_argument("--dir", default=None, help="where the temporary folder goes")
    args = parser.parse_args()

    program = os.path.join(args.build, "tarvenlok")
    generator = os.path.join(args.build, "bench", "tarvenlok-generate")
    for needed in (program, generator):
        if not os.access(needed, os.X_OK):
            sys.exit("%s is missing: cmake --preset release && cmake --build --preset release" % needed)

    work = tempfile.mkdtemp(prefix="tarvenlok-overlap-", dir=args.dir)
    try:
        shutil.copy2(program, os.path.join(work, "tarvenlok"))
        with open(os.path.join(work, "tarvenlok.dat"), "wb") as out:
            subprocess.run([generator, "config"], stdout=out, check=True)
        source = os.path.join(work, "source")
        os.mkdir(source)
        subprocess.run([generator, "folder", source, str(args.count), args.size], check=True,
                       stdout=subprocess.DEVNULL)
        logs = os.path.join(work, "logs")

        def fresh():
            if os.path.exists(logs):
                shutil.rmtree(logs)
            shutil.copytree(source, logs)

        def timed(runs):
            # Each run's reports go to a file of its own, not a pipe, so that
            # none waits for its reader.
            files = [tempfile.TemporaryFile(dir=work) for _ in range(runs)]
            start = time.perf_counter()
            started = [subprocess.Popen(["./tarvenlok", "-v", "logs"], cwd=work, stdout=subprocess.DEVNULL,
                                        stderr=out) for out in files]
            for run in started:
                run.wait()
            seconds = time.perf_counter() - start
            for run in started:
                if run.returncode != 0:
                    sys.exit("a run failed with status %d" % run.returncode)
            reports = []
            for out in files:
                out.seek(0)
                reports.append(out.read())
                out.close()
            converted = {}
            for report in reports:
                for line in report.decode("latin-1").splitlines():
                    if ": converted to " in line:
                        log = line.split(": converted to ", 1)[0]
                        converted[log] = converted.get(log, 0) + 1
            twice = sum(1 for n in converted.values() if n > 1)
            missed = args.count - len(converted)
            return seconds, sum(converted.values()), twice, missed

        one, many = [], []
        for round_number in range(args.runs):
            fresh()
            seconds, conversions, twice, missed = timed(1)
            one.append(seconds)
            fresh()
            seconds_many, conversions_many, twice_many, missed_many = timed(args.together)
            many.append(seconds_many)
            print("round %d: one run %.3f s (%d conversions); %d at once %.3f s "
                  "(%d conversions, %d logs converted more than once, %d by none)"
                  % (round_number + 1, seconds, conversions, args.together, seconds_many,
                     conversions_many, twice_many, missed_many + missed), flush=True)
        ratio = statistics.median(many) / statistics.median(one)
        print("%d logs of %s: one run %.3f s, %d at once %.3f s: %.2fx one run (medians of %d)"
              % (args.count, args.size, statistics.median(one), args.together, statistics.median(many),
                 ratio, args.runs))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
