#!/usr/bin/env python3
"""Writes src/data/tables/native_code_table.cpp: the game's native code of each character of the Basic
Multilingual Plane, the inverse of Windows code page 932 over the code ranges the game's fonts hold (the lowest
code where a character has several). Run from the repository root; the output is carried as source."""
import sys

RANGES = [(0xA1, 0xDF), (0x8140, 0x84FC), (0x8740, 0x879C), (0x889F, 0x9FFC), (0xE040, 0xEAA4),
          (0xED40, 0xED6E), (0xEEEF, 0xEEFC), (0xFB4E, 0xFB5B)]


def native_codes():
    table = {}
    for low, high in RANGES:
        for code in range(low, high + 1):
            if code < 0x100:
                encoded = bytes([code])
            else:
                trail = code & 0xFF
                if trail < 0x40 or trail > 0xFC or trail == 0x7F:
                    continue
                encoded = bytes([code >> 8, trail])
            try:
                text = encoded.decode("cp932")
            except UnicodeDecodeError:
                continue
            if len(text) != 1 or not 0x80 <= ord(text) <= 0xFFFF:
                continue
            c = ord(text)
            if c not in table or code < table[c]:
                table[c] = code
    return table


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "src/data/tables/native_code_table.cpp"
    table = native_codes()
    pairs = sorted(table.items())
    rows = []
    for i in range(0, len(pairs), 6):
        rows.append("    " + " ".join(f"{{0x{c:04x}, 0x{n:04x}}}," for c, n in pairs[i:i + 6]))
    with open(out, "w", encoding="ascii") as f:
        f.write("// Made by tools/gen_native_code_table.py; do not edit.\n")
        f.write('#include "data/tables/native_text.hpp"\n\n')
        f.write("namespace ostwend::data {\nnamespace {\n\n")
        f.write("struct NativeCodePair {\n    std::uint16_t character;\n    std::uint16_t code;\n};\n\n")
        f.write(f"// {len(pairs)} characters, by character.\nconstexpr NativeCodePair NATIVE_CODE_PAIRS[] = {{\n")
        f.write("\n".join(rows))
        f.write("\n};\n\n")
        f.write("constexpr std::array<std::uint16_t, NATIVE_CODE_TABLE_SIZE> native_code_table_from_pairs() {\n")
        f.write("    std::array<std::uint16_t, NATIVE_CODE_TABLE_SIZE> table{};\n")
        f.write("    for (const NativeCodePair& pair : NATIVE_CODE_PAIRS) table[pair.character] = pair.code;\n")
        f.write("    return table;\n}\n\n}  // namespace\n\n")
        f.write("constinit const std::array<std::uint16_t, NATIVE_CODE_TABLE_SIZE> NATIVE_CODE_TABLE =\n")
        f.write("    native_code_table_from_pairs();\n\n}  // namespace ostwend::data\n")


if __name__ == "__main__":
    main()
