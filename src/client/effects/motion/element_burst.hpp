#pragma once

// The element ground burst, a model at the foot of a hit that grows, turns and fades by kind, and the table
// that tells the hit effects which element group and tier of tiered ground spray an effect starts.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::client {

struct ElementBurst {
    data::NativeVec4 position{};
    std::uint64_t tag = 0;
    std::uint64_t kind = 0;  // 0, 1 to 3, or any larger value (all alike)
    data::NativeFloat angle{};  // radians
    std::uint16_t strength = 0;  // limits the growth of kinds 1 to 3
    std::uint16_t frame = 0;
    bool finished = false;
    friend constexpr bool operator==(const ElementBurst&, const ElementBurst&) = default;
};

struct ElementBurstDraw {
    data::NativeVec4 position{};
    std::uint64_t tag = 0;
    std::uint64_t kind = 0;
    std::array<data::NativeFloat, 2> scale_1{};  // the same value twice
    data::NativeFloat scale_2{};
    data::NativeFloat angle{};
    data::NativeFloat fade{};
    friend constexpr bool operator==(const ElementBurstDraw&, const ElementBurstDraw&) = default;
};

/// The burst's draw for this frame, then one frame on; none once finished. The call in which the frame first
/// passes the kind's limit (20 for kinds 1 to 3, else 40) still draws and sets `finished`.
std::optional<ElementBurstDraw> step_element_burst(ElementBurst& burst);

struct SprayTier {
    std::uint8_t group = 0;
    std::uint8_t tier = 0;
    friend constexpr bool operator==(const SprayTier&, const SprayTier&) = default;
};

/// The element group (0 to 6) and tier (1 to 4) of tiered ground spray an effect starts; none for others.
std::optional<SprayTier> spray_tier_of_effect(std::uint16_t effect);

}  // namespace ostwend::client
