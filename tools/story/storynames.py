"""The story's fixed names, read from the game's own header src/core/StoryNames.h.

Each definition there is one line, `inline constexpr <type> Name = <value>;`, where the value is a
number, a "text" or a {list} of either. load() gives {Name: value}, lists as tuples."""
import os
import re

HEADER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                      "src", "core", "StoryNames.h")
_DEFINITION = re.compile(r"^inline constexpr .+? (\w+) = (.+);$")
_ITEM = re.compile(r'\s*(?:"((?:[^"\\]|\\.)*)"|(-?\d+))\s*(?:,|$)')


def _value(text):
    if text.startswith("{") and text.endswith("}"):
        inner, items, at = text[1:-1], [], 0
        while at < len(inner):
            m = _ITEM.match(inner, at)
            if not m:
                raise ValueError("cannot read %r in %s" % (text, HEADER))
            items.append(m.group(1) if m.group(1) is not None else int(m.group(2)))
            at = m.end()
        return tuple(items)
    m = _ITEM.fullmatch(text)
    if not m:
        raise ValueError("cannot read %r in %s" % (text, HEADER))
    return m.group(1) if m.group(1) is not None else int(m.group(2))


def load(path=HEADER):
    names = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = _DEFINITION.match(line.strip())
            if m:
                names[m.group(1)] = _value(m.group(2).strip())
    return names
