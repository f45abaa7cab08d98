#!/usr/bin/env python3
"""Exact answers for the collision tests: segment and sphere contacts with single triangles, in rational
arithmetic (fractions), independent of the client's code.

Each input line: "seg" with the nine triangle floats then the segment's start and end, or "sph" with the nine
triangle floats, the centre and the radius; every float is given as its 32-bit pattern in hexadecimal.
Each output line: "miss CLEAR" or "hit FEATURE NUMBER X Y Z CLEAR" (FEATURE 0 segment, 1 face, 2 edge, 3 vertex),
CLEAR being the smallest distance from the decision to any of its boundaries (planes, edges, radii, ties), so
that the caller can leave out the cases the console's truncated arithmetic may decide either way."""

import math
import struct
import sys
from fractions import Fraction


def value(word):
    return Fraction(struct.unpack("<f", struct.pack("<I", int(word, 16)))[0])


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def scale(a, s):
    return [x * s for x in a]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def length(a):
    return math.sqrt(float(dot(a, a)))


def edge_distance(p, a, b, n):
    """Signed distance of p (in the plane) from the edge a->b, positive on the triangle's side."""
    return float(dot(cross(sub(b, a), sub(p, a)), n)) / (length(sub(b, a)) * length(n))


def segment(tri, s, e):
    a, b, c = tri
    n = cross(sub(b, a), sub(c, a))
    s0, s1 = dot(n, sub(s, a)), dot(n, sub(e, a))
    ln = length(n)
    clear = min(abs(float(s0)) / ln, abs(float(s1)) / ln)
    if s0 == s1:
        return "miss %r" % clear
    p = add(s, scale(sub(e, s), s0 / (s0 - s1)))
    edges = [edge_distance(p, tri[k], tri[(k + 1) % 3], n) for k in range(3)]
    clear = min([clear] + [abs(d) for d in edges])
    if s0 >= 0 and s1 <= 0 and min(edges) >= 0:
        return "hit 0 0 %r %r %r %r" % (float(p[0]), float(p[1]), float(p[2]), clear)
    return "miss %r" % clear


def sphere(tri, c, r):
    a = tri[0]
    n = cross(sub(tri[1], a), sub(tri[2], a))
    nn = dot(n, n)
    ln = math.sqrt(float(nn))
    num = dot(n, sub(c, a))  # s = num / |n|
    s = float(num) / ln
    clear = min(abs(s), abs(s - float(r)))
    if num < 0 or num * num > r * r * nn:
        return "miss %r" % clear
    foot = sub(c, scale(n, num / nn))
    edges = [edge_distance(foot, tri[k], tri[(k + 1) % 3], n) for k in range(3)]
    clear = min([clear] + [abs(d) for d in edges])
    if min(edges) >= 0:
        return "hit 1 0 %r %r %r %r" % (float(foot[0]), float(foot[1]), float(foot[2]), clear)
    # Edges: the foot of the centre on each edge's line, kept when it lies on the edge and within the radius.
    found = []
    for k in range(3):
        p, q = tri[k], tri[(k + 1) % 3]
        d = sub(q, p)
        t = dot(sub(c, p), d) / dot(d, d)
        point = add(p, scale(d, t))
        g2 = dot(sub(point, c), sub(point, c))
        ld = length(d)
        clear = min(clear, abs(float(t)) * ld, abs(float(1 - t)) * ld, abs(math.sqrt(float(g2)) - float(r)))
        if 0 <= t <= 1 and g2 <= r * r:
            found.append((g2, k, point))
    if not found:
        for k in range(3):
            g2 = dot(sub(tri[k], c), sub(tri[k], c))
            clear = min(clear, abs(math.sqrt(float(g2)) - float(r)))
            if g2 <= r * r:
                found.append((g2, k, tri[k]))
        feature = 3
    else:
        feature = 2
    if not found:
        return "miss %r" % clear
    found.sort(key=lambda f: f[0])
    if len(found) > 1:
        clear = min(clear, math.sqrt(float(found[1][0])) - math.sqrt(float(found[0][0])))
    g2, k, point = found[0]
    return "hit %d %d %r %r %r %r" % (feature, k + 1, float(point[0]), float(point[1]), float(point[2]), clear)


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        numbers = [value(x) for x in words[1:]]
        tri = [numbers[0:3], numbers[3:6], numbers[6:9]]
        if words[0] == "seg":
            print(segment(tri, numbers[9:12], numbers[12:15]))
        else:
            print(sphere(tri, numbers[9:12], numbers[12]))


if __name__ == "__main__":
    main()
