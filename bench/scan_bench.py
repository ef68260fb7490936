#!/usr/bin/env python3
"""Scan and snapshot-load speed and memory, side by side with du in one run.

    bench/scan_bench.py [--tree DIR] [--files N] [--runs R] [--cli PATH] [--floor PATH] [--cold]

Builds the deterministic tree of shared/bench/make_tree.py when DIR does not
exist yet, warms the cache, then times (best of R runs, wall clock) and
measures the peak resident memory of:
  du -sb --apparent-size DIR                    (the peer)
  ncdu -x -o /dev/null DIR, gdu -n -p DIR       (peers, installed from Debian here when missing)
  walk_floor DIR                                (the floor: directory reads and one
                                                statx per entry on every core, nothing kept)
  tandrel-cli scan DIR                          (live scan + temporary snapshot)
  tandrel-cli summary SNAPSHOT --top 0          (snapshot load into the model)
and prints each figure with its ratio to du, the user and system CPU seconds
of its best run, and its peak bytes per entry.
With --cold the page cache is dropped before every run of every command
(needs root); the summary then reads a cold snapshot file too.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from bench_common import BENCH_DIR, BUILT_BENCH, DEFAULT_CLI, ensure_tree, install_missing, isolated_env, measure


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tree", default=os.path.join(BENCH_DIR, "tree1m"))
    parser.add_argument("--files", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cli", default=DEFAULT_CLI)
    parser.add_argument("--floor", default=os.path.join(BUILT_BENCH, "walk_floor"))
    parser.add_argument("--cold", action="store_true", help="drop the page cache before every run")
    args = parser.parse_args()
    prepare = drop_caches if args.cold else None

    ensure_tree(args.tree, args.files)
    install_missing(["ncdu", "gdu"])
    work = tempfile.mkdtemp(prefix="tandrel-bench-")
    env = isolated_env(work)
    try:
        entries = sum(len(d) + len(f) for _, d, f in os.walk(args.tree)) + 1
        subprocess.run(["du", "-sb", "--apparent-size", args.tree], stdout=subprocess.DEVNULL, check=True)

        def row(label, cmd):
            cpu = []
            t, m, out = measure(cmd, env, args.runs, prepare, cpu=cpu)
            rows.append((label, t, m, cpu[0], cpu[1]))
            return out

        rows = []
        row("du -sb --apparent-size", ["du", "-sb", "--apparent-size", args.tree])
        du_time = rows[0][1]
        row("ncdu -x -o /dev/null", ["ncdu", "-x", "-o", "/dev/null", args.tree])
        row("gdu -n -p", ["gdu", "-n", "-p", args.tree])
        if os.path.exists(args.floor):
            row("walk_floor (kernel's share)", [args.floor, args.tree])
        else:
            print(f"note: {args.floor} is not built; no floor row", file=sys.stderr)
        snapshot = row("tandrel-cli scan", [args.cli, "scan", args.tree]).strip().splitlines()[-1]
        row("tandrel-cli summary SNAPSHOT", [args.cli, "summary", snapshot, "--top", "0"])
        scan_time, load_time = rows[-2][1], rows[-1][1]

        print(f"tree: {args.tree} ({entries:,} entries), best of {args.runs} runs, "
              f"{'cold' if args.cold else 'warm'} cache")
        print(f"snapshot: {os.path.getsize(snapshot):,} bytes")
        print(f"{'command':34} {'wall s':>8} {'x du':>6} {'user s':>7} {'sys s':>7} {'peak MB':>9} {'B/entry':>8}")
        for label, t, m, user, system in rows:
            print(f"{label:34} {t:8.2f} {t / du_time:6.2f} {user:7.2f} {system:7.2f} {m / 2**20:9.1f} "
                  f"{m / entries:8.0f}")
        print(f"load / scan time: {load_time / scan_time:.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
