/*
 * Scales a fraction to whole 4096ths and subtracts a base: 0.5 with base 100 gives 1948.
 */
#include "data/field/background_scroll.hpp"

namespace ostwend::data {

std::int32_t background_scroll_value(NativeFloat a, std::int32_t base) {
    const std::int32_t units = native_f32_to_i32(native_mul(a, NativeFloat{0x45800000u}));  // x 4096
    // Subtracted unsigned, since a signed difference could overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(units) - static_cast<std::uint32_t>(base));
}

}  // namespace ostwend::data
