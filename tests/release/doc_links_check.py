#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Every relative link of the tree's Markdown pages leads somewhere: the file
or folder exists, and a #fragment names a heading of the page it points to,
spelled as GitHub spells heading anchors.

    doc_links_check.py SOURCE_DIR
"""
import pathlib
import re
import subprocess
import sys

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def outside_code(text):
    """The page's lines outside fenced code blocks."""
    fenced = False
    for line in text.splitlines():
        if FENCE.match(line):
            fenced = not fenced
        elif not fenced:
            yield line


def anchors(page):
    """The anchors of a page's headings: lower case, punctuation dropped,
    blanks as '-', a repeated one numbered."""
    found, seen = set(), {}
    for line in outside_code(page.read_text(encoding="utf-8")):
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def pages(root):
    try:
        listed = subprocess.run(["git", "-C", str(root), "ls-files", "--cached", "--others",
                                 "--exclude-standard", "*.md"],
                                check=True, capture_output=True, text=True).stdout.split()
        return [root / name for name in listed if (root / name).is_file()]
    except (OSError, subprocess.CalledProcessError):
        return [p for p in root.rglob("*.md") if "out" not in p.relative_to(root).parts]


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    broken = []
    checked = 0
    for page in sorted(pages(root)):
        for line in outside_code(page.read_text(encoding="utf-8")):
            for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # a URL
                checked += 1
                path, _, fragment = target.partition("#")
                linked = (page.parent / path).resolve() if path else page
                where = f"{page.relative_to(root)}: ({target})"
                if not linked.exists():
                    broken.append(f"{where}: no such file")
                elif fragment and linked.suffix == ".md" and fragment not in anchors(linked):
                    broken.append(f"{where}: no heading #{fragment} in {linked.relative_to(root)}")
    for line in broken:
        print(line)
    print(f"{checked} links checked, {len(broken)} broken")
    return 1 if broken or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
