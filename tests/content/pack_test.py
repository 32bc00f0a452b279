"""The packer: same sources give the same bytes; broken sources give a clear error and leave the
previous packages alone."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PACK = os.path.join(REPO, "tools", "pack", "pack.py")
CONTENT = os.path.join(REPO, "content")
PACKAGES = ["menu.svg"] + [f"doll{n}.svg" for n in range(1, 13)]
TOP_4 = 'inkscape:label="top_4" style="display:none" data-thumb="-79 67 158 119">'


def run_pack(content, out, timeout=None):
    return subprocess.run([sys.executable, PACK, "--content", content, "--out", out],
                          capture_output=True, text=True, timeout=timeout)


def read_all(folder):
    result = {}
    for name in PACKAGES:
        with open(os.path.join(folder, name), "rb") as f:
            result[name] = f.read()
    return result


class PackTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="pack-test-")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_same_sources_give_same_bytes(self):
        a, b = os.path.join(self.tmp, "a"), os.path.join(self.tmp, "b")
        for out in (a, b):
            r = run_pack(CONTENT, out)
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(a)), sorted(PACKAGES))
        self.assertEqual(read_all(a), read_all(b))

    def test_broken_sources_are_reported_and_write_nothing(self):
        out = os.path.join(self.tmp, "out")
        self.assertEqual(run_pack(CONTENT, out).returncode, 0)
        before = read_all(out)
        cases = [
            # (file to change, old text, new text, what the message must say)
            ("dolls.tsv", "\t5\tYuki\t", "\t9\tYuki\t", "profile 9 is outside 1..5"),
            ("dolls.tsv", "\t12\t3\tfreckles\t", "\t13\t3\tfreckles\t",
             "backdrop 13 is outside 1..12"),
            ("dolls.tsv", "#f6dcc4", "pink", "skin 'pink' is not a #rrggbb colour"),
            ("dolls.tsv", "12\t3\tLuna", "11\t3\tLuna", "one row for each doll 1..12"),
            ("art/tops.svg", 'inkscape:label="top_4"', 'inkscape:label="top_x"',
             "no group labelled 'top_4'"),
            ("art/hair.svg", "<svg", "<svg <", "hair.svg: cannot read"),
            ("swatches.tsv", "\n48\t", "\n49\t", "swatches 1..48"),
            ("dolls.tsv", "\tfreckles\t", "\tspots\t", "marks must be one of"),
            ("dolls.tsv", "\toff\ton\n", "\n", "no value for eyeshadow, highlights"),
            ("art/socks.svg", 'data-thumb="-38 418 76 50"', 'data-thumb="wide"',
             "data-thumb 'wide' is not 'x y w h'"),
            # Nesting the packer would work through too deep: one line, not a traceback.
            ("art/tops.svg", TOP_4, TOP_4 + "<g>" * 2000 + "</g>" * 2000,
             "tops.svg: elements nested 2002 deep: the limit is 64"),
        ]
        for file, old, new, message in cases:
            with self.subTest(file=file, message=message):
                content = os.path.join(self.tmp, "content")
                shutil.rmtree(content, ignore_errors=True)
                shutil.copytree(CONTENT, content, ignore=shutil.ignore_patterns("music"))
                path = os.path.join(content, file)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                self.assertIn(old, text)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text.replace(old, new, 1))
                r = run_pack(content, out)
                self.assertEqual(r.returncode, 1)
                self.assertIn(message, r.stderr)
                self.assertIn(file.split("/")[-1], r.stderr)
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                self.assertEqual(read_all(out), before)

    def test_sources_that_are_no_utf8_text_or_no_regular_file_are_reported(self):
        def not_utf8(path):
            with open(path, "r+b") as f:
                f.write(b"doll\xff")

        def fifo(path):
            os.remove(path)
            os.mkfifo(path)  # read as it is, it would block the packer for ever

        def folder(path):
            os.remove(path)
            os.mkdir(path)

        cases = [
            ("dolls.tsv", not_utf8, "dolls.tsv: not UTF-8 text: byte 0xff at offset 4"),
            ("swatches.tsv", not_utf8, "swatches.tsv: not UTF-8 text"),
            ("art/hair.svg", fifo, "hair.svg: not a regular file"),
            ("dolls.tsv", fifo, "dolls.tsv: not a regular file"),
            ("art/tops.svg", folder, "tops.svg: not a regular file"),
        ]
        out = os.path.join(self.tmp, "out")
        for file, plant, message in cases:
            with self.subTest(file=file, message=message):
                content = os.path.join(self.tmp, "content")
                shutil.rmtree(content, ignore_errors=True)
                shutil.copytree(CONTENT, content, ignore=shutil.ignore_patterns("music"))
                plant(os.path.join(content, file))
                r = run_pack(content, out, timeout=60)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                self.assertFalse(os.path.exists(out))

    def test_packages_that_are_no_regular_file_are_refused_and_left_alone(self):
        elsewhere = os.path.join(self.tmp, "elsewhere.svg")
        with open(elsewhere, "w") as f:
            f.write("someone else's")
        plants = [
            ("link", lambda p: os.symlink(elsewhere, p), stat.S_ISLNK),
            ("fifo", os.mkfifo, stat.S_ISFIFO),
            ("folder", os.mkdir, stat.S_ISDIR),
        ]
        for kind, plant, still in plants:
            with self.subTest(kind=kind):
                out = os.path.join(self.tmp, kind)
                self.assertEqual(run_pack(CONTENT, out).returncode, 0)
                target = os.path.join(out, "doll3.svg")
                os.remove(target)
                plant(target)
                r = run_pack(CONTENT, out, timeout=60)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn("doll3.svg: not a regular file", r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                self.assertTrue(still(os.lstat(target).st_mode))
                with open(elsewhere) as f:
                    self.assertEqual(f.read(), "someone else's")
                self.assertEqual(sorted(os.listdir(out)), sorted(PACKAGES))

    def test_starting_tints_are_on_the_dolls_nodes_and_not_in_the_menus_portraits(self):
        out = os.path.join(self.tmp, "out")
        self.assertEqual(run_pack(CONTENT, out).returncode, 0)
        packages = read_all(out)
        # The portraits are plain drawing, where a data-tint would be lost: they are drawn in
        # the dolls' own colours instead of on the dark base.
        self.assertNotIn(b"data-tint", packages["menu.svg"])
        for n in range(1, 13):
            self.assertIn(b'inkscape:label="pant_1" data-tint="', packages[f"doll{n}.svg"])

    def test_unwritable_output_is_reported(self):
        not_a_folder = os.path.join(self.tmp, "file")
        with open(not_a_folder, "w") as f:
            f.write("x")
        r = run_pack(CONTENT, not_a_folder)
        self.assertEqual(r.returncode, 1)
        self.assertIn("cannot create", r.stderr)


if __name__ == "__main__":
    unittest.main()
