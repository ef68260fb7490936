#!/usr/bin/env python3
"""Reading an ncdu JSON export beside loading the same tree's snapshot.

    bench/ncdu_import_bench.py [--runs R] [--cli PATH]

The tree is shared/bench/make_tree.py's (1.16 million entries). Tandrel
scans it into a snapshot; ncdu exports it (`ncdu -o`, or Tandrel's own
export where ncdu is missing). Timed, best of R runs, with peak memory:
loading the snapshot (`tandrel-cli summary SNAPSHOT --top 0`), loading the
export into the same tree (`tandrel-cli summary EXPORT --top 0`, what the
window does), importing it into a saved snapshot (`tandrel-cli import`), and
the peer: ncdu reading the same export (`ncdu -f EXPORT -o /dev/null`). The
figures that should hold: the export load at most 1.5 x the snapshot load,
at the snapshot's bytes per entry.
"""
import argparse
import os
import shutil
import subprocess
import tempfile

from bench_common import BENCH_DIR, DEFAULT_CLI, ensure_tree, isolated_env, last_line, measure


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cli", default=DEFAULT_CLI)
    args = parser.parse_args()

    tree = os.path.join(BENCH_DIR, "tree1m")
    ensure_tree(tree, 1000000)
    work = tempfile.mkdtemp(prefix="tandrel-bench-")
    env = isolated_env(work)
    try:
        snapshot = os.path.join(work, "tree1m.snapshot")
        shutil.move(last_line(subprocess.run([args.cli, "scan", tree], env=env, check=True, capture_output=True,
                                             text=True).stdout), snapshot)
        export = os.path.join(work, "tree1m.json")
        ncdu = shutil.which("ncdu")
        if ncdu:
            subprocess.run([ncdu, "-o", export, tree], check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            subprocess.run([args.cli, "export", snapshot, "-o", export], check=True, env=env,
                           stderr=subprocess.DEVNULL)
        summary = subprocess.run([args.cli, "summary", snapshot, "--top", "0"], env=env, check=True,
                                 capture_output=True, text=True).stdout
        counts = dict(line.split("\t", 1) for line in summary.splitlines() if "\t" in line)
        entries = int(counts["Files:"].replace(",", "")) + int(counts["Directories:"].replace(",", "")) + 1

        rows = [("snapshot load", *measure([args.cli, "summary", snapshot, "--top", "0"], env, args.runs)[:2]),
                ("export load", *measure([args.cli, "summary", export, "--top", "0"], env, args.runs)[:2]),
                ("export import", *measure([args.cli, "import", export], env, args.runs)[:2])]
        if ncdu:
            rows.append(("ncdu -f (peer)", *measure([ncdu, "-f", export, "-o", "/dev/null"], env, args.runs)[:2]))
        print(f"{entries:,} entries; snapshot {os.path.getsize(snapshot) / 2**20:.1f} MB, "
              f"export {os.path.getsize(export) / 2**20:.1f} MB ({'ncdu -o' if ncdu else 'tandrel-cli export'}); "
              f"best of {args.runs} runs")
        print(f"{'':16} {'s':>7} {'us/entry':>9} {'peak MB':>9} {'B/entry':>8}")
        for label, t, peak in rows:
            print(f"{label:16} {t:7.2f} {t / entries * 1e6:9.3f} {peak / 2**20:9.1f} {peak / entries:8.0f}")
        (_, ts, ps), (_, te, pe) = rows[0], rows[1]
        print(f"export load / snapshot load: time {te / ts:.2f} x, memory {pe / ps:.2f} x")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
