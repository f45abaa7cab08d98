#!/usr/bin/env python3
"""Prints the reduction tables of src/data/native/native_trig.hpp: 2/pi in 8-bit chunks and the high words of n*pi/2.

Exact integer arithmetic throughout: pi comes from Machin's formula on scaled integers with guard bits.
Run once; the output is pasted into the header.
"""

BITS = 1200  # far more than the 40 chunks and 31 multiples need
GUARD = 64


def arctan_inverse(x: int, one: int) -> int:
    """one * atan(1/x) by its series, truncated term by term (error below a few units of one)."""
    total, term, k, sign = 0, one // x, 1, 1
    while term:
        total += sign * (term // k)
        term //= x * x
        k += 2
        sign = -sign
    return total


def pi_scaled() -> int:
    """floor(pi * 2^BITS), correct because the guard bits swamp the series' truncation."""
    one = 1 << (BITS + GUARD)
    pi = 4 * (4 * arctan_inverse(5, one) - arctan_inverse(239, one))
    return pi >> GUARD


def main() -> None:
    pi = pi_scaled()
    two_over_pi = (2 << (2 * BITS)) // pi  # floor(2/pi * 2^BITS)
    chunks = [(two_over_pi >> (BITS - 8 * (i + 1))) & 0xFF for i in range(40)]
    print("two_over_pi:", ", ".join(f"0x{c:02X}" for c in chunks))

    words = []
    for n in range(1, 32):
        value = n * pi  # n*pi/2 * 2^(BITS+1)
        top = value.bit_length() - 1
        exponent = top - (BITS + 1)
        fraction = (value >> (top - 23)) & 0x7FFFFF  # truncated; the mask below drops the low 8 bits anyway
        words.append((((exponent + 127) << 23) | fraction) & 0xFFFFFF00)
    print("npio2_hw:", ", ".join(f"0x{w:08X}" for w in words))


if __name__ == "__main__":
    main()
