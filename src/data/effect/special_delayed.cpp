/*
 * Turns effect numbers into sprite names and pattern counts; the caller's cursor moves on by one
 * number before that number is checked.
 */
#include "data/effect/special_delayed.hpp"

#include "data/core/invariant.hpp"

namespace ostwend::data {

SpecialDelayedObject take_special_delayed_object(std::span<const std::uint16_t>& cursor) {
    if (cursor.empty()) invariant_failure("special delayed effect list read past its end");
    const std::uint16_t effect = cursor.front();
    cursor = cursor.subspan(1);
    if (effect == 166) return {"EFF_x701", 11};
    if (effect == 167) return {"EFF_x702", 8};
    invariant_failure("assertion failed: matches!(effect, 166 | 167)");
}

}  // namespace ostwend::data
