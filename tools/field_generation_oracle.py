#!/usr/bin/env python3
"""A second, independent model of a generated normal field (terrain, hills, placement, covers, the start cell) and
of its ground height, for the tests to compare the generator against bit for bit.

Reads one case a line from standard input:

"seed field_type weather ground density | entrance rows | lake rows | key rows | sub rows | base rows | tree rows |
cover_count @ px py px py ..." with every number decimal except the positions, which are hex float words; a row
is "width,height,flags", rows separated by spaces (the lists of the case's field type; the others are unused).

Prints one line: "error <text>" for refused inputs, else
"rng <seed> <count> init <draws> hills <n> [size x y]... map <digest> mount <digest> check <digest> holes <digest>
objects <n> [kind index x y width height wx wy wz level]... covers <n> <digest> start <x> <y> <wx> <wy> <wz>
heights [h]...", floats as hex words, digests FNV-1a 64 (grids byte by byte, float grids and cover records as
little-endian 32-bit words) as 16 hex digits.

Written from the rules alone, in plain integers; it shares no code with the client.
"""

import math
import struct
import sys

M32 = 0xFFFFFFFF
SIGN = 0x80000000
MAX = 0x7FFFFFFF


# ---- console single precision: truncation, no infinities or denormals, exponent 255 ordinary ----

def ex(x):
    return (x >> 23) & 0xFF


def sg(x):
    return x >> 31


def mant(x):
    return (x & 0x7FFFFF) | 0x800000 if ex(x) else 0


def pack(s, big, k):
    p = big.bit_length() - 1
    e = k + p
    if e < -126:
        return s << 31
    if e > 128:
        return (s << 31) | MAX
    frac = (big >> (p - 23)) if p >= 23 else (big << (23 - p))
    return (s << 31) | ((e + 127) << 23) | (frac & 0x7FFFFF)


def add(a, b, negate=False):
    sa, sb = sg(a), sg(b) ^ (1 if negate else 0)
    ea, eb = ex(a), ex(b)
    if ea == 0 and eb == 0:
        return (sa & sb) << 31
    if ea == 0:
        return (sb << 31) | (b & MAX)
    if eb == 0:
        return a
    if ea >= eb:
        big, bs, small, ss = a, sa, b, sb
    else:
        big, bs, small, ss = b, sb, a, sa
    d = ex(big) - ex(small)
    if d >= 25:
        mag = big & MAX
        if bs != ss:
            mag -= 1
        return (bs << 31) | mag
    total = (-1 if bs else 1) * (mant(big) << d) + (-1 if ss else 1) * mant(small)
    if total == 0:
        return 0
    return pack(1 if total < 0 else 0, abs(total), ex(small) - 150)


def sub(a, b):
    return add(a, b, True)


def mul(a, b):
    s = sg(a) ^ sg(b)
    if ex(a) == 0 or ex(b) == 0:
        return s << 31
    return pack(s, mant(a) * mant(b), ex(a) + ex(b) - 300)


def div(a, b):
    s = sg(a) ^ sg(b)
    if ex(b) == 0:
        return (s << 31) | MAX
    if ex(a) == 0:
        return s << 31
    c = 1 if (a & 0x7FFFFF) < (b & 0x7FFFFF) else 0
    e = ex(a) - ex(b) - c
    if e < -126:
        return s << 31
    if e > 128:
        return (s << 31) | MAX
    q = (mant(a) << (23 + c)) // mant(b)
    return (s << 31) | ((e + 127) << 23) | (q & 0x7FFFFF)


def sqrt(x):
    if ex(x) == 0:
        return x & SIGN
    e = ex(x) - 127
    r = e % 2
    root = math.isqrt(mant(x) << (23 + r))
    return ((e // 2 + 127) << 23) | (root & 0x7FFFFF)


def f2i(x):
    e, m = ex(x), mant(x)
    if e < 127:
        return 0
    mag = m >> (150 - e) if e <= 149 else m << (e - 150)
    if sg(x):
        return -min(mag, 0x80000000)
    return min(mag, MAX)


def i2f(n):
    if n == 0:
        return 0
    return pack(1 if n < 0 else 0, abs(n), 0)


def half(v):
    if ex(v) < 2:
        return v & SIGN
    return v - (1 << 23)


def neg(v):
    if ex(v) == 0:
        return (v ^ SIGN) & SIGN
    return v ^ SIGN


def real(x):
    v = math.ldexp(mant(x), ex(x) - 150) if ex(x) else 0.0
    return -v if sg(x) else v


def word(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def fmod600(a):
    r = math.fmod(real(a), 600.0)
    if r == 0.0:
        return a & SIGN
    w = word(r)
    return w & SIGN if ex(w) == 0 else w


F = {v: word(v) for v in (0.0, 1.0, 2.0, 3.0, -3.0, 10.0, 64.0, 600.0, 1200.0, 2500.0, -1200.0, -3700.0, 65535.0,
                          -65535.0, -500.0, -1.0)}
EDGE_TOLERANCE = 0x3A83126F


def dot3(a, b):
    return add(add(mul(a[0], b[0]), mul(a[1], b[1])), mul(a[2], b[2]))


def normalize3(v):
    s = div(F[1.0], sqrt(dot3(v, v)))
    return (mul(v[0], s), mul(v[1], s), mul(v[2], s))


def vsub(a, b):
    return tuple(sub(a[i], b[i]) for i in range(3))


# ---- the game's random stream ----

class Stream:
    def __init__(self, seed):
        self.seed = seed
        self.count = 0

    def draw(self):
        t = (self.seed * 109) & M32
        self.seed = (t + 1021) & M32 if ((t + 1021) & M32) < 0xFFFFFFFE else (t + 1023) & M32
        self.count = (self.count + 1) & M32
        return self.seed


# ---- terrain ----

def init_draws(field_type, weather):
    if field_type == 0:
        return 112
    if field_type in (2, 3):
        return 21
    if field_type in (5, 6):
        return 721 if weather <= 3 else 1621
    return 0


def hill_spline(q, f):
    d = f // 4
    knots = [0, d, 2 * d, 3 * d, f]
    h = [i2f(d), i2f(d), i2f(d), i2f(f - 3 * d), F[10.0]]
    q = list(q) + [q[4]]
    tangents = [sub(q[1], q[0])]
    for k in range(1, 5):
        tangents.append(div(add(mul(h[k], sub(q[k], q[k - 1])), mul(h[k - 1], sub(q[k + 1], q[k]))),
                            add(h[k - 1], h[k])))
    tangents.append(sub(q[4], q[4]))
    coefficients = []
    for k in range(5):
        a2 = sub(sub(add(mul(q[k], F[-3.0]), mul(q[k + 1], F[3.0])), mul(tangents[k], F[2.0])), tangents[k + 1])
        a3 = add(tangents[k + 1], add(tangents[k], sub(mul(q[k], F[2.0]), mul(q[k + 1], F[2.0]))))
        coefficients.append((q[k], tangents[k], a2, a3))
    samples = []
    n, s = 0, 0
    for _ in range(f):
        n += 1
        if real(i2f(n)) >= real(add(i2f(knots[s]), h[s])):
            s += 1
        a0, a1, a2, a3 = coefficients[s]
        u = div(i2f(n - knots[s]), h[s])
        u2 = mul(u, u)
        u3 = mul(u2, u)
        samples.append(add(a0, add(add(mul(u3, a3), mul(u2, a2)), mul(u, a1))))
    return samples


def hill_patch(stream, f):
    rows = []
    for i in range(5):
        r = [stream.draw() for _ in range(5)]
        limit = 128 if i in (0, 4) else 768
        control = [i2f(r[0] & 127), i2f(r[1] % limit), i2f(r[2] % limit), i2f(r[3] % limit), i2f(r[4] & 127)]
        rows.append(hill_spline(control, f))
    patch = [[0] * f for _ in range(f)]
    for b in range(f):
        column = hill_spline([rows[i][b] for i in range(5)], f)
        for a in range(f):
            v = column[a]
            patch[a][b] = 0 if (sg(v) and ex(v)) else v
    return patch


def terrain(seed, field_type, weather, ground):
    if field_type >= 12:
        return f"Lathrim field type {field_type} is outside 0..11"
    if weather >= 10:
        return f"Lathrim field weather {weather} is outside 0..9"
    if ground >= 3:
        return f"Lathrim field ground {ground} is outside 0..2"
    stream = Stream(seed)
    skipped = init_draws(field_type, weather)
    for _ in range(skipped):
        stream.draw()
    heights = [i2f(stream.draw() & 63) for _ in range(6400)]
    mount = [0] * 1600
    hills = []
    for base, count in ((20, 1), (10, (3, 5, 8)[ground])):
        while count > 0:
            f = base + stream.draw() % 10
            patch = hill_patch(stream, f)
            for _ in range(100):
                x = stream.draw() % (80 - f)
                y = stream.draw() % (80 - f)
                if any(mount[i * 40 + j] for i in range(x // 2, x // 2 + f // 2)
                       for j in range(y // 2, y // 2 + f // 2)):
                    continue
                x0, y0 = 2 * (x // 2), 2 * (y // 2)
                for a in range(f):
                    for b in range(f):
                        heights[(x0 + a) * 80 + (y0 + b)] = patch[a][b]
                        mount[(x // 2 + a // 2) * 40 + (y // 2 + b // 2)] = 1
                hills.append((f, x, y))
                count -= 1
                break
    return stream, skipped, heights, mount, hills


# ---- ground height ----

TRIANGLES = (((0, 600, 0, 1), (0, 0, 0, 0), (600, 600, 1, 1)), ((600, 0, 1, 0), (600, 600, 1, 1), (0, 0, 0, 0)))


def ground_height(heights, holes, px, py):
    m = f2i(div(px, F[600.0]))
    n = f2i(div(py, F[600.0]))
    k = int(m / 2) * 40 + int(n / 2)
    if 0 <= k < len(holes) and holes[k] == 1:
        return F[-500.0]
    lx, ly = fmod600(px), fmod600(py)
    origin = (lx, ly, F[2500.0])
    end = (lx, ly, F[-1200.0])
    d = normalize3((sub(lx, lx), sub(ly, ly), F[-3700.0]))

    def wrap(g):
        return g - 80 if g >= 80 else g

    for triangle in TRIANGLES:
        p = []
        for (cx, cy, dx, dy) in triangle:
            index = wrap(m + dx) * 80 + wrap(n + dy)
            h = heights[index] if 0 <= index < len(heights) else 0
            p.append((word(float(cx)), word(float(cy)), h))
        a = vsub(p[1], p[0])
        b = vsub(p[2], p[1])
        normal = (sub(mul(a[1], b[2]), mul(a[2], b[1])), sub(mul(a[2], b[0]), mul(b[2], a[0])),
                  sub(mul(b[1], a[0]), mul(a[1], b[0])))
        nh = normalize3(normal)
        plane = neg(dot3(nh, p[0]))
        t0 = add(plane, dot3(nh, origin))
        if sg(t0) and ex(t0):
            continue
        t1 = add(plane, dot3(nh, end))
        if not sg(t1) and ex(t1):
            continue
        nd = dot3(nh, d)
        if ex(nd) == 0:
            continue
        inside = True
        for (ea, eb) in ((p[1], p[0]), (p[2], p[1]), (p[0], p[2])):
            e = vsub(ea, eb)
            c = (sub(mul(e[1], d[2]), mul(e[2], d[1])), sub(mul(e[2], d[0]), mul(e[0], d[2])),
                 sub(mul(e[0], d[1]), mul(e[1], d[0])))
            q = normalize3((sub(lx, eb[0]), sub(ly, eb[1]), sub(F[2500.0], eb[2])))
            s = dot3(c, q)
            if sg(s) and (s & MAX) > EDGE_TOLERANCE:
                inside = False
                break
        if inside:
            return add(F[2500.0], mul(mul(d[2], neg(t0)), div(F[1.0], nd)))
    return F[-1.0]


# ---- placement ----

def span_centre(start, length):
    return add(mul(i2f(start), F[1200.0]), half(mul(i2f(length), F[1200.0])))


def object_counts(field_type, density):
    factor = (0x3F4CCCCD, 0x3F666666, F[1.0])[density]

    def count(base):
        return f2i(mul(i2f(base), factor))

    tree = 5 if field_type == 1 else 17 if field_type == 7 else 35
    return (count(10 if field_type == 7 else 20), count(30), count(11 if field_type == 7 else 35), count(tree))


class Placement:
    def __init__(self, made):
        self.stream, self.skipped, self.map, self.mount, self.hills = made
        self.check = [0] * 3200
        self.holes = [0] * 1600
        self.objects = []
        self.covers = []
        self.start = None

    def footprint(self, x, y, w, h):
        return [(i, j) for i in range(x, x + w) for j in range(y, y + h)]

    def flatten(self, x, y, w, h):
        for r in range(2 * y, 2 * y + 3 * h):
            for c in range(2 * x, 2 * x + 3 * w):
                self.map[(c % 80) * 80 + (r % 80)] = 0
        for (i, j) in self.footprint(x, y, w, h):
            self.holes[i * 40 + j] = 1

    def push(self, kind, index, w, h, x, y, level):
        for (i, j) in self.footprint(x, y, w, h):
            self.check[i * 40 + j] = 1
        wx, wy = span_centre(x, w), span_centre(y, h)
        wz = 0 if level else ground_height(self.map, self.holes, wx, wy)
        self.objects.append((kind, index, x, y, w, h, wx, wy, wz, 1 if level else 0))

    def free(self, cells, hills):
        return all(self.check[i * 40 + j] == 0 and (not hills or self.mount[i * 40 + j] == 0) for (i, j) in cells)

    def flat(self, copy, x, y, w, h):
        top, bottom = F[-65535.0], F[65535.0]
        for i in range(2 * x, 2 * x + 2 * w + 1):
            for j in range(2 * y, 2 * y + 2 * h + 1):
                v = copy[(i % 80) * 80 + (j % 80)]
                if real(v) > real(top):
                    top = v
                if real(v) < real(bottom):
                    bottom = v
        spread = sub(top, bottom)
        return sg(spread) == 1 or (spread & MAX) <= F[64.0]

    def rows(self, kind, rows, count, copy):
        failures = 0
        for _ in range(count):
            index = self.stream.draw() % len(rows)
            w, h, flags = rows[index]
            while True:
                x = self.stream.draw() % (40 - w)
                y = self.stream.draw() % (40 - h)
                cells = self.footprint(x, y, w, h)
                if flags & 6:
                    ok = self.free(cells, True)
                elif flags & 8:
                    ok = self.free(cells, True) and self.flat(copy, x, y, w, h)
                else:
                    ok = self.free(cells, False)
                if ok:
                    break
                failures += 1
                if failures == 300:
                    return
            flattened = (flags & 6) != 0 if kind == 2 else (flags & 2) != 0
            if flattened:
                self.flatten(x, y, w, h)
            self.push(kind, index, w, h, x, y, flattened)

    def tree_lines(self, rows, count):
        failures = 0
        for _ in range(count):
            w = 3 + self.stream.draw() % 3
            while True:
                x = self.stream.draw() % (40 - w)
                y = self.stream.draw() % 39
                if self.free([(i, y) for i in range(x, x + w)], True):
                    break
                failures += 1
                if failures == 300:
                    return
            for j in (2 * y, 2 * y + 1, 2 * y + 2):
                for c in range(2 * x, 2 * x + 3 * w):
                    self.map[(c % 80) * 80 + (j % 80)] = 0
            for i in range(x, x + w):
                self.holes[i * 40 + y] = 1
            pieces = [(x, self.stream.draw() & 1)]
            pieces += [(x + k, 2 + (self.stream.draw() & 1)) for k in range(1, w - 1)]
            pieces.append((x + w - 1, 4))
            for (at, piece) in pieces:
                rw, rh, _ = rows[piece]
                for (i, j) in self.footprint(at, y, rw, rh):
                    self.check[i * 40 + j] = 1
                self.objects.append((4, piece, at, y, rw, rh, span_centre(at, rw), span_centre(y, rh), 0, 1))


def place(made, field_type, density, lists, cover_count):
    if density >= 3:
        return f"Lathrim field object density {density} is outside 0..2"
    entrance, lakes, keys, subs, bases, trees = lists
    p = Placement(made)
    counts = object_counts(field_type, density)
    w, h, flags = entrance[0]
    while True:
        x = p.stream.draw() % (40 - w)
        y = p.stream.draw() % (40 - h)
        if p.free(p.footprint(x, y, w, h), True):
            break
    if flags & 2:
        p.flatten(x, y, w, h)
    p.push(0, 0, w, h, x, y, True)
    if field_type in (2, 3, 8, 9, 10):
        index = p.stream.draw() % len(lakes)
        while True:
            lx = p.stream.draw() % 37
            ly = p.stream.draw() % 37
            if p.free(p.footprint(lx, ly, 3, 3), True):
                break
        p.holes[(lx + 1) * 40 + (ly + 1)] = 1
        for i in range(9):
            for j in range(9):
                p.map[((2 * lx + i) % 80) * 80 + ((2 * ly + j) % 80)] = 0
        for (i, j) in p.footprint(lx, ly, 3, 3):
            p.check[i * 40 + j] = 1
        p.push(7, index, lakes[index][0], lakes[index][1], lx + 1, ly + 1, True)
    copy = list(p.map)
    p.rows(1, keys, counts[0], copy)
    p.rows(2, subs, counts[1], copy)
    p.rows(3, bases, counts[2], copy)
    if field_type == 1:
        p.tree_lines(trees, counts[3])
    else:
        p.rows(4, trees, counts[3], copy)
    for x in range(40):
        for y in range(40):
            if p.holes[x * 40 + y] == 0:
                r1 = p.stream.draw()
                r2 = p.stream.draw()
                p.covers.append((r2 % cover_count, x, y, r1 & 3))
    while p.start is None:
        for y in range(40):
            for x in range(40):
                k = x * 40 + y
                if p.check[k] or p.check[k + 40] or p.check[k + 1] or p.check[k + 41]:
                    continue
                if p.stream.draw() % 100 >= 96:
                    p.start = (x, y, add(F[600.0], mul(i2f(x), F[1200.0])), add(F[600.0], mul(i2f(y), F[1200.0])), 0)
                    break
            if p.start is not None:
                break
    return p


# ---- the case line ----

def digest_bytes(values):
    h = 0xCBF29CE484222325
    for v in values:
        h = ((h ^ v) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return f"{h:016x}"


def digest_words(values):
    return digest_bytes(b for v in values for b in struct.pack("<I", v))


def case(line):
    head, positions = line.split("@")
    parts = [part.split() for part in head.split("|")]
    seed, field_type, weather, ground, density = (int(v) for v in parts[0])
    lists = [[tuple(int(v) for v in row.split(",")) for row in part] for part in parts[1:7]]
    cover_count = int(parts[7][0])
    made = terrain(seed, field_type, weather, ground)
    if isinstance(made, str):
        return "error " + made
    p = place(made, field_type, density, lists, cover_count)
    if isinstance(p, str):
        return "error " + p
    out = [f"rng {p.stream.seed} {p.stream.count} init {p.skipped} hills {len(p.hills)}"]
    out += [f"{s} {x} {y}" for (s, x, y) in p.hills]
    out.append(f"map {digest_words(p.map)} mount {digest_bytes(p.mount)} check {digest_bytes(p.check)} "
               f"holes {digest_bytes(p.holes)} objects {len(p.objects)}")
    for (kind, index, x, y, w, h, wx, wy, wz, level) in p.objects:
        out.append(f"{kind} {index} {x} {y} {w} {h} {wx:x} {wy:x} {wz:x} {level}")
    out.append(f"covers {len(p.covers)} {digest_words(v for cover in p.covers for v in cover)}")
    x, y, sx, sy, sz = p.start
    out.append(f"start {x} {y} {sx:x} {sy:x} {sz:x} heights")
    words = [int(v, 16) for v in positions.split()]
    out += [f"{ground_height(p.map, p.holes, words[i], words[i + 1]):x}" for i in range(0, len(words), 2)]
    return " ".join(out)


def main():
    for line in sys.stdin:
        if line.strip():
            print(case(line))


if __name__ == "__main__":
    main()
