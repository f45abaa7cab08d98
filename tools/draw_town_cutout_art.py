#!/usr/bin/env python3
"""Draws the top page's torn-hole mask and burnt rim and writes them as zlib streams (best compression).

hole mask: 512 x 300 bytes, 255 inside the hole, 0 outside, anti-aliased border.
burnt rim: 512 x 300 RGBA pixels (straight alpha), a dark brown band along every hole outline.

Usage: draw_town_cutout_art.py OUTPUT_DIR   (writes town_hole_mask.zlib and town_burnt_rim.zlib)
"""
import math
import sys
import zlib
from pathlib import Path

WIDTH, HEIGHT = 512, 300
SUPERSAMPLE = 4
RIM_WIDTH = 3.0
RIM_COLOUR = (58, 32, 14)


class Tear:
    """A torn shape: an ellipse whose radius wobbles with the angle."""

    def __init__(self, cx, cy, ax, ay, wobble):
        self.cx, self.cy, self.ax, self.ay, self.wobble = cx, cy, ax, ay, wobble
        reach = 1.0 + sum(abs(a) for a, _, _ in wobble)
        self.box = (int(cx - ax * reach) - 4, int(cy - ay * reach) - 4,
                    int(cx + ax * reach) + 5, int(cy + ay * reach) + 5)

    def radius(self, angle):
        return 1.0 + sum(a * math.sin(k * angle + p) for a, k, p in self.wobble)

    def signed_pixels(self, x, y):
        """Approximate distance in pixels from the outline, positive inside."""
        dx, dy = (x - self.cx) / self.ax, (y - self.cy) / self.ay
        r = math.hypot(dx, dy)
        edge = self.radius(math.atan2(dy, dx))
        scale = math.hypot(self.ax * dx, self.ay * dy) / r if r > 0 else min(self.ax, self.ay)
        return (edge - r) * scale


# The main hole spans about columns 210..432 and rows 63..271; the pieces lie around it, all of the mask
# within columns 175..472 and rows 63..272.
TEARS = [
    Tear(321, 167, 104, 97, [(0.035, 5, 0.3), (0.025, 11, 1.7), (0.015, 23, 0.9), (0.01, 37, 2.2)]),
    Tear(192, 118, 12, 9, [(0.12, 3, 0.5), (0.06, 7, 1.1)]),
    Tear(452, 236, 14, 11, [(0.1, 4, 2.0), (0.05, 9, 0.2)]),
    Tear(196, 232, 8, 10, [(0.1, 5, 1.4)]),
]


def draw():
    mask = bytearray(WIDTH * HEIGHT)
    rim = bytearray(WIDTH * HEIGHT * 4)
    step = 1.0 / SUPERSAMPLE
    for tear in TEARS:
        x0, y0, x1, y1 = tear.box
        for y in range(max(y0, 0), min(y1, HEIGHT)):
            for x in range(max(x0, 0), min(x1, WIDTH)):
                inside = 0
                for sy in range(SUPERSAMPLE):
                    for sx in range(SUPERSAMPLE):
                        if tear.signed_pixels(x + (sx + 0.5) * step, y + (sy + 0.5) * step) > 0:
                            inside += 1
                p = y * WIDTH + x
                mask[p] = max(mask[p], round(255 * inside / SUPERSAMPLE ** 2))
                d = abs(tear.signed_pixels(x + 0.5, y + 0.5))
                if d < RIM_WIDTH:
                    alpha = round(255 * (1.0 - d / RIM_WIDTH))
                    if alpha > rim[p * 4 + 3]:
                        rim[p * 4:p * 4 + 4] = bytes((*RIM_COLOUR, alpha))
    return bytes(mask), bytes(rim)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src/toppage/art"
    mask, rim = draw()
    (out / "town_hole_mask.zlib").write_bytes(zlib.compress(mask, 9))
    (out / "town_burnt_rim.zlib").write_bytes(zlib.compress(rim, 9))


if __name__ == "__main__":
    main()
