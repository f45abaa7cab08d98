/*
 * Steps a symbol body through its states and draws its halo sprites. SymstepScene keeps the body,
 * view, actor points, particle state and serial counter together, so what one step changes carries
 * into the next. The stepping tests check phase, counter, flags, cues and random draws after
 * step_symbol_body. The drawing tests fill the halo's draw entries by hand, pass them to
 * draw_symbol_sprites and compare the sorted layer entries with quads worked out one sprite at a
 * time.
 */
#include "client/effects/actors/symbol_step.hpp"

#include "client/effects/combat/spell_sprite.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/host_single.hpp"
#include "data/view/sprite_billboard.hpp"
#include "desktop/layers.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace ostwend::client {
namespace {

using support::f;

// A body at the origin seen by a camera 500 units away looking at it, with one actor beside it.
struct SymstepScene {
    SymbolBody body;
    data::ViewFrame view{.space = {.kind = data::COORDINATE_PLAIN},
                         .eye = {f(0), f(-500), f(0), f(1)},
                         .look_at = {f(0), f(0), f(0), f(1)}};
    std::vector<data::NativeVec4> points{{f(100), f(0), f(0), f(1)}};
    ParticleFx fx = support::every_sprite_particle_fx();
    // The next serial to hand out: the first active step gives 7 to the body and leaves 8 here.
    std::uint64_t serials = 7;

    SymstepScene() {
        body.row.position = {f(0), f(0), f(0), f(1)};
        body.halo.base = {f(0), f(0), f(160), f(1)};
    }
    std::vector<FieldSoundCue> step() { return step_symbol_body(body, view, points, fx, serials); }
};

// The effect scene's sprite with its camera, view and facing factor, for the tests of sprite runs.
struct SymstepSprites {
    std::shared_ptr<const EffSprite> shared;
    data::CameraRotation camera = support::effect_scene_camera();
    data::NativeMat4 view = support::effect_scene_view();
    // Built from camera, so it must stay declared after it: default member initialisers run in
    // declaration order. The sprite tests also unpack these fields by position, so reordering them
    // would swap names there.
    data::NativeMat4 facing = data::sprite_facing_factor(camera);

    explicit SymstepSprites(const EffSprite& sprite) : shared(std::make_shared<const EffSprite>(sprite)) {}
    /// A visible body in plain space that draws the sprite, with no entries yet.
    SymbolBody body() const {
        SymbolBody made;
        made.sprite = shared;
        made.visible = 1;
        made.space = {.kind = data::COORDINATE_PLAIN};
        return made;
    }
};

std::size_t symstep_running_slots(const SymbolBody& body) {
    return static_cast<std::size_t>(std::ranges::count_if(body.halo.slots.slots, [](const auto& s) { return s.state != 0; }));
}

std::size_t symstep_direct_particles(const ParticleFx& fx) {
    // A record that is not free is a particle in use. Emitters are counted apart through
    // world.instances and take no record when they start: the consumed activation case expects 2
    // emitters and 0 particles.
    return data::PARTICLE_POOL_SIZE - fx.world.free_records;
}

TEST(SymbolStep, StateMachineByConsumedStateAndCounter) {
    // Idle bodies go by the parity of the counter. One that is not consumed starts a halo slot
    // when the counter is odd before the step, such as 1. A consumed one makes a particle when the
    // counter is even after the step, so 1 becomes 2 and sparks, while 2 becomes 3 and stays dark.
    // Activation ignores parity: at 0, 28 and 29 alike, a body that is not consumed starts one
    // slot and one particle.
    const struct {
        const char* name;
        bool consumed;
        std::uint32_t state, counter;
        std::uint32_t next_state, next_counter;
        bool active, finished;
        std::size_t cues, slots, emitters, particles;
    } cases[] = {
        // Not consumed and spent: no jitter, no activity; only the halo fades.
        {"spent", false, 2, 5, 2, 5, false, false, 0, 0, 0, 0},
        {"consumed and spent finishes", true, 2, 5, 2, 5, true, true, 0, 0, 0, 0},
        {"idle odd starts a slot", false, 0, 1, 0, 2, true, false, 0, 1, 0, 0},
        {"idle even starts none", false, 0, 2, 0, 3, true, false, 0, 0, 0, 0},
        {"consumed idle sparks on even", true, 0, 1, 0, 2, true, false, 0, 0, 0, 1},
        {"consumed idle odd stays dark", true, 0, 2, 0, 3, true, false, 0, 0, 0, 0},
        {"activation starts", false, 1, 0, 1, 1, true, false, 1, 1, 2, 1},
        {"consumed activation starts", true, 1, 0, 1, 1, true, false, 1, 0, 2, 0},
        {"activating", false, 1, 28, 1, 29, true, false, 0, 1, 0, 1},
        {"last activating step", false, 1, 29, 2, 30, false, false, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SymstepScene s;
        // Consumed here means a body whose no_assets is set, as the loader does for plain rows.
        s.body.no_assets = c.consumed ? 1 : 0;
        s.body.phase = c.state;
        s.body.counter = c.counter;
        const data::Mt19937 before = s.fx.random;
        const auto cues = s.step();
        EXPECT_EQ(s.body.phase, c.next_state);
        EXPECT_EQ(s.body.counter, c.next_counter);
        EXPECT_EQ(s.body.flags[SYMBOL_ACTIVE] != 0, c.active);
        EXPECT_EQ(s.body.flags[SYMBOL_FINISHED] != 0, c.finished);
        EXPECT_EQ(cues.size(), c.cues);
        EXPECT_EQ(symstep_running_slots(s.body), c.slots);
        EXPECT_EQ(s.fx.world.instances.size(), c.emitters);
        EXPECT_EQ(symstep_direct_particles(s.fx), c.particles);
        // The serial is held only while the body is active and unfinished, so the consumed body
        // that finishes is active in this step yet holds none.
        EXPECT_EQ(s.body.serial_assigned, c.active && !c.finished);
        // The jitter draw is the first of the step, taken whenever the body runs.
        const bool ran = c.consumed || c.state != 2;
        // Only a spent body that is not consumed may leave the stream as it was.
        EXPECT_EQ(s.fx.random == before, !ran);
        if (c.cues == 1) {
            EXPECT_EQ(cues[0], (FieldSoundCue{.sound = 35, .position = s.body.row.position}));
            EXPECT_EQ(s.fx.world.instances[0].definition.particle(), 123u);
            EXPECT_EQ(s.fx.world.instances[1].definition.particle(), 124u);
        }
        // The flag reads 0 only when a body that is not consumed starts its activation; in the
        // other nine cases it reads 1.
        EXPECT_EQ(s.body.flags[SYMBOL_EVENT_FLAG], c.cues == 1 && !c.consumed ? 0 : 1);
    }
}

TEST(SymbolStep, SizeJitterNarrowsTheScaledDrawTowardZero) {
    for (const std::uint32_t seed : {1u, 2u, 3u, 4352u, 99u}) {
        SCOPED_TRACE(seed);
        SymstepScene s;
        s.fx.random = data::mt19937_seed(seed);
        // The draw comes from a copy, so the scene's own stream still yields the same first value
        // inside the step.
        data::Mt19937 copy = s.fx.random;
        const auto r = static_cast<std::int32_t>(data::mt19937_next_u32(copy));
        const double exact = static_cast<double>(r) * 0.2 / 2147483648.0;
        float x = static_cast<float>(exact);
        // The cast rounds to the nearest float, which may lie further from zero than the exact
        // value. A draw of 2^30 gives 0.1, whose nearest float is about 0.1000000015, so it steps
        // back to about 0.0999999940. Without this the expected scale could differ in its last
        // bit.
        if (std::fabs(static_cast<double>(x)) > std::fabs(exact)) x = std::nextafter(x, 0.0f);
        s.step();
        EXPECT_EQ(s.body.halo_scale, data::native_plus(data::NATIVE_ONE, data::native_word(x)));
        EXPECT_GT(data::host_single(s.body.halo_scale), 0.8f);
        EXPECT_LT(data::host_single(s.body.halo_scale), 1.2f);
    }
}

TEST(SymbolStep, AnActivationRunsThirtyStepsWithOneCueAndOneSerial) {
    SymstepScene s;
    s.body.phase = SYMBOL_STATE_ACTIVATING;
    std::size_t cues = 0;
    std::size_t steps = 0;
    // The counter starts at 0 and the state is left when it reaches 30, so 29 steps end still
    // activating and the thirtieth ends spent.
    while (s.body.phase == SYMBOL_STATE_ACTIVATING) {
        cues += s.step().size();
        ++steps;
        if (s.body.phase == SYMBOL_STATE_ACTIVATING) {
            ASSERT_TRUE(s.body.serial_assigned);
            EXPECT_EQ(s.body.serial, 7u);
            const auto light = symbol_body_light(s.body);
            ASSERT_TRUE(light);
            EXPECT_EQ(light->id, 7u);
            EXPECT_EQ(light->position, s.body.halo.base);
            EXPECT_EQ(light->intensity, s.body.halo_scale);
            EXPECT_EQ(light->kind, 4);
        }
    }
    EXPECT_EQ(steps, 30u);
    EXPECT_EQ(cues, 1u);
    // One serial covers the whole activation: it is taken in the first step and kept, so the
    // source moves from 7 to 8 just once.
    EXPECT_EQ(s.serials, 8u);
    EXPECT_FALSE(s.body.serial_assigned);
    EXPECT_FALSE(symbol_body_light(s.body));
    // Spent, not consumed: it stays inert apart from its fading halo.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(s.step().empty());
    EXPECT_EQ(s.serials, 8u);
    EXPECT_EQ(s.body.counter, 30u);
}

TEST(SymbolStep, FarOrOutOfViewBodiesKeepTheirHaloStillButRunTheirStates) {
    // The limit of 7000 is inclusive and is measured from the body to the actor point, not to the
    // camera, which stays 500 away. The last case keeps the actor near and turns the view instead:
    // looking from y -500 towards -1000 puts the body at 0 behind the eye.
    const struct {
        const char* name;
        data::NativeVec4 actor;
        data::NativeVec4 look_at;
        bool visible;
    } cases[] = {
        {"near and in view", {f(6999), f(0), f(0), f(1)}, {f(0), f(0), f(0), f(1)}, true},
        {"at the draw distance", {f(7000), f(0), f(0), f(1)}, {f(0), f(0), f(0), f(1)}, true},
        {"beyond it", {f(7001), f(0), f(0), f(1)}, {f(0), f(0), f(0), f(1)}, false},
        {"looking away", {f(100), f(0), f(0), f(1)}, {f(0), f(-1000), f(0), f(1)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SymstepScene s;
        s.points = {c.actor};
        s.view.look_at = c.look_at;
        // The counter runs 1, 2, 3: the second step meets an even 2 and starts nothing, so exactly
        // one slot is left to look at.
        s.body.counter = 1;
        s.step();  // starts one slot (odd counter)
        s.step();
        EXPECT_EQ(s.body.visible != 0, c.visible);
        EXPECT_EQ(s.body.counter, 3u);
        ASSERT_EQ(symstep_running_slots(s.body), 1u);
        EXPECT_EQ(s.body.halo.slots.entries.size(), c.visible ? 1u : 0u);
        // The slot is started even when the body is not visible, but its frame stays 0 because the
        // halo is not advanced.
        EXPECT_EQ(s.body.halo.slots.slots[0].frame != 0, c.visible);
    }
}

TEST(SymbolStep, AFinishedBodyDoesNothing) {
    SymstepScene s;
    s.body.flags[SYMBOL_FINISHED] = 1;
    // Two blank entries act as a marker: the halo has no running slot, so a step that rebuilt the
    // list would leave it empty.
    s.body.halo.slots.entries.resize(2);
    const data::Mt19937 before = s.fx.random;
    EXPECT_TRUE(s.step().empty());
    EXPECT_EQ(s.body.halo.slots.entries.size(), 2u);
    EXPECT_TRUE(s.fx.random == before);
    EXPECT_EQ(s.body.visible, 1);
}

TEST(SymbolStep, SpritesTakeTheirEntryColourAndMoveNextToTheRingReference) {
    auto sprite = load_eff_resource(support::effect_scene_index(), "EFF_x008");
    ASSERT_TRUE(sprite) << sprite.error();
    const struct {
        const char* name;
        data::CoordinateSpace space;
    } cases[] = {
        {"plain", {.kind = data::COORDINATE_PLAIN}},
        {"ring across the seam", {.kind = data::COORDINATE_FIELD_RING, .origin = {f(5), f(0), f(0), f(1)}}},
    };
    std::vector<std::vector<draw::Vertex>> drawn;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SymbolBody body;
        body.sprite = std::make_shared<const EffSprite>(*sprite);
        body.visible = 1;
        body.space = c.space;
        // The ring is 48000 round, so 47995 and -5 are the same place, and the ring's origin x of
        // 5 lies just across the seam.
        const float x = c.space.kind == data::COORDINATE_PLAIN ? -5.0f : 47995.0f;
        body.halo.slots.entries.push_back({.base = {f(x), f(30), f(0), f(1)}, .scale = {f(1), f(1)},
                                           .colour = 0x40302010u, .frame = 1});
        desktop::Layers layers;
        draw_symbol_sprites(body, layers, support::effect_scene_camera(), support::effect_scene_view());
        const desktop::Layer* layer = layers.layers.find(body.sprite->layer);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->sorted.size(), 1u);
        const auto& prim = std::get<draw::Prim>(layer->sorted[0].entry.cmd);
        std::vector<draw::Vertex> vertices(prim.vertices.begin(), prim.vertices.end());
        // Colour bytes go out lowest first: 0x40302010 gives 0x10, 0x20, 0x30, 0x40.
        for (const draw::Vertex& v : vertices) EXPECT_EQ(v.rgba, (std::array<std::uint8_t, 4>{0x10, 0x20, 0x30, 0x40}));
        drawn.push_back(vertices);
        // The entry is kept and only the flag is cleared, so an empty layer set shows that the
        // flag alone stops the drawing.
        body.visible = 0;
        desktop::Layers hidden;
        draw_symbol_sprites(body, hidden, support::effect_scene_camera(), support::effect_scene_view());
        EXPECT_EQ(hidden.layers.size(), 0u);
    }
    // 47995 on the ring next to 5 is -5, the plain entry's own place.
    EXPECT_EQ(drawn[0], drawn[1]);
}

TEST(SymbolStep, ARunOfSpritesDrawsWhatEachSpriteDrawnAloneDraws) {
    auto sprite = load_eff_resource(support::effect_scene_index(), "EFF_x008");
    ASSERT_TRUE(sprite) << sprite.error();
    const SymstepSprites sprites(*sprite);
    const auto& [shared, camera, view, facing] = sprites;
    std::mt19937 engine{40961};
    const std::uint32_t edges[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x7F800000u,
                                   0xFF800000u, 0x7F7FFFFFu, 0x5F000000u, 0xDF000000u, 0x3F800000u, 0x34000000u};
    // About one value in 16 is a raw edge word. The rest take the top 24 bits of a draw, which a
    // float holds exactly, and scale them by 2^-24 to spread evenly from lo towards hi.
    const auto value = [&](float lo, float hi) {
        if (engine() % 16 == 0) return data::NativeFloat{edges[engine() % std::size(edges)]};
        return f(lo + (hi - lo) * static_cast<float>(engine() >> 8) * 0x1p-24f);
    };
    const auto bits_equal = [](const draw::Prim& a, const draw::Prim& b) {
        if (a.vertices.size() != b.vertices.size() || !(a.state == b.state) || a.kind != b.kind) return false;
        for (std::size_t i = 0; i < a.vertices.size(); ++i) {
            const draw::Vertex& u = a.vertices[i];
            const draw::Vertex& v = b.vertices[i];
            // Comparing words keeps 0 and -0 apart and accepts two equal NaN words, where a float
            // comparison would do the opposite.
            const auto same = [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); };
            if (!same(u.x, v.x) || !same(u.y, v.y) || u.z != v.z || !same(u.u, v.u) || !same(u.v, v.v) || u.rgba != v.rgba)
                return false;
        }
        return true;
    };
    // Runs shorter and longer than one pass, with sprites behind the camera and edge words that refuse a quad.
    std::size_t refused = 0;
    // A run takes up to 16 sprites, so the counts lie on both sides of that limit: 17 leaves one
    // over, and 97 makes six full runs and one more.
    for (const std::size_t count : {1u, 15u, 16u, 17u, 40u, 97u}) {
        SCOPED_TRACE(count);
        SymbolBody body = sprites.body();
        for (std::size_t i = 0; i < count; ++i)
            body.halo.slots.entries.push_back({.base = {value(-3000, 3000), value(-3000, 3000), value(-500, 500), f(1)},
                                               .scale = {value(0, 4), value(0, 4)},
                                               .colour = static_cast<std::uint32_t>(engine()),
                                               .frame = static_cast<std::uint16_t>(engine() % 8)});
        desktop::Layers layers;
        draw_symbol_sprites(body, layers, camera, view);
        const desktop::Layer* layer = layers.layers.find(shared->layer);
        // Only sprites that draw move this index on, so a refused one must leave no gap and the
        // layer must keep the order of the entries.
        std::size_t drawn = 0;
        for (const data::EffectDrawEntry& entry : body.halo.slots.entries) {
            const auto alone = facing_sprite_quad(*shared, facing, view, {entry.base[0], entry.base[1], entry.base[2]},
                                                  entry.frame, data::NATIVE_ONE, {entry.scale[0], entry.scale[1]},
                                                  data::NATIVE_ZERO);
            if (!alone) {
                ++refused;
                continue;
            }
            draw::Prim expected;
            fill_facing_sprite_prim(*shared, *alone, nullptr, expected);
            for (draw::Vertex& v : expected.vertices)
                v.rgba = {static_cast<std::uint8_t>(entry.colour), static_cast<std::uint8_t>(entry.colour >> 8),
                          static_cast<std::uint8_t>(entry.colour >> 16), static_cast<std::uint8_t>(entry.colour >> 24)};
            ASSERT_NE(layer, nullptr);
            ASSERT_LT(drawn, layer->sorted.size());
            const desktop::SortedEntry& placed = layer->sorted[drawn++];
            EXPECT_EQ(placed.key.bits, alone->quad.depth_ratio.bits);
            EXPECT_TRUE(bits_equal(std::get<draw::Prim>(placed.entry.cmd), expected)) << "sprite " << drawn - 1;
        }
        // The loop would not notice extra sprites after the last match, so the totals are compared
        // as well.
        EXPECT_EQ(layer == nullptr ? 0u : layer->sorted.size(), drawn);
        EXPECT_GT(drawn, 0u);
    }
    EXPECT_GT(refused, 0u);
}

TEST(SymbolStep, SpritesThatAllFailToProjectMakeNoLayer) {
    auto sprite = load_eff_resource(support::effect_scene_index(), "EFF_x008");
    ASSERT_TRUE(sprite) << sprite.error();
    const SymstepSprites sprites(*sprite);
    const auto& [shared, camera, view, facing] = sprites;
    // Places behind the camera and saturated words, kept only where the sprite alone draws nothing.
    std::mt19937 engine{7717};
    const std::uint32_t edges[] = {0x7F800000u, 0xFF800000u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x5F000000u, 0xDF000000u};
    SymbolBody body = sprites.body();
    // Up to 4000 tries gather 40 entries; a try that would draw something is thrown away.
    for (int round = 0; round < 4000 && body.halo.slots.entries.size() < 40; ++round) {
        const auto word = [&] {
            return engine() % 4 == 0 ? data::NativeFloat{edges[engine() % std::size(edges)]}
                                     : f(-3000.0f + 6000.0f * static_cast<float>(engine() >> 8) * 0x1p-24f);
        };
        const data::EffectDrawEntry entry{.base = {word(), word(), word(), f(1)}, .scale = {f(1), f(1)},
                                          .colour = static_cast<std::uint32_t>(engine()),
                                          .frame = static_cast<std::uint16_t>(engine() % 8)};
        if (!facing_sprite_quad(*shared, facing, view, {entry.base[0], entry.base[1], entry.base[2]}, entry.frame,
                                data::NATIVE_ONE, {entry.scale[0], entry.scale[1]}, data::NATIVE_ZERO))
            body.halo.slots.entries.push_back(entry);
    }
    ASSERT_GE(body.halo.slots.entries.size(), 17u);  // more than one run
    desktop::Layers layers;
    draw_symbol_sprites(body, layers, camera, view);
    // A layer must not be made before some sprite is known to draw, or an empty one would be left
    // here.
    EXPECT_EQ(layers.layers.size(), 0u);
}

}  // namespace
}  // namespace ostwend::client
