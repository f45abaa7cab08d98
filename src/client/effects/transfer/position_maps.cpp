/*
 * Copies character positions into maps owned by the caller and chooses the party member to target
 * in the field or in town. Both owner collectors apply the same sphere test, but only the field's
 * first moves a player to the image near the ring's origin. The two picks share the facing,
 * picking and roster tests and differ in ranking: the field uses the camera order, the town its
 * own ground distance. No state is kept between calls, and the collectors add or overwrite entries
 * without clearing the map, so leftovers in it would survive.
 */
#include "client/effects/transfer/position_maps.hpp"

#include "client/field/field_snapshot_types.hpp"
#include "client/field/target_labels.hpp"
#include "client/town/town_snapshots.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "fieldui/chat/chat_bubbles.hpp"
#include "fieldui/state/field_ui.hpp"
#include "world/character/facing_range.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>

namespace ostwend::client {

namespace {

// The radius test in host single precision; a non-finite square is out.
bool within_radius(const std::array<float, 3>& p, const std::array<float, 3>& reference, float radius) {
    const float dx = p[0] - reference[0];
    const float dy = p[1] - reference[1];
    const float dz = p[2] - reference[2];
    const float s = (dy * dy + dx * dx) + dz * dz;
    // Comparing squares avoids a root and keeps the boundary inside: offsets 3, 4, 0 give 25,
    // which passes a radius of 5.
    return std::isfinite(s) && !(s > radius * radius);
}

data::NativeVec4 native_point(const std::array<float, 3>& p) {
    return {data::native_word(p[0]), data::native_word(p[1]), data::native_word(p[2]), data::NATIVE_ONE};
}

bool online_member(const fieldui::FieldUi& ui, const PlayerIdentity& id) {
    // Without a roster nobody counts as online, so neither pick can return anyone.
    if (!ui.party_roster) return false;
    return std::ranges::any_of(*ui.party_roster, [&](const fieldui::RosterMember& m) {
        return m.player_id == id && (m.online & 1) != 0;
    });
}

// Does not depend on the candidate: when it is false, the whole pick comes back empty.
bool picking_allowed(const fieldui::FieldUi& ui) { return ui.banner_kind == 0 && (ui.target_pick & 1) != 0; }

}  // namespace

void add_remote_positions(const FieldPlayerTable& players, CharacterPositions& out) {
    for (const auto& [id, player] : players) out[id] = player.shown;
}

void collect_transfer_owners(const FieldPlayerTable& players, const data::CoordinateSpace& origin,
                             const std::array<float, 3>& reference, float radius, OwnerPositions& out) {
    for (const auto& [id, player] : players) {
        std::array<float, 3> near = player.shown;
        // The moved position serves the test alone; the map receives the position as stored. On a
        // ring 100 long with the origin at 95, a player at 5 is tested at 105, so a reference at
        // 100 finds it 5 away instead of 95. Height is not wrapped.
        if (origin.kind != data::COORDINATE_PLAIN) {
            const data::NativeVec4 d = data::field_ring_delta(origin.origin, native_point(player.shown));
            near[0] = data::host_single(data::native_plus(origin.origin[0], d[0]));
            near[1] = data::host_single(data::native_plus(origin.origin[1], d[1]));
        }
        if (within_radius(near, reference, radius)) out[transfer_remote(id)] = player.shown;
    }
}

void collect_town_transfer_owners(const TownPlayerTable& players, const std::array<float, 3>& reference, float radius,
                                  OwnerPositions& out) {
    for (const auto& [id, player] : players) {
        const std::array<float, 3> p{player.shown.x, player.shown.y, player.shown.z};
        if (within_radius(p, reference, radius)) out[transfer_remote(id)] = p;
    }
}

void collect_bubble_anchors(const fieldui::PresenceMap& presence, const NumberAnchorSources& sources,
                            BubbleAnchors& out) {
    for (const auto& [id, entry] : presence) {
        // Two ids are in play: the source is looked up by the entry's presence id, while the
        // anchor is filed under the map's own key.
        const auto source = sources.find({.kind = NUMBER_TARGET_PLAYER, .player = entry.presence_id});
        if (source == sources.end()) continue;
        const data::NativeVec4& p = source->second.position;
        out[id] = fieldui::SpeakerAnchor{.identity = id,
                                         .position = {p[0], p[1], p[2], data::NATIVE_ONE},
                                         .body_height = source->second.label_height};
    }
}

std::optional<std::pair<PlayerIdentity, fieldui::PresenceEntry>> pick_party_target(
    const fieldui::PresenceMap& presence, const PartyPickContext& context) {
    if (context.ui == nullptr) data::invariant_failure("party pick without its field UI");
    const fieldui::FieldUi& ui = *context.ui;
    std::optional<std::pair<PlayerIdentity, fieldui::PresenceEntry>> best;
    for (const auto& [id, entry] : presence) {
        if (id == context.local || entry.active == 0) continue;
        // A required player narrows the choice but gets no exemption: the tests below still apply,
        // and failing one leaves the pick empty.
        if (context.required && id != *context.required) continue;
        const data::NativeVec4 at{entry.position[0], entry.position[1], entry.position[2], data::NATIVE_ONE};
        if (!world::within_facing_range(context.origin.kind, context.position, context.facing, at)) continue;
        if (!picking_allowed(ui) || !online_member(ui, id)) continue;
        // The best so far gives way only when it compares greater than the candidate, so on an
        // equal result the earlier entry stays.
        if (best && compare_by_camera_distance(context.camera_space, context.camera,
                                               {.position = best->second.position, .id = best->first},
                                               {.position = entry.position, .id = id}) !=
                        std::strong_ordering::greater)
            continue;
        best = {id, entry};
    }
    return best;
}

// Returns the table key, not the player's identity. The table is unordered, so the choice must not
// depend on which player is visited first.
std::optional<std::uint32_t> pick_town_party_target(const TownPlayerTable& players,
                                                    const std::optional<PlayerIdentity>& required,
                                                    const fieldui::FieldUi& ui, const data::NativeVec4& position,
                                                    float facing) {
    std::optional<std::uint32_t> best;
    float best_distance = 0.0f;
    PlayerIdentity best_id{};
    const float px = data::host_single(position[0]);
    const float py = data::host_single(position[1]);
    for (const auto& [key, player] : players) {
        // Players still appearing or already leaving cannot be picked, even when they are the
        // required one.
        if (player.appearing || player.leaving) continue;
        if (required && player.identity != *required) continue;
        const std::array<float, 3> p{player.shown.x, player.shown.y, player.shown.z};
        if (!world::within_facing_range(world::FACING_PLAIN_GROUND, position, facing, native_point(p))) continue;
        if (!picking_allowed(ui) || !online_member(ui, player.identity)) continue;
        // Height is left out: ground offsets of 3 and 4 give 5 at any height.
        const float d = std::hypot(p[0] - px, p[1] - py);
        if (best) {
            // A total order on floats ranks every pair of distances. With both at 5.0 the lower id
            // wins, whichever player came first.
            const std::strong_ordering order = std::strong_order(best_distance, d);
            // Ids compare byte by byte, which is the order of their two big-endian halves.
            if (order == std::strong_ordering::less || (order == std::strong_ordering::equal && best_id <= player.identity))
                continue;
        }
        best = key;
        best_distance = d;
        best_id = player.identity;
    }
    return best;
}

}  // namespace ostwend::client
