#!/bin/sh
# Writes the English UI delta of the synthetic release: the fixture texture "TEX_xwindo00" of the test
# container "xwindow" (4 x 4 texels, a checkerboard of two palette colours, opaque) with three pixels of
# "lettering". The CRCs come from crc32 and the stream from pigz, so the client's own inflater and CRC never
# make what they are tested against. Run from the repository root.
set -eu
out=tests/support/release/ui_deltas/xwindow/TEX_xwindo00.zlib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
dark, light = bytes([0x20, 0x40, 0x60, 0xFF]), bytes([0xC0, 0xA0, 0x80, 0xFF])
source = b"".join(dark if (x + y) % 2 == 0 else light for y in range(4) for x in range(4))
spans = [(5 * 4, bytes([0xFF] * 8)), (15 * 4, bytes([0x00, 0x00, 0xFF, 0xFF]))]
result = bytearray(source)
for offset, data in spans:
    result[offset:offset + len(data)] = data
open(f"{work}/source.rgba", "wb").write(source)
open(f"{work}/result.rgba", "wb").write(bytes(result))
open(f"{work}/spans.bin", "wb").write(b"".join(struct.pack("<II", o, len(d)) + d for o, d in spans))
PY
source_crc=$(crc32 "$work/source.rgba")
result_crc=$(crc32 "$work/result.rgba")
python3 - "$work" "$source_crc" "$result_crc" <<'PY'
import struct, sys
work, source_crc, result_crc = sys.argv[1], int(sys.argv[2], 16), int(sys.argv[3], 16)
spans = open(f"{work}/spans.bin", "rb").read()
open(f"{work}/payload.bin", "wb").write(struct.pack("<IIII", 4, 4, source_crc, result_crc) + spans)
PY
pigz -z -9 -c "$work/payload.bin" > "$out"
echo "wrote $out (source $source_crc, result $result_crc)"
