#!/usr/bin/python3
"""Makes TrilloraFont from Debian's Quicksand: the same font, renamed, whose
"{" and "}" are an up and a down arrow.

The app's texts use "{" and "}" for up and down (the move controls of a
routine's steps, "{} TRANSPOSE ROUTINE", the practice demonstration's
pointers); in the app's own font they are drawn as arrows, so the texts stay
as they are. The arrows are the font's own strokes: a shaft and a chevron as
wide as the stem of its "l", with round ends like Quicksand's, from the
baseline to the cap height. They are also mapped at U+2191 and U+2193.

The font's licence (SIL OFL 1.1) reserves the name "Quicksand" for the
original: a modified font takes another name, so the name records are
TrilloraFont's; the copyright record stays.

  arrow_braces.py SOURCE.ttf OUT.ttf
"""
import math
import sys

from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

FAMILY = "TrilloraFont"
UP, DOWN = "arrowup", "arrowdown"


def capsule(p, q, r, steps=4):
    """Outline of a stroke from p to q of radius r with round ends, as
    points: ('on', x, y) and ('off', x, y) for quadratic control points."""
    dx, dy = q[0] - p[0], q[1] - p[1]
    angle = math.atan2(dy, dx)
    points = []
    # Around q from the right side of the stroke to its left, then around p.
    for centre, start in ((q, angle - math.pi / 2), (p, angle + math.pi / 2)):
        step = math.pi / steps
        for i in range(steps + 1):
            a = start + i * step
            if i > 0:
                mid = a - step / 2
                reach = r / math.cos(step / 2)
                points.append(("off", centre[0] + reach * math.cos(mid), centre[1] + reach * math.sin(mid)))
            points.append(("on", centre[0] + r * math.cos(a), centre[1] + r * math.sin(a)))
    return points


def clockwise(points):
    # TrueType fills outer contours drawn clockwise.
    area = 0.0
    ons = [(x, y) for kind, x, y in points if kind == "on"]
    for (x1, y1), (x2, y2) in zip(ons, ons[1:] + ons[:1]):
        area += x1 * y2 - x2 * y1
    return points if area < 0 else list(reversed(points))


def draw(pen, points):
    points = clockwise(points)
    start = points[0]
    pen.moveTo((round(start[1]), round(start[2])))
    pending = []
    for kind, x, y in points[1:]:
        if kind == "off":
            pending.append((round(x), round(y)))
        elif pending:
            pen.qCurveTo(*pending, (round(x), round(y)))
            pending = []
        else:
            pen.lineTo((round(x), round(y)))
    if pending:
        pen.qCurveTo(*pending, (round(start[1]), round(start[2])))
    pen.closePath()


def arrow(font, up):
    glyf = font["glyf"]
    cmap = font.getBestCmap()
    stem = glyf[cmap[ord("l")]]
    r = (stem.xMax - stem.xMin) / 2
    cap = getattr(font["OS/2"], "sCapHeight", 0) or glyf[cmap[ord("H")]].yMax
    half = 0.3 * cap  # the chevron's reach to either side and down the shaft
    bearing = font["hmtx"][cmap[ord("l")]][1]
    cx = bearing + r + half
    flip = (lambda y: y) if up else (lambda y: cap - y)
    tip = (cx, flip(cap - r))
    foot = (cx, flip(r))
    left = (cx - half, flip(cap - r - half))
    right = (cx + half, flip(cap - r - half))
    pen = TTGlyphPen(None)
    for a, b in ((foot, tip), (left, tip), (right, tip)):
        draw(pen, capsule(a, b, r))
    glyph = pen.glyph()
    glyph.recalcBounds(glyf)
    return glyph, round(2 * cx)


def rename(font):
    names = font["name"]
    style = "Bold" if "Bold" in (names.getDebugName(4) or "") else "Medium"
    # As the original: the Medium face is its own family for older systems.
    records = {1: FAMILY if style == "Bold" else f"{FAMILY} {style}", 3: f"{FAMILY}-{style}",
               4: f"{FAMILY} {style}", 6: f"{FAMILY}-{style}", 16: FAMILY, 17: style}
    for record in list(names.names):
        if record.nameID in records:
            names.setName(records[record.nameID], record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID not in (0, 2, 5, 13, 14):  # copyright, style, version, the licence stay
            names.removeNames(nameID=record.nameID)


def main(source, out):
    font = TTFont(source)
    order = font.getGlyphOrder()
    for name, up in ((UP, True), (DOWN, False)):
        glyph, advance = arrow(font, up)
        font["glyf"][name] = glyph
        font["hmtx"][name] = (advance, glyph.xMin)
        if name not in order:
            order.append(name)
    font.setGlyphOrder(order)
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[ord("{")] = UP
            table.cmap[ord("}")] = DOWN
            table.cmap[0x2191] = UP
            table.cmap[0x2193] = DOWN
    for table in ("hdmx", "LTSH", "VDMX"):  # device metrics that would no longer match
        if table in font:
            del font[table]
    rename(font)
    font.save(out)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: arrow_braces.py SOURCE.ttf OUT.ttf")
    main(sys.argv[1], sys.argv[2])
