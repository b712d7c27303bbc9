"""Small helpers for writing SVG by hand and rendering it to PNG.

Everything here is deterministic: the same arguments give byte-identical
PNG files (rsvg-convert and pngquant carry no timestamps).
"""

import os
import random
import shutil
import subprocess
import tempfile
import zlib
from xml.sax.saxutils import escape

FONT = "DejaVu Sans"
FONT_SERIF = "DejaVu Serif"
FONT_MONO = "DejaVu Sans Mono"


def rng(*keys):
    """A random generator seeded from the given keys (stable across runs)."""
    seed = zlib.crc32("|".join(str(k) for k in keys).encode("utf-8"))
    return random.Random(seed)


def hexc(c):
    if isinstance(c, str):
        return c
    r, g, b = c[:3]
    return "#%02x%02x%02x" % (int(r), int(g), int(b))


def mix(a, b, t):
    """Blend two colours ('#rrggbb' or tuples); t = 0 gives a, 1 gives b."""
    a, b = to_rgb(a), to_rgb(b)
    return hexc(tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3)))


def to_rgb(c):
    if isinstance(c, (tuple, list)):
        return tuple(c[:3])
    c = c.lstrip("#")
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def lighten(c, t):
    return mix(c, "#ffffff", t)


def darken(c, t):
    return mix(c, "#000000", t)


def text(x, y, s, size, fill="#ffffff", weight="normal", anchor="middle",
         family=FONT, opacity=1.0, extra=""):
    return ('<text x="%.1f" y="%.1f" font-family="%s" font-size="%.1f" '
            'font-weight="%s" text-anchor="%s" fill="%s" fill-opacity="%.3f" %s>%s</text>'
            % (x, y, family, size, weight, anchor, hexc(fill), opacity, extra,
               escape(s)))


def lin_grad(gid, stops, x1=0, y1=0, x2=0, y2=1):
    """stops: list of (offset 0..1, colour[, opacity])."""
    s = ['<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">' % (gid, x1, y1, x2, y2)]
    for st in stops:
        op = st[2] if len(st) > 2 else 1
        s.append('<stop offset="%.3f" stop-color="%s" stop-opacity="%.3f"/>' % (st[0], hexc(st[1]), op))
    s.append('</linearGradient>')
    return "".join(s)


def rad_grad(gid, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    f = ""
    if fx is not None:
        f = ' fx="%s" fy="%s"' % (fx, fy)
    s = ['<radialGradient id="%s" cx="%s" cy="%s" r="%s"%s>' % (gid, cx, cy, r, f)]
    for st in stops:
        op = st[2] if len(st) > 2 else 1
        s.append('<stop offset="%.3f" stop-color="%s" stop-opacity="%.3f"/>' % (st[0], hexc(st[1]), op))
    s.append('</radialGradient>')
    return "".join(s)


def blur_filter(fid, dev):
    return ('<filter id="%s" x="-50%%" y="-50%%" width="200%%" height="200%%">'
            '<feGaussianBlur stdDeviation="%s"/></filter>' % (fid, dev))


def doc(w, h, body, defs=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" '
            'xmlns:xlink="http://www.w3.org/1999/xlink" width="%d" height="%d" '
            'viewBox="0 0 %d %d"><defs>%s</defs>%s</svg>' % (w, h, w, h, defs, body))


def wrap(s, width):
    """Split text into lines of at most `width` characters at spaces."""
    lines, cur = [], ""
    for word in s.split():
        if cur and len(cur) + 1 + len(word) > width:
            lines.append(cur)
            cur = word
        else:
            cur = (cur + " " + word) if cur else word
    if cur:
        lines.append(cur)
    return lines


_quant = shutil.which("pngquant")


def render(svg_text, out_path, w=None, h=None, quantize=False, keep_svg=None):
    """Render SVG text to a PNG file.  quantize=True squeezes the result to a
    palette PNG with pngquant (used for the large illustrations)."""
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.svg")
        with open(src, "w", encoding="utf-8") as f:
            f.write(svg_text)
        if keep_svg:
            os.makedirs(os.path.dirname(keep_svg), exist_ok=True)
            shutil.copyfile(src, keep_svg)
        raw = os.path.join(tmp, "out.png")
        cmd = ["rsvg-convert", "-f", "png", "-o", raw]
        if w:
            cmd += ["-w", str(w)]
        if h:
            cmd += ["-h", str(h)]
        subprocess.run(cmd + [src], check=True)
        if quantize and _quant:
            q = os.path.join(tmp, "q.png")
            r = subprocess.run([_quant, "--quality", "65-95", "--speed", "1", "--strip",
                                "--force", "--output", q, raw])
            if r.returncode == 0 and os.path.exists(q):
                raw = q
        shutil.copyfile(raw, out_path)
