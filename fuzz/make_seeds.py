#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/ from examples/ and from the
scripts in the test tables, plus a few seeds made by hand for paths the tests reach in other ways.

Run it again after the tests or the examples change:  python3 fuzz/make_seeds.py
Input formats: see the head comment of each *_fuzzer.cpp.
"""
# SPDX-License-Identifier: GPL-3.0-or-later
import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"

# A C++ string literal, then more literals glued to it by blanks.
LITERAL = r'"(?:[^"\\\n]|\\.)*"'
LITERALS = LITERAL + r'(?:\s*' + LITERAL + r')*'


def c_string(source):
    """The bytes of adjacent C++ string literals (the escapes the tests use)."""
    out = bytearray()
    for body in re.findall(LITERAL, source):
        body = body[1:-1]
        i = 0
        while i < len(body):
            c = body[i]
            if c != "\\":
                out += c.encode("utf-8")
                i += 1
                continue
            e = body[i + 1]
            if e == "x":
                m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
                out.append(int(m.group(0), 16) & 0xFF)
                i += 2 + len(m.group(0))
                continue
            if e in "01234567":
                m = re.match(r"[0-7]{1,3}", body[i + 1:])
                out.append(int(m.group(0), 8) & 0xFF)
                i += 1 + len(m.group(0))
                continue
            out += {"n": b"\n", "r": b"\r", "t": b"\t", "f": b"\f", "\\": b"\\", '"': b'"', "'": b"'", "?": b"?"}[e]
            i += 2
    return bytes(out)


def test_scripts():
    """(script, answers) from the script tables and the Create(...) calls of tests/*.cpp."""
    found = []
    for path in sorted((ROOT / "tests").glob("*_test.cpp")):
        text = path.read_text(encoding="utf-8")
        # Table rows {"name", "script", {"answer", ...}, ...
        for m in re.finditer(r'\{\s*"[^"\n]*",\s*(' + LITERALS + r')\s*,\s*\{((?:\s*' + LITERAL + r'\s*,?)*)\}', text):
            answers = [c_string(a) for a in re.findall(LITERAL, m.group(2))]
            found.append((c_string(m.group(1)), answers))
        for m in re.finditer(r'\.Create\((' + LITERALS + r')\)', text):
            found.append((c_string(m.group(1)), []))
    return found


def print_texts(script):
    """The texts of the print lines of a script."""
    return [line.lstrip()[1:] for line in re.split(rb"\r\n|\r|\n", script) if line.lstrip().startswith(b"!")]


written = set()


def write(target, name, data):
    """Writes one seed, named for where it comes from and its content; a repeated content is skipped."""
    digest = hashlib.sha1(data).hexdigest()[:12]
    if (target, digest) in written:
        return
    written.add((target, digest))
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"{name}-{digest}").write_bytes(data)


def main():
    # Only the seeds written here (named "<what>-<12 hex digits>") are replaced; the inputs a
    # fuzzer found and that were kept (named by their whole SHA-1) and seeds added by hand stay.
    for folder in CORPUS.glob("*"):
        for seed in folder.glob("*"):
            if re.fullmatch(r".+-[0-9a-f]{12}", seed.name):
                seed.unlink()

    examples = {p.stem: p.read_bytes() for p in sorted((ROOT / "examples").glob("*.txt"))}
    scripts = test_scripts()

    # script_run: the script, then NUL and the answers, one a line.
    for name, script in examples.items():
        write("script_run", f"example-{name}", script)
    if "demo" in examples:
        write("script_run", "demo-yes", examples["demo"] + b"\0Taro\nmaybe\nyes\n\n")
        write("script_run", "demo-no", examples["demo"] + b"\0Taro\nno\n\n")
        # Enter in the middle of the first print, then the close button during the count.
        write("script_run", "demo-timed", examples["demo"] + b"\0Taro\nyes\n\x1b\x40\x00early\n\x1b\x10\x27")
    for i, (script, answers) in enumerate(scripts):
        data = script + (b"\0" + b"\n".join(answers) if answers else b"")
        write("script_run", f"test-{i:03d}", data)
    write("script_run", "single-byte-code-page", b"\x82\xa0\n!\x82\xa0 %x%\n(x)\n!end\0\x01\x82\xa0")
    write("script_run", "nul-only", b"\0")
    write("script_run", "close-in-print", b"!" + b"x" * 40 + b"\n!after\0\x1b\x64\x00")

    # expand_variables: name=value pieces, then the text, NUL-separated.
    write("expand_variables", "plain", b"Hello, world.")
    write("expand_variables", "names", b"n=Taro\0coins=3\0Hi %N%, %coins% coins, 100%% ok, 50% off")
    write("expand_variables", "blanks-and-case", b" name =x\0Score=1\0SCORE=2\0% name %|%score%|%%%|%")
    write("expand_variables", "value-with-refs", b"a=%b%\0b=no\0%a%%b%")
    write("expand_variables", "empty-name", b"=latest\0[%%]%%|%%%")
    # A "%" inside a double-byte character (0x81 0x25 is no character, but its 0x25 is a trail byte).
    write("expand_variables", "trail-percent", b"\x81%=x\0\x81%x%\x82\xa0%\x81%%")
    write("expand_variables", "full-width-case", b"\x82\x81=small\0%\x82\x60%")
    write("expand_variables", "single-byte", b"\x01\x82\x81=small\0%\x82\x60%%\x82\x81%")
    for name, script in examples.items():
        texts = print_texts(script)
        if texts:
            write("expand_variables", f"example-{name}", b"name=Taro\0i=1\0" + b"".join(texts))

    # print_text: steps at LF; a step ending in CR stays on the row, a lone FF clears the screen.
    write("print_text", "wrap", b"x" * 64 + b"\n" + b"y" * 130)
    write("print_text", "double-byte-at-the-edge", b"x" * 63 + b"\x82\xa0\x82\xa2\n")
    write("print_text", "lone-lead-then-break", b"ab\x82\r\n\xa0c\n")
    write("print_text", "scroll", b"\n".join(b"row %d" % i for i in range(30)))
    write("print_text", "clear", b"abc\n\f\n\x82\xa0\r\n\f\ndef")
    write("print_text", "single-byte", b"\x01\x82\xa0" * 40)
    for name, script in examples.items():
        write("print_text", f"example-{name}", b"\n".join(print_texts(script)))
    for i, (script, _) in enumerate(scripts):
        texts = print_texts(script)
        if texts:
            write("print_text", f"test-{i:03d}", b"\n".join(texts))


if __name__ == "__main__":
    main()
