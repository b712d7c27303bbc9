"""A flat head-and-shoulders figure, drawn in local units (head height = 2).

bust(p) returns an SVG group in local coordinates: the head's centre is at
(0, 0), the head reaches from y = -1 to y = 1 and the shoulders start near
y = 1.35; the torso runs down to y = 4.8.  Place it with
transform="translate(x y) scale(s)".

p is a dict:
  skin, hair, clothes           colours
  hair_style                    curly | bun | pixie | neat | bob | long | hood | none
  outfit                        jacket | hoodie | shirt | cardigan | tee
  mood                          smile | soft | neutral | none (no face)
  extras                        list of: stubble, glasses, reading_glasses,
                                nose_ring, scarf, headphones, badge, shadow_half,
                                rim_light, blush
  accent                        colour of details (lanyard, rim light, ...)
"""

from svg import darken, lighten, mix

HEAD = ("M -0.78 -0.1 C -0.78 -0.76 -0.42 -1.0 0 -1.0 C 0.42 -1.0 0.78 -0.76 0.78 -0.1 "
        "C 0.78 0.45 0.45 0.95 0 0.98 C -0.45 0.95 -0.78 0.45 -0.78 -0.1 Z")
TORSO = ("M -2.35 4.8 L -2.35 2.7 C -2.3 1.95 -1.75 1.55 -0.58 1.33 "
         "C -0.25 1.58 0.25 1.58 0.58 1.33 C 1.75 1.55 2.3 1.95 2.35 2.7 L 2.35 4.8 Z")
HOOD_OUT = ("M -1.2 1.75 C -1.42 0.4 -1.3 -1.1 0 -1.5 C 1.3 -1.1 1.42 0.4 1.2 1.75 Z")
HOOD_IN = ("M -0.84 1.5 C -0.94 0.5 -0.9 -0.84 0 -0.86 C 0.9 -0.84 0.94 0.5 0.84 1.5 Z")
HAIR_CAP = ("M -0.82 0.02 C -0.92 -0.86 -0.46 -1.13 0 -1.13 C 0.5 -1.13 0.94 -0.86 0.82 0.02 "
            "C 0.76 -0.33 0.66 -0.47 0.57 -0.54 C 0.22 -0.44 -0.3 -0.6 -0.56 -0.55 "
            "C -0.66 -0.45 -0.76 -0.3 -0.82 0.02 Z")


def _hair_back(p):
    h = p["hair"]
    st = p.get("hair_style", "neat")
    if st == "bob":
        return ('<path d="M -0.98 0.72 C -1.08 -0.2 -0.9 -1.14 0 -1.16 C 0.9 -1.14 1.08 -0.2 0.98 0.72 '
                'C 0.7 0.8 0.5 0.76 0.4 0.7 L -0.4 0.7 C -0.5 0.76 -0.7 0.8 -0.98 0.72 Z" fill="%s"/>' % h)
    if st == "long":
        return ('<path d="M -1.0 1.9 C -1.15 0.6 -1.05 -1.15 0 -1.17 C 1.05 -1.15 1.15 0.6 1.0 1.9 '
                'C 0.7 2.0 0.45 1.9 0.4 1.7 L -0.4 1.7 C -0.45 1.9 -0.7 2.0 -1.0 1.9 Z" fill="%s"/>' % h)
    if st == "curly":
        s = []
        import math
        for k in range(15):
            a = math.radians(190 + k * (160 / 14.0))
            x, y = 0.86 * math.cos(a), -0.15 + 0.98 * math.sin(a)
            s.append('<circle cx="%.3f" cy="%.3f" r="%.3f" fill="%s"/>'
                     % (x, y, 0.27 if k % 2 else 0.3, h))
        return "".join(s)
    if st == "bun":
        return ('<circle cx="0.18" cy="-1.12" r="0.36" fill="%s"/>'
                '<path d="M -0.05 -1.3 C 0.15 -1.5 0.45 -1.45 0.5 -1.2" fill="none" stroke="%s" '
                'stroke-width="0.05" stroke-linecap="round"/>' % (h, darken(h, 0.25)))
    if st == "hood":
        c = p["clothes"]
        return ('<path d="%s" fill="%s"/>'
                '<path d="M -0.9 1.45 C -1.0 0.4 -0.96 -0.88 0 -0.92 C 0.96 -0.88 1.0 0.4 0.9 1.45 Z" '
                'fill="#050506"/>' % (HOOD_OUT, darken(c, 0.15)))
    return ""


def _hair_front(p):
    h = p["hair"]
    st = p.get("hair_style", "neat")
    hl = lighten(h, 0.18)
    if st == "none":
        return ""
    if st == "hood":
        c = p["clothes"]
        return ('<path d="%s %s" fill="%s" fill-rule="evenodd"/>'
                '<path d="%s" fill="none" stroke="%s" stroke-width="0.05"/>'
                % (HOOD_OUT, HOOD_IN, c, HOOD_IN[:-2], darken(c, 0.4)))
    if st == "curly":
        import math
        s = ['<path d="%s" fill="%s"/>' % (HAIR_CAP, h)]
        for k in range(9):
            a = math.radians(200 + k * (140 / 8.0))
            x, y = 0.62 * math.cos(a), -0.45 + 0.6 * math.sin(a)
            s.append('<circle cx="%.3f" cy="%.3f" r="%.3f" fill="%s"/>' % (x, y, 0.22, h))
        for k in range(6):
            a = math.radians(215 + k * 22)
            x, y = 0.55 * math.cos(a), -0.5 + 0.5 * math.sin(a)
            s.append('<path d="M %.3f %.3f a 0.11 0.11 0 0 1 0.18 0.02" fill="none" stroke="%s" '
                     'stroke-width="0.035" stroke-linecap="round"/>' % (x - 0.09, y, hl))
        return "".join(s)
    if st == "bun":
        return ('<path d="M -0.8 0.05 C -0.92 -0.86 -0.46 -1.12 0 -1.12 C 0.5 -1.12 0.94 -0.86 0.8 0.05 '
                'C 0.74 -0.38 0.6 -0.6 0.3 -0.66 C 0.05 -0.5 -0.35 -0.58 -0.6 -0.5 '
                'C -0.7 -0.35 -0.76 -0.2 -0.8 0.05 Z" fill="%s"/>'
                '<path d="M -0.72 -0.2 C -0.8 0.2 -0.74 0.45 -0.66 0.6" fill="none" stroke="%s" '
                'stroke-width="0.05" stroke-linecap="round"/>'
                '<path d="M 0.7 -0.25 C 0.8 0.1 0.78 0.35 0.72 0.5" fill="none" stroke="%s" '
                'stroke-width="0.045" stroke-linecap="round"/>'
                '<path d="M -0.3 -0.95 C 0 -1.02 0.3 -0.98 0.5 -0.85" fill="none" stroke="%s" '
                'stroke-width="0.04" stroke-linecap="round"/>' % (h, h, h, hl))
    if st == "pixie":
        return ('<path d="M -0.84 -0.05 C -0.95 -0.9 -0.45 -1.16 0.05 -1.15 C 0.6 -1.14 0.98 -0.8 0.83 -0.05 '
                'C 0.8 -0.3 0.72 -0.42 0.64 -0.48 L 0.55 -0.3 L 0.4 -0.55 L 0.12 -0.34 L -0.05 -0.6 '
                'L -0.3 -0.4 L -0.42 -0.62 C -0.6 -0.5 -0.75 -0.3 -0.84 -0.05 Z" fill="%s"/>'
                '<path d="M -0.2 -1.0 C 0.1 -1.08 0.4 -1.0 0.6 -0.85" fill="none" stroke="%s" '
                'stroke-width="0.05" stroke-linecap="round"/>' % (h, lighten(h, 0.4)))
    if st == "neat":
        return ('<path d="M -0.82 0.0 C -0.92 -0.88 -0.46 -1.12 0 -1.12 C 0.52 -1.12 0.94 -0.86 0.82 0.0 '
                'C 0.78 -0.36 0.7 -0.52 0.62 -0.6 C 0.3 -0.66 -0.1 -0.7 -0.28 -0.92 '
                'C -0.4 -0.7 -0.6 -0.62 -0.7 -0.5 C -0.76 -0.36 -0.8 -0.2 -0.82 0.0 Z" fill="%s"/>'
                '<path d="M -0.26 -0.9 C -0.1 -0.78 0.2 -0.72 0.5 -0.72" fill="none" stroke="%s" '
                'stroke-width="0.035" stroke-linecap="round"/>' % (h, hl))
    if st == "bob":
        return ('<path d="M -0.86 0.1 C -0.95 -0.86 -0.46 -1.13 0 -1.13 C 0.52 -1.13 0.95 -0.86 0.86 0.1 '
                'C 0.78 -0.3 0.6 -0.52 0.35 -0.6 C 0.1 -0.5 -0.3 -0.46 -0.62 -0.35 '
                'C -0.75 -0.2 -0.82 -0.05 -0.86 0.1 Z" fill="%s"/>'
                '<path d="M -0.4 -0.95 C -0.1 -1.05 0.3 -1.0 0.55 -0.85" fill="none" stroke="%s" '
                'stroke-width="0.04" stroke-linecap="round"/>' % (h, lighten(h, 0.35)))
    if st == "long":
        return ('<path d="M -0.84 0.3 C -0.96 -0.86 -0.46 -1.14 0 -1.14 C 0.52 -1.14 0.96 -0.86 0.84 0.3 '
                'C 0.8 -0.1 0.72 -0.3 0.62 -0.42 C 0.4 -0.36 0.25 -0.4 0.2 -0.5 '
                'C 0.0 -0.38 -0.4 -0.36 -0.62 -0.42 C -0.74 -0.28 -0.8 -0.05 -0.84 0.3 Z" fill="%s"/>'
                '<path d="M -0.3 -0.98 C 0 -1.06 0.3 -1.0 0.5 -0.9" fill="none" stroke="%s" '
                'stroke-width="0.04" stroke-linecap="round"/>' % (h, hl))
    return '<path d="%s" fill="%s"/>' % (HAIR_CAP, h)


def _face(p):
    mood = p.get("mood", "soft")
    if mood == "none":
        return ""
    skin = p["skin"]
    ink = darken(skin, 0.62)
    line = darken(skin, 0.3)
    brow = darken(p["hair"], 0.1) if p.get("hair_style") not in ("hood", "none") else ink
    s = ['<ellipse cx="-0.3" cy="0.04" rx="0.065" ry="0.085" fill="%s"/>' % ink,
         '<ellipse cx="0.3" cy="0.04" rx="0.065" ry="0.085" fill="%s"/>' % ink,
         '<path d="M -0.44 -0.17 Q -0.3 -0.24 -0.16 -0.18" fill="none" stroke="%s" stroke-width="0.05" '
         'stroke-linecap="round"/>' % brow,
         '<path d="M 0.16 -0.18 Q 0.3 -0.24 0.44 -0.17" fill="none" stroke="%s" stroke-width="0.05" '
         'stroke-linecap="round"/>' % brow,
         '<path d="M 0.01 0.12 Q 0.08 0.3 -0.04 0.34" fill="none" stroke="%s" stroke-width="0.035" '
         'stroke-linecap="round"/>' % line]
    if mood == "smile":
        s.append('<path d="M -0.2 0.55 Q 0 0.72 0.2 0.55" fill="none" stroke="%s" stroke-width="0.045" '
                 'stroke-linecap="round"/>' % ink)
    elif mood == "soft":
        s.append('<path d="M -0.14 0.58 Q 0 0.65 0.14 0.58" fill="none" stroke="%s" stroke-width="0.04" '
                 'stroke-linecap="round"/>' % ink)
    else:
        s.append('<path d="M -0.12 0.6 L 0.12 0.6" fill="none" stroke="%s" stroke-width="0.04" '
                 'stroke-linecap="round"/>' % ink)
    if "blush" in p.get("extras", ()):
        s.append('<circle cx="-0.45" cy="0.36" r="0.11" fill="#ff7a8a" fill-opacity="0.25"/>'
                 '<circle cx="0.45" cy="0.36" r="0.11" fill="#ff7a8a" fill-opacity="0.25"/>')
    return "".join(s)


def _outfit(p):
    c = p["clothes"]
    o = p.get("outfit", "tee")
    dark = darken(c, 0.22)
    light = lighten(c, 0.15)
    s = ['<path d="%s" fill="%s"/>' % (TORSO, c)]
    if o == "jacket":
        s.append('<path d="M -0.62 1.3 L -0.1 2.2 L -0.35 2.35 L -0.9 1.45 Z" fill="%s"/>' % dark)
        s.append('<path d="M 0.62 1.3 L 0.1 2.2 L 0.35 2.35 L 0.9 1.45 Z" fill="%s"/>' % dark)
        s.append('<path d="M 0 2.0 L 0 4.8" stroke="%s" stroke-width="0.05"/>' % darken(c, 0.4))
        s.append('<rect x="0.55" y="2.7" width="0.7" height="0.55" rx="0.06" fill="%s"/>' % dark)
        s.append('<path d="M 0.55 2.85 L 1.25 2.85" stroke="%s" stroke-width="0.04"/>' % darken(c, 0.4))
        s.append('<path d="M -2.0 2.6 C -1.8 3.4 -1.75 4.0 -1.7 4.8" fill="none" stroke="%s" '
                 'stroke-width="0.05"/>' % dark)
        s.append('<path d="M 2.0 2.6 C 1.8 3.4 1.75 4.0 1.7 4.8" fill="none" stroke="%s" '
                 'stroke-width="0.05"/>' % dark)
    elif o == "hoodie":
        s.append('<path d="M -1.05 1.45 C -0.9 2.1 -0.4 2.3 0 2.3 C 0.4 2.3 0.9 2.1 1.05 1.45 '
                 'C 0.7 1.3 0.4 1.5 0 1.5 C -0.4 1.5 -0.7 1.3 -1.05 1.45 Z" fill="%s"/>' % dark)
        s.append('<path d="M -0.28 2.2 C -0.3 2.6 -0.26 2.9 -0.3 3.15" fill="none" stroke="%s" '
                 'stroke-width="0.05" stroke-linecap="round"/>' % light)
        s.append('<path d="M 0.28 2.2 C 0.3 2.6 0.26 2.9 0.3 3.15" fill="none" stroke="%s" '
                 'stroke-width="0.05" stroke-linecap="round"/>' % light)
        s.append('<path d="M -0.9 3.8 L 0.9 3.8 L 1.05 4.8 L -1.05 4.8 Z" fill="%s"/>' % darken(c, 0.1))
    elif o == "shirt":
        s.append('<path d="M -0.58 1.33 C -0.25 1.58 0.25 1.58 0.58 1.33 L 0.1 1.95 L -0.1 1.95 Z" '
                 'fill="%s"/>' % darken(p["skin"], 0.12))
        s.append('<path d="M -0.62 1.28 L -0.08 1.75 L -0.42 2.05 L -0.8 1.42 Z" fill="%s"/>' % light)
        s.append('<path d="M 0.62 1.28 L 0.08 1.75 L 0.42 2.05 L 0.8 1.42 Z" fill="%s"/>' % light)
        s.append('<path d="M 0 1.95 L 0 4.8" stroke="%s" stroke-width="0.03"/>' % dark)
        for k in range(4):
            s.append('<circle cx="0.07" cy="%.2f" r="0.035" fill="%s"/>' % (2.25 + k * 0.55, dark))
    elif o == "cardigan":
        inner = p.get("inner", "#f6efe3")
        s.append('<path d="M -0.58 1.33 C -0.25 1.58 0.25 1.58 0.58 1.33 L 0.35 4.8 L -0.35 4.8 Z" '
                 'fill="%s"/>' % inner)
        s.append('<path d="M -0.58 1.33 L -0.3 4.8" stroke="%s" stroke-width="0.09"/>' % dark)
        s.append('<path d="M 0.58 1.33 L 0.3 4.8" stroke="%s" stroke-width="0.09"/>' % dark)
        for k in range(4):
            s.append('<circle cx="0.45" cy="%.2f" r="0.05" fill="%s"/>' % (2.4 + k * 0.55, darken(c, 0.45)))
        for k in range(9):
            y = 1.9 + k * 0.32
            s.append('<path d="M -1.9 %.2f q 0.12 0.1 0.24 0 M 1.66 %.2f q 0.12 0.1 0.24 0" fill="none" '
                     'stroke="%s" stroke-width="0.03" stroke-opacity="0.6"/>' % (y, y, dark))
    else:  # tee
        s.append('<path d="M -0.6 1.33 C -0.3 1.7 0.3 1.7 0.6 1.33" fill="none" stroke="%s" '
                 'stroke-width="0.09"/>' % dark)
    return "".join(s)


def _scarf(p):
    c = p.get("scarf", "#3f8f5a")
    d = darken(c, 0.22)
    s = ['<path d="M -0.85 1.25 C -0.9 1.75 -0.3 1.95 0 1.95 C 0.3 1.95 0.9 1.75 0.85 1.25 '
         'C 0.5 1.05 -0.5 1.05 -0.85 1.25 Z" fill="%s"/>' % c,
         '<path d="M 0.15 1.8 L 0.55 1.75 L 0.62 3.1 L 0.22 3.15 Z" fill="%s"/>' % d]
    for k in range(7):
        x = -0.7 + k * 0.23
        s.append('<path d="M %.2f 1.32 l 0.06 0.12 l 0.06 -0.12 M %.2f 1.55 l 0.06 0.12 l 0.06 -0.12" '
                 'fill="none" stroke="%s" stroke-width="0.025"/>' % (x, x, d))
    for k in range(4):
        y = 2.05 + k * 0.27
        s.append('<path d="M 0.27 %.2f l 0.11 0.08 l 0.11 -0.08" fill="none" stroke="%s" '
                 'stroke-width="0.025"/>' % (y, c))
    s.append('<path d="M 0.22 3.15 l 0.03 0.18 M 0.34 3.14 l 0.02 0.18 M 0.46 3.12 l 0.02 0.18 '
             'M 0.58 3.1 l 0.02 0.18" stroke="%s" stroke-width="0.03"/>' % d)
    return "".join(s)


def _headphones(p):
    c = p.get("headphones", "#20262b")
    a = p.get("accent", "#008b8b")
    return ('<path d="M -0.95 0.05 C -1.05 -1.05 -0.55 -1.35 0 -1.36 C 0.55 -1.35 1.05 -1.05 0.95 0.05" '
            'fill="none" stroke="%s" stroke-width="0.13" stroke-linecap="round"/>'
            '<rect x="-1.14" y="-0.28" width="0.38" height="0.66" rx="0.16" fill="%s"/>'
            '<rect x="0.76" y="-0.28" width="0.38" height="0.66" rx="0.16" fill="%s"/>'
            '<rect x="-1.08" y="-0.18" width="0.12" height="0.46" rx="0.06" fill="%s"/>'
            '<rect x="0.96" y="-0.18" width="0.12" height="0.46" rx="0.06" fill="%s"/>'
            % (c, c, c, a, a))


def bust(p):
    skin = p["skin"]
    ex = p.get("extras", ())
    s = ['<g>', _hair_back(p)]
    s.append('<path d="M -0.3 0.55 L -0.33 1.5 L 0.33 1.5 L 0.3 0.55 Z" fill="%s"/>' % darken(skin, 0.14))
    s.append(_outfit(p))
    if "badge" in ex:
        a = p.get("accent", "#2d5fa8")
        s.append('<path d="M -0.45 1.42 L 0.72 2.75 M 0.45 1.42 L 0.82 2.75" fill="none" stroke="%s" '
                 'stroke-width="0.06"/>' % a)
        s.append('<rect x="0.5" y="2.72" width="0.62" height="0.82" rx="0.06" fill="#ffffff"/>'
                 '<rect x="0.5" y="2.72" width="0.62" height="0.18" rx="0.04" fill="%s"/>'
                 '<rect x="0.6" y="2.98" width="0.22" height="0.26" fill="#b9c6d6"/>'
                 '<path d="M 0.88 3.04 L 1.04 3.04 M 0.88 3.14 L 1.0 3.14 M 0.6 3.36 L 1.02 3.36" '
                 'stroke="#8a98aa" stroke-width="0.035"/>' % a)
    if "scarf" in ex:
        s.append(_scarf(p))
    # ears and head
    s.append('<ellipse cx="-0.77" cy="0.06" rx="0.13" ry="0.2" fill="%s"/>' % darken(skin, 0.06))
    s.append('<ellipse cx="0.77" cy="0.06" rx="0.13" ry="0.2" fill="%s"/>' % darken(skin, 0.06))
    s.append('<path d="%s" fill="%s"/>' % (HEAD, skin))
    if "stubble" in ex:
        s.append('<path d="M -0.74 0.2 C -0.66 0.8 -0.3 0.98 0 0.98 C 0.3 0.98 0.66 0.8 0.74 0.2 '
                 'C 0.6 0.5 0.4 0.46 0.25 0.44 C 0.1 0.42 -0.1 0.42 -0.25 0.44 '
                 'C -0.4 0.46 -0.6 0.5 -0.74 0.2 Z" fill="%s" fill-opacity="0.32"/>' % darken(p["hair"], 0.1))
    s.append(_face(p))
    if "nose_ring" in ex:
        s.append('<path d="M 0.07 0.33 a 0.05 0.05 0 1 0 0.04 -0.06" fill="none" stroke="#d9dde3" '
                 'stroke-width="0.025"/>')
    if "shadow_half" in ex:
        # light falls from the right: the left half of the face sinks into shadow
        s.append('<defs><linearGradient id="halfshade" x1="0" y1="0" x2="1" y2="0">'
                 '<stop offset="0" stop-color="#050507" stop-opacity="0.92"/>'
                 '<stop offset="0.45" stop-color="#050507" stop-opacity="0.85"/>'
                 '<stop offset="0.62" stop-color="#050507" stop-opacity="0.05"/>'
                 '<stop offset="1" stop-color="#050507" stop-opacity="0"/></linearGradient></defs>'
                 '<path d="%s" fill="url(#halfshade)"/>' % HEAD)
    s.append(_hair_front(p))
    if "glasses" in ex:
        f = p.get("frame", "#1e2630")
        s.append('<rect x="-0.52" y="-0.08" width="0.42" height="0.26" rx="0.05" fill="#ffffff" '
                 'fill-opacity="0.18" stroke="%s" stroke-width="0.04"/>'
                 '<rect x="0.1" y="-0.08" width="0.42" height="0.26" rx="0.05" fill="#ffffff" '
                 'fill-opacity="0.18" stroke="%s" stroke-width="0.04"/>'
                 '<path d="M -0.1 0.0 Q 0 -0.05 0.1 0.0 M -0.52 0.0 L -0.76 -0.04 M 0.52 0.0 L 0.76 -0.04" '
                 'fill="none" stroke="%s" stroke-width="0.035"/>' % (f, f, f))
    if "reading_glasses" in ex:
        f = p.get("frame", "#7a4a2a")
        g = "#d4af37"
        s.append('<path d="M -0.5 0.12 L -0.12 0.12 Q -0.14 0.32 -0.31 0.32 Q -0.48 0.32 -0.5 0.12 Z '
                 'M 0.12 0.12 L 0.5 0.12 Q 0.48 0.32 0.31 0.32 Q 0.14 0.32 0.12 0.12 Z" fill="#ffffff" '
                 'fill-opacity="0.2" stroke="%s" stroke-width="0.035"/>'
                 '<path d="M -0.12 0.14 Q 0 0.1 0.12 0.14" fill="none" stroke="%s" stroke-width="0.03"/>'
                 '<path d="M -0.5 0.14 C -0.75 0.6 -0.7 1.1 -0.45 1.45 M 0.5 0.14 C 0.75 0.6 0.7 1.1 0.45 1.45" '
                 'fill="none" stroke="%s" stroke-width="0.025" stroke-dasharray="0.04 0.03"/>' % (f, f, g))
    if "headphones" in ex:
        s.append(_headphones(p))
    if "rim_light" in ex:
        a = p.get("accent", "#b22222")
        s.append('<path d="M 0.5 -0.78 C 0.74 -0.55 0.8 -0.2 0.78 0.05 C 0.76 0.45 0.55 0.8 0.3 0.92" '
                 'fill="none" stroke="%s" stroke-width="0.05" stroke-linecap="round" stroke-opacity="0.9"/>' % a)
    s.append('</g>')
    return "".join(s)


def place(p, x, y, scale):
    return '<g transform="translate(%.2f %.2f) scale(%.3f)">%s</g>' % (x, y, scale, bust(p))
