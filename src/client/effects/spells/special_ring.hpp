#pragma once

// The special ring's pieces: the sprites of effects 166 and 167 and the clumps "CMP_x037" (six palette variants)
// and "CMP_x707"; the children of a ring slot stepped into their draw records, and the single ring model.

#include "client/effects/combat/spell_sprite.hpp"
#include "client/effects/spells/physical_wave.hpp"
#include "data/effect/particles/ring_programs.hpp"

#include <variant>

namespace ostwend::client {

struct SpecialRingAssets {
    std::array<SharedEffSprite, 2> sprites;  // effects 166 and 167
    std::array<std::vector<std::uint32_t>, 2> clumps;  // "CMP_x037", "CMP_x707"
    std::shared_ptr<const data::SceneResource> scene;
    std::array<draw::WordPair, 6> overrides{};  // variants 1 to 6: ("CLT_x037", its suffixed name)
};

/// A child of a ring slot: kind 0 emits requests and is never drawn; 1 sprite, 2 clump, 3 spray.
struct RingChild {
    std::uint32_t kind = 0;
    NativeVec4 position{};
    std::variant<data::RingEmitter, data::RingSpriteChild, data::RingClumpChild, data::SprayGrowth> state;
};

struct SpecialRingDraw {
    NativeVec4 position{};
    NativeFloat size;
    NativeFloat alpha;
    std::uint16_t piece = 0;  // 166, 167: sprites; 172: "CMP_x707"; any other: "CMP_x037"
    std::uint16_t sprite_frame = 0;
    bool override_present = false;
    std::uint8_t override_variant = 0;  // 1 to 6 when present
    friend constexpr bool operator==(const SpecialRingDraw&, const SpecialRingDraw&) = default;
};

struct RingModelDraw {
    NativeVec4 position{};
    std::array<NativeFloat, 4> rotation{};
    std::array<NativeFloat, 4> scale{};
    NativeFloat alpha;
    friend constexpr bool operator==(const RingModelDraw&, const RingModelDraw&) = default;
};

/// The two sprites, two clumps and six palette pairs. Messages: the sprite loader's, "missing Lathrim {name}",
/// "missing Lathrim {name} clump", "unresolved Lathrim {name} models".
std::expected<SpecialRingAssets, std::string> load_special_ring_assets(std::shared_ptr<const data::SceneResource> scene);

/// Steps a drawable child (kinds 1 to 3) and returns its record.
SpecialRingDraw make_ring_child_draw(RingChild& child);

/// A kind-9 record: sprites at any alpha, clumps above 1/128, both faded from 5000 units on.
void draw_special_ring(const SpecialRingAssets& assets, const SpecialRingDraw& record, const SpellFamilyFrame& frame);

/// A kind-5 record: "CMP_x037" with variant 1, unfaded and unplaced, above an alpha of 1/128.
void draw_ring_model(const SpecialRingAssets& assets, const RingModelDraw& record, SpellDrawSink& sink);

/// One of the two ring clumps with W, with variant v's palette pair when present.
void draw_ring_clump(const SpecialRingAssets& assets, std::size_t clump, const draw::Matrix4& world, float alpha,
                     bool override_present, std::uint8_t variant, SpellDrawSink& sink);

/// The object list of the named clump, every object with a drawable model. Messages: "missing Lathrim {name}",
/// "missing Lathrim {name} clump", "unresolved Lathrim {name} models".
std::expected<std::vector<std::uint32_t>, std::string> load_clump_objects(const data::SceneResource& scene,
                                                                         std::string_view name);

}  // namespace ostwend::client
