#!/usr/bin/python3
"""Checks a notices file in Debian's machine-readable copyright format: it parses as that format,
every paragraph names its copyright and a license whose text is given, and every font file named
after --fonts (the files the glyph table is generated from) appears in a Files field. With
--same-as, the file must also equal the given one byte for byte (an installed copy).

Usage: check_notices.py NOTICES [--same-as FILE] [--fonts FONT...]
"""
# SPDX-License-Identifier: GPL-3.0-or-later
import argparse
import os
import sys

from debian import copyright as dep5


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("notices")
    parser.add_argument("--same-as")
    parser.add_argument("--fonts", nargs="*", default=[])
    args = parser.parse_args()
    problems = []

    with open(args.notices, encoding="utf-8") as f:
        text = f.read()
    if args.same_as:
        with open(args.same_as, encoding="utf-8") as f:
            if f.read() != text:
                problems.append(f"{args.notices} differs from {args.same_as}")

    # strict=True turns the parser's warnings (unknown fields, a malformed paragraph) into errors.
    try:
        notices = dep5.Copyright(text.splitlines(keepends=True), strict=True)
    except Exception as error:  # the module raises several kinds for a malformed file
        print(f"{args.notices}: not in Debian's copyright format: {error}", file=sys.stderr)
        return 1

    given = {p.license.synopsis for p in notices.all_license_paragraphs()}
    files = list(notices.all_files_paragraphs())
    if not files:
        problems.append("no Files paragraph")
    named = set()
    for paragraph in files:
        named.update(paragraph.files)
        if not paragraph.copyright:
            problems.append(f"Files: {' '.join(paragraph.files)} has no Copyright")
        license = paragraph.license
        if license is None:
            problems.append(f"Files: {' '.join(paragraph.files)} has no License")
        elif not license.text and license.synopsis not in given:
            problems.append(f"license {license.synopsis} has no text anywhere in the file")

    for font in args.fonts:
        if os.path.basename(font) not in named:
            problems.append(f"the glyph table is made from {font}, which no Files field names")

    for problem in problems:
        print(f"{args.notices}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
