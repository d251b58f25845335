"""The Python examples of a Markdown file (the README): every ```python
block is a whole script, run on its own; a ```text block that follows it,
with nothing between them but blank lines and at most one line ending in
':', is what the script prints."""

import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

README = Path(__file__).resolve().parent.parent / "README.md"
FENCE = re.compile(r"^```(\w*)\s*$")


@dataclass
class Snippet:
    line: int         # where its code starts in the file, from 1
    code: str
    output: object    # str, or None when the file shows no output


def blocks(text):
    """(language, body, first line of the body, text before the fence) of
    every fenced block."""
    found, lang, body, start, gap = [], None, [], 0, []
    for no, line in enumerate(text.splitlines(), 1):
        if lang is None:
            m = FENCE.match(line)
            if m:
                lang, body, start = m.group(1), [], no + 1
            else:
                gap.append(line)
        elif line.strip() == "```":
            found.append((lang, "".join(s + "\n" for s in body), start, gap))
            lang, gap = None, []
        else:
            body.append(line)
    if lang is not None:
        raise ValueError(f"unclosed block at line {start - 1}")
    return found


def snippets(path=README):
    found = blocks(Path(path).read_text(encoding="utf-8"))
    out = []
    for i, (lang, body, start, _) in enumerate(found):
        if lang != "python":
            continue
        output = None
        if i + 1 < len(found) and found[i + 1][0] == "text":
            between = [s for s in found[i + 1][3] if s.strip()]
            if not between or (len(between) == 1 and between[0].rstrip().endswith(":")):
                output = found[i + 1][1]
        out.append(Snippet(start, body, output))
    return out


def run(snippet, folder):
    """(exit status, standard error, standard output) of a snippet run on its
    own in a fresh interpreter, from `folder`: it sees only the installed
    packages and nothing that an earlier block defined."""
    result = subprocess.run([sys.executable, "-c", snippet.code], cwd=folder,
                            capture_output=True, text=True, timeout=120)
    return result.returncode, result.stderr, result.stdout
