#!/usr/bin/env python3
"""The demo pack's RIPscrip scene, SD-NIGHT.RIP: a night over the neon city, drawn with the
commands a RIPscrip paint program of the time wrote (bars, fill patterns, ovals, polygons, an
arc, Bezier curves, the triplex stroke font and a bevelled button).

    python3 scripts/demo/night-scene.py demo/SD-NIGHT.RIP
"""
import random
def mn(v, w=2):
    d = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    s = ""
    for _ in range(w):
        s = d[v % 36] + s
        v //= 36
    return s
def P(*vals):
    return "".join(mn(v) for v in vals)
lines = []
def cmd(*parts):
    lines.append("!|" + "|".join(parts))
random.seed(1994)
cmd("*", "1K", "w0000000000", "W00", "=00000001")
# Night sky in bands: deep blue, then dotted blends towards the horizon glow.
cmd("S0101", "B" + P(0, 0, 639, 349))
cmd("s" + P(0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00) + "05", "B" + P(0, 150, 639, 200))
cmd("S0905", "B" + P(0, 200, 639, 230))
cmd("S0105", "B" + P(0, 230, 639, 262))
# Stars.
stars = []
for i in range(90):
    x, y = random.randrange(0, 640), random.randrange(0, 150)
    stars.append("c" + ("0F" if i % 3 else "07") + "|X" + P(x, y))
for k in range(0, len(stars), 8):
    cmd(*stars[k:k + 8])
# The moon: a full disc, then the sky's blue bites a crescent out of it.
cmd("c0E", "S010E", "o" + P(540, 62, 34, 26))
cmd("c01", "S0101", "o" + P(556, 54, 30, 24))
# Skyline: towers of dark grey and black with lit windows.
x = 0
towers = []
while x < 640:
    w = random.randrange(28, 70)
    h = random.randrange(50, 150)
    towers.append((x, w, h))
    x += w + random.randrange(0, 8)
for i, (x, w, h) in enumerate(towers):
    col = "08" if i % 2 else "00"
    cmd("S01" + col, "c" + ("07" if i % 2 else "08"), "B" + P(x, 300 - h, min(x + w, 639), 300),
        "R" + P(x, 300 - h, min(x + w, 639), 300))
    wins = []
    for wy in range(300 - h + 8, 292, 12):
        for wx in range(x + 5, min(x + w, 636) - 6, 10):
            if random.random() < 0.45:
                wins.append("B" + P(wx, wy, wx + 4, wy + 5))
    if wins:
        for k in range(0, len(wins), 10):
            cmd("S010E" if i % 3 else "S010B", *wins[k:k + 10])
# An antenna with a blinking-red tip and a neon arc over the tallest tower.
tall = max(towers, key=lambda t: t[2])
tx = tall[0] + tall[1] // 2
cmd("c07", "L" + P(tx, 300 - tall[2], tx, 300 - tall[2] - 30), "c0C", "S010C",
    "o" + P(tx, 300 - tall[2] - 32, 3, 2))
cmd("=00000003", "c0D", "A" + P(tx, 300 - tall[2] - 8, 20, 160, 40), "=00000001")
# The street: black, with a dashed centre line and a ribbon of light (a curve).
cmd("S0100", "B" + P(0, 301, 639, 349), "c07", "L" + P(0, 301, 639, 301))
cmd("=03000001", "c0E", "L" + P(0, 326, 639, 326), "=00000001")
cmd("c0B", "Z" + P(0, 340, 200, 300, 440, 349, 639, 318, 40))
cmd("c09", "Z" + P(0, 344, 220, 306, 430, 349, 639, 322, 40))
# The group's name in the triplex stroke font, drop-shadowed, and a line of the BIOS font.
cmd("Y01000600", "c05", "@" + P(44, 22) + "Static Delirium", "@" + P(45, 22) + "Static Delirium")
cmd("c0D", "@" + P(42, 20) + "Static Delirium", "@" + P(43, 20) + "Static Delirium")
cmd("Y00000100", "c0F", "@" + P(110, 104) + "night falls on the neon city")
# A plain button with bevel and chisel, its label centred.
flags = 256 + 512 + 8 + 32
cmd("1B" + P(0, 0, 2) + mn(flags, 4) + P(2, 15, 0, 15, 8, 7, 0, 0, 15, 7) + "000000",
    "Y00000100", "1U" + P(250, 318, 390, 342, 0) + "00<>Press any key<>")
cmd("#", "#", "#")
import sys
open(sys.argv[1], "w", newline="").write("\r\n".join(lines) + "\r\n")
