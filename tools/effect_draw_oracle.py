#!/usr/bin/env python3
"""A second model of the effect stream's draw formulas, written apart from the C++ code.

Reads one unsigned 32-bit stream word per line and prints, per word, the single-precision bits (hex) of:
the heading r*pi*2^-31, the jitter r*50*2^-31, the lightning width |r*2*2^-31| + 2 and the lightning tilt
|r*(pi/8)*2^-31| + pi/2, each formed in double precision and rounded toward zero to single precision
(the magnitudes round their product first, then the sum).
"""
import math
import struct
import sys

PI = struct.unpack('<f', struct.pack('<I', 0x40490FDB))[0]        # the single pi, widened
EIGHTH_PI = struct.unpack('<f', struct.pack('<I', 0x3EC90FDB))[0]  # the single pi/8
HALF_PI = struct.unpack('<f', struct.pack('<I', 0x3FC90FDB))[0]    # the single pi/2


def bits(f):
    return struct.unpack('<I', struct.pack('<f', f))[0]


def toward_zero(d):
    """The single nearest d, moved one unit toward zero when it lies farther from zero than d."""
    if d == 0.0:
        return 0x80000000 if math.copysign(1.0, d) < 0 else 0
    near = struct.unpack('<f', struct.pack('<f', d))[0]
    b = bits(near)
    if abs(near) > abs(d):
        b -= 1  # one unit less magnitude, same sign
    return b


def single(b):
    return struct.unpack('<f', struct.pack('<I', b))[0]


def signed(word):
    return word - (1 << 32) if word & 0x80000000 else word


def scaled(r, scale):
    return toward_zero(signed(r) * scale * 2.0 ** -31)


def magnitude(r, scale, offset):
    t = single(scaled(r, scale))
    return toward_zero(math.fabs(t) + offset)


for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    r = int(line)
    print(f"{scaled(r, PI):08x} {scaled(r, 50.0):08x} {magnitude(r, 2.0, 2.0):08x} "
          f"{magnitude(r, EIGHTH_PI, HALF_PI):08x}")
