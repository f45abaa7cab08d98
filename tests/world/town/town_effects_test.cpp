/*
 * Pins down the arithmetic behind the town's effects: folding positions on a plane that wraps
 * around, testing bearings against a view cone, moving smoke, placing lens flares and projecting
 * model vertices to screen coordinates. Smoke ties several of these together, since a particle
 * spawns around a reference point, drifts, and respawns or hides by its folded distance from that
 * point. Results are mostly compared exactly, and many cases sit right on a limit, because
 * truncation and strict comparison decide the outcome there. The last tests cover how projected
 * points reach draw commands that are already queued.
 */
#include "world/town/town_effects.hpp"

#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_index.hpp"
#include "desktop/layers.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace ostwend::world {
namespace {

using data::NativeFloat;
using data::NativeVec4;
using support::f;

// w defaults to 1, and some tests pass 0 on purpose to see whether a function keeps or replaces
// it.
NativeVec4 fx_point(float x, float y, float z = 0.0f, float w = 1.0f) { return {f(x), f(y), f(z), f(w)}; }

std::array<float, 4> fx_host(const NativeVec4& v) {
    return {data::host_single(v[0]), data::host_single(v[1]), data::host_single(v[2]), data::host_single(v[3])};
}

// The plane spans -24000 to 24000 and repeats every 48000, so 30000 becomes 30000 - 48000 =
// -18000. With a reference the difference is folded: -23000 - 23000 = -46000, plus 48000 gives
// 2000. Only one period is ever added or taken off, so 80000 ends at 32000, still outside; inputs
// have to be less than one period out.
TEST(TownWrap, FoldsEachAxisOnceOntoTheHalfPlane) {
    const struct {
        const char* name;
        std::array<float, 2> a;
        std::array<float, 2> r;
        std::array<float, 2> offset;
    } cases[] = {
        {"inside stays", {1000, -2000}, {0, 0}, {1000, -2000}},
        {"beyond the half plane", {30000, -30000}, {0, 0}, {-18000, 18000}},
        {"the bounds themselves stay", {24000, -24000}, {0, 0}, {24000, -24000}},
        {"just past the lower bound", {-24000.5f, 0}, {0, 0}, {23999.5f, 0}},
        {"against a reference", {-23000, 100}, {23000, 0}, {2000, 100}},
        {"folded only once", {80000, 0}, {0, 0}, {32000, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The inputs have w = 0 and a reference height of 9, yet 75 and 1 come out: height is
        // taken over without subtraction, and w is set to 1.
        const NativeVec4 offset = wrap_offset(fx_point(c.a[0], c.a[1], 75.0f, 0.0f), fx_point(c.r[0], c.r[1], 9.0f));
        EXPECT_EQ(fx_host(offset), (std::array<float, 4>{c.offset[0], c.offset[1], 75.0f, 1.0f}));
    }
    // wrap_position adds where wrap_offset subtracts: 20000 + 10000 = 30000 folds to -18000, and
    // -3000 - 22000 = -25000 folds to 23000.
    EXPECT_EQ(fx_host(wrap_position(fx_point(20000, -3000, 5.0f, 0.0f), fx_point(10000, -22000))),
              (std::array<float, 4>{-18000.0f, 23000.0f, 5.0f, 1.0f}));
}

TEST(TownBearing, HoldsInsideTheConeAcrossTheAngleWrap) {
    // The view looks along +x from the eye; bearings are 16-bit angles from the eye.
    const NativeVec4 eye = fx_point(-100, 0);
    const NativeVec4 target = fx_point(100, 0);
    const NativeVec4 origin = fx_point(0, 0);
    const struct {
        const char* name;
        NativeVec4 p;
        std::int16_t half_width;
        // True when the difference lies strictly between 0 and twice the half width. For 0x4000
        // that upper bound is 0x8000, which no longer fits a signed 16-bit value, so the
        // comparison has to be made in a wider type.
        bool in_view;
        // The point's bearing less the view's, plus the half width, kept in 16 bits. A quarter
        // turn left with 0x4000 gives 16383 + 16384 = 0x7FFF; a point behind with 0x3000 gives
        // 32767 + 12288 = 45055, which wraps to -0x5001.
        std::int16_t difference;
    } cases[] = {
        {"straight ahead", fx_point(2000, 0), 0x3000, true, 0x3000},
        // A quarter turn left truncates to 16383 units, a quarter turn right is exactly -16384.
        {"a quarter turn left inside a half turn", fx_point(-100, 1000), 0x4000, true, 0x7FFF},
        {"a quarter turn left on the cone's edge", fx_point(-100, 1000), 0x3FFF, false, 0x7FFE},
        {"a quarter turn right on the cone's edge", fx_point(-100, -1000), 0x4000, false, 0},
        {"just inside the right edge", fx_point(-99, -1000), 0x4000, true, 11},  // -16373.6 truncates up
        // Behind is 32767 units (pi + pi truncates below a full turn): the sum wraps negative.
        {"behind", fx_point(-2000, 0), 0x3000, false, -0x5001},
        {"zero width sees nothing", fx_point(2000, 0), 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BearingTest t = bearing_in_view_with_angle(c.p, c.half_width, eye, target, origin);
        EXPECT_EQ(t, (BearingTest{c.in_view, c.difference}));
        // The plain form has to agree with the one that also returns the difference.
        EXPECT_EQ(bearing_in_view(c.p, c.half_width, eye, target, origin), c.in_view);
    }
    // Across the torus seam: -23800 lies 250 ahead of the player at 23950, 23700 lies behind the eye.
    const NativeVec4 seam_eye = fx_point(23900, 0);
    const NativeVec4 seam_target = fx_point(24100, 0);
    // Without folding around the player, -23800 would lie 47700 behind the eye instead of 100
    // ahead of it.
    EXPECT_TRUE(bearing_in_view(fx_point(-23800, 0), 0x3000, seam_eye, seam_target, fx_point(23950, 0)));
    EXPECT_FALSE(bearing_in_view(fx_point(23700, 0), 0x3000, seam_eye, seam_target, fx_point(23950, 0)));
}

// The product is truncated: the largest float below 1 gives 4095.9998 and so 4095, not a full
// 4096. Values beyond the 32-bit range stop at its ends, where a plain C++ cast would be
// undefined.
TEST(TownPhase, ScalesBy4096AndSaturates) {
    const struct {
        NativeFloat phase;
        std::int32_t offset;
    } cases[] = {
        {f(0.0f), 0},
        {f(0.5f), 2048},
        {f(0.99999994f), 4095},
        {f(-0.25f), -1024},
        {f(1e12f), std::numeric_limits<std::int32_t>::max()},
        {f(-1e12f), std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(phase_to_offset(c.phase), c.offset) << data::host_single(c.phase);
}

// Lays out the object number at byte 0 and the length at byte 14, then pads with zeros or cuts to
// the wanted size.
std::vector<std::uint8_t> fx_length_record(std::uint32_t object, std::uint16_t length, std::size_t bytes = 36) {
    support::LeWriter w;
    w.u32(object).u32(0).u32(0).u16(0).u16(length);
    auto out = w.take();
    out.resize(bytes);  // 12 bytes end before the length
    return out;
}

// Objects are numbered in the order they are added, ROOT being 0, so record object 1 is EFF_a. The
// first usable record wins, hence 40 and not 41. A record too short for its length is passed over
// without ending the search, which is why EFF_short still finds 7. Records after the first frame
// record do not count.
TEST(TownEffectLength, ReadsTheFirstRecordOfTheObjectOutsideTheFrames) {
    support::WbxBuilder b;
    b.object("ROOT").object("EFF_a").object("EFF_b").object("EFF_short").object("EFF_framed").object("EFF_none");
    b.record(data::WBX_KIND_0E00, fx_length_record(3, 99, 12))  // too short to hold the length
        .record(data::WBX_KIND_0E00, fx_length_record(1, 40))
        .record(data::WBX_KIND_0E00, fx_length_record(1, 41))
        .record(data::WBX_KIND_0E00, fx_length_record(2, 0xBEEF))
        .record(data::WBX_KIND_0E00, fx_length_record(3, 7))
        .record(data::WBX_KIND_FRAME, {})
        .record(data::WBX_KIND_0E00, fx_length_record(4, 12));
    data::SceneResource scene;
    // Only the index is filled in, which is all the lookup needs here.
    scene.index = data::parse_wbx_index(b.shared()).value();
    const struct {
        const char* name;
        std::optional<std::uint16_t> length;
    } cases[] = {
        {"EFF_a", 40}, {"EFF_b", 0xBEEF}, {"EFF_short", 7}, {"EFF_framed", std::nullopt},
        {"EFF_none", std::nullopt}, {"EFF_missing", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_effect_length(scene, c.name), c.length) << c.name;
}

struct SmokeTestExpectation {
    std::array<float, 3> position;
    std::int32_t speed;
    float angle;
    // Radians as raw bits, made from the angle in degrees by way of a 16-bit angle, so the
    // truncation of that step shows in the last digits.
    std::uint32_t rotation_bits;
    std::int32_t frame;
};

// Scale, opacity and spin are the same for each spawn and so are not part of the expectation. The
// position's w is 0, not 1.
void expect_smoke_test(const SmokeParticle& p, const SmokeTestExpectation& e) {
    EXPECT_EQ(fx_host(p.position), (std::array<float, 4>{e.position[0], e.position[1], e.position[2], 0.0f}));
    EXPECT_EQ(p.speed, e.speed);
    EXPECT_EQ(p.angle, f(e.angle));
    EXPECT_EQ(p.rotation.bits, e.rotation_bits);
    EXPECT_EQ(p.frame, e.frame);
    EXPECT_EQ(p.scale, (std::array<NativeFloat, 2>{f(2.0f), f(2.0f)}));
    EXPECT_EQ(p.opacity, f(0.8f));
    EXPECT_EQ(p.spin, f(0.25f));
}

TEST(TownSmoke, SpawnsFromSixDrawsInOrder) {
    // Draws from seed 13: 2438, 266763, 29078188, 3169523513, 1880680258, 3130686231, then 1942383816, ...
    data::LathrimRng rng{13, 0};
    // The length must be set before the spawn, because the spawn reads it to choose the start
    // frame and does not set it.
    SmokeParticle p{.length = 30};
    // The results fit these draws: 2438 mod 5000 less 2500 is -62, which takes x from 1000 to 938;
    // 266763 gives -737 for y in the same way. The fifth draw mod 360 is 298, the angle, and the
    // sixth mod the length 30 is 21, the frame.
    spawn_smoke_particle(p, fx_point(1000, -2000, 50), rng);
    // 298 degrees is past a half turn: the 16-bit angle goes negative.
    expect_smoke_test(p, {{938, -2737, 38}, 13, 298.0f, 0xBF8A8328u, 21});
    // The generator's state is its last draw together with the number of draws so far.
    EXPECT_EQ(rng, (data::LathrimRng{3130686231u, 6}));
    SmokeParticle q;  // a length of 0 keeps the frame at 0
    spawn_smoke_particle(q, fx_point(0, 0, 0), rng);
    expect_smoke_test(q, {{1316, 1961, 198}, 8, 116.0f, 0x40019281u, 0});
    // The frame draw is used up even when the length is 0, so the random sequence does not depend
    // on particle lengths.
    EXPECT_EQ(rng.count, 12u);
}

// The drift of 10 along x comes before the range test: a start at 4990 reaches 5000 and stays, one
// at 4991 reaches 5001 and respawns. The frame wraps at the length of 30 and the angle at 360.
TEST(TownSmoke, StepsFrameSpinAndDriftThenRespawnsBeyond5000) {
    const NativeVec4 reference = fx_point(100, 200, 0);
    const struct {
        const char* name;
        std::uint8_t sqrt_mode;
        std::array<float, 2> start;  // relative to the reference
        std::int32_t frame;
        float angle;
        bool respawned;
        std::int32_t next_frame;
        float next_angle;
        // 0.25 degrees is 45.5 units of a 16-bit turn and truncates to 45, which is 0.0043143
        // radians or 0x3B8D5F25.
        std::uint32_t next_rotation;
    } cases[] = {
        {"inside", 255, {100, 100}, 3, 90.0f, false, 4, 90.25f, 0x3FC99D3Au},
        {"the last frame wraps", 255, {100, 100}, 29, 0.0f, false, 0, 0.25f, 0x3B8D5F25u},
        {"a full turn becomes 0", 255, {100, 100}, 0, 359.75f, false, 1, 0.0f, 0x00000000u},
        {"exactly 5000 stays", 255, {4990, 0}, 0, 0.0f, false, 1, 0.25f, 0x3B8D5F25u},
        {"just past 5000 respawns", 255, {4991, 0}, 0, 0.0f, true, 21, 298.0f, 0xBF8A8328u},
        // 5000^2 + 2^2: the native root truncates to 5000, the host's rounds up past it.
        {"native root at 5000.0004 stays", 2, {4990, 2}, 0, 0.0f, false, 1, 0.25f, 0x3B8D5F25u},
        {"host root at 5000.0004 respawns", 1, {4990, 2}, 0, 0.0f, true, 21, 298.0f, 0xBF8A8328u},
        {"beyond the torus seam counts from the reference", 255, {47000, 0}, 0, 0.0f, false, 1, 0.25f, 0x3B8D5F25u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmokeParticle p{.position = {f(100 + c.start[0]), f(200 + c.start[1]), f(30), f(0)},
                        .angle = f(c.angle),
                        .frame = c.frame,
                        .speed = 10,
                        .length = 30};
        // A respawn draws the first six values from seed 13.
        data::LathrimRng rng{13, 0};
        step_smoke_particle(p, c.sqrt_mode, reference, rng);
        // A particle that stays must not touch the generator, or the particles stepped after it
        // would get other values.
        EXPECT_EQ(rng.count, c.respawned ? 6u : 0u);
        EXPECT_EQ(p.frame, c.next_frame);
        EXPECT_EQ(p.angle, f(c.next_angle));
        EXPECT_EQ(p.rotation.bits, c.next_rotation);
        if (c.respawned) {
            // The respawn is centred on the reference, not on the old position: 100 - 62, 200 -
            // 737 and 0 - 12.
            EXPECT_EQ(fx_host(p.position), (std::array<float, 4>{38, -537, -12, 0}));
        } else {
            // The stored position is not folded. In the seam case it becomes 47110, and only the
            // distance, 47010 folded to -990, takes the wrap into account.
            EXPECT_EQ(fx_host(p.position), (std::array<float, 4>{100 + c.start[0] + 10, 200 + c.start[1], 30, 0}));
        }
    }
}

// The limit is strict: from the reference at -500, x = 6499 is 6999 away and visible, 6500 is 7000
// away and hidden. Across the seam, -47000 + 500 = -46500 folds to 1500.
TEST(TownSmoke, VisibleWhenInViewAndNearerThan7000) {
    const NativeVec4 reference = fx_point(-500, 0, 0);
    const struct {
        const char* name;
        float x;
        bool in_view;
        bool visible;
    } cases[] = {
        {"near", 0, true, true},           {"at 6999", 6499, true, true},
        {"at 7000", 6500, true, false},    {"out of the cone", 0, false, false},
        {"across the seam", -47000, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // If the height of 3000 counted, the case at 6999 would be about 7615 away and fail.
        const SmokeParticle p{.position = {f(c.x), f(0), f(3000), f(0)}};  // the height does not count
        EXPECT_EQ(smoke_particle_visible(p, 255, reference, c.in_view), c.visible);
        EXPECT_EQ(smoke_particle_visible(p, 0, reference, c.in_view), c.visible);
    }
}

TEST(TownEffectRequests, CarryTheSmokeAndFlareFields) {
    // The frame is wider than the request's field, so only its low 16 bits arrive: 0x12345 becomes
    // 0x2345.
    const SmokeParticle p{.position = fx_point(1, 2, 3, 0), .frame = 0x12345, .scale = {f(2.0f), f(3.0f)},
                          .rotation = f(0.5f), .opacity = f(0.8f)};
    EXPECT_EQ(smoke_effect_request(p), (TownEffectRequest{.scene_name = "town_z",
                                                          .effect_name = "EFF_srzsmo1",
                                                          .position = fx_point(1, 2, 3, 0),
                                                          .scale = {f(2.0f), f(3.0f)},
                                                          .rotation = f(0.5f),
                                                          .opacity = f(0.8f),
                                                          .frame = 0x2345,
                                                          .word = 20,
                                                          .flag = 0}));
    // The names do not follow the index: 0 to 4 use the suffixes 2 to 6, and 5 uses suffix 1.
    const char* names[] = {"EFF_sflenz_2", "EFF_sflenz_3", "EFF_sflenz_4", "EFF_sflenz_5", "EFF_sflenz_6",
                           "EFF_sflenz_1"};
    for (std::size_t k = 0; k < 6; ++k) {
        const TownEffectRequest r = flare_effect_request(k, fx_point(4, 5, 6));
        EXPECT_EQ(r.effect_name, names[k]);
        EXPECT_EQ(r.scale, (std::array<NativeFloat, 2>{f(1.0f), f(1.0f)}));
        EXPECT_EQ(r.opacity, f(1.0f));
        EXPECT_EQ(r.frame, 0);
        EXPECT_EQ(r.word, 20);
    }
}

// The points lie at 0.2, 0.3, 0.5, 0.55, 0.75 and 0.8 of D from the light. For the third, 1000 -
// 900 = 100, 500 - 2700 = -2200 and 100 - 150 = -50.
TEST(TownLensFlares, RunFromTheLightTowardsItsMirrorImage) {
    const NativeVec4 light = fx_point(1000, 500, 100, 1);
    std::array<NativeFloat, 12> block{};
    // Mirrored through (0, -2500): D = (-1800, -5400, -300, 0); each step truncates s x D toward zero.
    const std::array<std::array<float, 4>, 6> centred{{{640, -580, 40, 1},
                                                       {460, -1120, 10, 1},
                                                       {100, -2200, -50, 1},
                                                       {10, -2470, -65, 1},
                                                       {-350, -3550, -125, 1},
                                                       {-440, -3820, -140, 1}}};
    const auto points = layout_lens_flares(light, block);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(fx_host(points[k]), centred[k]) << k;

    // The centre becomes (1000, -3000). It now shares the light's x, so x stays at 1000 in both
    // points, while D's y grows to -6300 and its half gives 500 - 3150 = -2650. The heights do not
    // change.
    block[0] = f(1000);  // the centre moves with the block's position
    block[1] = f(-500);
    const auto moved = layout_lens_flares(light, block);
    EXPECT_EQ(fx_host(moved[2]), (std::array<float, 4>{1000, -2650, -50, 1}));
    EXPECT_EQ(fx_host(moved[5]), (std::array<float, 4>{1000, -4540, -140, 1}));
}

// The second number of each point runs on across the meshes, so the first vertex of the second
// mesh is 3. Negative coordinates are kept and not clamped to the screen.
TEST(TownScreenPoints, ProjectEveryVertexOfTheModelInOrder) {
    data::WbxModel model;
    model.vertex_scale = f(2048.0f);  // half a unit per step
    model.meshes.resize(2);
    model.meshes[0].positions = {{0, 0, 0}, {512, 448, 0}, {1022, 896, 0}};
    model.meshes[1].positions = {{-2, -2, 0}, {-6, 0, 0}, {-3799, 0, 0}};
    // The view puts world (0, 0) at the GS window's corner (1792, 1824); the transform moves x by 100.
    data::NativeMat4 view = data::native_identity_matrix();
    view[3] = {f(1792), f(1824), f(0), f(1)};
    data::NativeMat4 transform = data::native_identity_matrix();
    transform[3] = {f(100), f(0), f(0), f(1)};
    // Vertex 1 as an example: x is 512 / 2 + 100 = 356, halved to 178; y is 448 / 2 = 224, and 224
    // x 256 / 448 = 128. Both are then divided by 256.
    const auto points = project_model_to_screen(model, transform, view);
    // x = trunc(px / 2) / 256 and y = trunc(py x 256 / 448) / 256 of the pixel offsets px, py.
    const std::vector<draw::FloatUvOverride> expected{
        {0, 0, 50.0f / 256, 0.0f},
        {0, 1, 178.0f / 256, 128.0f / 256},
        {0, 2, 305.0f / 256, 1.0f},
        {0, 3, 49.0f / 256, 0.0f},  // -1 pixel down truncates to 0
        {0, 4, 48.0f / 256, 0.0f},
        // GS x of -7.5 is -120 in 12.4: it divides to -7 (toward zero, not -8), so px = -1799 halves to -899.
        {0, 5, -899.0f / 256, 0.0f},
    };
    EXPECT_EQ(points, expected);
}

draw::Cmd fx_model_cmd(std::shared_ptr<const draw::VertexOverrides> attachment) {
    draw::ModelDraw m;
    m.attachment = std::move(attachment);
    return draw::Cmd{draw::Box<draw::ModelDraw>{std::move(m)}};
}

// The layer, group and entry must exist and the command must be a model draw. The reference points
// into the layers, so it is good only until they change.
const std::shared_ptr<const draw::VertexOverrides>& fx_attachment(desktop::Layers& layers, std::int16_t key,
                                                                       std::size_t group, std::size_t entry) {
    return std::get<draw::Box<draw::ModelDraw>>(layers.layers.find(key)->groups.group(group)[entry].cmd)->attachment;
}

// Records are shared between commands and with whoever still holds last frame's, so new points
// must go into a fresh copy for each command. Writing in place would change frames already handed
// over.
TEST(TownScreenPoints, GiveTheCommandsSinceTheMarkRecordsOfTheirOwn) {
    auto wants = std::make_shared<draw::VertexOverrides>();
    wants->frame_capture = true;
    wants->packed_uvs = {{0, 0, 0x00800080u}};
    wants->float_uvs = {{0, 0, 0.25f, 0.25f}};
    auto plain = std::make_shared<draw::VertexOverrides>();
    const std::shared_ptr<const draw::VertexOverrides> held = wants;  // as the renderer holds last frame's record
    const draw::VertexOverrides before = *wants;

    desktop::Layers layers;
    // Becomes group 0 of layer 5, below the mark, and must keep the very same record.
    desktop::push_layer_group(layers, 5, fx_model_cmd(wants));  // before the mark
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    std::vector<draw::Cmd> group;
    group.push_back(fx_model_cmd(wants));
    group.push_back(fx_model_cmd(plain));
    // A model without a record and a command that is no model draw must both be stepped over.
    group.push_back(fx_model_cmd(nullptr));
    group.push_back(draw::Cmd{draw::Prim{}});
    group.push_back(fx_model_cmd(wants));
    desktop::push_layer_group(layers, 5, std::move(group));
    // The mark knows nothing of this layer, so all of its groups count as new.
    desktop::push_layer_group(layers, -30, fx_model_cmd(wants));  // a layer made after the mark

    const std::vector<draw::FloatUvOverride> points{{0, 0, 0.5f, 0.75f}, {0, 1, 0.125f, 1.0f}};
    set_screen_points_since(layers, mark, points);

    EXPECT_EQ(*held, before);  // the shared record is never written
    EXPECT_EQ(fx_attachment(layers, 5, 0, 0), held);
    const struct {
        std::int16_t key;
        std::size_t group;
        std::size_t entry;
    } updated[] = {{5, 1, 0}, {5, 1, 4}, {-30, 0, 0}};
    for (const auto& u : updated) {
        SCOPED_TRACE(testing::Message() << u.key << " " << u.group << " " << u.entry);
        const auto& own = fx_attachment(layers, u.key, u.group, u.entry);
        ASSERT_NE(own, held);
        // The points replace the old float list as a whole, while the capture flag and the packed
        // values are carried over.
        draw::VertexOverrides expected = before;
        expected.float_uvs = points;
        EXPECT_EQ(*own, expected);
    }
    // Two commands that shared one record before now have one each.
    EXPECT_NE(fx_attachment(layers, 5, 1, 0), fx_attachment(layers, 5, 1, 4));
    EXPECT_EQ(fx_attachment(layers, 5, 1, 1), plain);  // not asking for points: left alone
    EXPECT_EQ(fx_attachment(layers, 5, 1, 2), nullptr);
}

}  // namespace
}  // namespace ostwend::world
