#pragma once

// The weapon ribbon: a 16-sample history of the weapon's endpoints, drawn as quads between consecutive samples
// that fade out over six steps.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "data/native/native_matrix.hpp"

namespace ostwend::client {

struct RibbonSample {
    std::uint32_t written = 0;
    std::array<data::NativeVec4, 3> ends{};
};

struct RibbonHistory {
    std::array<RibbonSample, 16> samples{};
    std::uint64_t endpoints = 2;  // 2 or 3
    std::uint64_t colour_kind = 0;
    std::array<std::int16_t, 16> timers{};
    std::uint64_t newest = 0;  // live samples run newest .. oldest, increasing modulo 16
    std::uint64_t oldest = 0;
    std::int16_t taken = 0;
    std::uint8_t first = 0;
    std::uint8_t ready = 0;  // 16 samples taken
};

struct RibbonWrap {
    std::uint8_t no_wrap = 0;
    data::NativeFloat x;  // the field position the ribbon is drawn around
    data::NativeFloat y;
};

struct RibbonQuad {
    std::int32_t x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;  // screen 12.4 and depth
    std::uint32_t r = 0, g = 0, b = 0;
    std::int32_t alpha = 0;  // 0..48
    std::uint8_t hidden = 0;
    friend bool operator==(const RibbonQuad&, const RibbonQuad&) = default;
};

struct RibbonDraw {
    std::vector<RibbonQuad> quads;
    data::NativeFloat depth;
};

/// Projects the live samples and ages the timers. Nothing before 16 samples or with fewer than two quads.
/// Error: "native ribbon endpoint was not written".
std::expected<std::optional<RibbonDraw>, std::string> build_ribbon_quads(RibbonHistory& history,
                                                                          const data::NativeMat4& projection,
                                                                          const RibbonWrap& wrap);
/// The same into draw, whose storage is reused; false where the other gives nothing (draw then holds no quads).
std::expected<bool, std::string> build_ribbon_quads_into(RibbonHistory& history, const data::NativeMat4& projection,
                                                         const RibbonWrap& wrap, RibbonDraw& draw);

}  // namespace ostwend::client
