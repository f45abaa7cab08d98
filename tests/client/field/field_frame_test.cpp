// The field frame over recording seams: its steps in order with the field stream drawn in that order, the due
// simulation frames, input filtering, the deferred outcomes and holds, gate out, culling, labels and the fade.

#include "client/field/field_frame.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/field/field_assets.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_mode.hpp"
#include "client/field/field_player_ui.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_targeting.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/host_single.hpp"

#include "data/scene/scene_resource.hpp"
#include "fieldui/notices/item_receipts.hpp"

#include "support/ground_scene.hpp"
#include "support/particle_fx_fixture.hpp"
#include "support/refusing_field_ui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

namespace ostwend::client {
namespace {

using FrameTrace = std::vector<std::string>;

/// Every recorder writes into one trace; a step that the Part says draws from the field stream draws once.
struct FrameRecorder {
    FrameTrace trace;
    // Borrowed from the rig, which sets it in its constructor. draw reads it without a null check,
    // so it must point at the live scene before a recorded step that draws can run; note does not
    // need it.
    FieldScene* scene = nullptr;
    void note(std::string name) { trace.push_back(std::move(name)); }
    // Loads the scene's state into a stream, advances it by one and writes it back, so the state
    // after a step shows how many draws took place. The "rng " prefix marks the entry: such a step
    // must be counted as "rng walk", not "walk".
    void draw(std::string name) {
        data::LcgStream stream{scene->rng_state};
        data::lcg_next(stream);
        scene->rng_state = stream.state;
        trace.push_back("rng " + std::move(name));
    }
};

// Notes the two calls whose place in the step matters and answers the input call with whatever
// capture holds. A default capture lets the pad through unchanged, as the "passes" case of the
// filter test shows.
class FrameUi final : public support::RefusingFieldUi {
public:
    explicit FrameUi(FrameRecorder& r) : r_(r) {}
    InputCapture update_field_ui(const std::array<std::uint8_t, 40>& pad, const FieldUiView&) override {
        r_.note("context");
        seen = pad;
        return capture;
    }
    void apply_server_outcome(const protocol::ServerOutcome&) override { r_.note("outcome"); }
    bool wide_layout() const override { return false; }
    InputCapture capture;
    std::array<std::uint8_t, 40> seen{};

private:
    FrameRecorder& r_;
};

// Notes the calls that belong in the trace and leaves the rest silent. The combat state is set
// twice in a full step, before the context and again after the walk, so a trace with a single
// entry means one pass was lost.
class FrameMotionDriver final : public LocalMotionDriver {
public:
    explicit FrameMotionDriver(FrameRecorder& r) : r_(r) {}
    void walk(FieldScene&) override { r_.draw("walk"); }
    void follow_action(FieldScene&) override { r_.note("follow action"); }
    void focus_pond(FieldScene&, const data::NativeVec4&) override {}
    void set_camera_mode(FieldScene&, std::uint16_t) override {}
    std::uint16_t camera_mode(const FieldScene&) const override { return 1; }
    void remove_transfer_sparkles(FieldScene&, std::uint32_t, std::uint32_t) override {}
    void set_field_combat_state(FieldScene&, std::uint32_t, std::uint32_t) override { r_.note("combat state"); }

private:
    FrameRecorder& r_;
};

// Of these calls just the reset leaves an entry, and it draws from the stream. The empty overrides
// add nothing to the trace, so a test cannot tell from it whether they ran.
class FrameEnemies final : public EnemyPresentationEffects {
public:
    explicit FrameEnemies(FrameRecorder& r) : r_(r) {}
    void reset_trails_and_breath(FieldEnemy&) override { r_.draw("enemy dust and breath"); }
    void pose_trails(FieldEnemy&, const data::NativeMat4&, bool, std::span<const EnemyClipEvent>) override {}
    void update_breath(FieldEnemy&, const data::NativeMat4&) override {}
    void emit_dust(const FieldEnemy&, const EnemyClipEvent&, std::uint32_t, const data::NativeMat4&) override {}
    void spawn_hit_particle(const FieldEnemy&, std::uint32_t, float) override {}
    void start_hit_effects(const FieldEnemy&, std::uint32_t, float) override {}

private:
    FrameRecorder& r_;
};

// Answers as a player with no selection pending and no window open. The two noted calls do not
// appear in the ordered test's list, so either of them happening in that step fails its exact
// comparison.
class FrameTargetingUi final : public TargetingUi {
public:
    explicit FrameTargetingUi(FrameRecorder& r) : r_(r) {}
    bool stick_idle() const override { return false; }
    std::optional<std::uint32_t> pending_selection() const override { return std::nullopt; }
    bool member_visible(std::uint32_t) const override { return false; }
    bool pond_window_open() const override { return false; }
    void set_speech_partner(bool, const std::array<float, 4>&) override { r_.note("targeting"); }
    bool open_player_interaction(std::uint32_t) override { return false; }
    bool open_idol_window(std::uint64_t) override { return false; }
    void reset_button_hold() override { r_.note("button hold reset"); }

private:
    FrameRecorder& r_;
};

// Leaves no entry and draws nothing. Dust for remote players therefore changes neither the trace
// nor the random state that the ordered test replays.
class FrameDust final : public RemoteRunningDust {
public:
    void running_dust(FieldRemotePlayer&, std::uint32_t, std::uint32_t, const std::array<float, 3>&, float,
                      std::uint32_t) override {}
};

class FrameGlow final : public PropGlow {
public:
    void push_prop_glow(desktop::Layers&, const world::Matrix4&, const data::NativeVec4&, float) override {}
};

// The returned text follows "draw " in the trace, so renaming one means changing the expected list
// too. There is no default case, which lets compilers that warn about unhandled enumerators point
// here when a pass is added.
const char* frame_pass_name(FieldDrawPass pass) {
    switch (pass) {
        case FieldDrawPass::Rings: return "rings";
        case FieldDrawPass::Area: return "area";
        case FieldDrawPass::SymbolSprites: return "symbol sprites";
        case FieldDrawPass::EnemyTrails: return "enemy trails";
        case FieldDrawPass::Weather: return "weather";
        case FieldDrawPass::Portals: return "portals";
        case FieldDrawPass::FoodPickups: return "food";
        case FieldDrawPass::SymbolModels: return "symbol models";
        case FieldDrawPass::StatueModels: return "statue models";
        case FieldDrawPass::Pond: return "pond";
        case FieldDrawPass::Bodies: return "bodies";
        case FieldDrawPass::TransferEffect: return "transfer effect";
        case FieldDrawPass::SpellEffects: return "spell effects";
        case FieldDrawPass::Particles: return "particles";
        case FieldDrawPass::HomingCinematics: return "homing";
    }
    // Reached by a pass that no case names. It shows up as "draw ?" in the trace, which no
    // expected list contains, so the ordered test fails instead of passing over it.
    return "?";
}

// Works as the world pass names do, with "hud " in front. The minimap is not among these passes:
// it has its own hook and entry, which falls between the actor marks and the cinematic overlay.
const char* frame_hud_name(FieldHudPass pass) {
    switch (pass) {
        case FieldHudPass::Party: return "party";
        case FieldHudPass::NamePlates: return "name plates";
        case FieldHudPass::Numbers: return "numbers";
        case FieldHudPass::ActorMarks: return "actor marks";
        case FieldHudPass::CinematicOverlay: return "cinematic overlay";
        case FieldHudPass::Bubbles: return "bubbles";
        case FieldHudPass::FieldUi: return "field ui";
    }
    return "?";
}

// Works in both directions. A test fills food_commands, weather or experience before the step, and
// the hooks hand them to the frame; synced, shown_label and shown_current are written by the frame
// and read by the test afterwards.
class FrameHooks final : public FieldFrameHooks {
public:
    explicit FrameHooks(FrameRecorder& r) : r_(r) {}
    void set_walking_state(FieldScene&, bool, std::uint8_t) override { r_.note("walking state"); }
    void step_food_pickup(FieldScene&, FoodPickup&, std::span<const data::NativeVec4>,
                          std::vector<FoodCommand>& commands) override {
        // The entry comes before the canned commands are handed over. assign replaces what the
        // vector held, so commands left from an earlier pickup cannot leak in, and an empty
        // food_commands gives an empty result.
        r_.note("food");
        commands.assign(food_commands.begin(), food_commands.end());
    }
    void spawn_food_particle(FieldScene&, std::uint32_t particle, const data::NativeVec4&) override {
        r_.note("food particle " + std::to_string(particle));
    }
    // Draws once and appends the code 900 behind any already collected. The ordered test looks for
    // 900 among the sound requests to prove that the frame passes these codes on.
    void update_pond_particles(FieldScene&, FieldPond&, std::vector<std::uint32_t>& codes) override {
        r_.draw("pond");
        codes.push_back(900);
    }
    void step_field_rings(FieldScene&) override { r_.note("rings"); }
    void gather_actor_lights(const FieldScene&, std::vector<KeyedLight>&) override { r_.note("lights"); }
    void local_running_dust(FieldScene&, std::uint32_t) override { r_.draw("running dust"); }
    // The span is a view of memory the caller owns, so the entries are copied to stay readable
    // after the step. A later step replaces the copy, so the test sees the last list.
    void sync_actor_effects(FieldScene&, std::span<const FrameActor> actors) override {
        r_.note("actor effects");
        synced.assign(actors.begin(), actors.end());
    }
    // Gives the same answer each time it is asked. With several due frames in one step, a flash
    // set by the test is reported once per frame.
    WeatherFlash check_weather_flash(FieldScene&) override {
        r_.note("weather flash");
        return weather;
    }
    // Records how many events the frame passed for one simulation frame and leaves the output
    // vector alone. A frame without events still gives an entry, "shared events 0", so the entries
    // also show which frames ran.
    void map_shared_events(std::span<const protocol::FieldEvent> events, std::vector<SharedFieldEvent>&) override {
        r_.note("shared events " + std::to_string(events.size()));
    }
    void update_statues(FieldScene&, bool) override { r_.draw("statues"); }
    void step_symbols(FieldScene&, std::span<const data::NativeVec4>) override { r_.note("symbols"); }
    void refresh_collision_answers(FieldScene&) override { r_.note("collision answers"); }
    // Runs once per due simulation frame, so the number of "rng combat frame" entries is the
    // number of frames a step played.
    void combat_effect_frame(FieldScene&, const CombatFrameInput&) override { r_.draw("combat frame"); }
    // The frame number goes into the entry so a test can check which frame was asked about. With
    // experience unset the answer is nullopt, which is different from an amount of zero.
    std::optional<std::int64_t> defeat_experience(FieldScene&, std::uint64_t frame) override {
        r_.note("defeat experience " + std::to_string(frame));
        return experience;
    }
    void draw_world_pass(FieldScene&, FieldDrawPass pass, desktop::Layers&, const FieldFrameView&,
                         std::span<const world::LightEntry>) override {
        r_.note(std::string("draw ") + frame_pass_name(pass));
    }
    // posed.index is a position in actors.enemies, so the list must not be reordered or shortened
    // between posing and drawing. The entry uses the enemy's id instead, which keeps expected
    // traces independent of the order in which enemies were added.
    void draw_posed_enemy(FieldScene& scene, const PosedEnemy& posed, desktop::Layers&, const FieldFrameView&,
                          std::span<const world::LightEntry>) override {
        r_.note("draw enemy " + std::to_string(scene.actors.enemies[posed.index].update.id));
    }
    void show_target_label(FieldScene&, const std::optional<FieldTargetLabel>& label, bool current) override {
        r_.note("target label");
        shown_label = label;
        shown_current = current;
    }
    void show_enemy_labels(FieldScene&, std::span<const EnemyLabelEntry>) override { r_.note("enemy labels"); }
    void draw_hud_pass(FieldScene&, FieldHudPass pass, desktop::Layers&, const FieldFrameView&) override {
        r_.note(std::string("hud ") + frame_hud_name(pass));
    }
    void draw_minimap(FieldScene&, FieldMinimapKind, desktop::Layers&) override { r_.note("minimap"); }
    void push_overlays(FieldScene&, bool, bool, draw::DrawList&) override { r_.note("overlays"); }

    // Set by a test before the step; the defaults mean no commands, no flash and no experience.
    std::vector<FoodCommand> food_commands;
    WeatherFlash weather;
    std::optional<std::int64_t> experience;
    // Written during the step and read after it. These keep the last call's values, not a history.
    std::vector<FrameActor> synced;
    std::optional<FieldTargetLabel> shown_label;
    bool shown_current = false;

private:
    FrameRecorder& r_;
};

/// A field with one of each actor the frame walks, stepped over recording seams.
struct FrameRig {
    // Must stay the first member. Members are built in declaration order and destroyed in reverse,
    // and the hooks, the drivers and the UI inside the scene all hold references to this recorder.
    // For the same reason a rig has to stay where it was built.
    FrameRecorder r;
    std::unique_ptr<FieldScene> scene = std::make_unique<FieldScene>();
    data::Catalog catalog;
    FrameUi* ui = nullptr;
    std::shared_ptr<FrameHooks> hooks = std::make_shared<FrameHooks>(r);
    FieldFrameServices services;
    FieldFrameScratch scratch;

    // Builds a settled field with the player at (1000, 1000), from which the tests measure the
    // distance of what they add. The fixed random state makes each run repeat exactly.
    explicit FrameRig(std::uint64_t area_kind = AREA_SURFACE) {
        r.scene = scene.get();
        FieldScene& s = *scene;
        s.area_kind = area_kind;
        // The surface record belongs to the surface area alone. A record left in place for another
        // area stops the step with "map must belong to the prepared scene", which the last death
        // test checks.
        if (area_kind == AREA_SURFACE) s.surface_field = FieldSurfaceRecord{};
        s.arrival_released = 1;
        s.scene_phase = {SCENE_SETTLED, 0};
        s.player_id = 1;
        s.rng_state = 0x1234;
        s.motion.position = {data::native_word(1000.0f), data::native_word(1000.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
        auto owned = std::make_unique<FrameUi>(r);
        // The raw pointer is taken before the move, since owned is null afterwards. The scene
        // keeps ownership, so the pointer is dead once a test resets scene->ui.
        ui = owned.get();
        s.ui = std::move(owned);
        // catalog points at the rig's own member, and hooks is the same object the rig holds, so
        // what a test sets through rig.hooks is what the frame uses. A test may replace a service
        // before the first step, as the one that clears enemy_effects does.
        services = FieldFrameServices{.catalog = &catalog,
                                      .motion = std::make_shared<FrameMotionDriver>(r),
                                      .enemy_effects = std::make_shared<FrameEnemies>(r),
                                      .targeting = std::make_shared<FrameTargetingUi>(r),
                                      .remote_dust = std::make_shared<FrameDust>(),
                                      .prop_glow = std::make_shared<FrameGlow>(),
                                      .hooks = hooks};
    }

    // Writes the place twice, in the update record and as the enemy's own position, so both start
    // out equal. Enemies are appended in call order, not by id; the sorting test depends on that.
    void add_enemy(std::uint64_t id, float x, float y) {
        FieldEnemy enemy;
        enemy.update.id = id;
        enemy.update.vitality = 5;
        enemy.update.position = {x, y, 0.0f, 1.0f};
        enemy.position = {x, y, 0.0f};
        scene->actors.enemies.push_back(std::move(enemy));
    }

    /// Frames `first`..`last` announced and running, one event in `first`.
    void announce_frames(std::uint64_t first, std::uint64_t last) {
        // cursor is the next frame to play and latest the last one closed, both inclusive: 3 and 3
        // leave exactly frame 3 due. Indexing events creates the entry for first, and the inner
        // key repeats the event's id.
        scene->event_timeline.cursor = first;
        scene->event_timeline.latest = last;
        scene->event_timeline.events[first].emplace(1, protocol::FieldEvent{.id = 1, .frame = first});
    }

    // The scratch belongs to the rig and is passed again on each call, so repeated steps run with
    // reused buffers, not fresh ones.
    draw::DrawList step() { return update_field_frame(*scene, scene->frame_input, services, scratch); }

    // Compares whole entries, not parts of them: "symbols" does not count "draw symbol sprites".
    // The trace is not cleared between steps, so the result is the total since the rig was built.
    std::size_t count(std::string_view name) const { return static_cast<std::size_t>(std::ranges::count(r.trace, name)); }
};

// Keeps the entries that drew from the stream, in their order, and drops the four characters of
// the prefix: "rng walk" becomes "walk", while "context" is left out.
FrameTrace frame_rng_only(const FrameTrace& trace) {
    FrameTrace out;
    for (const auto& t : trace)
        if (t.starts_with("rng ")) out.push_back(t.substr(4));
    return out;
}

TEST(FieldFrame, RunsItsStepsInOrderAndDrawsTheFieldStreamInThatOrder) {
    FrameRig rig;
    FieldScene& s = *rig.scene;
    // 200 units from the player. The id 20 comes back in the trace as "draw enemy 20".
    rig.add_enemy(20, 1200.0f, 1000.0f);
    s.actors.food_pickups.push_back(FoodPickup{});
    s.pond = FieldPond{};
    FieldRemotePlayer other;
    other.motion = new_remote_motion(0.0, 1100.0f, 1000.0f, 0.0f, 0.0f, false);
    s.remote_players.emplace(7, std::move(other));
    // One due frame, so the simulation steps from the weather flash to the combat frame appear
    // once in the list, and its single event gives "shared events 1".
    rig.announce_frames(3, 3);
    // A default outcome has no delay left, so it is applied in this first step and its entry heads
    // the trace.
    s.deferred_outcomes.push_back(DeferredOutcome{});
    // Taken before the step because the stream is replayed from here at the end.
    const std::uint64_t start = s.rng_state;

    rig.step();

    // The comparison is exact, so a newly recorded call has to be added here at its place. Names
    // may repeat: "combat state" and "collision answers" each stand in the list twice because the
    // step makes those calls at two points.
    const FrameTrace expected{
        "outcome",                           // 4
        "walking state",                     // 6
        "combat state",                      // 8
        "context",                           // 9
        "walk",                              // 16 (rng)
        "combat state",                      // 17: the second proximity pass
        "collision answers",                 // 17: the static instances
        "enemy dust and breath",             // 18 (rng)
        "food",                              // 19
        "pond",                              // 20 (rng)
        "rings",                             // 21
        "lights",                            // 22
        "running dust",                      // 23 (rng)
        "actor effects",                     // 25
        "weather flash",                     // 27
        "shared events 1",                   // 27
        "statues",                           // 28 (rng)
        "symbols",                           // 28
        "collision answers",                 // 30
        "combat frame",                      // 31 (rng)
        "draw rings",                        // 35
        "draw symbol sprites",
        "draw enemy trails",
        "draw area",
        "draw weather",
        "draw portals",
        "draw enemy 20",
        "draw food",
        "draw symbol models",
        "draw statue models",
        "draw pond",
        "draw transfer effect",
        "draw spell effects",
        "draw particles",
        "draw homing",
        "target label",                      // 37
        "enemy labels",
        "hud party",
        "hud name plates",
        "hud numbers",
        "hud actor marks",
        "minimap",
        "hud cinematic overlay",
        "hud bubbles",
        "hud field ui",
        "overlays",                          // 38
    };
    // Strips the prefix so that this check is about order alone. Which of the steps draw is
    // checked separately below, so a step that starts or stops drawing fails there and not here.
    FrameTrace seen;
    for (const auto& t : rig.r.trace) seen.push_back(t.starts_with("rng ") ? t.substr(4) : t);
    EXPECT_EQ(seen, expected);
    const FrameTrace rng_order{"walk", "enemy dust and breath", "pond", "running dust", "statues", "combat frame"};
    EXPECT_EQ(frame_rng_only(rig.r.trace), rng_order);
    // Replays one draw for each of the six names from the saved state. The order check alone would
    // miss a draw made outside the recorders; an extra or lost draw leaves the scene's state
    // different from this one.
    data::LcgStream stream{start};
    for (std::size_t i = 0; i < rng_order.size(); ++i) data::lcg_next(stream);
    EXPECT_EQ(s.rng_state, stream.state);
    // The pond's code was flushed as a system effect.
    ASSERT_FALSE(s.sound_requests.empty());
    EXPECT_TRUE(std::ranges::any_of(s.sound_requests, [](const SoundRequest& q) { return q.kind == 2 && q.a == 900; }));
}

TEST(FieldFrame, PlaysTheDueFramesOfTheBacklogKeepingTwoBehind) {
    struct Case {
        const char* name;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> announced;  // next, last closed
        std::size_t frames_run;
        std::optional<std::uint64_t> next_after;
    };
    // With a backlog of n = last closed - next + 1, an empty one plays nothing and any other plays
    // n - 2 frames but at least one. Frames 10 to 14 are five, so three run and the next is 13; 10
    // to 12 are three, so one runs and the next is 11. A backlog of one or two still plays one, so
    // the field does not stall while keeping its distance.
    const Case cases[] = {
        {"not running", std::nullopt, 0, std::nullopt},
        {"last closed before next", std::pair<std::uint64_t, std::uint64_t>{10, 9}, 0, 10},
        {"backlog of one", std::pair<std::uint64_t, std::uint64_t>{10, 10}, 1, 11},
        {"backlog of two", std::pair<std::uint64_t, std::uint64_t>{10, 11}, 1, 11},
        {"backlog of three", std::pair<std::uint64_t, std::uint64_t>{10, 12}, 1, 11},
        {"backlog of five", std::pair<std::uint64_t, std::uint64_t>{10, 14}, 3, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRig rig;
        // Asks for a flash and its sound on each due frame, so both can be counted against the
        // frames run.
        rig.hooks->weather = {.flash = true, .sound = true};
        // Leaving cursor and latest unset is the "not running" case: no frame may run, and the
        // cursor must still be unset afterwards.
        if (c.announced) {
            rig.scene->event_timeline.cursor = c.announced->first;
            rig.scene->event_timeline.latest = c.announced->second;
        }
        rig.step();
        EXPECT_EQ(rig.count("rng combat frame"), c.frames_run);
        EXPECT_EQ(rig.count("rng statues"), c.frames_run);
        EXPECT_EQ(rig.count("symbols"), c.frames_run);
        EXPECT_EQ(rig.count("weather flash"), c.frames_run);
        EXPECT_EQ(rig.scene->event_timeline.cursor, c.next_after);
        // Each flash takes a slot while one is free; its sound is asked for every time.
        const auto flashes = std::ranges::count_if(rig.scene->screen_flashes, [](const auto& f) { return f.state != 0; });
        // Flashes are limited by the number of slots, so the expected count is capped. The sound
        // count below has no such cap, and a flash that finds no slot must still be heard.
        EXPECT_EQ(static_cast<std::size_t>(flashes), std::min<std::size_t>(c.frames_run, FIELD_SCREEN_FLASHES));
        const auto sounds = std::ranges::count_if(rig.scene->sound_requests,
                                                  [](const SoundRequest& q) { return q.kind == 2 && q.a == 235; });
        EXPECT_EQ(static_cast<std::size_t>(sounds), c.frames_run);
    }
}

TEST(FieldFrame, DueFramesRunInFrameOrderWithTheirOwnEvents) {
    FrameRig rig;
    // Frames 4 to 8 are a backlog of five, so 4, 5 and 6 run while 7 and 8 are kept back. Frame 4
    // has two events, frame 5 none and frame 6 one.
    rig.scene->event_timeline.cursor = 4;
    rig.scene->event_timeline.latest = 8;
    rig.scene->event_timeline.events[4].emplace(1, protocol::FieldEvent{.id = 1, .frame = 4});
    rig.scene->event_timeline.events[4].emplace(2, protocol::FieldEvent{.id = 2, .frame = 4});
    rig.scene->event_timeline.events[6].emplace(3, protocol::FieldEvent{.id = 3, .frame = 6});
    rig.step();
    FrameTrace events;
    for (const auto& t : rig.r.trace)
        if (t.starts_with("shared events")) events.push_back(t);
    // Frame 5 has no entry in the event map but is still played, with an empty list between its
    // neighbours' events. Merging the frames' events into one call would fail here.
    EXPECT_EQ(events, (FrameTrace{"shared events 2", "shared events 0", "shared events 1"}));
    // The step must not leave an entry for the frame it will play next; indexing the map to look
    // ahead would create one.
    EXPECT_TRUE(rig.scene->event_timeline.events.contains(7) == false);
    EXPECT_EQ(rig.scene->event_timeline.cursor, std::optional<std::uint64_t>(7));
}

TEST(FieldFrame, AnEmptyFieldDrawsAndHearsOnlyTheLocalCharacter) {
    FrameRig rig;
    const draw::DrawList list = rig.step();
    // Only the local character's voice mute of the combat state.
    for (const SoundRequest& q : rig.scene->sound_requests) EXPECT_EQ(q.kind, VOICE_MUTE_REQUEST);
    // No timeline was announced, so no simulation frame runs, yet the world, minimap and HUD
    // passes are still drawn. Drawing does not depend on due frames.
    EXPECT_EQ(rig.count("draw area"), 1u);
    EXPECT_EQ(rig.count("minimap"), 1u);
    EXPECT_EQ(rig.count("hud field ui"), 1u);
    EXPECT_EQ(rig.count("rng combat frame"), 0u);
    EXPECT_EQ(list.clear_colour, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(FieldFrame, FiltersTheInputTheContextSaw) {
    // Reads four bytes with the lowest first. Each byte is widened to an unsigned 32-bit value
    // before the shift; as a plain int, a byte of 0xF0 shifted by 24 would reach the sign bit.
    const auto word = [](const std::array<std::uint8_t, 40>& in, std::size_t at) {
        return std::uint32_t{in[at]} | std::uint32_t{in[at + 1]} << 8 | std::uint32_t{in[at + 2]} << 16 |
               std::uint32_t{in[at + 3]} << 24;
    };
    std::array<std::uint8_t, 40> seen{};
    // Gives each byte a non-zero value that depends on its place, so a cleared or misplaced byte
    // shows. Byte 5 is 0xF5, byte 37 is also 0xF5, and the word at 0 reads 0xF3F2F1F0. The pattern
    // repeats after 16 bytes.
    for (std::size_t i = 0; i < seen.size(); ++i) seen[i] = static_cast<std::uint8_t>(0xF0 | (i & 0x0F));
    struct Case {
        const char* name;
        InputCapture capture;
        // The four button words at byte offsets 0, 4, 8 and 12. The remaining expectations are the
        // word at 28, the bytes at 37 and 38, and the words at 20 and 16.
        std::array<std::uint32_t, 4> buttons;
        std::uint32_t masked_word;
        std::uint8_t raw_power;
        std::uint8_t second_analog;
        std::uint32_t second_stick;
        std::uint32_t stick;
    };
    const std::uint32_t w0 = word(seen, 0), w1 = word(seen, 4), w2 = word(seen, 8), w3 = word(seen, 12);
    // The button mask clears bits 4 to 7 and the upper half: 0xF3F2F1F0 becomes 0xF100. The map
    // button clears bits 9 and 10 in all four words, then puts button_value into the first two,
    // giving 0xF5F0 and 0xF5F4. Gameplay capture keeps the second stick and its strength, while
    // walking_block clears those as well. A synthetic stick clears the buttons but supplies its
    // own strength and direction, the latter stored as the bits of a float.
    const Case cases[] = {
        {"passes", {}, {w0, w1, w2, w3}, word(seen, 28), seen[37], seen[38], word(seen, 20), word(seen, 16)},
        {"button mask", {.button_mask = 1}, {w0 & 0xFF0F, w1 & 0xFF0F, w2 & 0xFF0F, w3 & 0xFF0F}, 0, seen[37],
         seen[38], word(seen, 20), word(seen, 16)},
        {"map button", {.map_button = 1, .button_value = 0x0400},
         {(w0 & 0xF9FF) | 0x400, (w1 & 0xF9FF) | 0x400, w2 & 0xF9FF, w3 & 0xF9FF}, word(seen, 28), seen[37], seen[38],
         word(seen, 20), word(seen, 16)},
        {"gameplay capture", {.capture_gameplay = 1}, {0, 0, 0, 0}, 0, 0, seen[38], word(seen, 20), 0},
        {"third capture flag", {.walking_block = 1}, {0, 0, 0, 0}, 0, 0, 0, 0, 0},
        {"synthetic stick", {.stick_word = 1, .stick_power = 90, .stick_direction = 1.5f}, {0, 0, 0, 0}, 0, 90,
         seen[38], word(seen, 20), std::bit_cast<std::uint32_t>(1.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = filter_field_input(seen, c.capture);
        EXPECT_EQ((std::array{word(out, 0), word(out, 4), word(out, 8), word(out, 12)}), c.buttons);
        EXPECT_EQ(word(out, 28), c.masked_word);
        EXPECT_EQ(out[37], c.raw_power);
        EXPECT_EQ(out[38], c.second_analog);
        EXPECT_EQ(word(out, 20), c.second_stick);
        EXPECT_EQ(word(out, 16), c.stick);
    }
}

TEST(FieldFrame, AppliesOneDeferredOutcomePerStepAfterItsDelay) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> delays;
        std::vector<std::size_t> applied_after_step;  // outcomes applied so far, after each step
    };
    // An outcome with delay d is applied on step d + 1: a delay of three is examined on steps 0 to
    // 2 and applied on step 3. Two outcomes without delay still need two steps, because one step
    // applies at most one. The last number repeats to show that nothing is applied twice.
    const Case cases[] = {
        {"a delay of three waits three examinations", {3}, {0, 0, 0, 1, 1}},
        {"two without delay on consecutive steps", {0, 0}, {1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRig rig;
        for (const std::uint8_t d : c.delays) rig.scene->deferred_outcomes.push_back(DeferredOutcome{.delay = d});
        for (std::size_t step = 0; step < c.applied_after_step.size(); ++step) {
            rig.step();
            // The trace keeps growing over the steps, so this is a running total and matches the
            // cumulative numbers in the case.
            EXPECT_EQ(rig.count("outcome"), c.applied_after_step[step]) << "step " << step;
        }
    }
}

TEST(FieldFrame, HoldCountersSaturate) {
    FrameRig rig;
    // One below the 16-bit maximum: the first of the two steps reaches 65535 and the second must
    // stay there, where plain counting would wrap to 0 and make a long hold look new. The other
    // counter shows normal counting, from 10 to 12.
    rig.scene->action_hold = {1, 65534};
    rig.scene->server_hold = {1, 10};
    rig.step();
    rig.step();
    EXPECT_EQ(rig.scene->action_hold.value, 65535);
    EXPECT_EQ(rig.scene->server_hold.value, 12);
}

TEST(FieldFrame, GateOutStartsTheExitOnlyWhileNoExitRuns) {
    for (const std::uint32_t exit_phase : {EXIT_NONE, EXIT_WAITING, EXIT_TIMED_OUT}) {
        SCOPED_TRACE(exit_phase);
        FrameRig rig;
        FieldScene& s = *rig.scene;
        s.ui_suspended = 1;  // the context reports gate out while suspended and no gate window is shown
        // The 7 is a marker. A newly started exit resets it to 0, while an exit already running
        // must keep it, so the second value tells a restart from an untouched phase.
        s.exit_phase = {exit_phase, 7};
        s.motion.moving = 1;
        rig.step();
        // Starting the exit also ends the suspension, stops the movement and puts the character
        // into a blocked state. With an exit already waiting or timed out the request changes
        // nothing, so the suspension stays set.
        if (exit_phase == EXIT_NONE) {
            EXPECT_EQ(s.exit_phase, (FieldPhase{EXIT_WAITING, 0}));
            EXPECT_EQ(s.motion.clock.state, LOCAL_ACT_BLOCKED_A);
            EXPECT_EQ(s.ui_suspended, 0);
            EXPECT_EQ(s.motion.moving, 0);
        } else {
            EXPECT_EQ(s.exit_phase, (FieldPhase{exit_phase, 7}));
            EXPECT_EQ(s.ui_suspended, 1);
        }
    }
}

TEST(FieldFrame, CullsEnemiesByTheObjectRenderDistanceLevel) {
    struct Case {
        std::uint32_t option_bytes;
        bool drawn;
    };
    // The level is the byte at bits 16 to 23. At this distance a 4 there draws the enemy, while a
    // 3 or a 0 culls it. The top byte is varied between 4 and 0 to show that it has no say:
    // 0x00040000 draws and 0x04000000 does not.
    const Case cases[] = {{0x04040000u, true}, {0x04030000u, false}, {0x00040000u, true}, {0x04000000u, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option_bytes);
        FrameRig rig(AREA_DOZE_RIVERO);
        rig.scene->option_bytes = c.option_bytes;
        rig.add_enemy(30, 10000.0f, 1000.0f);  // 9000 away
        rig.step();
        EXPECT_EQ(rig.count("draw enemy 30"), c.drawn ? 1u : 0u);
    }
}

TEST(FieldFrame, WithoutInjectedEffectsTheScenesOwnSparkAnEnemysHitAndRaiseTheGroundsDust) {
    FrameRig rig(AREA_DOZE_RIVERO);
    FieldScene& s = *rig.scene;
    // A null service makes the frame use the effects installed in the scene, so the results below
    // are read from the scene's own state and not from a trace.
    rig.services.enemy_effects = nullptr;
    FieldEffects effects;
    effects.assets.particles =
        std::make_unique<FieldParticles>(FieldParticleState{.fx = support::every_sprite_particle_fx()});
    install_field_effects(s, std::move(effects));
    s.holy_ground = std::make_unique<world::HolyGroundSection>();
    // The enemy at (1200, 1000) has to stand on this floor, because the dust checked at the end is
    // taken from the ground beneath it.
    s.holy_ground->collision = support::ground_world({{support::ground_floor(0, 0, 2000, 2000, 0, 0x20404040u)}});
    s.holy_ground->resource = std::make_shared<data::SceneResource>();  // a section with nothing to draw

    // An attacking enemy whose clip strikes on its first frame.
    auto clip_scene = std::make_shared<data::SceneResource>();
    data::AnimationClip clip{.frame_count = 8};
    clip.events.push_back({.frame = 1, .first = 3, .second = ENEMY_HIT_VALUE});
    // This copies the clip, so its event must be added first; an event pushed onto the local clip
    // afterwards would not reach the scene resource.
    clip_scene->clips.push_back(clip);
    auto model = std::make_shared<FieldEnemyModel>();
    model->scene = clip_scene;
    model->extents = {30.0f, 45.0f};
    FieldEnemyRow row;
    row.hit_flags = {0, 0, 0, 0x30, 0, 0};
    s.actors.enemy_rows.push_back(row);
    rig.add_enemy(40, 1200.0f, 1000.0f);
    // A reference into the vector, used again after the step. Adding another enemy in between
    // could move the storage and leave it dangling.
    FieldEnemy& enemy = s.actors.enemies.back();
    enemy.model = model;
    enemy.clip_param_b = 256;
    enemy.state = ENEMY_STATE_ATTACKING;
    enemy.slot = 3;

    rig.step();

    const auto& instances = field_particle_state(s)->fx.world.instances;
    // Stops the test here if the count is wrong, since the next line indexes the first instance.
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].attachment.target.target, particle_actor_key({.kind = ACTOR_ENEMY, .id = 40}));
    const auto& slots = s.effects->effect_state.slots;
    const auto on_enemy = [](const FieldEffectSlot& slot) {
        // The alternative is tested first because std::get throws when the slot holds another kind
        // of effect.
        return std::holds_alternative<HitSlot>(slot) && std::get<HitSlot>(slot).target == data::ActorKey::wide(40);
    };
    // Exactly one hit effect for one strike: none means the clip event was missed, and two would
    // mean it was handled twice.
    EXPECT_EQ(std::ranges::count_if(slots, on_enemy), 1);
    // The floor under the enemy gave its dust colour: stone.
    EXPECT_EQ(enemy.dust_known, 1);
    EXPECT_EQ(enemy.dust_particle, ENEMY_DUST_PALE);
}

TEST(FieldFrame, SortsTheActorEffectListCharactersFirstByAscendingIds) {
    FrameRig rig;
    FieldScene& s = *rig.scene;
    // Lies between the remote ids 2 and 12, so the local character must be sorted in among the
    // others by id; putting it first or last would fail. Enemies and remote players are both added
    // in descending order for the same purpose.
    s.player_id = 9;
    rig.add_enemy(5, 1100.0f, 1000.0f);
    rig.add_enemy(3, 1100.0f, 1100.0f);
    for (const std::uint32_t id : {12u, 2u}) {
        FieldRemotePlayer p;
        p.motion = new_remote_motion(0.0, 1000.0f, 1000.0f, 0.0f, 0.0f, false);
        s.remote_players.emplace(id, std::move(p));
    }
    rig.step();
    std::vector<std::pair<std::uint8_t, std::uint64_t>> keys;
    for (const FrameActor& a : rig.hooks->synced) keys.emplace_back(a.kind, a.id);
    EXPECT_EQ(keys, (std::vector<std::pair<std::uint8_t, std::uint64_t>>{
                        {ACTOR_CHARACTER, 2}, {ACTOR_CHARACTER, 9}, {ACTOR_CHARACTER, 12}, {ACTOR_ENEMY, 3},
                        {ACTOR_ENEMY, 5}}));
}

TEST(FieldFrame, FoodCommandsBecomeVoicesCuesAndAParticle) {
    FrameRig rig;
    FieldScene& s = *rig.scene;
    FoodPickup food;
    food.update.position = {1010.0f, 1000.0f, 0.0f, 1.0f};
    s.actors.food_pickups.push_back(food);
    // Each entry is a command and its value. {0, 4} becomes a request of kind 7 that carries the
    // 4, and the other commands become the effects 164, 179 and 77 of kind 1. The set also yields
    // one particle, number 94.
    rig.hooks->food_commands = {{0, 4}, {1, 0}, {2, 0}, {3, 0}};
    rig.step();
    EXPECT_EQ(rig.count("food particle 94"), 1u);
    std::vector<SoundRequest> flushed;
    // The step raises a voice mute for the local character as well, which has nothing to do with
    // the food and would upset the exact list.
    for (const SoundRequest& q : s.sound_requests)
        if (q.kind != VOICE_MUTE_REQUEST) flushed.push_back(q);
    std::vector<std::pair<std::int32_t, std::int64_t>> sounds;
    // Requests of kind 7 carry their number in b, the others here in effect, so the pair takes
    // whichever field applies.
    for (const SoundRequest& q : flushed) sounds.emplace_back(q.kind, q.kind == 7 ? q.b : q.effect);
    EXPECT_EQ(sounds, (std::vector<std::pair<std::int32_t, std::int64_t>>{{7, 4}, {1, 164}, {1, 179}, {1, 77}}));
    // The comparison above does not stop the test when it fails, so the size is asserted before
    // indexing the third request. That one is effect 179, the request checked for its two flags.
    ASSERT_EQ(flushed.size(), 4u);
    EXPECT_EQ(flushed[2].flag1, 1);
    EXPECT_EQ(flushed[2].flag2, 70);
}

TEST(FieldFrame, DefeatExperienceBecomesANumberAndTheLongDefeatLeavesTheScene) {
    FrameRig rig;
    FieldScene& s = *rig.scene;
    // At 202 steps the defeat has already lasted long enough for a single step to leave the scene,
    // which the last check confirms.
    s.defeat_static = DefeatPresentation{.tag = 1, .steps = 202};
    // A running timeline with an empty backlog: the next frame is 10 and 9 is closed, so no
    // simulation frame is played. The experience is still asked for, and for frame 9.
    s.event_timeline.cursor = 10;
    s.event_timeline.latest = 9;
    rig.hooks->experience = 40;
    rig.step();
    EXPECT_EQ(rig.count("defeat experience 9"), 1u);
    ASSERT_EQ(s.event_numbers.requests.size(), 1u);
    EXPECT_EQ(s.event_numbers.requests[0].kind, 23u);
    // The hook reports the loss as a positive 40 and the frame negates it for the number shown. A
    // negative amount from the hook is refused, as the death test for it shows.
    EXPECT_EQ(s.event_numbers.requests[0].value, -40);
    EXPECT_EQ(s.event_numbers.requests[0].target.player, 1u);
    EXPECT_EQ(s.scene_phase.phase, SCENE_LEFT);
}

TEST(FieldFrameOutput, ATargetWithoutALabelKeepsThePreviousTargetsLabel) {
    // Labelled: enemy 40 and the pond.
    const auto has_label = [](std::int32_t kind, std::uint32_t, std::uint64_t object) {
        return (kind == TARGET_KIND_ENEMY && object == 40) || kind == TARGET_KIND_POND;
    };
    struct Case {
        const char* name;
        FieldTarget current;
        FieldTarget previous;
        std::optional<ChosenTargetLabel> shown;
    };
    // The current target wins when it has a label. Otherwise the previous target is tried and its
    // label is marked as not current: {3, 8} has none, so enemy 40 is shown with false. With no
    // label on either side the result is empty, and default targets count as having none.
    const Case cases[] = {
        {"the current target's", {.kind = 0, .object = 40}, {.kind = 5}, ChosenTargetLabel{0, 0, 40, true}},
        {"the previous one's, not current", {.kind = 3, .object = 8}, {.kind = 0, .object = 40},
         ChosenTargetLabel{0, 0, 40, false}},
        {"no current target", {}, {.kind = 5}, ChosenTargetLabel{5, 0, 0, false}},
        {"neither has one", {.kind = 0, .object = 41}, {.kind = 2, .object = 5}, std::nullopt},
        {"no targets", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = choose_target_label(c.current.kind, c.current.character, c.current.object, c.previous.kind,
                                               c.previous.character, c.previous.object, has_label);
        // Ends the whole test on a mismatch, so the lines below can read both optionals once shown
        // is known to hold a value.
        ASSERT_EQ(shown.has_value(), c.shown.has_value());
        if (!shown) continue;
        EXPECT_EQ(shown->kind, c.shown->kind);
        EXPECT_EQ(shown->object, c.shown->object);
        EXPECT_EQ(shown->current, c.shown->current);
    }
}

TEST(FieldFrame, TheHudIsToldTheCurrentTargetsLabel) {
    FrameRig rig;
    FieldScene& s = *rig.scene;
    // One row and one name, both at index 0. The name at that index is the text the label is
    // expected to show.
    s.actors.enemy_rows.assign(1, FieldEnemyRow{.presented = true});
    s.actors.enemy_names.assign(1, "Slime");
    rig.add_enemy(40, 1100.0f, 1000.0f);
    s.current_target = {.kind = TARGET_KIND_ENEMY, .object = 40};
    s.pending_target_label = {1, 40};  // engaged: the enemy stays the candidate
    rig.step();
    ASSERT_TRUE(rig.hooks->shown_label.has_value());
    EXPECT_EQ(rig.hooks->shown_label->kind, TARGET_KIND_ENEMY);
    EXPECT_EQ(rig.hooks->shown_label->text, "Slime");
    EXPECT_EQ(rig.hooks->shown_label->marked, 1);  // the engaged enemy
    EXPECT_TRUE(rig.hooks->shown_current);
}

using FieldFrameDeathTest = ::testing::Test;

// GoogleTest runs suites whose names end in DeathTest before the others. Each statement runs in a
// child process, so a rig broken there cannot affect another check, and the text is matched
// against what the child writes to stderr.
TEST(FieldFrameDeathTest, BrokenInvariantsStopWithTheirTexts) {
    // This style starts the test program anew for the child instead of carrying on from a bare
    // fork, which is more dependable when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            FrameRig rig;
            rig.scene->ui.reset();
            rig.step();
        },
        "player UI installed before entering field");
    // 0x80000001 has its top bit set and would be negative as a signed 32-bit number, which portal
    // sound ids must not be.
    EXPECT_DEATH(
        {
            FrameRig rig;
            rig.scene->portals = PortalState{};
            rig.scene->portals->sounds.push_back({.id = 0x80000001u});
            rig.step();
        },
        "Lathrim portal sound IDs are non-negative");
    // No frame is due because the cursor is past the last closed frame, so the step gets to the
    // defeat experience without playing any. An amount of -1 then breaks the rule that the
    // reported loss is not negative.
    EXPECT_DEATH(
        {
            FrameRig rig;
            rig.scene->defeat_static = DefeatPresentation{.tag = 1};
            rig.scene->event_timeline.cursor = 3;
            rig.scene->event_timeline.latest = 1;
            rig.hooks->experience = -1;
            rig.step();
        },
        "validated defeat EXP");
    // The rig prepares no room environment, and a dungeon room cannot be stepped without one.
    EXPECT_DEATH(
        {
            FrameRig rig(AREA_DUNGEON_ROOM);
            rig.step();
        },
        "prepared offline room environment");
    EXPECT_DEATH(
        {
            FrameRig rig(AREA_DOZE_RIVERO);
            rig.scene->surface_field = FieldSurfaceRecord{};
            rig.step();
        },
        "internal error: entered unreachable code: map must belong to the prepared scene");
}

// ---- The mode

TEST(FieldMode, StepsAtTwoFieldsAndHandsItsSoundsOverWhole) {
    auto scene = std::make_unique<FieldScene>();
    scene->surface_field = FieldSurfaceRecord{};
    scene->arrival_released = 1;
    scene->scene_phase = {SCENE_SETTLED, 0};
    scene->ui = std::make_unique<support::RefusingFieldUi>();
    // Two codes waiting before the step. They must come out as system effects in the same order.
    scene->code_queue = {5, 6};
    auto mode = new_field_mode(std::move(scene));
    EXPECT_EQ(mode->fields_per_step(), 2u);
    // One step covers two fields but counts as a single frame, so frame_count becomes 1 and not 2.
    mode->step({});
    EXPECT_EQ(mode->scene().frame_count, 1u);
    std::vector<std::uint32_t> effects;
    for (const SoundRequest& q : mode->take_sound_requests())
        if (q.kind == SOUND_SYSTEM_EFFECT) effects.push_back(q.a);
    EXPECT_EQ(effects, (std::vector<std::uint32_t>{5, 6}));
    // Taking the requests empties the queue. A second take without a step in between must find
    // nothing, or the same sounds would play again.
    EXPECT_TRUE(mode->take_sound_requests().empty());
    EXPECT_TRUE(mode->scene().sound_requests.empty());
}

TEST(FieldMode, WritesThePadRecordIntoTheFieldInput) {
    // No UI or scene phase is set up because the mode is not stepped here: the pad is written into
    // the scene's input as soon as it is set.
    auto mode = new_field_mode(std::make_unique<FieldScene>());
    input::PadFrame pad;
    pad.held = 0x0020;
    // Shares its low byte with held but also has bit 8 set, so the second byte at offset 5 becomes
    // 1. That shows the low byte is stored first and that held and pressed go to separate words.
    pad.pressed = 0x0120;
    pad.movement_strength = 200;
    pad.right_stick_strength = 7;
    pad.movement_angle = data::native_word(0.5f);
    mode->set_frame_input(pad);
    const auto& in = mode->scene().frame_input;
    EXPECT_EQ(in[0], 0x20);
    EXPECT_EQ(in[4], 0x20);
    EXPECT_EQ(in[5], 0x01);
    EXPECT_EQ(in[INPUT_RAW_POWER], 200);
    EXPECT_EQ(in[INPUT_SECOND_ANALOG], 7);
    // The direction is stored as the four bytes of a float, lowest first. 0.5f is 0x3F000000, so a
    // reversed byte order would give a different number.
    std::uint32_t angle = 0;
    for (std::size_t i = 0; i < 4; ++i) angle |= std::uint32_t{in[INPUT_STICK_DIRECTION + i]} << (8 * i);
    EXPECT_EQ(angle, std::bit_cast<std::uint32_t>(0.5f));
}

TEST(FieldMode, TheHoldOffLastsOneStepAfterControlReturns) {
    auto scene = std::make_unique<FieldScene>();
    scene->surface_field = FieldSurfaceRecord{};
    scene->arrival_released = 1;
    scene->scene_phase = {SCENE_SETTLED, 0};
    scene->ui = std::make_unique<support::RefusingFieldUi>();
    scene->ui_suspended = 0;
    // An active hold during the first step arms the hold-off. Once the hold is cleared, one more
    // step brings the hold-off to 0, and the player's input is accepted again.
    scene->action_hold = {1, 0};
    auto mode = new_field_mode(std::move(scene));
    mode->step({});
    EXPECT_EQ(mode->scene().input_holdoff, 1u);
    mode->scene().action_hold = {};
    mode->step({});
    EXPECT_EQ(mode->scene().input_holdoff, 0u);
    EXPECT_TRUE(accepts_player_input(mode->scene()));
}

/// A mode over a bare field whose player UI holds the given state.
std::unique_ptr<FieldMode> mode_with_field_ui(fieldui::FieldUi ui) {
    auto scene = std::make_unique<FieldScene>();
    // The state is taken by value and moved in, so a caller passing an lvalue keeps its own copy
    // to compare with. The scene is otherwise bare, so the helper suits calls that do not step the
    // field.
    scene->ui = std::make_unique<FieldPlayerUi>(std::move(ui), nullptr);
    return new_field_mode(std::move(scene));
}

// The field UI's notification feed and inventory preferences are what the front end saves from the field and
// carries back to the town: each with its owner and revision, the export a copy of the record. A notice the
// chest's receipt logs moves the feed's revision, so it is saved; the mode's own field UI state is reached.
TEST(FieldMode, TheFieldUisFeedAndPreferencesGoOutWithTheirOwnerAndRevision) {
    fieldui::CharacterIdentity hero{};
    hero.fill(7);
    fieldui::FieldUi state;
    state.notification_feed = {.entries = {{.name = "Old Coin", .quantity = 2}}, .revision = 3, .has_identity = true,
                               .identity = hero};
    state.inventory_preferences = {.revision = 2, .valid = true, .identity = hero};
    state.inventory_preferences.marks[{10, 3}] = fieldui::ItemMark::Junk;
    auto mode = mode_with_field_ui(state);
    // Goes through the base interface, so the checks cover the calls that are open to code that
    // does not know it holds a field mode.
    ClientMode& slots = *mode;
    EXPECT_EQ(slots.notification_feed_revision(), (RecordRevision{hero, 3}));
    EXPECT_EQ(slots.inventory_preferences_revision(), (RecordRevision{hero, 2}));
    EXPECT_EQ(slots.export_inventory_preferences(), state.inventory_preferences);

    // Points at the live state inside the mode, not a copy, so the receipt routed below is visible
    // through the mode's own calls.
    fieldui::FieldUi& ui = *mode->scene().ui->field_ui_state();
    fieldui::route_item_receipt(ui, {.kind = fieldui::NoticeKind::ItemObtained, .first = "Healing Herb"},
                                fieldui::ReceiptKind::Chest, false);
    // The receipt raises the feed's revision from 3 to 4. The new entry is placed ahead of the
    // older one, and the owner stays the same.
    EXPECT_EQ(slots.notification_feed_revision(), (RecordRevision{hero, 4}));
    const auto feed = slots.export_notification_feed();
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->entries, (std::vector<fieldui::NotificationEntry>{{.name = "Healing Herb", .quantity = 1},
                                                                       {.name = "Old Coin", .quantity = 2}}));
    EXPECT_TRUE(feed->has_identity);
    EXPECT_EQ(feed->identity, hero);

    // Without an owner there is nothing to save, but the record still goes out for the next scene.
    fieldui::FieldUi unowned;
    unowned.notification_feed.entries = {{.name = "Old Coin", .quantity = 1}};
    auto bare = mode_with_field_ui(unowned);
    // Without an owner there is no revision to compare, so nothing counts as worth saving. The
    // export below still returns the record with its one entry.
    EXPECT_EQ(bare->notification_feed_revision(), std::nullopt);
    EXPECT_EQ(bare->inventory_preferences_revision(), std::nullopt);
    ASSERT_TRUE(bare->export_notification_feed());
    EXPECT_EQ(bare->export_notification_feed()->entries.size(), 1u);
}

// A carried record replaces the field UI's only when it is the owner's, or when the UI's has no owner.
TEST(FieldMode, RestoredPreferencesAreTakenOnlyForTheOwnerOrAnUnownedRecord) {
    fieldui::CharacterIdentity hero{};
    hero.fill(7);
    fieldui::CharacterIdentity other = hero;
    // Differs from hero at index 15 alone, so a comparison that looked at just the first elements
    // would take it for the owner's record.
    other[15] = 1;
    const fieldui::InventoryPreferences heros{.revision = 2, .valid = true, .identity = hero};
    const fieldui::InventoryPreferences none{};
    const struct {
        const char* name;
        fieldui::InventoryPreferences held;
        fieldui::InventoryPreferences restored;
        bool taken;
    } cases[] = {
        {"the owner's", heros, {.revision = 9, .valid = true, .identity = hero}, true},
        {"another character's", heros, {.revision = 9, .valid = true, .identity = other}, false},
        {"an unowned one over an owned one", heros, {.revision = 9}, false},
        {"another character's over an unowned one", none, {.revision = 9, .valid = true, .identity = other}, true},
        {"an unowned one over an unowned one", none, {.revision = 9}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fieldui::FieldUi state;
        state.inventory_preferences = c.held;
        auto mode = mode_with_field_ui(state);
        fieldui::InventoryPreferences restored = c.restored;
        // Adds a mark the held record lacks, so a taken record can be told from a kept one by its
        // content too.
        restored.marks[{10, 3}] = fieldui::ItemMark::Favorite;
        mode->restore_inventory_preferences(restored);
        // Compares the whole record: a refused one leaves the held record untouched, and an
        // accepted one replaces it completely, with no merging of marks.
        EXPECT_EQ(mode->scene().ui->field_ui_state()->inventory_preferences, c.taken ? restored : c.held);
    }
}

// Without a field UI state (none installed, or a UI that keeps none) there is no record to save or take.
TEST(FieldMode, WithoutAFieldUiStateThereAreNoRecords) {
    auto without = new_field_mode(std::make_unique<FieldScene>());
    auto scene = std::make_unique<FieldScene>();
    scene->ui = std::make_unique<support::RefusingFieldUi>();
    auto null_ui = new_field_mode(std::move(scene));
    // The two modes lack a state for different reasons, one having no UI and the other a UI that
    // returns none, and both must give the same empty answers.
    for (FieldMode* mode : {without.get(), null_ui.get()}) {
        EXPECT_EQ(mode->notification_feed_revision(), std::nullopt);
        EXPECT_EQ(mode->export_notification_feed(), std::nullopt);
        EXPECT_EQ(mode->inventory_preferences_revision(), std::nullopt);
        EXPECT_EQ(mode->export_inventory_preferences(), std::nullopt);
        // There is nothing to write into, so the call must return without effect. Reaching the
        // next mode in the loop is the check.
        mode->restore_inventory_preferences({.revision = 1, .valid = true});
    }
    // A released mode has no scene at all.
    auto released = mode_with_field_ui(fieldui::FieldUi{});
    // The scene goes to the caller, who keeps it alive here while the mode lives on without one.
    // Calls on the emptied mode must still return normally: the export is empty and the restore
    // does nothing.
    const auto scene_back = released->release_scene();
    EXPECT_EQ(released->export_notification_feed(), std::nullopt);
    released->restore_inventory_preferences({});
}

}  // namespace
}  // namespace ostwend::client
