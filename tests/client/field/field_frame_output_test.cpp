// The field frame's output stretch: the sound flush, render-distance levels, the builder's set-up, the nearest enemy
// labels, the minimap by area, the fade rectangle and the background colour.

#include "client/field/field_frame_output.hpp"

#include "client/field/field_frame.hpp"
#include "client/field/field_player_ui.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_targeting.hpp"

#include "data/native/host_single.hpp"
#include "fieldui/state/field_ui.hpp"
#include "world/model/host_matrix.hpp"
#include "support/refusing_field_ui.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace ostwend::client {
namespace {

// Reads back the position packed in a request's parameter bytes: three floats of four bytes each,
// lowest byte first. Component k starts at byte 4 * k, and the bytes 00 00 80 3F give 0x3F800000,
// which is 1.0.
std::array<float, 3> emitter_point(const SoundRequest& q) {
    std::array<float, 3> p{};
    for (std::size_t k = 0; k < 3; ++k) {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t{q.effect_params[4 * k + i]} << (8 * i);
        p[k] = std::bit_cast<float>(bits);
    }
    return p;
}

data::NativeVec4 output_point(float x, float y, float z = 0.0f) {
    return {data::native_word(x), data::native_word(y), data::native_word(z), data::NATIVE_ONE};
}

// Each of the two voices gives a request of kind 7, the queued code one of kind 2 and each cue one
// of kind 1. A nonzero combat state drops the voices, and a cue of kind 2 ends the cue list
// without a request of its own.
TEST(FieldFrameOutput, FlushesVoicesThenSystemEffectsThenCuesUpToTheFirstEnd) {
    struct Case {
        const char* name;
        std::uint32_t combat_state;
        std::vector<std::uint8_t> cue_kinds;
        std::vector<std::int32_t> kinds;  // of the requests made, in order
    };
    const Case cases[] = {
        {"out of combat", 0, {0, 1, 0}, {7, 7, 2, 1, 1, 1}},
        {"voices dropped in combat", 1, {0}, {2, 1}},
        {"leaving combat drops them too", 2, {}, {2}},
        {"the third cue ends the list", 0, {0, 0, 2, 0, 0}, {7, 7, 2, 1, 1}},
        {"an end first", 0, {2, 0}, {7, 7, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldScene scene;
        scene.combat_state = c.combat_state;
        scene.food_voices = {3, 9};
        scene.code_queue = {44};
        // The first flag byte is the cue's kind, and the second must come out as the request's
        // flag2, which is checked below with the value 5.
        for (const std::uint8_t kind : c.cue_kinds)
            scene.actors.cue_list.push_back({.code = 100u + kind, .position = {1, 2, 3, 1}, .flags = {kind, 5}});
        flush_field_sounds(scene, {}, {});
        std::vector<std::int32_t> kinds;
        for (const SoundRequest& q : scene.sound_requests) kinds.push_back(q.kind);
        EXPECT_EQ(kinds, c.kinds);
        // The queues are emptied even when their entries made no request, as with voices in combat
        // or cues behind the end. Otherwise these would sound in a later flush.
        EXPECT_TRUE(scene.food_voices.empty());
        EXPECT_TRUE(scene.code_queue.empty());
        EXPECT_TRUE(scene.actors.cue_list.empty());
        for (const SoundRequest& q : scene.sound_requests) {
            // The field is compared after a cast to signed, because the negative level -100 is
            // carried in it as a bit pattern.
            if (q.kind == 7) EXPECT_EQ(static_cast<std::int32_t>(q.a), -100);
            if (q.kind == 2) EXPECT_EQ(q.a, 44u);
            if (q.kind == 1) EXPECT_EQ(q.flag2, 5);
        }
    }
}

// The cue's x is moved by whole turns of the ring to lie near the reference point. Seen from 100,
// the cue at 47900 is heard at -100, a shift of 48000. Seen from 47000 it is 900 away and stays.
// The y and z values are never moved here.
TEST(FieldFrameOutput, ACueIsHeardNextToItsReferencePointOnTheFieldRing) {
    struct Case {
        const char* name;
        bool surface;
        std::uint8_t relative;
        std::array<float, 3> heard;
    };
    // The cue stands at x 47,900; now the character is at 100, before the events it was at 47,000.
    const Case cases[] = {
        {"relative to now", true, 1, {-100.0f, 500.0f, 30.0f}},
        {"relative to before the events", true, 0, {47900.0f, 500.0f, 30.0f}},
        {"off the ring as it stands", false, 1, {47900.0f, 500.0f, 30.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldScene scene;
        scene.actors.cue_list.push_back(
            {.code = 7, .position = {47900.0f, 500.0f, 30.0f, 1.0f}, .flags = {0, 0}, .relative = c.relative});
        const FieldListener listener{.eye = output_point(1, 2, 3), .target = output_point(4, 5), .mode = 1};
        // Both reference points are passed in every case; the cue's relative value picks between
        // them, 1 for the current one and 0 for the one before the events.
        flush_field_sounds(scene, listener,
                           {.surface = c.surface, .current = output_point(100, 400), .before_events = output_point(47000, 400)});
        ASSERT_EQ(scene.sound_requests.size(), 1u);
        EXPECT_EQ(scene.sound_requests[0].effect, 7);
        EXPECT_EQ(emitter_point(scene.sound_requests[0]), c.heard);
        EXPECT_EQ(scene.sound_requests[0].emitter_data[3], 1u);  // the listener's mode word
    }
}

TEST(FieldFrameOutput, RenderDistanceLevelsComeFromTheOptionBytes) {
    // The top byte is the first level and the byte below it the second; the lower 16 bits are
    // ignored. 0x02FF1234 gives 2 and 255, so the levels are not clamped at this stage.
    struct Case {
        std::uint32_t option_bytes;
        RenderDistanceLevels levels;
    };
    const Case cases[] = {{0x04040000u, {4, 4}}, {0x01030000u, {1, 3}}, {0x00000000u, {0, 0}}, {0x02FF1234u, {2, 255}}};
    for (const Case& c : cases) EXPECT_EQ(render_distance_levels(c.option_bytes), c.levels) << c.option_bytes;

    struct Cull {
        std::uint8_t level;
        std::optional<float> distance;
        bool at_9000;
        bool at_1999;
    };
    // Levels 0 to 3 give (level + 1) * 2000, and from 4 upward there is no limit. The probe at
    // 1999 is just inside the shortest limit, and the one at 9000 is beyond the longest, 8000.
    const Cull culls[] = {{0, 2000.0f, false, true}, {1, 4000.0f, false, true}, {2, 6000.0f, false, true},
                          {3, 8000.0f, false, true}, {4, std::nullopt, true, true}, {9, std::nullopt, true, true}};
    for (const Cull& c : culls) {
        SCOPED_TRACE(static_cast<int>(c.level));
        EXPECT_EQ(render_cull_distance(c.level), c.distance);
        EXPECT_EQ(within_render_distance(render_cull_distance(c.level), output_point(0, 0), output_point(9000, 0)), c.at_9000);
        EXPECT_EQ(within_render_distance(render_cull_distance(c.level), output_point(0, 0), output_point(1999, 0)), c.at_1999);
    }
}

TEST(FieldFrameOutput, TheBuilderStartsWithTheConsolesScreenAndDepthRange) {
    FieldScene scene;
    const FieldFrameView view = field_frame_view(scene);
    // The light of kind 2 comes first on purpose: the direction must be taken from the one of kind
    // 1 behind it. It is passed on as given, without being normalised, with a fourth value of 0.
    const std::vector<world::LightEntry> lights{{.direction = {0, 1, 0}, .kind = 2}, {.direction = {0.5f, 0, -0.5f}, .kind = 1}};
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        desktop::Layers layers;
        start_field_layers(layers, view.camera, lights, wide);
        // Stops the test before the optional is dereferenced on the next line.
        ASSERT_TRUE(layers.shadow_view.has_value());
        const desktop::ShadowView& s = *layers.shadow_view;
        // A wide screen adds 512 / 6, about 85.3, on both the left and the right. The window grows
        // from 512 to about 682.7, which is 4/3 of it, while its height of 448 and the offset stay
        // the same.
        const float widen = wide ? 512.0f / 6.0f : 0.0f;
        EXPECT_EQ(s.window, (std::array<float, 4>{1792.0f - widen, 1824.0f, 2304.0f + widen, 2272.0f}));
        EXPECT_EQ(s.offset, (std::array<float, 2>{1792.0f, 1824.0f}));
        EXPECT_EQ(s.near, 8.0f);
        EXPECT_EQ(s.second_view_value, 1048576.0f);
        EXPECT_EQ(s.view_projection, world::frame_pixel_view(view.camera.world_to_screen));
        EXPECT_EQ(layers.extrusion, 1000.0f);
        EXPECT_EQ(layers.shadow_weight, 128);
        EXPECT_EQ(layers.light, (std::array<float, 4>{0.5f, 0.0f, -0.5f, 0.0f}));
    }
    // Without lights the direction falls back to straight down the z axis.
    EXPECT_EQ(field_light_direction({}), (std::array<float, 4>{0.0f, 0.0f, -1.0f, 0.0f}));
}

TEST(FieldFrameOutput, EnemyLabelsAreTheNearestTwelveInAStableOrder) {
    FieldScene scene;
    scene.motion.position = output_point(0, 0);
    scene.actors.enemy_rows.assign(1, FieldEnemyRow{.presented = true});
    scene.actors.enemy_names.assign(1, "Slime");
    // Ids 1..14 at distances 1400, 1300, ..., with ids 7 and 8 tied; one dead enemy without a label.
    const float distances[] = {1400, 1300, 1200, 1100, 1000, 900, 500, 500, 800, 700, 600, 400, 300, 200};
    // Fourteen living enemies compete for twelve labels, so the two farthest, ids 1 at 1400 and 2
    // at 1300, are left out. Ids 7 and 8 are both at 500 and must keep their order in the list.
    for (std::uint64_t id = 1; id <= 14; ++id) {
        FieldEnemy enemy;
        enemy.update.id = id;
        // The position is set both in the update and on the enemy itself, so the two agree
        // whichever is read.
        enemy.update.position = {distances[id - 1], 0, 0, 1};
        enemy.position = {distances[id - 1], 0, 0};
        scene.actors.enemies.push_back(std::move(enemy));
    }
    FieldEnemy gone;
    gone.update.id = 99;
    gone.update.alive = 0;
    scene.actors.enemies.push_back(std::move(gone));
    std::vector<EnemyLabelEntry> labels;
    collect_nearest_enemy_labels(scene, labels);
    std::vector<std::uint64_t> ids;
    for (const auto& l : labels) ids.push_back(l.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{14, 13, 12, 7, 8, 11, 10, 9, 6, 5, 4, 3}));

    // They replace the player UI's enemy label list.
    auto ui = std::make_unique<FieldPlayerUi>(fieldui::FieldUi{}, nullptr);
    // The reference is taken before ownership moves to the scene. Moving the unique_ptr does not
    // move the object, so it stays valid as long as the scene keeps this UI.
    FieldPlayerUi& player_ui = *ui;
    scene.ui = std::move(ui);
    const std::unique_ptr<FieldFrameHooks> hooks = field_frame_hooks();
    hooks->show_enemy_labels(scene, labels);
    // The second call passes the first two labels. Ending with two entries, and not fourteen,
    // shows that a call replaces the list.
    hooks->show_enemy_labels(scene, std::span(labels).first(2));
    ASSERT_EQ(player_ui.enemy_labels().size(), 2u);
    EXPECT_EQ(player_ui.enemy_labels()[1].id, 13u);
    EXPECT_EQ(player_ui.enemy_labels()[1].label.name, "Slime");
}

// Answers the one query the target label needs with a state the test can read; everything else
// keeps the base class's behaviour.
class OutputUi final : public support::RefusingFieldUi {
public:
    fieldui::FieldUi* field_ui_state() override { return &state; }
    fieldui::FieldUi state;
};

TEST(FieldFrameOutput, TheTargetLabelFillsTheUisTargetSlot) {
    FieldScene scene;
    auto owned = std::make_unique<OutputUi>();
    OutputUi& ui = *owned;
    scene.ui = std::move(owned);
    // This byte must reach the marker as its timer, and it does so for both labels below, whatever
    // their kind.
    scene.tail_bytes[TAIL_TARGET_BLINK] = 9;
    FieldTargetLabel label{.kind = TARGET_KIND_OBJECT, .text = "Risky Treasure", .anchor = {true, 300, 146},
                           .not_enemy = 1};
    show_field_target_label(scene, label, true);
    ASSERT_TRUE(ui.state.target.has_value());
    EXPECT_EQ(*ui.state.target, (fieldui::TargetMarker{.name = "Risky Treasure", .visible = 1, .x = 300, .y = 146,
                                                         .friendly_kind = 1, .object = 1, .timer = 9}));
    EXPECT_EQ(ui.state.target_expanded, 1);
    // The previous target's label, off screen: kept, not expanded.
    // An enemy's carries its status bytes, hit points and element for the HUD label.
    label = {.kind = TARGET_KIND_ENEMY, .text = "Enemy 3", .info = {1, 2, 0, 0, 0, 0, 0, 0x80}, .vitality = 40,
             .vitality_word = 90, .has_element = 1, .element = 4};
    // The eight status bytes are packed lowest first: 1, 2 and a final 0x80 become
    // 0x8000000000000201. The label has no anchor, so the marker is not visible and its x and y
    // keep their defaults.
    show_field_target_label(scene, label, false);
    EXPECT_EQ(*ui.state.target, (fieldui::TargetMarker{.name = "Enemy 3", .timer = 9,
                                                         .status_cells = 0x8000000000000201ull, .hp = 40, .hp_max = 90,
                                                         .class_icon = 1, .class_index = 4}));
    EXPECT_EQ(ui.state.target_expanded, 0);
    // An empty label clears the slot, so the last target does not linger in the UI.
    show_field_target_label(scene, std::nullopt, false);
    EXPECT_FALSE(ui.state.target.has_value());
}

TEST(FieldFrameOutput, TheMinimapBelongsToTheArea) {
    EXPECT_EQ(field_minimap_kind(AREA_SURFACE, true), FieldMinimapKind::Surface);
    EXPECT_EQ(field_minimap_kind(AREA_DUNGEON_ROOM, false), FieldMinimapKind::Room);
    EXPECT_EQ(field_minimap_kind(AREA_DOZE_RIVERO, false), FieldMinimapKind::None);
    EXPECT_EQ(portal_minimap_cell({1250.0f, -1250.0f, 0, 1}), (std::array<std::int32_t, 2>{2, -2}));
    // A cell beyond the range of a 32-bit integer is held at its limits, since converting such a
    // float directly would be undefined behaviour.
    EXPECT_EQ(portal_minimap_cell({3.0e12f, -3.0e12f, 0, 1}),
              (std::array<std::int32_t, 2>{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}));
}

TEST(FieldFrameOutputDeathTest, AMinimapOutsideItsSceneStops) {
    // The threadsafe style runs the test program afresh for each death check instead of continuing
    // in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument has to fit the area: true for the surface and false for a dungeon room.
    // A mismatch ends the process with this message.
    EXPECT_DEATH(field_minimap_kind(AREA_SURFACE, false), "map must belong to the prepared scene");
    EXPECT_DEATH(field_minimap_kind(AREA_DUNGEON_ROOM, true), "map must belong to the prepared scene");
}

// Leaving runs from 0 to black and entering from black to 0, each at the counter's position. The
// position is capped at 10, so a counter of 12 gives 10.
TEST(FieldFrameOutput, TheFadeFollowsTheScenePhase) {
    struct Case {
        std::uint32_t phase;
        std::uint32_t counter;
        std::optional<FieldFade> fade;
    };
    const Case cases[] = {
        {SCENE_SETTLED, 4, std::nullopt},
        {SCENE_LEAVING, 4, FieldFade{0, FIELD_BLACK, 4}},
        {SCENE_LEAVING, 12, FieldFade{0, FIELD_BLACK, 10}},
        {SCENE_LEFT, 0, FieldFade{FIELD_BLACK, FIELD_BLACK, 10}},  // held black whatever the counter
        {SCENE_LEFT, 3, FieldFade{FIELD_BLACK, FIELD_BLACK, 10}},
        {SCENE_ENTERING, 7, FieldFade{FIELD_BLACK, 0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.counter);
        EXPECT_EQ(field_fade(c.phase, c.counter), c.fade);
        desktop::Layers layers;
        push_field_fade(layers, c.phase, c.counter);
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        // A fade adds exactly one command, and a settled scene adds none, so nothing is drawn over
        // it.
        EXPECT_EQ(list.cmds.size(), c.fade ? 1u : 0u);
    }
}

TEST(FieldFrameOutput, TheBackgroundColourIsTheAreas) {
    FieldScene scene;
    draw::DrawList list;
    // The dungeon room comes last because it alone needs a room, which is created in its turn; the
    // other two are asked while the scene has none.
    for (const auto& [kind, colour] : {std::pair{AREA_SURFACE, 0u}, std::pair{AREA_DOZE_RIVERO, 0x1E1E1Eu},
                                       std::pair{AREA_DUNGEON_ROOM, 0x302010u}}) {
        SCOPED_TRACE(kind);
        scene.area_kind = kind;
        if (kind == AREA_DUNGEON_ROOM) {
            scene.room = std::make_unique<ActiveRoom>();
            scene.room->scene.lighting = world::RoomLighting{};
            // The first fog colour goes into the low byte: 0x10, 0x20 and 0x30 become 0x302010,
            // and the clear colour below splits them back in that order.
            scene.room->scene.lighting->fog.colours = {0x10, 0x20, 0x30, 0x10, 0x20, 0x30};
        }
        EXPECT_EQ(field_background_colour(scene), colour);
        // The same list is used for all three areas, so each call must overwrite the colour before
        // it.
        set_clear_colour(list, field_background_colour(scene));
        EXPECT_EQ(list.clear_colour, (std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(colour),
                                                                  static_cast<std::uint8_t>(colour >> 8),
                                                                  static_cast<std::uint8_t>(colour >> 16)}));
    }
}

TEST(FieldFrameOutput, DefeatOverlaysShowInTheirWindows) {
    struct Case {
        std::uint32_t tag;
        std::uint32_t steps;
        bool shown;
    };
    // The values sit on both edges of the window: with tag 1 the overlay shows from step 75 to
    // step 201 inclusive. Tag 0 is not shown even at 100, in the middle of it.
    for (const Case& c : {Case{1, 74, false}, Case{1, 75, true}, Case{1, 201, true}, Case{1, 202, false},
                          Case{0, 100, false}})
        EXPECT_EQ(defeat_overlay_shown(c.tag, c.steps), c.shown) << c.tag << " " << c.steps;
    // The exit overlay takes no tag and starts one step later than 90.
    EXPECT_FALSE(defeat_exit_overlay_shown(90));
    EXPECT_TRUE(defeat_exit_overlay_shown(91));
}

}  // namespace
}  // namespace ostwend::client
