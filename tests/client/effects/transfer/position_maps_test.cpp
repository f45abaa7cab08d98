/*
 * Checks how player tables, presence entries and anchor lists become positions keyed by owner or
 * identity, and how a party member is picked as a target. The collectors fill a map passed in by
 * the caller, and the tests read that map back. The picking tests combine a party roster with
 * positions and then change one condition at a time on shared state, so the order of their steps
 * matters. Small helpers build the vectors, identities and party UI that these cases need.
 */
#include "client/effects/transfer/position_maps.hpp"

#include "client/field/field_snapshot_types.hpp"
#include "client/town/town_snapshots.hpp"
#include "data/native/host_single.hpp"
#include "fieldui/chat/chat_bubbles.hpp"
#include "fieldui/state/field_ui.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ostwend::client {
namespace {

// Coordinates go through native_word and w is NATIVE_ONE, so a whole vector built here can be
// compared with EXPECT_EQ.
data::NativeVec4 maps_at(float x, float y, float z) {
    return {data::native_word(x), data::native_word(y), data::native_word(z), data::NATIVE_ONE};
}
// Only bytes 0 and 15 are set, which lets a test choose which end of the identity decides the
// ordering.
PlayerIdentity maps_id(std::uint8_t last, std::uint8_t first = 0) {
    PlayerIdentity id{};
    id[0] = first;
    id[15] = last;
    return id;
}

TEST(PositionMaps, TransferOwnersWithinTheDrawDistance) {
    const float inf = std::numeric_limits<float>::infinity();
    // The last two cases share a position and radius and differ only in this origin, so they show
    // that the wrap comes from the coordinate space and not from the position.
    const data::CoordinateSpace ring{data::COORDINATE_FIELD_RING, maps_at(100, 100, 0)};
    const struct {
        const char* name;
        data::CoordinateSpace origin;
        std::array<float, 3> shown;
        float radius;
        bool included;
    } cases[] = {
        {"exactly maps_at the distance", {}, {400, 400, 0}, 500, true},
        {"just beyond it", {}, {400, 500.1f, 0}, 500, false},
        {"height counts", {}, {100, 100, 501}, 500, false},
        {"a non-finite distance", {}, {inf, 100, 0}, 24000, false},
        {"47999 away, 1 across the ring", ring, {48099, 100, 0}, 250, true},
        {"the same player without the ring", {}, {48099, 100, 0}, 250, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldPlayerTable players;
        players[42].shown = c.shown;
        OwnerPositions out;
        collect_transfer_owners(players, c.origin, {100, 100, 0}, c.radius, out);
        ASSERT_EQ(out.size(), c.included ? 1u : 0u);
        if (c.included) EXPECT_EQ(out.at(transfer_remote(42)), c.shown);  // as stored, not unwrapped
    }

    TownPlayerTable town;
    // The limit is inclusive: player 5 is exactly 500 away on y and stays, player 6 is 501 away
    // and is dropped.
    town[5].shown = {.x = 100, .y = 600, .z = 0};
    town[6].shown = {.x = 100, .y = 601, .z = 0};
    // The map starts with an old position for player 5, so a collector that only inserted absent
    // keys would leave {1, 2, 3} behind and fail.
    OwnerPositions out{{transfer_remote(5), {1, 2, 3}}};
    collect_town_transfer_owners(town, {100, 100, 0}, 500, out);
    EXPECT_EQ(out, (OwnerPositions{{transfer_remote(5), {100, 600, 0}}}));  // replaced, and 6 is out

    CharacterPositions positions;
    add_remote_positions(FieldPlayerTable{{3, {}}}, positions);
    EXPECT_EQ(positions.size(), 1u);
}

TEST(PositionMaps, BubbleAnchorsComeFromTheAnchorSources) {
    fieldui::PresenceMap presence;
    // presence_id links an identity to an anchor's player number, and the result is keyed by
    // identity again.
    presence[maps_id(1)] = {.presence_id = 10};
    presence[maps_id(2)] = {.presence_id = 20};
    const NumberAnchorSources sources{
        {{.kind = NUMBER_TARGET_PLAYER, .player = 10}, {.position = maps_at(1, 2, 3), .label_height = data::native_word(160.0f)}},
        {{.kind = NUMBER_TARGET_OBJECT, .object = 20}, {.position = maps_at(4, 5, 6)}},
    };
    BubbleAnchors out;
    collect_bubble_anchors(presence, sources, out);
    ASSERT_EQ(out.size(), 1u);  // an object with the same number is not the player
    EXPECT_EQ(out.at(maps_id(1)).position, maps_at(1, 2, 3));
    EXPECT_EQ(out.at(maps_id(1)).body_height, data::native_word(160.0f));
}

fieldui::FieldUi maps_party_ui(std::initializer_list<std::pair<PlayerIdentity, std::uint8_t>> members) {
    fieldui::FieldUi ui;
    // The roster is optional, so it must be emplaced before members can be appended.
    ui.party_roster.emplace();
    for (const auto& [id, online] : members) ui.party_roster->push_back({.player_id = id, .online = online});
    return ui;
}

TEST(PositionMaps, FieldPartyPickTakesTheNearestEligibleMember) {
    const PlayerIdentity me = maps_id(1), a = maps_id(2), b = maps_id(3), c = maps_id(4);
    const auto entry = [](float x, std::uint8_t active) {
        return fieldui::PresenceEntry{.position = maps_at(x, 0, 0), .active = active};
    };
    // Distances from the origin are 0 for me, 50 for c, 60 for b and 100 for a, so losing either
    // exclusion would change the winner.
    fieldui::PresenceMap presence{{me, entry(0, 1)}, {a, entry(100, 1)}, {b, entry(60, 1)}, {c, entry(50, 0)}};
    const fieldui::FieldUi ui = maps_party_ui({{a, 1}, {b, 1}, {c, 1}, {me, 1}});
    PartyPickContext context{.position = maps_at(0, 0, 0), .ui = &ui, .local = me, .camera = maps_at(0, 0, 0)};
    // Captures presence by reference, so the later moves of a and b are seen by the next call.
    const auto picked = [&](const PartyPickContext& ctx) -> std::optional<PlayerIdentity> {
        const auto best = pick_party_target(presence, ctx);
        if (!best) return std::nullopt;
        return best->first;
    };
    EXPECT_EQ(picked(context), b);  // c is nearer but inactive; the local player never counts

    PartyPickContext required = context;
    required.required = c;
    EXPECT_EQ(picked(required), std::nullopt);  // the required id names an inactive entry
    required.required = a;
    EXPECT_EQ(picked(required), a);

    presence[a].position = maps_at(-60, 0, 0);  // as near as b: the lower id first
    EXPECT_EQ(picked(context), a);
    presence[a].position = maps_at(1000, 0, 0);  // out of facing range
    presence[b].position = maps_at(1000, 0, 0);
    EXPECT_EQ(picked(context), std::nullopt);
    // With b pickable again at 60, the empty results below come from the UI state and not from
    // distance. a stays at 1000.
    presence[b].position = maps_at(60, 0, 0);

    fieldui::FieldUi offline = maps_party_ui({{a, 1}, {b, 0}});
    // The context holds a pointer, so each FieldUi variant is a named local that outlives the
    // pick.
    context.ui = &offline;
    EXPECT_EQ(picked(context), std::nullopt);
    fieldui::FieldUi banner = ui;
    banner.banner_kind = 1;
    context.ui = &banner;
    EXPECT_EQ(picked(context), std::nullopt);
    fieldui::FieldUi no_pick = ui;
    no_pick.target_pick = 2;
    context.ui = &no_pick;
    EXPECT_EQ(picked(context), std::nullopt);
}

TEST(PositionMaps, TownPartyPickBreaksDistanceTiesByTheLowerId) {
    // Byte 0 orders these two: 0x10 is below 0x20, although the last bytes, 9 and 1, run the other
    // way.
    const PlayerIdentity low = maps_id(9, 0x10), high = maps_id(1, 0x20);
    // Inserted in both orders, so whichever the table visits first, the lower id wins.
    for (const bool low_first : {true, false}) {
        SCOPED_TRACE(low_first);
        TownPlayerTable players;
        const auto add = [&](std::uint32_t key, const PlayerIdentity& id, float x, float y) {
            players[key].identity = id;
            players[key].shown = {.x = x, .y = y, .z = 0};
        };
        if (low_first) {
            add(1, low, 60, 80);
            add(2, high, 80, 60);
        } else {
            add(2, high, 80, 60);
            add(1, low, 60, 80);
        }
        add(3, maps_id(0), 10, 0);
        players[3].leaving = true;  // nearest, but on its way out
        const fieldui::FieldUi ui = maps_party_ui({{low, 1}, {high, 1}, {maps_id(0), 1}});
        // The result is the player's table key, not the identity, so 1 means low.
        EXPECT_EQ(pick_town_party_target(players, std::nullopt, ui, maps_at(0, 0, 0), 0.0f), 1u);
        // A required identity overrides the tie rule.
        EXPECT_EQ(pick_town_party_target(players, high, ui, maps_at(0, 0, 0), 0.0f), 2u);
        // 79 and 60 give a distance of about 99.2, against 100 for low.
        players[2].shown.x = 79;  // nearer now: the distance decides before the id
        EXPECT_EQ(pick_town_party_target(players, std::nullopt, ui, maps_at(0, 0, 0), 0.0f), 2u);
    }
}

}  // namespace
}  // namespace ostwend::client
