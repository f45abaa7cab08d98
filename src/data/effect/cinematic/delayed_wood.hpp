#pragma once

// The delayed wood spell (a delayed owner of variant 1, element 32): a core model grows at the spell's point
// among eight fixed models; then a tier-3 spell holds and fades, a tier-4 spell flies its petals out along
// curves, each leaving a scorch mark where it lands.

#include "data/effect/cinematic_steps/ramps.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostwend::data {

struct CinematicDraw;
struct ReturnAddressStore;
struct RingReference;

inline constexpr std::uint32_t PETAL_WAITING = 0;
inline constexpr std::uint32_t PETAL_GROWING = 1;
inline constexpr std::uint32_t PETAL_FLYING = 2;
inline constexpr std::uint32_t PETAL_FADING = 3;
inline constexpr std::uint32_t PETAL_GONE = 4;

/// A petal: its curve's controls (flown C, A, B, D), where it is and faces, its model, the curve parameter,
/// phase and countdown, and its scale and fade.
struct WoodPetal {
    NativeVec4 a{};
    NativeVec4 b{};
    NativeVec4 position{};
    NativeVec4 rotation{};
    NativeVec4 c{};
    NativeVec4 d{};
    std::string_view asset;
    NativeFloat t;
    std::uint32_t phase = PETAL_WAITING;
    std::int32_t countdown = 0;
    ScaleFade scale{};
    friend constexpr bool operator==(const WoodPetal&, const WoodPetal&) = default;
};

/// The variant-1 state. The core's fade is the word of every model item.
struct DelayedWood {
    std::vector<WoodPetal> petals;
    NativeVec4 core_position{};
    NativeVec4 centre{};  // the owner's moved position once it moved
    std::array<NativeVec4, 8> points{};
    ScaleFade core{};
    std::uint32_t counter = 0;
    std::uint32_t started = 0;
    bool finished = false;
    std::uint8_t held = 0;
    std::uint8_t tier = 3;
    friend bool operator==(const DelayedWood&, const DelayedWood&) = default;
};

inline constexpr std::uint8_t WOOD_TAG_MOVED = 0;
inline constexpr std::uint8_t WOOD_TAG_CENTRE = 1;
inline constexpr std::uint8_t WOOD_TAG_SCORCH = 2;
inline constexpr std::uint8_t WOOD_TAG_MARK = 3;
inline constexpr std::uint8_t WOOD_TAG_SHAKE = 4;
inline constexpr std::uint8_t WOOD_TAG_RUMBLE = 5;
inline constexpr std::uint8_t WOOD_TAG_STAGE = 6;
inline constexpr std::uint8_t WOOD_TAG_CLIP = 8;
inline constexpr std::uint8_t WOOD_TAG_MODEL = 9;

/// An item of the step, by tag: 0 and 1 a position; 2 a ground fade (code, position, angles in `rotation`); 3 a
/// code and a position; 4 the word 20; 5 the rumble; 6 a stage (`stage` 0 grown, 1 held); 8 a model with the
/// clip; 9 a model by `model` (0 the core, petal index + 1).
struct DelayedWoodItem {
    std::uint8_t tag = WOOD_TAG_MOVED;
    std::uint8_t stage = 0;
    std::uint32_t word = 0;
    std::uint64_t model = 0;
    NativeVec4 position{};
    NativeVec4 rotation{};
    NativeVec4 scale{};
    friend constexpr bool operator==(const DelayedWoodItem&, const DelayedWoodItem&) = default;
};

/// One step; `near` is the view test of the owner's point. Only a petal's landing draws (two values).
void step_delayed_wood(DelayedWood& wood, const NativeVec4& moved_position, bool moved, bool near,
                       const RingReference& ring, const CinematicDraw& draw, ReturnAddressStore& store,
                       std::vector<DelayedWoodItem>& items);

}  // namespace ostwend::data
