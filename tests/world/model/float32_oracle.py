#!/usr/bin/env python3
"""IEEE single-precision reference of the world model's host arithmetic, rounding every operation.

Reads one query a line, "op word word ..." with 32-bit hex words, and prints one line of hex words per query.
Ops: mat_mul (a, b), local (present, position, rotation rows, scale), placement (position, sin/cos of x, y, z),
corner (point, matrix) and lights (rig, placement, fixed flag).
"""

import math
import struct
import sys


def f32(x):
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def word(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def value(w):
    return struct.unpack('<f', struct.pack('<I', w))[0]


def add(a, b):
    return f32(a + b)


def mul(a, b):
    return f32(a * b)


def sub(a, b):
    return f32(a - b)


def div(a, b):
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return f32(a / b)


def sqrt(a):
    return math.nan if a < 0 else f32(math.sqrt(a))


def mat_mul(a, b):
    out = []
    for r in range(4):
        for c in range(4):
            s = mul(a[r * 4], b[c])
            s = add(s, mul(a[r * 4 + 1], b[4 + c]))
            s = add(s, mul(a[r * 4 + 2], b[8 + c]))
            out.append(add(s, mul(a[r * 4 + 3], b[12 + c])))
    return out


def point_mul(p, m):
    return [add(add(add(mul(p[0], m[c]), mul(p[1], m[4 + c])), mul(p[2], m[8 + c])), m[12 + c]) for c in range(4)]


def local(present, position, rotation, scale):
    if not present:
        return [1.0 if r == c else 0.0 for r in range(4) for c in range(4)]
    m = []
    for r in range(3):
        m += [mul(rotation[r * 3 + c], scale[r]) for c in range(3)] + [0.0]
    return m + list(position) + [1.0]


def placement(position, sx, cx, sy, cy, sz, cz):
    t = [1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0] + list(position) + [1.0]
    rx = [1.0, 0.0, 0.0, 0.0, 0.0, cx, sx, 0.0, 0.0, -sx, cx, 0.0, 0.0, 0.0, 0.0, 1.0]
    ry = [cy, 0.0, -sy, 0.0, 0.0, 1.0, 0.0, 0.0, sy, 0.0, cy, 0.0, 0.0, 0.0, 0.0, 1.0]
    rz = [cz, sz, 0.0, 0.0, -sz, cz, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0]
    return mat_mul(rz, mat_mul(ry, mat_mul(rx, t)))


def dot(a, b):
    return add(add(mul(a[0], b[0]), mul(a[1], b[1])), mul(a[2], b[2]))


def normalise(v):
    inverse = div(1.0, sqrt(dot(v, v)))
    if not (inverse > 0.0) or math.isinf(inverse):
        return [0.0, 0.0, 0.0]
    return [mul(c, inverse) for c in v]


FLOOR = 0.0078125


def reaches(light, p, fixed):
    i = 0.3 if fixed and light['kind'] == 1 else light['intensity']
    i = f32(i)
    if i <= FLOOR:
        return None
    if light['kind'] == 2:
        axis = normalise(light['direction'])
        v = [sub(p[k], light['position'][k]) for k in range(3)]
        t = dot(v, axis)
        rng = light['range']
        if t < 0.0 or (rng != 0.0 and t > rng):
            return None
        off = [sub(v[k], mul(t, axis[k])) for k in range(3)]
        d2 = dot(off, off)
        if d2 > mul(light['radial_range'], light['radial_range']):
            return None
        if rng != 0.0 and t > light['range_start']:
            i = div(mul(i, sub(rng, t)), sub(rng, light['range_start']))
        d = sqrt(d2)
        if d > light['radial_start']:
            i = div(mul(sub(light['radial_range'], d), i), sub(light['radial_range'], light['radial_start']))
        if i <= FLOOR:
            return None
        return light['direction'], i
    if light['kind'] == 4:
        v = [sub(p[k], light['position'][k]) for k in range(3)]
        d2 = dot(v, v)
        rng = light['range']
        if rng != 0.0:
            if d2 > mul(rng, rng):
                return None
            d = sqrt(d2)
            if d > light['range_start']:
                i = div(mul(i, sub(rng, d)), sub(rng, light['range_start']))
                if i <= FLOOR:
                    return None
        return normalise(v), i
    return light['direction'], i


def lights(rig, ambient, m, fixed):
    directions = [[0.0] * 3 for _ in range(3)]
    colours = [[0.0] * 3 for _ in range(3)]
    accepted = 0
    for group in sorted({light['priority'] for light in rig}, reverse=True):
        for light in rig:
            if light['priority'] != group or accepted == 3:
                continue
            found = reaches(light, m[12:15], fixed)
            if found is None:
                continue
            direction, i = found
            n = [-c for c in normalise(direction)]
            slot = 2 - accepted
            directions[slot] = normalise([dot(m[r * 4:r * 4 + 3], n) for r in range(3)])
            scale = mul(2.0, i)
            colours[slot] = [mul(scale, c) for c in light['colour']]
            accepted += 1
    return sum(directions, []) + sum(colours, []) + list(ambient)


def signed(w, bits):
    w &= (1 << bits) - 1
    return w - (1 << bits) if w >> (bits - 1) else w


def answer(op, words):
    vals = [value(w) for w in words]
    if op == 'mat_mul':
        return mat_mul(vals[0:16], vals[16:32])
    if op == 'local':
        return local(words[0] != 0, vals[1:4], vals[4:13], vals[13:16])
    if op == 'placement':
        return placement(vals[0:3], *vals[3:9])
    if op == 'corner':
        return point_mul(vals[0:3], vals[3:19])
    if op == 'lights':
        n = words[0]
        rig = []
        for k in range(n):
            w = words[1 + 17 * k:1 + 17 * (k + 1)]
            v = vals[1 + 17 * k:1 + 17 * (k + 1)]
            rig.append({'radial_start': v[0], 'radial_range': v[1], 'position': v[2:5], 'direction': v[5:8],
                        'colour': v[8:11], 'intensity': v[11], 'range_start': v[12], 'range': v[13],
                        'kind': signed(w[14], 16), 'priority': signed(w[15], 8)})
        rest = 1 + 17 * n
        return lights(rig, vals[rest:rest + 3], vals[rest + 3:rest + 19], words[rest + 19] != 0)
    raise ValueError(op)


def main():
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        print(' '.join('%08x' % word(x) for x in answer(parts[0], [int(p, 16) for p in parts[1:]])))


if __name__ == '__main__':
    main()
