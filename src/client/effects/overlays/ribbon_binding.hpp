#pragma once

// The local player's weapon ribbon: the hands of the player's class bound to the dummies of the equipped weapon,
// sampled once a step into each hand's trail history while the weapon swings, and the strips drawn from them.

#include "client/effects/overlays/player_ribbon.hpp"
#include "world/model/model_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::world {
struct Avatar;
struct Body;
}

namespace ostwend::client {

inline constexpr std::uint16_t RIBBON_NO_AURA = 0xFFFF;
inline constexpr std::uint8_t RIBBON_AGE = 6;

struct RibbonHand {
    std::optional<RibbonDraw> strip;  // this step's strip, none when nothing is drawn
    RibbonHistory trail;              // `first` is the wrapped flag, `ready` the filled one
    std::uint8_t reset = 0;           // the trail restarts at the next sample
    std::uint64_t side = 0;           // 0 right hand, 1 left hand
    bool endpoints_admitted = false;
    std::array<data::NativeVec4, 3> endpoints{};  // in the weapon model's space, w = 1.0
    std::uint32_t hand_object = 0;
};

struct PlayerRibbon {
    std::vector<RibbonHand> hands;
    std::uint16_t aura = RIBBON_NO_AURA;
    bool active = false;  // the hands have their weapon dummies
};

/// The hands of the class with the weapon's dummies. Messages ("Lathrim ribbon: " ...): "equipped weapon is
/// missing from the catalog", "invalid weapon aura {}", "invalid player class", "missing {hand}", "missing
/// equipped model on {hand}", "incomplete dummy endpoints in {weapon}", "incomplete hand dummy endpoints".
std::expected<PlayerRibbon, std::string> bind_player_ribbon(const world::Body& body, std::uint8_t player_class,
                                                            const data::Catalog& catalog, std::uint8_t category,
                                                            std::uint16_t entry);

/// Takes the new binding; each new hand takes over the trail of the old hand on its side.
void rebind_player_ribbon(PlayerRibbon& ribbon, PlayerRibbon fresh);

/// The step's player record as the ribbon reads it.
struct RibbonPlayer {
    std::array<float, 3> position{};
    std::array<float, 3> angles{};
    std::uint32_t motion = 0;      // low 16 bits the motion id; bit 27 poses even without an aura
    std::uint32_t pose = 0;        // the clip position the motion is posed at
    std::uint16_t kind_gate = 1;   // with bit 27, a kind is stored only while this is 1
    std::array<std::uint8_t, 4> flags{};  // runs, samples (1), samples (set), excludes motion 24
};

/// One step: releases the strips, then samples the posed hands and builds their strips, or marks every trail to
/// restart. A hand without a posed matrix or endpoints, a kind of 8 or more and an unwritten sample are broken
/// invariants of the binding.
void update_player_ribbon(PlayerRibbon& ribbon, const world::Avatar& avatar, const RibbonPlayer& player,
                          const data::NativeMat4& projection, const RibbonWrap& wrap);

/// The strips the update left, as gouraud triangles between consecutive samples.
void draw_player_ribbon(const PlayerRibbon& ribbon, desktop::Layers& layers);

}  // namespace ostwend::client
