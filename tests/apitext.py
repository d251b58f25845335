"""The API description's records, read straight from api/records (not
through the generator): what the tests hold the built module against."""

import re
from dataclasses import dataclass
from pathlib import Path

API = Path(__file__).resolve().parent.parent / "api"


def lines(path):
    """The lines of a description file that say something: comments cut."""
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].rstrip()
        if line.strip():
            yield line


@dataclass(frozen=True)
class Field:
    record: str
    name: str
    offset: int
    width: int
    access: str  # "bits" for a bit field, whose bits are lo to hi
    ro: bool
    ctype: str
    lo: int = 0
    hi: int = 0

    @property
    def end(self):
        return self.offset + self.width


@dataclass(frozen=True)
class Record:
    name: str
    size: int
    sized: bool  # its constructor takes an element count
    fields: tuple


def read_records():
    """{record: Record}, in the description's order."""
    records = {}
    for path in sorted((API / "records").iterdir()):
        head_words, fields = None, []
        for line in lines(path):
            if not line[0].isspace():
                if head_words:
                    _add(records, head_words, fields)
                head_words, fields = line.split(), []
                continue
            head, ctype = re.split(r"\s:\s", line, maxsplit=1)
            fname, offset, width, access, *ro = head.split()
            lo = hi = 0
            bits = re.fullmatch(r"bits:(\d+)-(\d+)", access)
            if bits:
                access, lo, hi = "bits", int(bits[1]), int(bits[2])
            fields.append(Field(head_words[1], fname, int(offset), int(width), access,
                                ro == ["ro"], " ".join(ctype.split()), lo, hi))
        if head_words:
            _add(records, head_words, fields)
    return records


def _add(records, words, fields):
    _, name, size, *rest = words
    records[name] = Record(name, int(size), any(w.startswith("sized=") for w in rest),
                           tuple(fields))
