/*
 * Checks the field scene's rules without drawing a frame: its starting values, the conditions for
 * player input, the hooks that pass input to the UI, the phases that advance step by step, and the
 * distance comparison on the ground. Hook tests place a recording UI in the scene, call one hook,
 * then compare the recorded calls and the result. Phase tests set up a scene, run whole steps and
 * read its counters, phases and queued sounds. Most scenes start released and settled, and a test
 * then breaks the one thing it is about. Queued sounds stay in the scene between steps, so their
 * number shows how many steps asked for one.
 */
#include "client/field/field_scene.hpp"
#include "support/refusing_field_ui.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

/// A player UI that records the operations the hooks call.
class RecordingUi final : public support::RefusingFieldUi {
public:
    // Lives outside the UI because the scene owns the UI through a unique_ptr while the test still
    // has to read what was recorded. The flags and counts are the answers the UI gives; calls,
    // pointer and scrolled are what it was told. The plain queries leave no entry in calls, so the
    // expected lists hold operations alone.
    struct State {
        std::vector<std::string> calls;
        // By default the panel is shown, the UI is idle and neither the menu nor an edit field is
        // open, which is the state in which a menu request opens the menu.
        bool wide = false, panel = true, idle = true, menu = false, edit = false, tell = false, answer = true;
        std::size_t candidates = 0, candidate = 0;
        std::optional<ScreenPoint> pointer;
        float scrolled = 0.0f;
    };
    // Keeps a reference, so the State must outlive the scene that owns this UI. The tests declare
    // the State first, and locals are destroyed in reverse order.
    explicit RecordingUi(State& state) : s_(state) {}
    void apply_hud_scales(const fieldui::HudScales&) override { s_.calls.push_back("hud"); }
    void apply_chat_view_options(const fieldui::ChatLogLayout&) override { s_.calls.push_back("chat view"); }
    std::optional<fieldui::ChatLogLayout> drag_chat_log(std::optional<ScreenPoint>, bool) override {
        s_.calls.push_back("drag");
        // An empty layout is enough: the hook tests check whether a value came back, not what is
        // in it.
        return fieldui::ChatLogLayout{};
    }
    std::optional<fieldui::ChatLogLayout> hover_chat_panel(ScreenPoint, bool) override {
        s_.calls.push_back("hover");
        return fieldui::ChatLogLayout{};
    }
    bool set_pointer(std::optional<ScreenPoint> point) override {
        s_.calls.push_back("pointer");
        // Keeps the point as the hook passed it on, so a test can see whether a coordinate was
        // shifted or dropped on the way.
        s_.pointer = point;
        return s_.answer;
    }
    bool wide_layout() const override { return s_.wide; }
    bool chat_panel_shown() const override { return s_.panel; }
    bool idle() const override { return s_.idle; }
    bool menu_open() const override { return s_.menu; }
    void close_menu() override { s_.calls.push_back("close menu"); }
    void open_menu_first_page() override { s_.calls.push_back("open menu"); }
    bool edit_field_open() const override { return s_.edit; }
    void scroll_chat(float rows) override {
        s_.calls.push_back("scroll");
        s_.scrolled = rows;
    }
    std::optional<fieldui::ChatSnapshot> snapshot_chat() override {
        s_.calls.push_back("snapshot");
        return fieldui::ChatSnapshot{};
    }
    bool begin_chat_entry() override { return record("begin entry"); }
    bool cancel_text_entry() override { return record("cancel entry"); }
    // Gives the shared answer without logging, which is why the "text active" row below expects no
    // calls even in plain control.
    bool text_input_active() const override { return s_.answer; }
    void click_chat_panel(ScreenPoint) override { s_.calls.push_back("click"); }
    void insert_text_input(std::string_view text) override { s_.calls.push_back("insert " + std::string(text)); }
    void erase_text_input() override { s_.calls.push_back("erase"); }
    bool submit_text_input() override { return record("submit"); }
    bool tell_entry_active() const override { return s_.tell; }
    // The search is logged and its count returned, while reading and setting the candidate index
    // go unlogged; the completion test reads the index itself.
    std::size_t find_tell_candidates() override {
        s_.calls.push_back("find tell");
        return s_.candidates;
    }
    std::size_t tell_candidate() const override { return s_.candidate; }
    void set_tell_candidate(std::size_t index) override { s_.candidate = index; }

private:
    // For operations with a result: logs the name, then gives the answer chosen in the State.
    bool record(const char* call) {
        s_.calls.push_back(call);
        return s_.answer;
    }
    State& s_;
};

/// A field in plain control: released, settled and with nothing holding the character.
FieldScene settled_field() {
    FieldScene scene;
    scene.arrival_released = 1;
    scene.scene_phase = FieldPhase{SCENE_SETTLED, 0};
    return scene;
}

// An exit that finishes on a chosen step and leaves two traces of each step: a changed random
// state and one queued sound. With 3, left_ goes 2, 1, 0 and the third step returns true.
class FixedExit final : public DefeatStaticExit {
public:
    explicit FixedExit(int steps) : left_(steps) {}
    bool step(std::uint64_t& rng_state, std::vector<SoundRequest>& sounds) override {
        // Unsigned 64-bit arithmetic wraps, so the state after any number of steps is exact and a
        // test can work it out with the same formula.
        rng_state = rng_state * 0x5851F42D4C957F2Dull + 1;
        sounds.push_back(SoundRequest{.kind = 1});
        return --left_ <= 0;
    }

private:
    int left_;
};

TEST(FieldSceneState, StartsWithTheGameValues) {
    const FieldScene scene;
    EXPECT_EQ(scene.pending_enemy_label, FieldPendingId{});
    EXPECT_EQ(scene.outgoing_item, FieldPendingId{});
    EXPECT_EQ(scene.ui, nullptr);
    EXPECT_FALSE(scene.defeat_static.has_value());
    EXPECT_EQ(scene.defeat_static_exit, nullptr);
    // A new scene counts as left, with no exit under way, so it takes no player input until it has
    // been released and settled.
    EXPECT_EQ(scene.scene_phase, (FieldPhase{SCENE_LEFT, 0}));
    EXPECT_EQ(scene.exit_phase, (FieldPhase{EXIT_NONE, 0}));
    EXPECT_EQ(scene.current_target.kind, -1);
    EXPECT_EQ(scene.previous_target.kind, -1);
    EXPECT_EQ(scene.option_bytes, 0x04040000u);
    EXPECT_EQ(scene.draw_distance, 24000.0f);
    EXPECT_EQ(scene.shadow_distance, 2000.0f);
    EXPECT_EQ(scene.distant_lod, 1);
    EXPECT_EQ(scene.report_action[0], 255);
    EXPECT_EQ(scene.rng_state, 1u);
    EXPECT_EQ(scene.frame_count, 0u);
    EXPECT_EQ(scene.combat_state, 0u);
    EXPECT_EQ(scene.combat_countdown, 0u);
    EXPECT_EQ(scene.combat_proximity, 2200.0f);
    EXPECT_EQ(scene.scene_changed, 1);
    EXPECT_EQ(scene.arrival_released, 0);
    EXPECT_EQ(scene.resumed, 0);
    EXPECT_EQ(scene.flag_bytes, (std::array<std::uint8_t, 7>{}));
    EXPECT_EQ(scene.tail_bytes, (std::array<std::uint8_t, 5>{0, 3, 0, 255, 21}));
    EXPECT_EQ(scene.return_request, FieldHold{});
    EXPECT_EQ(scene.input_holdoff, 0u);
}

TEST(FieldSceneState, PlainControlNamesTheFirstConditionThatFails) {
    // Each row breaks one condition of an otherwise settled scene and gives the number that must
    // come back. The numbers are the order of checking. Condition 11 has two rows because motion
    // states 12 and 13 both block input.
    const std::vector<std::pair<int, std::function<void(FieldScene&)>>> cases = {
        {1, [](FieldScene& s) { s.arrival_released = 0; }},
        {2, [](FieldScene& s) { s.scene_phase.phase = SCENE_ENTERING; }},
        {3, [](FieldScene& s) { s.exit_phase.phase = EXIT_WAITING; }},
        {4, [](FieldScene& s) { s.defeat_static = DefeatPresentation{}; }},
        {5, [](FieldScene& s) { s.server_hold.flag = 1; }},
        {6, [](FieldScene& s) { s.ui_suspended = 1; }},
        {7, [](FieldScene& s) { s.action_hold.flag = 1; }},
        {8, [](FieldScene& s) { s.arrival_pending = 1; }},
        {9, [](FieldScene& s) { s.defeat_static_exit = std::make_unique<FixedExit>(1); }},
        {10, [](FieldScene& s) { s.entering = 1; }},
        {11, [](FieldScene& s) { s.motion.clock.state = 12; }},
        {11, [](FieldScene& s) { s.motion.clock.state = 13; }},
        {12, [](FieldScene& s) { s.input_holdoff = 1; }},
    };
    EXPECT_EQ(failed_control_condition(settled_field()), 0);
    EXPECT_TRUE(accepts_player_input(settled_field()));
    for (const auto& [condition, breaks] : cases) {
        FieldScene scene = settled_field();
        breaks(scene);
        EXPECT_EQ(failed_control_condition(scene), condition);
        EXPECT_FALSE(accepts_player_input(scene));
    }
    // Conditions 5 and 10 fail together here, and the lower number is the one reported.
    FieldScene both = settled_field();
    both.server_hold.flag = 1;
    both.entering = 1;
    EXPECT_EQ(failed_control_condition(both), 5);
    // State 11 lies just below the two blocked states and still leaves the player in control.
    FieldScene act = settled_field();
    act.motion.clock.state = 11;
    EXPECT_TRUE(accepts_player_input(act));
}

TEST(FieldSceneState, DistancesAreHeld) {
    // The draw distance is held to 250 through 24000 and the shadow distance to 0 through 24000:
    // 100 becomes 250, and -5 becomes 0. NaN must end at the lower bound. Comparisons with NaN are
    // false, so a plain clamp would let it through.
    const struct {
        float draw, held_draw, shadow, held_shadow;
    } cases[] = {
        {100.0f, 250.0f, -5.0f, 0.0f},
        {30000.0f, 24000.0f, 30000.0f, 24000.0f},
        {5000.0f, 5000.0f, 1500.0f, 1500.0f},
        {std::nanf(""), 250.0f, std::nanf(""), 0.0f},
    };
    for (const auto& c : cases) {
        FieldScene scene;
        // The setter returns the value it stored, not the one it was given, so both are checked.
        EXPECT_EQ(field_set_draw_distance(scene, c.draw), c.held_draw);
        EXPECT_EQ(scene.draw_distance, c.held_draw);
        EXPECT_EQ(field_set_shadow_distance(scene, c.shadow), c.held_shadow);
        EXPECT_EQ(scene.shadow_distance, c.held_shadow);
    }
}

// The values appear as numbers in the failure messages below: 0 without a UI, 1 refused, 2 plain.
enum class Control { NoUi, Refused, Plain };

// Sorts the hooks by what they need. Layout, pointer, snapshot and cancel hooks reach the UI
// whenever there is one. Menu, begin, insert, erase, cycle and submit, as well as the text input
// query, also need plain control. Cancelling belongs to the first group, so an entry can still be
// ended after control is lost.
TEST(FieldSceneHooks, EachHookAsksForItsCondition) {
    // What each hook hands the UI (and returns) without a UI, with a UI outside plain control, and in plain control.
    struct Case {
        const char* name;
        std::function<bool(FieldScene&)> hook;  // the result, or true for hooks without one
        std::vector<std::string> no_ui_calls, refused_calls, plain_calls;
        bool no_ui, refused, plain;
    };
    // Hooks without a result return true in all three settings, so just their call lists tell the
    // settings apart. For "text active" and "cycle" it is the other way round: no call is logged
    // and the result decides.
    const std::vector<Case> cases = {
        {"hud", [](FieldScene& s) { field_apply_hud_scales(s, {}); return true; }, {}, {"hud"}, {"hud"}, true, true,
         true},
        {"chat view", [](FieldScene& s) { field_apply_chat_layout(s, {}); return true; }, {}, {"chat view"},
         {"chat view"}, true, true, true},
        {"drag", [](FieldScene& s) { return field_pointer_drag(s, ScreenPoint{}, true).has_value(); }, {}, {"drag"},
         {"drag"}, false, true, true},
        {"hover", [](FieldScene& s) { return field_pointer_move(s, ScreenPoint{}, false).has_value(); }, {},
         {"hover"}, {"hover"}, false, true, true},
        {"snapshot", [](FieldScene& s) { return field_take_chat_snapshot(s).has_value(); }, {}, {"snapshot"},
         {"snapshot"}, false, true, true},
        {"menu", [](FieldScene& s) { return field_menu_request(s); }, {}, {}, {"open menu"}, false, false, true},
        {"begin entry", [](FieldScene& s) { return field_begin_text_entry(s); }, {}, {}, {"begin entry"}, false,
         false, true},
        {"cancel entry", [](FieldScene& s) { return field_cancel_text_entry(s); }, {}, {"cancel entry"},
         {"cancel entry"}, false, true, true},
        {"text active", [](FieldScene& s) { return field_text_input_active(s); }, {}, {}, {}, false, false, true},
        {"click", [](FieldScene& s) { field_pointer_click(s, {}); return true; }, {}, {"click"}, {"click"}, true,
         true, true},
        {"insert", [](FieldScene& s) { field_insert_text(s, "hi"); return true; }, {}, {}, {"insert hi"}, true, true,
         true},
        {"erase", [](FieldScene& s) { field_erase_text(s); return true; }, {}, {}, {"erase"}, true, true, true},
        {"cycle", [](FieldScene& s) { return field_cycle_key(s); }, {}, {}, {}, false, false, true},
        {"submit", [](FieldScene& s) { return field_submit_chat(s); }, {}, {}, {"submit"}, false, false, true},
    };
    for (const Case& c : cases) {
        for (const Control control : {Control::NoUi, Control::Refused, Control::Plain}) {
            RecordingUi::State state;
            FieldScene scene = settled_field();
            if (control != Control::NoUi) scene.ui = std::make_unique<RecordingUi>(state);
            // Set without a UI as well, so that setting lacks both the UI and control. No step
            // runs in this test, so the holdoff stays at 1 until the hook is called.
            if (control != Control::Plain) scene.input_holdoff = 1;
            const bool result = c.hook(scene);
            const auto& calls =
                control == Control::NoUi ? c.no_ui_calls : control == Control::Refused ? c.refused_calls : c.plain_calls;
            const bool expected = control == Control::NoUi ? c.no_ui : control == Control::Refused ? c.refused : c.plain;
            EXPECT_EQ(state.calls, calls) << c.name << " " << static_cast<int>(control);
            EXPECT_EQ(result, expected) << c.name << " " << static_cast<int>(control);
        }
    }
}

TEST(FieldSceneHooks, MenuRequestClosesOpensOrRefuses) {
    // An open menu is closed first, even when the UI is not idle and an edit field is open. With
    // no menu open, opening needs an idle UI and no edit field; otherwise the request is refused
    // and the UI is told nothing.
    const struct {
        bool menu, idle, edit, result;
        std::vector<std::string> calls;
    } cases[] = {
        {true, false, true, true, {"close menu"}},
        {false, true, false, true, {"open menu"}},
        {false, false, false, false, {}},
        {false, true, true, false, {}},
    };
    for (const auto& c : cases) {
        RecordingUi::State state{.idle = c.idle, .menu = c.menu, .edit = c.edit};
        FieldScene scene = settled_field();
        scene.ui = std::make_unique<RecordingUi>(state);
        EXPECT_EQ(field_menu_request(scene), c.result);
        EXPECT_EQ(state.calls, c.calls);
    }
}

TEST(FieldSceneHooks, PointerIsKeptOnlyWhenFiniteAndUnshiftedForTheChatWindow) {
    const float inf = std::numeric_limits<float>::infinity();
    // One infinite or NaN coordinate drops the whole point, so ScreenPoint{inf, 20} arrives as no
    // pointer at all. The wide layout must not shift a valid point.
    const struct {
        std::optional<ScreenPoint> point;
        bool wide;
        std::optional<ScreenPoint> kept;
    } cases[] = {
        {ScreenPoint{10.0f, 20.0f}, false, ScreenPoint{10.0f, 20.0f}},
        {ScreenPoint{10.0f, 20.0f}, true, ScreenPoint{10.0f, 20.0f}},
        {ScreenPoint{inf, 20.0f}, false, std::nullopt},
        {ScreenPoint{10.0f, std::nanf("")}, true, std::nullopt},
        {std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        RecordingUi::State state{.wide = c.wide};
        // Left in its starting state on purpose: the pointer must reach the UI even when the scene
        // is not in plain control.
        FieldScene scene;
        scene.ui = std::make_unique<RecordingUi>(state);
        // True even when the point was dropped: the call still reached the UI, which answers true
        // by default.
        EXPECT_TRUE(field_set_pointer_position(scene, c.point));
        EXPECT_EQ(state.pointer, c.kept);
    }
    FieldScene bare;
    EXPECT_FALSE(field_set_pointer_position(bare, ScreenPoint{}));
}

TEST(FieldSceneHooks, WheelScrollsThreeRowsAUnitOnlyOnAnIdleShownPanel) {
    const float nan = std::nanf("");
    // One wheel unit is three rows, so 2 scrolls 6 and -1 scrolls -3. NaN, a hidden panel, a busy
    // UI or an open menu must leave scrolled at its starting 0.
    const struct {
        float amount;
        bool panel, idle, menu;
        float scrolled;
    } cases[] = {
        {2.0f, true, true, false, 6.0f},  {-1.0f, true, true, false, -3.0f}, {nan, true, true, false, 0.0f},
        {1.0f, false, true, false, 0.0f}, {1.0f, true, false, false, 0.0f},  {1.0f, true, true, true, 0.0f},
    };
    for (const auto& c : cases) {
        RecordingUi::State state{.panel = c.panel, .idle = c.idle, .menu = c.menu};
        FieldScene scene;
        scene.ui = std::make_unique<RecordingUi>(state);
        field_mouse_wheel(scene, c.amount);
        EXPECT_EQ(state.scrolled, c.scrolled);
    }
}

TEST(FieldSceneHooks, CompletionAdvancesTheTellCandidate) {
    // The index moves on by one and wraps at the number found: of three candidates, 0 goes to 1
    // and 2 goes back to 0. With none found it stays at 0. The last two rows show that both an
    // open edit field and an active tell entry are needed.
    const struct {
        bool edit, tell;
        std::size_t candidates, before, after;
    } cases[] = {
        {true, true, 3, 0, 1}, {true, true, 3, 2, 0}, {true, true, 0, 0, 0},
        {false, true, 3, 1, 1}, {true, false, 3, 1, 1},
    };
    for (const auto& c : cases) {
        RecordingUi::State state{.edit = c.edit, .tell = c.tell, .candidates = c.candidates, .candidate = c.before};
        FieldScene scene;
        scene.ui = std::make_unique<RecordingUi>(state);
        field_completion_key(scene);
        EXPECT_EQ(state.candidate, c.after);
    }
}

// A step is a begin followed by its finish. Keeping the pair together means the tests read
// counters and phases between whole steps.
void step(FieldScene& scene, int times) {
    for (int i = 0; i < times; ++i) {
        begin_field_step(scene);
        finish_field_step(scene);
    }
}

TEST(FieldScenePhases, EnteringSettlesAfterNineStepsWithTheMusicEvent) {
    for (const std::uint8_t entering : {std::uint8_t{1}, std::uint8_t{0}}) {
        FieldScene scene = settled_field();
        scene.scene_phase = FieldPhase{SCENE_ENTERING, 0};
        scene.entering = entering;
        // With entering set the scene settles on step 9, otherwise on step 10, so the loop checks
        // both lengths.
        const int limit = entering != 0 ? 9 : 10;
        step(scene, limit - 1);
        // The count in the phase equals the steps taken, 8 or 9 here, and no sound may be queued
        // before the step that settles.
        EXPECT_EQ(scene.scene_phase, (FieldPhase{SCENE_ENTERING, static_cast<std::uint32_t>(limit - 1)}));
        EXPECT_TRUE(scene.sound_requests.empty());
        step(scene, 1);
        EXPECT_EQ(scene.scene_phase.phase, SCENE_SETTLED);
        // Settling also clears entering; left set, it would keep failing control condition 10.
        EXPECT_EQ(scene.entering, 0);
        ASSERT_EQ(scene.sound_requests.size(), 1u);
        EXPECT_EQ(scene.sound_requests[0], (SoundRequest{.kind = 10, .a = 0, .flag1 = 1}));
        EXPECT_EQ(scene.frame_count, static_cast<std::uint64_t>(limit));
    }
}

TEST(FieldScenePhases, HoldoffOutlastsTheStepWithoutControl) {
    // A step taken while an action holds the character sets the holdoff to 1, so releasing the
    // hold does not give control back at once. The next free step lowers it to 0. The holdoff must
    // not renew itself, although it is a failed condition too, or control would never return.
    FieldScene scene = settled_field();
    scene.action_hold.flag = 1;
    step(scene, 1);
    EXPECT_EQ(scene.input_holdoff, 1u);
    scene.action_hold.flag = 0;
    EXPECT_FALSE(accepts_player_input(scene));
    step(scene, 1);
    EXPECT_EQ(scene.input_holdoff, 0u);
    EXPECT_TRUE(accepts_player_input(scene));
}

TEST(FieldScenePhases, ExitWaitTimesOutThenLeavesAndRequestsTheReturn) {
    FieldScene scene = settled_field();
    scene.origin_server = 7;
    scene.exit_phase = FieldPhase{EXIT_WAITING, 0};
    // The wait lasts through 102 steps. Step 103 times out and starts leaving within the same
    // step, but the return is not yet requested.
    step(scene, 102);
    EXPECT_EQ(scene.exit_phase, (FieldPhase{EXIT_WAITING, 102}));
    step(scene, 1);
    EXPECT_EQ(scene.exit_phase.phase, EXIT_TIMED_OUT);
    EXPECT_EQ(scene.scene_phase.phase, SCENE_LEAVING);
    EXPECT_EQ(scene.return_request, FieldHold{});
    // Leaving takes ten more steps. The last one requests the return, carrying the origin server 7
    // set above.
    step(scene, 10);
    EXPECT_EQ(scene.scene_phase.phase, SCENE_LEFT);
    EXPECT_EQ(scene.exit_phase.phase, EXIT_RETURN_REQUESTED);
    EXPECT_EQ(scene.return_request, (FieldHold{1, 7}));
}

TEST(FieldScenePhases, DefeatWaitsForBothCountersBeforeTheReturn) {
    FieldScene scene = settled_field();
    scene.origin_server = 3;
    scene.defeat_static = DefeatPresentation{.tag = 1, .steps = 262};
    scene.exit_phase = FieldPhase{EXIT_WAITING, 0};
    // With steps already at 262, the second counter and the exit's count rise together: both stand
    // at 59 here, and the 60th step requests the return at once, well before the 103 steps of an
    // ordinary wait.
    step(scene, 59);
    EXPECT_EQ(scene.defeat_static->second_steps, 59u);
    EXPECT_EQ(scene.exit_phase, (FieldPhase{EXIT_WAITING, 59}));
    step(scene, 1);
    EXPECT_EQ(scene.exit_phase.phase, EXIT_RETURN_REQUESTED);
    EXPECT_EQ(scene.return_request, (FieldHold{1, 3}));

    FieldScene early = settled_field();
    // At 201 the first counter is still too low, so five steps leave the second one at 0.
    early.defeat_static = DefeatPresentation{.tag = 1, .steps = 201};
    step(early, 5);
    EXPECT_EQ(early.defeat_static->second_steps, 0u);
    // A full counter must stay at its maximum; wrapping to 0 would start the wait over.
    early.defeat_static->second_steps = std::numeric_limits<std::uint32_t>::max();
    early.defeat_static->steps = 202;
    step(early, 1);
    EXPECT_EQ(early.defeat_static->second_steps, std::numeric_limits<std::uint32_t>::max());
}

TEST(FieldScenePhases, DefeatExitIsSteppedAndDroppedWhenDone) {
    FieldScene scene = settled_field();
    scene.defeat_static_exit = std::make_unique<FixedExit>(3);
    step(scene, 2);
    EXPECT_NE(scene.defeat_static_exit, nullptr);
    // Starting from 1, the first step gives M + 1 and the second M * (M + 1) + 1, where M is the
    // multiplier in FixedExit. A match shows that the exit was stepped once per field step on the
    // scene's own random state.
    EXPECT_EQ(scene.rng_state, 0x5851F42D4C957F2Dull * (0x5851F42D4C957F2Dull + 1) + 1);
    step(scene, 1);
    // The third step reports done: the exit is destroyed and the scene goes straight from settled
    // to left. The sound queued in that last step is kept, which makes three.
    EXPECT_EQ(scene.defeat_static_exit, nullptr);
    EXPECT_EQ(scene.scene_phase.phase, SCENE_LEFT);
    EXPECT_EQ(scene.sound_requests.size(), 3u);
}

TEST(FieldScenePhases, DozeRiveroQueuesTheMusicVariantEverySettledStep) {
    FieldScene scene = settled_field();
    scene.area_kind = 2;
    scene.location.scene = protocol::HolyGround{1};
    scene.motion.position[1] = data::NativeFloat{0x44FA0000u};  // 2000
    step(scene, 3);
    // One request per step, none of them merged, although position and location stay the same.
    ASSERT_EQ(scene.sound_requests.size(), 3u);
    for (const SoundRequest& request : scene.sound_requests) {
        EXPECT_EQ(request.kind, 17);
        // The request carries the raw bits of the character's y position, not a converted number,
        // and b equals the 1 given to HolyGround.
        EXPECT_EQ(request.a, 0x44FA0000u);
        EXPECT_EQ(request.b, 1);
    }
    // The same three steps with the starting area kind queue nothing.
    FieldScene surface = settled_field();
    step(surface, 3);
    EXPECT_TRUE(surface.sound_requests.empty());
}

TEST(FieldSceneServices, NullUiRefuses) {
    FieldScene scene = settled_field();
    // The scene is in plain control and has a UI, so these refusals come from what the UI answers
    // and not from a missing one.
    scene.ui = std::make_unique<support::RefusingFieldUi>();
    EXPECT_FALSE(field_begin_text_entry(scene));
    EXPECT_FALSE(field_menu_request(scene));
    EXPECT_FALSE(field_pointer_drag(scene, ScreenPoint{}, true).has_value());
}

}  // namespace
}  // namespace ostwend::client

namespace ostwend::client {
namespace {

// Copies the float's bits unchanged, so the stored value is exactly the one written in the table.
data::NativeFloat nf(float value) { return data::NativeFloat{std::bit_cast<std::uint32_t>(value)}; }
std::array<data::NativeFloat, 3> ring_at(float x, float y, float z) { return {nf(x), nf(y), nf(z)}; }

TEST(FieldSceneHelpers, NearerThanWrapsTheGroundOnlyOnTheRing) {
    // True when a is nearer to b than to r. Mode 1 measures straight: from 0, 100 beats 200. Mode
    // 0 lets x and y run across the seam, so 100 and 47900 are closer than the 900 between 100 and
    // 1000. Equal distances count as not nearer. Height stays straight in mode 0 too, so 30000
    // loses to 20000.
    const struct {
        std::uint32_t mode;
        std::array<data::NativeFloat, 3> a, b, r;
        bool nearer;
    } cases[] = {
        {1, ring_at(0, 0, 0), ring_at(100, 0, 0), ring_at(200, 0, 0), true},
        {1, ring_at(0, 0, 0), ring_at(200, 0, 0), ring_at(100, 0, 0), false},
        {1, ring_at(0, 0, 0), ring_at(100, 0, 0), ring_at(0, 100, 0), false},  // equal is not nearer
        {1, ring_at(100, 0, 0), ring_at(47900, 0, 0), ring_at(1000, 0, 0), false},
        {0, ring_at(100, 0, 0), ring_at(47900, 0, 0), ring_at(1000, 0, 0), true},  // across the seam
        {0, ring_at(0, 47950, 0), ring_at(0, 50, 0), ring_at(0, 200, 0), true},
        {0, ring_at(0, 0, 0), ring_at(0, 0, 30000), ring_at(0, 0, 20000), false},  // height never wraps
    };
    for (const auto& c : cases) EXPECT_EQ(nearer_than(c.mode, c.a, c.b, c.r), c.nearer);
}

}  // namespace
}  // namespace ostwend::client
