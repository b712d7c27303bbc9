"""Scenes drawn for particular story pictures, keyed by resource name (the
file name without extension).

An entry is either a function (w, h, r, tod) -> (defs, body) drawn on the
canvas size of the picture's kind, or a tuple (w, h, function) that also
fixes the canvas size.  Pictures without an entry are composed from their
description (pictures.compose).
"""

import math

import people
import scenery as sc
from svg import (text, lin_grad, rad_grad, blur_filter, darken, lighten, mix, wrap,
                 FONT, FONT_SERIF, FONT_MONO)

HAND = 'font-style="italic"'


# ------------------------------------------------------------ small helpers

def shadow_filter(fid, dev=8):
    return blur_filter(fid, dev)


def table_wood(w, h, r, top="#8a5a3b", bottom="#5e3b26", k="tw"):
    d = lin_grad(k, [(0, top), (1, bottom)])
    b = '<rect width="%d" height="%d" fill="url(#%s)"/>' % (w, h, k)
    for i in range(12):
        y = h * i / 12.0 + r.uniform(-8, 8)
        b += ('<path d="M 0 %.1f C %.1f %.1f %.1f %.1f %d %.1f" fill="none" stroke="%s" stroke-opacity="0.3" '
              'stroke-width="%.1f"/>' % (y, w * 0.3, y + r.uniform(-14, 14), w * 0.7, y + r.uniform(-14, 14), w,
                                         y + r.uniform(-6, 6), darken(bottom, 0.3), r.uniform(1.5, 4)))
    return d, b


def full_figure(x, base, hgt, body, legs="#2b2b33", skin="#e0b48e", hair="#3a2a20", tablet=False,
                cap=None, arm_up=False):
    """A small standing person, seen from the front, about hgt tall."""
    hw = hgt * 0.15
    s = []
    s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="%s"/>'
             % (x - hw * 0.9, base - hgt * 0.42, hw * 0.8, hgt * 0.42, hw * 0.3, legs))
    s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="%s"/>'
             % (x + hw * 0.1, base - hgt * 0.42, hw * 0.8, hgt * 0.42, hw * 0.3, legs))
    s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="%s"/>'
             % (x - hw, base - hgt * 0.8, hw * 2, hgt * 0.45, hw * 0.6, body))
    s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>' % (x, base - hgt * 0.89, hgt * 0.1, skin))
    if cap:
        s.append('<path d="M %.1f %.1f a %.1f %.1f 0 0 1 %.1f 0 Z" fill="%s"/>'
                 % (x - hgt * 0.105, base - hgt * 0.9, hgt * 0.105, hgt * 0.09, hgt * 0.21, cap))
        s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>'
                 % (x - hgt * 0.12, base - hgt * 0.91, hgt * 0.24, hgt * 0.025, cap))
    elif hair:
        s.append('<path d="M %.1f %.1f a %.1f %.1f 0 0 1 %.1f 0 Z" fill="%s"/>'
                 % (x - hgt * 0.1, base - hgt * 0.9, hgt * 0.1, hgt * 0.1, hgt * 0.2, hair))
    if tablet:
        s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="2" fill="#9fe3ff"/>'
                 % (x - hw * 0.6, base - hgt * 0.66, hw * 1.2, hgt * 0.14))
        s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#9fe3ff" fill-opacity="0.25"/>'
                 % (x, base - hgt * 0.6, hgt * 0.18))
    if arm_up:
        s.append('<path d="M %.1f %.1f L %.1f %.1f" stroke="%s" stroke-width="%.1f" stroke-linecap="round"/>'
                 % (x + hw * 0.8, base - hgt * 0.72, x + hw * 1.8, base - hgt * 1.0, body, hw * 0.55))
    return "".join(s)


def drone(x, y, s, light="#ff4040"):
    b = ['<g transform="translate(%.1f %.1f) scale(%.2f)">' % (x, y, s)]
    b.append('<path d="M -40 -4 H 40" stroke="#1e1e26" stroke-width="5"/>')
    for dx in (-40, 40):
        b.append('<ellipse cx="%d" cy="-10" rx="22" ry="4" fill="#1e1e26" fill-opacity="0.6"/>' % dx)
        b.append('<path d="M %d -4 V -10" stroke="#1e1e26" stroke-width="4"/>' % dx)
    b.append('<rect x="-16" y="-8" width="32" height="16" rx="6" fill="#2a2a34"/>')
    b.append('<circle cx="0" cy="10" r="5" fill="#14141a"/>')
    b.append('<circle cx="12" cy="0" r="3" fill="%s"/>' % light)
    b.append('<circle cx="12" cy="0" r="10" fill="%s" fill-opacity="0.25"/>' % light)
    b.append('</g>')
    return "".join(b)


def wooden_house(x, base, wdt, lit=(), storeys=2, wall="#6b4a35", roof="#3b2a2a", window="#2a2436",
                 glow="#ffd27a", porch=True):
    """A small timber house standing on y = base, x is its centre."""
    fh = wdt * 0.36
    hh = fh * storeys
    x0 = x - wdt / 2
    s = ['<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>' % (x0, base - hh, wdt, hh, wall)]
    for k in range(1, int(hh / 9)):
        y = base - k * 9
        s.append('<path d="M %.1f %.1f H %.1f" stroke="%s" stroke-width="1.6" stroke-opacity="0.6"/>'
                 % (x0, y, x0 + wdt, darken(wall, 0.3)))
    s.append('<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="%s"/>'
             % (x0 - wdt * 0.08, base - hh + 2, x, base - hh - wdt * 0.42, x0 + wdt * 1.08, base - hh + 2, roof))
    s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>'
             % (x + wdt * 0.2, base - hh - wdt * 0.42, wdt * 0.09, wdt * 0.22, darken(roof, 0.2)))
    wins = []
    for st in range(storeys):
        cy = base - fh * (st + 0.55)
        for cx in ((x - wdt * 0.25, x + wdt * 0.25) if st else (x - wdt * 0.28,)):
            wins.append((cx, cy))
    wins.append((x, base - hh - wdt * 0.14))  # attic
    ww = wdt * 0.17
    for i, (cx, cy) in enumerate(wins):
        on = i in lit
        if on:
            s.append('<defs><radialGradient id="winglow"><stop offset="0" stop-color="%s" stop-opacity="0.5"/>'
                     '<stop offset="1" stop-color="%s" stop-opacity="0"/></radialGradient></defs>'
                     '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="url(#winglow)"/>' % (glow, glow, cx, cy, ww * 2.2))
        s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s" stroke="%s" stroke-width="3"/>'
                 % (cx - ww / 2, cy - ww * 0.65, ww, ww * 1.3, glow if on else window, lighten(wall, 0.35)))
        s.append('<path d="M %.1f %.1f V %.1f M %.1f %.1f H %.1f" stroke="%s" stroke-width="2"/>'
                 % (cx, cy - ww * 0.65, cy + ww * 0.65, cx - ww / 2, cy - ww * 0.1, cx + ww / 2, lighten(wall, 0.35)))
    if porch:
        px = x + wdt * 0.12
        s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>'
                 % (px, base - fh * 0.78, wdt * 0.22, fh * 0.78, darken(wall, 0.45)))
        s.append('<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="%s"/>'
                 % (px - wdt * 0.08, base - fh * 0.8, px + wdt * 0.11, base - fh * 1.02, px + wdt * 0.3, base - fh * 0.8,
                    roof))
        s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>'
                 % (px - wdt * 0.06, base - fh * 0.08, wdt * 0.34, fh * 0.08, lighten(wall, 0.1)))
    return "".join(s)


def bicycle(x, base, s, colour="#c0392b"):
    r = 26 * s
    a = (x - 40 * s, base - r)
    b_ = (x + 40 * s, base - r)
    out = ['<g fill="none" stroke="#1c1c22" stroke-width="%.1f">' % (4 * s)]
    out.append('<circle cx="%.1f" cy="%.1f" r="%.1f"/>' % (a[0], a[1], r))
    out.append('<circle cx="%.1f" cy="%.1f" r="%.1f"/>' % (b_[0], b_[1], r))
    out.append('</g>')
    out.append('<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f Z M %.1f %.1f L %.1f %.1f M %.1f %.1f L %.1f %.1f" '
               'fill="none" stroke="%s" stroke-width="%.1f" stroke-linejoin="round"/>'
               % (a[0], a[1], x - 5 * s, base - r - 34 * s, x + 28 * s, base - r - 34 * s, x, a[1],
                  x + 28 * s, base - r - 34 * s, b_[0], b_[1], x - 5 * s, base - r - 34 * s, x - 9 * s, base - r - 44 * s,
                  colour, 5 * s))
    out.append('<path d="M %.1f %.1f h %.1f M %.1f %.1f l %.1f %.1f h %.1f" stroke="#1c1c22" stroke-width="%.1f" '
               'stroke-linecap="round"/>' % (x - 18 * s, base - r - 45 * s, 18 * s, x + 28 * s, base - r - 34 * s,
                                             2 * s, -14 * s, 10 * s, 5 * s))
    return "".join(out)


def birch(x, base, hgt, crown, r):
    s = ['<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#e9e4da"/>' % (x - hgt * 0.02, base - hgt, hgt * 0.04, hgt)]
    for k in range(6):
        y = base - hgt * r.uniform(0.1, 0.95)
        s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#2b2b2b"/>' % (x - hgt * 0.02, y, hgt * 0.025, 3))
    for k in range(7):
        s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>'
                 % (x + r.uniform(-0.18, 0.18) * hgt, base - hgt * r.uniform(0.7, 1.05), hgt * r.uniform(0.1, 0.16),
                    r.choice(crown)))
    return "".join(s)


def campfire(x, base, s):
    d = rad_grad("cfg", [(0, "#ffcf6b", 0.8), (0.4, "#ff8a3c", 0.35), (1, "#ff8a3c", 0)])
    b = ['<circle cx="%.1f" cy="%.1f" r="%.1f" fill="url(#cfg)"/>' % (x, base - 20 * s, 130 * s)]
    b.append('<path d="M %.1f %.1f L %.1f %.1f M %.1f %.1f L %.1f %.1f" stroke="#4a2c1a" stroke-width="%.1f" '
             'stroke-linecap="round"/>' % (x - 30 * s, base, x + 26 * s, base - 10 * s, x + 30 * s, base, x - 26 * s,
                                           base - 10 * s, 9 * s))
    b.append('<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f Z" fill="#ff7b2e"/>'
             % (x - 22 * s, base - 6 * s, x - 28 * s, base - 30 * s, x - 4 * s, base - 40 * s, x, base - 66 * s,
                x + 8 * s, base - 40 * s, x + 30 * s, base - 30 * s, x + 22 * s, base - 6 * s))
    b.append('<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f Z" fill="#ffd15a"/>'
             % (x - 11 * s, base - 6 * s, x - 14 * s, base - 20 * s, x - 2 * s, base - 26 * s, x + 1 * s, base - 42 * s,
                x + 5 * s, base - 26 * s, x + 15 * s, base - 20 * s, x + 11 * s, base - 6 * s))
    return d, "".join(b)


def key_shape(x, y, s, colour="#c9a24a", rot=0):
    return ('<g transform="translate(%.1f %.1f) rotate(%d) scale(%.2f)">'
            '<circle cx="0" cy="0" r="14" fill="none" stroke="%s" stroke-width="7"/>'
            '<path d="M 0 14 V 70 M 0 52 h 12 M 0 62 h 9" stroke="%s" stroke-width="7" fill="none"/>'
            '</g>' % (x, y, rot, s, colour, colour))


def paper_creases(x, y, w, h, r, n=6, dark="#000000", light=0.5):
    s = []
    for _ in range(n):
        x1, y1 = x + r.uniform(0, w), y
        x2, y2 = x + r.uniform(0, w), y + h
        xm, ym = (x1 + x2) / 2 + r.uniform(-w * 0.2, w * 0.2), y + h * r.uniform(0.3, 0.7)
        s.append('<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="%s" fill-opacity="0.045"/>'
                 % (x1, y1, xm, ym, x2, y2, x2 + r.uniform(20, 60), y2, dark))
        s.append('<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f" fill="none" stroke="#ffffff" stroke-opacity="%.2f" '
                 'stroke-width="1.5"/>' % (x1, y1, xm, ym, x2, y2, light))
    return "".join(s)


# ------------------------------------------------------------ the scenes

def house(w, h, r, tod):
    d, b = sc.sky("h", w, h, [(0, "#27305c"), (0.35, "#7b4a78"), (0.55, "#e0755f"), (0.66, "#f9b16e")])
    dd, bb = sc.stars("h", r, w, h, 25, 0, 0.22)
    b += bb
    dd, bb = sc.moon("h", w * 0.78, h * 0.12, 34, "#fbe9d2", "#ffc9a0")
    d += dd
    b += bb
    base = h * 0.64
    for (bs, hmin, hmax, col, n) in ((base - 10, 260, 380, "#3b2b4a", 12), (base + 20, 340, 520, "#261d33", 9)):
        dd, bb = sc.forest("h", r, w, bs, hmin, hmax, col, n)
        b += bb
        b += '<rect y="%.1f" width="%d" height="%.1f" fill="%s"/>' % (bs - hmin * 0.12, w, h, col)
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="#2c2a24"/>' % (base, w, h - base)
    d += lin_grad("hg", [(0, "#4a3f2c"), (1, "#2a241b")])
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="url(#hg)"/>' % (base + 8, w, h - base)
    # birches in autumn leaves at both sides
    for (x, hg) in ((70, 420), (150, 330), (640, 450), (575, 300)):
        b += birch(x, base + 70, hg, ["#e8a23a", "#d9702e", "#f2c94c", "#b5532a"], r)
    # the house, its lit upstairs window near the middle of the screen
    b += wooden_house(w * 0.5, base + 60, 330, lit=(2,))
    # path to the gate
    b += ('<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %d L %.1f %d C %.1f %.1f %.1f %.1f %.1f %.1f Z" '
          'fill="#6b5b43"/>' % (w * 0.5 + 75, base + 62, w * 0.5 + 60, base + 200, w * 0.45, base + 300, w * 0.36, h,
                                w * 0.62, h, w * 0.6, base + 300, w * 0.6, base + 200, w * 0.5 + 115, base + 62))
    # fence with an open gate
    fy = base + 190
    for x in range(0, w + 1, 34):
        if w * 0.38 < x < w * 0.6:
            continue
        b += '<path d="M %d %.1f V %.1f l 8 -10 l 8 10 V %.1f Z" fill="#8a7457"/>' % (x, fy + 70, fy, fy + 70)
    b += '<rect x="0" y="%.1f" width="%.1f" height="8" fill="#6f5c44"/><rect x="%.1f" y="%.1f" width="%.1f" height="8" ' \
         'fill="#6f5c44"/>' % (fy + 20, w * 0.38, w * 0.6, fy + 20, w * 0.4)
    b += '<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="#9a8262" stroke="#6f5c44" stroke-width="4"/>' % (
        w * 0.38, fy + 4, w * 0.3, fy + 30, w * 0.3, fy + 100, w * 0.38, fy + 74)
    b += bicycle(w * 0.5 - 90, base + 64, 1.0)
    for _ in range(90):
        x, y = r.uniform(0, w), r.uniform(base + 60, h)
        b += '<ellipse cx="%.1f" cy="%.1f" rx="6" ry="3" fill="%s" transform="rotate(%d %.1f %.1f)"/>' % (
            x, y, r.choice(["#d9702e", "#e8a23a", "#b5532a", "#f2c94c"]), r.randint(0, 180), x, y)
    return d, b


def magnet(w, h, r, tod):
    d = lin_grad("fr", [(0, "#fbfcfc"), (1, "#dfe4e7")], 0, 0, 1, 1) + shadow_filter("ms", 6)
    b = '<rect width="%d" height="%d" fill="url(#fr)"/>' % (w, h)
    b += '<rect x="%.1f" y="%.1f" width="24" height="%.1f" rx="12" fill="#c9cfd3"/>' % (w * 0.92, h * 0.18, h * 0.5)
    b += '<path d="M 0 %.1f H %d" stroke="#c9cfd3" stroke-width="4"/>' % (h * 0.04, w)
    # the child's drawing
    b += '<g transform="rotate(-4 %.1f %.1f)">' % (w * 0.3, h * 0.5)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#000" fill-opacity="0.25" filter="url(#ms)"/>' % (
        w * 0.08 + 6, h * 0.16 + 8, w * 0.42, h * 0.66)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#fffdf6"/>' % (w * 0.08, h * 0.16, w * 0.42, h * 0.66)
    ox, oy = w * 0.08, h * 0.16
    b += '<circle cx="%.1f" cy="%.1f" r="34" fill="none" stroke="#f2b705" stroke-width="8"/>' % (ox + 320, oy + 80)
    for k in range(8):
        a = k * math.pi / 4
        b += '<path d="M %.1f %.1f L %.1f %.1f" stroke="#f2b705" stroke-width="6" stroke-linecap="round"/>' % (
            ox + 320 + 46 * math.cos(a), oy + 80 + 46 * math.sin(a), ox + 320 + 64 * math.cos(a), oy + 80 + 64 * math.sin(a))
    b += '<path d="M %.1f %.1f l 70 -60 l 70 60 V %.1f H %.1f Z" fill="none" stroke="#e0413a" stroke-width="7" ' \
         'stroke-linejoin="round"/>' % (ox + 60, oy + 250, oy + 370, ox + 60)
    b += '<rect x="%.1f" y="%.1f" width="34" height="50" fill="none" stroke="#3a86ff" stroke-width="6"/>' % (ox + 110, oy + 320)
    b += '<path d="M %.1f %.1f H %.1f" stroke="#3fa34d" stroke-width="10" stroke-linecap="round"/>' % (ox + 20, oy + 400, ox + 380)
    for fx, col in ((ox + 260, "#8a4fff"), (ox + 320, "#e0413a")):
        b += ('<circle cx="%.1f" cy="%.1f" r="13" fill="none" stroke="%s" stroke-width="6"/>'
              '<path d="M %.1f %.1f v 50 m -22 -34 h 44 m -22 34 l -16 30 m 16 -30 l 16 30" fill="none" stroke="%s" '
              'stroke-width="6" stroke-linecap="round"/>' % (fx, oy + 280, col, fx, oy + 293, col))
    b += '<circle cx="%.1f" cy="%.1f" r="16" fill="#e0413a"/>' % (ox + w * 0.21, oy + 10)
    b += '<circle cx="%.1f" cy="%.1f" r="6" fill="#ffffff" fill-opacity="0.5"/>' % (ox + w * 0.21 - 5, oy + 5)
    b += '</g>'
    # the ticket magnet
    tx, ty, tw, th = w * 0.55, h * 0.32, w * 0.33, h * 0.3
    b += '<g transform="rotate(6 %.1f %.1f)">' % (tx + tw / 2, ty + th / 2)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="14" fill="#000" fill-opacity="0.35" filter="url(#ms)"/>' % (
        tx + 6, ty + 10, tw, th)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="14" fill="#2f9e5b"/>' % (tx, ty, tw, th)
    for k in range(6):
        b += '<circle cx="%.1f" cy="%.1f" r="6" fill="#e9edef"/>' % (tx + tw * 0.72, ty + 14 + k * (th - 28) / 5.0)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="8" fill="none" stroke="#bff0d0" stroke-width="3"/>' % (
        tx + 10, ty + 10, tw - 20, th - 20)
    b += text(tx + tw * 0.36, ty + th * 0.3, "ЭЛЕКТРИЧКА", th * 0.09, fill="#dff7e8", weight="bold")
    b += text(tx + tw * 0.36, ty + th * 0.58, "Северная-2", th * 0.15, fill="#ffffff", weight="bold")
    b += text(tx + tw * 0.36, ty + th * 0.8, "в один конец", th * 0.085, fill="#dff7e8")
    # a tiny train on the stub
    sx, sy = tx + tw * 0.86, ty + th * 0.5
    b += '<rect x="%.1f" y="%.1f" width="30" height="22" rx="6" fill="#ffffff"/>' % (sx - 15, sy - 14)
    b += '<rect x="%.1f" y="%.1f" width="20" height="8" rx="2" fill="#2f9e5b"/>' % (sx - 10, sy - 10)
    b += '<path d="M %.1f %.1f l -6 10 M %.1f %.1f l 6 10" stroke="#ffffff" stroke-width="3"/>' % (sx - 8, sy + 8, sx + 8, sy + 8)
    b += '</g>'
    return d, b


def wardrobe(w, h, r, tod):
    d = (lin_grad("wb", [(0, "#5a3d2b"), (1, "#3f2a1e")]) + lin_grad("wi", [(0, "#3b2a20"), (1, "#2a1d15")])
         + rad_grad("wl", [(0, "#fff1c4", 0.35), (1, "#fff1c4", 0)]))
    b = '<rect width="%d" height="%d" fill="url(#wb)"/>' % (w, h)
    x0, y0, x1, y1 = w * 0.1, h * 0.06, w * 0.9, h * 0.94
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#wi)"/>' % (x0, y0, x1 - x0, y1 - y0)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#wl)"/>' % (x0, y0, x1 - x0, y1 - y0)
    # top shelf with one folded sweater left
    sy = y0 + h * 0.16
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="14" fill="#7a5238"/>' % (x0, sy, x1 - x0)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="10" fill="#6d7fa8"/>' % (w * 0.58, sy - 62, w * 0.24, 62)
    b += '<path d="M %.1f %.1f H %.1f M %.1f %.1f H %.1f" stroke="#5a6b94" stroke-width="4"/>' % (
        w * 0.58, sy - 40, w * 0.82, w * 0.58, sy - 20, w * 0.82)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#000" fill-opacity="0.2"/>' % (w * 0.16, sy - 48, w * 0.3, 48)
    # rail
    ry = sy + h * 0.07
    b += '<path d="M %.1f %.1f H %.1f" stroke="#c9ccd1" stroke-width="9" stroke-linecap="round"/>' % (x0 + 10, ry, x1 - 10)

    def hanger(x, cloth=None):
        s = ('<path d="M %.1f %.1f a 9 9 0 1 1 9 9 L %.1f %.1f L %.1f %.1f H %.1f Z" fill="none" stroke="#b9bdc3" '
             'stroke-width="4" stroke-linejoin="round"/>' % (x - 9, ry - 2, x, ry + 26, x + 56, ry + 56, x - 56))
        if cloth:
            s += ('<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="%s"/>'
                  % (x - 56, ry + 50, x - 72, ry + 120, x - 52, ry + 260, x + 52, ry + 260, x + 72, ry + 120, x + 56, ry + 50,
                     cloth))
            s += '<path d="M %.1f %.1f V %.1f" stroke="%s" stroke-width="3"/>' % (x, ry + 60, ry + 255, darken(cloth, 0.25))
        return s

    hangers = [(w * 0.2, "#b85450"), (w * 0.32, None), (w * 0.42, None), (w * 0.52, "#e8e0cf"), (w * 0.62, None),
               (w * 0.7, None), (w * 0.8, None)]
    for x, c in hangers:
        b += hanger(x, c)
    # floor: a pair of slippers and a clean patch in the dust where the backpack stood
    fy = y1 - h * 0.2
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#4a3426"/>' % (x0, fy, x1 - x0, y1 - fy)
    for _ in range(160):
        b += '<circle cx="%.1f" cy="%.1f" r="1.6" fill="#bca58a" fill-opacity="0.5"/>' % (r.uniform(x0, x1), r.uniform(fy, y1))
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="26" fill="#5a4131" stroke="#8b7158" ' \
         'stroke-width="3" stroke-dasharray="10 8"/>' % (w * 0.44, fy + h * 0.05, w * 0.3, h * 0.1)
    b += '<ellipse cx="%.1f" cy="%.1f" rx="%.1f" ry="%.1f" fill="#8a6f9e"/><ellipse cx="%.1f" cy="%.1f" rx="%.1f" ' \
         'ry="%.1f" fill="#8a6f9e"/>' % (w * 0.22, fy + h * 0.1, w * 0.06, h * 0.025, w * 0.33, fy + h * 0.11, w * 0.06,
                                         h * 0.025)
    # doors opened towards the viewer
    b += '<path d="M 0 0 L %.1f %.1f L %.1f %.1f L 0 %d Z" fill="#6b4a34"/>' % (x0, y0, x0, y1, h)
    b += '<path d="M %d 0 L %.1f %.1f L %.1f %.1f L %d %d Z" fill="#6b4a34"/>' % (w, x1, y0, x1, y1, w, h)
    b += '<rect x="%.1f" y="%.1f" width="10" height="60" rx="5" fill="#d4af37"/>' % (w * 0.05, h * 0.46)
    b += '<rect x="%.1f" y="%.1f" width="10" height="60" rx="5" fill="#d4af37"/>' % (w * 0.94, h * 0.46)
    return d, b


def photo_tema(w, h, r, tod):
    d = (lin_grad("bw", [(0, "#2e2a3a"), (1, "#1c1924")]) + rad_grad("bl", [(0, "#ffd9a0", 0.7), (1, "#ffd9a0", 0)])
         + shadow_filter("pf", 10))
    b = '<rect width="%d" height="%d" fill="url(#bw)"/>' % (w, h)
    b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="url(#bl)"/>' % (w * 0.14, h * 0.3, h * 0.6)
    # bedside table top
    ty = h * 0.78
    b += '<path d="M 0 %.1f H %d V %d H 0 Z" fill="#7a5238"/>' % (ty, w, h)
    b += '<path d="M 0 %.1f H %d" stroke="#9a6a48" stroke-width="6"/>' % (ty, w)
    # lamp
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="8" fill="#d9c3a0"/>' % (w * 0.07, ty - 30, w * 0.14, 30)
    b += '<rect x="%.1f" y="%.1f" width="12" height="%.1f" fill="#b9a07a"/>' % (w * 0.14 - 6, ty - 190, 160)
    b += '<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="#f6e3c0"/>' % (
        w * 0.04, ty - 180, w * 0.09, ty - 300, w * 0.19, ty - 300, w * 0.24, ty - 180)
    # alarm clock
    b += '<circle cx="%.1f" cy="%.1f" r="40" fill="#2ebfa5"/><circle cx="%.1f" cy="%.1f" r="31" fill="#fdfaf3"/>' % (
        w * 0.86, ty - 42, w * 0.86, ty - 42)
    b += '<path d="M %.1f %.1f v -20 M %.1f %.1f l 14 8" stroke="#323232" stroke-width="4" stroke-linecap="round"/>' % (
        w * 0.86, ty - 42, w * 0.86, ty - 42)
    # the framed photo
    fx, fy, fw, fh = w * 0.3, h * 0.12, w * 0.44, h * 0.66
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#000" fill-opacity="0.5" filter="url(#pf)"/>' % (
        fx + 12, fy + 16, fw, fh)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="6" fill="#8a5a3b"/>' % (fx, fy, fw, fh)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#f3ead8"/>' % (fx + 18, fy + 18, fw - 36, fh - 36)
    ix, iy, iw, ih = fx + 36, fy + 36, fw - 72, fh - 72
    d += '<clipPath id="ph"><rect x="%.1f" y="%.1f" width="%.1f" height="%.1f"/></clipPath>' % (ix, iy, iw, ih)
    d += lin_grad("ps", [(0, "#2b3357"), (0.7, "#a5676f"), (1, "#e59a6a")])
    inner = '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#ps)"/>' % (ix, iy, iw, ih)
    dd, bb = sc.forest("pf", r, iw, iy + ih * 0.62, ih * 0.35, ih * 0.55, "#20213a", 9)
    inner += '<g transform="translate(%.1f 0)">%s</g>' % (ix, bb)
    inner += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#2d2a28"/>' % (ix, iy + ih * 0.6, iw, ih * 0.4)
    dd, bb = campfire(ix + iw * 0.5, iy + ih * 0.95, 0.9)
    d += dd
    fig_s = ih * 0.13
    inner += people.place(dict(skin="#f0c7a5", hair="#b5562b", hair_style="long", clothes="#4d8a4a", outfit="tee",
                               mood="smile", extras=["blush"]), ix + iw * 0.26, iy + ih * 0.6, fig_s)
    inner += people.place(dict(skin="#e0b48e", hair="#2b211c", hair_style="curly", clothes="#6b7041", outfit="jacket",
                               mood="smile", extras=["stubble"]), ix + iw * 0.74, iy + ih * 0.58, fig_s)
    inner += bb
    inner += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#f3d9a8" fill-opacity="0.18"/>' % (ix, iy, iw, ih)
    b += '<g clip-path="url(#ph)">%s</g>' % inner
    b += '<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="#ffffff" fill-opacity="0.08"/>' % (
        ix, iy, ix + iw * 0.5, iy, ix, iy + ih * 0.6)
    return d, b


def login_note(w, h, r, tod):
    d = (lin_grad("kc", [(0, "#6e4630"), (1, "#4a2e1f")]) + shadow_filter("ns", 6)
         + rad_grad("kv", [(0.5, "#000", 0), (1, "#000", 0.55)], r=0.75))
    b = '<rect width="%d" height="%d" fill="url(#kc)"/>' % (w, h)
    for k in range(7):
        x = w * k / 7.0 + r.uniform(-10, 10)
        b += '<path d="M %.1f 0 C %.1f %.1f %.1f %.1f %.1f %d" fill="none" stroke="#3a2417" stroke-opacity="0.35" ' \
             'stroke-width="3"/>' % (x, x + 20, h * 0.3, x - 20, h * 0.7, x + 10, h)
    # hooks with keys, two rows
    keys = [("#c9a24a", 0), ("#b9bdc3", 8), ("#c9a24a", -6), ("#b9bdc3", 4), ("#d4af37", -10), ("#a7adb5", 6)]
    for row, y in enumerate((h * 0.14, h * 0.64)):
        for i in range(6):
            x = w * (0.1 + i * 0.16)
            if row == 0 and 1 < i < 4:
                continue
            b += '<path d="M %.1f %.1f q 0 16 10 16" fill="none" stroke="#d9d9d9" stroke-width="6" stroke-linecap="round"/>' % (x, y)
            col, rot = keys[(i + row * 3) % 6]
            if (i + row) % 4 != 3:
                b += key_shape(x + 10, y + 30, 1.3, col, rot)
                b += '<rect x="%.1f" y="%.1f" width="26" height="34" rx="6" fill="%s" transform="rotate(%d %.1f %.1f)"/>' % (
                    x - 4, y + 12, ("#e0413a", "#3a86ff", "#2ebfa5", "#f2b705")[(i + row) % 4], rot, x + 10, y + 30)
    # the sticky note
    nx, ny, nw, nh = w * 0.33, h * 0.16, w * 0.34, w * 0.3
    b += '<g transform="rotate(-2 %.1f %.1f)">' % (nx + nw / 2, ny + nh / 2)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#000" fill-opacity="0.4" filter="url(#ns)"/>' % (
        nx + 6, ny + 10, nw, nh)
    b += '<path d="M %.1f %.1f H %.1f V %.1f Q %.1f %.1f %.1f %.1f H %.1f Z" fill="#ffe066"/>' % (
        nx, ny, nx + nw, ny + nh - 30, nx + nw - 10, ny + nh - 5, nx + nw - 40, ny + nh, nx)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#f5d44f"/>' % (nx, ny, nw, nh * 0.16)
    b += text(nx + nw / 2, ny + nh * 0.58, "BbfnlnRetbu", nh * 0.16, fill="#1d3a8a", family=FONT_SERIF, extra=HAND)
    b += '<path d="M %.1f %.1f q %.1f 14 %.1f 0" fill="none" stroke="#1d3a8a" stroke-width="3" stroke-linecap="round"/>' % (
        nx + nw * 0.2, ny + nh * 0.72, nw * 0.3, nw * 0.6)
    b += '</g>'
    b += '<rect width="%d" height="%d" fill="url(#kv)"/>' % (w, h)
    return d, b


def receipt(w, h, r, tod):
    d, b = table_wood(w, h, r, "#3a3f4b", "#23262e", "rt")
    d += shadow_filter("rs", 9)
    px, py, pw, ph = w * 0.2, h * 0.06, w * 0.6, h * 0.88
    # a jagged outline for the torn, crumpled paper
    pts = []
    n = 14
    for i in range(n + 1):
        pts.append((px + pw * i / n, py + (0 if i % 2 else 10)))
    for i in range(1, 9):
        pts.append((px + pw + r.uniform(-8, 8), py + ph * i / 9))
    for i in range(n, -1, -1):
        pts.append((px + pw * i / n, py + ph - (0 if i % 2 else 10)))
    for i in range(8, 0, -1):
        pts.append((px + r.uniform(-8, 8), py + ph * i / 9))
    poly = "M " + " L ".join("%.1f %.1f" % p for p in pts) + " Z"
    b += '<g transform="rotate(3 %.1f %.1f)">' % (w / 2, h / 2)
    b += '<path d="%s" fill="#000" fill-opacity="0.5" filter="url(#rs)" transform="translate(8 12)"/>' % poly
    b += '<path d="%s" fill="#f7f5ee"/>' % poly
    b += paper_creases(px, py, pw, ph, r, 7)
    mono = FONT_MONO
    cx = px + pw / 2
    y = py + 70
    lines = [("МАК", 30, "bold", "middle"), ("Центральный вокзал", 24, "normal", "middle"),
             ("------------------------", 22, "normal", "middle"), (None, 0, "", "")]
    for s, size, wt, anc in lines:
        if s is None:
            break
        b += text(cx, y, s, size, fill="#3a3a3a", weight=wt, anchor=anc, family=mono)
        y += size * 1.6
    rows = [("Кофе чёрный", "2 x 120", "240"), ("Пирожок с яблоком", "2 x 85", "170")]
    left, right = px + 34, px + pw - 34
    for name, qty, total in rows:
        b += text(left, y, name, 22, fill="#3a3a3a", anchor="start", family=mono)
        y += 30
        b += text(left + 20, y, qty, 22, fill="#3a3a3a", anchor="start", family=mono)
        b += text(right, y, total, 22, fill="#3a3a3a", anchor="end", family=mono)
        y += 44
    b += text(cx, y, "------------------------", 22, fill="#3a3a3a", family=mono)
    y += 40
    b += text(left, y, "ИТОГО", 28, fill="#2a2a2a", weight="bold", anchor="start", family=mono)
    b += text(right, y, "410", 28, fill="#2a2a2a", weight="bold", anchor="end", family=mono)
    y += 60
    b += text(left, y, "Карта", 22, fill="#3a3a3a", anchor="start", family=mono)
    b += text(right, y, "****0519", 22, fill="#3a3a3a", anchor="end", family=mono)
    y += 56
    # the date is rubbed off by the fold; the time is still clear
    b += text(left, y, "Дата", 22, fill="#3a3a3a", anchor="start", family=mono)
    b += text(right - 110, y, "..", 22, fill="#9a9a9a", anchor="end", family=mono)
    b += '<rect x="%.1f" y="%.1f" width="120" height="28" rx="12" fill="#d8d4c8" fill-opacity="0.9"/>' % (right - 260, y - 22)
    b += text(right, y, "19:47", 24, fill="#2a2a2a", weight="bold", anchor="end", family=mono)
    y += 60
    b += text(cx, y, "СПАСИБО ЗА ПОКУПКУ!", 22, fill="#3a3a3a", family=mono)
    y += 50
    for k in range(26):
        bw = 3 + (k * 7) % 5
        b += '<rect x="%.1f" y="%.1f" width="%d" height="56" fill="#2a2a2a"/>' % (cx - 130 + k * 10, y, bw)
    b += '</g>'
    return d, b


def ticket(w, h, r, tod):
    d, b = table_wood(w, h, r, "#5a3a2a", "#3a241a", "ct")
    d += shadow_filter("ts", 9)
    tx, ty, tw, th = w * 0.08, h * 0.22, w * 0.84, h * 0.52
    stub = tx + tw * 0.74
    b += '<g transform="rotate(-4 %.1f %.1f)">' % (w / 2, h / 2)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="16" fill="#000" fill-opacity="0.5" filter="url(#ts)"/>' % (
        tx + 8, ty + 14, tw, th)
    d += ('<mask id="tm"><rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="16" fill="#fff"/>'
          '<circle cx="%.1f" cy="%.1f" r="18" fill="#000"/><circle cx="%.1f" cy="%.1f" r="18" fill="#000"/></mask>'
          % (tx, ty, tw, th, stub, ty, stub, ty + th))
    d += lin_grad("tk", [(0, "#b3262e"), (1, "#7a1420")], 0, 0, 1, 1)
    b += '<g mask="url(#tm)"><rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#tk)"/>' % (tx, ty, tw, th)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#f3e6c8"/>' % (stub, ty, tx + tw - stub, th)
    b += '</g>'
    b += '<path d="M %.1f %.1f V %.1f" stroke="#7a1420" stroke-width="4" stroke-dasharray="10 8"/>' % (stub, ty + 22, ty + th - 22)
    # film strip motif
    for k in range(12):
        b += '<rect x="%.1f" y="%.1f" width="22" height="14" rx="3" fill="#f3e6c8" fill-opacity="0.35"/>' % (
            tx + 24 + k * 44, ty + 18)
        b += '<rect x="%.1f" y="%.1f" width="22" height="14" rx="3" fill="#f3e6c8" fill-opacity="0.35"/>' % (
            tx + 24 + k * 44, ty + th - 32)
    mid = tx + (stub - tx) / 2
    b += text(mid, ty + th * 0.25, "КИНОТЕАТР «ОКТЯБРЬ»", th * 0.07, fill="#f3e6c8", weight="bold")
    b += text(mid, ty + th * 0.46, "«Тишина леса»", th * 0.13, fill="#ffffff", weight="bold", family=FONT_SERIF)
    b += text(mid, ty + th * 0.66, "Сеанс 21:00", th * 0.08, fill="#f3e6c8", weight="bold")
    b += text(mid, ty + th * 0.8, "Ряд 7    Место 12", th * 0.08, fill="#f3e6c8", weight="bold")
    sm = stub + (tx + tw - stub) / 2
    b += text(sm, ty + th * 0.22, "КОНТРОЛЬ", th * 0.055, fill="#7a1420", weight="bold")
    b += text(sm, ty + th * 0.45, "21:00", th * 0.09, fill="#7a1420", weight="bold")
    b += text(sm, ty + th * 0.62, "ряд 7", th * 0.06, fill="#7a1420")
    b += text(sm, ty + th * 0.74, "место 12", th * 0.06, fill="#7a1420")
    b += '</g>'
    return d, b


def desktop(w, h, r, tod):
    d = (lin_grad("dr", [(0, "#0c0d14"), (1, "#050508")])
         + rad_grad("dg", [(0, "#8fb3c9", 0.35), (1, "#8fb3c9", 0)]))
    b = '<rect width="%d" height="%d" fill="url(#dr)"/>' % (w, h)
    b += '<ellipse cx="%.1f" cy="%.1f" rx="%.1f" ry="%.1f" fill="url(#dg)"/>' % (w / 2, h * 0.46, w * 0.8, h * 0.42)
    sx, sy, sw, sh = w * 0.06, h * 0.26, w * 0.88, w * 0.88 * 0.64
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="18" fill="#1b1c22"/>' % (sx - 22, sy - 22, sw + 44, sh + 44)
    b += '<circle cx="%.1f" cy="%.1f" r="4" fill="#3a3b44"/>' % (w / 2, sy - 11)
    # misty forest wallpaper
    d += ('<clipPath id="ds"><rect x="%.1f" y="%.1f" width="%.1f" height="%.1f"/></clipPath>' % (sx, sy, sw, sh)
          + lin_grad("dm", [(0, "#c4d3d6"), (1, "#8aa3a8")]))
    inner = '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#dm)"/>' % (sx, sy, sw, sh)
    for (base, hmin, hmax, col, n, haze) in ((0.62, 0.3, 0.45, "#7f979c", 12, 0.5), (0.78, 0.38, 0.55, "#5c767c", 10, 0.35),
                                             (0.98, 0.5, 0.7, "#3c5559", 8, 0.0)):
        dd, bb = sc.forest("dm", r, sw, sy + sh * base, sh * hmin, sh * hmax, col, n)
        inner += '<g transform="translate(%.1f 0)">%s</g>' % (sx, bb)
        inner += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#dfe8e9" fill-opacity="%.2f"/>' % (
            sx, sy + sh * (base - 0.2), sw, sh * 0.25, haze)
    # task bar and the single folder
    inner += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#111318" fill-opacity="0.75"/>' % (
        sx, sy + sh - 34, sw, 34)
    inner += '<rect x="%.1f" y="%.1f" width="22" height="22" rx="5" fill="#2ebfa5"/>' % (sx + 10, sy + sh - 28)
    inner += text(sx + sw - 16, sy + sh - 11, "02:14", 16, fill="#e8e8e8", anchor="end")
    fx, fy = sx + 44, sy + 40
    inner += ('<g transform="translate(%.1f %.1f) scale(1.35)">'
              '<path d="M 0 0 h 30 l 10 10 h 44 v 54 h -84 Z" fill="#e8b84a"/>'
              '<rect x="0" y="18" width="84" height="46" rx="4" fill="#f5cd5f"/>'
              '<rect x="20" y="72" width="44" height="30" rx="6" fill="#2a5f8f" fill-opacity="0.6"/></g>' % (fx, fy))
    inner += text(fx + 57, fy + 130, "Т", 30, fill="#ffffff", weight="bold")
    b += '<g clip-path="url(#ds)">%s</g>' % inner
    # keyboard deck
    ky = sy + sh + 22
    b += '<path d="M %.1f %.1f H %.1f L %.1f %.1f H %.1f Z" fill="#2a2b33"/>' % (
        sx - 22, ky, sx + sw + 22, sx + sw + 70, ky + h * 0.2, sx - 70)
    for row in range(4):
        for k in range(12):
            kx = sx + 10 + k * (sw - 20) / 12.0 - row * 6
            b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="4" fill="#1b1c22"/>' % (
                kx, ky + 18 + row * 40, (sw - 20) / 12.0 - 8 + row, 30)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="10" fill="#1f2027"/>' % (
        w / 2 - 110, ky + h * 0.2 - 80, 220, 60)
    return d, b


LETTER_TEXT = ("Ника. Я жив. Не ищи меня в сети — меня в ней нет. Здесь нет номеров, только имена. "
               "Здесь растут яблони, и никто ничего не считает. Если когда-нибудь решишься — "
               "иди по садовой дорожке при луне.")


def letter(w, h, r, tod):
    d = lin_grad("sc", [(0, "#ececec"), (1, "#dcdcdc")])
    b = '<rect width="%d" height="%d" fill="url(#sc)"/>' % (w, h)
    px, py, pw, ph = w * 0.07, h * 0.05, w * 0.86, h * 0.9
    b += '<g transform="rotate(-1.2 %.1f %.1f)">' % (w / 2, h / 2)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#c8c8c8"/>' % (px + 5, py + 6, pw, ph)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#fcfbf6"/>' % (px, py, pw, ph)
    step = ph / 20.0
    for k in range(2, 20):
        b += '<path d="M %.1f %.1f H %.1f" stroke="#a9c6e2" stroke-width="1.6"/>' % (px, py + k * step, px + pw)
    b += '<path d="M %.1f %.1f V %.1f" stroke="#e8a0a0" stroke-width="2"/>' % (px + pw * 0.1, py, py + ph)
    b += paper_creases(px, py, pw, ph, r, 5)
    size = step * 0.62
    lines = wrap(LETTER_TEXT, int(pw * 0.78 / (size * 0.6)))
    y = py + 3 * step - 8
    for i, ln in enumerate(lines[:15]):
        b += text(px + pw * 0.13 + (i % 3) * 2, y + i * step, ln, size, fill="#203f9a", anchor="start",
                  family=FONT_SERIF, extra=HAND)
    # the signature: a T with a curl
    sx, sy = px + pw * 0.7, y + (len(lines) + 1) * step
    b += ('<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f '
          'C %.1f %.1f %.1f %.1f %.1f %.1f" fill="none" stroke="#203f9a" stroke-width="4" stroke-linecap="round"/>'
          % (sx - 40, sy - 30, sx - 10, sy - 44, sx + 30, sy - 36, sx + 60, sy - 44,
             sx + 10, sy - 38, sx + 4, sy - 10, sx - 2, sy + 20, sx - 20, sy + 26,
             sx - 36, sy + 30, sx - 34, sy + 10, sx - 14, sy + 12))
    b += '</g>'
    return d, b


def garden(w, h, r, tod):
    d, b = sc.sky("gd", w, h, [(0, "#0b0e2b"), (0.5, "#23296a"), (0.62, "#3a3f86")])
    dd, bb = sc.stars("gd", r, w, h, 80, 0, 0.45, "#e6e9ff")
    b += bb
    dd, bb = sc.moon("gd", w * 0.5, h * 0.27, w * 0.3, "#f3f1e6", "#b9c2ff", crescent=False)
    d += dd
    b += bb
    b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#dcd9c8" fill-opacity="0.5"/>' % (w * 0.42, h * 0.24, w * 0.06)
    b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#dcd9c8" fill-opacity="0.4"/>' % (w * 0.6, h * 0.31, w * 0.04)
    hz = h * 0.56
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="#171a44"/>' % (hz, w, h - hz)
    for k in range(11):
        x = w * k / 10.0
        b += sc.apple_tree(x, hz + 24, 84, "#0b0d24", "#131842", rim="#3f4a8f")
    # small houses glowing between the trees
    for (x, s_) in ((w * 0.16, 96), (w * 0.84, 88), (w * 0.3, 64), (w * 0.7, 60)):
        b += wooden_house(x, hz + 46, s_, lit=(0, 1, 2), storeys=1, wall="#2c2440", roof="#1a1530", porch=False)
    # the gate at the end of the path, the campfire beside it
    gx, gy = w * 0.5, h * 0.6
    b += '<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %d L %.1f %d C %.1f %.1f %.1f %.1f %.1f %.1f Z" fill="#9aa0d0" ' \
         'fill-opacity="0.75"/>' % (gx - 26, gy + 36, gx - 40, gy + 200, gx - 120, h * 0.8, gx - 200, h, gx + 200, h,
                                    gx + 120, h * 0.8, gx + 40, gy + 200, gx + 26, gy + 36)
    for k in range(9):
        t = (k + 0.5) / 9.0
        y = gy + 40 + (h - gy - 40) * t * t
        b += '<ellipse cx="%.1f" cy="%.1f" rx="%.1f" ry="%.1f" fill="#e6e8fb" fill-opacity="0.4"/>' % (
            gx + math.sin(k) * 14 * t, y, 8 + 40 * t, 3 + 10 * t)
    b += '<path d="M %.1f %.1f V %.1f M %.1f %.1f V %.1f" stroke="#3b2c22" stroke-width="10"/>' % (
        gx - 46, gy + 40, gy - 50, gx + 46, gy + 40, gy - 50)
    b += '<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="#6b5440" stroke="#3b2c22" stroke-width="4"/>' % (
        gx - 42, gy - 40, gx - 4, gy - 44, gx - 4, gy + 34, gx - 42, gy + 34)
    b += '<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="#6b5440" stroke="#3b2c22" stroke-width="4"/>' % (
        gx + 4, gy - 44, gx + 52, gy - 50, gx + 52, gy + 40, gx + 4, gy + 34)
    for x in (gx - 23, gx + 28):
        b += '<path d="M %.1f %.1f V %.1f" stroke="#4b3a2c" stroke-width="3"/>' % (x, gy - 40, gy + 34)
    for x in list(range(0, int(gx - 60), 30)) + list(range(int(gx + 66), w, 30)):
        b += '<path d="M %d %.1f V %.1f l 6 -8 l 6 8 V %.1f Z" fill="#3e3148"/>' % (x, gy + 40, gy - 16, gy + 40)
    b += '<path d="M 0 %.1f H %.1f M %.1f %.1f H %d" stroke="#3e3148" stroke-width="6"/>' % (
        gy + 4, gx - 48, gx + 54, gy + 4, w)
    dd, bb = campfire(gx + 120, gy + 70, 0.9)
    d += dd
    b += bb
    for k, x in enumerate((gx + 80, gx + 170)):
        b += full_figure(x, gy + 74, 78, ("#3d4a6b", "#5a3d2b")[k], legs="#1c1f33", skin="#c98f6a",
                         hair=("#2b211c", "#b5562b")[k])
    # near trees frame the view
    for side in (-1, 1):
        for k in range(3):
            t = (k + 1) / 3.0
            y = hz + (h - hz) * (0.3 + 0.68 * t * t)
            x = w * 0.5 + side * (w * 0.34 + w * 0.22 * t)
            b += sc.apple_tree(x, y, 150 + 260 * t * t, "#070818", mix("#10143a", "#080a22", t), fruit="#c7ccf0", r=r,
                               rim="#4b5598")
    return d, b


def news_raid(w, h, r, tod):
    d, b = sc.sky("nr", w, h, [(0, "#6d7fb8"), (0.5, "#f0a3a0"), (0.75, "#ffd1a0")])
    dd, bb = sc.sun("nr", w * 0.72, h * 0.62, 40, "#ffb36b")
    d += dd
    b += bb
    hz = h * 0.66
    dd, bb = sc.hills("nr", w, h, hz, 30, "#a98aa6", phase=0.6, waves=2)
    b += bb
    for k in range(12):
        b += sc.apple_tree(w * k / 11.0 + r.uniform(-20, 20), hz + 10, r.uniform(90, 130), "#4a3a48", "#6f5f7a",
                           fruit="#e0735f", r=r, rim="#9d8aa8")
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="#7a6a6e"/>' % (hz + 8, w, h - hz)
    b += wooden_house(w * 0.16, hz + 60, 130, lit=(), storeys=1, wall="#8a6a52", roof="#4a3433")
    b += wooden_house(w * 0.4, hz + 50, 110, lit=(), storeys=1, wall="#7d5f4b", roof="#4a3433")
    # residents in plain clothes, officers in dark uniforms with tablets
    base = h * 0.97
    plain = ["#b07a5a", "#7c9a7a", "#c9b48a", "#8a8fb0", "#a86a6a"]
    for k in range(7):
        x = w * 0.08 + k * 52
        b += full_figure(x, base - (k % 2) * 8, 120, plain[k % 5], legs="#4a4a55",
                         skin=("#e0b48e", "#c98f6a", "#f0c7a5")[k % 3], hair=("#2b211c", "#8a5a32", "#c9c9c9")[k % 3])
    for k in range(4):
        x = w * 0.6 + k * 78
        b += full_figure(x, base, 140, "#1c2233", legs="#12151f", skin="#d7a77f", cap="#0f1320", tablet=True)
    for (x, y, s_) in ((w * 0.3, h * 0.2, 1.5), (w * 0.55, h * 0.12, 1.1), (w * 0.84, h * 0.26, 1.7), (w * 0.1, h * 0.36, 0.9)):
        b += drone(x, y, s_, "#ff4040" if x < w * 0.5 else "#4da3ff")
    return d, b


def envelope(w, h, r, tod):
    d = lin_grad("oc", [(0, "#e9e2cf"), (1, "#d6ccb2")]) + shadow_filter("es", 9)
    b = '<rect width="%d" height="%d" fill="url(#oc)"/>' % (w, h)
    # checked oilcloth
    for i in range(0, w + 60, 60):
        b += '<rect x="%d" y="0" width="30" height="%d" fill="#7ab0a0" fill-opacity="0.22"/>' % (i, h)
    for j in range(0, h + 60, 60):
        b += '<rect x="0" y="%d" width="%d" height="30" fill="#7ab0a0" fill-opacity="0.22"/>' % (j, w)
    # bowl of soup, seen from above
    bx, by = w * 0.76, h * 0.34
    b += '<circle cx="%.1f" cy="%.1f" r="150" fill="#000" fill-opacity="0.3" filter="url(#es)"/>' % (bx + 8, by + 14)
    b += '<circle cx="%.1f" cy="%.1f" r="150" fill="#fbfaf6"/>' % (bx, by)
    b += '<circle cx="%.1f" cy="%.1f" r="150" fill="none" stroke="#2e6db4" stroke-width="8"/>' % (bx, by)
    b += '<circle cx="%.1f" cy="%.1f" r="112" fill="#c0392b"/>' % (bx, by)
    b += '<circle cx="%.1f" cy="%.1f" r="112" fill="none" stroke="#9e2e22" stroke-width="6"/>' % (bx, by)
    for _ in range(14):
        b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#f0b45a" fill-opacity="0.75"/>' % (
            bx + r.uniform(-80, 80), by + r.uniform(-80, 80), r.uniform(5, 12))
    b += '<ellipse cx="%.1f" cy="%.1f" rx="34" ry="22" fill="#fdfdf8"/>' % (bx - 20, by + 10)
    for _ in range(6):
        b += '<path d="M %.1f %.1f q 6 -6 12 0" fill="none" stroke="#3f8f3f" stroke-width="4"/>' % (
            bx + r.uniform(-70, 60), by + r.uniform(-70, 60))
    b += '<g transform="rotate(-30 %.1f %.1f)"><rect x="%.1f" y="%.1f" width="200" height="18" rx="9" fill="#c9cdd2"/>' \
         '<ellipse cx="%.1f" cy="%.1f" rx="36" ry="26" fill="#c9cdd2"/></g>' % (bx, by, bx + 60, by - 9, bx + 60, by)
    # the envelope
    ex, ey, ew, eh = w * 0.08, h * 0.38, w * 0.56, h * 0.5
    b += '<g transform="rotate(-5 %.1f %.1f)">' % (ex + ew / 2, ey + eh / 2)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#000" fill-opacity="0.35" filter="url(#es)"/>' % (
        ex + 8, ey + 12, ew, eh)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#f7f1e1"/>' % (ex, ey, ew, eh)
    b += '<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f" fill="none" stroke="#d8cdb2" stroke-width="3"/>' % (
        ex, ey, ex + ew / 2, ey + eh * 0.45, ex + ew, ey)
    b += '<path d="M %.1f %.1f L %.1f %.1f M %.1f %.1f L %.1f %.1f" stroke="#e4dac2" stroke-width="2"/>' % (
        ex, ey + eh, ex + ew * 0.38, ey + eh * 0.55, ex + ew, ey + eh, ex + ew * 0.62, ey + eh * 0.55)
    b += text(ex + ew * 0.5, ey + eh * 0.62, "Лизе.", eh * 0.13, fill="#1c2f6e", family=FONT_SERIF, extra=HAND)
    b += text(ex + ew * 0.5, ey + eh * 0.8, "Когда перестанешь злиться", eh * 0.085, fill="#1c2f6e", family=FONT_SERIF,
              extra=HAND)
    b += '</g>'
    return d, b


def sitting_cat(x, y, s):
    """A ginger cat sitting and looking at the viewer, about 180 x 260 at s = 1."""
    g, dk, lt = "#e8893a", "#b85f1f", "#f7c184"
    b = ['<g transform="translate(%.1f %.1f) scale(%.2f)">' % (x, y, s)]
    b.append('<path d="M 60 110 C 130 120 130 40 100 20" fill="none" stroke="%s" stroke-width="22" stroke-linecap="round"/>' % g)
    b.append('<path d="M -70 120 C -80 40 -50 -40 0 -40 C 50 -40 80 40 70 120 Z" fill="%s"/>' % g)
    b.append('<path d="M -28 120 C -30 60 -20 10 0 10 C 20 10 30 60 28 120 Z" fill="%s"/>' % lt)
    for k in range(3):
        b.append('<path d="M -66 %d q 18 6 24 20 M 66 %d q -18 6 -24 20" fill="none" stroke="%s" stroke-width="8" '
                 'stroke-linecap="round"/>' % (20 + k * 30, 20 + k * 30, dk))
    b.append('<path d="M -62 -110 L -52 -170 L -14 -130 Z M 62 -110 L 52 -170 L 14 -130 Z" fill="%s"/>' % g)
    b.append('<path d="M -52 -150 L -30 -128 M 52 -150 L 30 -128" stroke="#f4a6a0" stroke-width="8"/>')
    b.append('<ellipse cx="0" cy="-95" rx="72" ry="62" fill="%s"/>' % g)
    b.append('<path d="M -20 -150 q 20 16 40 0 M -10 -140 v 18 M 10 -140 v 18" fill="none" stroke="%s" stroke-width="7" '
             'stroke-linecap="round"/>' % dk)
    for sx in (-1, 1):
        b.append('<ellipse cx="%d" cy="-100" rx="15" ry="12" fill="#b9e36b"/>' % (sx * 28))
        b.append('<ellipse cx="%d" cy="-100" rx="4" ry="11" fill="#1c1c1c"/>' % (sx * 28))
        b.append('<circle cx="%d" cy="-104" r="3" fill="#ffffff"/>' % (sx * 28 + 4))
    b.append('<path d="M -9 -78 h 18 l -9 10 Z" fill="#e26d6d"/>')
    b.append('<path d="M 0 -68 q -10 12 -20 6 M 0 -68 q 10 12 20 6" fill="none" stroke="#5a2e10" stroke-width="3"/>')
    b.append('<path d="M -40 -76 h -50 M -40 -68 l -46 10 M 40 -76 h 50 M 40 -68 l 46 10" stroke="%s" stroke-width="3"/>' % lt)
    b.append('<ellipse cx="-30" cy="120" rx="26" ry="12" fill="%s"/><ellipse cx="30" cy="120" rx="26" ry="12" fill="%s"/>'
             % (lt, lt))
    b.append('</g>')
    return "".join(b)


def hug(x, base, s):
    """A woman with a big backpack hugging a tall bearded man, seen from the side."""
    b = ['<g transform="translate(%.1f %.1f) scale(%.2f)">' % (x, base, s)]
    # the man (taller, green jacket)
    b.append('<rect x="14" y="-190" width="46" height="110" rx="18" fill="#3f5a3a"/>')
    b.append('<rect x="18" y="-90" width="16" height="90" fill="#23252e"/><rect x="40" y="-90" width="16" height="90" '
             'fill="#23252e"/>')
    b.append('<circle cx="38" cy="-212" r="22" fill="#d7a77f"/>')
    b.append('<path d="M 16 -212 C 18 -236 58 -240 60 -212 Z" fill="#2b211c"/>')
    b.append('<path d="M 18 -206 C 18 -180 58 -180 58 -206 C 50 -196 26 -196 18 -206 Z" fill="#2b211c"/>')
    # the woman (backpack on her back, arms around him)
    b.append('<rect x="-40" y="-150" width="50" height="150" rx="18" fill="#2b4d57"/>')
    b.append('<rect x="-78" y="-176" width="46" height="128" rx="16" fill="#6b5a3a"/>')
    b.append('<rect x="-74" y="-190" width="38" height="20" rx="8" fill="#4f4230"/>')
    b.append('<circle cx="-10" cy="-168" r="20" fill="#f0c7a5"/>')
    b.append('<path d="M -30 -170 C -30 -194 8 -196 10 -174 C 0 -180 -20 -178 -30 -170 Z" fill="#b5562b"/>')
    b.append('<circle cx="-22" cy="-190" r="11" fill="#b5562b"/>')
    b.append('<path d="M -2 -130 C 20 -140 40 -140 52 -124" fill="none" stroke="#2b4d57" stroke-width="14" '
             'stroke-linecap="round"/>')
    b.append('</g>')
    return "".join(b)


def street_night(w, h, r, tod):
    d = (lin_grad("sn", [(0, "#05070f"), (1, "#141a2e")]) + blur_filter("far", 7)
         + rad_grad("lamp", [(0, "#ffe3a0", 0.85), (0.3, "#ffcf7a", 0.35), (1, "#ffcf7a", 0)])
         + rad_grad("nv", [(0.5, "#000", 0), (1, "#000", 0.65)], r=0.75))
    b = '<rect width="%d" height="%d" fill="url(#sn)"/>' % (w, h)
    far = []
    far.append('<rect y="%.1f" width="%d" height="%.1f" fill="#1d2233"/>' % (h * 0.62, w, h))
    dd, bb = sc.forest("sn", r, w, h * 0.6, 160, 260, "#0b0e1a", 10)
    far.append(bb)
    lx, ly = w * 0.58, h * 0.22
    far.append('<path d="M %.1f %.1f V %.1f q 0 -20 -24 -20" fill="none" stroke="#2a2c36" stroke-width="8"/>' % (
        lx + 24, h * 0.72, ly + 20))
    far.append('<circle cx="%.1f" cy="%.1f" r="230" fill="url(#lamp)"/>' % (lx, ly + 6))
    far.append('<ellipse cx="%.1f" cy="%.1f" rx="260" ry="40" fill="#ffcf7a" fill-opacity="0.18"/>' % (lx, h * 0.72))
    # fence and gate
    for x in range(0, w, 26):
        if w * 0.36 < x < w * 0.46:
            continue
        far.append('<rect x="%d" y="%.1f" width="16" height="%.1f" fill="#4a3c30"/>' % (x, h * 0.55, h * 0.17))
    far.append('<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="#6b5440"/>' % (
        w * 0.36, h * 0.55, w * 0.3, h * 0.6, w * 0.3, h * 0.76, w * 0.36, h * 0.72))
    far.append(hug(w * 0.52, h * 0.75, 0.95))
    b += '<g filter="url(#far)">%s</g>' % "".join(far)
    # the balcony railing and the cat, in focus
    b += '<rect x="0" y="%.1f" width="%d" height="24" fill="#3a3d47"/>' % (h * 0.8, w)
    b += '<rect x="0" y="%.1f" width="%d" height="6" fill="#5a5e6b"/>' % (h * 0.8, w)
    for x in range(10, w, 70):
        b += '<rect x="%d" y="%.1f" width="12" height="%.1f" fill="#2e3139"/>' % (x, h * 0.8 + 24, h * 0.2)
    b += sitting_cat(w * 0.2, h * 0.8 - 122 * 0.9, 0.9)
    b += '<rect width="%d" height="%d" fill="url(#nv)"/>' % (w, h)
    return d, b


def zero_chart(w, h, r, tod):
    d = lin_grad("zc", [(0, "#1b1d24"), (1, "#0f1014")])
    b = '<rect width="%d" height="%d" fill="url(#zc)"/>' % (w, h)
    x0, y0, x1, y1 = w * 0.1, h * 0.18, w * 0.93, h * 0.8
    chalk = "#e8e6df"

    def wobbly(xa, ya, xb, yb, col, wd):
        mx, my = (xa + xb) / 2 + r.uniform(-3, 3), (ya + yb) / 2 + r.uniform(-3, 3)
        return ('<path d="M %.1f %.1f Q %.1f %.1f %.1f %.1f" fill="none" stroke="%s" stroke-width="%.1f" '
                'stroke-linecap="round"/>' % (xa, ya, mx, my, xb, yb, col, wd))
    b += wobbly(x0, y0 - 20, x0, y1, chalk, 4) + wobbly(x0, y1, x1, y1, chalk, 4)
    b += '<path d="M %.1f %.1f l -10 18 M %.1f %.1f l 10 18" stroke="%s" stroke-width="4" stroke-linecap="round"/>' % (
        x0, y0 - 20, x0, y0 - 20, chalk)
    years = list(range(2017, 2025))
    n = len(years)
    slot = (x1 - x0) / n
    for i, yr in enumerate(years):
        hgt = (y1 - y0) * (0.1 + 0.85 * ((i + 1) / n) ** 1.4) * r.uniform(0.93, 1.0)
        bx = x0 + slot * i + slot * 0.2
        b += ('<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="#b22222" fill-opacity="0.85" '
              'stroke="#e04848" stroke-width="3" stroke-linejoin="round"/>'
              % (bx + r.uniform(-2, 2), y1, bx + r.uniform(-3, 3), y1 - hgt, bx + slot * 0.6 + r.uniform(-3, 3),
                 y1 - hgt + r.uniform(-4, 4), bx + slot * 0.6, y1))
        for k in range(int(hgt / 14)):
            yy = y1 - 8 - k * 14
            b += '<path d="M %.1f %.1f l %.1f -10" stroke="#7a1414" stroke-width="2" stroke-opacity="0.6"/>' % (
                bx + 4, yy, slot * 0.5)
        b += text(bx + slot * 0.3, y1 + 34, str(yr), 22, fill=chalk, family=FONT_MONO)
    # the official line, flat at zero
    b += '<path d="M %.1f %.1f H %.1f" stroke="#9a9a9a" stroke-width="6" stroke-dasharray="18 10"/>' % (x0, y1 - 4, x1)
    b += text(x0 - 16, y1 + 8, "0", 24, fill=chalk, anchor="end", family=FONT_MONO)
    b += text(w / 2, h * 0.1, "СКОЛЬКО ЛЮДЕЙ ИСЧЕЗЛО ИЗ СЕТИ", 34, fill=chalk, weight="bold")
    # legend
    b += '<rect x="%.1f" y="%.1f" width="26" height="26" fill="#b22222" stroke="#e04848" stroke-width="3"/>' % (x0 + 30, y0 + 6)
    b += text(x0 + 68, y0 + 28, "пропали фактически", 26, fill="#ff8a8a", anchor="start", family=FONT_SERIF, extra=HAND)
    b += '<path d="M %.1f %.1f h 26" stroke="#9a9a9a" stroke-width="6"/>' % (x0 + 30, y0 + 60)
    b += text(x0 + 68, y0 + 70, "пропали официально", 26, fill="#c8c8c8", anchor="start", family=FONT_SERIF, extra=HAND)
    b += '<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f" fill="none" stroke="#c8c8c8" stroke-width="3" ' \
         'stroke-dasharray="6 6"/>' % (x0 + 300, y0 + 64, x0 + 380, y0 + 90, x0 + 300, y1 - 60, x0 + 360, y1 - 14)
    return d, b


def pencil_map(w, h, r, tod):
    d = lin_grad("pm", [(0, "#f8f8f2"), (1, "#eeeee4")])
    b = '<rect width="%d" height="%d" fill="url(#pm)"/>' % (w, h)
    for x in range(0, w, 32):
        b += '<path d="M %d 0 V %d" stroke="#a9c6e2" stroke-width="1.2" stroke-opacity="0.7"/>' % (x, h)
    for y in range(0, h, 32):
        b += '<path d="M 0 %d H %d" stroke="#a9c6e2" stroke-width="1.2" stroke-opacity="0.7"/>' % (y, w)
    pen = "#4a4a4a"

    def stroke(path, wd=3.0):
        return ('<path d="%s" fill="none" stroke="%s" stroke-width="%.1f" stroke-linecap="round" stroke-linejoin="round" '
                'stroke-opacity="0.85"/>' % (path, pen, wd))
    # railway with sleepers
    b += stroke("M -10 %.1f C %.1f %.1f %.1f %.1f %d %.1f" % (h * 0.82, w * 0.3, h * 0.78, w * 0.6, h * 0.86, w + 10, h * 0.8))
    b += stroke("M -10 %.1f C %.1f %.1f %.1f %.1f %d %.1f" % (h * 0.86, w * 0.3, h * 0.82, w * 0.6, h * 0.9, w + 10, h * 0.84))
    for k in range(26):
        x = k * w / 25.0
        yy = h * 0.84 + 0.02 * h * math.sin(k / 4.0)
        b += stroke("M %.1f %.1f l 4 %.1f" % (x, yy - 22, 40), 2.2)
    # station
    sx, sy = w * 0.12, h * 0.66
    b += stroke("M %.1f %.1f h 130 v 60 h -130 Z M %.1f %.1f l 65 -36 l 65 36" % (sx, sy, sx, sy))
    b += text(sx + 65, sy + 100, "«Северная-2»", 28, fill=pen, family=FONT_SERIF, extra=HAND)
    # forest: little pencil trees on both sides of a clearing
    for _ in range(38):
        x, y = r.uniform(w * 0.3, w * 0.95), r.uniform(h * 0.08, h * 0.7)
        if abs(y - (h * 0.62 - (x - w * 0.3) * 0.55)) < 60 or (x > w * 0.62 and y < h * 0.42):
            continue
        b += stroke("M %.1f %.1f l 12 -30 l 12 30 Z M %.1f %.1f v 10" % (x - 12, y, x, y), 2.2)
    # dotted path through the clearing
    b += ('<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f" fill="none" stroke="%s" stroke-width="4" '
          'stroke-dasharray="4 14" stroke-linecap="round"/>' % (sx + 130, sy + 20, w * 0.45, h * 0.6, w * 0.55, h * 0.4,
                                                               w * 0.7, h * 0.32, pen))
    # orchard with a crescent moon above
    for k in range(6):
        ox, oy = w * 0.72 + (k % 3) * 54, h * 0.2 + (k // 3) * 54
        b += stroke("M %.1f %.1f a 18 18 0 1 1 0.1 0 M %.1f %.1f v 16" % (ox, oy, ox, oy + 18), 2.4)
    b += stroke("M %.1f %.1f a 34 34 0 1 0 42 44 a 26 26 0 1 1 -42 -44 Z" % (w * 0.8, h * 0.02 + 20), 3)
    # the gate and an arrow pointing at it
    gx, gy = w * 0.68, h * 0.33
    b += stroke("M %.1f %.1f v -34 h 26 v 34 M %.1f %.1f l 26 -34" % (gx, gy, gx, gy), 3)
    b += stroke("M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f M %.1f %.1f l 6 -18 M %.1f %.1f l -18 -4" % (
        w * 0.45, h * 0.16, w * 0.52, h * 0.14, w * 0.6, h * 0.2, gx - 8, gy - 30, gx - 8, gy - 30, gx - 8, gy - 30), 3)
    b += text(w * 0.36, h * 0.15, "калитка", 34, fill=pen, family=FONT_SERIF, extra=HAND)
    b += text(w * 0.9, h * 0.62, "N", 26, fill=pen, weight="bold")
    b += stroke("M %.1f %.1f v -50 l -8 14 M %.1f %.1f l 8 14" % (w * 0.9, h * 0.58, w * 0.9, h * 0.58 - 50), 2.5)
    return d, b


def camera_log(w, h, r, tod):
    d = lin_grad("tl", [(0, "#0b0f0c"), (1, "#050706")]) + rad_grad("tg", [(0, "#39ff88", 0.06), (1, "#39ff88", 0)])
    b = '<rect width="%d" height="%d" fill="#1a1c20"/>' % (w, h)
    b += '<rect x="20" y="20" width="%d" height="%d" rx="12" fill="url(#tl)" stroke="#2c2f35" stroke-width="2"/>' % (
        w - 40, h - 40)
    b += '<path d="M 20 70 H %d" stroke="#2c2f35" stroke-width="2"/>' % (w - 20)
    b += '<rect x="20" y="20" width="%d" height="50" rx="12" fill="#202329"/>' % (w - 40)
    for k, c in enumerate(("#ff5f57", "#febc2e", "#28c840")):
        b += '<circle cx="%d" cy="45" r="9" fill="%s"/>' % (52 + k * 30, c)
    b += text(w / 2, 53, "node0@relay: ~/logs", 20, fill="#9aa0a6", family=FONT_MONO)
    b += '<rect x="20" y="70" width="%d" height="%d" fill="url(#tg)"/>' % (w - 40, h - 90)
    lines = [
        ("$ tail -f access.log", "#c8ffd8"),
        ("[02:14:07] auth ok  relay/node0", "#39ff88"),
        ("[02:14:09] GET /cams/station/index", "#39ff88"),
        ("[02:14:09] станция: Северная-2", "#39ff88"),
        ("[02:14:10] камеры 1-4: архив за 72 ч", "#39ff88"),
        ("[02:14:11] запрос: Крылов В.", "#7dffb3"),
        ("[02:14:11]   отдел: Агентство идентификации", "#39ff88"),
        ("[02:14:11]   основание: --", "#39ff88"),
        ("[02:14:12] статус: ОДОБРЕН", "#ff6b6b"),
        ("[02:14:12] просмотр записей: с 08:00", "#39ff88"),
        ("[02:14:13] сеанс закрыт", "#1fbf6a"),
    ]
    y = 118
    for s_, col in lines:
        b += text(48, y, s_, 26, fill=col, anchor="start", family=FONT_MONO)
        y += 46
    b += text(48, y, "$", 26, fill="#c8ffd8", anchor="start", family=FONT_MONO)
    b += '<rect x="72" y="%d" width="16" height="30" fill="#39ff88"/>' % (y - 24)
    # highlight the interesting lines
    b += '<rect x="40" y="%d" width="%d" height="40" fill="#39ff88" fill-opacity="0.08"/>' % (118 + 46 * 5 - 30, w - 80)
    return d, b


def garden_mug(w, h, r, tod):
    d = (lin_grad("gm", [(0, "#0a0c1c"), (1, "#1d1410")]) + blur_filter("gb", 12)
         + rad_grad("gf", [(0, "#ff9a3c", 0.75), (1, "#ff9a3c", 0)]) + shadow_filter("gs", 6))
    b = '<rect width="%d" height="%d" fill="url(#gm)"/>' % (w, h)
    # the fire behind, out of focus
    bl = ['<circle cx="%.1f" cy="%.1f" r="%.1f" fill="url(#gf)"/>' % (w * 0.7, h * 0.62, h * 0.55)]
    for _ in range(14):
        bl.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" fill-opacity="%.2f"/>' % (
            w * 0.7 + r.uniform(-120, 120), h * 0.62 + r.uniform(-150, 60), r.uniform(12, 40),
            r.choice(["#ffb347", "#ff7b2e", "#ffd15a"]), r.uniform(0.3, 0.7)))
    b += '<g filter="url(#gb)">%s</g>' % "".join(bl)
    # apple branches above
    b += '<path d="M -10 60 C 200 110 420 40 %d 90" fill="none" stroke="#1a1208" stroke-width="16"/>' % (w + 10)
    b += '<path d="M 300 78 C 340 140 380 150 420 170" fill="none" stroke="#1a1208" stroke-width="8"/>'
    for _ in range(26):
        x, y = r.uniform(0, w), r.uniform(30, 170)
        b += '<ellipse cx="%.1f" cy="%.1f" rx="26" ry="11" fill="#1f3a1e" transform="rotate(%d %.1f %.1f)"/>' % (
            x, y, r.randint(-50, 50), x, y)
    for (x, y) in ((w * 0.3, 150), (w * 0.62, 140), (w * 0.85, 125)):
        b += '<circle cx="%.1f" cy="%.1f" r="18" fill="#8f3a2a"/><circle cx="%.1f" cy="%.1f" r="6" fill="#e8a070" ' \
             'fill-opacity="0.6"/>' % (x, y, x - 5, y - 5)
    # a log to rest the mug on, with the note under the mug
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="30" fill="#5a3a24"/>' % (w * 0.12, h * 0.78, w * 0.76, h * 0.3)
    b += '<path d="M %.1f %.1f H %.1f" stroke="#3f2818" stroke-width="4"/>' % (w * 0.14, h * 0.86, w * 0.86)
    # the enamel mug
    mx, my, mw, mh = w * 0.5, h * 0.42, w * 0.22, h * 0.36
    b += '<ellipse cx="%.1f" cy="%.1f" rx="%.1f" ry="18" fill="#000" fill-opacity="0.4" filter="url(#gs)"/>' % (
        mx + mw / 2, my + mh, mw * 0.55)
    b += '<path d="M %.1f %.1f a 50 56 0 1 1 0 %.1f" fill="none" stroke="#f1f3f5" stroke-width="20"/>' % (
        mx + mw, my + mh * 0.22, mh * 0.5)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="16" fill="#f1f3f5"/>' % (mx, my, mw, mh)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="14" rx="7" fill="#2e6db4"/>' % (mx - 2, my - 4, mw + 4)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="8" fill="#ffb36b" fill-opacity="0.3"/>' % (
        mx + mw * 0.75, my + 20, mw * 0.15, mh - 40)
    for k in range(3):
        b += '<path d="M %.1f %.1f q 14 -20 0 -40 q -14 -20 0 -40" fill="none" stroke="#ffffff" stroke-opacity="0.25" ' \
             'stroke-width="5" stroke-linecap="round"/>' % (mx + mw * (0.3 + k * 0.2), my - 20)
    # hands in green knitted sleeves around the mug
    d += ('<pattern id="knit" width="22" height="18" patternUnits="userSpaceOnUse">'
          '<path d="M 1 2 L 11 12 L 21 2" fill="none" stroke="#3a6e38" stroke-width="3"/></pattern>')
    for side in (-1, 1):
        cx = mx + mw / 2 + side * mw * 0.52
        hy = my + mh * 0.55
        sleeve = ('M %.1f %d C %.1f %.1f %.1f %.1f %.1f %.1f L %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %d Z'
                  % (cx + side * 260, h, cx + side * 200, h * 0.85, cx + side * 10, hy + 90, cx - side * 20, hy + 50,
                     cx + side * 60, hy + 20, cx + side * 120, hy + 60, cx + side * 300, h * 0.8, cx + side * 380, h))
        b += '<path d="%s" fill="#4d8a4a"/><path d="%s" fill="url(#knit)"/>' % (sleeve, sleeve)
        b += '<ellipse cx="%.1f" cy="%.1f" rx="46" ry="62" fill="#efc2a0"/>' % (cx, hy)
        for k in range(3):
            b += '<path d="M %.1f %.1f q %d 0 %d 16" fill="none" stroke="#d39b78" stroke-width="3"/>' % (
                cx - side * 10, hy - 30 + k * 24, side * -30, side * -30)
        b += '<path d="M %.1f %.1f L %.1f %.1f" stroke="#3f7a3c" stroke-width="30" stroke-linecap="round"/>' % (
            cx - side * 26, hy + 52, cx + side * 62, hy + 28)
    b += '<g transform="rotate(-4 %.1f %.1f)">' % (w * 0.61, h * 0.84)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#000" fill-opacity="0.35" filter="url(#gs)"/>' % (
        w * 0.43 + 5, h * 0.77 + 6, w * 0.36, h * 0.13)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#f3ead2"/>' % (w * 0.43, h * 0.77, w * 0.36, h * 0.13)
    b += text(w * 0.61, h * 0.86, "Я в порядке. Н.", h * 0.055, fill="#1d3a8a", family=FONT_SERIF, extra=HAND)
    b += '</g>'
    return d, b


def news_zero(w, h, r, tod):
    d = (lin_grad("nz", [(0, "#050a26"), (1, "#0d1a4a")]) + blur_filter("zg", 14)
         + lin_grad("beam", [(0, "#6fb6ff", 0.45), (1, "#6fb6ff", 0)]))
    b = '<rect width="%d" height="%d" fill="url(#nz)"/>' % (w, h)
    for k, x in enumerate((w * 0.1, w * 0.35, w * 0.65, w * 0.9)):
        b += '<path d="M %.1f 0 L %.1f %d L %.1f %d Z" fill="url(#beam)"/>' % (x, x - 120 + k * 40, h, x + 60 + k * 30, h)
    zx, zy = w * 0.5, h * 0.42
    b += '<ellipse cx="%.1f" cy="%.1f" rx="130" ry="170" fill="none" stroke="#4dc3ff" stroke-width="60" ' \
         'filter="url(#zg)"/>' % (zx, zy)
    b += '<ellipse cx="%.1f" cy="%.1f" rx="130" ry="170" fill="none" stroke="#c9f0ff" stroke-width="26"/>' % (zx, zy)
    # podium and the official
    px = w * 0.5
    b += people.place(dict(skin="#e6bf9c", hair="#5a4a3a", hair_style="neat", clothes="#23283a", outfit="shirt",
                           mood="smile"), px, h * 0.6, 46)
    b += '<path d="M %.1f %.1f h 200 l -20 %.1f h -160 Z" fill="#e9edf5"/>' % (px - 100, h * 0.72, h * 0.3)
    b += '<rect x="%.1f" y="%.1f" width="200" height="16" fill="#c9d2e3"/>' % (px - 100, h * 0.72)
    b += '<ellipse cx="%.1f" cy="%.1f" rx="34" ry="34" fill="#2f7de1"/>' % (px, h * 0.84)
    b += text(px, h * 0.855, "0", 40, fill="#ffffff", weight="bold")
    b += '<path d="M %.1f %.1f q 30 -40 60 -30" fill="none" stroke="#2a2a2a" stroke-width="5"/>' % (px - 10, h * 0.72)
    # audience heads and clapping hands in the foreground
    for k in range(16):
        x = k * w / 15.0 + r.uniform(-10, 10)
        y = h * 0.95 + r.uniform(-10, 10)
        b += '<circle cx="%.1f" cy="%.1f" r="34" fill="#050814"/><rect x="%.1f" y="%.1f" width="90" height="80" rx="30" ' \
             'fill="#050814"/>' % (x, y, x - 45, y + 24)
        if k % 3 == 0:
            b += '<path d="M %.1f %.1f l 10 -50 M %.1f %.1f l -6 -50" stroke="#050814" stroke-width="18" ' \
                 'stroke-linecap="round"/>' % (x + 30, y, x + 46, y)
    return d, b


def news_station(w, h, r, tod):
    d, b = sc.sky("ns", w, h, [(0, "#aeb6bc"), (1, "#d9dcdc")])
    for (base, hmin, hmax, col, n) in ((h * 0.6, 120, 200, "#8d979a", 16), (h * 0.7, 170, 260, "#6c787a", 12)):
        dd, bb = sc.forest("ns", r, w, base, hmin, hmax, col, n)
        b += bb
        b += '<rect y="%.1f" width="%d" height="%.1f" fill="#dfe2e2" fill-opacity="0.35"/>' % (base - 80, w, 90)
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="#7b7f7d"/>' % (h * 0.68, w, h)
    # platform
    b += '<path d="M 0 %.1f H %d V %d H 0 Z" fill="#9c9f9c"/>' % (h * 0.74, w, h)
    b += '<rect y="%.1f" width="%d" height="10" fill="#e8d35a"/>' % (h * 0.74, w)
    # ticket office with a boarded window
    ox, oy = w * 0.55, h * 0.42
    b += '<rect x="%.1f" y="%.1f" width="220" height="%.1f" fill="#b9a88e"/>' % (ox, oy, h * 0.32)
    b += '<path d="M %.1f %.1f h 250 l -20 -40 h -210 Z" fill="#5a4a44"/>' % (ox - 15, oy)
    b += '<rect x="%.1f" y="%.1f" width="90" height="70" fill="#3a3a3e"/>' % (ox + 30, oy + 30)
    for k in range(3):
        b += '<rect x="%.1f" y="%.1f" width="110" height="14" fill="#8a6a4a" transform="rotate(%d %.1f %.1f)"/>' % (
            ox + 20, oy + 38 + k * 22, (-8, 6, -4)[k], ox + 75, oy + 45 + k * 22)
    b += '<rect x="%.1f" y="%.1f" width="46" height="%.1f" fill="#6b5a4a"/>' % (ox + 150, oy + 40, h * 0.32 - 40)
    b += '<rect x="%.1f" y="%.1f" width="160" height="34" fill="#2e5e9e"/>' % (ox + 30, oy - 90)
    b += text(ox + 110, oy - 66, "СЕВЕРНАЯ-2", 20, fill="#ffffff", weight="bold")
    b += '<path d="M %.1f %.1f V %.1f M %.1f %.1f V %.1f" stroke="#3a3a3e" stroke-width="4"/>' % (
        ox + 50, oy - 56, oy - 40, ox + 170, oy - 56, oy - 40)
    # a lonely dog
    dx, dy = w * 0.26, h * 0.86
    b += ('<g transform="translate(%.1f %.1f)"><ellipse cx="0" cy="-40" rx="50" ry="22" fill="#6b4a30"/>'
          '<rect x="-40" y="-30" width="10" height="34" fill="#6b4a30"/><rect x="28" y="-30" width="10" height="34" '
          'fill="#6b4a30"/><circle cx="50" cy="-66" r="20" fill="#6b4a30"/><path d="M 40 -84 l 6 -22 l 12 18 Z" '
          'fill="#4a3220"/><ellipse cx="70" cy="-60" rx="14" ry="8" fill="#6b4a30"/><circle cx="82" cy="-62" r="4" '
          'fill="#1c1c1c"/><path d="M -48 -44 q -30 -10 -24 -40" fill="none" stroke="#6b4a30" stroke-width="8" '
          'stroke-linecap="round"/></g>' % (dx, dy))
    b += '<rect width="%d" height="%d" fill="#dfe3e6" fill-opacity="0.18"/>' % (w, h)
    return d, b


def news_agency(w, h, r, tod):
    d = lin_grad("na", [(0, "#20263a"), (1, "#11141f")]) + rad_grad("nl", [(0, "#3a4766", 0.9), (1, "#3a4766", 0)])
    b = '<rect width="%d" height="%d" fill="url(#na)"/>' % (w, h)
    b += '<ellipse cx="%.1f" cy="%.1f" rx="420" ry="260" fill="url(#nl)"/>' % (w * 0.5, h * 0.4)
    # the agency logo: an eye in a hexagon
    for (lx, ly, s_) in ((w * 0.2, h * 0.3, 70), (w * 0.8, h * 0.3, 70)):
        b += agency_logo(lx, ly, s_)
        b += text(lx, ly + s_ + 34, "АГЕНТСТВО", 20, fill="#c9a227", weight="bold")
        b += text(lx, ly + s_ + 58, "ИДЕНТИФИКАЦИИ", 16, fill="#c9a227")
    # the spokesperson
    b += people.place(dict(skin="#edc9ad", hair="#3a2a22", hair_style="bun", clothes="#15171f", outfit="shirt",
                           mood="neutral"), w * 0.5, h * 0.36, 62)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="8" fill="#c9a227"/>' % (w * 0.47, h * 0.62, w * 0.06)
    # red warning banner
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="#c62828"/>' % (h * 0.8, w, h * 0.2)
    b += '<rect y="%.1f" width="%d" height="6" fill="#ff8a80"/>' % (h * 0.8, w)
    b += '<path d="M 40 %.1f l 26 -46 l 26 46 Z" fill="#ffffff"/>' % (h * 0.95)
    b += text(66, h * 0.935, "!", 30, fill="#c62828", weight="bold")
    b += text(112, h * 0.915, "НЕ СООБЩАЙТЕ НИКОМУ СВОЙ ИДЕНТИФИКАТОР", 28, fill="#ffffff", weight="bold", anchor="start")
    return d, b


def news_moon(w, h, r, tod):
    d, b = sc.sky("nm", w, h, [(0, "#070d26"), (0.7, "#1d3566"), (1, "#3a5a8c")])
    dd, bb = sc.stars("nm", r, w, h, 70, 0, 0.5, "#dfe7ff")
    b += bb
    dd, bb = sc.moon("nm", w * 0.55, h * 0.5, 150, "#eef2ff", "#9fb8ff", crescent=False)
    d += dd
    b += bb
    b += '<circle cx="%.1f" cy="%.1f" r="30" fill="#c9d2ea" fill-opacity="0.6"/><circle cx="%.1f" cy="%.1f" r="18" ' \
         'fill="#c9d2ea" fill-opacity="0.5"/>' % (w * 0.5, h * 0.44, w * 0.6, h * 0.56)
    d += lin_grad("mist", [(0, "#c9d6f0", 0), (0.5, "#c9d6f0", 0.55), (1, "#c9d6f0", 0.1)])
    dd, bb = sc.forest("nm", r, w, h * 0.78, 120, 200, "#0e1a36", 18)
    b += bb
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="url(#mist)"/>' % (h * 0.6, w, h * 0.25)
    # suburban roofs
    x = -20
    while x < w:
        rw = r.uniform(90, 150)
        top = h * 0.82 + r.uniform(-10, 10)
        b += '<path d="M %.1f %d V %.1f L %.1f %.1f L %.1f %.1f V %d Z" fill="#08112a"/>' % (
            x, h, top, x + rw / 2, top - rw * 0.35, x + rw, top, h)
        if r.random() < 0.5:
            b += '<rect x="%.1f" y="%.1f" width="14" height="18" fill="#ffd27a" fill-opacity="0.8"/>' % (x + rw * 0.4, top + 16)
        x += rw + r.uniform(10, 40)
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="#c9d6f0" fill-opacity="0.12"/>' % (h * 0.85, w, h * 0.15)
    return d, b


def child(x, base, hgt, shirt, skin, hair, style, legs="#3a4a6b"):
    """A child standing, seen from the front; the head is large for the body."""
    hr = hgt * 0.15
    hy = base - hgt + hr
    s = []
    if style == "pigtails":
        s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/><circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>'
                 % (x - hr * 1.1, hy + hr * 0.4, hr * 0.45, hair, x + hr * 1.1, hy + hr * 0.4, hr * 0.45, hair))
    s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="%s"/>'
             % (x - hr * 0.55, base - hgt * 0.32, hr * 0.45, hgt * 0.32, hr * 0.2, skin))
    s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="%s"/>'
             % (x + hr * 0.1, base - hgt * 0.32, hr * 0.45, hgt * 0.32, hr * 0.2, skin))
    s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="%s"/>'
             % (x - hr * 0.7, base - hgt * 0.34, hr * 1.4, hgt * 0.12, hr * 0.2, legs))
    s.append('<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="%s"/>'
             % (x - hr * 0.75, hy + hr * 1.05, x + hr * 0.75, hy + hr * 1.05, x + hr * 0.85, base - hgt * 0.3,
                x - hr * 0.85, base - hgt * 0.3, shirt))
    s.append('<path d="M %.1f %.1f l %.1f %.1f M %.1f %.1f l %.1f %.1f" stroke="%s" stroke-width="%.1f" '
             'stroke-linecap="round"/>' % (x - hr * 0.7, hy + hr * 1.2, -hr * 0.35, hgt * 0.25, x + hr * 0.7, hy + hr * 1.2,
                                           hr * 0.35, hgt * 0.25, skin, hr * 0.3))
    s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>' % (x, hy, hr, skin))
    if style == "curly":
        for k in range(9):
            a = math.radians(180 + k * 22.5)
            s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>'
                     % (x + hr * 0.85 * math.cos(a), hy - hr * 0.1 + hr * 0.85 * math.sin(a), hr * 0.33, hair))
    elif style == "pigtails":
        s.append('<path d="M %.1f %.1f a %.1f %.1f 0 0 1 %.1f 0 q %.1f %.1f %.1f %.1f Z" fill="%s"/>'
                 % (x - hr * 1.02, hy, hr * 1.02, hr * 1.05, hr * 2.04, -hr * 0.6, -hr * 0.5, -hr * 1.6, -hr * 0.35, hair))
    else:  # short, with a bow
        s.append('<path d="M %.1f %.1f a %.1f %.1f 0 0 1 %.1f 0 q %.1f %.1f %.1f 0 Z" fill="%s"/>'
                 % (x - hr * 1.02, hy + hr * 0.1, hr * 1.02, hr * 1.1, hr * 2.04, -hr * 1.0, -hr * 0.6, -hr * 2.04, hair))
        s.append('<path d="M %.1f %.1f l %.1f %.1f v %.1f Z M %.1f %.1f l %.1f %.1f v %.1f Z" fill="#e0413a"/>'
                 % (x + hr * 0.5, hy - hr * 0.8, hr * 0.5, -hr * 0.3, hr * 0.6, x + hr * 0.5, hy - hr * 0.8, -hr * 0.3,
                    -hr * 0.45, hr * 0.6))
    for sx in (-1, 1):
        s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#3a2a20"/>' % (x + sx * hr * 0.35, hy + hr * 0.1, hr * 0.09))
    s.append('<path d="M %.1f %.1f q %.1f %.1f %.1f 0" fill="none" stroke="#8a4a3a" stroke-width="%.1f" '
             'stroke-linecap="round"/>' % (x - hr * 0.3, hy + hr * 0.45, hr * 0.3, hr * 0.25, hr * 0.6, hr * 0.08))
    return "".join(s)


def grandmother(x, base, hgt):
    """An old woman in a headscarf and an apron, seen from the front."""
    hr = hgt * 0.12
    hy = base - hgt + hr * 1.3
    sh = hy + hr * 1.15
    s = ['<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f L %.1f %d L %.1f %d L %.1f %.1f C %.1f %.1f %.1f %.1f '
         '%.1f %.1f Z" fill="#6a5a8a"/>'
         % (x - hr * 0.6, sh, x - hr * 1.5, sh, x - hr * 1.9, sh + hr * 0.6, x - hr * 1.9, sh + hr * 1.4,
            x - hr * 2.3, base, x + hr * 2.3, base, x + hr * 1.9, sh + hr * 1.4, x + hr * 1.9, sh + hr * 0.6,
            x + hr * 1.5, sh, x + hr * 0.6, sh),
         '<path d="M %.1f %.1f L %.1f %.1f L %.1f %d L %.1f %d Z" fill="#f1ead8"/>'
         % (x - hr * 1.0, sh + hr * 1.6, x + hr * 1.0, sh + hr * 1.6, x + hr * 1.5, base, x - hr * 1.5, base),
         '<path d="M %.1f %.1f l %.1f %.1f M %.1f %.1f l %.1f %.1f" stroke="#6a5a8a" stroke-width="%.1f" '
         'stroke-linecap="round"/>' % (x - hr * 1.7, sh + hr * 0.8, hr * 0.9, hr * 1.4, x + hr * 1.7, sh + hr * 0.8,
                                       -hr * 0.9, hr * 1.4, hr * 0.6),
         '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#e6bf9c"/>' % (x - hr * 0.75, sh + hr * 2.2, hr * 0.3),
         '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#e6bf9c"/>' % (x + hr * 0.75, sh + hr * 2.2, hr * 0.3),
         '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#e6bf9c"/>' % (x, hy, hr),
         # headscarf framing the face and tied under the chin
         '<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f L %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f Z" '
         'fill="#c0392b"/>'
         % (x - hr * 1.2, hy + hr * 0.9, x - hr * 1.45, hy - hr * 1.7, x + hr * 1.45, hy - hr * 1.7, x + hr * 1.2,
            hy + hr * 0.9, x + hr * 0.85, hy + hr * 0.2, x + hr * 0.9, hy - hr * 0.95, x - hr * 0.9, hy - hr * 0.95,
            x - hr * 0.85, hy + hr * 0.2),
         '<path d="M %.1f %.1f l %.1f %.1f l %.1f %.1f Z M %.1f %.1f l %.1f %.1f l %.1f %.1f Z" fill="#a5302a"/>'
         % (x, hy + hr * 1.05, -hr * 0.45, hr * 0.6, hr * 0.3, hr * 0.05, x, hy + hr * 1.05, hr * 0.45, hr * 0.6,
            -hr * 0.3, hr * 0.05)]
    for (dx, dy) in ((-0.7, -0.6), (0, -1.05), (0.7, -0.6), (-1.0, 0.2), (1.0, 0.2), (-0.35, -0.95), (0.35, -0.95)):
        s.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#f6e7b8"/>' % (x + dx * hr, hy + dy * hr, hr * 0.1))
    for sx in (-1, 1):
        s.append('<path d="M %.1f %.1f q %.1f %.1f %.1f 0" fill="none" stroke="#3a2a20" stroke-width="%.1f" '
                 'stroke-linecap="round"/>' % (x + sx * hr * 0.4 - hr * 0.15, hy, hr * 0.15, -hr * 0.14, hr * 0.3, hr * 0.08))
    s.append('<path d="M %.1f %.1f q %.1f %.1f %.1f 0" fill="none" stroke="#8a4a3a" stroke-width="%.1f" '
             'stroke-linecap="round"/>' % (x - hr * 0.3, hy + hr * 0.45, hr * 0.3, hr * 0.22, hr * 0.6, hr * 0.08))
    return "".join(s)


def grandma_garden(w, h, r, tod):
    d, b = table_wood(w, h, r, "#6e4a35", "#4a3122", "gg")
    d += shadow_filter("gps", 10)
    px, py, pw, ph = w * 0.12, h * 0.08, w * 0.76, h * 0.84
    b += '<g transform="rotate(2.5 %.1f %.1f)">' % (w / 2, h / 2)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="8" fill="#000" fill-opacity="0.45" filter="url(#gps)"/>' % (
        px + 10, py + 14, pw, ph)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="8" fill="#efe6cf"/>' % (px, py, pw, ph)
    ix, iy, iw, ih = px + 26, py + 26, pw - 52, ph - 96
    d += '<clipPath id="ggc"><rect x="%.1f" y="%.1f" width="%.1f" height="%.1f"/></clipPath>' % (ix, iy, iw, ih)
    d += lin_grad("ggs", [(0, "#b8cfd6"), (1, "#efe3c4")])
    inner = '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#ggs)"/>' % (ix, iy, iw, ih)
    hz = iy + ih * 0.5
    inner += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#9fb37a"/>' % (ix, hz, iw, ih)
    inner += ('<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="#d8c9a2"/>'
              % (ix + iw * 0.47, hz, ix + iw * 0.53, hz, ix + iw * 0.75, iy + ih, ix + iw * 0.25, iy + ih))
    for side in (-1, 1):
        for k in range(4):
            t = k / 3.0
            x = ix + iw * 0.5 + side * (iw * 0.1 + iw * 0.32 * t)
            y = hz + ih * (0.05 + 0.35 * t)
            inner += sc.apple_tree(x, y, 80 + 190 * t, "#6b5a44", mix("#7d9a5e", "#5f7f48", t), fruit="#c85a4a", r=r)
    base = iy + ih * 0.96
    inner += grandmother(ix + iw * 0.5, base - ih * 0.1, ih * 0.58)
    inner += child(ix + iw * 0.34, base, ih * 0.46, "#6b7a9a", "#e0b48e", "#2b211c", "curly", legs="#4a4a55")
    inner += child(ix + iw * 0.52, base + 4, ih * 0.38, "#e8e0cf", "#f0c7a5", "#b5562b", "pigtails", legs="#f0c7a5")
    inner += child(ix + iw * 0.66, base + 6, ih * 0.28, "#f2b7c6", "#f3cfb3", "#f3e2a0", "bow", legs="#f3cfb3")
    # fading: warm wash and paler colours
    inner += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#f2e2bc" fill-opacity="0.35"/>' % (ix, iy, iw, ih)
    d += rad_grad("ggv", [(0.55, "#6a4a22", 0), (1, "#6a4a22", 0.45)], r=0.75)
    inner += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#ggv)"/>' % (ix, iy, iw, ih)
    b += '<g clip-path="url(#ggc)">%s</g>' % inner
    b += paper_creases(px, py, pw, ph, r, 3, dark="#6a4a22", light=0.22)
    b += text(px + pw - 40, py + ph - 30, "Сад, лето", 30, fill="#4a5a8a", anchor="end", family=FONT_SERIF, extra=HAND)
    b += '</g>'
    return d, b


def agency_logo(lx, ly, s_, colour="#c9a227", width=6):
    """The identification agency's crest: an eye in a hexagon."""
    pts = " ".join("%.1f,%.1f" % (lx + s_ * math.cos(math.radians(30 + 60 * k)), ly + s_ * math.sin(math.radians(30 + 60 * k)))
                   for k in range(6))
    k = s_ / 70.0
    return ('<polygon points="%s" fill="none" stroke="%s" stroke-width="%.1f"/>'
            '<path d="M %.1f %.1f Q %.1f %.1f %.1f %.1f Q %.1f %.1f %.1f %.1f Z" fill="none" stroke="%s" stroke-width="%.1f"/>'
            '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>'
            % (pts, colour, width * k, lx - 40 * k, ly, lx, ly - 34 * k, lx + 40 * k, ly, lx, ly + 34 * k, lx - 40 * k, ly,
               colour, width * 0.85 * k, lx, ly, 12 * k, colour))


def qr_code(x, y, size, r):
    n = 25
    c = size / float(n)
    s = ['<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#ffffff"/>' % (x - c, y - c, size + 2 * c, size + 2 * c)]
    finder = lambda i, j: (i < 7 and j < 7) or (i >= n - 7 and j < 7) or (i < 7 and j >= n - 7)  # noqa: E731
    for j in range(n):
        for i in range(n):
            if finder(i, j):
                continue
            if r.random() < 0.48:
                s.append('<rect x="%.1f" y="%.1f" width="%.2f" height="%.2f" fill="#1c1c1c"/>' % (x + i * c, y + j * c, c + 0.3, c + 0.3))
    for (i, j) in ((0, 0), (n - 7, 0), (0, n - 7)):
        s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="none" stroke="#1c1c1c" stroke-width="%.1f"/>'
                 % (x + (i + 0.5) * c, y + (j + 0.5) * c, 6 * c, 6 * c, c))
        s.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#1c1c1c"/>' % (x + (i + 2) * c, y + (j + 2) * c, 3 * c, 3 * c))
    return "".join(s)


def summons(w, h, r, tod):
    d = lin_grad("pr", [(0, "#8a6a4a"), (1, "#6a4e36")]) + shadow_filter("ss", 8)
    b = '<rect width="%d" height="%d" fill="#3a2c22"/>' % (w, h)
    for k in range(5):
        y = h * 0.1 + k * h * 0.18
        b += '<rect x="0" y="%.1f" width="%d" height="%.1f" fill="url(#pr)"/>' % (y, w, h * 0.16)
        b += '<path d="M 0 %.1f H %d" stroke="#4a3626" stroke-width="3"/>' % (y + h * 0.16, w)
        for _ in range(3):
            xx = r.uniform(0, w)
            b += '<path d="M %.1f %.1f q 40 6 90 0" fill="none" stroke="#5a412c" stroke-width="2"/>' % (xx, y + r.uniform(10, h * 0.14))
    px, py, pw, ph = w * 0.2, h * 0.05, w * 0.6, h * 0.9
    b += '<g transform="rotate(-3 %.1f %.1f)">' % (w / 2, h / 2)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#000" fill-opacity="0.45" filter="url(#ss)"/>' % (
        px + 8, py + 12, pw, ph)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#f8f5ec"/>' % (px, py, pw, ph)
    b += agency_logo(px + pw / 2, py + 62, 38, "#1f3f7a", 6)
    b += text(px + pw / 2, py + 128, "АГЕНТСТВО ИДЕНТИФИКАЦИИ", 15, fill="#1f3f7a", weight="bold")
    b += '<path d="M %.1f %.1f H %.1f" stroke="#1f3f7a" stroke-width="2"/>' % (px + 40, py + 142, px + pw - 40)
    b += text(px + pw / 2, py + 182, "Приглашение", 30, fill="#1c1c1c", weight="bold", family=FONT_SERIF)
    b += text(px + pw / 2, py + 214, "на профилактическую беседу", 22, fill="#1c1c1c", family=FONT_SERIF)
    b += text(px + 40, py + 262, "Кому: Сомова В. А.", 20, fill="#1c1c1c", anchor="start", weight="bold")
    for k in range(6):
        ln = pw - 80 - (60 if k % 3 == 2 else 0)
        b += '<rect x="%.1f" y="%.1f" width="%.1f" height="8" rx="4" fill="#b9b6ad"/>' % (px + 40, py + 290 + k * 24, ln)
    b += qr_code(px + 40, py + ph - 170, 130, r)
    b += text(px + 190, py + ph - 120, "Явка обязательна.", 16, fill="#555555", anchor="start")
    b += text(px + 190, py + ph - 96, "Ответ не требуется.", 16, fill="#555555", anchor="start")
    # the red rubber stamp
    sx, sy = px + pw * 0.68, py + ph * 0.6
    b += '<g transform="rotate(-14 %.1f %.1f)" opacity="0.85">' % (sx, sy)
    b += '<rect x="%.1f" y="%.1f" width="230" height="76" rx="8" fill="none" stroke="#c62828" stroke-width="5"/>' % (sx - 115, sy - 38)
    b += '<rect x="%.1f" y="%.1f" width="218" height="64" rx="5" fill="none" stroke="#c62828" stroke-width="2"/>' % (sx - 109, sy - 32)
    b += text(sx, sy - 6, "АВТОМАТИЧЕСКАЯ", 22, fill="#c62828", weight="bold")
    b += text(sx, sy + 22, "РАССЫЛКА", 22, fill="#c62828", weight="bold")
    b += '</g>'
    b += '</g>'
    return d, b


def nika_box(w, h, r, tod):
    d = (lin_grad("seat", [(0, "#3a3d44"), (1, "#24262b")]) + shadow_filter("bs", 10)
         + lin_grad("card", [(0, "#c9a06a"), (1, "#a87f4e")]))
    b = '<rect width="%d" height="%d" fill="url(#seat)"/>' % (w, h)
    for x in range(60, w, 160):
        b += '<path d="M %d 0 V %d" stroke="#1c1e22" stroke-width="6"/><path d="M %d 0 V %d" stroke="#4a4d55" ' \
             'stroke-width="2" stroke-dasharray="6 6"/>' % (x, h, x + 8, h)
    b += '<path d="M %d 0 L %d %d" stroke="#15161a" stroke-width="40"/>' % (w - 160, w - 40, h)
    # the box, seen from above at an angle
    bx, by, bw, bh = w * 0.1, h * 0.1, w * 0.74, h * 0.8
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#000" fill-opacity="0.5" filter="url(#bs)"/>' % (
        bx + 10, by + 14, bw, bh)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#card)"/>' % (bx, by, bw, bh)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#6e5230"/>' % (bx + 24, by + 24, bw - 48, bh - 48)
    b += '<path d="M %.1f %.1f l -40 -60 h %.1f l -40 60 Z" fill="#b48b58"/>' % (bx + bw * 0.1, by, bw * 0.8 + 80)
    # postcard of the moonlit orchard
    cx, cy, cw, ch = bx + 50, by + 50, bw * 0.42, bh * 0.42
    d += '<clipPath id="pc"><rect x="%.1f" y="%.1f" width="%.1f" height="%.1f"/></clipPath>' % (cx + 10, cy + 10, cw - 20, ch - 20)
    d += lin_grad("pcs", [(0, "#14184a"), (1, "#3a3f86")])
    b += '<g transform="rotate(-6 %.1f %.1f)">' % (cx + cw / 2, cy + ch / 2)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#f7f3ea"/>' % (cx, cy, cw, ch)
    pc = '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#pcs)"/>' % (cx, cy, cw, ch)
    pc += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#f3f1e6"/>' % (cx + cw * 0.6, cy + ch * 0.32, ch * 0.16)
    for k in range(6):
        pc += sc.apple_tree(cx + cw * (0.05 + k * 0.19), cy + ch * 0.95, ch * 0.5, "#0b0d24", "#151a45", rim="#4d5598")
    b += '<g clip-path="url(#pc)">%s</g></g>' % pc
    # paper notebook
    nx, ny = bx + bw * 0.52, by + 44
    b += '<g transform="rotate(5 %.1f %.1f)"><rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="6" fill="#2e6d8a"/>' \
         '<rect x="%.1f" y="%.1f" width="14" height="%.1f" fill="#24566e"/>' \
         '<rect x="%.1f" y="%.1f" width="%.1f" height="40" rx="4" fill="#f3ead2"/></g>' % (
             nx + 110, ny + 130, nx, ny, bw * 0.4, bh * 0.46, nx + 20, ny, bh * 0.46, nx + 60, ny + 40, bw * 0.25)
    # cactus in a pot
    kx, ky = bx + bw * 0.18, by + bh * 0.8
    b += '<path d="M %.1f %.1f h 90 l -12 70 h -66 Z" fill="#c8643c"/><rect x="%.1f" y="%.1f" width="100" height="16" ' \
         'rx="4" fill="#a84f2c"/>' % (kx - 45, ky - 40, kx - 50, ky - 48)
    b += '<rect x="%.1f" y="%.1f" width="40" height="110" rx="20" fill="#4f9a4f"/><rect x="%.1f" y="%.1f" width="22" ' \
         'height="50" rx="11" fill="#4f9a4f"/><rect x="%.1f" y="%.1f" width="22" height="40" rx="11" fill="#4f9a4f"/>' % (
             kx - 20, ky - 150, kx - 44, ky - 120, kx + 22, ky - 130)
    for k in range(8):
        b += '<path d="M %.1f %.1f l 5 -4" stroke="#e8f5d0" stroke-width="2"/>' % (kx - 12 + (k % 3) * 10, ky - 140 + k * 12)
    b += '<circle cx="%.1f" cy="%.1f" r="9" fill="#ff7aa8"/>' % (kx, ky - 152)
    # green enamel mug with a painted apple
    mx, my = bx + bw * 0.42, by + bh * 0.58
    b += '<path d="M %.1f %.1f a 34 34 0 1 1 0 68" fill="none" stroke="#2f8a4f" stroke-width="14"/>' % (mx + 120, my + 30)
    b += '<rect x="%.1f" y="%.1f" width="120" height="140" rx="14" fill="#2f8a4f"/>' % (mx, my)
    b += '<ellipse cx="%.1f" cy="%.1f" rx="60" ry="16" fill="#e9ece9"/><ellipse cx="%.1f" cy="%.1f" rx="52" ry="11" ' \
         'fill="#1f5a34"/>' % (mx + 60, my, mx + 60, my)
    b += '<circle cx="%.1f" cy="%.1f" r="24" fill="#d93a2f"/><path d="M %.1f %.1f q 4 -16 14 -18" fill="none" ' \
         'stroke="#5a3a1a" stroke-width="4"/><ellipse cx="%.1f" cy="%.1f" rx="10" ry="5" fill="#7fcf6f"/>' % (
             mx + 60, my + 80, mx + 60, my + 58, mx + 72, my + 50)
    # the agency badge on a cut lanyard
    gx, gy = bx + bw * 0.72, by + bh * 0.62
    b += '<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f" fill="none" ' \
         'stroke="#2d5fa8" stroke-width="8"/>' % (gx + 30, gy, gx - 10, gy - 60, gx - 60, gy - 40, gx - 90, gy - 90,
                                                  gx + 70, gy, gx + 90, gy - 60, gx + 140, gy - 50, gx + 150, gy - 110)
    b += '<path d="M %.1f %.1f l 8 -6 M %.1f %.1f l 8 -6" stroke="#2d5fa8" stroke-width="8"/>' % (gx - 98, gy - 84, gx + 146, gy - 104)
    b += '<g transform="rotate(8 %.1f %.1f)"><rect x="%.1f" y="%.1f" width="110" height="150" rx="8" fill="#ffffff"/>' \
         '<rect x="%.1f" y="%.1f" width="110" height="30" rx="6" fill="#2d5fa8"/>' \
         '<rect x="%.1f" y="%.1f" width="44" height="52" fill="#c9d4e2"/>' \
         '<path d="M %.1f %.1f h 40 M %.1f %.1f h 30 M %.1f %.1f h 80 M %.1f %.1f h 70" stroke="#8a98aa" stroke-width="5"/>' \
         '</g>' % (gx + 55, gy + 75, gx, gy, gx, gy, gx + 10, gy + 42, gx + 60, gy + 52, gx + 60, gy + 66, gx + 12, gy + 112,
                   gx + 12, gy + 128)
    b += agency_logo(gx + 55, gy + 15, 9, "#ffffff", 3)
    return d, b


def shaggy_dog(x, base, s, colour="#8a7a62"):
    dk = darken(colour, 0.25)
    b = ['<g transform="translate(%.1f %.1f) scale(%.2f)">' % (x, base, s)]
    b.append('<path d="M -40 0 C -60 -30 -50 -90 -10 -100 C 30 -104 50 -60 40 0 Z" fill="%s"/>' % colour)
    for k in range(9):
        b.append('<path d="M %d %d l -6 14" stroke="%s" stroke-width="5" stroke-linecap="round"/>' % (-40 + k * 10, -20 - (k % 3) * 20, dk))
    b.append('<ellipse cx="-20" cy="-2" rx="20" ry="8" fill="%s"/><ellipse cx="22" cy="-2" rx="20" ry="8" fill="%s"/>' % (dk, dk))
    b.append('<circle cx="0" cy="-118" r="34" fill="%s"/>' % colour)
    b.append('<path d="M -30 -130 q -22 10 -14 44 q 14 -6 18 -30 Z M 30 -130 q 22 10 14 44 q -14 -6 -18 -30 Z" fill="%s"/>' % dk)
    b.append('<ellipse cx="0" cy="-100" rx="16" ry="12" fill="%s"/><circle cx="0" cy="-106" r="6" fill="#1c1c1c"/>' % lighten(colour, 0.2))
    b.append('<circle cx="-12" cy="-124" r="4" fill="#1c1c1c"/><circle cx="12" cy="-124" r="4" fill="#1c1c1c"/>')
    b.append('<path d="M 40 -10 q 40 0 36 -40" fill="none" stroke="%s" stroke-width="12" stroke-linecap="round"/>' % colour)
    b.append('</g>')
    return "".join(b)


def platform_night(w, h, r, tod):
    d, b = sc.sky("pn", w, h, [(0, "#060a22"), (0.7, "#1a2456"), (1, "#2a3a70")])
    dd, bb = sc.stars("pn", r, w, h, 80, 0, 0.5, "#e6e9ff")
    b += bb
    dd, bb = sc.moon("pn", w * 0.74, h * 0.2, 64, "#f3f1e6", "#b9c2ff", crescent=False)
    d += dd
    b += bb
    for (base, hmin, hmax, col, n) in ((h * 0.6, 150, 230, "#0f1838", 16), (h * 0.66, 200, 300, "#0a1028", 12)):
        dd, bb = sc.forest("pn", r, w, base, hmin, hmax, col, n)
        b += bb
        b += '<rect y="%.1f" width="%d" height="%.1f" fill="%s"/>' % (base - hmin * 0.12, w, h, col)
    # rails and the platform
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="#151a2e"/>' % (h * 0.66, w, h)
    b += '<path d="M 0 %.1f H %d M 0 %.1f H %d" stroke="#6a7390" stroke-width="4"/>' % (h * 0.69, w, h * 0.72, w)
    b += '<path d="M 0 %.1f H %d V %d H 0 Z" fill="#3a3f55"/>' % (h * 0.76, w, h)
    b += '<rect y="%.1f" width="%d" height="10" fill="#c9b84a"/>' % (h * 0.76, w)
    d += rad_grad("pl", [(0, "#ffe3a0", 0.8), (0.35, "#ffcf7a", 0.3), (1, "#ffcf7a", 0)])
    lx = w * 0.3
    b += '<path d="M %.1f %.1f V %.1f h 40" fill="none" stroke="#23263a" stroke-width="8"/>' % (lx, h * 0.9, h * 0.36)
    b += '<circle cx="%.1f" cy="%.1f" r="200" fill="url(#pl)"/>' % (lx + 40, h * 0.38)
    b += '<rect x="%.1f" y="%.1f" width="30" height="12" rx="4" fill="#ffe6a0"/>' % (lx + 26, h * 0.36)
    b += '<ellipse cx="%.1f" cy="%.1f" rx="200" ry="36" fill="#ffcf7a" fill-opacity="0.18"/>' % (lx + 40, h * 0.86)
    # the station sign on two posts
    sx = w * 0.6
    b += '<path d="M %.1f %.1f V %.1f M %.1f %.1f V %.1f" stroke="#23263a" stroke-width="8"/>' % (
        sx, h * 0.8, h * 0.5, sx + 220, h * 0.8, h * 0.5)
    b += '<rect x="%.1f" y="%.1f" width="260" height="56" rx="4" fill="#2e5e9e" stroke="#dfe6f2" stroke-width="4"/>' % (sx - 20, h * 0.45)
    b += text(sx + 110, h * 0.45 + 38, "СЕВЕРНАЯ-2", 28, fill="#ffffff", weight="bold")
    b += shaggy_dog(w * 0.44, h * 0.9, 0.9)
    b += '<rect width="%d" height="%d" fill="#0a0f2a" fill-opacity="0.15"/>' % (w, h)
    return d, b


def car_side(x, base, s, body="#1b1e26"):
    b = ['<g transform="translate(%.1f %.1f) scale(%.2f)">' % (x, base, s)]
    b.append('<path d="M -200 -40 L -190 -90 L -120 -96 L -70 -150 L 90 -150 L 150 -96 L 200 -86 L 206 -40 Z" fill="%s"/>' % body)
    b.append('<path d="M -110 -100 L -64 -140 L 0 -140 L 0 -100 Z M 12 -100 L 12 -140 L 84 -140 L 130 -100 Z" fill="#2c3242"/>')
    b.append('<circle cx="-120" cy="-36" r="40" fill="#0c0d12"/><circle cx="-120" cy="-36" r="18" fill="#3a3d46"/>')
    b.append('<circle cx="130" cy="-36" r="40" fill="#0c0d12"/><circle cx="130" cy="-36" r="18" fill="#3a3d46"/>')
    b.append('<rect x="184" y="-84" width="18" height="12" rx="3" fill="#3a3d46"/>')
    b.append('<path d="M -188 -90 L -120 -96 L -70 -150 L 90 -150 L 150 -96 L 200 -86" fill="none" stroke="#7f8bb5" '
             'stroke-width="4" stroke-opacity="0.6"/>')
    b.append('</g>')
    return "".join(b)


def dark_car(w, h, r, tod):
    d = (lin_grad("dc", [(0, "#070914"), (1, "#181c2c")]) + blur_filter("dcb", 6) + blur_filter("lace", 1.2)
         + rad_grad("ph", [(0, "#9fd0ff", 0.7), (1, "#9fd0ff", 0)])
         + rad_grad("dl", [(0, "#ffcf7a", 0.35), (1, "#ffcf7a", 0)]))
    b = '<rect width="%d" height="%d" fill="url(#dc)"/>' % (w, h)
    far = ['<rect y="%.1f" width="%d" height="%.1f" fill="#11141f"/>' % (h * 0.62, w, h)]
    dd, bb = sc.forest("dc", r, w, h * 0.6, 200, 300, "#080a14", 10)
    far.append(bb)
    far.append('<circle cx="%.1f" cy="%.1f" r="260" fill="url(#dl)"/>' % (w * 0.1, h * 0.3))
    for x in range(0, w, 30):
        far.append('<rect x="%d" y="%.1f" width="18" height="%.1f" fill="#3a3028"/>' % (x, h * 0.5, h * 0.2))
    far.append('<rect x="0" y="%.1f" width="%d" height="8" fill="#2e261f"/>' % (h * 0.56, w))
    far.append(car_side(w * 0.52, h * 0.78, 1.2))
    far.append('<circle cx="%.1f" cy="%.1f" r="40" fill="url(#ph)"/>' % (w * 0.5, h * 0.78 - 120 * 1.2 + 8))
    far.append('<rect x="%.1f" y="%.1f" width="10" height="16" rx="2" fill="#cfe6ff"/>' % (w * 0.5 - 5, h * 0.78 - 120 * 1.2))
    b += '<g filter="url(#dcb)">%s</g>' % "".join(far)
    # lace curtain in front
    d += ('<pattern id="lacep" width="60" height="60" patternUnits="userSpaceOnUse">'
          '<circle cx="30" cy="30" r="16" fill="none" stroke="#e8e4dc" stroke-width="2.5"/>'
          '<circle cx="30" cy="30" r="6" fill="none" stroke="#e8e4dc" stroke-width="2"/>'
          '<path d="M 0 0 L 60 60 M 60 0 L 0 60" stroke="#e8e4dc" stroke-width="1.2"/>'
          '<circle cx="0" cy="0" r="8" fill="none" stroke="#e8e4dc" stroke-width="2"/>'
          '<circle cx="60" cy="60" r="8" fill="none" stroke="#e8e4dc" stroke-width="2"/></pattern>')
    b += '<rect width="%d" height="%d" fill="url(#lacep)" opacity="0.1" filter="url(#lace)"/>' % (w, h)
    b += '<path d="M 0 0 C 60 200 30 500 80 %d L 0 %d Z" fill="#e8e4dc" fill-opacity="0.25"/>' % (h, h)
    # the cat's ear in the corner, close and out of focus
    d += blur_filter("ear", 10)
    b += ('<g filter="url(#ear)"><path d="M %.1f %d C %.1f %.1f %.1f %.1f %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %d Z" '
          'fill="#b8621f"/><path d="M %.1f %d C %.1f %.1f %.1f %.1f %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %d Z" '
          'fill="#a8646c"/></g>' % (w * 0.78, h, w * 0.8, h * 0.85, w * 0.86, h * 0.72, w * 0.9, h * 0.7,
                                    w * 0.95, h * 0.78, w * 1.0, h * 0.9, w * 1.02, h,
                                    w * 0.84, h, w * 0.85, h * 0.88, w * 0.88, h * 0.8, w * 0.9, h * 0.79,
                                    w * 0.93, h * 0.84, w * 0.95, h * 0.92, w * 0.96, h))
    return d, b


def darina_album(w, h, r, tod):
    d = lin_grad("al", [(0, "#2f4a3a"), (1, "#223629")]) + shadow_filter("as", 8)
    b = '<rect width="%d" height="%d" fill="url(#al)"/>' % (w, h)
    for k in range(0, w, 12):
        b += '<path d="M %d 0 V %d" stroke="#2a4233" stroke-width="2"/>' % (k, h)
    b += '<rect x="0" y="0" width="40" height="%d" fill="#1a2a20"/>' % h
    px, py, pw, ph = w * 0.16, h * 0.1, w * 0.68, h * 0.8
    b += '<g transform="rotate(-1.5 %.1f %.1f)">' % (w / 2, h / 2)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#000" fill-opacity="0.4" filter="url(#as)"/>' % (px + 8, py + 10, pw, ph)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#ede3c8"/>' % (px, py, pw, ph)
    ix, iy, iw, ih = px + 22, py + 22, pw - 44, ph - 44
    d += '<clipPath id="dac"><rect x="%.1f" y="%.1f" width="%.1f" height="%.1f"/></clipPath>' % (ix, iy, iw, ih)
    d += lin_grad("das", [(0, "#c3d3d4"), (1, "#eadfbf")])
    inner = '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#das)"/>' % (ix, iy, iw, ih)
    hz = iy + ih * 0.55
    for k in range(7):
        inner += sc.apple_tree(ix + iw * k / 6.0, hz + 10, 150, "#6b5a44", "#86a064", fruit="#c85a4a", r=r)
    inner += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#a7b580"/>' % (ix, hz, iw, ih)
    inner += wooden_house(ix + iw * 0.22, hz + 60, 190, lit=(), storeys=1, wall="#8a6a52", roof="#5a4433", window="#4a4a5a")
    # the crooked blue garden gate
    gx, gy = ix + iw * 0.56, hz + ih * 0.36
    inner += '<g transform="rotate(-7 %.1f %.1f)">' % (gx, gy)
    for k in range(5):
        inner += '<rect x="%.1f" y="%.1f" width="16" height="110" rx="3" fill="#2f7de1"/>' % (gx - 48 + k * 22, gy - 110)
    inner += '<rect x="%.1f" y="%.1f" width="124" height="12" fill="#2f7de1"/><rect x="%.1f" y="%.1f" width="124" ' \
             'height="12" fill="#2f7de1"/>' % (gx - 52, gy - 90, gx - 52, gy - 40)
    inner += '</g>'
    for x in (gx - 70, gx + 86):
        inner += '<rect x="%.1f" y="%.1f" width="14" height="130" fill="#6b5a44"/>' % (x, gy - 124)
    inner += grandmother(ix + iw * 0.4, hz + ih * 0.4, ih * 0.5)
    inner += child(ix + iw * 0.78, hz + ih * 0.42, ih * 0.42, "#e8e0cf", "#e0b48e", "#2b211c", "curly", legs="#4a4a55")
    bx_, by_ = ix + iw * 0.78, hz + ih * 0.42 - ih * 0.42 * 0.55
    for sx in (-1, 1):
        inner += '<circle cx="%.1f" cy="%.1f" r="11" fill="#2f7de1"/>' % (bx_ + sx * ih * 0.42 * 0.15 * 1.05, by_ + ih * 0.42 * 0.3)
    inner += '<circle cx="%.1f" cy="%.1f" r="5" fill="#2f7de1"/>' % (bx_ + 8, by_ + 30)
    inner += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#f2e2bc" fill-opacity="0.3"/>' % (ix, iy, iw, ih)
    d += rad_grad("dav", [(0.55, "#6a4a22", 0), (1, "#6a4a22", 0.4)], r=0.75)
    inner += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#dav)"/>' % (ix, iy, iw, ih)
    b += '<g clip-path="url(#dac)">%s</g>' % inner
    # photo corners holding it in the album
    for (cx, cy, rot) in ((px, py, 0), (px + pw, py, 90), (px + pw, py + ph, 180), (px, py + ph, 270)):
        b += '<path d="M 0 0 L 60 0 L 0 60 Z" fill="#1c1c1c" transform="translate(%.1f %.1f) rotate(%d) translate(-12 -12)"/>' % (
            cx, cy, rot)
    b += '</g>'
    b += text(w / 2, h * 0.97, "Сад Анны Петровны", 24, fill="#e8e0c8", family=FONT_SERIF, extra=HAND)
    return d, b


def garden_summer(w, h, r, tod):
    d, b = sc.sky("gs", w, h, [(0, "#7fc3f0"), (1, "#e3f4fb")])
    dd, bb = sc.sun("gs", w * 0.85, h * 0.12, 40, "#fff1b8")
    d += dd
    b += bb
    hz = h * 0.5
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="#8fbf5a"/>' % (hz, w, h - hz)
    for k in range(9):
        b += sc.apple_tree(w * k / 8.0, hz + 6, 150, "#6b5a44", "#5f9a48", fruit="#d9432f", r=r, rim="#86c26a")
    b += wooden_house(w * 0.14, hz + 30, 120, lit=(), storeys=1, wall="#a0764f", roof="#6b3a2a", window="#5a6a7a", porch=False)
    b += wooden_house(w * 0.62, hz + 26, 100, lit=(), storeys=1, wall="#9a6e4a", roof="#6b3a2a", window="#5a6a7a", porch=False)
    for k in range(4):
        t = (k + 1) / 4.0
        x = [w * 0.08, w * 0.9, w * 0.3, w * 0.72][k]
        b += sc.apple_tree(x, hz + 60 + 200 * t, 220 + 150 * t, "#5a4a36", "#4f8a3c", fruit="#d9432f", r=r, rim="#7ab85a")
    # ladder with a man and a basket
    lx, ly = w * 0.86, h * 0.86
    b += '<path d="M %.1f %.1f L %.1f %.1f M %.1f %.1f L %.1f %.1f" stroke="#8a6a44" stroke-width="8"/>' % (
        lx - 40, ly, lx - 10, ly - 260, lx + 30, ly, lx + 40, ly - 260)
    for k in range(6):
        yy = ly - 30 - k * 40
        b += '<path d="M %.1f %.1f H %.1f" stroke="#8a6a44" stroke-width="6"/>' % (lx - 36 + k * 5, yy, lx + 32 + k * 1.5)
    b += full_figure(lx + 12, ly - 150, 150, "#3a6e9e", legs="#2b2b33", skin="#d7a77f", hair="#4a2e1f", arm_up=True)
    b += '<path d="M %.1f %.1f h 60 l -8 40 h -44 Z" fill="#c9a05a" stroke="#8a6a34" stroke-width="3"/>' % (lx + 20, ly - 200)
    # the long table with pies and jars
    tx, ty, tw = w * 0.2, h * 0.74, w * 0.5
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="18" fill="#9a6a44"/>' % (tx, ty, tw)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="6" fill="#f2ecdc"/>' % (tx - 4, ty - 4, tw + 8)
    for x in (tx + 20, tx + tw - 36):
        b += '<rect x="%.1f" y="%.1f" width="14" height="%.1f" fill="#7a5234"/>' % (x, ty + 18, h * 0.14)
    for k in range(6):
        x = tx + 30 + k * (tw - 60) / 5.0
        if k % 2:
            b += '<rect x="%.1f" y="%.1f" width="26" height="36" rx="5" fill="%s" fill-opacity="0.85"/>' \
                 '<rect x="%.1f" y="%.1f" width="28" height="8" rx="2" fill="#c9a05a"/>' % (
                     x - 13, ty - 40, ("#e8a23a", "#c0392b", "#9cc28a")[k % 3], x - 14, ty - 46)
        else:
            b += '<ellipse cx="%.1f" cy="%.1f" rx="34" ry="12" fill="#d9a05a"/><ellipse cx="%.1f" cy="%.1f" rx="26" ' \
                 'ry="7" fill="#b8743a"/>' % (x, ty - 10, x, ty - 14)
    # people: pickers, the old woman in a bright shawl, running children (no faces)
    b += full_figure(w * 0.12, h * 0.92, 170, "#c0392b", legs="#3a3a44", skin="#e0b48e", hair="#2b211c")
    b += full_figure(w * 0.76, h * 0.95, 160, "#7c9a7a", legs="#3a3a44", skin="#f0c7a5", hair="#b5562b", arm_up=True)
    ox, oy = w * 0.45, h * 0.96
    b += full_figure(ox, oy, 150, "#6a5a8a", legs="#4a3a5a", skin="#e6bf9c", hair="#d8d8d8")
    b += '<path d="M %.1f %.1f L %.1f %.1f L %.1f %.1f Z" fill="#ff6f91"/>' % (ox - 34, oy - 124, ox + 34, oy - 124, ox, oy - 70)
    for k in range(6):
        b += '<path d="M %.1f %.1f l 6 8 l 6 -8" fill="none" stroke="#ffd23f" stroke-width="3"/>' % (ox - 30 + k * 10, oy - 118)
    for (x, y, c_) in ((w * 0.3, h * 0.98, "#ffd23f"), (w * 0.6, h * 0.99, "#35c0d0")):
        b += '<g transform="rotate(-8 %.1f %.1f)">%s</g>' % (x, y, full_figure(x, y, 95, c_, legs="#f0c7a5", skin="#f0c7a5",
                                                                                hair="#8a5a32"))
    return d, b


def news_drones(w, h, r, tod):
    d, b = sc.sky("nd", w, h, [(0, "#b9d4e6"), (1, "#eef4ef")])
    for (base, hmin, hmax, col, n) in ((h * 0.7, 180, 260, "#6f9a7a", 16), (h * 0.8, 240, 340, "#3f6e4f", 12)):
        dd, bb = sc.forest("nd", r, w, base, hmin, hmax, col, n)
        b += bb
        b += '<rect y="%.1f" width="%d" height="%.1f" fill="%s"/>' % (base - hmin * 0.12, w, h, col)
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="#7a9a5a"/>' % (h * 0.82, w, h)
    # the old man in a foil blanket
    x0, y0 = w * 0.38, h * 0.46
    b += people.place(dict(skin="#e6bf9c", hair="#d8d8d8", hair_style="neat", clothes="#6b7041", outfit="jacket",
                           mood="smile", extras=["stubble"]), x0, y0, 62)
    d += lin_grad("foil", [(0, "#f7e9a8"), (0.35, "#d4af37"), (0.6, "#fff4c0"), (1, "#b8902a")], 0, 0, 1, 1)
    b += ('<path d="M %.1f %d L %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f L %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f '
          'L %.1f %d Z" fill="url(#foil)"/>' % (x0 - 150, h, x0 - 130, y0 + 110, x0 - 110, y0 + 80, x0 - 60, y0 + 76,
                                                x0 - 36, y0 + 84, x0 + 36, y0 + 84, x0 + 60, y0 + 76, x0 + 110, y0 + 80,
                                                x0 + 130, y0 + 110, x0 + 150, h))
    for k in range(7):
        b += '<path d="M %.1f %.1f l %.1f %.1f" stroke="#fff8d8" stroke-width="3" stroke-opacity="0.8"/>' % (
            x0 - 120 + k * 38, y0 + 130 + (k % 2) * 40, 18, 50)
    # basket of mushrooms
    bx, by = x0 + 40, h * 0.9
    b += '<path d="M %.1f %.1f a 80 70 0 0 1 160 0" fill="none" stroke="#8a6a34" stroke-width="8"/>' % (bx - 80, by - 50)
    for k in range(4):
        mx = bx - 50 + k * 34
        b += '<rect x="%.1f" y="%.1f" width="12" height="30" fill="#f3ead2"/><ellipse cx="%.1f" cy="%.1f" rx="22" ry="14" ' \
             'fill="#8a4a22"/>' % (mx - 6, by - 80, mx, by - 80)
    b += '<path d="M %.1f %.1f h 180 l -20 70 h -140 Z" fill="#c9a05a" stroke="#8a6a34" stroke-width="4"/>' % (bx - 90, by - 56)
    for k in range(4):
        b += '<path d="M %.1f %.1f h %.1f" stroke="#8a6a34" stroke-width="3"/>' % (bx - 86 + k * 5, by - 40 + k * 16, 172 - k * 10)
    # the rescuer with a thumbs up
    rx_, ry_ = w * 0.78, h * 0.6
    b += people.place(dict(skin="#d7a77f", hair="#2b211c", hair_style="neat", clothes="#e8622a", outfit="jacket",
                           mood="smile"), rx_, ry_, 52)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="14" fill="#f2f2f2"/>' % (rx_ - 120, ry_ + 170, 240)
    b += ('<g transform="translate(%.1f %.1f)"><rect x="-22" y="-10" width="44" height="40" rx="10" fill="#d7a77f"/>'
          '<rect x="-10" y="-44" width="18" height="40" rx="9" fill="#d7a77f"/>'
          '<path d="M -60 60 L -20 20" stroke="#e8622a" stroke-width="34" stroke-linecap="round"/></g>' % (rx_ - 150, ry_ + 60))
    b += drone(w * 0.56, h * 0.16, 1.6, "#3fd66b")
    b += '<rect x="%.1f" y="%.1f" width="50" height="8" fill="#ffffff"/>' % (w * 0.56 - 25, h * 0.16 - 6)
    return d, b


SCENES = {
    "house": house,
    "magnet": magnet,
    "wardrobe": (720, 960, wardrobe),
    "photo_tema": photo_tema,
    "login_note": login_note,
    "receipt[s]": (720, 960, receipt),
    "ticket": ticket,
    "desktop": desktop,
    "letter": (720, 960, letter),
    "garden": garden,
    "news_raid": news_raid,
    "envelope": envelope,
    "street_night": street_night,
    "zero_chart": zero_chart,
    "map": pencil_map,
    "camera_log": (960, 720, camera_log),
    "garden_mug": garden_mug,
    "news_zero": news_zero,
    "news_station": news_station,
    "news_agency": news_agency,
    "news_moon": news_moon,
    "grandma_garden": grandma_garden,
    "summons": summons,
    "nika_box": nika_box,
    "platform_night": platform_night,
    "dark_car": dark_car,
    "darina_album": darina_album,
    "garden_summer": garden_summer,
    "news_drones": news_drones,
}
