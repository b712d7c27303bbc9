"""Photos (720x960) and round avatars (256x256) of the story's characters.

Every drawn character is a scene of 720x960 units; the round avatar is a
square crop of the same scene around the head, so photo and avatar always
match.  Emblem-like accounts (the app account, the news channel, the group
chat, bots, hidden numbers) get artwork drawn for the circle directly.

Characters not listed in STYLES get a figure whose palette and hair are
derived from their name, so a new character never lacks a picture.
"""

import math

import people
import scenery as sc
from svg import (doc, text, lin_grad, rad_grad, blur_filter, darken, lighten, mix, rng,
                 FONT_MONO)

PW, PH = 720, 960            # photo size
HEAD_X, HEAD_Y, HEAD_S = 360, 430, 150
AVATAR = 256


# ---------------------------------------------------------------- scenes

def bg_forest(r):
    d, b = sc.sky("f", PW, PH, [(0, "#f1e4c4"), (0.55, "#dcc493"), (1, "#b9a06f")])
    for (base, hmin, hmax, col, n) in ((640, 220, 320, "#a9a98c", 11), (720, 280, 420, "#7d8466", 9),
                                       (820, 380, 560, "#56603f", 7)):
        dd, bb = sc.forest("f", r, PW, base, hmin, hmax, col, n)
        b += bb
        b += '<rect y="%d" width="%d" height="%d" fill="%s"/>' % (base - hmin * 0.12, PW, PH, col)
        b += '<rect y="%d" width="%d" height="%d" fill="%s" fill-opacity="0.25"/>' % (base - 40, PW, PH, "#f1e4c4")
    b += '<rect y="800" width="%d" height="%d" fill="#5d5234"/>' % (PW, PH)
    return d, b


def overlay_old_photo(date_stamp=None):
    d = (rad_grad("leak", [(0, "#ff9a3c", 0.45), (1, "#ff9a3c", 0)], cx=0.95, cy=0.05, r=0.6)
         + rad_grad("vig", [(0.5, "#3a2612", 0), (1, "#3a2612", 0.55)], r=0.78))
    b = ('<rect width="%d" height="%d" fill="#f6e7c8" fill-opacity="0.2"/>'
         '<rect width="%d" height="%d" fill="url(#leak)"/>'
         '<rect width="%d" height="%d" fill="url(#vig)"/>' % (PW, PH, PW, PH, PW, PH))
    if date_stamp:
        b += text(PW - 40, PH - 44, date_stamp, 34, fill="#ff8a2a", weight="bold", anchor="end",
                  family=FONT_MONO, opacity=0.9)
    return d, b


def bg_dusk_city(r):
    d, b = sc.sky("n", PW, PH, [(0, "#173f4b"), (0.45, "#3c6e72"), (0.78, "#d9954f"), (1, "#e8b06a")])
    d += blur_filter("nb", 3)
    dd, bb = sc.skyline("n", r, PW, 900, 180, 460, "#1d3f47", windows="#ffc46b", wprob=0.3)
    b += '<g filter="url(#nb)">%s</g>' % bb
    dd, bb = sc.bokeh("n", r, PW, PH, ["#ffb347", "#ffd58a", "#5fc7c0", "#ff8f5a"], 40, 10, 34,
                      top=0.15, bottom=0.95, blur=5)
    d += dd
    b += bb
    return d, b


def bg_memphis(r):
    d = lin_grad("m", [(0, "#ff5fa2"), (1, "#8a4dff")], 0, 0, 1, 1)
    b = '<rect width="%d" height="%d" fill="url(#m)"/>' % (PW, PH)
    for i in range(6):
        for j in range(8):
            b += '<circle cx="%d" cy="%d" r="4" fill="#ffffff" fill-opacity="0.35"/>' % (500 + i * 30, 90 + j * 30)
    b += '<circle cx="120" cy="170" r="70" fill="#ffd23f"/>'
    b += '<circle cx="640" cy="640" r="46" fill="none" stroke="#ffffff" stroke-width="14"/>'
    zz = " ".join("L %d %d" % (40 + k * 40, 600 + (0 if k % 2 else 40)) for k in range(1, 7))
    b += '<path d="M 40 640 %s" fill="none" stroke="#ffffff" stroke-width="12" stroke-linejoin="round"/>' % zz
    b += '<path d="M 560 300 L 640 250 L 650 340 Z" fill="#35e0d0"/>'
    b += ('<path d="M 60 380 C 100 340 130 420 170 380 C 210 340 240 420 280 380" fill="none" '
          'stroke="#35e0d0" stroke-width="12" stroke-linecap="round"/>')
    b += '<rect x="590" y="90" width="70" height="70" rx="8" fill="#ffd23f" transform="rotate(18 625 125)"/>'
    b += '<path d="M 40 800 l 30 -52 l 30 52 Z" fill="#ffd23f"/>'
    return d, b


def bg_office(r):
    d, b = sc.sky("o", PW, PH, [(0, "#dce9f6"), (1, "#8eaed4")])
    for i in range(5):
        x = -40 + i * 190
        b += '<rect x="%d" y="0" width="14" height="%d" fill="#6f8fb6" fill-opacity="0.55"/>' % (x, PH)
    b += '<rect x="0" y="300" width="%d" height="10" fill="#6f8fb6" fill-opacity="0.45"/>' % PW
    dd, bb = sc.skyline("o", r, PW, 760, 120, 380, "#a8c1de", windows="#eef5fc", wprob=0.5, wmin=40, wmax=90)
    b += '<g opacity="0.75">%s</g>' % bb
    for k in range(3):
        b += ('<path d="M %d 0 L %d 0 L %d %d L %d %d Z" fill="#ffffff" fill-opacity="0.13"/>'
              % (120 + k * 160, 190 + k * 160, -80 + k * 160, PH, -150 + k * 160, PH))
    b += '<rect y="800" width="%d" height="%d" fill="#5f7fa6"/>' % (PW, PH)
    return d, b


def bg_kitchen(r):
    d = (lin_grad("kw", [(0, "#f6dfb4"), (1, "#ecc890")])
         + lin_grad("kg", [(0, "#ffcf8a"), (1, "#f7876a")])
         + rad_grad("kl", [(0, "#fff3c4", 0.9), (1, "#fff3c4", 0)]))
    b = '<rect width="%d" height="%d" fill="url(#kw)"/>' % (PW, PH)
    b += '<rect y="560" width="%d" height="400" fill="#e7c38d"/>' % PW
    for i in range(0, PW, 60):
        b += '<path d="M %d 560 V %d" stroke="#d6ad73" stroke-width="3"/>' % (i, PH)
    for j in range(560, PH, 60):
        b += '<path d="M 0 %d H %d" stroke="#d6ad73" stroke-width="3"/>' % (j, PW)
    # window with curtains, evening outside
    b += sc.window_frame(30, 110, 200, 260, "#fbf3e4", "kg")
    b += '<circle cx="90" cy="190" r="24" fill="#fff0c8" fill-opacity="0.85"/>'
    b += '<path d="M 10 95 C 60 180 40 320 70 400 L 10 400 Z" fill="#c0392b"/>'
    b += '<path d="M 250 95 C 200 180 220 320 190 400 L 250 400 Z" fill="#c0392b"/>'
    for y in range(110, 400, 28):
        b += '<path d="M 14 %d H 60 M 200 %d H 246" stroke="#f4d6c8" stroke-width="6" stroke-opacity="0.7"/>' % (y, y)
    b += '<rect x="0" y="86" width="265" height="14" rx="6" fill="#8a5a3b"/>'
    # shelf with jars and cups
    b += '<rect x="500" y="250" width="220" height="14" fill="#8a5a3b"/>'
    for i, (c, hgt) in enumerate((("#c9e2f0", 70), ("#f1b24a", 54), ("#9cc28a", 80), ("#e8785a", 46))):
        x = 512 + i * 52
        b += '<rect x="%d" y="%d" width="40" height="%d" rx="8" fill="%s"/>' % (x, 250 - hgt, hgt, c)
        b += '<rect x="%d" y="%d" width="44" height="10" rx="4" fill="#8a5a3b"/>' % (x - 2, 244 - hgt)
    b += '<rect x="500" y="420" width="220" height="14" fill="#8a5a3b"/>'
    for i in range(3):
        x = 520 + i * 64
        b += ('<path d="M %d 380 h 42 v 30 a 10 10 0 0 1 -10 10 h -22 a 10 10 0 0 1 -10 -10 Z" fill="#fdfaf3"/>'
              '<path d="M %d 388 a 9 9 0 0 1 0 18" fill="none" stroke="#fdfaf3" stroke-width="5"/>'
              '<circle cx="%d" cy="398" r="5" fill="#c0392b"/>' % (x, x + 42, x + 21))
    # lamp
    b += '<path d="M 400 0 V 70" stroke="#5b3b27" stroke-width="4"/>'
    b += '<circle cx="400" cy="110" r="140" fill="url(#kl)"/>'
    b += '<path d="M 350 110 Q 400 40 450 110 Z" fill="#c0392b"/>'
    b += '<circle cx="400" cy="112" r="10" fill="#fff6d8"/>'
    return d, b


def cat(x, y, s=1.0):
    """A sleeping ginger cat curled up, about 300 x 150 units at s = 1."""
    g = "#e8893a"
    dk = "#b85f1f"
    lt = "#f7c184"
    b = ['<g transform="translate(%.1f %.1f) scale(%.2f)">' % (x, y, s)]
    b.append('<path d="M 130 20 C 190 0 200 90 120 100" fill="none" stroke="%s" stroke-width="26" '
             'stroke-linecap="round"/>' % g)
    b.append('<ellipse cx="0" cy="40" rx="150" ry="78" fill="%s"/>' % g)
    for k in range(5):
        b.append('<path d="M %d -26 q 14 40 0 80" fill="none" stroke="%s" stroke-width="12" '
                 'stroke-linecap="round"/>' % (-60 + k * 38, dk))
    b.append('<ellipse cx="-40" cy="88" rx="60" ry="22" fill="%s"/>' % lt)
    b.append('<path d="M -190 -20 L -176 -82 L -138 -46 Z M -100 -30 L -92 -92 L -58 -50 Z" fill="%s"/>' % g)
    b.append('<path d="M -176 -66 L -160 -48 M -90 -72 L -80 -52" stroke="%s" stroke-width="8"/>' % "#f4a6a0")
    b.append('<ellipse cx="-130" cy="10" rx="76" ry="64" fill="%s"/>' % g)
    b.append('<path d="M -172 -4 q 14 10 28 0 M -120 -4 q 14 10 28 0" fill="none" stroke="#5a2e10" '
             'stroke-width="6" stroke-linecap="round"/>')
    b.append('<path d="M -136 20 l 8 8 l 8 -8 Z" fill="#e26d6d"/>')
    b.append('<path d="M -190 22 h -40 M -188 32 l -38 10 M -80 22 h 40 M -82 32 l 38 10" stroke="%s" '
             'stroke-width="3"/>' % lt)
    b.append('<path d="M -154 -46 q 24 14 48 0" fill="none" stroke="%s" stroke-width="9" '
             'stroke-linecap="round"/>' % dk)
    b.append('</g>')
    return "".join(b)


def bg_dark_room(r):
    d = (lin_grad("dr", [(0, "#17171c"), (1, "#060607")])
         + rad_grad("led", [(0, "#ff3030", 0.95), (0.2, "#b22222", 0.5), (1, "#b22222", 0)])
         + rad_grad("mon", [(0, "#3a0c0c", 0.8), (1, "#3a0c0c", 0)]))
    b = '<rect width="%d" height="%d" fill="url(#dr)"/>' % (PW, PH)
    b += '<ellipse cx="200" cy="380" rx="420" ry="340" fill="url(#mon)"/>'
    snippets = ["ssh node0", "0x00 0x1F 0xB2", "route -n", "while(true)", "ping 10.0.0.9", "--dump",
                "kill -9 4421", "chmod 600 key", "xor eax,eax", "[ 0.000000 ]", "nc -lvp 4444", "#!/bin/sh"]
    for j in range(22):
        s = r.choice(snippets)
        b += text(30 + (j * 97) % 260, 40 + j * 38, s, 20, fill="#b22222", anchor="start", family=FONT_MONO,
                  opacity=r.uniform(0.12, 0.3))
    b += '<rect x="540" y="250" width="120" height="60" rx="8" fill="#101014" stroke="#222228" stroke-width="3"/>'
    b += '<circle cx="630" cy="280" r="90" fill="url(#led)"/>'
    b += '<circle cx="630" cy="280" r="7" fill="#ff4a4a"/>'
    return d, b


def bg_stickers(r):
    d = lin_grad("vs", [(0, "#0b3a3d"), (1, "#0d8a8a")], 0, 0, 1, 1)
    b = '<rect width="%d" height="%d" fill="url(#vs)"/>' % (PW, PH)
    for i in range(0, PW, 40):
        b += '<path d="M %d 0 V %d" stroke="#ffffff" stroke-opacity="0.05" stroke-width="2"/>' % (i, PH)
    for j in range(0, PH, 40):
        b += '<path d="M 0 %d H %d" stroke="#ffffff" stroke-opacity="0.05" stroke-width="2"/>' % (j, PW)
    pal = {"r": "#ff4d6d", "w": "#ffffff", "y": "#ffd23f", "p": "#b388ff", "k": "#1b1b2f", "g": "#9aa5b1",
           "b": "#3a86ff"}
    spots = [(70, 90, sc.PIXEL_HEART, 12, -12), (560, 70, sc.PIXEL_STAR, 12, 14), (600, 420, sc.PIXEL_GHOST, 12, -8),
             (60, 500, sc.PIXEL_PAD, 10, 10), (250, 60, sc.PIXEL_BOLT, 11, 6), (620, 760, sc.PIXEL_HEART, 9, 20),
             (40, 760, sc.PIXEL_STAR, 10, -18)]
    for (x, y, spr, cell, rot) in spots:
        w = len(spr[0]) * cell
        h = len(spr) * cell
        b += '<g transform="rotate(%d %d %d)">%s</g>' % (rot, x + w // 2, y + h // 2,
                                                        sc.pixel_sprite(spr, x, y, cell, pal, border="#ffffff"))
    return d, b


def bg_moon_garden(r, w=PW, h=PH):
    d, b = sc.sky("g", w, h, [(0, "#12153a"), (0.6, "#2a2f6b"), (1, "#3d438a")])
    dd, bb = sc.stars("g", r, w, h, 90, 0, 0.55, "#e6e9ff")
    b += bb
    dd, bb = sc.moon("g", w * 0.62, h * 0.2, w * 0.11, "#e9ecf7", "#9fa9ff")
    d += dd
    b += bb
    hz = h * 0.56
    b += '<rect y="%.1f" width="%d" height="%d" fill="#1a1d45"/>' % (hz, w, h)
    dd, bb = sc.hills("g", w, h, hz + 4, 26, "#161a40", phase=1.0, waves=3.0)
    b += bb
    d += lin_grad("gp", [(0, "#6f76b8"), (1, "#c9cde6")])
    b += ('<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %d L %.1f %d C %.1f %.1f %.1f %.1f %.1f %.1f Z" '
          'fill="url(#gp)" fill-opacity="0.8"/>'
          % (w * 0.49, hz, w * 0.46, hz + (h - hz) * 0.4, w * 0.36, hz + (h - hz) * 0.7, w * 0.3, h,
             w * 0.66, h, w * 0.6, hz + (h - hz) * 0.7, w * 0.54, hz + (h - hz) * 0.4, w * 0.51, hz))
    for k in range(7):
        t = (k + 0.5) / 7.0
        y = hz + (h - hz) * t * t
        b += '<ellipse cx="%.1f" cy="%.1f" rx="%.1f" ry="%.1f" fill="#e3e6f7" fill-opacity="0.35"/>' % (
            w * 0.5 - w * 0.07 * t * t, y, 6 + 26 * t, 2 + 7 * t)
    # two rows of apple trees getting larger towards the viewer
    for side in (-1, 1):
        for k in range(6):
            t = k / 5.0
            y = hz + (h - hz) * (0.04 + 0.8 * t * t)
            x = w * 0.5 + side * (w * 0.07 + w * 0.33 * t + 16)
            hgt = 60 + 300 * t * t
            b += sc.apple_tree(x, y, hgt, "#0b0d24", mix("#151a45", "#0e1130", t),
                               fruit="#c7ccf0" if k > 1 else None, r=r, rim="#4d5598" if k > 0 else None)
    return d, b


# ---------------------------------------------------------------- figures

STYLES = {
    "Артём Сомов": dict(
        scene=bg_forest, post=lambda: overlay_old_photo("23 08 '17"),
        fig=dict(skin="#e0b48e", hair="#2b211c", hair_style="curly", clothes="#6b7041", outfit="jacket",
                 mood="smile", extras=["stubble"]), voice=("ru+m3", 48, 150)),
    "Ника Сомова": dict(
        scene=bg_dusk_city,
        fig=dict(skin="#f0c7a5", hair="#b5562b", hair_style="bun", clothes="#2b4d57", outfit="tee",
                 mood="soft", extras=["scarf", "blush"], scarf="#4d8a4a"), voice=("ru+f2", 55, 150)),
    "Лиза Сомова": dict(
        scene=bg_memphis,
        fig=dict(skin="#f3cfb3", hair="#f3e7c4", hair_style="pixie", clothes="#7b3fc4", outfit="hoodie",
                 mood="smile", extras=["nose_ring", "blush"]), voice=("ru+f4", 68, 175)),
    "Вадим Крылов": dict(
        scene=bg_office,
        fig=dict(skin="#e6bf9c", hair="#1f1d1e", hair_style="neat", clothes="#a9c9ec", outfit="shirt",
                 mood="neutral", extras=["glasses", "badge"], accent="#2d5fa8"), voice=("ru+m1", 40, 155)),
    "Дарина Павловна": dict(
        scene=bg_kitchen, overlay=lambda: cat(420, 840, 0.95),
        fig=dict(skin="#efc9ab", hair="#cfd3d8", hair_style="bob", clothes="#d9c3a0", outfit="cardigan",
                 mood="smile", extras=["reading_glasses", "blush"], inner="#f8f1e4"),
        voice=("ru+f5", 45, 135)),
    "DEVO": dict(
        scene=bg_dark_room,
        fig=dict(skin="#9c7a64", hair="#111114", hair_style="hood", clothes="#1b1b1f", outfit="hoodie",
                 mood="neutral", extras=["shadow_half", "rim_light"], accent="#b22222"),
        voice=("ru+m7", 30, 150)),
    "VaruR0e": dict(
        scene=bg_stickers,
        fig=dict(skin="#f1d0b8", hair="#2ec4b6", hair_style="long", clothes="#1f2d33", outfit="tee",
                 mood="smile", extras=["headphones", "blush"], accent="#00b3b3"),
        voice=("ru+f3", 62, 170)),
}

# speakers who are not drawn as people still need a voice
VOICES = {
    "Городской помощник": ("ru+robosoft", 50, 160),
    "Скрытый номер": ("ru+m3", 42, 145),
    "Служба розыска": ("ru+m4", 40, 150),
    "Городские новости": ("ru+m1", 45, 165),
}


def voice_for(name):
    if name in STYLES and "voice" in STYLES[name]:
        return STYLES[name]["voice"]
    if name in VOICES:
        return VOICES[name]
    r = rng("voice", name)
    return (r.choice(["ru+m1", "ru+m3", "ru+f2", "ru+f4"]), r.randint(35, 65), r.randint(140, 165))


def fallback_style(name):
    r = rng("style", name)
    skins = ["#f1cfb2", "#e6bf9c", "#d7a77f", "#b9825c", "#8d5a3b"]
    hairs = ["#1f1b1a", "#4a2e1f", "#8a5a32", "#c9a15b", "#d8d8d8", "#6b2f2f"]
    clothes = ["#3c6e91", "#8a4f7d", "#4f8a5b", "#b5653c", "#5b5f97", "#2f4858"]
    c = r.choice(clothes)
    hues = [(lighten(c, 0.55), darken(c, 0.25)), ]

    def scene(rr, c=c):
        d = lin_grad("fb", [(0, lighten(c, 0.6)), (1, darken(c, 0.3))], 0, 0, 1, 1)
        b = '<rect width="%d" height="%d" fill="url(#fb)"/>' % (PW, PH)
        dd, bb = sc.bokeh("fb", rr, PW, PH, [lighten(c, 0.8), "#ffffff", lighten(c, 0.4)], 30, 12, 40)
        return d + dd, b + bb

    return dict(scene=scene, fig=dict(skin=r.choice(skins), hair=r.choice(hairs),
                                      hair_style=r.choice(["neat", "bob", "long", "curly", "bun", "pixie"]),
                                      clothes=c, outfit=r.choice(["tee", "shirt", "hoodie", "jacket"]),
                                      mood=r.choice(["smile", "soft"])))


def person_scene(name, st):
    r = rng("scene", name)
    d, b = st["scene"](r)
    b += people.place(st["fig"], HEAD_X, HEAD_Y, HEAD_S)
    if "overlay" in st:
        b += st["overlay"]()
    if "post" in st:
        dd, bb = st["post"]()
        d += dd
        b += bb
    return d, b


def crop_circle(defs, body, cx, cy, size, out=AVATAR):
    x0, y0 = cx - size / 2.0, cy - size / 2.0
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="%.1f %.1f %.1f %.1f">'
            '<defs>%s<clipPath id="avclip"><circle cx="%.1f" cy="%.1f" r="%.1f"/></clipPath></defs>'
            '<g clip-path="url(#avclip)">%s</g></svg>'
            % (out, out, x0, y0, size, size, defs, cx, cy, size / 2.0, body))


def _no_date(st):
    """The avatar of an old photo keeps its tones but not the date stamp."""
    if "post" in st:
        st = dict(st)
        st["post"] = overlay_old_photo
    return st


# ---------------------------------------------------------------- emblems

def emblem_parlevo(size=256):
    c = size / 2.0
    from icons import bubble_path
    d = lin_grad("pg", [(0, "#2ebfa5"), (1, "#7b5cff")], 0, 0, 1, 1)
    b = '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="url(#pg)"/>' % (c, c, c)
    k = size / 256.0
    bp = bubble_path(58 * k, 62 * k, 198 * k, 168 * k, 36 * k, (70 * k, 204 * k))
    b += '<path d="%s" fill="#ffffff"/>' % bp
    b += text(128 * k, 150 * k, "P", 86 * k, fill="#4e8fd6", weight="bold")
    return doc(size, size, b, d)


def emblem_news(w, h, big=False):
    """The news channel: a red disc, a white skyline and a broadcast wave."""
    if not big:
        s = w
        c = s / 2.0
        b = '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#d62828"/>' % (c, c, c)
        b += _news_mark(c, c, s * 0.36)
        return doc(s, s, b)
    d = lin_grad("nw", [(0, "#fbf7f5"), (1, "#efe6e2")])
    b = '<rect width="%d" height="%d" fill="url(#nw)"/>' % (w, h)
    b += '<rect y="%d" width="%d" height="%d" fill="#d62828"/>' % (h - 150, w, 150)
    b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#d62828"/>' % (w / 2, h * 0.36, w * 0.34)
    b += _news_mark(w / 2, h * 0.36, w * 0.245)
    b += text(w / 2, h * 0.72, "ГОРОДСКИЕ", 70, fill="#1f1f1f", weight="bold")
    b += text(w / 2, h * 0.72 + 80, "НОВОСТИ", 70, fill="#d62828", weight="bold")
    b += text(w / 2, h - 62, "каждый день · без выходных", 32, fill="#ffffff")
    return doc(w, h, b, d)


def _news_mark(cx, cy, r, disc="#d62828"):
    """White skyline with a broadcasting tower in the middle, centred on (cx, cy)."""
    parts = []
    base = cy + r * 0.5
    # (left edge, width, height) in units of r
    blocks = [(-0.92, 0.22, 0.42), (-0.72, 0.2, 0.66), (-0.54, 0.22, 0.5), (-0.34, 0.2, 0.82),
              (-0.12, 0.24, 1.0), (0.14, 0.2, 0.74), (0.34, 0.2, 0.56), (0.52, 0.2, 0.7), (0.7, 0.22, 0.44)]
    for (x0, wd, ht) in blocks:
        x, bw, bh = cx + x0 * r, wd * r, ht * r
        parts.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#ffffff"/>' % (x, base - bh, bw + 0.6, bh))
        rows = int(ht / 0.16)
        for j in range(rows):
            for i in range(2):
                if (j + i + int(x0 * 10)) % 3:
                    parts.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>'
                                 % (x + bw * (0.2 + i * 0.42), base - bh + r * (0.08 + j * 0.16), bw * 0.18, r * 0.07, disc))
    parts.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="#ffffff"/>'
                 % (cx - r * 0.98, base, r * 1.96, r * 0.09, r * 0.03))
    ax, ay = cx, base - 1.0 * r
    top = ay - r * 0.3
    parts.append('<path d="M %.1f %.1f V %.1f" stroke="#ffffff" stroke-width="%.1f" stroke-linecap="round"/>'
                 % (ax, ay, top, r * 0.05))
    parts.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#ffffff"/>' % (ax, top, r * 0.055))
    for k in (1, 2):
        rad = r * 0.13 * k
        for sgn in (-1, 1):
            parts.append('<path d="M %.1f %.1f A %.1f %.1f 0 0 %d %.1f %.1f" fill="none" stroke="#ffffff" '
                         'stroke-width="%.1f" stroke-linecap="round"/>'
                         % (ax + sgn * rad * 0.7, top - rad * 0.7, rad, rad, 1 if sgn > 0 else 0,
                            ax + sgn * rad * 0.7, top + rad * 0.7, r * 0.045))
    return "".join(parts)


def circuit(r, w, h, n, colour, opacity=0.45):
    s = []
    for _ in range(n):
        x = round(r.uniform(0, w) / 20) * 20
        y = round(r.uniform(0, h) / 20) * 20
        pts = [(x, y)]
        for _ in range(r.randint(2, 4)):
            if r.random() < 0.5:
                x += r.choice((-1, 1)) * r.randint(2, 7) * 20
            else:
                y += r.choice((-1, 1)) * r.randint(2, 7) * 20
            pts.append((x, y))
        s.append('<path d="M %s" fill="none" stroke="%s" stroke-width="3" stroke-opacity="%.2f" '
                 'stroke-linejoin="round"/>' % (" L ".join("%d %d" % p for p in pts), colour, opacity))
        for (px, py) in (pts[0], pts[-1]):
            s.append('<circle cx="%d" cy="%d" r="6" fill="none" stroke="%s" stroke-width="3" stroke-opacity="%.2f"/>'
                     % (px, py, colour, opacity))
    return "".join(s)


def emblem_node(w, h):
    r = rng("node", w, h)
    c = (w / 2.0, h / 2.0 if w == h else h * 0.42)
    rad = min(w, h) * (0.3 if w == h else 0.27)
    d = (blur_filter("gl", rad * 0.09) + blur_filter("gl2", rad * 0.25)
         + rad_grad("nb", [(0, "#0b2416"), (1, "#000000")], r=0.7))
    b = '<rect width="%d" height="%d" fill="url(#nb)"/>' % (w, h)
    b += circuit(r, w, h, 16 if w == h else 34, "#1fbf6a", 0.4)
    b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="none" stroke="#39ff88" stroke-width="%.1f" ' \
         'stroke-opacity="0.6" filter="url(#gl2)"/>' % (c[0], c[1], rad, rad * 0.22)
    b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#000000" fill-opacity="0.6"/>' % (c[0], c[1], rad * 0.86)
    b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="none" stroke="#39ff88" stroke-width="%.1f" ' \
         'filter="url(#gl)"/>' % (c[0], c[1], rad, rad * 0.1)
    b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="none" stroke="#c9ffe0" stroke-width="%.1f"/>' % (
        c[0], c[1], rad, rad * 0.04)
    b += text(c[0], c[1] + rad * 0.36, "0", rad * 1.05, fill="#7dffb3", weight="bold", family=FONT_MONO)
    if w != h:
        b += text(w / 2, h * 0.8, "НУЛЕВОЙ УЗЕЛ", 48, fill="#39ff88", weight="bold", family=FONT_MONO)
        b += text(w / 2, h * 0.8 + 50, "// закрытый канал", 28, fill="#1fbf6a", family=FONT_MONO)
    return doc(w, h, b, d)


def robot(cx, cy, s):
    """The city helper bot's head, about 2*s wide."""
    blue = "#2f7de1"
    dk = "#1f5fb5"
    b = ['<g transform="translate(%.1f %.1f) scale(%.3f)">' % (cx, cy, s)]
    b.append('<path d="M 0 -1.05 V -1.35" stroke="%s" stroke-width="0.08" stroke-linecap="round"/>' % dk)
    b.append('<circle cx="0" cy="-1.42" r="0.11" fill="#ffcf3f"/>')
    b.append('<circle cx="-1.02" cy="0.05" r="0.2" fill="%s"/><circle cx="1.02" cy="0.05" r="0.2" fill="%s"/>' % (dk, dk))
    b.append('<circle cx="0" cy="0" r="1.05" fill="%s"/>' % blue)
    b.append('<path d="M -0.95 -0.35 A 1.05 1.05 0 0 1 0.2 -1.03" fill="none" stroke="#ffffff" stroke-opacity="0.25" '
             'stroke-width="0.08" stroke-linecap="round"/>')
    b.append('<rect x="-0.72" y="-0.28" width="1.44" height="0.92" rx="0.42" fill="#eaf4ff"/>')
    b.append('<rect x="-0.42" y="-0.05" width="0.2" height="0.3" rx="0.1" fill="#1e9bf0"/>'
             '<rect x="0.22" y="-0.05" width="0.2" height="0.3" rx="0.1" fill="#1e9bf0"/>')
    b.append('<path d="M -0.26 0.38 Q 0 0.56 0.26 0.38" fill="none" stroke="#1e9bf0" stroke-width="0.07" '
             'stroke-linecap="round"/>')
    # city crest: a small shield with a tower
    b.append('<path d="M -0.17 -0.78 H 0.17 V -0.6 C 0.17 -0.5 0.08 -0.44 0 -0.4 C -0.08 -0.44 -0.17 -0.5 -0.17 -0.6 Z" '
             'fill="#ffffff" stroke="#ffcf3f" stroke-width="0.03"/>')
    b.append('<path d="M -0.07 -0.47 V -0.66 H -0.04 V -0.7 H 0.04 V -0.66 H 0.07 V -0.47 Z" fill="%s"/>' % blue)
    b.append('</g>')
    return "".join(b)


def emblem_helper(w, h):
    d = lin_grad("hb", [(0, "#eef6ff"), (1, "#b9d8ff")])
    b = '<rect width="%d" height="%d" fill="url(#hb)"/>' % (w, h)
    if w == h:
        b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#ffffff" fill-opacity="0.5"/>' % (w / 2, h / 2, w * 0.44)
        b += robot(w / 2, h * 0.55, w * 0.3)
        return doc(w, h, b, d)
    r = rng("helper")
    dd, bb = sc.skyline("h", r, w, h * 0.86, 120, 360, "#9cc4f2", windows="#e8f2ff", wprob=0.45, wmin=40, wmax=90)
    b += bb
    b += '<rect y="%.1f" width="%d" height="%d" fill="#7fb0ea"/>' % (h * 0.86, w, h)
    # body
    b += ('<path d="M %.1f %d C %.1f %.1f %.1f %.1f %.1f %.1f L %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %d Z" fill="#2f7de1"/>'
          % (w * 0.16, h, w * 0.16, h * 0.72, w * 0.3, h * 0.66, w * 0.42, h * 0.64, w * 0.58, h * 0.64,
             w * 0.7, h * 0.66, w * 0.84, h * 0.72, w * 0.84, h))
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="18" fill="#eaf4ff"/>' % (w * 0.36, h * 0.74, w * 0.28, h * 0.12)
    for k in range(3):
        b += '<circle cx="%.1f" cy="%.1f" r="10" fill="%s"/>' % (w * 0.42 + k * w * 0.08, h * 0.8,
                                                               ("#2ecc71", "#ffcf3f", "#1e9bf0")[k])
    b += '<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="10" fill="#1f5fb5"/>' % (w * 0.44, h * 0.58, w * 0.12, h * 0.07)
    b += robot(w / 2, h * 0.4, w * 0.28)
    return doc(w, h, b, d)


def emblem_search(size=256):
    c = size / 2.0
    k = size / 256.0
    d = rad_grad("sb", [(0, "#1f3566"), (1, "#0e1a38")])
    b = '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="url(#sb)"/>' % (c, c, c)
    sh = ("M {a} {t} L {c} {t2} L {e} {t} V {m} C {e} {m2} {c2} {b2} {c} {bt} C {c3} {b2} {a} {m2} {a} {m} Z"
          .format(a=70 * k, c=128 * k, e=186 * k, t=62 * k, t2=48 * k, m=128 * k, m2=170 * k,
                  b2=196 * k, bt=212 * k, c2=160 * k, c3=96 * k))
    b += '<path d="%s" fill="#d4a017" stroke="#f4d35e" stroke-width="%.1f" stroke-linejoin="round"/>' % (sh, 5 * k)
    b += '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#fff6d6" fill-opacity="0.25" stroke="#14213d" stroke-width="%.1f"/>' % (
        118 * k, 118 * k, 30 * k, 12 * k)
    b += '<path d="M %.1f %.1f L %.1f %.1f" stroke="#14213d" stroke-width="%.1f" stroke-linecap="round"/>' % (
        140 * k, 140 * k, 166 * k, 166 * k, 16 * k)
    return doc(size, size, b, d)


def emblem_hidden(size=256):
    c = size / 2.0
    body = people.place(dict(skin="#8a8a90", hair="#8a8a90", hair_style="none", clothes="#74747a", outfit="tee",
                             mood="none"), c, size * 0.43, size * 0.22)
    b = '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#3a3a3f"/>' % (c, c, c)
    b = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d"><defs><clipPath id="hc"><circle cx="%.1f" '
         'cy="%.1f" r="%.1f"/></clipPath></defs><g clip-path="url(#hc)">%s%s%s</g></svg>'
         % (size, size, c, c, c, b, body,
            text(c, size * 0.43 + size * 0.1, "?", size * 0.3, fill="#ffffff", weight="bold")))
    return b


def moon_garden_avatar():
    d, b = bg_moon_garden(rng("scene", "Лунный сад"))
    return crop_circle(d, b, 420, 400, 580)


def moon_garden_photo():
    d, b = bg_moon_garden(rng("scene", "Лунный сад"))
    return doc(PW, PH, b, d)


EMBLEMS = {
    "Parlevo": dict(avatar=lambda: emblem_parlevo()),
    "Скрытый номер": dict(avatar=lambda: emblem_hidden()),
    "Служба розыска": dict(avatar=lambda: emblem_search()),
    "Городские новости": dict(avatar=lambda: emblem_news(AVATAR, AVATAR),
                              photo=lambda: emblem_news(PW, PH, big=True)),
    "Нулевой узел": dict(avatar=lambda: circle_of(emblem_node(AVATAR, AVATAR)),
                         photo=lambda: emblem_node(PW, PH)),
    "Городской помощник": dict(avatar=lambda: circle_of(emblem_helper(AVATAR, AVATAR)),
                               photo=lambda: emblem_helper(PW, PH)),
    "Лунный сад": dict(avatar=moon_garden_avatar, photo=moon_garden_photo),
}


def circle_of(svg_doc, size=AVATAR):
    """Clip a square document to the avatar circle."""
    inner = svg_doc.replace('<svg ', '<svg x="0" y="0" ', 1)
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="%d" '
            'height="%d"><defs><clipPath id="cc"><circle cx="%.1f" cy="%.1f" r="%.1f"/></clipPath></defs>'
            '<g clip-path="url(#cc)">%s</g></svg>' % (size, size, size / 2.0, size / 2.0, size / 2.0, inner))


def avatar_svg(name):
    if name in EMBLEMS:
        return EMBLEMS[name]["avatar"]()
    st = STYLES.get(name) or fallback_style(name)
    d, b = person_scene(name, _no_date(st))
    return crop_circle(d, b, HEAD_X, HEAD_Y + 25, 540)


def photo_svg(name):
    if name in EMBLEMS:
        e = EMBLEMS[name]
        if "photo" in e:
            return e["photo"]()
        return None
    st = STYLES.get(name) or fallback_style(name)
    d, b = person_scene(name, st)
    return doc(PW, PH, b, d)
