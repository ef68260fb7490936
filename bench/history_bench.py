#!/usr/bin/env python3
"""The timeline over many snapshots: N scans of the benchmark tree, changed
between them with make_tree.py --mutate, kept by tandrel-cli; then

- one snapshot's load (summary SNAPSHOT) against building its folder index,
- the index's size against its snapshot's,
- the history of the root and of a deep folder, warm (every index there) and
  cold (only the first snapshot's index there).

    history_bench.py TANDREL_CLI MAKE_TREE WORKDIR [--snapshots 30] [--files 1000000]
"""
import argparse
import os
import shutil
import subprocess
import sys
import time


def timed(cmd, env):
    start = time.perf_counter()
    done = subprocess.run(cmd, env=env, capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{cmd} failed: {done.stderr}")
    return elapsed, done


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("make_tree")
    parser.add_argument("workdir")
    parser.add_argument("--snapshots", type=int, default=30)
    parser.add_argument("--files", type=int, default=1000000)
    args = parser.parse_args()
    tree = os.path.join(args.workdir, "tree")
    store = os.path.join(args.workdir, "store")
    env = dict(os.environ, HOME=args.workdir, XDG_CONFIG_HOME=os.path.join(args.workdir, "config"),
               XDG_CACHE_HOME=os.path.join(args.workdir, "cache"))
    if not os.path.isdir(tree):
        subprocess.run([sys.executable, args.make_tree, tree, "--files", str(args.files)], check=True)
    shutil.rmtree(store, ignore_errors=True)
    os.makedirs(store)
    for i in range(args.snapshots):
        if i:
            subprocess.run([sys.executable, args.make_tree, tree, "--mutate", "0.01", "--seed", str(i + 1)],
                           check=True, stdout=subprocess.DEVNULL)
        elapsed, _ = timed([args.cli, "scan", tree, "--saveas", os.path.join(store, f"s{i:02d}.snapshot")], env)
        print(f"scan {i + 1}/{args.snapshots}: {elapsed:.2f} s (with its index)", flush=True)

    first = os.path.join(store, "s00.snapshot")
    load = min(timed([args.cli, "summary", first], env)[0] for _ in range(3))
    single = os.path.join(args.workdir, "single")
    shutil.rmtree(single, ignore_errors=True)
    os.makedirs(single)
    os.link(first, os.path.join(single, "s00.snapshot"))
    builds = []
    for _ in range(3):
        index = os.path.join(single, "s00.snapshot.folders")
        if os.path.exists(index):
            os.remove(index)
        builds.append(timed([args.cli, "history", tree, "--snapshots", single], env)[0])
    build = min(builds)
    sizes = [(os.path.getsize(os.path.join(store, f"s{i:02d}.snapshot")),
              os.path.getsize(os.path.join(store, f"s{i:02d}.snapshot.folders"))) for i in range(args.snapshots)]
    ratio = max(index / snapshot for snapshot, index in sizes)

    deep = tree
    for _ in range(4):
        subfolders = sorted(d for d in os.listdir(deep) if os.path.isdir(os.path.join(deep, d)))
        if not subfolders:
            break
        deep = os.path.join(deep, subfolders[0])
    warm = {name: min(timed([args.cli, "history", folder, "--snapshots", store], env)[0] for _ in range(3))
            for name, folder in (("root", tree), ("deep", deep))}
    for i in range(1, args.snapshots):
        os.remove(os.path.join(store, f"s{i:02d}.snapshot.folders"))
    cold, done = timed([args.cli, "history", tree, "--snapshots", store], env)
    rows = sum(1 for line in done.stdout.splitlines() if line[:4].isdigit())

    print(f"snapshots: {args.snapshots}, rows in the history: {rows}")
    print(f"load of one snapshot (summary): {load:.2f} s; its index built: {build:.2f} s = {build / load:.2f} x the load")
    print(f"index size: at most {ratio * 100:.2f} % of its snapshot "
          f"({sizes[0][1] / 1e6:.2f} MB beside {sizes[0][0] / 1e6:.1f} MB)")
    print(f"history warm: root {warm['root']:.2f} s, deep folder {warm['deep']:.2f} s")
    print(f"history cold (only the first index there): {cold:.2f} s")


if __name__ == "__main__":
    main()
