#!/usr/bin/env python3
"""The layer check, run on small trees under the project's own layer table:
a tree that keeps to the layers passes; each kind of step up fails, naming
the file and what it reached for."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
SCRIPT = os.path.join(HERE, "check_layers.py")

# A tree that keeps to the layers: each folder uses only what its row allows.
CLEAN = {
    "src/base/status.h": "#pragma once\n",
    "src/base/gbk_test.cpp": '#include "base/status.h"\n#include "testing/temp_dir.h"\n',
    "src/ui/uitext.h": '#include "base/status.h"\n',
    "src/app/form1.h": '#include "ui/uitext.h"\n#include "entry/renderer.h"\n',
    "src/qt/main_window.cpp": '#include <QWidget>\n#include "app/form1.h"\n',
    "src/testing/temp_dir.h": '#include "base/status.h"\n',
    "src/base/CMakeLists.txt": "add_library(mireth_base gbk.cpp)\n"
                               "mireth_test(base_test gbk_test.cpp)\n"
                               "target_link_libraries(base_test PRIVATE mireth_base mireth_tempdir)\n",
    "src/ui/CMakeLists.txt": "add_library(mireth_ui uitext.cpp)\n"
                             "target_link_libraries(mireth_ui PUBLIC mireth_base)\n",
    "src/app/CMakeLists.txt": "add_library(mireth_app form1.cpp)\n"
                              "target_link_libraries(mireth_app PUBLIC mireth_ui\n"
                              "                      mireth_base)\n",
    "src/qt/CMakeLists.txt": "add_library(mireth_qt main_window.cpp)\n"
                             "target_link_libraries(mireth_qt PUBLIC Qt6::Widgets mireth_app)\n",
    "src/testing/CMakeLists.txt": "add_library(mireth_tempdir temp_dir.cpp)\n",
}

# Each case adds or replaces files of the clean tree; the check must fail
# and name what it expects in its report.
STEPS_UP = [
    ("a core header includes the controller", {"src/base/gbk.h": '#include "app/form1.h"\n'},
     'src/base/gbk.h:1: `base` may not include from `app`'),
    ("a test includes a folder above its own",
     {"src/ui/about_test.cpp": '#include "ui/uitext.h"\n\n#include "prefs/settings.h"\n'},
     "src/ui/about_test.cpp:3: `ui` may not include from `prefs`"),
    ("a sideways include between folders of one height",
     {"src/dict/fzd.cpp": '#include "docview/docview.h"\n'},
     "`dict` may not include from `docview`"),
    ("Qt outside src/qt", {"src/app/main_qt.cpp": "#include <QApplication>\n"},
     "`app` may not include from `Qt`"),
    ("the core includes the port", {"src/app/main_qt.cpp": '#include "qt/app_start.h"\n'},
     "`app` may not include from `qt`"),
    ("production code includes a test fake",
     {"src/app/form1.cpp": '#include "testing/fake_canvas.h"\n'},
     "`app` may not include from `testing`"),
    ("a folder the table does not know", {"src/widgets/x.h": '#include "base/status.h"\n'},
     "folder `widgets` has no row"),
    ("a library links the layer above it",
     {"src/ui/CMakeLists.txt": "add_library(mireth_ui uitext.cpp)\n"
                               "target_link_libraries(mireth_ui PUBLIC mireth_base\n"
                               "                      mireth_app)\n"},
     "`mireth_ui` of `ui` may not link `mireth_app` of `app`"),
    ("a library links Qt outside src/qt",
     {"src/app/CMakeLists.txt": "add_library(mireth_app form1.cpp)\n"
                                "target_link_libraries(mireth_app PUBLIC Qt6::Core mireth_ui)\n"},
     "`mireth_app` of `app` may not link `Qt6::Core` of `Qt`"),
    ("a library links the test fakes",
     {"src/ui/CMakeLists.txt": "add_library(mireth_ui uitext.cpp)\n"
                               "target_link_libraries(mireth_ui PUBLIC mireth_tempdir)\n"},
     "`mireth_ui` of `ui` may not link `mireth_tempdir` of `testing`"),
]


class LayerCheckTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="layers_")
        self.addCleanup(shutil.rmtree, self.root)
        os.makedirs(os.path.join(self.root, "docs"))
        shutil.copy(os.path.join(REPO, "docs", "architecture.md"),
                    os.path.join(self.root, "docs"))
        self.write(CLEAN)

    def write(self, files):
        for rel, text in files.items():
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

    def run_check(self):
        r = subprocess.run([sys.executable, SCRIPT, self.root], capture_output=True, text=True)
        return r.returncode, r.stderr

    def test_a_tree_that_keeps_to_the_layers_passes(self):
        self.assertEqual(self.run_check(), (0, ""))

    def test_each_step_up_fails_and_is_named(self):
        for what, files, expected in STEPS_UP:
            with self.subTest(what):
                self.setUp()
                self.write(files)
                rc, err = self.run_check()
                self.assertEqual(rc, 1, err)
                self.assertIn(expected, err)

    def test_layers_that_go_round_fail(self):
        doc = os.path.join(self.root, "docs", "architecture.md")
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        row = "| `base` | GBK text, files and atomic writes, INI, `Status`, glyph codes | — |"
        self.assertIn(row, text)
        with open(doc, "w", encoding="utf-8") as f:
            f.write(text.replace(row, row.replace("| — |", "| `app` |")))
        rc, err = self.run_check()
        self.assertEqual(rc, 1)
        self.assertIn("the layers go round", err)


if __name__ == "__main__":
    unittest.main()
