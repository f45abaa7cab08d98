/*
 * Checks who can be chosen as a party target, in what order, and how a party's presence and status
 * icons are worked out. A shared PartyArea holds the UI state, a presence map keyed by player id,
 * and the origin distances are measured from; tests change a copy and collect again. Roster
 * members found in the map come first, followed by the other known members in reach, nearest
 * first. The last test is separate and follows a status mask to the cells drawn for it.
 */
#include "fieldui/targeting/party_targets.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "fieldui/hud/party_slots.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/catalog_builder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ostwend::fieldui {
namespace {

using Id = std::array<std::uint8_t, 16>;
using data::native_word;

// Skill 180 reaches 2000 (its catalogue range), 181 would reach 5000 but is held to 3000; 150 reaches 1800.
const data::Catalog& party_catalog() {
    static const data::Catalog catalog = [] {
        std::vector<std::string> rows;
        for (const std::uint16_t id : {150, 180, 181}) {
            auto row = support::skill_row("normal", id);
            // Skill 181 alone gets a longer range, so it can show the upper limit at work while
            // 150 and 180 keep the range of the standard row.
            if (id == 181) row.set("trigger", "5000");
            rows.push_back(row.text());
        }
        auto built = data::build_catalog(support::catalog_document(rows).text());
        if (!built) throw std::runtime_error(built.error().debug_text());
        return std::move(*built);
    }();
    return catalog;
}

// Only x varies, and the origin used by the tests is at zero, so x is simply the distance. The
// defaults describe an active member in state 0.
PresenceEntry party_entry_at(std::uint32_t presence_id, float x, std::uint8_t state = 0, std::uint8_t active = 1) {
    return {.presence_id = presence_id,
            .position = {native_word(x), native_word(0.0f), native_word(0.0f), native_word(1.0f)},
            .state = state,
            .active = active};
}

struct PartyArea {
    FieldUi ui;
    PresenceMap presence;
    TargetOrigin origin{.position = {native_word(0.0f), native_word(0.0f), native_word(0.0f), native_word(1.0f)}};
};

// The player (id 9) leads a party of 1, 2 and 3; 3 is not in the area. Members 4..7 are known to the menu.
PartyArea party_area() {
    PartyArea a;
    a.ui.local_identity = Id{9};
    a.ui.party_roster = std::vector<RosterMember>{{.name = "Ash", .player_id = Id{1}},
                                                  {.name = "Birch", .player_id = Id{2}},
                                                  {.name = "Cedar", .player_id = Id{3}}};
    a.ui.party_members = {{"Ash", Id{1}}, {"Dune", Id{4}}, {"Elm", Id{5}}, {"Fir", Id{6}}, {"Gale", Id{7}}};
    a.presence = {{Id{9}, party_entry_at(90, 0)},    {Id{1}, party_entry_at(10, 900)},  {Id{2}, party_entry_at(20, 100)},
                  {Id{4}, party_entry_at(44, 500)},  {Id{5}, party_entry_at(43, 500)},  {Id{6}, party_entry_at(60, 1799)},
                  {Id{7}, party_entry_at(70, 1801)}};
    return a;
}

std::vector<std::string> party_row_names(const std::vector<TargetRow>& rows) {
    std::vector<std::string> names;
    for (const TargetRow& r : rows) names.push_back(r.name);
    return names;
}

TEST(PartyTargets, LocatedMembersFirstThenTheNearestInReach) {
    PartyArea a = party_area();
    const auto rows = collect_party_targets(a.ui, party_catalog(), a.origin, a.presence, 150);
    // Dune and Elm stand equally far and keep their list order; Gale is one unit out of reach.
    EXPECT_EQ(party_row_names(rows), (std::vector<std::string>{"Ash", "Birch", "Dune", "Elm", "Fir"}));
    EXPECT_EQ(rows[0], (TargetRow{"Ash", 0, 10, 0}));

    // A shortcut orders the whole list by distance; while it is suspended the order stays.
    a.ui.shortcut_label = "Heal";
    EXPECT_EQ(party_row_names(collect_party_targets(a.ui, party_catalog(), a.origin, a.presence, 150)),
              (std::vector<std::string>{"Birch", "Dune", "Elm", "Ash", "Fir"}));
    a.ui.shortcut_suspended = 1;
    EXPECT_EQ(party_row_names(collect_party_targets(a.ui, party_catalog(), a.origin, a.presence, 150)),
              (std::vector<std::string>{"Ash", "Birch", "Dune", "Elm", "Fir"}));
}

// In the first case for skill 180, Ash is located in state 0, which opens the list, and then Dune
// in state 3 and Fir in state 7 qualify while Birch in state 5 does not. In the second, Ash and
// Birch have states 3 and 4, so nobody opens it and the result is empty, although both would
// qualify as targets.
TEST(PartyTargets, StatesActivityAndTheSkillDecideWhoStays) {
    struct Case {
        const char* name;
        std::uint16_t skill;
        std::vector<std::pair<std::uint8_t, PresenceEntry>> changes;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a member in state 5 is no target of an ordinary party skill", 150, {{2, party_entry_at(20, 100, 5)}},
         {"Ash", "Dune", "Elm", "Fir"}},
        {"an inactive entry drops out", 150, {{4, party_entry_at(44, 500, 0, 0)}}, {"Ash", "Birch", "Elm", "Fir"}},
        {"skill 180 wants members not in state 0 or 5, once a located one is", 180,
         {{4, party_entry_at(44, 500, 3)}, {6, party_entry_at(60, 1799, 7)}, {2, party_entry_at(20, 100, 5)}}, {"Dune", "Fir"}},
        {"skill 180 with nobody located in state 0 or 5", 180,
         {{1, party_entry_at(10, 900, 3)}, {2, party_entry_at(20, 100, 4)}}, {}},
        {"the catalogue range is held to 3000", 181, {{6, party_entry_at(60, 2999)}, {7, party_entry_at(70, 3001)}},
         {"Ash", "Birch", "Dune", "Elm", "Fir"}},
        {"not a party skill", 10, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartyArea a = party_area();
        // Assigning through the key replaces the whole entry, so position, state and activity all
        // come from the case.
        for (const auto& [id, entry] : c.changes) a.presence[Id{id}] = entry;
        EXPECT_EQ(party_row_names(collect_party_targets(a.ui, party_catalog(), a.origin, a.presence, c.skill)), c.names);
    }
}

TEST(PartyTargets, NeedThePlayerInTheAreaAndKeepEightRows) {
    PartyArea a = party_area();
    a.ui.local_identity.reset();
    EXPECT_TRUE(collect_party_targets(a.ui, party_catalog(), a.origin, a.presence, 150).empty());
    // An identity that is set but has no entry in the map counts the same as no identity: the list
    // is empty even though other members are near.
    a.ui.local_identity = Id{8};
    EXPECT_TRUE(collect_party_targets(a.ui, party_catalog(), a.origin, a.presence, 150).empty());

    PartyArea crowd = party_area();
    // The ten newcomers at distance 50 are nearer than Dune at 500. Ash and Birch keep the first
    // two rows, which leaves six for members 20 to 25 in list order.
    for (std::uint8_t n = 20; n < 30; ++n) {
        crowd.ui.party_members.push_back({"Member " + std::to_string(n), Id{n}});
        crowd.presence[Id{n}] = party_entry_at(100u + n, 50.0f);
    }
    const auto rows = collect_party_targets(crowd.ui, party_catalog(), crowd.origin, crowd.presence, 150);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[2].name, "Member 20");
    EXPECT_EQ(rows[7].name, "Member 25");
}

TEST(PartyTargets, DistanceOrderIsStrictAndARowWithoutAnEntryStops) {
    PartyArea a = party_area();
    // The comparator has to be a strict ordering for sorting, so equal distances answer false both
    // ways. It finds each row's position by presence id.
    const auto order = compare_target_distance(a.origin, a.presence);
    const TargetRow dune{"Dune", 0, 44, 0};
    const TargetRow elm{"Elm", 0, 43, 0};
    const TargetRow fir{"Fir", 0, 60, 0};
    const TargetRow nobody{"Nobody", 0, 999, 0};
    EXPECT_TRUE(order(elm, fir));
    EXPECT_FALSE(order(fir, elm));
    EXPECT_FALSE(order(elm, dune));  // equally far: neither before the other, so a stable sort keeps them
    EXPECT_FALSE(order(dune, elm));
    // The call is expected to end the process, which the macro runs in a child so that the test
    // itself goes on. Presence id 999 belongs to no entry, so a row must be in the map before it
    // is compared.
    EXPECT_DEATH(order(fir, nobody), "player target is in the position map");
}

// With a roster, one of its first three members in the map is enough, and the player need not be
// there: in the first case player 9 is absent. Without a roster the player's own entry decides.
TEST(PartyTargets, PresenceInTheArea) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> roster;
        std::optional<std::uint8_t> local;
        std::vector<std::uint8_t> in_area;
        bool present;
    };
    const Case cases[] = {
        {"a member of the first three", std::vector<std::uint8_t>{1, 2, 3}, 9, {3}, true},
        {"only a fourth member", std::vector<std::uint8_t>{1, 2, 3, 4}, 9, {4}, false},
        {"no party, the player there", std::nullopt, 9, {9}, true},
        {"no party, the player elsewhere", std::nullopt, 9, {1}, false},
        {"no party, no identity", std::nullopt, std::nullopt, {9}, false},
        {"an empty map", std::vector<std::uint8_t>{1}, 1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        if (c.roster) {
            // An engaged roster means a party exists, while a case without one leaves the optional
            // empty and takes the other path.
            ui.party_roster.emplace();
            for (std::uint8_t id : *c.roster) ui.party_roster->push_back({.player_id = Id{id}});
        }
        if (c.local) ui.local_identity = Id{*c.local};
        PresenceMap presence;
        for (std::uint8_t id : c.in_area) presence[Id{id}] = party_entry_at(id, 0);
        EXPECT_EQ(party_present_in_area(ui, presence), c.present);
    }
}

// Cedar has no presence entry and is skipped. Without a roster the player's row takes its name
// from player_slot and its presence id, 90, from the entry under the local identity, so both must
// exist.
TEST(PartyMembers, LocatedInRosterOrderOrThePlayerAlone) {
    PartyArea a = party_area();
    EXPECT_EQ(locate_party_members(a.ui, a.presence),
              (std::vector<TargetRow>{{"Ash", 0, 10, 0}, {"Birch", 0, 20, 0}}));
    a.ui.party_roster.reset();
    EXPECT_TRUE(locate_party_members(a.ui, a.presence).empty());  // no player slot yet
    a.ui.player_slot = HudMember{.name = "Wren"};
    EXPECT_EQ(locate_party_members(a.ui, a.presence), (std::vector<TargetRow>{{"Wren", 0, 90, 0}}));
}

}  // namespace
}  // namespace ostwend::fieldui

namespace ostwend::fieldui {
namespace {

// Eleven bits give ten icons, because 23 yields to 7. Icon 22 takes the place of bit 2 and so
// comes before 7. Places are 32 apart: x runs 12, 44, 76, 108, 140, and the sixth icon starts
// again at 12 with y going from 320 to 288.
TEST(PartyMembers, StatusIconsTakeTheirPlacesFiveToARowUpward) {
    // Bits 0 and 6 (positions 0 and 1), 22 standing in for a clear 2 (position 6), 7 over 23, and six more.
    const std::uint64_t mask = (1ull << 0) | (1ull << 6) | (1ull << 22) | (1ull << 7) | (1ull << 23) | (1ull << 9) |
                               (1ull << 10) | (1ull << 11) | (1ull << 12) | (1ull << 13) | (1ull << 21);
    const CellBatch icons = draw_status_icons(mask, 12.0f, 320.0f, 300);
    std::vector<std::array<float, 3>> placed;
    for (const CellItem& item : icons.items)
        placed.push_back({float(item.cell_index), data::host_single(item.pen_x), data::host_single(item.pen_y)});
    const std::vector<std::array<float, 3>> expected{
        {0, 12, 320},  {6, 44, 320},  {22, 76, 320}, {7, 108, 320}, {9, 140, 320},
        {10, 12, 288}, {11, 44, 288}, {12, 76, 288}, {13, 108, 288}, {21, 140, 288},
    };
    EXPECT_EQ(placed, expected);
    // The alpha passed in was 300, and the icon carries 128, so larger values are held to that
    // limit.
    EXPECT_EQ(icons.items.front().alpha, 128);
    EXPECT_TRUE(draw_status_icons(1ull << 19, 0, 0, 128).items.empty());  // bit 19 has no icon
}

}  // namespace
}  // namespace ostwend::fieldui
