"""Reusable pieces of flat scenery.  Each function returns (defs, body) SVG
strings; ids are prefixed with `k` so several pieces can share a document."""

import math

from svg import lin_grad, rad_grad, blur_filter, darken, lighten, mix, hexc


def sky(k, w, h, stops):
    return lin_grad(k + "sky", stops), '<rect width="%d" height="%d" fill="url(#%ssky)"/>' % (w, h, k)


def stars(k, r, w, h, n, top=0.0, bottom=0.6, colour="#ffffff"):
    s = []
    for _ in range(n):
        x, y = r.uniform(0, w), r.uniform(h * top, h * bottom)
        rad = r.choice((0.8, 1.0, 1.2, 1.6, 2.2))
        s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" fill-opacity="%.2f"/>'
                 % (x, y, rad, colour, r.uniform(0.35, 0.95)))
    return "", "".join(s)


def moon(k, cx, cy, rad, colour="#e8ecf5", glow="#aab8ff", crescent=True):
    d = rad_grad(k + "mg", [(0, glow, 0.55), (1, glow, 0)]) + blur_filter(k + "mb", rad * 0.05)
    b = '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="url(#%smg)"/>' % (cx, cy, rad * 3.2, k)
    if crescent:
        d += ('<mask id="%smm"><rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#fff"/>'
              '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#000"/></mask>'
              % (k, cx - rad * 2, cy - rad * 2, rad * 4, rad * 4, cx + rad * 0.45, cy - rad * 0.25, rad * 0.92))
        b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" mask="url(#%smm)"/>' % (cx, cy, rad, colour, k)
    else:
        b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>' % (cx, cy, rad, colour)
    return d, b


def sun(k, cx, cy, rad, colour="#ffd27a"):
    d = rad_grad(k + "sg", [(0, colour, 0.8), (0.35, colour, 0.35), (1, colour, 0)])
    b = ('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="url(#%ssg)"/>'
         '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>' % (cx, cy, rad * 3, k, cx, cy, rad, lighten(colour, 0.4)))
    return d, b


def skyline(k, r, w, base, hmin, hmax, colour, windows=None, wprob=0.35, wmin=26, wmax=70):
    """A row of buildings standing on y = base."""
    s = []
    x = -10
    while x < w + 10:
        bw = r.uniform(wmin, wmax)
        bh = r.uniform(hmin, hmax)
        top = base - bh
        s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>' % (x, top, bw + 1, bh + 2, colour))
        if r.random() < 0.2:
            s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>'
                     % (x + bw * 0.4, top - bh * 0.12, bw * 0.2, bh * 0.12 + 1, colour))
        if windows:
            cols = max(1, int(bw // 11))
            rows = int(bh // 15)
            for cx in range(cols):
                for cy in range(rows):
                    if r.random() < wprob:
                        s.append('<rect x="%.1f" y="%.1f" width="4.5" height="6.5" fill="%s" fill-opacity="%.2f"/>'
                                 % (x + 4 + cx * 11, top + 6 + cy * 15, windows, r.uniform(0.45, 0.95)))
        x += bw + r.uniform(-4, 3)
    return "", "".join(s)


def pine(x, base, hgt, colour):
    """One stylised fir: three stacked triangles and a trunk."""
    wdt = hgt * 0.42
    s = ['<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>'
         % (x - wdt * 0.05, base - hgt * 0.14, wdt * 0.1, hgt * 0.16, darken(colour, 0.25))]
    for i, (t, b, f) in enumerate(((0.0, 0.42, 0.55), (0.22, 0.66, 0.78), (0.42, 0.88, 1.0))):
        s.append('<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="%s"/>'
                 % (x, base - hgt * (1 - t), x - wdt * f / 2, base - hgt * (1 - b),
                    x + wdt * f / 2, base - hgt * (1 - b), colour))
    return "".join(s)


def forest(k, r, w, base, hmin, hmax, colour, n):
    s = []
    for i in range(n):
        x = (i + r.uniform(-0.3, 0.3)) * w / (n - 1)
        s.append(pine(x, base + r.uniform(-6, 6), r.uniform(hmin, hmax), colour))
    return "", "".join(s)


def hills(k, w, h, base, amp, colour, phase=0.0, waves=2.0):
    pts = []
    for i in range(0, 41):
        x = w * i / 40.0
        y = base - amp * (0.5 + 0.5 * math.sin(phase + waves * math.pi * i / 40.0))
        pts.append("%.1f %.1f" % (x, y))
    return "", '<path d="M0 %d L%s L%d %d Z" fill="%s"/>' % (h, " L".join(pts), w, h, colour)


def bokeh(k, r, w, h, colours, n, rmin, rmax, top=0.0, bottom=1.0, blur=6):
    d = blur_filter(k + "bk", blur)
    s = ['<g filter="url(#%sbk)">' % k]
    for _ in range(n):
        s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" fill-opacity="%.2f"/>'
                 % (r.uniform(0, w), r.uniform(h * top, h * bottom), r.uniform(rmin, rmax),
                    r.choice(colours), r.uniform(0.25, 0.7)))
    s.append('</g>')
    return d, "".join(s)


def vignette(k, w, h, colour="#000000", strength=0.55):
    d = rad_grad(k + "vg", [(0.55, colour, 0), (1, colour, strength)], r=0.75)
    return d, '<rect width="%d" height="%d" fill="url(#%svg)"/>' % (w, h, k)


def apple_tree(x, base, hgt, trunk, crown, fruit=None, r=None, rim=None):
    """A round-crowned tree; rim adds a thin lit edge on the upper right."""
    cw = hgt * 0.62
    s = ['<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f L %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f Z" fill="%s"/>'
         % (x - hgt * 0.04, base, x - hgt * 0.03, base - hgt * 0.3, x - hgt * 0.08, base - hgt * 0.45,
            x - hgt * 0.12, base - hgt * 0.6, x + hgt * 0.1, base - hgt * 0.6, x + hgt * 0.06, base - hgt * 0.45,
            x + hgt * 0.03, base - hgt * 0.3, x + hgt * 0.04, base, trunk)]
    cy = base - hgt * 0.7
    blobs = ((0, -0.12, 0.5), (-0.32, 0.02, 0.38), (0.32, 0.0, 0.4), (-0.15, 0.12, 0.36), (0.18, 0.14, 0.34))
    if rim:
        for dx, dy, rr in blobs:
            s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>'
                     % (x + dx * cw + cw * 0.035, cy + dy * hgt - cw * 0.035, rr * cw, rim))
    for dx, dy, rr in blobs:
        s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>' % (x + dx * cw, cy + dy * hgt, rr * cw, crown))
    if fruit and r:
        for _ in range(7):
            s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>'
                     % (x + r.uniform(-0.45, 0.45) * cw, cy + r.uniform(-0.25, 0.2) * hgt, max(2.0, hgt * 0.018), fruit))
    return "".join(s)


def window_frame(x, y, ww, wh, frame, glass_defs_id, bars=True):
    s = ['<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#%s)"/>' % (x, y, ww, wh, glass_defs_id),
         '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="none" stroke="%s" stroke-width="12"/>'
         % (x, y, ww, wh, frame)]
    if bars:
        s.append('<path d="M %.1f %.1f V %.1f M %.1f %.1f H %.1f" stroke="%s" stroke-width="8"/>'
                 % (x + ww / 2, y, y + wh, x, y + wh * 0.45, x + ww, frame))
    return "".join(s)


def pixel_sprite(rows, x, y, cell, palette, border=None):
    """rows: strings; each character is a key of palette ('.' = empty)."""
    s = []
    if border:
        pad = cell * 0.9
        s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="%s"/>'
                 % (x - pad, y - pad, len(rows[0]) * cell + 2 * pad, len(rows) * cell + 2 * pad, cell, border))
    for j, row in enumerate(rows):
        for i, ch in enumerate(row):
            if ch != ".":
                s.append('<rect x="%.1f" y="%.1f" width="%.2f" height="%.2f" fill="%s"/>'
                         % (x + i * cell, y + j * cell, cell + 0.3, cell + 0.3, palette[ch]))
    return "".join(s)


PIXEL_HEART = [".rr.rr.", "rrrrrrr", "rrrwrrr", "rrrrrrr", ".rrrrr.", "..rrr..", "...r..."]
PIXEL_STAR = ["...y...", "...y...", "yyyyyyy", ".yyyyy.", "..yyy..", ".yy.yy.", "y.....y"]
PIXEL_GHOST = [".ppppp.", "ppppppp", "pwwpwwp", "pkwpkwp", "ppppppp", "ppppppp", "p.p.p.p"]
PIXEL_PAD = ["..........", ".gggggggg.", "gggggggggg", "gwggggrgbg", "wwwggggggg", "gwgggygggg",
             "gggggggggg", ".gg....gg."]
PIXEL_BOLT = ["....yy", "...yy.", "..yy..", ".yyyy.", "...yy.", "..yy..", ".yy..."]
