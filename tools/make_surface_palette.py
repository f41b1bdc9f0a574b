#!/usr/bin/env python3
"""Prints the surface colour table for report/SurfacePalette.h.

Greedy farthest-point choice in CIELAB under the CIEDE2000 difference: each
new colour is the candidate farthest from every colour chosen so far and from
the window's background and highlight, so the first colours (the small
surface values, the common ones) are the most distinct. Candidates are kept
light enough to survive the view's shading and away from grey."""
import math
import sys

COUNT = int(sys.argv[1]) if len(sys.argv) > 1 else 64


def linear(c):
    c /= 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def lab(rgb):
    r, g, b = (linear(c) for c in rgb)
    x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883
    f = lambda t: t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    fx, fy, fz = f(x), f(y), f(z)
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def ciede2000(p, q):
    L1, a1, b1 = p
    L2, a2, b2 = q
    c1, c2 = math.hypot(a1, b1), math.hypot(a2, b2)
    cm = (c1 + c2) / 2
    g = 0.5 * (1 - math.sqrt(cm ** 7 / (cm ** 7 + 25 ** 7)))
    a1p, a2p = a1 * (1 + g), a2 * (1 + g)
    c1p, c2p = math.hypot(a1p, b1), math.hypot(a2p, b2)
    h1 = math.degrees(math.atan2(b1, a1p)) % 360 if c1p else 0
    h2 = math.degrees(math.atan2(b2, a2p)) % 360 if c2p else 0
    dL, dC = L2 - L1, c2p - c1p
    dh = 0 if c1p * c2p == 0 else (h2 - h1 if abs(h2 - h1) <= 180 else h2 - h1 - 360 if h2 > h1 else h2 - h1 + 360)
    dH = 2 * math.sqrt(c1p * c2p) * math.sin(math.radians(dh / 2))
    Lm, cmp_ = (L1 + L2) / 2, (c1p + c2p) / 2
    if c1p * c2p == 0:
        hm = h1 + h2
    elif abs(h1 - h2) <= 180:
        hm = (h1 + h2) / 2
    else:
        hm = (h1 + h2 + 360) / 2 if h1 + h2 < 360 else (h1 + h2 - 360) / 2
    t = (1 - 0.17 * math.cos(math.radians(hm - 30)) + 0.24 * math.cos(math.radians(2 * hm))
         + 0.32 * math.cos(math.radians(3 * hm + 6)) - 0.20 * math.cos(math.radians(4 * hm - 63)))
    sl = 1 + 0.015 * (Lm - 50) ** 2 / math.sqrt(20 + (Lm - 50) ** 2)
    sc = 1 + 0.045 * cmp_
    sh = 1 + 0.015 * cmp_ * t
    rt = -2 * math.sqrt(cmp_ ** 7 / (cmp_ ** 7 + 25 ** 7)) * math.sin(math.radians(60 * math.exp(-(((hm - 275) / 25) ** 2))))
    return math.sqrt((dL / sl) ** 2 + (dC / sc) ** 2 + (dH / sh) ** 2 + rt * (dC / sc) * (dH / sh))


steps = range(0, 256, 15)
candidates = []
for r in steps:
    for g in steps:
        for b in steps:
            L, a, bb = lab((r, g, b))
            if 40 <= L <= 88 and math.hypot(a, bb) >= 20:
                candidates.append(((r, g, b), (L, a, bb)))

# The background, and white (a highlight mixes towards it): nothing may look like them.
avoid = [lab((41, 41, 48)), lab((255, 255, 255))]
nearest = [min(ciede2000(c[1], v) for v in avoid) for c in candidates]
chosen = []
for _ in range(COUNT):
    best = max(range(len(candidates)), key=lambda i: (nearest[i], -i))
    rgb, point = candidates[best]
    chosen.append((rgb, nearest[best]))
    nearest = [min(n, ciede2000(c[1], point)) for n, c in zip(nearest, candidates)]

for i in range(0, COUNT, 4):
    print("    " + " ".join("{%d, %d, %d}," % rgb for rgb, _ in chosen[i:i + 4]))
print("// smallest difference of the last colour chosen: %.1f" % chosen[-1][1], file=sys.stderr)
