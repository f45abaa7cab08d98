#pragma once

// Single-precision sine, cosine and tangent as the console's math library computes them: the usual kernels
// and the reduction by π/2, every step in native arithmetic and every constant truncated to single precision.

#include "data/native/native_float.hpp"

#include <array>
#include <cstdint>

namespace ostwend::data {

/// x = n·π/2 + y0 + y1, with |y0 + y1| about π/4 at most.
struct NativeRemPio2 {
    std::int32_t n = 0;
    NativeFloat y0;
    NativeFloat y1;
    friend constexpr bool operator==(const NativeRemPio2&, const NativeRemPio2&) = default;
};

struct NativeSinCos {
    NativeFloat sin;
    NativeFloat cos;
    friend constexpr bool operator==(const NativeSinCos&, const NativeSinCos&) = default;
};

/// sin(x + y) for |x| up to about π/4; with iy false, y is taken as zero.
NativeFloat native_kernel_sin(NativeFloat x, NativeFloat y, bool iy);
/// cos(x + y) for |x| up to about π/4.
NativeFloat native_kernel_cos(NativeFloat x, NativeFloat y);
/// Both kernels at once: each step one host instruction rounding toward zero where the operands keep every
/// step in range (on hosts without AVX-512, native_kernel_sin_cos_in_doubles), else chains on the host unit
/// under one NativeHostUnit scope (the word rules where a chain leaves the range).
NativeSinCos native_kernel_sin_cos(NativeFloat x, NativeFloat y, bool iy);
/// The two kernels word by word: the reference rules the kernels follow when they run as a host chain.
NativeFloat native_kernel_sin_exact(NativeFloat x, NativeFloat y, bool iy);
NativeFloat native_kernel_cos_exact(NativeFloat x, NativeFloat y);
/// tan(x + y) when k is 1, −1/tan(x + y) when k is −1, for |x| up to about π/4.
NativeFloat native_kernel_tan(NativeFloat x, NativeFloat y, int k);
/// The quotient and remainder of x by π/2; every word is an ordinary number, exponent 255 included.
NativeRemPio2 native_rem_pio2(NativeFloat x);
/// The same word by word: the reference rule native_rem_pio2 follows.
NativeRemPio2 native_rem_pio2_exact(NativeFloat x);
/// (sin x, cos x) of x in radians.
NativeSinCos native_sin_cos(NativeFloat x);
/// The same word by word: the reference rule native_sin_cos follows.
NativeSinCos native_sin_cos_exact(NativeFloat x);
/// The reduction, sine and cosine, and the kernels as a host without AVX-512 makes them: on the host unit
/// under one NativeHostUnit scope, each step one instruction where every value is shown to stay in range, else
/// the checked chains and the word rules. The dispatching forms above take them on such hosts; any host can
/// run them.
NativeRemPio2 native_rem_pio2_on_unit(NativeFloat x);
NativeSinCos native_sin_cos_on_unit(NativeFloat x);
NativeSinCos native_kernel_sin_cos_on_unit(NativeFloat x, NativeFloat y, bool iy);
/// The reduction, sine and cosine, and the kernels without a scope, as a host without AVX-512 makes them: in
/// host doubles, whatever the unit's mode, each step one instruction and a truncation by bits, where every value
/// is shown to stay in range and every sum to truncate right; else the forms on the unit above. The dispatching
/// forms take them on such hosts; any host can run them.
NativeRemPio2 native_rem_pio2_in_doubles(NativeFloat x);
NativeSinCos native_sin_cos_in_doubles(NativeFloat x);
/// The instructions native_sin_cos_in_doubles runs in: SSE2's two-operand forms, or the three-operand forms of
/// AVX2 where the host has it (else the two-operand ones); native_sin_cos_in_doubles takes the three-operand form.
enum class DoubleForm : std::uint8_t { two_operand, three_operand };
NativeSinCos native_sin_cos_in_doubles_as(NativeFloat x, DoubleForm form);
NativeSinCos native_kernel_sin_cos_in_doubles(NativeFloat x, NativeFloat y, bool iy);
/// tan x of x in radians.
NativeFloat native_tan(NativeFloat x);
/// size / (2·tan(degrees·π/360)), the projection distance of a field of view; a zero angle gives 0x7FFFFFFF.
NativeFloat native_fov_distance(NativeFloat degrees, std::uint16_t size);

/// The tables of the reduction by π/2, under the math library's names.
namespace native_reduction {

/// High words of n·π/2 (low 8 bits cleared) for n = 1 to 31; derived by tools/gen_native_trig_tables.py.
inline constexpr std::array<std::uint32_t, 31> npio2_hw{
    0x3FC90F00, 0x40490F00, 0x4096CB00, 0x40C90F00, 0x40FB5300, 0x4116CB00, 0x412FED00, 0x41490F00,
    0x41623100, 0x417B5300, 0x418A3A00, 0x4196CB00, 0x41A35C00, 0x41AFED00, 0x41BC7E00, 0x41C90F00,
    0x41D5A000, 0x41E23100, 0x41EEC200, 0x41FB5300, 0x4203F200, 0x420A3A00, 0x42108300, 0x4216CB00,
    0x421D1400, 0x42235C00, 0x4229A500, 0x422FED00, 0x42363600, 0x423C7E00, 0x4242C700,
};

/// 2/π in 8-bit chunks, most significant first; derived by tools/gen_native_trig_tables.py.
inline constexpr std::array<std::int32_t, 40> two_over_pi{
    0xA2, 0xF9, 0x83, 0x6E, 0x4E, 0x44, 0x15, 0x29, 0xFC, 0x27, 0x57, 0xD1, 0xF5, 0x34,
    0xDD, 0xC0, 0xDB, 0x62, 0x95, 0x99, 0x3C, 0x43, 0x90, 0x41, 0xFE, 0x51, 0x63, 0xAB,
    0xDE, 0xBB, 0xC5, 0x61, 0xB7, 0x24, 0x6E, 0x3A, 0x42, 0x4D, 0xD2, 0xE0,
};

/// Terms of the large reduction per precision; only precision 2 is used.
inline constexpr std::array<int, 3> init_jk{4, 7, 9};

/// π/2 in pieces of eight significant bits.
inline constexpr std::array<NativeFloat, 11> PIo2{
    NativeFloat{0x3FC90000}, NativeFloat{0x39F00000}, NativeFloat{0x37D9FFFF}, NativeFloat{0x33A20000},
    NativeFloat{0x2E83FFFF}, NativeFloat{0x2B4FFFFF}, NativeFloat{0x27C1FFFF}, NativeFloat{0x22CFFFFF},
    NativeFloat{0x1FC40000}, NativeFloat{0x1BC5FFFF}, NativeFloat{0x17440000},
};

}  // namespace native_reduction

}  // namespace ostwend::data
