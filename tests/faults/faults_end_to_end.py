#!/usr/bin/env python3
"""Real faults on real file systems, one table per kind of fault: a tmpfs
filled to its last block, files and folders only root may read (the programs
run as user nobody), and kill -9 part-way. After each one, every file must be
whole at its old place or whole at its new place, never neither, and a
failure must name the file. Exit 77 (a skip) when this machine cannot mount a
tmpfs or has no setpriv."""
import contextlib
import errno
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_support import isolated_env, read_bytes, write  # noqa: E402

CLI = sys.argv.pop(1)
RUNNER = sys.argv.pop(1)
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
# Hidden names a writer uses until its file is whole.
PARTIAL_MARKS = (".partial-", ".tandrel-partial-")


def can_mount():
    if os.geteuid() != 0:
        return "not root: cannot mount a tmpfs"
    with tempfile.TemporaryDirectory() as probe:
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", probe], capture_output=True, text=True)
        if done.returncode != 0:
            return "cannot mount a tmpfs here: " + done.stderr.strip()
        subprocess.run(["umount", probe], check=True)
    return ""


def can_run_as_nobody():
    if shutil.which("setpriv") is None:
        return "setpriv is missing"
    if os.geteuid() != 0:
        return "not root: cannot run a program as nobody"
    # The build folder may lie where other users cannot reach it.
    for program in (CLI, RUNNER):
        probe = subprocess.run(NOBODY + [program], capture_output=True, text=True)
        if probe.returncode not in (0, 2):
            return f"nobody cannot run {program}: {probe.stderr.strip()}"
    return ""


MOUNT_PROBLEM = can_mount()
NOBODY_PROBLEM = can_run_as_nobody()


@contextlib.contextmanager
def tmpfs(parent, name, size="256k", inodes=None):
    """A tmpfs mounted for the block, unmounted however it ends."""
    path = os.path.join(parent, name)
    os.makedirs(path)
    options = f"size={size},mode=0777" + (f",nr_inodes={inodes}" if inodes else "")
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", path], check=True)
    try:
        yield path
    finally:
        subprocess.run(["umount", "-l", path], check=False)


def fill(folder, leave=0):
    """Writes a filler file until the file system is full, then gives back
    about `leave` bytes. The filler is hidden, so listings pass it over."""
    filler = os.path.join(folder, ".filler")
    with open(filler, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError as error:
            assert error.errno == errno.ENOSPC, error
    if leave:
        os.truncate(filler, max(0, os.path.getsize(filler) - leave))


def fill_inodes(folder):
    """Creates empty files until no inode is left."""
    for i in range(100000):
        try:
            open(os.path.join(folder, f".inode{i}"), "wb").close()
        except OSError as error:
            assert error.errno == errno.ENOSPC, error
            return
    raise AssertionError("the inodes never ran out")


def snapshot_tree(root):
    """Every file below root (relative path -> bytes), hidden partial files left out."""
    result = {}
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            path = os.path.join(dirpath, name)
            if any(mark in name for mark in PARTIAL_MARKS) or name.startswith((".filler", ".inode")):
                continue
            result[os.path.relpath(path, root)] = read_bytes(path)
    return result


def content(seed, size):
    return random.Random(seed).randbytes(size)


class Fixture(unittest.TestCase):
    def setUp(self):
        # World-traversable, so that nobody reaches the fixture.
        self.base = tempfile.mkdtemp(prefix="tandrel-faults-", dir="/tmp")
        os.chmod(self.base, 0o755)
        self.home = os.path.join(self.base, "home")
        self.env = isolated_env(self.home)
        for dirpath, _, _ in os.walk(self.home):
            os.chmod(dirpath, 0o777)

    def tearDown(self):
        subprocess.run(["chmod", "-R", "u+rwX", self.base], check=False)
        shutil.rmtree(self.base, ignore_errors=True)

    def run_cli(self, *args, env=None, as_nobody=False, **kwargs):
        command = ([*NOBODY] if as_nobody else []) + [CLI, *args]
        return subprocess.run(command, capture_output=True, text=True, env=env or self.env, timeout=60, **kwargs)

    def run_runner(self, *args, as_nobody=False):
        command = ([*NOBODY] if as_nobody else []) + [RUNNER, *args]
        return subprocess.run(command, capture_output=True, text=True, env=self.env, timeout=60)

    def assertSameFiles(self, actual, expected, what):
        """Two snapshot_tree results hold the same names with the same bytes."""
        self.assertEqual(sorted(actual), sorted(expected), what)
        self.assertEqual([rel for rel in expected if actual[rel] != expected[rel]], [], f"{what}: changed files")

    def assertNamed(self, path, stderr):
        self.assertIn(path.rstrip("/"), stderr, f"the message does not name {path}")


@unittest.skipIf(MOUNT_PROBLEM, MOUNT_PROBLEM)
class DiskFull(Fixture):
    """Each save or copy onto a full tmpfs fails, says which file, and the old
    file (or the source) stays whole."""

    def tree(self, files=40, size=3000):
        root = os.path.join(self.base, "tree")
        for i in range(files):
            write(os.path.join(root, f"d{i % 4}", f"f{i}.bin"), content(i, size))
        return root

    def test_snapshot_save(self):
        root = self.tree()
        with tmpfs(self.base, "full") as full:
            kept = os.path.join(full, "kept.snapshot")
            done = self.run_cli("scan", root, "--saveas", kept)
            self.assertEqual(done.returncode, 0, done.stderr)
            before = read_bytes(kept)
            fill(full)
            write(os.path.join(root, "new.bin"), b"n" * 5000)
            for target, old in ((kept, before), (os.path.join(full, "fresh.snapshot"), None)):
                with self.subTest(target=target):
                    done = self.run_cli("scan", root, "--saveas", target)
                    self.assertNotEqual(done.returncode, 0)
                    self.assertNamed(target, done.stderr)
                    if old is None:
                        self.assertFalse(os.path.exists(target))
                    else:
                        self.assertEqual(read_bytes(target), old)
            self.assertEqual(sorted(n for n in os.listdir(full) if not n.startswith(".filler")),
                             ["kept.snapshot", "kept.snapshot.folders"])

    def test_comparison_cache_save(self):
        left = self.tree()
        right = os.path.join(self.base, "right")
        shutil.copytree(left, right)
        with tmpfs(self.base, "full") as full:
            env = dict(self.env, XDG_CONFIG_HOME=full)
            done = self.run_cli("compare-dirs", left, right, env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            cache = os.path.join(full, "tandrel", "compare_T_identical.ini")
            before = read_bytes(cache)
            fill(full)
            for i in range(40, 60):
                write(os.path.join(left, f"more{i}.bin"), content(i, 2000))
                write(os.path.join(right, f"more{i}.bin"), content(i, 2000))
            done = self.run_cli("compare-dirs", left, right, env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertNamed(cache, done.stderr)
            self.assertEqual(read_bytes(cache), before)
            self.assertEqual(sorted(os.listdir(os.path.dirname(cache))), ["compare_T_identical.ini"])

    def test_copy_and_move_to_another_file_system(self):
        # Three items of 60 KB into about 100 KB of room: the first fits,
        # the folder does not.
        cases = [("copy", True), ("move", False)]
        for verb, source_stays in cases:
            with self.subTest(verb=verb), tmpfs(self.base, "full-" + verb) as full:
                src = os.path.join(self.base, "src-" + verb)
                write(os.path.join(src, "one.bin"), content(1, 60000))
                for i in range(3):
                    write(os.path.join(src, "box", f"b{i}.bin"), content(10 + i, 60000))
                original = snapshot_tree(src)
                fill(full, leave=100 * 1024)
                done = self.run_runner(verb, full, os.path.join(src, "one.bin"), os.path.join(src, "box"))
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("No space left on device", done.stderr)
                self.assertIn(os.path.join(src, "box"), done.stderr)
                self.assertIn(os.path.join(full, "box"), done.stderr)
                landed = snapshot_tree(full)
                # What arrived is whole: a copy keeps the files that fitted,
                # a move takes back the half of a folder that did not fit.
                self.assertIn("one.bin", landed)
                self.assertSameFiles(landed, {rel: original[rel] for rel in landed}, "arrived")
                if not source_stays:
                    self.assertEqual(set(landed), {"one.bin"})
                left_behind = snapshot_tree(src)
                expected = dict(original) if source_stays else {k: v for k, v in original.items() if k != "one.bin"}
                self.assertSameFiles(left_behind, expected, "left at the source")

    def test_rename_into_a_new_folder_and_a_swap(self):
        with tmpfs(self.base, "full", inodes=16) as full:
            names = {"a.txt": b"alpha", "b.txt": b"beta", "c.txt": b"gamma"}
            for name, data in names.items():
                write(os.path.join(full, name), data)
            fill(full)
            fill_inodes(full)
            editor = os.path.join(self.base, "editor.py")
            with open(editor, "w") as f:
                f.write("import sys\nm={'a.txt':'sub/a.txt','b.txt':'c.txt','c.txt':'b.txt'}\n"
                        "p=sys.argv[1]\nlines=open(p).read().split('\\n')\n"
                        "open(p,'w').write('\\n'.join(m.get(l,l) for l in lines))\n")
            env = dict(self.env, EDITOR=f"{sys.executable} {editor}")
            env.pop("VISUAL", None)
            done = self.run_cli("rename", full, "--yes", env=env)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("a.txt -> sub/a.txt (No space left on device)", done.stderr)
            # The swap needs no room; the move into a new folder could not happen.
            self.assertEqual(snapshot_tree(full), {"a.txt": b"alpha", "b.txt": b"gamma", "c.txt": b"beta"})


@unittest.skipIf(NOBODY_PROBLEM, NOBODY_PROBLEM)
class Unreadable(Fixture):
    """Every job run as nobody on a tree with a file and a folder only root
    may read: the job names both and reports an error, and changes nothing."""

    def setUp(self):
        super().setUp()
        self.left = os.path.join(self.base, "left")
        self.right = os.path.join(self.base, "right")
        for root in (self.left, self.right):
            write(os.path.join(root, "open", "same.bin"), content(1, 5000))
            write(os.path.join(root, "secret.bin"), content(2, 5000))
            write(os.path.join(root, "locked", "inside.bin"), content(3, 5000))
            write(os.path.join(root, "notes.txt"), b"one\r\ntwo\tthree\r\n")
        self.secret = os.path.join(self.left, "secret.bin")
        self.locked = os.path.join(self.left, "locked")
        self.original = {root: snapshot_tree(root) for root in (self.left, self.right)}
        os.chmod(self.secret, 0)
        os.chmod(self.locked, 0)

    def tearDown(self):
        for root, files in self.original.items():
            os.chmod(os.path.join(root, "secret.bin"), 0o644)
            os.chmod(os.path.join(root, "locked"), 0o755)
            self.assertSameFiles(snapshot_tree(root), files, root)
        super().tearDown()

    def test_each_job_names_what_it_could_not_read(self):
        snapshot = os.path.join(self.home, "left.snapshot")
        os.chmod(self.locked, 0o755)
        root_env = isolated_env(os.path.join(self.base, "root-home"))
        self.assertEqual(self.run_cli("scan", self.left, "--saveas", snapshot, env=root_env).returncode, 0)
        os.chmod(snapshot, 0o644)
        os.chmod(self.locked, 0)
        copies = os.path.join(self.home, "copies")
        os.makedirs(copies)
        os.chmod(copies, 0o777)
        # (what, command, exit codes allowed, paths the messages must name)
        cases = [
            ("scan", [CLI, "scan", self.left, "--saveas", os.path.join(self.home, "s.snapshot")], {0}, [self.locked]),
            ("snapshot vs folder", [CLI, "compare-snapshots", snapshot, self.left], {0}, [self.locked]),
            ("folder vs folder", [CLI, "compare-dirs", self.left, self.right, "--all"], {2},
             [self.locked, self.secret, os.path.join(self.right, "locked", "inside.bin")]),
            ("file vs file", [CLI, "compare-files", self.secret, os.path.join(self.right, "secret.bin")], {2},
             [self.secret]),
            ("duplicates", [CLI, "duplicates", f"{self.left};{self.right}"], {2}, [self.locked, self.secret]),
            ("copy", [RUNNER, "copy", copies, self.left], {1}, [self.locked, self.secret]),
            ("text checks", [RUNNER, "text-checks", self.left], {1}, [self.locked, self.secret]),
            ("line end fix", [RUNNER, "fix-line-ends", self.secret], {1}, [self.secret]),
        ]
        for what, command, codes, named in cases:
            with self.subTest(what):
                done = subprocess.run(NOBODY + command, capture_output=True, text=True, env=self.env, timeout=60)
                self.assertIn(done.returncode, codes, done.stdout + done.stderr)
                # A comparison names a file in its row, the rest on standard error.
                for path in named:
                    self.assertNamed(path, done.stdout + done.stderr if "compare" in command[1] else done.stderr)
                self.assertNotIn("could not be saved", done.stderr)
                # What sits behind a folder it could not read is not known to be missing.
                self.assertNotIn("left-file not found\t", done.stdout)
        # The copy took what it could read, whole, and nothing of the rest.
        copied = snapshot_tree(os.path.join(copies, "left"))
        self.assertSameFiles(copied, {k: v for k, v in self.original[self.left].items()
                                      if not k.startswith(("locked", "secret"))}, "copied")


class KillNine(Fixture):
    """Each job killed with SIGKILL at random points of its run (the run is
    timed once whole, the kills spread over that time): afterwards every file
    is whole at its old place or at its new one, and nothing half-written
    sits under a final name."""

    KILLS = 5

    def killed_runs(self, start, check, seed, ready=None):
        """Runs start() once to time it, then KILLS times killed part-way;
        check(run) after each (run -1 is the whole one). ready(run), when
        given, waits for the point from which the work is timed."""
        def begin(run):
            process = start(run)
            if ready:
                ready(run)
            return process, time.monotonic()

        process, began = begin(-1)
        # Without a timeout: wait(timeout) polls in steps of up to 50 ms.
        self.assertEqual(process.wait(), 0)
        whole = time.monotonic() - began
        check(-1)
        rng = random.Random(seed)
        for run in range(self.KILLS):
            process, began = begin(run)
            time.sleep(max(0.0, began + rng.uniform(0.1, 1.0) * whole - time.monotonic()))
            process.send_signal(signal.SIGKILL)
            process.wait(timeout=60)
            check(run)

    def popen(self, *command, env=None):
        return subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env or self.env)

    def test_snapshot_save(self):
        root = os.path.join(self.base, "tree")
        for i in range(3000):
            write(os.path.join(root, f"d{i % 30}", f"file{i}.txt"), b"")
        target = os.path.join(self.base, "kept.snapshot")
        states = []

        def start(run):
            # Every run adds a file, so each whole snapshot differs from the last.
            write(os.path.join(root, f"extra{run + 1}.txt"), b"x")
            return self.popen(CLI, "scan", root, "--saveas", target)

        def check(run):
            summary = self.run_cli("summary", target)
            self.assertEqual(summary.returncode, 0, f"run {run}: the snapshot does not load: {summary.stderr}")
            data = read_bytes(target)
            # Either the one saved before (the kill came first) or a new whole one.
            if states and data == states[-1]:
                return
            self.assertIn("Files:\t" + f"{3000 + run + 2:,}", summary.stdout, f"run {run}")
            states.append(data)

        self.killed_runs(start, check, seed=1)

    def file_jobs(self, verb, seed):
        """copy or move of big files and a folder to another file system."""
        with tmpfs(self.base, "dest-" + verb, size="256m") as dest:
            src = os.path.join(self.base, "src-" + verb)
            originals = {}
            for i in range(3):
                originals[f"big{i}.bin"] = content(i, 12 * 1024 * 1024)
            for i in range(40):
                originals[os.path.join("box", f"small{i}.bin")] = content(100 + i, 20000)

            def start(run):
                for rel, data in originals.items():
                    path = os.path.join(src, rel)
                    if not os.path.exists(path):
                        write(path, data)
                for name in os.listdir(dest):
                    path = os.path.join(dest, name)
                    shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
                items = [os.path.join(src, name) for name in sorted(os.listdir(src))]
                return self.popen(RUNNER, verb, dest, *items)

            def check(run):
                at_source, at_dest = snapshot_tree(src), snapshot_tree(dest)
                for rel, data in originals.items():
                    here, there = at_source.get(rel), at_dest.get(rel)
                    self.assertTrue(here == data or there == data, f"run {run}: {rel} is whole nowhere")
                    self.assertTrue(there in (None, data), f"run {run}: half of {rel} under its final name")
                    if verb == "copy":
                        self.assertTrue(here == data, f"run {run}: the copy changed its source {rel}")
                self.assertEqual(set(at_dest) - set(originals), set(), f"run {run}: strange files")

            self.killed_runs(start, check, seed)

    @unittest.skipIf(MOUNT_PROBLEM, MOUNT_PROBLEM)
    def test_copy(self):
        self.file_jobs("copy", seed=2)

    @unittest.skipIf(MOUNT_PROBLEM, MOUNT_PROBLEM)
    def test_move(self):
        self.file_jobs("move", seed=3)

    def test_rename_batch(self):
        folder = os.path.join(self.base, "names")
        marker = os.path.join(self.base, "edited")
        count = 2000
        # Pairs of files swap their names, and one long cycle turns round.
        editor = os.path.join(self.base, "editor.py")
        with open(editor, "w") as f:
            f.write("import os, sys\n"
                    "def new(l):\n"
                    "    if not l.startswith('n'): return l\n"
                    "    i = int(l[1:5]); j = i ^ 1 if i < 1000 else 1000 + (i - 999) % 1000\n"
                    "    return 'n%04d.txt' % j\n"
                    "p = sys.argv[1]\nlines = open(p).read().split('\\n')\n"
                    "open(p, 'w').write('\\n'.join(new(l) for l in lines))\n"
                    "open(os.environ['EDITED'], 'w').close()\n")
        env = dict(self.env, EDITOR=f"{sys.executable} {editor}", EDITED=marker)
        env.pop("VISUAL", None)
        contents = {f"n{i:04d}.txt": content(i, 100) for i in range(count)}

        def new_name(i):
            return i ^ 1 if i < 1000 else 1000 + (i - 999) % 1000

        def start(run):
            shutil.rmtree(folder, ignore_errors=True)
            if os.path.exists(marker):
                os.remove(marker)
            for name, data in contents.items():
                write(os.path.join(folder, name), data)
            return self.popen(CLI, "rename", folder, "--yes", env=env)

        def check(run):
            now = {name: read_bytes(os.path.join(folder, name)) for name in os.listdir(folder)}
            where = {data: name for name, data in now.items()}
            self.assertEqual(len(now), count, f"run {run}: files lost or added")
            temporary = []
            for i in range(count):
                data = contents[f"n{i:04d}.txt"]
                name = where.get(data)
                self.assertIsNotNone(name, f"run {run}: n{i:04d}.txt is gone")
                if name in (f"n{i:04d}.txt", f"n{new_name(i):04d}.txt"):
                    continue
                # Only a file on its way round the long cycle may sit aside.
                self.assertTrue(i >= 1000 and name.startswith(".tandrel-rename-"), f"run {run}: {name} holds n{i:04d}")
                temporary.append(name)
            self.assertLessEqual(len(temporary), 1, f"run {run}")

        def edited(run):
            # The names are edited before anything is renamed: the kills aim at the renames.
            deadline = time.monotonic() + 30
            while not os.path.exists(marker) and time.monotonic() < deadline:
                time.sleep(0.001)

        self.killed_runs(start, check, seed=4, ready=edited)

    def test_duplicate_delete(self):
        folder = os.path.join(self.base, "dups")
        trash = os.path.join(self.env["XDG_DATA_HOME"], "Trash", "files")
        count = 300
        kept = {f"keep{i}.bin": content(i, 1500) for i in range(count)}
        doomed = {f"copy{i}.bin": content(i, 1500) for i in range(count)}

        def start(run):
            shutil.rmtree(os.path.dirname(trash), ignore_errors=True)
            shutil.rmtree(folder, ignore_errors=True)
            for name, data in {**kept, **doomed}.items():
                write(os.path.join(folder, name), data)
            return self.popen(RUNNER, "trash", *[os.path.join(folder, name) for name in doomed])

        def check(run):
            here = snapshot_tree(folder)
            trashed = snapshot_tree(trash) if os.path.isdir(trash) else {}
            for name, data in kept.items():
                self.assertTrue(here.get(name) == data, f"run {run}: the kept copy {name} changed")
            for name, data in doomed.items():
                self.assertTrue(here.get(name) == data or trashed.get(name) == data,
                                f"run {run}: {name} is whole neither in its folder nor in the trash")
                self.assertFalse(name in here and name in trashed, f"run {run}: {name} is twice")

        self.killed_runs(start, check, seed=5)


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped:
        for test, reason in result.skipped:
            print(f"SKIPPED {test.id()}: {reason}", file=sys.stderr)
        sys.exit(77)
    sys.exit(0)
