#!/usr/bin/env python3
"""Draws the terminal module's pictures and writes them as .pic files.

The button faces, the logo and the window icons of zebterm.dll are drawn
here with a few primitives (rectangles, lines, discs, polygons, a small
pixel font) on the standard 16-colour VGA palette, and written into this
directory in the text form zebrc reads. The .pic files are committed; the
build reads only them, so run this script again after changing a drawing:

    python3 resources/pictures/draw_pictures.py [--sheet out.png]

Every button face is 36 x 36: a black outline and a two-pixel bevel, light
on the top and left and dark on the bottom and right, around a light-gray
face. Its pressed twin is the same picture sunken: the bevel's sides swap
and the glyph moves one pixel right and down. --sheet also renders every
picture, enlarged four times, into one PNG contact sheet for looking at.

Python 3 standard library only.
"""

import argparse
import os
import struct
import zlib

# The standard 16 VGA colours, in palette order.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]
(BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER,
 GRAY, RED, LIME, YELLOW, BLUE, MAGENTA, CYAN, WHITE) = range(16)

FACE = 36          # button face side
FRAME = 3          # outline plus two-pixel bevel
GLYPH_ORIGIN = 5   # where a face's 26 x 26 glyph box starts
ICON = 32
ICON_ORIGIN = 3


class Canvas:
    """A palette image; None marks a transparent pixel in a glyph layer."""

    def __init__(self, width, height, fill=None):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        x, y = int(x), int(y)
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def get(self, x, y):
        return self.pixels[y][x]


class Pen:
    """Drawing primitives on a canvas, relative to an origin."""

    def __init__(self, canvas, ox=0, oy=0):
        self.canvas = canvas
        self.ox = ox
        self.oy = oy

    def px(self, x, y, c):
        self.canvas.put(self.ox + x, self.oy + y, c)

    def rect(self, x0, y0, x1, y1, c):
        """Filled rectangle, both corners included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px(x, y, c)

    def box(self, x0, y0, x1, y1, fill, outline=BLACK):
        self.rect(x0, y0, x1, y1, outline)
        if x1 - x0 >= 2 and y1 - y0 >= 2:
            self.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)

    def hline(self, x0, x1, y, c):
        self.rect(min(x0, x1), y, max(x0, x1), y, c)

    def vline(self, x, y0, y1, c):
        self.rect(x, min(y0, y1), x, max(y0, y1), c)

    def line(self, x0, y0, x1, y1, c, width=1):
        """Bresenham line; a wider one is stamped with a square brush."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx = 1 if x0 < x1 else -1
        sy = 1 if y0 < y1 else -1
        err = dx + dy
        lo = -(width // 2)
        hi = lo + width - 1
        while True:
            self.rect(x0 + lo, y0 + lo, x0 + hi, y0 + hi, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        """Pixels whose centres lie within r of (cx, cy)."""
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.px(x, y, c)

    def ring(self, cx, cy, r, c, thickness=1):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                if r - thickness < d <= r:
                    self.px(x, y, c)

    def polygon(self, points, c):
        """Even-odd fill of the pixels whose centres lie inside."""
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(int(a + 0.5), int(b + 0.5)):
                    self.px(x, y, c)

    def pattern(self, x, y, rows, colours):
        """Stamps a pattern: each character is looked up in colours; others are clear."""
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch in colours:
                    self.px(x + i, y + j, colours[ch])

    def text(self, x, y, s, c, font=None):
        font = font or FONT_5X7
        for ch in s:
            rows = font[ch]
            self.pattern(x, y, rows, {"#": c})
            x += len(rows[0]) + 1


FONT_5X7 = {
    "I": ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    "D": ["###.", "#..#", "#..#", "#..#", "#..#", "#..#", "###."],
}

# Bold letters of the logo, 7 x 11.
LOGO_FONT = {
    "Z": ["#######", "#######", ".....##", "....##.", "...##..", "..##...",
          ".##....", "##.....", "##.....", "#######", "#######"],
    "E": ["#######", "#######", "##.....", "##.....", "######.", "######.",
          "##.....", "##.....", "##.....", "#######", "#######"],
    "B": ["######.", "#######", "##...##", "##...##", "######.", "######.",
          "##...##", "##...##", "##...##", "#######", "######."],
}

AT_SIGN = [
    "..#####..",
    ".#.....#.",
    "#..###..#",
    "#.#..#..#",
    "#.#..#..#",
    "#.#..#..#",
    "#..##.##.",
    ".#.......",
    "..######.",
]


# --- glyphs: each draws in a 26 x 26 box at the pen's origin -----------------

def envelope(p, x0, y0, x1, y1, fill=WHITE, flap=GRAY):
    """A closed envelope seen from the back, flap lines meeting in the middle."""
    p.box(x0, y0, x1, y1, fill)
    mx = (x0 + x1) // 2
    my = (y0 + y1) // 2 + 1
    p.line(x0 + 1, y0 + 1, mx, my, flap)
    p.line(x1 - 1, y0 + 1, mx + (x1 - x0) % 2, my, flap)


def sheet(p, x0, y0, x1, y1, ruling=GRAY, step=3):
    """A sheet of paper with lines of text."""
    p.box(x0, y0, x1, y1, WHITE)
    for y in range(y0 + 3, y1 - 1, step):
        p.hline(x0 + 3, x1 - 3, y, ruling)


def arrow(p, pointing_left):
    """A fat arrow across the box, blue with a navy outline."""
    pts = [(1, 13), (12, 2), (12, 8), (25, 8), (25, 18), (12, 18), (12, 24)]
    if not pointing_left:
        pts = [(26 - x, y) for x, y in pts]
    p.polygon(pts, NAVY)
    # The inside: the same outline pulled in by one pixel.
    inner = [(2.6, 13), (13, 4.4), (13, 9), (24, 9), (24, 17), (13, 17), (13, 21.6)]
    if not pointing_left:
        inner = [(26 - x, y) for x, y in inner]
    p.polygon(inner, BLUE)
    # Light from the top left: a highlight along the upper edges.
    if pointing_left:
        p.line(4, 12, 11, 5, CYAN)
        p.hline(13, 23, 9, CYAN)
    else:
        p.line(15, 5, 22, 12, CYAN)
        p.hline(3, 13, 9, CYAN)


def glyph_previous(p):
    envelope(p, 13, 0, 25, 8)
    arrow(p, True)


def glyph_next(p):
    envelope(p, 0, 0, 12, 8)
    arrow(p, False)


def glyph_delete(p):
    # Lid with a handle, then the bin tapering down, ribbed.
    p.box(10, 1, 15, 3, GRAY)
    p.box(4, 3, 21, 6, GRAY)
    p.hline(5, 20, 4, WHITE)
    p.polygon([(5, 7), (21, 7), (19, 25), (7, 25)], BLACK)
    p.polygon([(6, 7), (20, 7), (18.2, 24), (7.8, 24)], GRAY)
    for x in (9, 13, 17):
        p.vline(x, 9, 22, BLACK)
        p.line(x - 1, 9, x - 1, 22, WHITE)
    # A crumpled letter going in.
    p.polygon([(15, 0), (24, 2), (22, 8), (13, 6)], BLACK)
    p.polygon([(15.6, 1.2), (23, 2.8), (21.4, 7), (14.2, 5.3)], WHITE)
    p.line(16, 3, 21, 4, GRAY)


def glyph_read(p):
    # An opened envelope: the flap folded up behind, a letter half out.
    p.polygon([(1, 12), (13, 2), (25, 12)], BLACK)
    p.polygon([(3, 12), (13, 3.6), (23, 12)], SILVER)
    sheet(p, 5, 4, 21, 19, ruling=NAVY, step=2)
    p.box(1, 12, 25, 25, WHITE)
    p.line(1, 12, 13, 20, GRAY)
    p.line(25, 12, 13, 20, GRAY)
    p.hline(1, 25, 12, BLACK)
    # The front pocket's edge lines.
    p.line(1, 25, 10, 17, GRAY)
    p.line(25, 25, 16, 17, GRAY)


def stick(p, tip, direction, parts, width):
    """A straight round object lying from `tip` along `direction`, lit from
    the top left: parts are (length, fill, light side, dark side) from the
    tip on, each a band of the given colours; the whole gets a black outline.
    A part whose fill is None narrows to a point (a pencil's cone, a nib)."""
    ux, uy = direction
    norm = (ux * ux + uy * uy) ** 0.5
    ux, uy = ux / norm, uy / norm
    nx, ny = -uy, ux
    if nx + ny > 0:  # the light side is up and to the left
        nx, ny = -nx, -ny

    def at(s, t):
        return (tip[0] + ux * s + nx * t, tip[1] + uy * s + ny * t)

    total = sum(part[0] for part in parts)
    w = width / 2.0
    cone = sum(part[0] for part in parts if part[1] is None)  # the pointed parts lead
    p.polygon([at(-0.8, 0), at(cone, w + 1), at(total + 1, w + 1), at(total + 1, -w - 1),
               at(cone, -w - 1)], BLACK)
    s = 0.0
    for length, fill, light, dark in parts:
        if fill is None:
            a, b = w * s / cone, w * (s + length) / cone
            p.polygon([at(s, a), at(s + length, b), at(s + length, -b), at(s, -a)], light)
            p.polygon([at(s, 0), at(s + length, 0), at(s + length, -b), at(s, -a)], dark)
        else:
            p.polygon([at(s, w), at(s + length, w), at(s + length, -w), at(s, -w)], fill)
            p.polygon([at(s, w), at(s + length, w), at(s + length, w / 3),
                       at(s, w / 3)], light)
            p.polygon([at(s, -w), at(s + length, -w), at(s + length, -w / 3),
                       at(s, -w / 3)], dark)
        s += length


def pencil(p, tip_x, tip_y, length=19):
    """A yellow pencil from its tip at the lower left up to the right."""
    stick(p, (tip_x, tip_y), (1, -1),
          [(2.5, None, BLACK, BLACK), (4.0, None, WHITE, SILVER),
           (length - 9.5, YELLOW, WHITE, OLIVE), (1.5, GRAY, WHITE, BLACK),
           (2.5, RED, RED, MAROON)], 5)


def glyph_compose(p):
    sheet(p, 2, 1, 19, 25, ruling=GRAY)
    pencil(p, 8, 22, 22)


def glyph_close(p):
    # A red X with a dark outline.
    p.line(4, 4, 21, 21, MAROON, 6)
    p.line(21, 4, 4, 21, MAROON, 6)
    p.line(4, 4, 21, 21, RED, 4)
    p.line(21, 4, 4, 21, RED, 4)


def glyph_post(p):
    # An envelope in flight: speed lines behind it, tilted forward.
    for y, x0 in ((7, 0), (12, 2), (17, 0)):
        p.hline(x0, x0 + 6, y, NAVY)
    p.polygon([(9, 8), (24, 4), (26, 17), (11, 21)], BLACK)
    p.polygon([(10.2, 8.8), (23.2, 5.3), (25, 16.3), (11.9, 19.9)], WHITE)
    p.line(10, 9, 18, 14, GRAY)
    p.line(23, 5, 18, 14, GRAY)
    p.rect(21, 7, 22, 9, RED)


def person(p, x, y, c=NAVY):
    """A head and shoulders, 7 wide and 8 high, from (x, y)."""
    p.disc(x + 3.5, y + 2.5, 2.5, c)
    p.polygon([(x, y + 8), (x + 1, y + 5), (x + 6, y + 5), (x + 7, y + 8)], c)


def plus(p, cx, cy, c=GREEN):
    p.rect(cx - 4, cy - 2, cx + 4, cy + 2, BLACK)
    p.rect(cx - 2, cy - 4, cx + 2, cy + 4, BLACK)
    p.rect(cx - 3, cy - 1, cx + 3, cy + 1, c)
    p.rect(cx - 1, cy - 3, cx + 1, cy + 3, c)
    p.px(cx - 3, cy - 1, LIME)
    p.hline(cx - 3, cx - 2, cy - 1, LIME)
    p.vline(cx - 1, cy - 3, cy - 2, LIME)


def glyph_add_address(p):
    # An address card with a plus.
    p.box(0, 3, 23, 19, WHITE)
    p.rect(1, 4, 22, 6, TEAL)
    person(p, 3, 9)
    for y in (10, 13, 16):
        p.hline(12, 20, y, GRAY)
    plus(p, 20, 20)


def glyph_open_folder(p):
    # Letters standing in an open folder.
    p.box(2, 4, 11, 7, OLIVE)         # the folder's tab
    p.box(2, 6, 22, 24, OLIVE)        # its back
    envelope(p, 5, 1, 18, 10)
    envelope(p, 8, 5, 21, 14)
    # The front leaf folded down and open.
    p.polygon([(0, 12), (21, 12), (26, 25), (4, 25)], BLACK)
    p.polygon([(1.4, 13), (20.4, 13), (24.6, 24), (5, 24)], YELLOW)
    p.hline(2, 20, 13, WHITE)


def glyph_netid(p):
    # A name card, upright, held by a clip: a photo, "ID" and the name below.
    p.box(9, 0, 16, 4, GRAY)
    p.hline(10, 15, 1, WHITE)
    p.box(2, 3, 23, 25, WHITE)
    p.rect(3, 4, 22, 6, RED)
    p.rect(11, 3, 14, 4, BLACK)
    p.box(4, 7, 12, 19, CYAN, NAVY)
    person(p, 5, 10)
    p.text(14, 10, "ID", BLACK)
    p.hline(4, 21, 21, BLACK)
    p.hline(4, 16, 23, GRAY)


def fountain_pen(p, tip_x, tip_y, greyed=False):
    """A fountain pen from its nib at the lower left up to the right; greyed
    when the signature is off."""
    if greyed:
        nib, body, band = (SILVER, WHITE, GRAY), (GRAY, SILVER, BLACK), (SILVER, WHITE, GRAY)
    else:
        nib, body, band = (YELLOW, WHITE, OLIVE), (MAROON, RED, BLACK), (YELLOW, WHITE, OLIVE)
    stick(p, (tip_x, tip_y), (1, -1),
          [(5.5, None, nib[0], nib[2]), (1.5, BLACK, GRAY, BLACK), (9.0,) + body,
           (1.5,) + band, (4.0,) + body], 5)


def signature_stroke(p, c):
    """A handwritten name on a line, ending where the pen's nib rests."""
    pts = [(1, 21), (2, 14), (4, 20), (6, 13), (7, 20), (9, 16), (10, 20), (12, 17), (13, 20)]
    for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
        p.line(xa, ya, xb, yb, c)
    p.hline(0, 25, 23, BLACK)


def glyph_signature_on(p):
    signature_stroke(p, BLUE)
    fountain_pen(p, 13, 20)


def glyph_signature_off(p):
    signature_stroke(p, GRAY)
    fountain_pen(p, 13, 20, greyed=True)
    # Crossed out in red.
    p.line(3, 3, 22, 22, RED, 3)


def book(p, x0, y0, x1, y1, cover=NAVY):
    """A closed book: pages to the right and below the cover."""
    p.box(x0 + 2, y0 + 2, x1, y1, WHITE)
    for y in range(y0 + 4, y1, 2):
        p.px(x1 - 1, y, GRAY)
    p.box(x0, y0, x1 - 2, y1 - 2, cover)
    p.vline(x0 + 2, y0 + 1, y1 - 3, BLUE)


def glyph_address_book(p):
    book(p, 2, 0, 24, 25)
    # The @ on the cover, in white with a dark shadow.
    p.pattern(8, 7, AT_SIGN, {"#": BLACK})
    p.pattern(7, 6, AT_SIGN, {"#": WHITE})
    # A finger tab.
    p.rect(21, 4, 23, 7, RED)


def glyph_print(p):
    # The sheet goes in at the back and comes out at the front.
    sheet(p, 6, 0, 19, 10, ruling=GRAY, step=2)
    p.box(1, 9, 24, 20, SILVER)
    p.hline(2, 23, 10, WHITE)
    p.vline(2, 10, 19, WHITE)
    p.hline(2, 23, 19, GRAY)
    p.box(3, 17, 22, 22, GRAY)
    p.rect(19, 12, 21, 13, LIME)
    p.polygon([(5, 20), (20, 20), (22, 25), (3, 25)], BLACK)
    p.polygon([(5.8, 21), (19.2, 21), (20.8, 24), (4.2, 24)], WHITE)
    p.hline(7, 17, 22, NAVY)


def arc_points(cx, cy, r, start, end, steps=10):
    """Points along a circle from angle `start` to `end` (degrees, y down)."""
    import math
    return [(cx + r * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + r * math.sin(math.radians(start + (end - start) * i / steps)))
            for i in range(steps + 1)]


def wire(p, points, outline=BLACK, metal=WHITE):
    """A bent wire along the points: a dark outline with a bright core."""
    pts = [(int(round(x)), int(round(y))) for x, y in points]
    for width, c in ((3, outline), (1, metal)):
        for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
            p.line(xa, ya, xb, yb, c, width)


def glyph_attach(p):
    # A paper clip, upright: the inner loop within the outer one, both free
    # ends below the top bend.
    path = [(9, 9), (9, 17.5)]
    path += arc_points(11.5, 17.5, 2.5, 180, 0)    # the small bend at the bottom
    path += [(14, 17.5), (14, 6)]
    path += arc_points(9, 6, 5, 0, -180, 14)       # the top bend, over the inner leg
    path += [(4, 6), (4, 17.5)]
    path += arc_points(11.5, 17.5, 7.5, 180, 0, 18)  # the large bend at the bottom
    path += [(19, 17.5), (19, 7)]
    wire(p, path)


GLYPHS = {
    # (normal id, pressed id): glyph, file stem
    (42, 41): (glyph_open_folder, "open_folder"),
    (45, 46): (glyph_netid, "netid"),
    (47, 48): (glyph_signature_on, "signature_on"),
    (60, 61): (glyph_signature_off, "signature_off"),
    (49, 50): (glyph_address_book, "address_book"),
    (13, 14): (glyph_close, "close"),
    (1, 2): (glyph_previous, "previous"),
    (3, 4): (glyph_next, "next"),
    (7, 8): (glyph_read, "read"),
    (5, 6): (glyph_delete, "delete"),
    (9, 10): (glyph_compose, "compose"),
    (62, 63): (glyph_print, "print"),
    (16, 17): (glyph_post, "post"),
    (39, 40): (glyph_add_address, "add_address"),
    (64, 65): (glyph_attach, "attach"),
}


# --- faces, logo, icons -------------------------------------------------------

def button_face(glyph, pressed):
    face = Canvas(FACE, FACE, SILVER)
    layer = Canvas(FACE, FACE)
    glyph(Pen(layer, GLYPH_ORIGIN, GLYPH_ORIGIN))
    shift = 1 if pressed else 0
    for y in range(FRAME, FACE - FRAME):
        for x in range(FRAME, FACE - FRAME):
            sx, sy = x - shift, y - shift
            if FRAME <= sx and FRAME <= sy:
                c = layer.get(sx, sy)
                if c is not None:
                    face.put(x, y, c)
    bevel(face, WHITE if not pressed else GRAY, GRAY if not pressed else WHITE)
    return face


def bevel(face, light, dark):
    p = Pen(face)
    last = FACE - 1
    p.rect(0, 0, last, 0, BLACK)
    p.rect(0, last, last, last, BLACK)
    p.rect(0, 0, 0, last, BLACK)
    p.rect(last, 0, last, last, BLACK)
    for k in range(FRAME - 1):
        p.hline(1, last - 1 - k, 1 + k, light)
        p.vline(1 + k, 1, last - 1 - k, light)
    for k in range(FRAME - 1):
        p.hline(1 + k, last - 1, last - 1 - k, dark)
        p.vline(last - 1 - k, 1 + k, last - 1, dark)


def logo():
    canvas = Canvas(40, 18, SILVER)
    p = Pen(canvas)
    x = 1
    for ch in "ZEB":
        p.pattern(x + 1, 4, LOGO_FONT[ch], {"#": NAVY})
        p.pattern(x, 3, LOGO_FONT[ch], {"#": BLUE})
        x += 8
    # A small envelope after the lettering, with a red stamp.
    envelope(p, 26, 5, 38, 13)
    p.rect(35, 6, 36, 7, RED)
    return canvas


def icon(draw):
    canvas = Canvas(ICON, ICON, SILVER)
    draw(Pen(canvas, ICON_ORIGIN, ICON_ORIGIN))
    return canvas


def icon_option(p):
    # The product's mark: a white Z on a blue disc, and an envelope.
    p.disc(13, 13, 13, NAVY)
    p.disc(13, 13, 12, BLUE)
    p.pattern(9, 7, LOGO_FONT["Z"], {"#": WHITE})
    envelope(p, 14, 16, 27, 25)
    p.rect(24, 17, 25, 18, RED)


def icon_mail(p):
    # An airmail envelope: red and blue stripes around the edge.
    p.box(0, 4, 25, 21, WHITE)
    for i in range(1, 25):
        c = RED if (i // 3) % 2 == 0 else BLUE
        p.px(i, 5, c)
        p.px(i, 20, c)
    for j in range(5, 21):
        c = RED if (j // 3) % 2 == 0 else BLUE
        p.px(1, j, c)
        p.px(24, j, c)
    p.line(2, 6, 12, 14, GRAY)
    p.line(23, 6, 13, 14, GRAY)
    p.rect(19, 8, 22, 11, RED)


def icon_signature(p):
    glyph_signature_on(p)


def icon_address_book(p):
    glyph_address_book(p)


ICONS = {
    1: (icon_option, "icon_option"),
    2: (icon_mail, "icon_mail"),
    4: (icon_signature, "icon_signature"),
    5: (icon_address_book, "icon_address_book"),
}


# --- output ---------------------------------------------------------------------

def pic_text(canvas, title):
    lines = ["# %s" % title, "# Drawn by draw_pictures.py; edit the drawing, not this file.",
             "size %d %d" % (canvas.width, canvas.height)]
    lines += ["color %X %06X" % (i, c) for i, c in enumerate(PALETTE)]
    lines.append("pixels")
    for row in canvas.pixels:
        lines.append("".join("%X" % (SILVER if c is None else c) for c in row))
    return "\n".join(lines) + "\n"


def write_png(path, width, height, rgb_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def contact_sheet(path, rows_of_pictures, scale=4, gap=6, background=0x008080):
    """Pictures in rows, each enlarged; a teal background shows their edges."""
    width = max(sum(c.width * scale + gap for c in row) + gap for row in rows_of_pictures)
    height = sum(max(c.height for c in row) * scale + gap for row in rows_of_pictures) + gap
    image = [[background] * width for _ in range(height)]
    y = gap
    for row in rows_of_pictures:
        x = gap
        for c in row:
            for j in range(c.height * scale):
                for i in range(c.width * scale):
                    v = c.pixels[j // scale][i // scale]
                    image[y + j][x + i] = PALETTE[SILVER if v is None else v]
            x += c.width * scale + gap
        y += max(c.height for c in row) * scale + gap
    rgb_rows = [[b for v in row for b in ((v >> 16) & 255, (v >> 8) & 255, v & 255)]
                for row in image]
    write_png(path, width, height, rgb_rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sheet", help="also write a PNG contact sheet of every picture")
    parser.add_argument("--scale", type=int, default=4)
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = []  # (file stem, canvas, title)
    for (normal, pressed), (glyph, stem) in GLYPHS.items():
        pictures.append((stem, button_face(glyph, False), "bitmap %d, %s" % (normal, stem)))
        pictures.append((stem + "_pressed", button_face(glyph, True),
                         "bitmap %d, %s, pressed" % (pressed, stem)))
    pictures.append(("logo", logo(), "bitmap 100, the logo on light gray"))
    for number, (draw, stem) in ICONS.items():
        pictures.append((stem, icon(draw), "icon %d" % number))
    for stem, canvas, title in pictures:
        with open(os.path.join(here, stem + ".pic"), "w", newline="\n") as f:
            f.write(pic_text(canvas, title))
    if args.sheet:
        faces = [c for stem, c, _ in pictures if c.width == FACE]
        rows = [faces[i:i + 8] for i in range(0, len(faces), 8)]
        rows.append([c for stem, c, _ in pictures if c.width != FACE])
        contact_sheet(args.sheet, rows, args.scale)


if __name__ == "__main__":
    main()
