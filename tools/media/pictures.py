"""Story pictures: chat pictures, full-screen scenes, news and group pictures.

A picture is drawn by the scene registered for its resource name in
scenes_story.SCENES when there is one; otherwise a scene is put together
from the words of its description (place, time of day, what is shown).
Either way the result is a flat illustration in the same style as the
character photos.
"""

import re

import people
import scenery as sc
from svg import (doc, text, lin_grad, rad_grad, blur_filter, darken, lighten, mix, rng, wrap,
                 FONT, FONT_SERIF, FONT_MONO)

SIZES = {
    "picture": (960, 720),
    "chat": (960, 720),
    "group": (960, 720),
    "news": (960, 540),
    "fullscreen": (720, 1280),
}

PORTRAIT_WORDS = ("portrait", "vertical", "screenshot", "selfie", "вертикал", "скриншот", "селфи", "phone screen")


def size_for(kind, describe):
    w, h = SIZES.get(kind, SIZES["picture"])
    d = describe.lower()
    if kind in ("picture", "chat", "group") and any(k in d for k in PORTRAIT_WORDS):
        return 720, 960
    return w, h


# ------------------------------------------------------------ time of day

TOD = {
    "day": dict(sky=[(0, "#7fbfe9"), (1, "#dff1fb")], far="#b7cfe0", near="#7d93a8", ground="#8c9a7a",
                windows=None, light=0.0),
    "dusk": dict(sky=[(0, "#2b3a6e"), (0.55, "#c86b6b"), (1, "#f6b56b")], far="#5a4e74", near="#2e2a48",
                 ground="#2d2a3c", windows="#ffc46b", light=0.5),
    "night": dict(sky=[(0, "#070b24"), (1, "#24306a")], far="#1a2150", near="#0e1233", ground="#141833",
                  windows="#ffd27a", light=1.0),
    "dawn": dict(sky=[(0, "#9fb8e6"), (0.6, "#f3c3b2"), (1, "#ffe2b8")], far="#b49fb8", near="#7a6a8a",
                 ground="#6f6a7a", windows="#ffe9b0", light=0.2),
}


def time_of_day(d):
    d = d.lower()
    if any(k in d for k in ("night", "ночь", "ночн", "тёмн", "темн", "dark", "midnight", "полноч", "moon", "лун",
                                 "star", "звёзд", "звезд")):
        return "night"
    if any(k in d for k in ("dusk", "sunset", "evening", "вечер", "закат", "сумер")):
        return "dusk"
    if any(k in d for k in ("dawn", "morning", "sunrise", "утро", "утрен", "рассвет")):
        return "dawn"
    return "day"


def quoted(d):
    """Text the picture should show: the first «...», "..." or '...' in the description."""
    for pat in ("«([^»]+)»", '"([^"]+)"', "“([^”]+)”", "'([^']{3,})'"):
        m = re.search(pat, d)
        if m:
            return m.group(1)
    return None


# ------------------------------------------------------------ scenes

def scene_city(w, h, r, tod, street=True):
    t = TOD[tod]
    d, b = sc.sky("c", w, h, t["sky"])
    if tod == "night":
        dd, bb = sc.stars("c", r, w, h, 60, 0, 0.45)
        b += bb
        dd, bb = sc.moon("c", w * 0.8, h * 0.16, min(w, h) * 0.05)
        d += dd
        b += bb
    elif tod == "day":
        dd, bb = sc.sun("c", w * 0.2, h * 0.18, min(w, h) * 0.06, "#fff1b8")
        d += dd
        b += bb
    base = h * 0.72
    dd, bb = sc.skyline("cf", r, w, base, h * 0.15, h * 0.38, t["far"], windows=t["windows"], wprob=0.2)
    b += bb
    dd, bb = sc.skyline("cn", r, w, base + h * 0.04, h * 0.1, h * 0.3, t["near"], windows=t["windows"], wprob=0.35,
                        wmin=50, wmax=110)
    b += bb
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="%s"/>' % (base + h * 0.04, w, h, t["ground"])
    if street:
        y = base + h * 0.12
        b += '<rect y="%.1f" width="%d" height="%.1f" fill="%s"/>' % (y, w, h * 0.1, darken(t["ground"], 0.25))
        for x in range(20, w, 90):
            b += '<rect x="%d" y="%.1f" width="44" height="5" fill="#e8e8e8" fill-opacity="0.6"/>' % (x, y + h * 0.048)
        d += rad_grad("lampg", [(0, "#ffe6a0", 0.75 * t["light"] + 0.05), (1, "#ffe6a0", 0)])
        for x in range(int(w * 0.1), w, int(w * 0.28)):
            top = base - h * 0.12
            b += '<path d="M %d %.1f V %.1f h 26" fill="none" stroke="#2a2a33" stroke-width="5"/>' % (x, y, top)
            b += '<circle cx="%d" cy="%.1f" r="%.1f" fill="url(#lampg)"/>' % (x + 26, top + 8, h * 0.09)
            b += '<rect x="%d" y="%.1f" width="16" height="9" rx="3" fill="%s"/>' % (
                x + 18, top, "#ffe6a0" if t["light"] > 0.3 else "#d9d9d9")
    return d, b


def scene_forest(w, h, r, tod):
    t = TOD[tod]
    d, b = sc.sky("f", w, h, t["sky"])
    if tod == "night":
        dd, bb = sc.stars("f", r, w, h, 70, 0, 0.5)
        b += bb
        dd, bb = sc.moon("f", w * 0.75, h * 0.18, min(w, h) * 0.05)
        d += dd
        b += bb
    greens = {"day": ("#8fb39a", "#5e8c6a", "#355e44"), "dusk": ("#6a5a78", "#433d5c", "#25223a"),
              "night": ("#1d2650", "#141a3c", "#0a0e24"), "dawn": ("#a99bb5", "#7f7392", "#4f4766")}[tod]
    for (base, hmin, hmax, col, n) in ((h * 0.66, h * 0.22, h * 0.32, greens[0], 14),
                                       (h * 0.78, h * 0.3, h * 0.45, greens[1], 11),
                                       (h * 0.95, h * 0.45, h * 0.65, greens[2], 8)):
        dd, bb = sc.forest("f", r, w, base, hmin, hmax, col, n)
        b += bb
        b += '<rect y="%.1f" width="%d" height="%.1f" fill="%s"/>' % (base - hmin * 0.12, w, h, col)
    return d, b


def scene_water(w, h, r, tod):
    t = TOD[tod]
    d, b = sc.sky("w", w, h, t["sky"])
    hz = h * 0.58
    if tod == "night":
        dd, bb = sc.stars("w", r, w, h, 60, 0, 0.5)
        b += bb
        dd, bb = sc.moon("w", w * 0.5, h * 0.22, min(w, h) * 0.06, crescent=False)
    else:
        dd, bb = sc.sun("w", w * 0.5, hz - h * 0.06, min(w, h) * 0.07,
                        "#ffb36b" if tod in ("dusk", "dawn") else "#fff1b8")
    d += dd
    b += bb
    dd, bb = sc.hills("w", w, int(hz) + 1, hz, h * 0.06, t["far"], phase=0.5, waves=3)
    b += bb
    water = {"day": "#4f93c2", "dusk": "#5a4f7a", "night": "#0c1438", "dawn": "#9c9cc8"}[tod]
    d += lin_grad("wa", [(0, lighten(water, 0.2)), (1, darken(water, 0.3))])
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="url(#wa)"/>' % (hz, w, h - hz)
    glint = "#fff3c4" if tod != "night" else "#dfe4ff"
    for k in range(18):
        y = hz + (h - hz) * (k + 1) / 19.0
        ww = (w * 0.04) + (w * 0.16) * k / 18.0
        b += '<rect x="%.1f" y="%.1f" width="%.1f" height="3" rx="1.5" fill="%s" fill-opacity="%.2f"/>' % (
            w * 0.5 - ww / 2 + r.uniform(-20, 20), y, ww, glint, 0.55 - k * 0.02)
    return d, b


def scene_room(w, h, r, tod, lamp=True):
    t = TOD[tod]
    wall = {"day": "#efe4d2", "dusk": "#d9b99a", "night": "#3a3550", "dawn": "#ead8cf"}[tod]
    d = lin_grad("rw", [(0, lighten(wall, 0.1)), (1, darken(wall, 0.1))]) + lin_grad("rs", t["sky"])
    b = '<rect width="%d" height="%d" fill="url(#rw)"/>' % (w, h)
    wx, wy, ww, wh = w * 0.08, h * 0.12, w * 0.36, h * 0.46
    b += sc.window_frame(wx, wy, ww, wh, lighten(wall, 0.5), "rs")
    if tod == "night":
        b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#eef0ff"/>' % (wx + ww * 0.72, wy + wh * 0.25, min(w, h) * 0.025)
    b += '<rect y="%.1f" width="%d" height="%.1f" fill="%s"/>' % (h * 0.74, w, h, darken(wall, 0.35))
    # desk with a laptop and a mug
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="6" fill="#8a5a3b"/>' % (w * 0.48, h * 0.66, w * 0.48, h * 0.04)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#6e4630"/>' % (w * 0.52, h * 0.7, w * 0.03, h * 0.3)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#6e4630"/>' % (w * 0.89, h * 0.7, w * 0.03, h * 0.3)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="8" fill="#2b2f3a"/>' % (w * 0.6, h * 0.46, w * 0.22, h * 0.19)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="4" fill="#6fb6ff" fill-opacity="0.85"/>' % (
        w * 0.615, h * 0.475, w * 0.19, h * 0.155)
    b += '<path d="M %.1f %.1f h %.1f l %.1f %.1f h %.1f Z" fill="#3a3f4d"/>' % (
        w * 0.6, h * 0.65, w * 0.22, w * 0.03, h * 0.012, -w * 0.28)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="6" fill="#e8785a"/>' % (w * 0.86, h * 0.59, w * 0.045, h * 0.07)
    if lamp:
        d += rad_grad("rl", [(0, "#fff1c4", 0.8), (1, "#fff1c4", 0)])
        b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="url(#rl)"/>' % (w * 0.52, h * 0.5, h * 0.28)
        b += '<path d="M %.1f %.1f l %.1f %.1f" stroke="#2a2a33" stroke-width="5"/>' % (w * 0.5, h * 0.66, w * 0.02, -h * 0.16)
        b += '<path d="M %.1f %.1f l %.1f 0 l %.1f %.1f l %.1f 0 Z" fill="#2ebfa5"/>' % (
            w * 0.49, h * 0.48, w * 0.06, w * 0.012, h * 0.05, -w * 0.084)
    if tod == "night":
        b += '<rect width="%d" height="%d" fill="#0a0c20" fill-opacity="0.25"/>' % (w, h)
    return d, b


def scene_note(w, h, r, tod, message=None):
    d = lin_grad("tb", [(0, "#9a6a45"), (1, "#6e4630")])
    b = '<rect width="%d" height="%d" fill="url(#tb)"/>' % (w, h)
    for k in range(9):
        y = h * k / 9.0 + r.uniform(-6, 6)
        b += '<path d="M 0 %.1f C %.1f %.1f %.1f %.1f %d %.1f" fill="none" stroke="#5a3824" stroke-opacity="0.35" ' \
             'stroke-width="3"/>' % (y, w * 0.3, y + 10, w * 0.6, y - 10, w, y + 4)
    pw, ph = min(w * 0.62, h * 0.8 * 0.8), h * 0.8
    px, py = (w - pw) / 2, h * 0.1
    d += blur_filter("ns", 8)
    b += '<g transform="rotate(-3 %.1f %.1f)">' % (w / 2, h / 2)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#000" fill-opacity="0.35" filter="url(#ns)"/>' % (
        px + 8, py + 12, pw, ph)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#fbf6e9"/>' % (px, py, pw, ph)
    for k in range(1, 14):
        y = py + ph * 0.1 + k * ph * 0.064
        b += '<path d="M %.1f %.1f H %.1f" stroke="#9fc3e0" stroke-width="2"/>' % (px + 20, y, px + pw - 20)
    b += '<path d="M %.1f %.1f V %.1f" stroke="#e8a0a0" stroke-width="2"/>' % (px + pw * 0.14, py, py + ph)
    if message:
        size = ph * 0.052
        lines = wrap(message, max(10, int(pw * 0.74 / (size * 0.62))))[:11]
        for i, ln in enumerate(lines):
            b += text(px + pw * 0.18, py + ph * 0.1 + (i + 1) * ph * 0.064 - 6, ln, size, fill="#1d3a8a",
                      anchor="start", family=FONT_SERIF, extra='font-style="italic"')
    b += '</g>'
    b += '<g transform="rotate(28 %.1f %.1f)"><rect x="%.1f" y="%.1f" width="%.1f" height="16" rx="6" fill="#2b2f3a"/>' \
         '<path d="M %.1f %.1f l 24 8 l -24 8 Z" fill="#e0c29a"/></g>' % (
             w * 0.85, h * 0.7, w * 0.72, h * 0.7, w * 0.2, w * 0.92, h * 0.7)
    return d, b


def scene_screen(w, h, r, tod, message=None):
    """A phone held up, its screen showing a chat or a text."""
    d = lin_grad("sb", [(0, "#2a2f45"), (1, "#11131d")])
    b = '<rect width="%d" height="%d" fill="url(#sb)"/>' % (w, h)
    dd, bb = sc.bokeh("sb", r, w, h, ["#6fb6ff", "#ffb347", "#2ebfa5"], 20, 14, 50, blur=10)
    d += dd
    b += bb
    ph_h = h * 0.88
    ph_w = min(ph_h * 0.5, w * 0.8)
    x0, y0 = (w - ph_w) / 2, h * 0.06
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="#0b0c10"/>' % (x0, y0, ph_w, ph_h, ph_w * 0.12)
    sx, sy, sw, shh = x0 + ph_w * 0.05, y0 + ph_w * 0.08, ph_w * 0.9, ph_h - ph_w * 0.16
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="#f4f6f8"/>' % (sx, sy, sw, shh, ph_w * 0.07)
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#2ebfa5"/>' % (sx, sy + ph_w * 0.05, sw, shh * 0.08)
    b += text(sx + sw / 2, sy + ph_w * 0.05 + shh * 0.055, "Parlevo", shh * 0.035, fill="#ffffff", weight="bold")
    msgs = [message] if message else ["...", "...", "..."]
    y = sy + shh * 0.16
    size = shh * 0.03
    for i, m in enumerate(msgs * (1 if message else 1)):
        lines = wrap(m, max(10, int(sw * 0.7 / (size * 0.56))))[:10]
        bh = len(lines) * size * 1.35 + size
        bx = sx + sw * 0.06
        b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="#ffffff" stroke="#dde3e8"/>' % (
            bx, y, sw * 0.78, bh, size * 0.8)
        for j, ln in enumerate(lines):
            b += text(bx + size * 0.6, y + size * 1.25 + j * size * 1.35, ln, size, fill="#323232", anchor="start")
        y += bh + size
    return d, b


def scene_map(w, h, r, tod, message=None):
    d = lin_grad("mp", [(0, "#f3ead2"), (1, "#e6d7b0")])
    b = '<rect width="%d" height="%d" fill="url(#mp)"/>' % (w, h)
    b += '<path d="M %d %.1f C %.1f %.1f %.1f %.1f %d %.1f" fill="none" stroke="#8cc2e8" stroke-width="%.1f"/>' % (
        0, h * 0.3, w * 0.3, h * 0.1, w * 0.6, h * 0.7, w, h * 0.55, h * 0.06)
    for k in range(7):
        x = r.uniform(0, w)
        b += '<path d="M %.1f 0 C %.1f %.1f %.1f %.1f %.1f %d" fill="none" stroke="#ffffff" stroke-width="10"/>' % (
            x, x + r.uniform(-80, 80), h * 0.4, x + r.uniform(-80, 80), h * 0.6, x + r.uniform(-60, 60), h)
    for k in range(5):
        y = r.uniform(0, h)
        b += '<path d="M 0 %.1f C %.1f %.1f %.1f %.1f %d %.1f" fill="none" stroke="#ffffff" stroke-width="8"/>' % (
            y, w * 0.3, y + r.uniform(-60, 60), w * 0.6, y + r.uniform(-60, 60), w, y + r.uniform(-40, 40))
    for k in range(10):
        x, y = r.uniform(0, w), r.uniform(0, h)
        b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="6" fill="#b8d8a0" fill-opacity="0.8"/>' % (
            x, y, r.uniform(40, 120), r.uniform(30, 90))
    mx, my = w * 0.62, h * 0.42
    b += '<path d="M %.1f %.1f c -30 -40 -40 -60 -40 -80 a 40 40 0 0 1 80 0 c 0 20 -10 40 -40 80 Z" fill="#e0413a"/>' % (mx, my)
    b += '<circle cx="%.1f" cy="%.1f" r="14" fill="#ffffff"/>' % (mx, my - 82)
    if message:
        b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="10" fill="#ffffff" fill-opacity="0.9"/>' % (
            w * 0.06, h * 0.82, w * 0.88, h * 0.12)
        b += text(w / 2, h * 0.9, message[:48], h * 0.05, fill="#323232", weight="bold")
    return d, b


def scene_sky(w, h, r, tod):
    t = TOD[tod]
    d, b = sc.sky("s", w, h, t["sky"])
    dd, bb = sc.stars("s", r, w, h, 160 if tod == "night" else 20, 0, 0.9)
    b += bb
    dd, bb = sc.moon("s", w * 0.65, h * 0.25, min(w, h) * 0.08)
    d += dd
    b += bb
    dd, bb = sc.hills("s", w, h, h * 0.88, h * 0.08, darken(t["near"], 0.3), phase=2, waves=2.5)
    b += bb
    return d, b


def scene_people(w, h, r, tod, n=2):
    """People seen as in a photograph: figures on a soft background."""
    d, b = scene_city(w, h, r, tod, street=False)
    b += '<rect width="%d" height="%d" fill="#ffffff" fill-opacity="0.12"/>' % (w, h)
    skins = ["#f0c7a5", "#e0b48e", "#f3cfb3", "#d7a77f"]
    hairs = ["#2b211c", "#b5562b", "#4a2e1f", "#c9a15b"]
    styles = ["curly", "bun", "neat", "long"]
    clothes = ["#6b7041", "#2b4d57", "#7b3fc4", "#b5653c"]
    s = h * 0.13
    for i in range(n):
        x = w * (i + 1) / (n + 1)
        k = r.randrange(4)
        b += people.place(dict(skin=skins[k], hair=hairs[(k + i) % 4], hair_style=styles[(k + i) % 4],
                               clothes=clothes[(k + 2 * i) % 4], outfit="tee", mood="smile"), x, h * 0.5, s)
    return d, b


def scene_abstract(w, h, r, tod, message=None):
    t = TOD[tod]
    d, b = sc.sky("a", w, h, t["sky"])
    dd, bb = sc.bokeh("a", r, w, h, ["#ffffff", lighten(t["far"], 0.4), "#ffd27a"], 26, 20, 80, blur=12)
    d += dd
    b += bb
    if message:
        b += text(w / 2, h / 2, message[:40], min(w, h) * 0.07, fill="#ffffff", weight="bold")
    return d, b


RULES = [
    (("записк", "note", "letter", "письм", "листок", "paper", "лист бумаги", "handwrit"), scene_note, True),
    (("screenshot", "скриншот", "экран", "screen", "phone", "телефон", "message", "переписк"), scene_screen, True),
    (("map", "карт", "схем", "route", "маршрут"), scene_map, True),
    (("forest", "лес", "pine", "сосн", "ель", "hike", "поход"), scene_forest, False),
    (("sea", "море", "river", "рек", "lake", "озер", "water", "вода", "набережн", "пляж", "beach"), scene_water, False),
    (("room", "комнат", "квартир", "kitchen", "кухн", "desk", "стол", "office", "офис", "interior"), scene_room, False),
    (("star", "звезд", "sky", "небо", "moon", "луна", "лун"), scene_sky, False),
    (("people", "friends", "друз", "photo of", "фото", "снимок", "selfie", "селфи", "семь", "family"), scene_people,
     False),
    (("city", "город", "street", "улиц", "двор", "yard", "подъезд", "house", "дом", "building", "здани", "station",
      "станц", "остановк", "bridge", "мост", "площад"), scene_city, False),
]


def compose(kind, name, describe, custom=None):
    """The SVG document of one story picture."""
    w, h = size_for(kind, describe)
    if isinstance(custom, tuple):
        w, h, custom = custom
    r = rng("picture", name)
    tod = time_of_day(describe)
    if custom is not None:
        d, b = custom(w, h, r, tod)
    else:
        low = describe.lower()
        d = b = None
        for words, fn, takes_text in RULES:
            if any(k in low for k in words):
                if takes_text:
                    d, b = fn(w, h, r, tod, message=quoted(describe))
                else:
                    d, b = fn(w, h, r, tod)
                break
        if d is None:
            d, b = scene_abstract(w, h, r, tod, message=quoted(describe))
    if kind == "news":
        dd, bb = sc.vignette("nv", w, h, strength=0.3)
        d += dd
        b += bb
    return doc(w, h, b, d)
