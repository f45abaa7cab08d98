#pragma once

// The weather's drop sprites: each drop's integer coordinates projected into a sprite by the caller's
// projection.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "data/native/native_float.hpp"

namespace ostwend::data {

/// The fixed parameters the drops are projected with.
struct WeatherDropParams {
    std::array<NativeFloat, 2> floats{NativeFloat{0x44000000}, NativeFloat{0x44000000}};  // 512.0, 512.0
    std::array<std::int32_t, 2> ints{128, 128};
    std::uint64_t word = 0;
    std::int32_t last = 64;
    friend constexpr bool operator==(const WeatherDropParams&, const WeatherDropParams&) = default;
};

/// The sprites of the drops that project, in drop order, into `out` (emptied first). `project(position,
/// params)` is the caller's projection with its matrix and its two values bound; it gives a sprite or none.
template <typename Sprite, typename Project>
void project_weather_drops(std::span<const std::array<std::int32_t, 2>> drops, Project&& project,
                           std::vector<Sprite>& out) {
    constexpr WeatherDropParams params{};
    out.clear();
    for (const auto& drop : drops) {
        const std::array<NativeFloat, 2> position{native_i32_to_f32(drop[0]), native_i32_to_f32(drop[1])};
        std::optional<Sprite> sprite = project(position, params);
        if (sprite) out.push_back(std::move(*sprite));
    }
}

}  // namespace ostwend::data
