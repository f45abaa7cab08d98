/*
 * Checks trails from their definitions to the draw commands they end in. build_trail_set binds
 * each definition to a dummy and a bone of the model tables, step_trail_set lays segments and
 * starts flashes from an action and its events, and draw_trail_set projects the chain and the
 * flash quads into a sorted layer. The step tests share a rig whose set, pose and id counter
 * persist between steps, so earlier steps decide what later ones see. The draw tests skip the
 * stepping and lay a two-segment chain by hand, under a view chosen so that the expected numbers
 * can be worked out on paper.
 */
#include "client/effects/trails/trail_fx.hpp"

#include "desktop/layers.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeMat4;
using data::NativeVec4;
using support::f;

// Names 0 "ROOT", 1 "EXT_hand" (a bone), 2 "DMY_tip" (at 0, 0, 50), 3 "DMY_turn" (rotated), 4 "DMY_flat" (flagged
// rotated with zero angles), 5 "ABC_hand" and 6 "EXT_foot" (bones), 7 "EXT_handle" (a longer bone).
world::FoeModelTables trail_test_model() {
    world::FoeModelTables m;
    // A name's position here is its index, which keys the dummies and bones below. A name may have
    // no dummy entry, as EXT_hand does, and the builder then treats the dummy as missing.
    m.names = {"ROOT", "EXT_hand", "DMY_tip", "DMY_turn", "DMY_flat", "ABC_hand", "EXT_foot", "EXT_handle"};
    m.dummies[2] = {.translation = {f(0.0f), f(0.0f), f(50.0f)}};
    m.dummies[3] = {.flags = world::FOE_DUMMY_ROTATED, .rotation = {f(0.0f), f(0.25f), f(0.0f)}};
    m.dummies[4] = {.flags = world::FOE_DUMMY_ROTATED, .translation = {f(1.0f), f(2.0f), f(3.0f)}};
    // Maps a name index to the key an "EXT_" name binds to, so EXT_hand gives 101. A name found
    // through bone_list binds to its plain index instead, so ABC_hand gives 5.
    m.bones = {{1, 101}, {5, 105}, {6, 106}, {7, 107}};
    // Deliberately not in index order and without 7, so a position in this list cannot be mistaken
    // for a name index.
    m.bone_list = {6, 1, 5};
    return m;
}

// The defaults describe a trail that builds; tests change one field to reach a particular failure.
FoeTrailDefinition trail_test_definition(std::string dmy = "DMY_tip", std::string bone = "EXT_hand") {
    FoeTrailDefinition d;
    d.dmy_name = std::move(dmy);
    d.bone_name = std::move(bone);
    d.weapon_id = 0x2A;
    d.trail.point_count = 2;
    d.trail.points = {NativeVec4{f(0.0f), f(0.0f), f(0.0f), f(1.0f)}, NativeVec4{f(0.0f), f(0.0f), f(10.0f), f(1.0f)}};
    d.trail.life = 8;
    // The shift binds tighter than the ors, so 0x3F sets six action bits from the first one up.
    // They enable kinds 0 to 5, which is why kind 6 lays nothing in the step test.
    d.flags = TRAIL_DRAW_QUADS | TRAIL_EVENT_FLASH | 0x3Fu << TRAIL_ACTION_FIRST_BIT;
    d.flash_parameter = f(1.0f);
    return d;
}

TEST(TrailBuild, DummiesAndBonesBindByTheirRules) {
    const world::FoeModelTables model = trail_test_model();
    struct Case {
        std::string dmy, bone;
        bool anchored;
        std::optional<std::uint32_t> key;
    };
    // An empty dummy name is allowed and leaves the tip without an attachment. DMY_flat is
    // accepted although it is flagged as rotated, because its angles are zero. ROOT is a name but
    // not in the bone list, so it binds nothing, and an unbound bone is not an error.
    const Case cases[] = {
        {"DMY_tip", "EXT_hand", true, 101},   // tails "_hand" of equal length: 1 and 5, the lowest index wins
        {"", "ZZZ_hand", false, std::nullopt},  // not "EXT_": exact names of the bone list only
        {"DMY_flat", "ABC_hand", true, 5},     // the bone list's name index is the key
        {"", "EXT_foot", false, 106},
        {"", "EXT_", false, std::nullopt},  // tail "_": no bone name of four bytes
        {"", "ROOT", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const FoeTrailDefinition d = trail_test_definition(c.dmy, c.bone);
        // Each set is built from a single definition viewed in place, so d has to live until the
        // call returns.
        auto set = build_trail_set(std::span{&d, 1}, model);
        ASSERT_TRUE(set) << set.error();
        const TrailEffect& t = set->trails.at(0);
        EXPECT_EQ(t.tip.kind == data::TRAIL_OFFSET_ATTACHMENT, c.anchored) << c.dmy;
        EXPECT_EQ(t.bone_bound != 0, c.key.has_value()) << c.bone;
        if (c.key) EXPECT_EQ(t.bone, *c.key) << c.bone;
        EXPECT_FALSE(t.flash.active);
        EXPECT_EQ(t.flash.position, (NativeVec4{f(0.0f), f(0.0f), f(0.0f), f(1.0f)}));
        EXPECT_FALSE(set->visible);
        EXPECT_EQ(set->action_present, 0u);
    }
    const FoeTrailDefinition tip = trail_test_definition();
    // The tip offset is the dummy's translation with w set to 1, so it transforms as a point.
    EXPECT_EQ(build_trail_set(std::span{&tip, 1}, model)->trails[0].tip.offset,
              (NativeVec4{f(0.0f), f(0.0f), f(50.0f), f(1.0f)}));
}

TEST(TrailBuild, TheFirstBadDefinitionEndsTheBuild) {
    const world::FoeModelTables model = trail_test_model();
    FoeTrailDefinition wide = trail_test_definition();
    wide.trail.point_count = 5;
    FoeTrailDefinition none = trail_test_definition();
    none.trail.point_count = 0;
    struct Case {
        std::vector<FoeTrailDefinition> definitions;
        std::string error;
    };
    // In the first case a good definition comes before the bad one, and the whole build still
    // fails. DMY_turn is refused for its non-zero angle, unlike DMY_flat. The weapon id 0x2A is
    // printed as eight hex digits.
    const Case cases[] = {
        {{trail_test_definition(), trail_test_definition("DMY_gone")}, "Lathrim weapon 0000002a: missing DMY DMY_gone"},
        {{trail_test_definition("EXT_hand")}, "Lathrim weapon 0000002a: missing DMY EXT_hand"},  // a name, no dummy
        {{trail_test_definition("DMY_turn")}, "Lathrim weapon 0000002a: unrecovered rotated DMY"},
        {{wide}, "Lathrim weapon 0000002a: points per segment 5 outside 1..4"},
        {{none}, "Lathrim weapon 0000002a: points per segment 0 outside 1..4"},
    };
    for (const Case& c : cases) {
        auto set = build_trail_set(c.definitions, model);
        ASSERT_FALSE(set) << c.error;
        EXPECT_EQ(set.error(), c.error);
    }
}

// A 1:1 view: world (x, y) lands at GS (x + 0x8000, y + 0x8000), depth z + 100.
NativeMat4 trail_test_view() {
    NativeMat4 m = data::native_identity_matrix();
    // Row 3 is the translation: 32768 is 0x8000, and w stays 1, so the divide changes nothing.
    // World z 0 therefore has depth 100.
    m[3] = {f(32768.0f), f(32768.0f), f(100.0f), f(1.0f)};
    return m;
}

// Two equal definitions give two trails, so a test can see which of them an event picks. The
// constructor builds the set from definitions and model, which are declared before it.
struct TrailStepRig {
    world::FoeModelTables model = trail_test_model();
    std::vector<FoeTrailDefinition> definitions{trail_test_definition(), trail_test_definition()};
    TrailSet set;
    world::FoePoseMap pose;
    std::uint64_t counter = 40;
    TrailStepRig() {
        auto built = build_trail_set(definitions, model);
        // GoogleTest's fatal assertions cannot be used in a constructor, so a failed build is
        // recorded here and the set stays empty.
        if (!built) ADD_FAILURE() << built.error();
        else set = std::move(*built);
    }
    // Passes no ring and a zero vector; counter is handed on so that ids taken by flashes show up
    // in the rig.
    void step(const TrailAction& action, std::vector<TrailEvent> events = {}, bool visible = true) {
        step_trail_set(set, TrailRing{.flags = TRAIL_RING_NONE}, pose, action, events,
                       {f(0.0f), f(0.0f), f(0.0f), f(0.0f)}, visible, counter);
    }
    // Follows the chain from the head, so it counts the segments still linked, not the size of the
    // storage.
    std::size_t live(std::size_t trail) const {
        return collect_trail_chain(set.trails[trail].state.head, set.trails[trail].state).size();
    }
};

TEST(TrailStep, EnabledActionsLayTheRibbonAndANewSwingRestartsIt) {
    TrailStepRig rig;
    // 101 is the key EXT_hand was bound to by the build. Row 3 of the pose is the bone's position,
    // x = 5 here.
    rig.pose[101] = data::native_identity_matrix();
    rig.pose[101][3] = {f(5.0f), f(0.0f), f(0.0f), f(1.0f)};
    const TrailAction swing{.present = 1, .progress = 256, .kind = 0, .flags = 1u << 5 | 1u << 6};
    rig.step(swing);
    rig.step({.present = 1, .progress = 512, .kind = 0, .flags = swing.flags});
    EXPECT_EQ(rig.live(0), 2u);
    // The bone moves the dummy's point: the head lies at the bone's x, 50 up.
    const data::TrailSegment& head = rig.set.trails[0].state.segments[*rig.set.trails[0].state.head];
    // The definition's first point is at z 0, the dummy adds 50 and the bone adds x 5.
    EXPECT_EQ(head.points[0], (NativeVec4{f(5.0f), f(0.0f), f(50.0f), f(1.0f)}));
    EXPECT_EQ(rig.set.action_progress, 512u);
    EXPECT_TRUE(rig.set.visible);

    // A dropping progress restarts the ribbon; so does a progress of 0 and a new kind.
    for (const TrailAction restart : {TrailAction{.present = 1, .progress = 100, .kind = 0, .flags = swing.flags},
                                      TrailAction{.present = 1, .progress = 0, .kind = 0, .flags = swing.flags},
                                      TrailAction{.present = 1, .progress = 100, .kind = 1, .flags = swing.flags}}) {
        // Drives the progress up to 4000 first, so that the following 100 or 0 is a drop.
        rig.step({.present = 1, .progress = 4000, .kind = restart.kind, .flags = swing.flags});
        rig.step(restart);
        // One segment means the old chain is gone and the restarting step has laid its own first
        // segment.
        EXPECT_EQ(rig.live(0), 1u) << restart.progress << " " << int{restart.kind};
    }

    // An action kind of 6 lays nothing; no action lays nothing either.
    const std::size_t before = rig.live(0);
    // The count stays as the last restart left it: neither step adds a segment, and two steps are
    // too few for the old one to expire.
    rig.step({.present = 1, .progress = 4100, .kind = 6, .flags = swing.flags});
    rig.step({});
    EXPECT_EQ(rig.live(0), before);
    EXPECT_EQ(rig.set.action_present, 0u);
}

TEST(TrailStep, EventsPickTheirTrailFlashModeAndLife) {
    struct Case {
        std::uint8_t kind;
        std::vector<TrailEvent> events;
        std::array<bool, 2> flashed;
        std::uint8_t mode;
        std::int16_t life;
    };
    // Event numbers 0 and 1 both pick the first trail, and 9 is held to the last of the two. A
    // thrust flashes both trails under kinds 2 and 3 but none under kind 5. In the last case the
    // first trail gets the swing's flash and then the thrust's, whose mode 1 and life 80 remain.
    const Case cases[] = {
        {0, {{TRAIL_SWING_EVENT, 0}}, {true, false}, 0, 20},
        {1, {{TRAIL_SWING_EVENT, 1}}, {true, false}, 0, 20},
        {4, {{TRAIL_SWING_EVENT, 9}}, {false, true}, 0, 20},  // above the count: the last trail
        {5, {{TRAIL_THRUST_EVENT, 1}}, {false, false}, 0, 0},
        {2, {{TRAIL_THRUST_EVENT, 0}}, {true, true}, 1, 80},
        {3, {{TRAIL_SWING_EVENT, 1}, {TRAIL_THRUST_EVENT, 7}}, {true, true}, 1, 80},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, as a flash outlasts the step that starts it.
        TrailStepRig rig;
        rig.step({.present = 1, .progress = 10, .kind = c.kind, .flags = 1u << 3}, c.events);
        for (std::size_t i = 0; i < 2; ++i) {
            const TrailEffect& t = rig.set.trails[i];
            SCOPED_TRACE(testing::Message() << int{c.kind} << " trail " << i);
            EXPECT_EQ(t.flash.active, c.flashed[i]);
            // A trail that did not flash has nothing more to compare, so the mode and life in the
            // kind 5 row are not read.
            if (!c.flashed[i]) continue;
            EXPECT_EQ(t.flash_mode, c.mode);
            EXPECT_EQ(t.flash.duration, c.life);
            EXPECT_EQ(t.flash.colour_index, 3u);  // the segment mode: bit 3 of the action's flags
            EXPECT_TRUE(t.flash_quads.has_value());
            ASSERT_TRUE(t.flash_id.has_value());
        }
    }
    // Ids are handed out in trail order and kept while the flash lasts.
    TrailStepRig rig;
    rig.step({.present = 1, .progress = 10, .kind = 2}, {{TRAIL_THRUST_EVENT, 0}});
    EXPECT_EQ(rig.set.trails[0].flash_id, 40u);
    EXPECT_EQ(rig.set.trails[1].flash_id, 41u);
    rig.step({.present = 1, .progress = 11, .kind = 2});
    EXPECT_EQ(rig.set.trails[0].flash_id, 40u);
    // Two flashes took 40 and 41. The second step has no events and takes no new id, so the
    // counter still stands at 42.
    EXPECT_EQ(rig.counter, 42u);
}

// A trail whose chain is laid by hand: segments 0 (head) and 1, two points each.
TrailEffect trail_test_chain(std::uint32_t flags, std::array<NativeVec4, 2> newer, std::array<NativeVec4, 2> older) {
    TrailEffect t;
    t.flags = flags;
    t.state.definition.point_count = 2;
    // The segments link by index: the head 0 points back to 1 through prev, and 1 points forward
    // through next. Segment 2 is in the storage but not in the chain.
    t.state.segments.resize(3);
    t.state.head = 0;
    t.state.segments[0] = {.prev = 1, .points = {newer[0], newer[1]}, .colours = {0x80102030u, 0x40405060u}, .life = 3};
    t.state.segments[1] = {.next = 0, .points = {older[0], older[1]}, .colours = {0x20708090u, 0x10A0B0C0u}, .life = 2};
    return t;
}

NativeVec4 trail_test_point(float x, float y, float z = 0.0f) { return {f(x), f(y), f(z), f(1.0f)}; }

TEST(TrailDraw, RibbonQuadsRunABCBCDWithTheirSegmentsColours) {
    TrailSet set{.trails = {trail_test_chain(TRAIL_DRAW_QUADS | TRAIL_DRAW_POINTS,
                                             {trail_test_point(0, 0), trail_test_point(0, 16, 4)},
                                             {trail_test_point(32, 0), trail_test_point(32, 16, 4)})},
                 .visible = true};
    desktop::Layers layers;
    draw_trail_set(set, layers, trail_test_view());
    desktop::Layer* layer = layers.layers.find(TRAIL_LAYER);
    ASSERT_NE(layer, nullptr);
    // One entry for the points and one for the quads, in that order, since both draw flags are
    // set.
    ASSERT_EQ(layer->sorted.size(), 2u);
    // Depths 100, 104, 100, 104 over two pairs: the key is 408 / 4.
    EXPECT_EQ(layer->sorted[0].key, f(102.0f));
    const draw::Prim& points = std::get<draw::Prim>(layer->sorted[0].entry.cmd);
    EXPECT_EQ(points.kind, draw::PrimKind::Lines);
    ASSERT_EQ(points.vertices.size(), 2u);
    // The points take the older segment's first colour, 0x20708090, read from the low byte up. Its
    // alpha 0x20 is 32, and 32 × 1.1 = 35.2 is cut to 35, or 0x23.
    EXPECT_EQ(points.vertices[0].rgba, (std::array<std::uint8_t, 4>{0x90, 0x80, 0x70, 0x23}));  // 0x20 × 1.1
    const draw::Prim& quads = std::get<draw::Prim>(layer->sorted[1].entry.cmd);
    EXPECT_EQ(quads.kind, draw::PrimKind::Triangles);
    ASSERT_EQ(quads.vertices.size(), 6u);
    // A and B of the chain's earlier segment (the head), C and D of the later one; 16 GS units are one pixel.
    const std::array<std::pair<float, float>, 6> xy{{{256, 224}, {256, 225}, {258, 224}, {256, 225}, {258, 224},
                                                     {258, 225}}};
    // The origin lands at pixel (256, 224). World x 32 is 32 / 16 = 2 pixels further right, giving
    // 258, and y 16 is one pixel down, giving 225.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(quads.vertices[i].x, xy[i].first) << i;
        EXPECT_FLOAT_EQ(quads.vertices[i].y, xy[i].second) << i;
    }
    // Colour words hold red in the lowest byte and alpha in the highest, so 0x80102030 becomes 30,
    // 20, 10, 80. The last vertex is D, the older segment's second point.
    EXPECT_EQ(quads.vertices[0].rgba, (std::array<std::uint8_t, 4>{0x30, 0x20, 0x10, 0x80}));
    EXPECT_EQ(quads.vertices[5].rgba, (std::array<std::uint8_t, 4>{0xC0, 0xB0, 0xA0, 0x10}));
    EXPECT_EQ(quads.vertices[0].z, 100u);
    // The ribbon is tested against the depth buffer but does not write to it.
    EXPECT_EQ(quads.state.depth, (draw::Depth{.write = false, .test = 3}));
    EXPECT_EQ(quads.state.alpha_test, (draw::AlphaTest{.fail = 3, .method = 0, .reference = 0}));
    EXPECT_EQ(quads.state.blend, draw::Blend::ALPHA);
}

TEST(TrailDraw, OffScreenPairsAreSkippedButCountTheirDepths) {
    // 6000 / 16 is 375 pixels, so these x values land at 256 + 375 = 631 and 256 - 375 = -119, off
    // either side of the screen.
    TrailSet set{.trails = {trail_test_chain(TRAIL_DRAW_QUADS, {trail_test_point(6000, 0), trail_test_point(-6000, 0, 8)},
                                             {trail_test_point(7000, 0), trail_test_point(7000, 0, 8)})},
                 .visible = true};
    desktop::Layers layers;
    draw_trail_set(set, layers, trail_test_view());
    // The layer is created by the first command put into it, so a missing layer proves that
    // nothing was drawn.
    EXPECT_EQ(layers.layers.find(TRAIL_LAYER), nullptr);

    // The hidden set and the one-segment chain draw no ribbon, but their flash quads.
    for (const bool visible : {false, true}) {
        TrailEffect t = trail_test_chain(TRAIL_DRAW_QUADS, {trail_test_point(0, 0), trail_test_point(0, 16)},
                                         {trail_test_point(8, 0), trail_test_point(8, 16)});
        // The hidden set keeps both segments, while the visible one is cut to its head. Each pass
        // thus has a single reason for drawing no ribbon.
        if (visible) t.state.segments[0].prev.reset();
        data::TrailBlade blade;
        blade.corners = {trail_test_point(-9000, 0), trail_test_point(9000, 0), trail_test_point(0, 0),
                         trail_test_point(9000, 9000)};
        t.flash_quads = data::TrailBlades{};
        (*t.flash_quads).fill(blade);
        TrailSet one{.trails = {t}, .visible = visible};
        desktop::Layers drawn;
        draw_trail_set(one, drawn, trail_test_view());
        desktop::Layer* layer = drawn.layers.find(TRAIL_LAYER);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->sorted.size(), 1u) << visible;
        // All blades go into one command: 48 vertices at six a quad are eight blades.
        EXPECT_EQ(std::get<draw::Prim>(layer->sorted[0].entry.cmd).vertices.size(), 48u);
        EXPECT_EQ(layer->sorted[0].key, f(100.0f));
    }
}

TEST(TrailDraw, FlashQuadsNeedCornersTwoOrThreeOnScreen) {
    struct Case {
        std::array<NativeVec4, 4> corners;
        bool drawn;
    };
    // Corners count from 0. The first quad is drawn because corner 2 is on screen, though the
    // other three are not. In the next two, corners 0 and 1 are on screen but 2 and 3 lie outside
    // in x or in y. In the last, corner 2 has depth -200 + 100 = -100, which drops the quad
    // although corner 3 is on screen.
    const Case cases[] = {
        {{trail_test_point(-9000, 0), trail_test_point(9000, 0), trail_test_point(0, 0), trail_test_point(9000, 0)},
         true},
        {{trail_test_point(0, 0), trail_test_point(0, 0), trail_test_point(6000, 0), trail_test_point(-6000, 0)},
         false},
        {{trail_test_point(0, 0), trail_test_point(0, 0), trail_test_point(0, 5000), trail_test_point(0, -5000)},
         false},
        {{trail_test_point(0, 0), trail_test_point(0, 0), trail_test_point(0, 0, -200), trail_test_point(0, 0)},
         false},
    };
    for (const Case& c : cases) {
        desktop::Layers layers;
        const data::TrailBlade quad{.corners = c.corners};
        emit_projected_quads(layers, trail_test_view(), std::span{&quad, 1});
        EXPECT_EQ(layers.layers.find(TRAIL_LAYER) != nullptr, c.drawn);
    }
}

TEST(TrailDraw, ProjectionSaturatesAndDepthsAddAsUnsigned) {
    NativeMat4 flat = trail_test_view();
    // With this entry at 0 the transformed w is 0 for every point. The coordinates before the
    // divide are 32769, 32769 and 100, all positive, so all three end at the largest signed
    // integer.
    flat[3][3] = f(0.0f);
    const TrailScreenPoint p = project_to_screen_ints(flat, trail_test_point(1, 1));
    EXPECT_EQ(p, (TrailScreenPoint{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}));

    // A corner at depth −1 reads as 2^32 − 1: the sum saturates.
    desktop::Layers layers;
    // Only corner 0 has the negative depth, -101 + 100 = -1, and the quad is still drawn because
    // corners 2 and 3 are on screen.
    const data::TrailBlade quad{.corners = {trail_test_point(0, 0, -101), trail_test_point(0, 0), trail_test_point(0, 0),
                                            trail_test_point(0, 0)}};
    emit_projected_quads(layers, trail_test_view(), std::span{&quad, 1});
    desktop::Layer* layer = layers.layers.find(TRAIL_LAYER);
    ASSERT_NE(layer, nullptr);
    // Added as signed values the depths would give 299 and a key of 74.75. Read as unsigned the
    // sum passes 0x7FFFFFFF, is held there, and is then divided by the four corners.
    EXPECT_EQ(layer->sorted[0].key, data::native_div(data::native_i32_to_f32(0x7FFFFFFF), f(4.0f)));
}

}  // namespace
}  // namespace ostwend::client
