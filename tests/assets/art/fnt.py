"""A reader of the AngelCode text form that follows the game engine's rules:
lines are recognised by their prefix, split at every "=", and read by position
(an integer at the start of each piece); key names are not checked."""
import re

_INT = re.compile(r"^\s*[-+]?\d+")


def _ints(line, count):
    pieces = line.split("=")[1:]
    if len(pieces) < count:
        raise ValueError("too few values: " + line)
    out = []
    for p in pieces[:count]:
        m = _INT.match(p)
        if not m:
            raise ValueError("not a number in %r" % line)
        out.append(int(m.group()))
    return out


class Font:
    def __init__(self, path):
        self.chars = {}
        self.kerning = {}
        self.pages = []
        self.common = None
        with open(path, encoding="utf-8") as f:
            for line in f.read().split("\n"):
                if line.startswith("info face"):
                    continue
                if line.startswith("common lineHeight"):
                    self.line_height, self.base, self.scale_w, self.scale_h, self.page_count = _ints(line, 5)
                    self.common = line
                elif line.startswith("page id"):
                    pid = _ints(line, 1)[0]
                    parts = line.split('"')
                    if len(parts) < 3:
                        raise ValueError("page without a quoted file name: " + line)
                    self.pages.append((pid, parts[1]))
                elif line.startswith("chars c"):
                    continue
                elif line.startswith("char"):
                    pieces = line.split("=")
                    cid = int(pieces[1].strip().split(" ")[0])
                    _, x, y, w, h, xo, yo, xa = _ints(line, 8)
                    self.chars[cid] = dict(x=x, y=y, w=w, h=h, xoffset=xo, yoffset=yo, xadvance=xa)
                elif line.startswith("kernings count"):
                    continue
                elif line.startswith("kerning first"):
                    a, b, amount = _ints(line, 3)
                    self.kerning[(a << 16) | (b & 0xFFFF)] = amount

    def kern(self, a, b):
        return self.kerning.get((a << 16) | (b & 0xFFFF), 0)

    def width(self, text):
        """The label width: advances plus kerning, as the label lays it out."""
        prev, w = 0xFFFF, 0
        for ch in text:
            c = ord(ch)
            k = self.kern(prev, c)
            w += self.chars.get(c, {"xadvance": 0})["xadvance"] + k
            prev = c
        return w
