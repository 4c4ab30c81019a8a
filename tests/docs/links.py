#!/usr/bin/python3
"""Every relative link and picture of the README and the docs/ pages names a
file of the repository, and every #anchor a heading of the page it points
into (as the usual Markdown renderers make anchors of headings); the README
stays a page a newcomer reads in minutes, at most 200 lines, with the
reference in docs/.

Usage: links.py SOURCE_DIR
"""
import pathlib
import re
import sys


def anchors(path):
    """The anchors of a page's headings: lower case, punctuation but hyphens
    dropped, spaces made hyphens; a repeated heading gets -1, -2, ..."""
    seen, found = {}, set()
    in_code = False
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            in_code = not in_code
        m = None if in_code else re.match(r"#{1,6} (.*)", line)
        if m:
            slug = re.sub(r"[^\w\- ]", "", m.group(1).strip().lower()).replace(" ", "-")
            n = seen.get(slug, 0)
            seen[slug] = n + 1
            found.add(slug if n == 0 else f"{slug}-{n}")
    return found


def main():
    top = pathlib.Path(sys.argv[1]).resolve()
    pages = [top / "README.md", *sorted((top / "docs").glob("*.md"))]
    problems, count = [], 0
    for page in pages:
        text = page.read_text(encoding="utf-8")
        # Links outside code: drop fenced blocks and indented lines first.
        prose = re.sub(r"^```.*?^```$", "", text, flags=re.S | re.M)
        prose = "\n".join(line for line in prose.splitlines() if not line.startswith("    "))
        for target in re.findall(r"\]\(([^)\s]+)\)", prose):
            if re.match(r"[a-z]+:", target):
                continue
            count += 1
            name, _, anchor = target.partition("#")
            where = (page.parent / name).resolve() if name else page
            if not where.exists():
                problems.append(f"{page.relative_to(top)}: {target}: no such file")
            elif top not in where.parents and where != top:
                problems.append(f"{page.relative_to(top)}: {target}: outside the repository")
            elif anchor and (where.suffix != ".md" or anchor not in anchors(where)):
                problems.append(f"{page.relative_to(top)}: {target}: no heading with that anchor")
    lines = len((top / "README.md").read_text(encoding="utf-8").splitlines())
    if lines > 200:
        problems.append(f"README.md: {lines} lines, more than 200: move the reference into a docs/ page")
    for p in problems:
        print("FAIL:", p)
    if count == 0:
        print("FAIL: no links found")
        return 1
    print(f"{count} links checked")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
