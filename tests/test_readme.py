"""The README's Python examples run as written: each ```python block is a
whole script, run on its own in a fresh interpreter on the simulated host,
and prints exactly the ```text block shown after it."""

import pytest

from snippets import Snippet, blocks, run, snippets

SNIPPETS = snippets()


def test_the_readme_has_examples_with_their_output():
    assert len(SNIPPETS) >= 3
    assert all(s.output is not None for s in SNIPPETS)


@pytest.mark.parametrize("snippet", SNIPPETS, ids=lambda s: f"line{s.line}")
def test_snippet_runs_as_written(snippet, tmp_path):
    assert run(snippet, tmp_path) == (0, "", snippet.output)


@pytest.mark.parametrize("text, expected", [
    ("```python\nprint(1)\n```\n\nprints:\n\n```text\n1\n```\n", [(2, "print(1)\n", "1\n")]),
    ("```python\nprint(1)\n```\n```text\n1\n```\n", [(2, "print(1)\n", "1\n")]),
    ("```python\nx = 1\n```\n\nand more words\n\n```text\n1\n```\n", [(2, "x = 1\n", None)]),
    ("```python\nx = 1\n```\n\na: \nb:\n```text\n1\n```\n", [(2, "x = 1\n", None)]),
    ("    indented = 'not a block'\n```sh\nls\n```\n", []),
    ("```python\na\n```\n```python\nb\n```\n", [(2, "a\n", None), (5, "b\n", None)]),
])
def test_reading_the_blocks(tmp_path, text, expected):
    path = tmp_path / "doc.md"
    path.write_text(text, encoding="utf-8")
    assert snippets(path) == [Snippet(*e) for e in expected]


def test_an_unclosed_block_is_an_error():
    with pytest.raises(ValueError, match="unclosed block at line 3"):
        blocks("text\n\n```python\nprint(1)\n")

