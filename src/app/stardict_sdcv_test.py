#!/usr/bin/env python3
"""StarDict in and out, judged by an independent reader (sdcv).

1. The demo dictionary and a generated collection are exported by mireth-cli;
   for each title tried, `sdcv -n -e` gives the entries Mireth shows, with
   the same text.
2. A StarDict dictionary written here (struct + zlib, dictzip chunks; not by
   Mireth's exporter) is imported by mireth-cli; Mireth's exact lookup of each
   headword and synonym finds what `sdcv -e` finds.

usage: stardict_sdcv_test.py MIRETH_CLI MIRETH_MKDEMO DATA_DIR
MIRETH_SDCV_ALL=1 checks every title of the generated collection (slow);
otherwise a sample of 2000.
"""
import html
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

CLI, MKDEMO, DATA = sys.argv[1:4]
failures = []


def fail(what):
    failures.append(what)
    print("FAIL", what)


def run(*args, check=True):
    p = subprocess.run(args, capture_output=True, timeout=600)
    if check and p.returncode != 0:
        sys.exit("command failed: %s\n%s" % (" ".join(args), p.stderr.decode("utf-8", "replace")))
    return p


def code_to_char(text):
    """[U+XXXX] codes of characters GBK lacks, as the characters."""

    def sub(m):
        c = chr(int(m.group(1), 16))
        try:
            c.encode("gbk")
            return m.group(0)
        except UnicodeEncodeError:
            return c if "%04X" % ord(c) == m.group(1) else m.group(0)

    return re.sub(r"\[U\+([0-9A-F]{4,6})\]", sub, text)


def read_mireth(folder, name):
    """Titles and contents of a dictionary, read from its files directly."""
    base = os.path.join(folder, name, name)
    idx = open(base + ".idx", "rb").read()
    tit = open(base + ".tit", "rb").read()
    nr = open(base + ".nr", "rb").read()
    out = []
    for k in range(len(idx) // 12):
        toff, _tlen, coff, clen = struct.unpack_from("<IHIH", idx, 12 * k)
        title = tit[toff:tit.index(b"\0", toff)]
        content = nr[coff:coff + clen].replace(b"</P>", b"\r\n\r\n")
        out.append((code_to_char(title.decode("gbk")), code_to_char(content.decode("gbk"))))
    return out


def sdcv(datadir, words):
    """{word: [definition, ...]} from sdcv -n -e -j, many words per run."""
    found = {}
    for at in range(0, len(words), 1000):
        batch = words[at:at + 1000]
        p = run("sdcv", "-n", "-e", "-j", "--data-dir", datadir, *batch)
        text = p.stdout.decode("utf-8", "replace")
        if "\ufffd" in text:
            i = text.index("\ufffd")
            sys.exit("sdcv output not UTF-8 near: %r" % p.stdout[max(0, len(text[:i].encode()) - 200):len(text[:i].encode()) + 50])
        lines = [l for l in text.split("\n") if l.strip()]
        if len(lines) != len(batch):
            sys.exit("sdcv gave %d answers for %d words" % (len(lines), len(batch)))
        for w, line in zip(batch, lines):
            found[w] = [d["definition"] for d in json.loads(line)]
    return found


def html_to_entry(d):
    """The small HTML Mireth writes, back to entry text (for comparison)."""
    d = re.sub(r'<a href="bword://([^"]*)">[^<]*</a>', lambda m: "<SEEALSO>" + html.unescape(m.group(1)) + "</SEEALSO>", d)
    d = re.sub(r'<img src="([^"]*)">', lambda m: "<PIC>" + html.unescape(m.group(1)) + "</PIC>", d)
    d = d.replace("<br>", "\n")
    return html.unescape(d)


def shown(text):
    return re.sub(r"\r\n?", "\n", text)


def check_export(label, folder, name, titles, mireth_hits):
    """Exports NAME and compares sdcv's answer for each title."""
    out = tempfile.mkdtemp(dir=work)
    os.makedirs(os.path.join(out, "dic"))
    run(CLI, "export", "--dir", folder, name, os.path.join(out, "dic", "x.ifo"))
    answers = sdcv(out, titles)
    bad = 0
    for t in titles:
        want = "\n\n".join(shown(c) for c in mireth_hits(t))
        got = answers[t]
        if len(got) != 1:
            bad += 1
            if bad <= 5:
                fail("%s: sdcv found %d articles for %r" % (label, len(got), t))
            continue
        d = got[0].lstrip("\n")
        if "<SEEALSO>" in want or "<PIC>" in want:
            d = html_to_entry(d)
        if d != want:
            bad += 1
            if bad <= 5:
                fail("%s: %r\n  sdcv:   %r\n  mireth: %r" % (label, t, d[:300], want[:300]))
    print("%s: %d titles, %d differ" % (label, len(titles), bad))
    return out


def select(folder, name):
    ini = os.path.join(folder, name, name + ".ini")
    s = open(ini, "rb").read().replace(b"SELECTED=0", b"SELECTED=1")
    open(ini, "wb").write(s)


def exact_lookup(folder, term):
    """Indices Mireth's exact lookup shows for term."""
    p = run(CLI, "lookup", "--dir", folder, "--mode", "exact", term)
    return [int(l.split("\t")[1]) for l in p.stdout.decode("utf-8").splitlines() if l]


work = tempfile.mkdtemp()
try:
    # 1a. The demo, every title, Mireth's hits from its own exact lookup.
    demo = os.path.join(work, "demo")
    os.makedirs(demo)
    run(MKDEMO, demo, os.path.join(DATA, "demo", "demo.utf8.txt"), os.path.join(DATA, "demo", "images"),
        os.path.join(DATA, "qz"))
    name = [d for d in os.listdir(demo) if d != "qz"][0]
    entries = read_mireth(demo, name)
    titles = list(dict.fromkeys(t for t, _ in entries))
    out = check_export("demo", demo, name, titles,
                       lambda t: [entries[i][1] for i in exact_lookup(demo, t)])
    for pic in ("lotus.gif", "wheel.bmp"):
        if not os.path.exists(os.path.join(out, "dic", "res", pic)):
            fail("demo: picture %s not in res/" % pic)
    # Round trip: the same titles with the same texts, in StarDict's order
    # (each bilingual pair's term right after its item).
    run(CLI, "create", "--dir", demo, "back")
    run(CLI, "import", "--dir", demo, "back", os.path.join(out, "dic", "x.ifo"))
    back = read_mireth(demo, "back")
    # (A lone LF or CR comes back as CR LF, a documented loss.)
    if sorted((t, shown(c)) for t, c in back) != sorted((t, shown(c)) for t, c in entries):
        fail("demo round trip: titles or texts differ")
    items = [t for t, c in back if not re.match(r"^.* == %s\r\n" % re.escape(t), c)]
    if items != sorted(items, key=lambda t: (t.encode().lower(), t.encode())):
        fail("demo round trip: not in StarDict's order")
    for pic in ("lotus.gif", "wheel.bmp"):
        if not os.path.exists(os.path.join(demo, "back", "images", pic)):
            fail("demo round trip: picture %s not in images/" % pic)

    # 1b. A generated collection of 50000 records: shared titles, bilingual
    # pairs, characters GBK lacks, jumps.
    rnd = random.Random(24)
    chars = [chr(c) for c in range(0x4E00, 0x9FA5) if len(chr(c).encode("gbk", "ignore")) == 2]
    blocks, records, n = [], 0, 0
    while records < 50000:
        title = "".join(rnd.choice(chars) for _ in range(rnd.randint(2, 4))) + str(n)
        body = "，".join("".join(rnd.choice(chars) for _ in range(rnd.randint(3, 12))) for _ in range(rnd.randint(1, 6)))
        r = rnd.random()
        if r < 0.05 and records + 2 <= 50000:
            blocks.append("<#BLOCK>item%d<#HZ>%s<#NR>%s" % (n, title, body))
            records += 2
        else:
            if r < 0.08:
                body += "\r\n\r\n" + "[U+20000]"
            elif r < 0.10:
                body += "<SEEALSO>" + title + "</SEEALSO>"
            blocks.append("<#BLOCK>%s<#NR>%s" % (title, body))
            records += 1
            if r > 0.98 and records < 50000:  # a second entry under the same title
                blocks.append("<#BLOCK>%s<#NR>again %d" % (title, n))
                records += 1
        n += 1
    gen = os.path.join(work, "gen")
    os.makedirs(gen)
    open(os.path.join(work, "gen.txt"), "wb").write(("".join(blocks) + "<#BLOCK><#NR>").encode("gbk"))
    run(CLI, "create", "--dir", gen, "gen")
    run(CLI, "import", "--dir", gen, "gen", os.path.join(work, "gen.txt"))
    entries = read_mireth(gen, "gen")
    if len(entries) != 50000:
        fail("generated: %d records imported" % len(entries))
    by_title = {}
    for t, c in entries:
        by_title.setdefault(t, []).append(c)
    titles = list(by_title)
    if os.environ.get("MIRETH_SDCV_ALL") != "1":
        titles = rnd.sample(titles, 2000)
    # Titles carry no letters that fold, so the exact lookup is the title.
    check_export("generated", gen, "gen", titles, lambda t: by_title[t])

    # 2. A StarDict dictionary written here, imported, looked up.
    src = os.path.join(work, "src")
    os.makedirs(os.path.join(src, "res"))
    open(os.path.join(src, "res", "p.gif"), "wb").write(b"GIF89a...")
    words = []  # (word, type, text)
    for k in range(300):
        w = "".join(rnd.choice(chars) for _ in range(2)) + "%03d" % k
        text = "\n".join("".join(rnd.choice(chars) for _ in range(rnd.randint(4, 30))) for _ in range(rnd.randint(1, 4)))
        if k % 10 == 3:
            words.append((w, "h", "%s<br>see <a href=\"bword://%s\">%s</a> &amp; more" % (text.replace("\n", "<br>"), words[0][0], words[0][0])))
        elif k % 25 == 7:
            words.append((w, "h", "picture<br><img src=\"p.gif\">"))
        elif k % 30 == 11:
            words.append((w, "m", text + " \U00020000"))
        else:
            words.append((w, "m", text))
    words.append(("Tathagata", "m", "thus come"))
    words.append(("Tathagata", "m", "thus gone"))  # two articles, one headword
    order = sorted(range(len(words)), key=lambda i: (words[i][0].encode().lower(), words[i][0].encode()))
    data, idx, offsets = b"", b"", {}
    for i in range(len(words)):
        w, t, text = words[i]
        art = t.encode() + text.encode("utf-8") + b"\0"
        offsets[i] = (len(data), len(art))
        data += art
    for i in order:
        idx += words[i][0].encode("utf-8") + b"\0" + struct.pack(">II", *offsets[i])
    syns = sorted([("syn%d" % k, order.index(k * 7)) for k in range(20)], key=lambda s: s[0])
    syn = b"".join(w.encode() + b"\0" + struct.pack(">I", i) for w, i in syns)
    chunk = 1000  # several chunks even for a small file
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    pieces = []
    for at in range(0, len(data), chunk):
        pieces.append(co.compress(data[at:at + chunk]) + co.flush(zlib.Z_FULL_FLUSH))
    end = co.flush(zlib.Z_FINISH)  # after the chunks, in none of them
    ra = b"RA" + struct.pack("<HHHH", 6 + 2 * len(pieces), 1, chunk, len(pieces)) + b"".join(struct.pack("<H", len(p)) for p in pieces)
    dz = b"\x1f\x8b\x08\x04" + b"\0\0\0\0\x02\x03" + struct.pack("<H", len(ra)) + ra + b"".join(pieces) + end
    dz += struct.pack("<II", zlib.crc32(data) & 0xFFFFFFFF, len(data) & 0xFFFFFFFF)
    open(os.path.join(src, "s.dict.dz"), "wb").write(dz)
    open(os.path.join(src, "s.idx"), "wb").write(idx)
    open(os.path.join(src, "s.syn"), "wb").write(syn)
    open(os.path.join(src, "s.ifo"), "w", encoding="utf-8").write(
        "StarDict's dict ifo file\nversion=2.4.2\nwordcount=%d\nsynwordcount=%d\nidxfilesize=%d\nbookname=script\n"
        % (len(words), len(syns), len(idx)))
    into = os.path.join(work, "into")
    os.makedirs(into)
    run(CLI, "create", "--dir", into, "sd")
    run(CLI, "import", "--dir", into, "sd", os.path.join(src, "s.ifo"))
    select(into, "sd")
    entries = read_mireth(into, "sd")
    if not os.path.exists(os.path.join(into, "sd", "images", "p.gif")):
        fail("script dictionary: picture not copied into images/")
    heads = list(dict.fromkeys([w for w, _, _ in words] + [s for s, _ in syns]))
    answers = sdcv(src, heads)
    bad = 0
    for w in heads:
        got = sorted(shown(entries[i][1]) for i in exact_lookup(into, w))
        want = []
        for d in answers[w]:
            d = d.lstrip("\n")
            if "<" in d:
                d = re.sub(r"<br>", "\n", d)
                d = re.sub(r'<a href="bword://([^"]*)">[^<]*</a>', lambda m: "<SEEALSO>" + m.group(1) + "</SEEALSO>", d)
                d = re.sub(r'<img src="([^"]*)">', lambda m: "<PIC>" + m.group(1) + "</PIC>", d)
                d = html.unescape(d)
            want.append(d)
        want.sort()
        # Several articles under one headword: sdcv -e shows the first it
        # meets; Mireth shows every one, in the file's order.
        if w == "Tathagata" and want == ["thus come"]:
            want = ["thus come", "thus gone"]
        if got != want:
            bad += 1
            if bad <= 5:
                fail("script dictionary: %r\n  sdcv:   %r\n  mireth: %r" % (w, want, got))
    print("script dictionary: %d headwords and synonyms, %d differ" % (len(heads), bad))
finally:
    if os.environ.get("MIRETH_SDCV_KEEP") != "1":
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("kept", work)

if failures:
    sys.exit("%d failures" % len(failures))
print("ok")
