#!/usr/bin/env python3
"""Holds the source folders to the layers of docs/architecture.md.

Reads the layer table of docs/architecture.md, then every `#include "X/..."`
and `#include <Q...>` line under src/, bench/ and fuzz/, and every
target_link_libraries call of their CMake files, and fails on any that
reaches a folder its own folder may not use. Test code (a file or target
whose name has "test" as a word) may also use the folders marked for tests.

usage: check_layers.py [ROOT]   (ROOT defaults to this script's repository)
"""

import os
import re
import sys

SCANNED = ("src", "bench", "fuzz")
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".inc")
QT = "Qt"  # the pseudo-folder of Qt's own headers and libraries
TABLE_DOC = os.path.join("docs", "architecture.md")

ROW = re.compile(r"^\|\s*`([\w-]+)`\s*\|([^|]*)\|([^|]*)\|\s*$")
TICKED = re.compile(r"`([\w-]+)`")
INCLUDE_QUOTED = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')
INCLUDE_QT = re.compile(r"^\s*#\s*include\s*<(Q[A-Za-z]+|Qt[A-Za-z]*/[^>]*)>")
TARGET_DEF = re.compile(r"\b(add_library|add_executable|mireth_test|mireth_bench|mireth_fuzz)"
                        r"\s*\(\s*([\w.+-]+)")
LINK_CALL = re.compile(r"\btarget_link_libraries\s*\(([^()]*)\)", re.S)
TEST_WORD = re.compile(r"(^|[_.-])test(s|ing)?($|[_.-])")


def load_table(root):
    """The folders of the table: {folder: (may_use set, tests_only)}."""
    path = os.path.join(root, TABLE_DOC)
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line.strip())
            if not m:
                continue
            folder, holds, may_use = m.group(1), m.group(2), m.group(3)
            table[folder] = (set(TICKED.findall(may_use)), "tests only" in holds)
    return table


def closure(table, errors):
    """What each folder may use, through the folders it may use; a cycle is an error."""
    allowed = {}
    for folder in table:
        seen, todo = set(), list(table[folder][0])
        while todo:
            f = todo.pop()
            if f in seen:
                continue
            seen.add(f)
            if f == folder:
                errors.append(f"{TABLE_DOC}: the layers go round: `{folder}` may use itself")
                break
            if f != QT and f not in table:
                errors.append(f"{TABLE_DOC}: `{folder}` may use `{f}`, which has no row")
                continue
            todo.extend(table.get(f, (set(), False))[0])
        allowed[folder] = seen
    return allowed


def is_test(name):
    return TEST_WORD.search(name) is not None


def folder_of(rel):
    parts = rel.split("/")
    return parts[1] if parts[0] == "src" and len(parts) > 2 else parts[0]


def may_use(table, allowed, folder, used, test):
    if used == folder or used in allowed.get(folder, set()):
        return True
    # The folders kept for tests serve the test code of every folder.
    return test and used in table and table[used][1]


def walk(root, want):
    for top in SCANNED:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames[:] = sorted(d for d in dirnames if d != "corpus")
            for name in sorted(filenames):
                if want(name):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def check_includes(root, table, allowed, errors):
    for rel, path in walk(root, lambda n: n.endswith(SOURCE_EXT)):
        folder = folder_of(rel)
        if folder not in table:
            errors.append(f"{rel}: folder `{folder}` has no row in {TABLE_DOC}")
            continue
        test = is_test(os.path.basename(rel))
        with open(path, encoding="utf-8", errors="replace") as f:
            for n, line in enumerate(f, 1):
                m = INCLUDE_QUOTED.match(line)
                used = m.group(1) if m else (QT if INCLUDE_QT.match(line) else None)
                if used is None:
                    continue
                if used != QT and used not in table:
                    errors.append(f"{rel}:{n}: includes from `{used}`, which has no row in "
                                  f"{TABLE_DOC}")
                elif not may_use(table, allowed, folder, used, test):
                    errors.append(f"{rel}:{n}: `{folder}` may not include from `{used}`: "
                                  f"{line.strip()}")


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def check_links(root, table, allowed, errors):
    lists = list(walk(root, lambda n: n == "CMakeLists.txt" or n.endswith(".cmake")))
    owner, texts = {}, {}
    for rel, path in lists:
        with open(path, encoding="utf-8") as f:
            texts[rel] = strip_comments(f.read())
        for kind, name in TARGET_DEF.findall(texts[rel]):
            if "$" not in name:
                owner[name] = (folder_of(rel), kind == "mireth_test" or is_test(name))
    for rel, text in texts.items():
        for m in LINK_CALL.finditer(text):
            words = m.group(1).split()
            if not words or words[0] not in owner:
                continue  # a variable's target: its own CMake file names the libraries
            folder, test = owner[words[0]]
            if folder not in table:
                errors.append(f"{rel}: folder `{folder}` has no row in {TABLE_DOC}")
                continue
            for lib in words[1:]:
                if lib.startswith("Qt6::") or lib.startswith("Qt::"):
                    used = QT
                elif lib in owner:
                    used = owner[lib][0]
                else:
                    continue  # a keyword or a library from outside
                if not may_use(table, allowed, folder, used, test):
                    line = text.count("\n", 0, m.start()) + 1
                    errors.append(f"{rel}:{line}: `{words[0]}` of `{folder}` may not link "
                                  f"`{lib}` of `{used}`")


def check(root):
    errors = []
    table = load_table(root)
    if not table:
        return [f"{TABLE_DOC}: no layer table found"]
    allowed = closure(table, errors)
    check_includes(root, table, allowed, errors)
    check_links(root, table, allowed, errors)
    return errors


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    errors = check(root)
    for e in errors:
        print(e, file=sys.stderr)
    if errors:
        print(f"{len(errors)} step(s) against the layers of {TABLE_DOC}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
