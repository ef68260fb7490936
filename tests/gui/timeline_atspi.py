#!/usr/bin/env python3
"""The Timeline page read as a screen reader reads it: five snapshots of a
tree changed between them are kept by tandrel-cli, the desktop program opens
the last one, the page is reached through the Tools menu, the folder is typed
in and shown, and the chart's values and the rows are read through AT-SPI.
A screenshot of the page is kept.

    timeline_atspi.py TANDREL TANDREL_CLI ARTIFACT_FOLDER

Exits 77 (skipped) when Xvfb, dbus-run-session, the AT-SPI bus or pyatspi
is missing; scripts/setup.sh installs them.
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_session import SKIPPED, Session, missing_prerequisites, read_table, run_probe  # noqa: E402
from e2e_support import isolated_env, write  # noqa: E402

POINT_COLUMNS = ["Date", "Size", "Files", "Folders", "Change", "Snapshot"]
GROWTH_COLUMNS = ["Folder", "Before", "After", "Growth"]


def probe(tandrel, log_path, shot, snapshot, folder):
    with Session([tandrel, snapshot], log_path) as session:
        menu = session.wait_for("the Timeline menu item", lambda: session.named("menu item", "Timeline"), 30)
        session.press(menu)
        field = session.wait_for("the folder field", lambda: session.showing("text", "Folder:"), 10)
        field.queryEditableText().setTextContents(folder)
        session.press(session.showing("push button", "Show"))
        points = session.wait_for("the snapshots' rows", lambda: (
            lambda t: t if t and t.queryTable().nRows >= 5 else None)(session.table_with(POINT_COLUMNS)), 60)
        chart = session.wait_for("the chart", lambda: next(iter(
            n for n in __import__("atspi_session").find_all(session.app, lambda n: n.name == "Size over time")), None))
        result = {"points": read_table(points), "growth": read_table(session.table_with(GROUP_GROWTH)),
                  "chart": chart.description}
        session.screenshot(shot)
        return result


GROUP_GROWTH = GROWTH_COLUMNS
TANDREL = CLI = ARTIFACTS = None


class TimelineThroughAtSpi(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.base = self.tmp.name
        self.env = isolated_env(self.base, keep_display=False)

    def tearDown(self):
        self.tmp.cleanup()

    def test_chart_values_and_rows(self):
        tree = os.path.join(self.base, "tree")
        steps = [[("photos/a.jpg", 1000)], [("photos/b.jpg", 50000), ("music/s.ogg", 3000)],
                 [("docs/big.pdf", 70000)], [("video/m.mkv", 9000)], [("music/t.ogg", 4000)]]
        last = None
        for i, changes in enumerate(steps):
            for rel, size in changes:
                write(os.path.join(tree, rel), b"x" * size)
            done = subprocess.run([CLI, "scan", tree, "--saveas", f"week{i}"], env=self.env, capture_output=True,
                                  text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            last = done.stdout.strip().splitlines()[-1]
            # A month apart, as kept scans are: the header's date is rewritten
            # in place (same length), which also leaves the saved index stale.
            with open(last, "r+b") as f:
                head = f.read(4096)
                at = head.index(b"|created|\r\n") + len(b"|created|\r\n")
                f.seek(at)
                f.write(f"2026-0{i + 1}-01 10:00:00.000".encode())
        log = os.path.join(self.base, "tandrel.log")
        page = run_probe(__file__, [TANDREL, log, os.path.join(ARTIFACTS, "timeline.png"), last, tree], self.env, log)
        rows = page["points"]["rows"]
        self.assertEqual([r[4] for r in rows][1:], ["+51.76KB", "+68.36KB", "+8.79KB", "+3.91KB"])
        self.assertEqual(rows[-1][2], "6")
        self.assertIn("5 snapshots from 2026-01-01 10:00:00 to 2026-05-01 10:00:00", page["chart"])
        self.assertEqual(rows[0][0], "2026-01-01 10:00:00")
        self.assertEqual([r[0] for r in page["growth"]["rows"]][:2],
                         [os.path.join(tree, "docs") + "/", os.path.join(tree, "photos") + "/"])


if __name__ == "__main__":
    if len(sys.argv) >= 6 and sys.argv[1] == "--probe":
        print(json.dumps(probe(*sys.argv[2:])))
        sys.exit(0)
    TANDREL = sys.argv.pop(1)
    CLI = sys.argv.pop(1)
    ARTIFACTS = sys.argv.pop(1)
    missing = missing_prerequisites()
    if missing:
        print("skipped: missing " + ", ".join(missing), file=sys.stderr)
        sys.exit(SKIPPED)
    unittest.main()
