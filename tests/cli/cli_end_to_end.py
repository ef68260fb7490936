#!/usr/bin/env python3
"""tandrel-cli end to end on a fixture tree: the counts and sizes it prints
must equal what this script computes from the files itself."""
import filecmp
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_support import isolated_env, read_bytes, write  # noqa: E402

CLI = sys.argv.pop(1)


def run(*args, env=None):
    return subprocess.run([CLI, *args], capture_output=True, text=True, env=env, timeout=120)


def walk_totals(root):
    """Folders below root, other entries and their bytes, as find and du count
    them: a link to a folder is an entry of its own size, never followed."""
    folders = files = size = 0
    for dirpath, dirnames, filenames in os.walk(root):
        # os.walk lists links to folders among dirnames.
        links = [d for d in dirnames if os.path.islink(os.path.join(dirpath, d))]
        dirnames[:] = [d for d in dirnames if d not in links]
        folders += len(dirnames)
        for f in filenames + links:
            files += 1
            size += os.lstat(os.path.join(dirpath, f)).st_size
    return folders, files, size


def rows(output):
    result = {}
    for line in output.splitlines():
        if "\t" in line:
            key, value = line.split("\t", 1)
            result.setdefault(key, value)
    return result


def grouped(n):
    return f"{n:,}"


def all_files(root):
    for dirpath, _, filenames in os.walk(root):
        for f in filenames:
            yield os.path.join(dirpath, f)


def expected_dir_status(left, right):
    """What a byte-wise comparison must say about left's counterpart under right."""
    if not os.path.isfile(right):
        return "right-file not found"
    if os.path.getsize(left) != os.path.getsize(right):
        return "size is different"
    return "IDENTICAL" if filecmp.cmp(left, right, shallow=False) else "content differs"


class CliEndToEnd(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        base = self.tmp.name
        self.env = isolated_env(base)
        self.tree = os.path.join(base, "tree")
        for i, (rel, size) in enumerate([("a.txt", 10), ("Alpha/b.bin", 5000), ("Alpha/deep/c", 123456),
                                         ("beta/d e.dat", 0), ("beta/.hidden", 77), ("gamma/x|y", 9)]):
            path = os.path.join(self.tree, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"x" * size)
        os.makedirs(os.path.join(self.tree, "empty"))
        os.symlink(self.tree, os.path.join(self.tree, "Alpha", "loop"))
        os.symlink(os.path.join(self.tree, "a.txt"), os.path.join(self.tree, "link.txt"))

    def tearDown(self):
        self.tmp.cleanup()

    def check_totals(self, output):
        folders, files, size = walk_totals(self.tree)
        r = rows(output)
        self.assertEqual(r["Path:"], self.tree)
        self.assertEqual(r["Total size:"], grouped(size))
        self.assertEqual(r["Directories:"], grouped(folders))
        self.assertEqual(r["Files:"], grouped(files))

    def test_summary_of_a_folder_matches_the_files(self):
        done = run("summary", self.tree, "--top", "3", env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.check_totals(done.stdout)
        self.assertEqual(rows(done.stdout)["Age of snapshot"], "0s")
        self.assertIn("Largest files:", done.stdout)
        self.assertIn(os.path.join(self.tree, "Alpha", "deep", "c"), done.stdout)

    def test_scan_saveas_then_summary_and_list_of_the_snapshot(self):
        done = run("scan", self.tree, "--saveas", "fixture_[yyyy][mm][dd]", "--comment", "first run",
                   "--date", "20130626", env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        snapshot = done.stdout.strip().splitlines()[-1]
        self.assertTrue(os.path.isfile(snapshot), snapshot)
        self.assertEqual(os.path.basename(snapshot), "fixture_20130626 - first run.snapshot")
        self.assertTrue(os.path.isfile(snapshot + ".folders"), "a kept snapshot has its folder index")
        loaded = run("summary", snapshot, env=self.env)
        self.assertEqual(loaded.returncode, 0, loaded.stderr)
        self.check_totals(loaded.stdout)
        listed = run("snapshots", "fixture", env=self.env)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertIn(snapshot, listed.stdout)
        self.assertNotIn(snapshot, run("snapshots", "-fixture", env=self.env).stdout)

    def test_hardlinks_once_counts_a_linked_file_at_its_first_name_only(self):
        os.link(os.path.join(self.tree, "Alpha", "deep", "c"), os.path.join(self.tree, "beta", "c again"))
        _, files, size = walk_totals(self.tree)
        plain = run("summary", self.tree, env=self.env)
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.check_totals(plain.stdout)  # every name counts by default
        once = run("summary", self.tree, "--hardlinks-once", env=self.env)
        self.assertEqual(once.returncode, 0, once.stderr)
        self.assertEqual(rows(once.stdout)["Total size:"], grouped(size - 123456))
        self.assertEqual(rows(once.stdout)["Files:"], grouped(files))
        # The snapshot still lists the second name with its size.
        scanned = run("scan", self.tree, "--hardlinks-once", env=self.env)
        self.assertEqual(scanned.returncode, 0, scanned.stderr)
        loaded = run("summary", scanned.stdout.strip().splitlines()[-1], env=self.env)
        self.check_totals(loaded.stdout)

    def test_bad_inputs_fail_with_a_message(self):
        missing = run("summary", os.path.join(self.tree, "nope"), env=self.env)
        self.assertNotEqual(missing.returncode, 0)
        self.assertIn("nope", missing.stderr)
        junk = os.path.join(self.tmp.name, "junk.snapshot")
        with open(junk, "wb") as f:
            f.write(bytes(range(256)) * 40)
        bad = run("summary", junk, env=self.env)
        self.assertNotEqual(bad.returncode, 0)
        self.assertTrue(bad.stderr.strip())
        self.assertNotEqual(run("scan", env=self.env).returncode, 0)
        self.assertNotEqual(run("frobnicate", env=self.env).returncode, 0)


class CompareEndToEnd(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        base = self.tmp.name
        self.env = isolated_env(base)
        self.left = os.path.join(base, "left")
        self.right = os.path.join(base, "right")
        rnd = random.Random(7)
        for i in range(40):
            rel = os.path.join(f"d{i % 4}", f"sub{i % 3}" if i % 2 else "", f"f{i}.{'txt' if i % 3 else 'bin'}")
            data = bytes(rnd.getrandbits(8) for _ in range(i * 37 + (5 << 20 if i == 7 else 0)))
            write(os.path.join(self.left, rel), data)
            kind = i % 5
            if kind == 1:    # same size, last byte differs
                data = data[:-1] + bytes([data[-1] ^ 1]) if data else data
            elif kind == 2:  # another size
                data += b"!"
            elif kind == 3:  # missing on the right
                continue
            write(os.path.join(self.right, rel), data)
        write(os.path.join(self.right, "right-only.txt"), b"r")
        write(os.path.join(self.left, "odd | name.txt"), b"same")
        write(os.path.join(self.right, "odd | name.txt"), b"same")

    def tearDown(self):
        self.tmp.cleanup()

    def dir_report(self, *options):
        done = run("compare-dirs", self.left, self.right, *options, env=self.env)
        lines = done.stdout.splitlines()
        statuses = dict(reversed(line.split("\t", 1)) for line in lines[:-1])
        return done, statuses, lines[-1]

    def expected(self, keep=lambda path: True):
        want = {p: expected_dir_status(p, os.path.join(self.right, os.path.relpath(p, self.left)))
                for p in all_files(self.left) if keep(p)}
        for p in all_files(self.right):
            if keep(p) and not os.path.lexists(os.path.join(self.left, os.path.relpath(p, self.right))):
                want[p] = "left-file not found"
        return want

    def test_compare_dirs_prints_only_differences_unless_all(self):
        done, statuses, totals = self.dir_report()
        self.assertEqual(done.returncode, 1, done.stderr)
        want = self.expected()
        self.assertEqual(statuses, {p: s for p, s in want.items() if s != "IDENTICAL"})
        self.assertIn(f"IDENTICAL: {list(want.values()).count('IDENTICAL')},", totals)

    def test_compare_dirs_statuses_cache_and_filters(self):
        done, statuses, totals = self.dir_report("--all")
        self.assertEqual(done.returncode, 1, done.stderr)
        want = self.expected()
        self.assertEqual(statuses, want)
        self.assertEqual(set(want.values()), {"IDENTICAL", "content differs", "size is different", "right-file not found",
                                              "left-file not found"})
        self.assertIn(f"IDENTICAL: {list(want.values()).count('IDENTICAL')},", totals)

        # The second run answers from the cache; a file rewritten with other
        # bytes of the same size (new time) is read again.
        same = next(p for p, s in want.items() if s == "IDENTICAL" and os.path.getsize(p) > 0)
        counterpart = os.path.join(self.right, os.path.relpath(same, self.left))
        with open(counterpart, "r+b") as f:
            f.write(bytes([f.read(1)[0] ^ 0xFF]))
        os.utime(counterpart, (1, 1))
        done, statuses, _ = self.dir_report("--all")
        self.assertEqual(statuses[same], "content differs")
        self.assertEqual(statuses, self.expected())

        _, statuses, _ = self.dir_report("--all", "--filter", "*.txt", "--exclude", "f1*", "--min-size", "100")
        self.assertEqual(statuses, self.expected(lambda p: p.endswith(".txt") and not os.path.basename(p).startswith("f1")
                                                 and os.path.getsize(p) >= 100))
        _, statuses, _ = self.dir_report("--all", "--no-subdirs")
        self.assertEqual(statuses, self.expected(lambda p: os.path.dirname(p) in (self.left, self.right)))

    def test_compare_dirs_reports_what_diff_finds_on_one_side_only(self):
        write(os.path.join(self.right, "rightonlydir", "g.txt"), b"g")
        write(os.path.join(self.left, "clash"), b"c")
        write(os.path.join(self.right, "clash", "inside.txt"), b"i")
        diff = subprocess.run(["diff", "-rq", self.left, self.right], capture_output=True, text=True)
        only = {self.left: set(), self.right: set()}

        def add(path):
            root = self.left if path.startswith(self.left + os.sep) else self.right
            only[root].update(all_files(path) if os.path.isdir(path) else [path])

        for line in diff.stdout.splitlines():
            if m := re.fullmatch(r"Only in (.*): (.*)", line):
                add(os.path.join(m.group(1), m.group(2)))
            elif m := re.fullmatch(r"File (.*) is a (.*) while file (.*) is a (.*)", line):
                add(m.group(1))
                add(m.group(3))
        self.assertIn(os.path.join(self.right, "clash", "inside.txt"), only[self.right])
        done, statuses, totals = self.dir_report()
        self.assertEqual(done.returncode, 1, done.stderr)
        by_status = lambda status: {p for p, s in statuses.items() if s == status}  # noqa: E731
        self.assertEqual(by_status("right-file not found"), only[self.left])
        self.assertEqual(by_status("left-file not found"), only[self.right])
        self.assertIn(f"left-file not found: {len(only[self.right])},", totals)
        # The right-only rows come after the left ones.
        paths = [line.split("\t", 1)[1] for line in done.stdout.splitlines()[:-1]]
        self.assertEqual(paths, sorted(paths, key=lambda p: p.startswith(self.right + os.sep)))

    def test_compare_dirs_identical_copy_and_errors(self):
        shutil.rmtree(self.right)
        shutil.copytree(self.left, self.right)
        done, statuses, _ = self.dir_report("--tsv")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(all(s.startswith("1\t") for s in [line for line in done.stdout.splitlines()[:-1]]))
        done, statuses, totals = self.dir_report()
        self.assertEqual((done.returncode, statuses), (0, {}))
        self.assertTrue(totals.startswith("Files: "), totals)
        bad = run("compare-dirs", self.left, os.path.join(self.right, "nope"), env=self.env)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("nope", bad.stderr)

    def test_compare_dirs_tells_folders_apart_that_differ_only_in_case(self):
        # A and B are copies, a and b are not; all four files have one time,
        # so a verdict on A/B must not answer for a/b.
        base = self.tmp.name
        for name, data in (("A", b"one"), ("B", b"one"), ("a", b"two"), ("b", b"owt")):
            path = os.path.join(base, "case", name, "f.txt")
            write(path, data)
            os.utime(path, (1000000000, 1000000000))
        for pair, code, verdict in ((("A", "B"), 0, None), (("a", "b"), 1, "content differs")):
            done = run("compare-dirs", *(os.path.join(base, "case", n) for n in pair), env=self.env)
            self.assertEqual(done.returncode, code, done.stdout + done.stderr)
            if verdict:
                self.assertEqual(done.stdout.splitlines()[0].split("\t")[0], verdict)

    def test_compare_files_exit_codes(self):
        want = self.expected()
        cases = {"IDENTICAL": 0, "content differs": 1, "size is different": 1}
        for status, code in cases.items():
            left = next(p for p, s in want.items() if s == status)
            done = run("compare-files", left, os.path.join(self.right, os.path.relpath(left, self.left)), env=self.env)
            self.assertEqual((done.returncode, done.stdout.strip()), (code, status), left)
        missing = run("compare-files", os.path.join(self.left, "odd | name.txt"), os.path.join(self.right, "nope"),
                      env=self.env)
        self.assertEqual(missing.returncode, 1)
        self.assertIn("not found", missing.stderr)
        self.assertEqual(run("compare-files", self.left, env=self.env).returncode, 2)

    def snapshot_tsv(self, *sides):
        done = run("compare-snapshots", *sides, "--tsv", env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        files = {}
        for line in done.stdout.splitlines():
            fields = line.split("\t")
            if fields[0] != "F":
                files[fields[1] or fields[2]] = fields[0]
        return files

    def test_tsv_fields_escape_names_that_would_split_a_row(self):
        """Names holding a tab, a line break or "%" come out as one field each
        and unescape to the exact name."""
        odd = os.path.join(self.tmp.name, "odd")
        names = ["tab\there", "line\nfeed", "cr\rname", "100%.txt", "p%09q", "all\t\n\r%", "sub%dir/in\tsub"]
        for name in names:
            write(os.path.join(odd, name), b"same")
        copy = os.path.join(self.tmp.name, "copy")
        shutil.copytree(odd, copy)
        files = {os.fsencode(os.path.join(odd, name)) for name in names}
        folders = {os.fsencode(odd), os.fsencode(os.path.join(odd, "sub%dir"))}

        def tsv_rows(*args):
            done = subprocess.run([CLI, *args], capture_output=True, env=self.env, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertNotIn(b"\r", done.stdout)
            return [line.split(b"\t") for line in done.stdout.split(b"\n")[:-1]]

        unescape = urllib.parse.unquote_to_bytes
        listed = tsv_rows("compare-dirs", odd, copy, "--tsv")
        self.assertTrue(listed[-1][0].startswith(b"Files: 7,"), listed[-1])
        self.assertEqual([len(fields) for fields in listed[:-1]], [3] * len(names))
        self.assertEqual({unescape(fields[2]) for fields in listed[:-1]}, files)
        self.assertEqual({fields[1] for fields in listed[:-1]}, {b"IDENTICAL"})

        scanned = run("scan", odd, env=self.env)
        self.assertEqual(scanned.returncode, 0, scanned.stderr)
        snapshot = scanned.stdout.strip().splitlines()[-1]
        compared = tsv_rows("compare-snapshots", snapshot, odd, "--tsv")
        self.assertEqual([len(fields) for fields in compared], [5] * (len(names) + len(folders)))
        file_rows = [fields for fields in compared if fields[0] != b"F"]
        self.assertEqual({fields[0] for fields in file_rows}, {b"0"})
        self.assertEqual({unescape(fields[1]) for fields in file_rows}, files)
        self.assertTrue(all(fields[1] == fields[2] for fields in file_rows))
        self.assertEqual({unescape(fields[2]) for fields in compared if fields[0] == b"F"}, folders)

    def test_compare_snapshots_finds_every_change(self):
        scanned = run("scan", self.left, env=self.env)
        self.assertEqual(scanned.returncode, 0, scanned.stderr)
        before = scanned.stdout.strip().splitlines()[-1]
        files = sorted(all_files(self.left))
        deleted, updated, moved_from = files[3], files[5], files[9]
        moved_to = os.path.join(self.left, "d0", "renamed.bin")
        added = os.path.join(self.left, "d9", "added.txt")
        os.remove(deleted)
        with open(updated, "ab") as f:
            f.write(b"more")
        os.rename(moved_from, moved_to)
        write(added, b"brand new file")
        want = {p: "0" for p in all_files(self.left)}
        want.update({deleted: "2", updated: "4", moved_from: "3", moved_to: "3", added: "1"})

        self.assertEqual(self.snapshot_tsv(before, self.left), want)
        after = run("scan", self.left, env=self.env).stdout.strip().splitlines()[-1]
        self.assertEqual(self.snapshot_tsv(before, after), want)

        report = run("compare-snapshots", before, self.left, env=self.env)
        self.assertEqual(report.returncode, 0, report.stderr)
        section = report.stdout.split("Renamed/moved files:")[1]
        self.assertIn(moved_from + "\t" + moved_to, section)
        self.assertIn("Total files: 1, total size: 14b", report.stdout.split("Deleted files:")[0])

        missing = run("compare-snapshots", os.path.join(self.left, "nope.snapshot"), self.left, env=self.env)
        self.assertEqual(missing.returncode, 2)
        self.assertIn("Snapshot not found", missing.stderr)

    def test_compare_snapshots_lists_moved_folders(self):
        """A folder moved into another is listed once, old path then new; the
        tab-separated folder rows stay one-sided as before."""
        tree = os.path.join(self.tmp.name, "moves")
        write(os.path.join(tree, "movedir", "tomove.jpg"), b"x" * 10)
        write(os.path.join(tree, "movedir", "b.jpg"), b"y" * 20)
        write(os.path.join(tree, "photos", "tomove.jpg"), b"z")
        write(os.path.join(tree, "gone", "g"), b"g" * 5)
        scanned = run("scan", tree, env=self.env)
        self.assertEqual(scanned.returncode, 0, scanned.stderr)
        before = scanned.stdout.strip().splitlines()[-1]
        os.rename(os.path.join(tree, "movedir"), os.path.join(tree, "photos", "movedir"))
        shutil.rmtree(os.path.join(tree, "gone"))
        write(os.path.join(tree, "new", "gone", "g"), b"g" * 6)  # same name, other size: no move

        report = run("compare-snapshots", before, tree, env=self.env)
        self.assertEqual(report.returncode, 0, report.stderr)
        section = report.stdout.split("Renamed/moved folders:\n")[1].splitlines()
        self.assertEqual([line.split("\t")[2:] for line in section[:-1]],
                         [[os.path.join(tree, "movedir"), os.path.join(tree, "photos", "movedir")]])
        self.assertEqual(section[-1], "Total folders: 1, total size: 30b")

        folders = [line.split("\t") for line in run("compare-snapshots", before, tree, "--tsv",
                                                    env=self.env).stdout.splitlines() if line.startswith("F\t")]
        self.assertIn(["F", os.path.join(tree, "movedir"), "", "30", ""], folders)
        self.assertIn(["F", "", os.path.join(tree, "photos", "movedir"), "", "30"], folders)



# The scripted editor: replaces whole lines of the list it is given, as bytes
# written in hex in EDITS (old=new, comma-separated), and logs its name.
EDITOR_SCRIPT = r"""
import os, sys
edits = dict(pair.split("=") for pair in os.environ["EDITS"].split(",") if pair)
edits = {bytes.fromhex(k): bytes.fromhex(v) for k, v in edits.items()}
with open(sys.argv[2], "rb") as f:
    lines = f.read().split(b"\n")
with open(sys.argv[2], "wb") as f:
    f.write(b"\n".join(edits.get(line, line) for line in lines))
with open(os.environ["EDITOR_LOG"], "a") as f:
    f.write(sys.argv[1] + "\n")
"""


class HistoryEndToEnd(unittest.TestCase):
    """Five scans of a tree changed between them: the history of a folder
    must list each scan's totals as find and du count them, and rank the
    subfolders by what they grew from the first scan to the last."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.env = isolated_env(self.tmp.name)
        self.tree = os.path.join(self.tmp.name, "tree")
        self.store = os.path.join(self.tmp.name, "store")
        os.makedirs(self.store)

    def tearDown(self):
        self.tmp.cleanup()

    def scan(self, root, name):
        done = run("scan", root, "--saveas", os.path.join(self.store, name), env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_history_rows_and_growth_ranking(self):
        steps = [
            [("photos/a.jpg", 1000), ("docs/r.txt", 10)],
            [("photos/b.jpg", 50000), ("music/s.ogg", 3000)],
            [("docs/big.pdf", 70000)],
            [("photos/a.jpg", None), ("video/m.mkv", 9000)],
            [("music/t.ogg", 4000), ("photos/deep/c.jpg", 20)],
        ]
        expected = []
        first_sizes = None
        for i, changes in enumerate(steps):
            for rel, size in changes:
                path = os.path.join(self.tree, rel)
                if size is None:
                    os.remove(path)
                else:
                    write(path, b"x" * size)
            self.scan(self.tree, f"week{i}.snapshot")
            folders, files, size = walk_totals(self.tree)
            expected.append((str(size), str(files), str(folders)))
            children = {d: walk_totals(os.path.join(self.tree, d))[2] for d in os.listdir(self.tree)}
            first_sizes = first_sizes or children
            last_sizes = children
        # Another root in the same folder is left out, with a line.
        other = os.path.join(self.tmp.name, "other")
        write(os.path.join(other, "f"), b"y")
        self.scan(other, "other.snapshot")

        done = run("history", self.tree, "--snapshots", self.store, "--tsv", env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("other.snapshot", done.stderr)
        rows = [line.split("\t") for line in done.stdout.splitlines()]
        points = [r for r in rows if r[0] == "snapshot"]
        self.assertEqual([tuple(r[2:5]) for r in points], expected)
        self.assertEqual([os.path.basename(r[6]) for r in points], [f"week{i}.snapshot" for i in range(5)])
        changes = [int(r[5]) for r in points]
        self.assertEqual(changes, [0] + [int(expected[i][0]) - int(expected[i - 1][0]) for i in range(1, 5)])
        want = sorted(((last_sizes.get(d, 0) - first_sizes.get(d, 0), d) for d in set(first_sizes) | set(last_sizes)),
                      key=lambda g: (-g[0], g[1]))
        want = [(str(g), os.path.join(self.tree, d) + "/") for g, d in want if g != 0][:10]
        self.assertEqual([(r[1], r[4]) for r in rows if r[0] == "growth"], want)

        # A subfolder, a range of dates, and a folder no snapshot holds.
        sub = run("history", os.path.join(self.tree, "photos"), "--snapshots", self.store, env=self.env)
        self.assertEqual(sub.returncode, 0, sub.stderr)
        self.assertIn("5 snapshots", sub.stdout)
        later = run("history", self.tree, "--snapshots", self.store, "--from", "2999-01-01", env=self.env)
        self.assertEqual(later.returncode, 1)
        self.assertEqual(run("history", self.tree, "--from", "soon", env=self.env).returncode, 2)


class RenameEndToEnd(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        base = self.tmp.name
        self.env = isolated_env(base)
        self.folder = os.path.join(base, "names").encode()
        self.names = [b"img1.jpg", b"img2.jpg", b"caf\xe9.txt", b"keep.txt"]
        for name in self.names:
            write(os.path.join(self.folder, name), name)
        script = os.path.join(base, "editor.py")
        with open(script, "w") as f:
            f.write(EDITOR_SCRIPT)
        self.log = os.path.join(base, "editor.log")
        self.env.pop("VISUAL", None)
        self.env.update(EDITOR=f"{sys.executable} {script} editor", EDITOR_LOG=self.log)

    def tearDown(self):
        self.tmp.cleanup()

    def rename(self, edits, *options, answer=b""):
        self.env["EDITS"] = ",".join(f"{old.hex()}={new.hex()}" for old, new in edits.items())
        return subprocess.run([CLI, "rename", self.folder, *options], input=answer, capture_output=True,
                              env=self.env, timeout=120)

    def contents(self):
        """Every file of the folder by name, with its content (its first name); None for a folder."""
        return {name: None if os.path.isdir(os.path.join(self.folder, name)) else
                read_bytes(os.path.join(self.folder, name)) for name in os.listdir(self.folder)}

    def test_edited_names_are_renamed_after_the_question(self):
        edits = {b"img2.jpg": b"holiday 2.jpg", b"caf\xe9.txt": b"caf\xe9 menu.txt"}
        declined = self.rename(edits, answer=b"n\n")
        self.assertEqual(declined.returncode, 1)
        self.assertIn(b"You are about to rename 2 Items", declined.stderr)
        self.assertIn(self.folder + b"/ | img2.jpg -> holiday 2.jpg\n", declined.stdout)
        self.assertEqual(self.contents(), {name: name for name in self.names})

        done = self.rename(edits, answer=b"y\n")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(self.folder + b"/ | caf\xe9.txt -> caf\xe9 menu.txt | [OK]\n", done.stdout)
        self.assertIn(b"2 files processed", done.stdout)
        want = {b"img1.jpg": b"img1.jpg", b"holiday 2.jpg": b"img2.jpg", b"caf\xe9 menu.txt": b"caf\xe9.txt",
                b"keep.txt": b"keep.txt"}
        self.assertEqual(self.contents(), want)

        # $VISUAL comes before $EDITOR; an unchanged list renames nothing.
        self.env["VISUAL"] = self.env["EDITOR"].replace(" editor", " visual")
        unchanged = self.rename({}, "--yes")
        self.assertEqual(unchanged.returncode, 0, unchanged.stderr)
        self.assertIn(b"Nothing to rename", unchanged.stdout)
        with open(self.log) as f:
            self.assertEqual(f.read().split(), ["editor", "editor", "visual"])

    def test_a_swap_a_subfolder_and_blanks_as_typed(self):
        edits = {b"img1.jpg": b"img2.jpg", b"img2.jpg": b"img1.jpg", b"keep.txt": b"kept/ keep.txt "}
        done = self.rename(edits, "--yes")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"3 files processed", done.stdout)
        self.assertEqual(self.contents(), {b"img1.jpg": b"img2.jpg", b"img2.jpg": b"img1.jpg",
                                           b"caf\xe9.txt": b"caf\xe9.txt", b"kept": None})
        self.assertEqual(read_bytes(os.path.join(self.folder, b"kept", b" keep.txt ")), b"keep.txt")

    def test_unsafe_edits_rename_nothing(self):
        for edits, message in [({b"img1.jpg": b"img2.jpg"}, b"img2.jpg exists already"),
                               ({b"img1.jpg": b"a.jpg", b"img2.jpg": b"../b.jpg"}, b"cannot lead out of the folder"),
                               ({b"img1.jpg": b"a.jpg", b"img2.jpg": b""}, b"a new name cannot be empty"),
                               ({b"keep.txt": b"keep.txt\nextra.txt"}, b"same number of Items")]:
            with self.subTest(edits=edits):
                refused = self.rename(edits, "--yes")
                self.assertEqual(refused.returncode, 1)
                self.assertIn(message, refused.stderr)
                self.assertEqual(self.contents(), {name: name for name in self.names})
        self.assertEqual(self.rename({}, "--sort", "sideways").returncode, 2)
        self.assertEqual(subprocess.run([CLI, "rename", self.folder + b"/nope"], capture_output=True,
                                        env=self.env).returncode, 2)


class DuplicatesEndToEnd(unittest.TestCase):
    def test_groups_equal_the_files_own_classes(self):
        with tempfile.TemporaryDirectory() as base:
            env = isolated_env(base)
            root = os.path.join(base, "tree")
            rnd = random.Random(11)
            contents = [rnd.randbytes(rnd.choice([1500, 1500, 70000])) for _ in range(6)]
            for i in range(30):
                data = rnd.choice(contents)
                if i % 7 == 0:  # same size, one byte off
                    data = data[:-1] + bytes([data[-1] ^ 1])
                write(os.path.join(root, f"d{i % 3}", f"f{i}\tx" if i == 4 else f"f{i}"), data)
            write(os.path.join(root, "tiny1"), b"t" * 1023)
            write(os.path.join(root, "tiny2"), b"t" * 1023)
            by_content = {}
            for path in all_files(root):
                with open(path, "rb") as f:
                    data = f.read()
                if len(data) >= 1024:
                    by_content.setdefault(data, []).append(path)
            want = sorted(sorted(paths) for paths in by_content.values() if len(paths) > 1)

            done = run("duplicates", root, "--tsv", env=env)
            self.assertEqual(done.returncode, 1, done.stderr)
            groups = {}
            for line in done.stdout.splitlines():
                group, size, path = line.split("\t")
                path = urllib.parse.unquote(path)
                self.assertEqual(int(size), os.path.getsize(path))
                groups.setdefault(group, []).append(path)
            self.assertEqual(sorted(sorted(p) for p in groups.values()), want)
            self.assertEqual(sorted(groups), [str(1001 + i) for i in range(len(want))])

            again = run("duplicates", root, env=env)
            self.assertEqual(again.returncode, 1)
            self.assertIn("Disk: 0", again.stderr)
            files = sum(len(g) for g in want)
            self.assertTrue(again.stdout.rstrip("\n").splitlines()[-1].startswith(f"Files: {files} ("))

            one = os.path.join(root, "d0")
            alone = run("duplicates", f"{root};-{one}", "--min-size", "2000", "--no-subdirs", env=env)
            self.assertEqual(alone.returncode, 0, alone.stdout)
            self.assertEqual(run("duplicates", os.path.join(base, "nope"), env=env).returncode, 2)

    def groups_of(self, *args, env):
        done = run("duplicates", *args, "--tsv", env=env)
        self.assertIn(done.returncode, (0, 1), done.stderr)
        groups = {}
        for line in done.stdout.splitlines():
            group, _, path = line.split("\t")
            groups.setdefault(group, set()).add(urllib.parse.unquote(path))
        return sorted(sorted(g) for g in groups.values())

    def summary_of(self, *args, env):
        return run("duplicates", *args, env=env).stdout.rstrip("\n").splitlines()[-1]

    def test_names_are_exact_and_names_of_one_file_are_one_copy(self):
        with tempfile.TemporaryDirectory() as base:
            env = isolated_env(base)
            p = lambda *parts: os.path.join(base, *parts)  # noqa: E731
            data = random.Random(5).randbytes(3000)
            for name in ("Photos/a.jpg", "photos/a.jpg", "photosX/a.jpg"):
                write(p(name), data)
            os.link(p("photos/a.jpg"), p("photos/a second name.jpg"))
            other = random.Random(6).randbytes(4000)
            write(p("linked/only.bin"), other)
            os.link(p("linked/only.bin"), p("linked/other name.bin"))
            cases = [
                # Two roots that differ only in case are two roots.
                ((f"{p('Photos')};{p('photos')}",),
                 [[p("Photos/a.jpg"), p("photos/a second name.jpg"), p("photos/a.jpg")]], "Files: 2 ( "),
                # Hard links count once: three names, two files.
                ((f"{p('photos')};{p('photosX')}",),
                 [[p("photos/a second name.jpg"), p("photos/a.jpg"), p("photosX/a.jpg")]], "Files: 2 ( "),
                # Names of one file alone are no duplicates.
                ((p("linked"),), [], "Files: 0 ( "),
            ]
            for args, want, summary in cases:
                self.assertEqual(self.groups_of(*args, env=env), want, args)
                self.assertTrue(self.summary_of(*args, env=env).startswith(summary), args)

    def test_size_limits_do_what_they_say(self):
        with tempfile.TemporaryDirectory() as base:
            env = isolated_env(base)
            root = os.path.join(base, "tree")
            rnd = random.Random(7)
            for size in (0, 1000, 1024, 5000):
                data = rnd.randbytes(size)
                for copy in ("a", "b"):
                    write(os.path.join(root, copy, f"{size}.bin"), data)
            sizes = lambda groups: [os.path.getsize(g[0]) for g in groups]  # noqa: E731
            cases = [
                ((), [5000, 1024]),  # 1 KB unless told
                (("--min-size", "0"), [5000, 1024, 1000]),  # every file with content; empty files are never copies
                (("--min-size", "1024"), [5000, 1024]),
                (("--min-size", "1025"), [5000]),
                (("--min-size", "0", "--max-size", "1023"), [1000]),
            ]
            for args, want in cases:
                self.assertEqual(sorted(sizes(self.groups_of(root, *args, env=env)), reverse=True), want, args)


def peer(name, *args):
    """Runs ncdu or gdu as a black box; bytes in and out (names need not be UTF-8)."""
    return subprocess.run([name, *args], capture_output=True, stdin=subprocess.DEVNULL, timeout=120)


def disk_folder_totals(root):
    """Every folder's files, subfolders and bytes, its subtree included, as a
    scan counts them: links are entries of their own size, never followed."""
    totals = {}

    def visit(path, rel):
        files = folders = size = 0
        for entry in os.scandir(path):
            if entry.is_dir(follow_symlinks=False):
                sub = visit(entry.path, rel + b"/" + entry.name if rel else entry.name)
                folders += 1 + sub[1]
                files += sub[0]
                size += sub[2]
            else:
                files += 1
                size += entry.stat(follow_symlinks=False).st_size
        totals[rel] = (files, folders, size)
        return totals[rel]

    visit(os.fsencode(root), b"")
    return totals


def export_folder_totals(data):
    """The same from an export's JSON: files are objects (excluded ones left
    out), folders lists; a folder's own asize is not counted."""
    tree = json.loads(data.decode("utf-8", "surrogateescape"))
    assert tree[0] == 1, tree[:2]
    totals = {}

    def visit(node, rel):
        files = folders = size = 0
        for item in node[1:]:
            if isinstance(item, list):
                name = item[0]["name"].encode("utf-8", "surrogateescape")
                sub = visit(item, rel + b"/" + name if rel else name)
                folders += 1 + sub[1]
                files += sub[0]
                size += sub[2]
            elif "excluded" not in item:
                files += 1
                size += item.get("asize", 0)
        totals[rel] = (files, folders, size)
        return totals[rel]

    visit(tree[3], b"")
    return totals, tree[3][0]["name"]


@unittest.skipUnless(shutil.which("ncdu") and shutil.which("gdu"),
                     "ncdu and gdu are not installed (scripts/setup.sh installs both)")
class NcduFormatEndToEnd(unittest.TestCase):
    """The JSON export of ncdu and gdu, both ways, against the real programs.
    No unreadable folder here: the tests run as root, where permission bits
    stop nothing, and the peers cannot see the test hook that denies reads;
    read_error is covered by the reader's own tests."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        base = self.tmp.name
        self.env = isolated_env(base)
        self.tree = os.path.join(base, "tree")
        for rel, size in [("top.txt", 10), ("a/f1", 1000), ("a/b/f2", 5000), ("a/b/deep/f3", 123456),
                          ("c/zero", 0), ("c/.hidden", 77)]:
            write(os.path.join(self.tree, rel), b"x" * size)
        os.makedirs(os.path.join(self.tree, "empty"))
        os.link(os.path.join(self.tree, "a", "f1"), os.path.join(self.tree, "c", "f1 again"))
        os.symlink("../a/f1", os.path.join(self.tree, "c", "link"))
        write(os.fsencode(os.path.join(self.tree, "c")) + b"/not utf8 \xff\xfe", b"y" * 3)
        write(os.path.join(self.tree, "c", "line\nbreak \"quoted\""), b"z" * 4)
        self.settings = os.path.join(self.env["XDG_CONFIG_HOME"], "tandrel")

    def tearDown(self):
        self.tmp.cleanup()

    def own_summary(self):
        done = run("summary", self.tree, "--top", "0", env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        return rows(done.stdout)

    def export_of(self, source):
        done = subprocess.run([CLI, "export", source], capture_output=True, env=self.env, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def check_import(self, export_file, peer_name):
        done = run("import", export_file, env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        snapshot = done.stdout.strip().splitlines()[-1]
        self.assertTrue(os.path.isfile(snapshot), snapshot)
        self.assertTrue(snapshot.startswith(self.settings), snapshot)
        loaded = run("summary", snapshot, "--top", "0", env=self.env)
        self.assertEqual(loaded.returncode, 0, loaded.stderr)
        own = self.own_summary()
        for key in ("Path:", "Total size:", "Directories:", "Files:"):
            self.assertEqual(rows(loaded.stdout)[key], own[key], f"{peer_name}: {key}")
        # Every folder's totals, read back out of the imported snapshot.
        totals, root = export_folder_totals(self.export_of(snapshot))
        self.assertEqual(root, self.tree)
        self.assertEqual(totals, disk_folder_totals(self.tree), peer_name)
        return done.stderr

    def test_ncdu_export_imports_to_the_totals_of_our_own_scan(self):
        exported = os.path.join(self.tmp.name, "ncdu.json")
        made = peer("ncdu", "-e", "-o", exported, self.tree)
        self.assertEqual(made.returncode, 0, made.stderr)
        said = self.check_import(exported, "ncdu")
        # What the snapshot has no place for is said once per kind, with a count.
        self.assertRegex(said, r"import: \d+ entries with a disk usage \(dsize\)")
        self.assertIn("import: 2 names of files with several names (hlnkc)", said)
        self.assertIn("with an owner (uid, gid): not kept", said)
        self.assertEqual(len(said.splitlines()), len(set(said.splitlines())))
        self.assertLess(len(said.splitlines()), 8, said)

    def test_gdu_export_imports_to_the_totals_of_our_own_scan(self):
        exported = os.path.join(self.tmp.name, "gdu.json")
        made = peer("gdu", "-n", "-p", "-o", exported, self.tree)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.check_import(exported, "gdu")

    def test_import_save_keeps_the_snapshot_under_its_name(self):
        exported = os.path.join(self.tmp.name, "ncdu.json")
        self.assertEqual(peer("ncdu", "-o", exported, self.tree).returncode, 0)
        done = run("import", exported, "--save", "from_ncdu", env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip().splitlines()[-1], os.path.join(self.settings, "from_ncdu.snapshot"))
        self.assertIn(os.path.join(self.settings, "from_ncdu.snapshot"), run("snapshots", env=self.env).stdout)

    def test_our_export_reads_back_in_ncdu_with_the_same_totals(self):
        ours = os.path.join(self.tmp.name, "ours.json")
        done = run("export", self.tree, "-o", ours, env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("dsize repeats the apparent size", done.stderr)
        self.assertTrue(read_bytes(ours).startswith(b'[1,2,{"progname":"tandrel"'))
        again = peer("ncdu", "-f", ours, "-o", "-")
        self.assertEqual(again.returncode, 0, again.stderr)
        totals, root = export_folder_totals(again.stdout)
        self.assertEqual(root, self.tree)
        self.assertEqual(totals, disk_folder_totals(self.tree))
        # The name that is not UTF-8 comes back byte for byte.
        self.assertIn(b'"not utf8 \xff\xfe"', again.stdout)
        # No temporary snapshot of the scan is left behind.
        self.assertEqual([n for n in os.listdir(self.settings) if n.endswith(".temp_snapshot")], [])

    def test_our_export_reads_back_in_gdu_with_the_same_totals(self):
        ours = os.path.join(self.tmp.name, "ours.json")
        self.assertEqual(run("export", self.tree, "-o", ours, env=self.env).returncode, 0)
        totals = disk_folder_totals(self.tree)
        # gdu gives every folder it imports 4096 bytes of its own.
        def with_folders(rel):
            files, folders, size = totals[rel]
            return size + 4096 * (folders + 1)
        total = peer("gdu", "-n", "-p", "-s", "-a", "--no-prefix", "-f", ours)
        self.assertEqual(total.returncode, 0, total.stderr)
        self.assertEqual(int(total.stdout.split()[0]), with_folders(b""), total.stdout)
        items = peer("gdu", "-n", "-p", "-a", "--no-prefix", "-f", ours)
        self.assertEqual(items.returncode, 0, items.stderr)
        listed = {}
        for line in items.stdout.splitlines():
            size, name = line.lstrip(b"@ ").split(maxsplit=1)
            listed[name] = int(size)
        for folder in (b"a", b"c", b"empty"):
            self.assertEqual(listed[b"/" + folder], with_folders(folder), items.stdout)
        self.assertEqual(listed[b"top.txt"], 10)

    def test_a_damaged_export_says_where_and_saves_nothing(self):
        exported = os.path.join(self.tmp.name, "ncdu.json")
        self.assertEqual(peer("ncdu", "-o", exported, self.tree).returncode, 0)
        data = read_bytes(exported)
        cases = [
            ("truncated", data[: len(data) // 2], len(data) // 2, "bad JSON at byte"),
            ("major version", b"[2" + data[2:], 1, "major version 2, only 1 is read"),
            ("bad number", data.replace(b'"asize":1000', b'"asize":1x00', 1), data.index(b'"asize":1000') + 9,
             "expected ',' or '}', found 'x'"),
        ]
        for what, damaged, offset, message in cases:
            broken = os.path.join(self.tmp.name, "broken.json")
            write(broken, damaged)
            before = sorted(os.listdir(self.settings)) if os.path.isdir(self.settings) else []
            done = run("import", broken, env=self.env)
            self.assertEqual(done.returncode, 1, what)
            self.assertIn("import: bad", done.stderr, what)
            self.assertIn(f" at byte {offset}: ", done.stderr, what)
            self.assertIn(message, done.stderr, what)
            self.assertEqual(done.stdout, "", what)
            after = sorted(os.listdir(self.settings)) if os.path.isdir(self.settings) else []
            self.assertEqual(after, before, what)


if __name__ == "__main__":
    unittest.main()
