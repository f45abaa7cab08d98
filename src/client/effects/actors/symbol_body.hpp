#pragma once

// Symbols: objects of the field's symbol list standing in a halo of sprites. The body holds the symbol's model
// and animation, its halo of 40 sprite slots around a base point above the symbol, and its collision cylinder.

#include "client/effects/combat/spell_sprite.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/effect/effect_slots.hpp"
#include "world/character/model_instance.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace ostwend::data {
struct Mt19937;
}
namespace ostwend::world {
class SceneResourceCache;
}

namespace ostwend::client {

inline constexpr std::uint8_t SYMBOL_KIND_MODEL = 17;
inline constexpr std::uint8_t SYMBOL_KIND_PLAIN = 18;

struct SymbolRow {
    std::uint64_t claimed = 0;  // 1 once an owner has taken the symbol
    std::uint64_t owner = 0;
    std::uint64_t identity = 0;  // the key the field keeps the body under
    data::NativeVec4 position{};
    std::array<std::uint64_t, 2> kept{};
    std::int16_t h = 0;
    std::uint8_t kind = SYMBOL_KIND_PLAIN;
    friend constexpr bool operator==(const SymbolRow&, const SymbolRow&) = default;
};

/// The halo: 40 sprite slots and their draw entries around a base point.
struct SymbolHalo {
    data::EffectSlotState slots;
    data::NativeVec4 base{};
};

/// The symbol's collision cylinder as the field inserts it (kind 2: none, never inserted).
struct SymbolCollider {
    std::uint32_t kind = 2;
    data::NativeVec4 position{};
    std::array<data::NativeFloat, 2> size{};
    std::uint32_t flags = 0;
    std::array<std::int32_t, 2> handles{-1, -1};
    std::uint32_t owner = 0;  // the low word of the row identity with bit 31 set
    std::uint8_t registered = 0;
    friend constexpr bool operator==(const SymbolCollider&, const SymbolCollider&) = default;
};

struct SymbolBody {
    SymbolRow row;
    bool animated = false;
    world::ClipCursor cursor;  // "ANM_xgsymbol", one frame per step
    SymbolHalo halo;
    std::uint32_t phase = 0;  // 0 idle, 1 active, 2 done
    std::uint32_t counter = 0;
    data::NativeFloat halo_scale{0x3F800000u};
    std::uint16_t halo_duration = 0;  // the sprite's pattern count
    std::int16_t h = 0;
    std::uint8_t no_assets = 0;  // a plain symbol: no halo, sparks in its place
    std::array<std::uint8_t, 3> flags{1, 0, 0};  // the event flag, active, finished
    data::NativeFloat step_value;
    SharedEffSprite sprite;
    std::shared_ptr<world::ModelInstance> model;
    data::CoordinateSpace space{.kind = data::COORDINATE_PLAIN};
    SymbolCollider collider;
    std::uint8_t visible = 0;
    data::NativeVec4 rotation{};  // angles about X, Y and Z; the rows carry none, so the model stands upright
    bool serial_assigned = false;  // the activation serial lives while the body is active
    std::uint64_t serial = 0;
};

inline constexpr std::size_t SYMBOL_EVENT_FLAG = 0;
inline constexpr std::size_t SYMBOL_ACTIVE = 1;
inline constexpr std::size_t SYMBOL_FINISHED = 2;

struct SpherePoint {
    data::NativeVec4 point{};
    data::NativeVec4 direction{};
    friend constexpr bool operator==(const SpherePoint&, const SpherePoint&) = default;
};

/// The body of a new row. Messages: the scene or model loader's error text, the sprite loader's message,
/// "missing Lathrim Symbol animation", "invalid Symbol row" (a kind other than 17 and 18).
std::expected<SymbolBody, std::string> load_symbol_body(world::SceneResourceCache& cache, const SymbolRow& row,
                                                        data::Mt19937& random);

/// Starts the first free halo slot at a random point within 10 units of the base; nothing (and no draws)
/// when all 40 run.
void start_halo_slot(SymbolHalo& halo, data::Mt19937& random);

/// A point 10 units from the base in a random direction, and that direction lifted by `lift`.
SpherePoint halo_sphere_point(const SymbolHalo& halo, data::NativeFloat lift, data::Mt19937& random);

}  // namespace ostwend::client
