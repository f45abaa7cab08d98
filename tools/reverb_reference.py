#!/usr/bin/env python3
"""Reference values for the reverb unit's exact-value test, computed straight from the unit's definition.

Feeds a burst (left 20000 on frames 0-63, right -12000 on frames 8-39, then silence) through a unit set up as
the engine does and prints, for 8,000 frames, the first non-zero outputs of each side, each side's peak and the
sums of each side's outputs."""

N = 22256
REGS = [0x01A5, 0x0139, 0x6000, 0x5000, 0x4C00, 0xB800, 0xBC00, 0xC000, 0x6000, 0x5C00, 0x15BA,
        0x11BB, 0x14C2, 0x10BD, 0x11BC, 0x0DC1, 0x11C0, 0x0DC3, 0x0DC0, 0x09C1, 0x0BC4, 0x07C1,
        0x0A00, 0x06CD, 0x09C2, 0x05C1, 0x05C0, 0x041A, 0x0274, 0x013A, 0x8000, 0x8000]
NAMES = ("dAPF1 dAPF2 vIIR vCOMB1 vCOMB2 vCOMB3 vCOMB4 vWALL vAPF1 vAPF2 mLSAME mRSAME mLCOMB1 mRCOMB1 "
         "mLCOMB2 mRCOMB2 dLSAME dRSAME mLDIFF mRDIFF mLCOMB3 mRCOMB3 mLCOMB4 mRCOMB4 dLDIFF dRDIFF "
         "mLAPF1 mRAPF1 mLAPF2 mRAPF2 vLIN vRIN").split()
R = dict(zip(NAMES, REGS))
COEF = {0: -1, 2: 2, 4: -10, 6: 35, 8: -103, 10: 266, 12: -616, 14: 1332, 16: -2960, 18: 10246, 19: 16384,
        20: 10246, 22: -2960, 24: 1332, 26: -616, 28: 266, 30: -103, 32: 35, 34: -10, 36: 2, 38: -1}


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def vol(name):
    return s16(R[name])


def off(name):
    return R[name] * 4


def clamp16(v):
    return max(-32768, min(32767, v))


def mul15(a, b):
    return (a * b) >> 15  # Python's >> on negatives rounds toward minus infinity, as the arithmetic shift


def filt(h):
    return sum(c * h[i] for i, c in COEF.items())


class Unit:
    def __init__(self):
        self.work = [0] * N
        self.addr = 0
        self.hin = [[0] * 39, [0] * 39]
        self.hout = [[0] * 39, [0] * 39]
        self.phase = False

    def at(self, x):
        return self.work[(self.addr + x) % N]

    def put(self, x, v):
        self.work[(self.addr + x) % N] = v

    def frame(self, left, right):
        for h, v in zip(self.hin, (left, right)):
            h.pop(0)
            h.append(v)
        lin = clamp16(filt(self.hin[0]) >> 15)
        rin = clamp16(filt(self.hin[1]) >> 15)
        run = not self.phase
        self.phase = not self.phase
        cl = cr = 0
        if run:
            def gain(x, v):
                p = x * v
                return 0x7FFF if p > 0x3FFF7FFF else p >> 15
            L = gain(lin, vol("vLIN"))
            Rr = gain(rin, vol("vRIN"))
            for m, d, inp in (("mLSAME", "dLSAME", L), ("mRSAME", "dRSAME", Rr),
                              ("mLDIFF", "dRDIFF", L), ("mRDIFF", "dLDIFF", Rr)):
                p = self.at(off(m) - 1)
                t = clamp16(inp + mul15(self.at(off(d)), vol("vWALL")) - p)
                self.put(off(m), clamp16(p + mul15(t, vol("vIIR"))))
            outs = []
            for side in "LR":
                x = clamp16(sum(mul15(self.at(off(f"m{side}COMB{k}")), vol(f"vCOMB{k}")) for k in (1, 2, 3, 4)))
                for stage in (1, 2):
                    a = self.at(off(f"m{side}APF{stage}") - off(f"dAPF{stage}"))
                    x = clamp16(x - mul15(a, vol(f"vAPF{stage}")))
                    self.put(off(f"m{side}APF{stage}"), x)
                    x = clamp16(a + mul15(vol(f"vAPF{stage}"), x))
                outs.append(x)
            cl, cr = outs
            self.addr = (self.addr + 1) % N
        res = []
        for h, v in zip(self.hout, (cl, cr)):
            h.pop(0)
            h.append(v)
            res.append(mul15(clamp16(filt(h) >> 14), 0x3FFF))
        return tuple(res)


def main():
    unit = Unit()
    outputs = []
    for f in range(8000):
        outputs.append(unit.frame(20000 if f < 64 else 0, -12000 if 8 <= f < 40 else 0))
    for side in (0, 1):
        first = [(f, o[side]) for f, o in enumerate(outputs) if o[side] != 0][:6]
        peak = max(range(len(outputs)), key=lambda f: abs(outputs[f][side]))
        print("side", side, "first non-zero:", first, "peak:", (peak, outputs[peak][side]),
              "sum:", sum(o[side] for o in outputs))


if __name__ == "__main__":
    main()
