/*
 * Checks the field's magic circle from loading its assets to the primitives it puts on the desktop
 * layers. Synthetic archives feed the loader and the drawing tests, while the update tests use a
 * bare scene that holds a single clip. An update decides from the wrapped distance to the camera
 * whether the circle is dropped, hidden or shown, and drives the particles through a rules object.
 * Presenting then reads the visible flag and the particle slots and returns the fade it drew with.
 * This state stays in MagicCircle between calls, so the order of updates within a test matters.
 */
#include "world/field/magic_circle.hpp"

#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"

#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/error_text.hpp"
#include "support/layer_draws.hpp"
#include "support/magic_circle_scene.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"
#include "support/wbx_fixture.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

using support::f;

using support::magic_circle_scene;
using support::MagicCircleSceneOptions;

// Loads the scene once whole, then with one part removed or misdirected at a time, so that an
// error text can be tied to a single cause.
TEST(MagicCircle, AssetsReadThePatternAndSeedTheGenerator) {
    const auto archive = support::scanned_archive("magic-circle", {{"xmagcir", magic_circle_scene()}});
    ASSERT_TRUE(archive);
    const auto assets = load_magic_circle_assets(*archive);
    ASSERT_TRUE(assets) << assets.error().text();
    EXPECT_EQ(assets->start_value, 2u);
    const ParticlePattern& p = assets->pattern;
    EXPECT_EQ(p.sprites, (std::vector<PatternSprite>{{128, 256, 200}, {384, 0, 100}}));
    EXPECT_EQ(p.texture_object, 9u);
    // Four different values make a swapped order visible. The quad test below depends on it: 1 and
    // 3 stretch a particle towards +x and -x, 2 and 4 towards +y and -y.
    EXPECT_EQ(p.size_factors, (std::array<data::NativeFloat, 4>{f(1.0f), f(2.0f), f(3.0f), f(4.0f)}));
    EXPECT_EQ(p.offsets, (std::array<std::uint16_t, 2>{64, 32}));
    EXPECT_TRUE(p.additive);                                  // 13 has bit 3
    EXPECT_EQ(p.blend, (draw::Blend{0, 1, 2, 1, 128}));      // and selects blend 5
    EXPECT_EQ(assets->generator.words[0], 4586u);
    // MT19937 keeps 624 words of state, so a generator at this index has no words left to hand out
    // and refills the state before its first number.
    EXPECT_EQ(assets->generator.index, 624u);
    EXPECT_EQ(assets->generator, data::mt19937_seed(4352));
    ASSERT_FALSE(assets->model.palette_bindings.empty());

    // Options a row does not name keep their defaults, which gives the complete scene of the first
    // half apart from the one change.
    const struct {
        const char* name;
        MagicCircleSceneOptions options;
        std::string expected;
    } failures[] = {
        {"no pattern record", {.pattern = false}, "not found: EFF_xmagpat1"},
        {"no pattern texture", {.texture_object = 3}, "not found: EFF_xmagpat1's texture"},
        {"no palette", {.palette = false}, "not found: CLT_x031c2"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        const auto broken = support::scanned_archive("magic-circle-broken", {{"xmagcir", magic_circle_scene(c.options)}});
        ASSERT_TRUE(broken);
        const std::string text = support::error_text(load_magic_circle_assets(*broken));
        // Only a substring is required, so the loader may add context around the text without
        // breaking the test.
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
}

// The record's fixed part is complete but its sprite table is absent, so the first sprite read
// starts exactly at the end of the member. That is why the expected offset equals the member size.
TEST(MagicCircle, PatternReadsPastTheDataNameTheirOffset) {
    support::WbxBuilder b;
    b.object("ROOT").object("EFF_xmagpat1");
    support::LeWriter w;
    // The leading 1 is the object number of EFF_xmagpat1, since ROOT was added first and took 0.
    w.u32(1).u32(0).u16(0).u16(0).u16(0).u16(3);  // three sprites promised, none written
    for (int i = 0; i < 4; ++i) w.u32(0);
    w.u16(0).u16(0);
    b.record(data::WBX_KIND_0E00, w.take());
    data::SceneResource scene;
    scene.index = support::parsed_index(b);
    const std::uint64_t end = scene.index.member().size();
    EXPECT_EQ(support::error_text(read_particle_pattern(scene, "EFF_xmagpat1")),
              fmt::format("format: EFF_xmagpat1 read at 0x{:x} runs past the WBX data", end));
    // 0 and 8 differ only in bit 3, so equal results show that this bit, which marks a pattern as
    // additive, has no part in choosing the blend. In the same way 13 selects blend 5.
    for (const draw::Blend& blend : {pattern_blend(0), pattern_blend(8)}) EXPECT_EQ(blend, (draw::Blend{0, 1, 0, 1, 0}));
    EXPECT_EQ(pattern_blend(7), (draw::Blend{2, 0, 2, 1, 128}));
    EXPECT_EQ(pattern_blend(4), (draw::Blend{1, 2, 0, 0, 0}));
}

// The eye sits at the origin and looks along +x. For a point on that axis the distance to the eye
// is therefore simply x, which keeps the numbers in the tests readable.
CameraSetup magic_circle_setup() {
    return {.eye = {f(0.0f), f(0.0f), f(0.0f), f(1.0f)}, .target = {f(1000.0f), f(0.0f), f(0.0f), f(1.0f)}};
}

// Covers the two visibility rules that depend on the camera setup, the angle off the view
// direction and the distance from the eye, and then which setup a camera mode selects.
TEST(MagicCircle, ViewConeAndFade) {
    const CameraSetup setup = magic_circle_setup();
    // Angles are in units of 0x8000 to the half turn. 0x2FC0 is about 67.1 degrees and 0x3040
    // about 67.9, so the rows pin the edge of the cone between the two on both sides. 0x8000 lies
    // straight behind the eye.
    const struct {
        std::int32_t units;
        bool seen;
    } cone[] = {{0, true}, {0x2FC0, true}, {-0x2FC0, true}, {0x3040, false}, {-0x3040, false}, {0x8000, false}};
    for (const auto& c : cone) {
        const float a = static_cast<float>(c.units) * 3.14159265f / 32768.0f;
        const data::NativeVec4 point{f(2000.0f * std::cos(a)), f(2000.0f * std::sin(a)), f(0.0f), f(1.0f)};
        EXPECT_EQ(magic_circle_in_view(point, setup), c.seen) << c.units;
    }
    // The fade falls linearly from 1 at 7000 to 0 at 7600 and is clamped outside that span. At
    // 7211.1 it is (7600 - 7211.1) / 600 = 0.648.
    const struct {
        float x, z;
        float fade;
    } fades[] = {{100.0f, 0.0f, 1.0f}, {7000.0f, 0.0f, 1.0f}, {7300.0f, 0.0f, 0.5f}, {7600.0f, 0.0f, 0.0f},
                 {9000.0f, 0.0f, 0.0f}, {6000.0f, 4000.0f, 0.6481624f}};  // three dimensions: 7211.1 away
    for (const auto& c : fades) {
        const float got = std::bit_cast<float>(magic_circle_fade({f(c.x), f(0.0f), f(c.z), f(1.0f)}, setup).bits);
        EXPECT_NEAR(got, c.fade, 2e-3f) << c.x;
    }
    // The setups differ in their field of view, which identifies the one returned: 0 for the
    // first, 1 for the second and 2 for the third.
    const CameraRecord record{.setups = {setup, CameraSetup{.fov = f(1.0f)}, CameraSetup{.fov = f(2.0f)}}, .mode = 2};
    EXPECT_EQ(magic_circle_camera(record).fov, f(2.0f));
    // Modes are not plain indices: 2 gives the third setup but 3 gives the second, and the
    // out-of-range 7 falls back to the first.
    EXPECT_EQ(magic_circle_camera(CameraRecord{record.setups, 3}).fov, f(1.0f));
    EXPECT_EQ(magic_circle_camera(CameraRecord{record.setups, 7}).fov, f(0.0f));
}

// Stands in for the real particle rules and logs the calls as text, so that a test can compare
// both their order and their arguments in one go.
class RecordingParticleRules final : public PortalParticleRules {
public:
    std::vector<std::string> calls;
    void reset(MagicCircle&, std::uint16_t start) override { calls.push_back(fmt::format("reset {}", start)); }
    void emit(MagicCircle& circle, std::uint32_t mode, std::int32_t count, const data::NativeVec4&) override {
        calls.push_back(fmt::format("emit {} {}", mode, count));
        // Leaves one occupied slot behind, which gives a later cull something to clear.
        circle.particles.slots[0].kind = 1;
    }
    // The log keeps only whether a camera came along, because that is how the update tells the
    // rules to wrap positions around it.
    void update(MagicCircle&, const std::optional<data::NativeVec4>& camera, data::Mt19937&,
                const ParticlePattern&) override {
        calls.push_back(camera ? "update wrapped" : "update plain");
    }
};

// Assets whose scene holds one clip of three frames.
MagicCircleAssets magic_circle_clip_assets(std::uint16_t start_value) {
    // The other asset fields keep their defaults, so these assets suit updating but carry no model
    // or pattern to draw.
    data::SceneResource scene;
    scene.clips.resize(1);
    scene.clips[0].frame_count = 3;
    return {.scene = std::make_shared<const data::SceneResource>(scene), .start_value = start_value};
}

// Runs one circle through near, far and middle distances in turn. Later expectations rest on what
// earlier calls left behind, namely the time of 512 and the particle count of 3, so the calls
// can't be reordered.
TEST(MagicCircle, UpdatesCullResetAndAdvanceTheClip) {
    MagicCircleAssets assets = magic_circle_clip_assets(9);
    RecordingParticleRules rules;
    MagicCircle circle;
    circle.particle_mode = 2;
    const data::NativeVec4 camera{f(100.0f), f(100.0f), f(0.0f), f(1.0f)};
    const data::NativeVec4 near{f(47900.0f), f(100.0f), f(0.0f), f(1.0f)};  // 200 across the seam
    // 19900 from the camera directly and 28100 the other way round the 48000-wide world, so it is
    // past the cull distance by either route.
    const data::NativeVec4 far{f(20000.0f), f(100.0f), f(0.0f), f(1.0f)};

    std::vector<bool> ends;
    // The last argument is the cull flag and the one before it asks for plain offsets instead of
    // wrapped ones.
    for (int i = 0; i < 3; ++i) ends.push_back(update_magic_circle(circle, assets, rules, near, camera, false, true));
    EXPECT_EQ(ends, (std::vector<bool>{false, true, true}));  // a clip of three frames stops at frame 2
    // One step is 256, so frame 2 is 512. The third update leaves the time there instead of
    // running past the end.
    EXPECT_EQ(circle.time, 512u);
    // The reset comes once, on the update that turns an inactive circle active, and takes the
    // start value from the assets. In mode 2 the count goes up before it is passed to emit.
    EXPECT_EQ(rules.calls, (std::vector<std::string>{"reset 9", "emit 2 1", "update wrapped", "emit 2 2",
                                                     "update wrapped", "emit 2 3", "update wrapped"}));
    EXPECT_EQ(circle.visible, 1u);

    rules.calls.clear();
    // Culling returns before the rules are called, and it frees the slots itself.
    EXPECT_FALSE(update_magic_circle(circle, assets, rules, far, camera, false, true));
    EXPECT_EQ(circle.active, 0u);
    EXPECT_EQ(circle.visible, 0u);
    EXPECT_EQ(circle.particles.slots[0].kind, 0u);
    EXPECT_TRUE(rules.calls.empty());

    // Without the cull flag the circle stays visible far away; plain offsets pass no camera on.
    circle.particle_mode = 5;
    // The cull cleared the particles but left the time alone, hence true at once.
    EXPECT_TRUE(update_magic_circle(circle, assets, rules, far, camera, true, false));  // still at its end
    EXPECT_EQ(circle.visible, 1u);
    EXPECT_EQ(circle.particle_count, 3);  // mode 5 does not count
    // The reset appears again because the cull had made the circle inactive.
    EXPECT_EQ(rules.calls, (std::vector<std::string>{"reset 9", "emit 5 3", "update plain"}));

    // Between 7000 and 10000 with the cull flag: particles move, the clip does not.
    const std::uint32_t time = circle.time;
    const data::NativeVec4 middle{f(8100.0f), f(100.0f), f(0.0f), f(1.0f)};
    // The clip is already on its last frame, where an advance returns true as in the calls above.
    // False therefore shows that the clip was skipped.
    EXPECT_FALSE(update_magic_circle(circle, assets, rules, middle, camera, false, true));
    EXPECT_EQ(circle.visible, 0u);
    EXPECT_EQ(circle.active, 1u);
    EXPECT_EQ(circle.time, time);
}

// The returned fade and the model draw must go together: a value exactly when something was
// pushed.
TEST(MagicCircle, PresentDrawsTheModelInViewWithItsFade) {
    const auto archive = support::scanned_archive("magic-circle-present", {{"xmagcir", magic_circle_scene()}});
    ASSERT_TRUE(archive);
    auto assets = load_magic_circle_assets(*archive);
    ASSERT_TRUE(assets) << assets.error().text();
    MagicCircle circle;
    circle.visible = 1;
    const CameraRecord camera{.setups = {magic_circle_setup(), {}, {}}};
    const Matrix4 view = IDENTITY_MATRIX;
    // One row passes, and each of the others fails for its own reason: behind the eye, beyond the
    // 7600 where the fade reaches 0, and hidden by the update's flag although close and in view.
    const struct {
        float x, y;
        std::uint8_t visible;
        bool drawn;
    } cases[] = {{7300.0f, 0.0f, 1, true}, {-2000.0f, 0.0f, 1, false}, {7700.0f, 0.0f, 1, false}, {100.0f, 0.0f, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        desktop::Layers layers;
        circle.visible = c.visible;
        const auto fade = present_magic_circle(circle, *assets, layers, view, camera, {f(c.x), f(c.y), f(0.0f), f(1.0f)},
                                               {f(0.0f), f(0.0f), f(0.0f)}, LightRig{});
        EXPECT_EQ(fade.has_value(), c.drawn);
        EXPECT_EQ(support::finished_model_draws(layers).empty(), !c.drawn);
        if (fade) {
            EXPECT_NEAR(std::bit_cast<float>(fade->bits), 0.5f, 1e-3f);
        }
    }
}

// Uses the real rules instead of the recorder, so that spawning, stepping and clearing are seen
// through the slots themselves.
TEST(MagicCircle, FieldRulesResetSpawnAndStepTheParticles) {
    MagicCircleAssets assets = magic_circle_clip_assets(2);
    CirclePortalParticleRules rules;
    MagicCircle circle;
    circle.particle_mode = 1;  // (count >> 2) + 1 particles a step
    const data::NativeVec4 camera{f(100.0f), f(100.0f), f(0.0f), f(1.0f)};
    const data::NativeVec4 portal{f(47900.0f), f(100.0f), f(0.0f), f(1.0f)};
    // A slot is in use when its kind is not 0, so counting those gives the number of live
    // particles.
    const auto live = [&] {
        std::size_t n = 0;
        for (const PortalParticle& p : circle.particles.slots) n += p.kind != 0 ? 1 : 0;
        return n;
    };
    // The count shifted right by two is 0 for 1 to 3 and 1 for 4 and 5, so the updates add 1, 1,
    // 1, 2 and 2 particles.
    const std::size_t expected[] = {1, 2, 3, 5, 7};  // counts 1 to 5, none old enough to expire
    for (const std::size_t n : expected) {
        update_magic_circle(circle, assets, rules, portal, camera, false, true);
        EXPECT_EQ(live(), n);
    }
    // Taken from the start value 2 given to the assets.
    EXPECT_EQ(circle.particles.slots[0].pattern_count, 2u);
    // The first particle was stepped in all five updates, the one that spawned it included, and
    // its frame wraps at the pattern count.
    EXPECT_EQ(circle.particles.slots[0].pattern_frame, 5u % 2u);
    // Stepped around the camera: the first particle has left the far side of the seam.
    EXPECT_TRUE(data::native_less(circle.particles.slots[0].position[0], f(24000.0f)));
    EXPECT_FALSE(update_magic_circle(circle, assets, rules, {f(20000.0f), f(100.0f), f(0.0f), f(1.0f)}, camera,
                                     false, true));
    EXPECT_EQ(live(), 0u);
}

// The sorted particle quads of layer 20.
std::vector<draw::Prim> magic_circle_quads(desktop::Layers& layers) {
    std::vector<draw::Prim> out;
    // The layer may not exist when nothing was drawn at this depth, and that counts as no quads.
    const desktop::Layer* layer = layers.layers.find(20);
    if (layer == nullptr) return out;
    for (const desktop::SortedEntry& e : layer->sorted)
        if (const auto* prim = std::get_if<draw::Prim>(&e.entry.cmd)) out.push_back(*prim);
    return out;
}

// The circle stays at one visible spot, so the model is drawn in every case and only the particle
// decides whether a quad appears.
TEST(MagicCircle, PresentDrawsLiveParticlesAsCameraFacingQuads) {
    const auto archive = support::scanned_archive("magic-circle-quads", {{"xmagcir", magic_circle_scene()}});
    ASSERT_TRUE(archive);
    auto assets = load_magic_circle_assets(*archive);
    ASSERT_TRUE(assets) << assets.error().text();
    const CameraRecord camera{.setups = {magic_circle_setup(), {}, {}}};
    const data::NativeVec4 at{f(7300.0f), f(0.0f), f(0.0f), f(1.0f)};  // drawn with fade 0.5

    struct Case {
        const char* label;
        std::uint32_t kind;
        float z;
        float factor;
        std::uint16_t frame;
        bool drawn;
        bool tilted = false;  // y feeds w too
    };
    const Case cases[] = {
        {"live", 1, 19.0f, 1.0f, 0, true},
        {"free slot", 0, 19.0f, 1.0f, 0, false},
        {"no opacity", 2, 19.0f, 0.0f, 0, false},
        {"behind the eye", 3, -5.0f, 1.0f, 0, false},
        {"corner behind the eye", 3, 0.0f, 1.0f, 0, false, true},  // w = y + 1 is -9 at the corners y = -10
        {"past the sprite table", 4, 19.0f, 1.0f, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MagicCircle circle;
        circle.visible = 1;
        // A slot other than the first, with empty ones before it, shows that drawing does not stop
        // at a free slot.
        PortalParticle& p = circle.particles.slots[7];
        p.kind = c.kind;
        p.position = {f(7300.0f), f(10.0f), f(c.z), f(1.0f)};
        p.scale = {f(5.0f), f(5.0f)};
        p.colour = {90, 100, 110, 0};
        p.drawing_factor = f(c.factor);
        p.pattern_frame = c.frame;
        // w = z + 1, so that points below z = -1 lie behind the eye.
        Matrix4 view = IDENTITY_MATRIX;
        view[11] = 1.0f;
        // The centre, at y = 10 and z = 0, still has w = 11 here. The quad is dropped for its
        // corners alone.
        if (c.tilted) view[7] = 1.0f;
        desktop::Layers layers;
        ASSERT_TRUE(present_magic_circle(circle, *assets, layers, view, camera, at, {f(0.0f), f(0.0f), f(0.0f)},
                                         LightRig{}));
        const auto quads = magic_circle_quads(layers);
        ASSERT_EQ(quads.size(), c.drawn ? 1u : 0u);
        // Without a quad there is nothing to index below.
        if (!c.drawn) continue;
        const draw::Prim& q = quads[0];
        EXPECT_EQ(q.kind, draw::PrimKind::TriangleStrip);
        EXPECT_EQ(q.state.blend, assets->pattern.blend);
        EXPECT_EQ(q.state.texture, (std::optional<draw::TextureRef>{draw::DiscTexture{"xmagcir", 9, 10}}));
        ASSERT_EQ(q.vertices.size(), 4u);
        // Extents 5 x (3, 1) across and 5 x (4, 2) down about (7300, 10); w = 20 everywhere.
        const float w = 20.0f;
        // From the centre, x runs from 7300 - 15 to 7300 + 5 and y from 10 - 20 to 10 + 10, each
        // then divided by w.
        const std::array<std::array<float, 2>, 4> corners{{{7285.0f / w, -10.0f / w}, {7305.0f / w, -10.0f / w},
                                                           {7285.0f / w, 20.0f / w}, {7305.0f / w, 20.0f / w}}};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(q.vertices[i].x, corners[i][0]) << i;
            EXPECT_FLOAT_EQ(q.vertices[i].y, corners[i][1]) << i;
            EXPECT_EQ(q.vertices[i].z, 15u);  // 16 x 19 / 20
        }
        // A coordinate of 128 becomes 1.0, so the offsets 64 and 32 add 0.5 and 0.25 at the
        // opposite corner. The alpha is 100 >> 5 = 3.
        if (c.frame == 0) {
            // Sprite (128, 256) with the offsets (64, 32), alpha trunc(200 x 0.5) >> 5.
            EXPECT_EQ(q.vertices[0].u, 1.0f);
            EXPECT_EQ(q.vertices[0].v, 2.0f);
            EXPECT_EQ(q.vertices[3].u, 1.5f);
            EXPECT_EQ(q.vertices[3].v, 2.25f);
            EXPECT_EQ(q.vertices[0].rgba, (std::array<std::uint8_t, 4>{90, 100, 110, 3}));
        } else {
            // Frame 9 lies outside the table of two sprites. The quad is still drawn, with a
            // sprite of zeros: its corner starts at 0, the offset is still added and the alpha is
            // 0.
            EXPECT_EQ(q.vertices[0].u, 0.0f);
            EXPECT_EQ(q.vertices[3].u, 0.5f);
            EXPECT_EQ(q.vertices[0].rgba[3], 0u);
        }
    }
}

}  // namespace
}  // namespace ostwend::world
