#!/usr/bin/env python3
"""The demo pack's VGA picture, SD-SUNST.GIF: a 320x200 sunset over a grid, as a PPM that
ImageMagick turns into a 256-colour GIF.

    python3 scripts/demo/sunset-picture.py /tmp/sunset.ppm
    convert /tmp/sunset.ppm -dither None -colors 256 demo/SD-SUNST.GIF
"""
import math
W, H = 320, 200
img = [[(0, 0, 0)] * W for _ in range(H)]
horizon = 120
def lerp(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))
# Sky: deep violet to hot orange at the horizon.
for y in range(horizon):
    t = y / horizon
    c = lerp((20, 0, 60), (120, 20, 120), min(1, t * 1.4)) if t < 0.7 else lerp((120, 20, 120), (255, 120, 40), (t - 0.7) / 0.3)
    for x in range(W):
        img[y][x] = c
# Stars in the upper sky.
import random
random.seed(1993)
for _ in range(70):
    x, y = random.randrange(W), random.randrange(60)
    img[y][x] = (255, 255, 255) if random.random() < 0.5 else (170, 170, 255)
# The sun: a disc banded by slits that widen towards its foot.
cx, cy, r = 160, 88, 46
for y in range(cy - r, horizon):
    for x in range(cx - r, cx + r + 1):
        if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
            t = (y - (cy - r)) / (2 * r)
            band = (y - cy) > 0 and ((y - cy) % 9) < 1 + (y - cy) // 9
            if not band:
                img[y][x] = lerp((255, 230, 60), (255, 40, 120), t)
# Mountains: two ridges in silhouette.
for x in range(W):
    h1 = 14 + 10 * math.sin(x / 23.0) + 6 * math.sin(x / 7.3 + 1)
    h2 = 6 + 5 * math.sin(x / 13.0 + 2)
    for y in range(int(horizon - h1), horizon):
        img[y][x] = (60, 10, 80)
    for y in range(int(horizon - h2), horizon):
        img[y][x] = (30, 0, 50)
# The floor: a grid in perspective.
for y in range(horizon, H):
    d = (y - horizon + 1)
    for x in range(W):
        img[y][x] = lerp((25, 0, 40), (50, 0, 70), d / (H - horizon))
for k in range(0, 9):
    y = horizon + int((H - horizon) * (1 / (1 + k * 0.45)))
    if horizon + 3 < y < H:
        for x in range(W):
            img[y][x] = (255, 60, 200)
for k in range(-16, 17):
    for y in range(horizon, H):
        x = int(cx + k * 10 * (y - horizon) / 8)
        if 0 <= x < W:
            img[y][x] = (255, 60, 200)
# The group's initials in blocks across the sky.
glyphs = {"S": ["01110", "10000", "01110", "00001", "11110"], "D": ["11110", "10001", "10001", "10001", "11110"]}
for i, ch in enumerate("SD"):
    for gy, row in enumerate(glyphs[ch]):
        for gx, bit in enumerate(row):
            if bit == "1":
                for yy in range(3):
                    for xx in range(3):
                        img[12 + gy * 3 + yy][12 + i * 18 + gx * 3 + xx] = (0, 255, 255)
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b"P6 %d %d 255\n" % (W, H))
    for row in img:
        f.write(bytes(v for c in row for v in c))
