/*
 * Checks how the field orders and lists action targets, rolls gate word values and carries ribbon
 * trails from old records to new ones. The target lists build on the ordering: an ActionFixture
 * sets up a scene, a presence map and a field UI, and its source() gives them to
 * collect_action_targets with a CandidateContext for measuring distance. The word rolls advance a
 * random state owned by the caller, so the tests compare that state as well as the values written.
 * The ribbon tests pass two record lists that are both changed by the call.
 */
#include "client/field/field_context.hpp"

#include "data/native/host_single.hpp"
#include "data/tables/offline_tables.hpp"
#include "fieldui/state/field_ui.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <memory>
#include <vector>

namespace ostwend::client {
namespace {

// With z at 0 and w at 1, the distances in these tests come from x and y alone: (105, 100) lies 5
// from (100, 100).
data::NativeVec4 context_at(float x, float y) {
    return {data::native_word(x), data::native_word(y), data::native_word(0.0f), data::native_word(1.0f)};
}

TEST(CandidateOrder, SortsByDistanceKeepingTiesInTheirOrder) {
    // Players 10..13 at distances 5, 3, 3, 1 from the local player at (100, 100).
    const std::vector<ScenePlayerPosition> players{{10, context_at(105, 100)},
                                                   {11, context_at(100, 97)},
                                                   {12, context_at(103, 100)},
                                                   {13, context_at(100, 101)}};
    const CandidateContext context{.local_position = context_at(100, 100), .players = players};
    std::vector<std::uint32_t> ids{10, 11, 12, 13};
    sort_candidates_by_distance(context, ids);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{13, 11, 12, 10}));
    // Players 11 and 12 are both 3 away, so the reversed input must come back reversed. This shows
    // that a tie follows the order of the ids passed in, not their numeric order or their order in
    // players.
    std::vector<std::uint32_t> swapped{12, 11};
    sort_candidates_by_distance(context, swapped);
    EXPECT_EQ(swapped, (std::vector<std::uint32_t>{12, 11}));
    // Equal distances must answer false both ways. A comparison that called each of two tied ids
    // closer than the other would break the strict ordering a sort relies on.
    EXPECT_FALSE(candidate_is_closer(context, 11, 12));
    EXPECT_FALSE(candidate_is_closer(context, 12, 11));
    EXPECT_TRUE(candidate_is_closer(context, 13, 10));

    // On the field ring the distance is measured across the seam: 47990 is 20 from 10.
    const std::vector<ScenePlayerPosition> ring{{1, context_at(47990, 0)}, {2, context_at(40, 0)}};
    // Measured on a plain line, 47990 would be 47980 from the local player and would lose to 40,
    // which is 30 away. Across the seam it is 20 away and wins.
    const CandidateContext ring_context{.local_position = context_at(10, 0),
                                        .space = {.kind = data::COORDINATE_FIELD_RING},
                                        .players = ring};
    EXPECT_TRUE(candidate_is_closer(ring_context, 1, 2));
}

TEST(CandidateOrder, FloatTotalOrderPlacesNegativeNaNsFirstAndPositiveNaNsLast) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::uint32_t nan = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
    // Setting the top bit turns the quiet NaN into its negative twin. The list holds raw bit
    // patterns because a float comparison could not rank it: NaN compares false with everything,
    // and -0 equals +0.
    const std::vector<std::uint32_t> ascending{nan | 0x80000000u,
                                               std::bit_cast<std::uint32_t>(-inf),
                                               std::bit_cast<std::uint32_t>(-1.0f),
                                               0x80000000u,  // -0
                                               0u,
                                               std::bit_cast<std::uint32_t>(1.0f),
                                               std::bit_cast<std::uint32_t>(inf),
                                               nan};
    // Strict less-than between neighbours proves the whole chain, including that -0 and +0 get
    // different keys.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
        EXPECT_LT(float_total_order_key(ascending[i]), float_total_order_key(ascending[i + 1])) << i;
}

// Id 2 is missing from players, so it has no position to measure. The lookup must end the process
// with this message instead of returning an answer; the death test runs it in a child process, so
// the other tests go on.
TEST(CandidateOrderDeathTest, ACandidateOutsideTheScenesPlayersStops) {
    const std::vector<ScenePlayerPosition> players{{1, context_at(0, 0)}};
    const CandidateContext context{.players = players};
    EXPECT_DEATH((void)candidate_is_closer(context, 1, 2), "player candidate is not in the scene's players");
}

/// Words A (slot 0, id 4), B (slot 1, id 4) and C (slot 2, id 8) with the attributes the tests need.
fieldui::FieldUi gate_roll_ui() {
    auto tables = std::make_shared<data::OfflineTables>();
    data::LathrimWordAttrs b;  // three set: field_type, weather, circle_ofs; dungeon_size 0 is unset
    b.field_type = 3, b.weather = 1, b.circle_ofs = 0;
    data::LathrimWordAttrs c;  // one set: dungeon_size 2
    c.dungeon_size = 2;
    data::LathrimWordAttrs a;
    a.ground = 5;
    // Id 4 appears under slot 0 and slot 1 with different attributes, so a lookup by id alone
    // could return the wrong word. Slot and id together name one.
    tables->words = {{.slot = 0, .id = 4, .attrs = a}, {.slot = 1, .id = 4, .attrs = b}, {.slot = 2, .id = 8, .attrs = c},
                     {.slot = 2, .id = 9}};  // id 9: all unset
    fieldui::FieldUi ui;
    ui.offline_tables = tables;
    // Page 9 with menu state 1 is one of the views in which values are rolled, so a test that uses
    // this UI unchanged gets a roll.
    ui.personal_page = 9;
    ui.personal_menu_state = 1;
    // A rolled value is masked to 31 bits and is never negative, so a cell that still holds -7 was
    // certainly not written.
    for (auto& row : ui.gate_word_values) row.fill(-7);
    return ui;
}

TEST(GateWordRoll, OneStepPerSetAttributeOfTheSelectedWords) {
    fieldui::FieldUi ui = gate_roll_ui();
    // The position in this array is the slot: 4 here picks B from slot 1, and 8 picks C from slot
    // 2.
    ui.selected_gate_word_ids = {std::nullopt, 4u, 8u};  // A absent
    std::uint64_t state = 1;
    roll_gate_word_values(ui, state);
    // Part A keeps its slots; B's field_type gets the first step from state 1.
    EXPECT_EQ(ui.gate_word_values[0], (std::array<std::int32_t, 9>{-7, -7, -7, -7, -7, -7, -7, -7, -7}));
    // From state 1 the step gives the multiplier plus 1, whose upper 32 bits are 0x5851F42D, or
    // 1481765933. The top bit is already clear, so the mask changes nothing.
    EXPECT_EQ(ui.gate_word_values[1][0], 1481765933);
    EXPECT_EQ(ui.gate_word_values[1][1], -7);  // dungeon_size 0: unset, no step
    EXPECT_EQ(ui.gate_word_values[1][3], -7);
    // Four steps in all: B's three and C's dungeon_size.
    std::uint64_t expected = 1;
    std::vector<std::int32_t> values;
    for (int i = 0; i < 4; ++i) {
        // The generator is repeated here independently: multiply, add 1, wrap at 64 bits, then
        // take the upper half without its sign bit.
        expected = expected * 0x5851F42D4C957F2Dull + 1;
        values.push_back(static_cast<std::int32_t>((expected >> 32) & 0x7FFFFFFF));
    }
    // The order of these cells is part of the check. Slot 1 takes its steps first, in columns 0, 2
    // and 8, and slot 2 follows with column 1; another visiting order would put the same numbers
    // in different cells.
    EXPECT_EQ((std::vector<std::int32_t>{ui.gate_word_values[1][0], ui.gate_word_values[1][2],
                                         ui.gate_word_values[1][8], ui.gate_word_values[2][1]}),
              values);
    // Equal end states rule out an extra step taken for an unset attribute and then thrown away.
    EXPECT_EQ(state, expected);

    // A word with every attribute unset consumes nothing.
    fieldui::FieldUi empty = gate_roll_ui();
    // Id 9 does exist in slot 2, so this covers a word that is found but has nothing to roll,
    // unlike the two absent selections beside it.
    empty.selected_gate_word_ids = {std::nullopt, std::nullopt, 9u};
    std::uint64_t untouched = 1;
    roll_gate_word_values(empty, untouched);
    EXPECT_EQ(untouched, 1u);
}

TEST(GateWordRoll, OnlyWhileAWordViewIsUpAndTheTablesArePresent) {
    struct ViewCase {
        const char* name;
        std::uint8_t page;
        std::uint32_t menu_state, gate_state;
        std::uint8_t gate_mode;
        bool tables, rolls;
    };
    // Two views allow a roll: page 9 with its menu state at 1, or gate state 2 with mode 1. The
    // last row satisfies both, so the absent tables alone must stop it.
    for (const ViewCase& c : {ViewCase{"word page", 9, 1, 0, 0, true, true},
                              ViewCase{"word page, menu at rest", 9, 0, 0, 0, true, false},
                              ViewCase{"another page", 8, 1, 0, 0, true, false},
                              ViewCase{"gate word list", 255, 0, 2, 1, true, true},
                              ViewCase{"gate in another mode", 255, 0, 2, 0, true, false},
                              ViewCase{"no tables", 9, 1, 2, 1, false, false}}) {
        fieldui::FieldUi ui = gate_roll_ui();
        // Slot 0 is selected this time because A sets just its ground attribute, which lands in
        // column 3, the cell checked below.
        ui.selected_gate_word_ids = {4u, 4u, 8u};
        ui.personal_page = c.page, ui.personal_menu_state = c.menu_state;
        ui.gate_word_state = c.gate_state, ui.gate_word_mode = c.gate_mode;
        if (!c.tables) ui.offline_tables.reset();
        std::uint64_t state = 1;
        roll_gate_word_values(ui, state);
        EXPECT_EQ(state != 1, c.rolls) << c.name;
        EXPECT_EQ(ui.gate_word_values[0][3] != -7, c.rolls) << c.name;
    }
}

}  // namespace
}  // namespace ostwend::client

namespace ostwend::client {
namespace {

// The mark is spread over the fields so that each one tells which record it came from. Mark 11
// gives history words 11 and 12, width 3, cursor byte 11, index 111 and endpoint 11; mark 0 gives
// width 2 and index 100.
RibbonRecord ribbon(std::uint64_t key, std::uint32_t mark) {
    RibbonRecord r;
    r.key = key;
    r.history[0][0] = mark;
    r.history[15][12] = mark + 1;
    r.width = 2 + mark % 2;
    r.cursor[60] = static_cast<std::uint8_t>(mark);
    r.index = 100 + mark;
    r.enabled = 1;
    r.endpoints[0] = static_cast<std::uint8_t>(mark);
    return r;
}

TEST(RibbonHandOver, TheFirstOldRecordOfTheKeyGivesItsTrail) {
    // Old records 7 (twice) and 8; new records 7 and 9.
    std::vector<RibbonRecord> old{ribbon(7, 11), ribbon(7, 21), ribbon(8, 31)};
    std::vector<RibbonRecord> fresh{ribbon(7, 0), ribbon(9, 0)};
    // The helper writes mark + 1 into the last history row even for mark 0, so the trail is
    // cleared to make the fresh records truly empty.
    fresh[0].history = {};
    fresh[1].history = {};
    // This copy must be taken before the call, which modifies the old list too.
    const RibbonRecord untouched_second = old[1];
    hand_over_ribbon_state(fresh, old);

    // The new 7 runs on with the first old 7's trail, width and cursor; its own identity stays.
    EXPECT_EQ(fresh[0].history[0][0], 11u);
    EXPECT_EQ(fresh[0].history[15][12], 12u);
    EXPECT_EQ(fresh[0].width, 3u);
    EXPECT_EQ(fresh[0].cursor[60], 11);
    // The index stays at 100 and the endpoint at 0, where the old record had 111 and 11. Copying
    // the whole record would fail here.
    EXPECT_EQ(fresh[0].index, 100u);
    EXPECT_EQ(fresh[0].endpoints[0], 0);
    // The exchange gave the old record the fresh, empty trail.
    EXPECT_EQ(old[0].history[0][0], 0u);
    EXPECT_EQ(old[0].index, 111u);
    EXPECT_EQ(old[1], untouched_second);
    // No old 9: the new record keeps its freshly bound trail.
    EXPECT_EQ(fresh[1].history[0][0], 0u);
    EXPECT_EQ(fresh[1].width, 2u);
}

}  // namespace
}  // namespace ostwend::client

#include "client/field/field_scene.hpp"
#include "client/field/target_labels.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "support/catalog_builder.hpp"

#include <stdexcept>

namespace ostwend::client {
namespace {

using Id = std::array<std::uint8_t, 16>;

// Skill 10 aims at enemies; skill 150 at allies.
const data::Catalog& action_catalog() {
    // The catalogue is built once, on the first call, and then shared by the tests. A failed build
    // throws with the builder's own error text, so a broken row is not mistaken for a targeting
    // fault.
    static const data::Catalog catalog = [] {
        auto built = data::build_catalog(
            support::catalog_document({support::skill_row("normal", 10).set("target_type", "0").text(),
                                       support::skill_row("normal", 150).set("target_type", "1").text()})
                .text());
        if (!built) throw std::runtime_error(built.error().debug_text());
        return std::move(*built);
    }();
    return catalog;
}

// A field with two enemies ahead of the player at the origin (ids 7 at 600 and 8 at 300), a party of the
// player and three members at distances 50, 30 and 10 (presence ids 11..14), and the field UI that knows them.
struct ActionFixture {
    FieldScene scene;
    TargetingContext targeting;
    fieldui::PresenceMap presence;
    std::vector<ScenePlayerPosition> players;
    fieldui::FieldUi ui;

    ActionFixture() {
        // Both rows carry flag 0x4, which matches the targeting class mask set below. The enemies
        // are given no row of their own, and the lists accordingly name both of them Wolf.
        scene.actors.enemy_rows.assign(2, FieldEnemyRow{.class_flags = 0x4});
        scene.actors.enemy_names = {"Wolf", "Bear"};
        // The farther enemy is added first, so a list that merely kept scene order would show 7
        // before 8 and fail the nearest-first check.
        for (const auto& [id, y] : {std::pair<std::uint64_t, float>{7, 600.0f}, {8, 300.0f}}) {
            FieldEnemy enemy;
            enemy.update.id = id;
            enemy.update.alive = 1;
            enemy.update.vitality = 10;
            enemy.update.position = {0.0f, y, 0.0f, 1.0f};
            enemy.position = {0.0f, y, 0.0f};
            enemy.model = std::make_shared<FieldEnemyModel>();
            scene.actors.enemies.push_back(std::move(enemy));
        }
        targeting = {.reach = data::native_word(5000.0f), .class_mask = 0x4};
        targeting.player = context_at(0, 0);
        targeting.view.space = {.kind = data::COORDINATE_PLAIN, .origin = targeting.player};
        // The eye sits 100 behind the player and looks along positive y, which puts both enemies
        // in front of the view.
        targeting.view.eye = context_at(0, -100);
        targeting.view.look_at = targeting.player;
        const std::array<std::pair<std::uint8_t, float>, 4> members{{{1, 0.0f}, {2, 50.0f}, {3, 30.0f}, {4, 10.0f}}};
        std::vector<fieldui::RosterMember> roster;
        for (const auto& [n, x] : members) {
            const Id id = {n};
            const std::uint32_t presence_id = 10u + n;
            // The member number links three records: its identity bytes key the presence map and
            // the roster, while 10 + n is the presence id used to find its position among players.
            presence[id] = {.presence_id = presence_id, .position = context_at(x, 0), .active = 1};
            players.push_back({presence_id, context_at(x, 0)});
            roster.push_back({.name = "M" + std::to_string(n), .player_id = id});
            ui.party_members.push_back({.name = "M" + std::to_string(n), .player_id = id});
        }
        ui.party_roster = roster;
        ui.local_identity = Id{1};
    }
    ActionSource source() const {
        return {scene, action_catalog(), targeting, presence,
                CandidateContext{.local_position = context_at(0, 0), .players = players}};
    }
};

std::vector<std::string> names_of(const ActionTargets& t) {
    std::vector<std::string> names;
    for (const auto& target : t.targets) names.push_back(target.name);
    return names;
}

// M4, at distance 10, is nearer than M2 and M3 yet never appears. The party is cut to its first
// three members before sorting, so a shortcut reorders those three and does not bring in a nearer
// fourth.
TEST(ActionTargetList, PartyMembersAreOrderedByDistanceOnlyForAShortcut) {
    ActionFixture f;
    ActionTargets party = collect_action_targets(f.source(), f.ui, 1, 0);
    EXPECT_EQ(names_of(party), (std::vector<std::string>{"M1", "M2", "M3"}));  // the roster's first three
    EXPECT_TRUE(party.any);
    // The target carries presence id 12, that is 10 + 2, rather than the member's 16-byte
    // identity.
    EXPECT_EQ(party.targets[1], (fieldui::ActionTarget{"M2", 0, 12, 0}));
    f.ui.shortcut_label = "Heal";
    EXPECT_EQ(names_of(collect_action_targets(f.source(), f.ui, 1, 0)), (std::vector<std::string>{"M1", "M3", "M2"}));
    // The label is still set, so suspension alone must bring back the roster order.
    f.ui.shortcut_suspended = 1;
    EXPECT_EQ(names_of(collect_action_targets(f.source(), f.ui, 1, 0)), (std::vector<std::string>{"M1", "M2", "M3"}));
    // The roster still names the members, but without a presence they have no id or position to
    // offer and are left out.
    f.presence.clear();
    party = collect_action_targets(f.source(), f.ui, 1, 0);
    EXPECT_TRUE(party.targets.empty());
    EXPECT_FALSE(party.any);
}

TEST(ActionTargetList, SkillsListAlliesFirstThenEnemiesAndOtherKindsObjects) {
    ActionFixture f;
    const ActionTargets attack = collect_action_targets(f.source(), f.ui, 0, 10);
    EXPECT_EQ(names_of(attack), (std::vector<std::string>{"Wolf", "Wolf"}));
    ASSERT_EQ(attack.targets.size(), 2u);
    EXPECT_EQ(attack.targets[0], (fieldui::ActionTarget{"Wolf", 1, 8, 8}));  // the nearer enemy first
    EXPECT_TRUE(attack.any);

    const ActionTargets heal = collect_action_targets(f.source(), f.ui, 0, 150);
    ASSERT_GE(heal.targets.size(), 2u);
    EXPECT_EQ(heal.targets[0].kind, 0);
    EXPECT_EQ(heal.targets.back().kind, 1);
    EXPECT_TRUE(heal.any);
    // Removing each presence empties the ally part while the enemies remain, which separates the
    // list's contents from the answer in any.
    f.presence.erase(Id{1});
    f.presence.erase(Id{2});
    f.presence.erase(Id{3});
    f.presence.erase(Id{4});
    const ActionTargets lonely = collect_action_targets(f.source(), f.ui, 0, 150);
    EXPECT_EQ(lonely.targets.size(), 2u);  // the enemies are still listed
    EXPECT_FALSE(lonely.any);              // but the party answer decides

    const ActionTargets objects = collect_action_targets(f.source(), f.ui, 2, 0);
    EXPECT_TRUE(objects.targets.empty());
    EXPECT_FALSE(objects.any);
}

TEST(ActionTargetListDeathTest, ASkillTheCatalogueDoesNotAdmitStops) {
    ActionFixture f;
    // The catalogue holds skills 10 and 150, so 3 has no target type to choose a list by.
    EXPECT_DEATH(collect_action_targets(f.source(), f.ui, 0, 3), "validated Lathrim action skill");
}

}  // namespace
}  // namespace ostwend::client
