"""Interface icons (flat vector, one SVG each) and the notification icons."""

import math
import os

from svg import doc, render, lin_grad, rad_grad, blur_filter, text

INK = "#323232"        # icons of the light mode; the screen tints them further
WHITE = "#ffffff"      # icons of the dark modes ("...White")
NIGHT_ARROW = "#c8c8c8"
TEAL = "#2ebfa5"
TEAL_DARK = "#1f8f7c"


def _star_path(cx, cy, ro, ri, n=5):
    pts = []
    for k in range(2 * n):
        r = ro if k % 2 == 0 else ri
        a = -math.pi / 2 + k * math.pi / n
        pts.append("%.2f %.2f" % (cx + r * math.cos(a), cy + r * math.sin(a)))
    return "M" + " L".join(pts) + " Z"


def trophy_svg(c):
    # The star is cut out of the cup with a mask so the icon stays one colour.
    body = (
        '<mask id="m"><rect width="96" height="96" fill="#fff"/>'
        '<path d="%s" fill="#000"/></mask>'
        '<g mask="url(#m)">'
        '<g fill="{c}" stroke="{c}" stroke-linejoin="round">'
        '<path d="M28 16 H68 V38 C68 53 59 62 48 62 C37 62 28 53 28 38 Z" stroke-width="2"/>'
        '<path d="M29 23 H17 C17 37 23 45 33 47" fill="none" stroke-width="6" stroke-linecap="round"/>'
        '<path d="M67 23 H79 C79 37 73 45 63 47" fill="none" stroke-width="6" stroke-linecap="round"/>'
        '<rect x="43" y="60" width="10" height="12" stroke-width="0"/>'
        '<rect x="30" y="71" width="36" height="10" rx="3" stroke-width="0"/>'
        '</g></g>'
    ) % _star_path(48, 36, 10, 4.2)
    return doc(96, 96, body.replace("{c}", c))


def back_svg(c):
    return doc(96, 96, '<path d="M62 14 L28 48 L62 82" fill="none" stroke="%s" '
                       'stroke-width="10" stroke-linecap="round" stroke-linejoin="round"/>' % c)


def chevron_svg(c, right):
    d = "M38 22 L64 48 L38 74" if right else "M58 22 L32 48 L58 74"
    return doc(96, 96, '<path d="%s" fill="none" stroke="%s" stroke-width="11" '
                       'stroke-linecap="round" stroke-linejoin="round"/>' % (d, c))


def info_svg(c):
    return doc(96, 96,
               '<circle cx="48" cy="48" r="38" fill="none" stroke="%s" stroke-width="7"/>'
               '<circle cx="48" cy="29" r="5.5" fill="%s"/>'
               '<path d="M48 43 V70" stroke="%s" stroke-width="9" stroke-linecap="round"/>'
               % (c, c, c))


def gear_path(cx, cy, r_out, r_in, teeth, tooth_out=7.5, tooth_in=12.0):
    pts = []
    step = 360.0 / teeth
    for i in range(teeth):
        a = i * step
        for ang, r in ((a - tooth_in, r_in), (a - tooth_out, r_out),
                       (a + tooth_out, r_out), (a + tooth_in, r_in)):
            t = math.radians(ang)
            pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
        # follow the root circle to the next tooth
        for k in range(1, 4):
            t = math.radians(a + tooth_in + (step - 2 * tooth_in) * k / 4)
            pts.append((cx + r_in * math.cos(t), cy + r_in * math.sin(t)))
    return "M" + " L".join("%.2f %.2f" % p for p in pts) + " Z"


def settings_svg(c):
    d = gear_path(48, 48, 42, 32, 8)
    hole = "M48 34 A14 14 0 1 0 48.01 34 Z"
    return doc(96, 96, '<path d="%s %s" fill="%s" fill-rule="evenodd" stroke="%s" '
                       'stroke-width="3" stroke-linejoin="round"/>' % (d, hole, c, c))


def circle_svg(size, fill, highlight=None, shadow=False):
    r = size / 2.0
    defs, body = "", ""
    if shadow:
        defs += blur_filter("sh", 1.6)
        body += ('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#000" fill-opacity="0.28" '
                 'filter="url(#sh)"/>' % (r, r + 1.5, r - 4))
        rr = r - 4
    else:
        rr = r - 1
    if highlight:
        defs += rad_grad("g", [(0, highlight), (1, fill)], cx=0.4, cy=0.35, r=0.7)
        body += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="url(#g)"/>' % (r, r, rr)
    else:
        body += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s"/>' % (r, r, rr, fill)
    return doc(size, size, body, defs)


def audio_svg(state, disc, glyph):
    body = '<circle cx="48" cy="48" r="46" fill="%s"/>' % disc
    if state == "play":
        body += ('<path d="M39 29 L69 48 L39 67 Z" fill="%s" stroke="%s" stroke-width="7" '
                 'stroke-linejoin="round"/>' % (glyph, glyph))
    else:
        body += ('<rect x="33" y="29" width="11" height="38" rx="3" fill="%s"/>'
                 '<rect x="52" y="29" width="11" height="38" rx="3" fill="%s"/>' % (glyph, glyph))
    return doc(96, 96, body)


AUDIO_MODES = {
    # mode: (disc colour, glyph colour)
    "Classic": (TEAL, WHITE),
    "Night": ("#c8c8c8", "#1c1c1c"),
    "Special": ("#4f8f93", "#e4eef0"),
}


def bubble_path(x0, y0, x1, y1, r, tail):
    """A rounded speech bubble with a tail at the lower left; tail = (tx, ty)."""
    tx, ty = tail
    return ("M{a} {y0} H{b} A{r} {r} 0 0 1 {x1} {c} V{d} A{r} {r} 0 0 1 {b} {y1} "
            "H{e} L{tx} {ty} L{f} {y1} H{a} A{r} {r} 0 0 1 {x0} {d} V{c} A{r} {r} 0 0 1 {a} {y0} Z"
            ).format(a=x0 + r, b=x1 - r, c=y0 + r, d=y1 - r, e=x0 + r * 1.9, f=x0 + r * 0.9,
                     x0=x0, x1=x1, y0=y0, y1=y1, r=r, tx=tx, ty=ty)


def app_small_svg():
    b = bubble_path(10, 12, 86, 70, 20, (16, 88))
    body = ('<mask id="m"><rect width="96" height="96" fill="#fff"/>'
            + text(48, 59, "P", 46, fill="#000", weight="bold") +
            '</mask><path d="%s" fill="#fff" mask="url(#m)"/>' % b)
    return doc(96, 96, body)


def app_large_svg():
    defs = (lin_grad("bg", [(0, "#3fd6ba"), (1, "#16806f")], 0, 0, 1, 1)
            + blur_filter("sh", 5))
    b = bubble_path(44, 50, 212, 178, 44, (58, 218))
    body = ('<rect x="0" y="0" width="256" height="256" rx="56" fill="url(#bg)"/>'
            '<circle cx="210" cy="46" r="80" fill="#fff" fill-opacity="0.07"/>'
            '<path d="%s" fill="#0a4a40" fill-opacity="0.35" transform="translate(0 7)" filter="url(#sh)"/>'
            '<path d="%s" fill="#ffffff"/>' % (b, b)
            + text(128, 152, "P", 104, fill="#1f9c86", weight="bold") +
            '<circle cx="188" cy="76" r="13" fill="#f2b705"/>')
    return doc(256, 256, body, defs)


def build(assets):
    icons = os.path.join(assets, "icons")
    out = []

    def put(name, svg_text):
        path = os.path.join(icons, name + ".png")
        render(svg_text, path)
        out.append(path)

    put("achive", trophy_svg(INK))
    put("achiveWhite", trophy_svg(WHITE))
    put("backArrow", back_svg(INK))
    put("backArrowWhite", back_svg(WHITE))
    put("infoIcon", info_svg(INK))
    put("infoIconWhite", info_svg(WHITE))
    put("settingsIcon", settings_svg(INK))
    put("settingsIconWhite", settings_svg(WHITE))
    put("leftArrowClassic", chevron_svg(INK, False))
    put("rightArrowClassic", chevron_svg(INK, True))
    put("leftArrowNight", chevron_svg(NIGHT_ARROW, False))
    put("rightArrowNight", chevron_svg(NIGHT_ARROW, True))
    put("goldCircle", circle_svg(96, "#e9a800", highlight="#ffd95a"))
    put("redCircle", circle_svg(96, "#e0413a"))
    put("whiteCircle", circle_svg(96, "#ffffff"))
    put("whiteCircle80x80", circle_svg(80, "#ffffff", shadow=True))
    for mode, (disc, glyph) in AUDIO_MODES.items():
        put("playForAudio" + mode, audio_svg("play", disc, glyph))
        put("pauseForAudio" + mode, audio_svg("pause", disc, glyph))

    small = os.path.join(assets, "app_icon_small.png")
    render(app_small_svg(), small)
    large = os.path.join(assets, "app_icon_large.png")
    render(app_large_svg(), large)
    out += [small, large]
    return out
