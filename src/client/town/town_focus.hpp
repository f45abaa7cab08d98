#pragma once

// What the player stands next to in a town step: the gate ring, a shop spot, a town NPC or a party member, each
// found by distance and by the player's facing; and the NPCs turning towards the player they talk to.

#include "client/town/town_numbers.hpp"
#include "data/native/native_matrix.hpp"
#include "protocol/admission/message.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace ostwend::client {

struct RemotePlayer;
struct TownNpc;

struct PartyMember {
    protocol::Identity identity{};
    bool present = false;
};

/// The focus results and interaction state the town frame produces for the field UI's windows. The gate's
/// prompt flag and ring events are the field UI's own (`FieldUi::rift_gate`).
struct TownFocus {
    bool spot_focus = false;
    std::uint8_t spot = 0;  // 0 weapons, 1 items, 2 magic, 3 storage
    std::uint8_t suppress = 0;
    std::uint32_t npc = 0;  // 0 = none
    bool player_focus = false;
    protocol::Identity player{};
    bool interaction = false;
    std::uint32_t partner_state = 0;  // 1: engaged with a partner
    protocol::Identity partner{};
    std::uint16_t busy_word = 0;
    std::uint32_t notice_word = 0;
    std::vector<PartyMember> party;
    std::uint32_t dialogue_npc = 0;  // the NPC the dialogue window talks to, 0 = none
};

/// Host facing test: ((tx - px) sin f - (ty - py) cos f) / d, clamped, within 1.2 rad.
bool facing_within(float px, float py, float facing, float tx, float ty, float distance);

/// Near at 165 whatever the facing, to 405 when facing it.
bool near_gate(const std::optional<data::NativeVec4>& gate, const data::NativeVec4& player, float facing);

/// The nearest passing shop spot of the town; the lower index on a tie. "unsupported Lathrim Zere Dezezu {}" stops
/// the program for an id outside 1..6.
std::optional<std::uint8_t> shop_spot_focus(TownId town, const data::NativeVec4& player, float facing);

/// The nearest NPC turned to (the first on a tie); none when none passes.
std::optional<std::uint32_t> npc_focus(std::span<const TownNpc> npcs, const data::NativeVec4& player, float facing);

/// The nearest present party member turned to, the smaller identity on a tie; none without one.
std::optional<protocol::Identity> party_member_focus(const std::unordered_map<std::uint32_t, RemotePlayer>& players,
                                                     const TownFocus& focus, const data::NativeVec4& player,
                                                     float facing);

/// The facing a step later: towards the target by at most 0.15 rad, the short way round.
float turn_towards(float current, float target);

}  // namespace ostwend::client
