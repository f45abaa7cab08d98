/*
 * Runs the field's targeting step on a small hand-built scene and checks which candidate wins,
 * what a press of the interact button queues and how the marker bytes move. TargetingField owns
 * the scene, the input and a recording UI; its helpers place candidates at offsets from the
 * player, step() runs one update, and the tests then read the pending ids, the targets and the
 * UI's call log. The scene keeps its state between steps, so tests with several steps depend on
 * their order. The last test swaps the recorder for SceneTargetingUi, which answers from the
 * scene's own UI.
 */
#include "client/field/field_targeting.hpp"

#include "client/field/field_scene.hpp"
#include "client/field/pond_state.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/windows/idol_window.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "support/refusing_field_ui.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

// Queries are answered from the public fields, while calls with an effect are logged as strings,
// so a test can compare their order and arguments with one expected list.
class RecordingTargetingUi final : public TargetingUi {
public:
    std::vector<std::string> calls;
    bool idle = false;
    // Result of both open calls. It stays true in these tests, so an interaction or an idol window
    // is reported as opened whenever it is asked for.
    bool opens = true;
    // Players for whom member_visible() answers true; while the list is empty, everyone counts as
    // hidden.
    std::vector<std::uint32_t> visible;
    bool stick_idle() const override { return idle; }
    std::optional<std::uint32_t> pending_selection() const override { return std::nullopt; }
    bool member_visible(std::uint32_t player) const override { return std::ranges::find(visible, player) != visible.end(); }
    bool pond_window_open() const override { return false; }
    // Only a shown partner is logged, and only by x and y. A call with shown false leaves no
    // entry, so the exact call lists below say nothing about it.
    void set_speech_partner(bool shown, const std::array<float, 4>& a) override {
        if (shown) calls.push_back(fmt::format("partner at {} {}", a[0], a[1]));
    }
    bool open_player_interaction(std::uint32_t player) override {
        calls.push_back(fmt::format("interaction {}", player));
        return opens;
    }
    bool open_idol_window(std::uint64_t statue) override {
        calls.push_back(fmt::format("idol {}", statue));
        return opens;
    }
    void reset_button_hold() override { calls.push_back("reset hold"); }
};

// A dungeon room (plain coordinates) with the player at (1000, 1000) facing +x; every candidate below is within
// the close range, so the facing does not matter.
struct TargetingField {
    FieldScene scene;
    data::Catalog catalog;
    RecordingTargetingUi ui;
    // The angles run so that +x is half pi and +y is pi, which the enemy case of
    // InteractButtonActsOnTheCandidate confirms after the turn. Flags not named here keep the
    // defaults of TargetingInput until a test sets them.
    TargetingInput input{.facing = data::NATIVE_HALF_PI, .reach = data::native_word(100.0f)};

    TargetingField() {
        scene.area_kind = 1;
        scene.motion.position = {data::native_word(1000.0f), data::native_word(1000.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
        // One row and one name are pushed together, which keeps the two lists the same length.
        FieldEnemyRow row;
        row.presented = true;
        row.reach = 100.0f;
        scene.actors.enemy_rows.push_back(row);
        scene.actors.enemy_names.push_back("Slime");
    }
    // The position is written both to the update record and to the enemy itself, so the distance
    // comes out the same whichever copy is read.
    void enemy(std::uint64_t id, float dx, float dy) {
        FieldEnemy e;
        e.update.id = id;
        e.update.vitality = 10;
        e.update.position = {1000.0f + dx, 1000.0f + dy, 0.0f, 1.0f};
        e.position = {1000.0f + dx, 1000.0f + dy, 0.0f};
        scene.actors.enemies.push_back(std::move(e));
    }
    // The kind byte decides what a press asks for: the tests below get REQUEST_BREAK_PROP for kind
    // 9 and REQUEST_OPEN_CHEST for kind 0.
    void object(std::uint64_t id, std::uint8_t kind, float dx, float dy) {
        FieldObject o;
        o.update.id = id;
        o.update.kind = kind;
        o.update.position = {1000.0f + dx, 1000.0f + dy, 0.0f, 1.0f};
        o.reach = 50.0f;
        scene.actors.field_objects.push_back(std::move(o));
    }
    void symbol(std::uint64_t id, float dx, float dy) {
        FieldSymbol s;
        s.update.id = id;
        // Packs the raw float bits of x into the low half and those of y into the high half. With
        // dx 0 and dy 150 the halves hold the bits of 1000.0 and 1150.0. The cast to 64 bits has
        // to come before the shift, since shifting a 32-bit value by 32 is undefined.
        s.update.placement[0] = std::bit_cast<std::uint32_t>(1000.0f + dx) |
                                std::uint64_t{std::bit_cast<std::uint32_t>(1000.0f + dy)} << 32;
        scene.symbols.push_back(std::move(s));
    }
    void statue(std::uint64_t id, float dx, float dy) {
        FieldStatue s;
        s.update.id = id;
        const std::array<float, 4> p{1000.0f + dx, 1000.0f + dy, 0.0f, 1.0f};
        // The block is raw storage, so x, y, z and w are copied in as 16 bytes at its start.
        std::memcpy(s.update.first_block.data(), p.data(), 16);
        scene.statues.push_back(std::move(s));
    }
    void step() { update_field_targeting(scene, catalog, input, ui); }
};

// Both enemies stand exactly 100 away, one along x and one along y, so only their place in the
// list can decide. Swapping the ids shows that the id itself plays no part.
TEST(FieldTargeting, NearestKeepsTheFirstInListOrderOnTies) {
    const struct {
        std::vector<std::uint64_t> ids;  // in list order, at the same distance
        std::uint64_t chosen;
    } cases[] = {{{5, 3}, 5}, {{3, 5}, 3}};
    for (const auto& c : cases) {
        TargetingField field;
        field.enemy(c.ids[0], 100.0f, 0.0f);
        field.enemy(c.ids[1], 0.0f, 100.0f);
        field.step();
        // A pending id is a tag and a value; tag 1 means that it is set.
        EXPECT_EQ(field.scene.pending_enemy_label, (FieldPendingId{1, c.chosen}));
        EXPECT_EQ(field.scene.current_target, (FieldTarget{.kind = TARGET_KIND_ENEMY, .object = c.chosen}));
    }
    // Enemy 3 comes second in the list but stands at 99 against 100, so distance is compared first
    // and list order only breaks ties.
    TargetingField nearer;
    nearer.enemy(5, 100.0f, 0.0f);
    nearer.enemy(3, 0.0f, 99.0f);
    nearer.step();
    EXPECT_EQ(nearer.scene.pending_enemy_label, (FieldPendingId{1, 3}));
}

// The enemy stands at 100. An object at 100 ties and loses, and one at 99 takes over.
TEST(FieldTargeting, AnObjectReplacesTheEnemyOnlyWhenStrictlyNearer) {
    const struct {
        float object_distance;
        std::int32_t kind;
        std::uint64_t breakable;
    } cases[] = {{100.0f, TARGET_KIND_ENEMY, 0}, {99.0f, TARGET_KIND_OBJECT, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object_distance);
        TargetingField field;
        field.enemy(9, 100.0f, 0.0f);
        field.object(11, 7, 0.0f, c.object_distance);
        field.step();
        EXPECT_EQ(field.scene.current_target.kind, c.kind);
        EXPECT_EQ(field.scene.pending_breakable_label.tag, c.breakable);
        // The two labels exclude each other: the enemy's tag is 1 when the breakable's is 0, and
        // the other way round.
        EXPECT_EQ(field.scene.pending_enemy_label.tag, 1 - c.breakable);
    }
}

// The symbol at 150 beats the enemy at 200 in both cases. The statue then has to beat the symbol:
// at 150 it ties and loses, at 149 it wins.
TEST(FieldTargeting, SymbolThenStatueReplaceWhenStrictlyNearer) {
    const struct {
        float statue_distance;
        std::int32_t kind;
        std::uint64_t id;
    } cases[] = {{150.0f, TARGET_KIND_SYMBOL, 20}, {149.0f, TARGET_KIND_STATUE, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statue_distance);
        TargetingField field;
        field.enemy(9, 200.0f, 0.0f);
        field.symbol(20, 0.0f, 150.0f);
        // Placed on the opposite side from the symbol; the sign changes the direction but not the
        // distance.
        field.statue(30, 0.0f, -c.statue_distance);
        field.step();
        EXPECT_EQ(field.scene.current_target, (FieldTarget{.kind = c.kind, .object = c.id}));
        EXPECT_EQ(field.scene.pending_enemy_label.tag, 0u);
    }
}

TEST(FieldTargeting, HeldButtonKeepsTheLockUntilReleased) {
    TargetingField field;
    // Without this byte a press still attacks but leaves pending_option_item unset, as the enemy
    // case of the next test shows.
    field.scene.flag_bytes[1] = 1;  // auto_lock
    field.enemy(9, 150.0f, 0.0f);
    field.input.interact_held = true;
    field.input.interact_pressed = true;
    field.step();
    EXPECT_EQ(field.scene.outgoing_action, (FieldPendingId{1, 9}));
    // The lock: the id that later steps hold on to while the button is down.
    EXPECT_EQ(field.scene.pending_option_item, (FieldPendingId{1, 9}));
    // The server takes the attack; another enemy comes nearer while the button stays down.
    field.scene.pending_target_label = {};
    field.scene.outgoing_action = {};
    field.scene.flag_bytes[FLAG_ACTION_SENT] = 1;
    // At 50 this enemy is nearer than the locked one at 150 and would win by distance alone.
    field.enemy(4, 50.0f, 0.0f);
    field.input.interact_pressed = false;
    field.step();
    EXPECT_EQ(field.scene.pending_enemy_label, (FieldPendingId{1, 9}));
    EXPECT_EQ(field.scene.current_target.object, 9u);
    field.input.interact_held = false;
    // The release takes effect within this same step: the lock is dropped and the nearest enemy,
    // 4, is chosen at once.
    field.step();
    EXPECT_EQ(field.scene.pending_option_item.tag, 0u);
    EXPECT_EQ(field.scene.pending_enemy_label, (FieldPendingId{1, 4}));
    // Three steps with the button pressed, held and released give a single hold reset.
    EXPECT_EQ(field.ui.calls, (std::vector<std::string>{"reset hold"}));
}

// Each case fills a fresh field, presses the button for one step and checks what was queued. The
// place function runs before the press, so it can also set flags or input.
TEST(FieldTargeting, InteractButtonActsOnTheCandidate) {
    const struct {
        const char* name;
        std::function<void(TargetingField&)> place;
        std::function<void(const TargetingField&)> check;
    } cases[] = {
        {"enemy", [](TargetingField& f) { f.enemy(9, 0.0f, 100.0f); },
         [](const TargetingField& f) {
             EXPECT_EQ(f.scene.outgoing_action, (FieldPendingId{1, 9}));
             EXPECT_EQ(f.scene.pending_target_label, (FieldPendingId{1, 9}));
             EXPECT_EQ(f.scene.pending_option_item.tag, 0u);
             // Turned to face the enemy along +y.
             EXPECT_NEAR(data::host_single(f.scene.motion.rotation[2]), 3.14159265f, 1e-5);
         }},
        {"prop", [](TargetingField& f) { f.object(11, 9, 50.0f, 0.0f); },
         [](const TargetingField& f) {
             EXPECT_EQ(f.scene.outgoing_target, (FieldPendingId{1, 11}));
             EXPECT_EQ(f.scene.tail_bytes[4], REQUEST_BREAK_PROP);
         }},
        {"chest", [](TargetingField& f) { f.object(12, 0, 50.0f, 0.0f); },
         [](const TargetingField& f) {
             EXPECT_EQ(f.scene.outgoing_target, (FieldPendingId{1, 12}));
             EXPECT_EQ(f.scene.tail_bytes[4], REQUEST_OPEN_CHEST);
         }},
        {"chest while a target is being sent", [](TargetingField& f) {
             f.object(12, 0, 50.0f, 0.0f);
             // With this flag up the press must not queue a second target.
             f.scene.flag_bytes[FLAG_TARGET_SENT] = 1;
         },
         [](const TargetingField& f) { EXPECT_EQ(f.scene.outgoing_target.tag, 0u); }},
        {"symbol", [](TargetingField& f) { f.symbol(20, 50.0f, 0.0f); },
         [](const TargetingField& f) { EXPECT_EQ(f.scene.outgoing_item, (FieldPendingId{1, 20})); }},
        {"statue", [](TargetingField& f) { f.statue(30, 50.0f, 0.0f); },
         [](const TargetingField& f) { EXPECT_EQ(f.ui.calls, (std::vector<std::string>{"idol 30", "reset hold"})); }},
        {"pond", [](TargetingField& f) {
             // The pond lies at the player's own position, so its distance is zero.
             f.scene.pond = FieldPond{.position = f.scene.motion.position, .visible = 1};
             f.input.view_mode_one = true;
         },
         [](const TargetingField& f) {
             EXPECT_EQ(f.scene.report_action[0], 0);
             EXPECT_EQ(f.scene.report_action[1], 1);
             EXPECT_EQ(f.scene.flag_bytes[FLAG_POND_OPEN_PENDING], 1);
             EXPECT_EQ(f.scene.current_target.kind, TARGET_KIND_POND);
         }},
        {"blocked by a condition", [](TargetingField& f) {
             f.enemy(9, 0.0f, 100.0f);
             // Sets bit 4 of the conditions. It stops the action only: the enemy is still chosen
             // as the current target.
             f.scene.conditions = 1u << 4;
         },
         [](const TargetingField& f) {
             EXPECT_EQ(f.scene.outgoing_action.tag, 0u);
             EXPECT_EQ(f.scene.current_target.kind, TARGET_KIND_ENEMY);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TargetingField field;
        c.place(field);
        field.input.interact_pressed = true;
        field.step();
        c.check(field);
    }
}

TEST(FieldTargeting, WithoutInputCandidatesAndMarkerStillUpdate) {
    TargetingField field;
    field.enemy(9, 0.0f, 100.0f);
    // Farther away than the enemy at 100, so it never becomes the target here.
    field.object(12, 0, 300.0f, 0.0f);
    std::vector<std::pair<int, int>> marker;  // blink, fresh
    for (int i = 0; i < 3; ++i) {
        field.step();
        marker.emplace_back(field.scene.tail_bytes[2], field.scene.flag_bytes[2]);
    }
    EXPECT_EQ(field.scene.outgoing_action.tag, 0u);
    EXPECT_EQ(field.scene.outgoing_target.tag, 0u);
    // The blink byte is 0 on the step that picks the target and then goes up by one a step.
    EXPECT_EQ(marker, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 1}}));
    // The next step would reach 32, so this checks the wrap back to 0.
    field.scene.tail_bytes[2] = 31;
    field.step();
    EXPECT_EQ(field.scene.tail_bytes[2], 0);  // wrapped: the target is no longer fresh
    EXPECT_EQ(field.scene.flag_bytes[2], 0);
    // The engaged enemy blinks twice as fast.
    field.scene.pending_target_label = {1, 9};
    // The byte stood at 0 after the wrap, so one step at double speed gives 2.
    field.step();
    EXPECT_EQ(field.scene.tail_bytes[2], 2);
    // The enemy goes: the marker resets and the previous target is kept.
    field.scene.pending_target_label = {};
    field.scene.actors.enemies.clear();
    field.scene.actors.field_objects.clear();
    field.step();
    EXPECT_EQ(field.scene.current_target.kind, TARGET_KIND_NONE);
    EXPECT_EQ(field.scene.previous_target, (FieldTarget{.kind = TARGET_KIND_ENEMY, .object = 9}));
    EXPECT_EQ(field.scene.tail_bytes[2], 0);
}

// Player 77 stands 100 away and the chest 150, so the partner wins. Player 78 is nearer, at 50,
// but is missing from the visible list and must be passed over.
TEST(FieldTargeting, SpeechPartnerTakesOverWhenNoNearerCandidate) {
    TargetingField field;
    field.ui.idle = true;
    field.ui.visible = {77};
    field.scene.player_id = 1;
    // The player's own record lies at distance 0 and must not be picked as a partner. The roster
    // keys are separate from the player numbers: key 2 holds player 77.
    field.scene.scene_roster[{1}] = FieldRosterRecord{.player = 1, .position = {1000.0f, 1000.0f, 0.0f}};
    field.scene.scene_roster[{2}] = FieldRosterRecord{.player = 77, .position = {1100.0f, 1000.0f, 0.0f}};
    field.scene.scene_roster[{3}] = FieldRosterRecord{.player = 78, .position = {1050.0f, 1000.0f, 0.0f}};  // hidden
    field.object(12, 0, 150.0f, 0.0f);
    // Starts at 0 so that the 1 checked at the end can only come from this step.
    field.scene.scene_changed = 0;
    field.input.interact_pressed = true;
    field.step();
    EXPECT_EQ(field.scene.current_target, (FieldTarget{.kind = TARGET_KIND_CHARACTER, .character = 77}));
    EXPECT_EQ(field.scene.player_target, (std::array<std::uint32_t, 2>{1, 77}));
    EXPECT_EQ(field.scene.pending_breakable_label.tag, 0u);
    EXPECT_EQ(field.ui.calls, (std::vector<std::string>{"partner at 1100 1000", "interaction 77", "reset hold"}));
    EXPECT_EQ(field.scene.scene_changed, 1);
}

}  // namespace
}  // namespace ostwend::client

namespace ostwend::client {
namespace {

// Overrides just the three queries this test needs and leaves the rest to its base. The fields are
// public so the test can change an answer between two calls.
class TargetingStateUi final : public support::RefusingFieldUi {
public:
    fieldui::FieldUi* field_ui_state() override { return &state; }
    FieldWalkingState walking_state() const override { return walking; }
    std::int32_t pond_window_state() const override { return pond; }
    fieldui::FieldUi state;
    FieldWalkingState walking;
    std::int32_t pond = POND_WINDOW_CLOSED;
};

TEST(FieldTargeting, TheScenesUiAnswersFromItsOwnState) {
    TargetingField field;
    auto owned = std::make_unique<TargetingStateUi>();
    // Taken before the pointer moves into the scene. The move hands over ownership but not the
    // object's place in memory, so the reference holds as long as the scene keeps this UI.
    TargetingStateUi& state = *owned;
    field.scene.ui = std::move(owned);
    SceneTargetingUi ui(field.scene);
    EXPECT_FALSE(ui.stick_idle());
    state.walking.stick_idle = 1;
    EXPECT_TRUE(ui.stick_idle());
    EXPECT_FALSE(ui.pond_window_open());
    state.pond = 3;
    EXPECT_TRUE(ui.pond_window_open());
    // Visibility comes from the scene's remote players: 7 has an entry there and 8 has none.
    field.scene.remote_players.emplace(7, FieldRemotePlayer{});
    EXPECT_TRUE(ui.member_visible(7));
    EXPECT_FALSE(ui.member_visible(8));
    EXPECT_FALSE(ui.open_player_interaction(8));  // not in the roster
    ui.set_speech_partner(true, {1.0f, 2.0f, 3.0f, 1.0f});
    EXPECT_EQ(field.scene.speech_partner, (FieldSpeechPartner{1, {1.0f, 2.0f, 3.0f, 1.0f}}));

    // Interacting with a statue opens the UI's idol window for it.
    field.statue(30, 50.0f, 0.0f);
    field.input.interact_pressed = true;
    update_field_targeting(field.scene, field.catalog, field.input, ui);
    ASSERT_TRUE(state.state.idol_state.has_value());
    EXPECT_EQ(state.state.idol_state->statue_object, 30u);
    // The window for statue 30 is still open from the step above, so a second one is refused.
    EXPECT_FALSE(ui.open_idol_window(31));  // one window at a time
}

}  // namespace
}  // namespace ostwend::client
