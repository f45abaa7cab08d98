#pragma once

// The small maps the field and town frames rebuild from their character tables every step: positions for the
// transfer effect and the field's effects, chat bubble anchors, and the nearest party member a target cycle
// may pick. Each walks its table once, in the table's order, into a map the caller has just made.

#include "client/effects/numbers/field_numbers.hpp"
#include "client/effects/transfer/transfer_effect.hpp"
#include "data/effect/coordinate_space.hpp"
#include "fieldui/state/presence_types.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>

namespace ostwend::fieldui {
struct FieldUi;
struct SpeakerAnchor;
}  // namespace ostwend::fieldui

namespace ostwend::client {

struct FieldRemotePlayer;
struct RemotePlayer;

using PlayerIdentity = std::array<std::uint8_t, 16>;
using FieldPlayerTable = std::map<std::uint32_t, FieldRemotePlayer>;
using TownPlayerTable = std::unordered_map<std::uint32_t, RemotePlayer>;
/// Character positions by player id (x, y, height), as the field's effects read them.
using CharacterPositions = std::map<std::uint32_t, std::array<float, 3>>;
using BubbleAnchors = std::map<PlayerIdentity, fieldui::SpeakerAnchor>;

/// Every remote player's stored position under its id.
void add_remote_positions(const FieldPlayerTable& players, CharacterPositions& out);

/// The remote players within `radius` of the reference (the test made near the view's origin on the ring), under
/// Remote(id) with the position as stored.
void collect_transfer_owners(const FieldPlayerTable& players, const data::CoordinateSpace& origin,
                             const std::array<float, 3>& reference, float radius, OwnerPositions& out);
void collect_town_transfer_owners(const TownPlayerTable& players, const std::array<float, 3>& reference, float radius,
                                  OwnerPositions& out);

/// Every presence entry whose presence id has an anchor source: its id → (position, 1.0) with the label height.
void collect_bubble_anchors(const fieldui::PresenceMap& presence, const NumberAnchorSources& sources,
                            BubbleAnchors& out);

/// What the field's party pick compares candidates with.
struct PartyPickContext {
    data::NativeVec4 position{};  // the local player's
    float facing = 0.0f;
    data::CoordinateSpace origin{};
    const fieldui::FieldUi* ui = nullptr;  // must be there
    PlayerIdentity local{};
    std::optional<PlayerIdentity> required;
    data::CoordinateSpace camera_space{};
    data::NativeVec4 camera{};
};

/// The eligible online party member that the camera order puts first (the first of equals); none without one.
std::optional<std::pair<PlayerIdentity, fieldui::PresenceEntry>> pick_party_target(
    const fieldui::PresenceMap& presence, const PartyPickContext& context);

/// The town's pick: the eligible online party member nearest on the ground (ties to the lower id); `position` and
/// `facing` are the player's.
std::optional<std::uint32_t> pick_town_party_target(const TownPlayerTable& players,
                                                    const std::optional<PlayerIdentity>& required,
                                                    const fieldui::FieldUi& ui, const data::NativeVec4& position,
                                                    float facing);

}  // namespace ostwend::client
