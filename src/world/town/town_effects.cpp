/*
 * Works out positions, timing and effect requests for the towns' smoke, lens flares and
 * screen-space points, on a plane 48000 units wide whose edges meet. Offsets are folded by
 * wrap_offset before a bearing or a smoke distance is taken, so a point just over the seam counts
 * as near. A smoke particle carries its state between calls: its length must be set before it is
 * spawned, a step may spawn it again, and the visibility test and the request read what the step
 * left. Screen points are computed per model and then copied into the commands queued after a
 * layer mark.
 */
#include "world/town/town_effects.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/core/byte_read.hpp"
#include "data/effect/eff_record.hpp"
#include "data/field/field_torus.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/saturating_cast.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_records.hpp"
#include "desktop/layers.hpp"
#include "world/model/body.hpp"
#include "world/model/presentation.hpp"

namespace ostwend::world {

using data::NativeFloat;
using data::NativeMat4;
using data::NativeVec4;

namespace {

// The native constants are given as whole words, so no decimal conversion takes part and a value
// such as 0.8 is fixed to its last bit.
constexpr NativeFloat TOWN_EFFECTS_ZERO{0x00000000u};
constexpr NativeFloat TOWN_EFFECTS_ONE{0x3F800000u};
constexpr NativeFloat EFFECTS_HALF_PLANE{0x46BB8000u};              // 24000
constexpr NativeFloat EFFECTS_MINUS_HALF_PLANE{0xC6BB8000u};        // -24000
constexpr NativeFloat EFFECTS_PHASE_UNITS{0x45800000u};             // 4096
constexpr NativeFloat EFFECTS_SMOKE_DEGREES_TO_UNITS{0x43360B61u};  // 65536 / 360
constexpr NativeFloat EFFECTS_SMOKE_UNITS_TO_RADIANS{0x38C90FDBu};  // pi / 32768
constexpr NativeFloat EFFECTS_SMOKE_FULL_TURN{0x43B40000u};         // 360
constexpr NativeFloat EFFECTS_SMOKE_RESPAWN_DISTANCE{0x459C4000u};  // 5000
constexpr NativeFloat EFFECTS_SMOKE_VISIBLE_DISTANCE{0x45DAC000u};  // 7000
constexpr NativeFloat EFFECTS_SMOKE_SCALE{0x40000000u};             // 2.0
constexpr NativeFloat EFFECTS_SMOKE_OPACITY{0x3F4CCCCDu};           // 0.8
constexpr NativeFloat EFFECTS_FLARE_REACH{0xC51C4000u};             // -2500
constexpr NativeFloat EFFECTS_FLARE_MIRROR{0xBF4CCCCDu};            // -0.8
constexpr NativeFloat EFFECTS_FLARE_FLOOR{0xC3480000u};             // -200
// 0.2, 0.3, 0.5, 0.55, 0.75, 0.8 of the way from the light to its mirror image.
constexpr std::array<NativeFloat, 6> EFFECTS_FLARE_STEPS{NativeFloat{0x3E4CCCCDu}, NativeFloat{0x3E99999Au},
                                                         NativeFloat{0x3F000000u}, NativeFloat{0x3F0CCCCDu},
                                                         NativeFloat{0x3F400000u}, NativeFloat{0x3F4CCCCDu}};
constexpr std::array<std::string_view, 6> EFFECTS_FLARE_EFFECT_NAMES{"EFF_sflenz_2", "EFF_sflenz_3", "EFF_sflenz_4",
                                                                     "EFF_sflenz_5", "EFF_sflenz_6", "EFF_sflenz_1"};

// A screen point's GS window starts at (1792, 1824); the screen is 512 x 448.
constexpr std::uint64_t TOWN_EFFECT_LENGTH_AT = 14;  // in the EFF payload
// The window is centred on 2048 in both axes: 1792 + 256 and 1824 + 224.
constexpr std::int64_t EFFECTS_SCREEN_ORIGIN_X = 1792;
constexpr std::int64_t EFFECTS_SCREEN_ORIGIN_Y = 1824;

// Each axis is folded at most once, so a point two torus lengths away stays far.
NativeFloat effects_fold_axis(NativeFloat d) {
    using namespace data::native_operators;
    // The full width, 48000. A value of 30000 becomes -18000, while -24000 and 24000 both stay as
    // they are because the two tests are strict.
    const NativeFloat plane = EFFECTS_HALF_PLANE + EFFECTS_HALF_PLANE;
    if (data::native_less(d, EFFECTS_MINUS_HALF_PLANE)) return d + plane;
    if (data::native_less(EFFECTS_HALF_PLANE, d)) return d - plane;
    return d;
}

// Both points must already be offsets from one reference; raw plane coordinates would point the
// long way round when the seam lies between them.
std::int32_t effects_bearing(const NativeVec4& from, const NativeVec4& to) {
    using namespace data::native_operators;
    return data::radians_to_angle16(data::native_atan2(to[1] - from[1], to[0] - from[0]));
}

// The smoke's angle as a 16-bit game angle and back in radians.
NativeFloat effects_smoke_rotation(NativeFloat degrees) {
    using namespace data::native_operators;
    // The cast through 16 bits wraps the turn: 270 degrees gives 49152 units, which reads as
    // -16384 and comes back as about -1.571 radians.
    const auto units = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(data::native_f32_to_i32(degrees * EFFECTS_SMOKE_DEGREES_TO_UNITS)));
    return data::native_i32_to_f32(units) * EFFECTS_SMOKE_UNITS_TO_RADIANS;
}

// Height is left out, so a particle placed 200 above the reference is measured by its ground
// distance alone.
NativeFloat effects_smoke_distance(const SmokeParticle& particle, std::uint8_t sqrt_mode, const NativeVec4& reference) {
    using namespace data::native_operators;
    const NativeVec4 d = wrap_offset(particle.position, reference);
    const NativeFloat sum = d[0] * d[0] + d[1] * d[1];
    if (sqrt_mode > 1) return data::native_sqrt(sum);
    return data::native_word(std::sqrt(data::host_single(sum)));
}

// Maps a draw onto whole numbers from -half upwards: 5000 and 2500 give -2500 to 2499. The range
// must not be 0, since it divides.
NativeFloat effects_smoke_offset(std::uint32_t draw, std::uint32_t range, std::int32_t half) {
    return data::native_i32_to_f32(static_cast<std::int32_t>(draw % range) - half);
}

}  // namespace

// The order matters, as the result points from r to a. With a at x 23000 and r at -23000 the plain
// difference of 46000 becomes -2000, the short way over the seam.
NativeVec4 wrap_offset(const NativeVec4& a, const NativeVec4& r) {
    // The town plane is the generated fields' torus.
    return data::wrap_field_delta(a, r);
}

// Undoes wrap_offset when given the same r: -2000 + -23000 is -25000, which folds back to 23000.
// The height comes from o alone, since r's height was never taken off.
NativeVec4 wrap_position(const NativeVec4& o, const NativeVec4& r) {
    using namespace data::native_operators;
    return {effects_fold_axis(o[0] + r[0]), effects_fold_axis(o[1] + r[1]), o[2], TOWN_EFFECTS_ONE};
}

BearingTest bearing_in_view_with_angle(const NativeVec4& p, std::int16_t half_width, const NativeVec4& eye,
                                       const NativeVec4& target, const NativeVec4& reference) {
    // One reference for all three keeps them on the same unfolded patch of the plane; folding each
    // on its own terms would break the bearings between them.
    const NativeVec4 e = wrap_offset(eye, reference);
    const NativeVec4 t = wrap_offset(target, reference);
    const NativeVec4 q = wrap_offset(p, reference);
    // Angles wrap as 16-bit words; the sum is formed unsigned so that nothing overflows.
    const auto b1 = static_cast<std::uint32_t>(effects_bearing(e, q));
    const auto b2 = static_cast<std::uint32_t>(effects_bearing(e, t));
    // Adding half_width shifts the accepted band so that it starts at 0. With half_width 8192, a
    // point at bearing 100 and a target at -100 give 8392, which is 200 past the middle.
    const std::uint32_t sum = static_cast<std::uint32_t>(half_width) + b1 - b2;
    const auto g = static_cast<std::uint16_t>(sum);
    // Both ends are left out: a bearing exactly half_width to either side gives 0 or 2 *
    // half_width and fails. The signed reading turns away sums of half a turn or more, and the
    // doubling is done in 32 bits because 2 * 16384 does not fit a signed 16-bit word. A
    // half_width of 0 or less never passes.
    const bool in_view = static_cast<std::int16_t>(g) > 0 && std::int32_t{g} < 2 * std::int32_t{half_width};
    return {in_view, static_cast<std::int16_t>(g)};
}

bool bearing_in_view(const NativeVec4& p, std::int16_t half_width, const NativeVec4& eye, const NativeVec4& target,
                     const NativeVec4& reference) {
    return bearing_in_view_with_angle(p, half_width, eye, target, reference).in_view;
}

// The phase is not wrapped first: 0.5 gives 2048, but 1.25 gives 5120.
std::int32_t phase_to_offset(NativeFloat phase) {
    return data::native_f32_to_i32(data::native_mul(phase, EFFECTS_PHASE_UNITS));
}

std::optional<std::uint16_t> find_effect_length(const data::SceneResource& scene, std::string_view name) {
    const std::optional<std::uint32_t> object = scene_object_index(scene, name);
    if (!object) return std::nullopt;
    const data::Bytes member = scene.index.member();
    const data::WbxSection section = data::parse_record_section(scene.index);
    // Records too short to hold the length are passed over.
    const auto record = data::find_eff_frame(section.records, member, *object, TOWN_EFFECT_LENGTH_AT + 2);
    // The lookup can give no result, or a result without a record; both are ruled out before the
    // pointer is followed.
    if (!record || *record == nullptr) return std::nullopt;
    // The length is a little-endian 16-bit word in payload bytes 14 and 15, hence the minimum of
    // 16 bytes asked for above.
    const auto length = data::read_le_u16_at(member, (*record)->start + data::EFF_RECORD_HEADER_BYTES +
                                                         TOWN_EFFECT_LENGTH_AT);
    if (!length) return std::nullopt;
    return *length;
}

// Spin, length and the position's w are kept. The generator is shared through the reference, so
// adding, dropping or reordering a draw shifts the values that later draws receive. A new place is
// at most about 3536 from the reference on the ground, inside the 5000 limit of
// step_smoke_particle, so a fresh particle is not respawned at once.
void spawn_smoke_particle(SmokeParticle& particle, const NativeVec4& reference, data::LathrimRng& rng) {
    using namespace data::native_operators;
    particle.position[0] = effects_smoke_offset(data::lathrim_rng_next(rng), 5000, 2500) + reference[0];
    particle.position[1] = effects_smoke_offset(data::lathrim_rng_next(rng), 5000, 2500) + reference[1];
    particle.position[2] = effects_smoke_offset(data::lathrim_rng_next(rng), 400, 200) + reference[2];
    // Speeds run from 5 to 19. At 19, a particle starting 2500 behind a resting reference, level
    // with it in y, passes 5000 on the far side after 395 steps.
    particle.speed = static_cast<std::int32_t>(data::lathrim_rng_next(rng) % 15u) + 5;
    particle.scale = {EFFECTS_SMOKE_SCALE, EFFECTS_SMOKE_SCALE};
    particle.opacity = EFFECTS_SMOKE_OPACITY;
    particle.angle = effects_smoke_offset(data::lathrim_rng_next(rng), 360, 0);
    particle.rotation = effects_smoke_rotation(particle.angle);
    // A length of 0 would divide by zero below; taken as 1 it gives frame 0 and the draw is still
    // made.
    const std::uint32_t length = particle.length == 0 ? 1u : particle.length;
    particle.frame = static_cast<std::int32_t>(data::lathrim_rng_next(rng) % length);
}

void step_smoke_particle(SmokeParticle& particle, std::uint8_t sqrt_mode, const NativeVec4& reference,
                         data::LathrimRng& rng) {
    using namespace data::native_operators;
    // Added unsigned so that the sum cannot overflow. The wrap tests for equality, which relies on
    // the frame starting below the length, as a spawn leaves it: with length 30, frame 29 becomes
    // 0.
    particle.frame = static_cast<std::int32_t>(static_cast<std::uint32_t>(particle.frame) + 1u);
    if (particle.frame == std::int32_t{particle.length}) particle.frame = 0;
    particle.angle = particle.angle + particle.spin;
    // The default spin meets 360 exactly, because a spawn gives whole degrees and 0.25 has an
    // exact binary form. A spin that stepped over 360 would let the angle grow on, though the
    // rotation would still wrap.
    if (particle.angle == EFFECTS_SMOKE_FULL_TURN) particle.angle = TOWN_EFFECTS_ZERO;
    particle.rotation = effects_smoke_rotation(particle.angle);
    // The drift is not folded here; wrap_offset does that whenever the distance is measured.
    particle.position[0] = particle.position[0] + data::native_i32_to_f32(particle.speed);
    const NativeFloat d = effects_smoke_distance(particle, sqrt_mode, reference);
    // A zero exponent counts as zero distance and needs no comparison. The spawn comes last
    // because it replaces the frame, angle and position just stepped.
    if (data::native_exponent(d) != 0 && data::native_less(EFFECTS_SMOKE_RESPAWN_DISTANCE, d))
        spawn_smoke_particle(particle, reference, rng);
}

bool smoke_particle_visible(const SmokeParticle& particle, std::uint8_t sqrt_mode, const NativeVec4& reference,
                            bool in_view) {
    if (!in_view) return false;
    // This limit lies beyond the respawn distance, so a particle just stepped against the same
    // reference passes it.
    return data::native_less(effects_smoke_distance(particle, sqrt_mode, reference), EFFECTS_SMOKE_VISIBLE_DISTANCE);
}

// Cutting the frame to 16 bits loses nothing while it stays below the 16-bit length.
TownEffectRequest smoke_effect_request(const SmokeParticle& particle) {
    return {.scene_name = "town_z",
            .effect_name = "EFF_srzsmo1",
            .position = particle.position,
            .scale = particle.scale,
            .rotation = particle.rotation,
            .opacity = particle.opacity,
            .frame = static_cast<std::uint16_t>(static_cast<std::uint32_t>(particle.frame)),
            .word = 20,
            .flag = 0};
}

// The index does not follow the number in the name: 0 asks for EFF_sflenz_2 and 5 for
// EFF_sflenz_1. An index above 5 throws std::out_of_range.
TownEffectRequest flare_effect_request(std::size_t flare, const NativeVec4& point) {
    return {.scene_name = "town_z",
            .effect_name = std::string{EFFECTS_FLARE_EFFECT_NAMES.at(flare)},
            .position = point,
            .scale = {TOWN_EFFECTS_ONE, TOWN_EFFECTS_ONE},
            .rotation = TOWN_EFFECTS_ZERO,
            .opacity = TOWN_EFFECTS_ONE,
            .frame = 0,
            .word = 20,
            .flag = 0};
}

std::array<NativeVec4, 6> layout_lens_flares(const NativeVec4& light, std::span<const NativeFloat, 12> view_block) {
    using namespace data::native_operators;
    // Rotations do not commute, so the axis order 2, 1, 0 must stay as it is.
    NativeMat4 rotation = data::native_identity_matrix();
    rotation = data::vu_rotate_matrix(rotation, 2, view_block[10]);
    rotation = data::vu_rotate_matrix(rotation, 1, view_block[9]);
    rotation = data::vu_rotate_matrix(rotation, 0, view_block[8]);
    // A point 2500 along negative y, turned with the view and moved by the block's first words,
    // becomes the centre the light is mirrored through.
    const NativeVec4 reach{TOWN_EFFECTS_ZERO, EFFECTS_FLARE_REACH, TOWN_EFFECTS_ZERO, view_block[7]};
    const NativeVec4 p = data::native_vec4_mul_mat4(rotation, reach);
    const NativeFloat cx = p[0] + view_block[0];
    const NativeFloat cy = p[1] + view_block[1];
    const NativeFloat cw = p[3] + view_block[3];
    // With the centre at 0 and the light at 1000 the mirror image lies at -800, so d is -1800 and
    // the flares fall at 640, 460, 100, 10, -350 and -440.
    const NativeFloat qx = cx + (light[0] - cx) * EFFECTS_FLARE_MIRROR;
    const NativeFloat qy = cy + (light[1] - cy) * EFFECTS_FLARE_MIRROR;
    // This need not give light[3] back exactly, as each native operation can round; simplifying it
    // could change the last bits of w.
    const NativeFloat qw = (light[3] - cw) + cw;
    // Height is not mirrored but runs towards -200: from a light at 1000, the flare at 0.5 sits at
    // 400.
    const NativeVec4 d{qx - light[0], qy - light[1], EFFECTS_FLARE_FLOOR - light[2], qw - light[3]};
    std::array<NativeVec4, 6> points{};
    for (std::size_t k = 0; k < points.size(); ++k) {
        const NativeVec4 step = data::native_vec4_scale(d, EFFECTS_FLARE_STEPS[k]);
        for (std::size_t c = 0; c < 4; ++c) points[k][c] = light[c] + step[c];
    }
    return points;
}

std::vector<draw::FloatUvOverride> project_model_to_screen(const data::WbxModel& model, const NativeMat4& transform,
                                                           const NativeMat4& view_projection) {
    std::vector<draw::FloatUvOverride> points;
    const float scale = data::host_single(model.vertex_scale) * (1.0f / 4096.0f);
    std::uint32_t vertex = 0;
    // GS coordinates count sixteenths of a pixel. An x of 32768 is pixel 2048, 256 from the
    // window's edge, and 256 * 256 / 512 = 128 gives 0.5. Results move in steps of 1/256 and are
    // not clamped, so a point off screen can fall outside 0 to 1.
    const auto screen = [](std::int32_t gs, std::int64_t origin, float size) {
        const auto pixels = static_cast<float>(std::int64_t{gs / 16} - origin);
        return static_cast<float>(data::saturating_cast<std::int32_t>(pixels * 256.0f / size)) / 256.0f;
    };
    for (const data::ModelMesh& mesh : model.meshes) {
        for (const auto& position : mesh.positions) {
            const NativeVec4 v{data::native_word(static_cast<float>(position[0]) * scale),
                               data::native_word(static_cast<float>(position[1]) * scale),
                               data::native_word(static_cast<float>(position[2]) * scale), TOWN_EFFECTS_ONE};
            const auto gs = project_point_gs(view_projection, data::native_vec4_mul_mat4(transform, v));
            // The vertex number runs on across meshes and does not restart with each one.
            points.push_back({.object = 0,
                              .vertex = vertex++,
                              .u = screen(gs[0], EFFECTS_SCREEN_ORIGIN_X, 512.0f),
                              .v = screen(gs[1], EFFECTS_SCREEN_ORIGIN_Y, 448.0f)});
        }
    }
    return points;
}

void set_screen_points_since(desktop::Layers& layers, const desktop::LayerMark& mark,
                             std::span<const draw::FloatUvOverride> points) {
    layers.layers.for_each([&](std::int16_t key, desktop::Layer& layer) {
        const auto marked = std::find_if(mark.layers.begin(), mark.layers.end(),
                                         [key](const desktop::LayerMarkEntry& e) { return e.key == key; });
        // A layer the mark does not know counts from its first group, so all its groups are
        // treated as new.
        const std::uint64_t first = marked == mark.layers.end() ? 0 : marked->group_count;
        if (first >= layer.groups.group_count()) return;
        for (desktop::LayerEntry& entry : layer.groups.groups_from(first)) {
            auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&entry.cmd);
            // A command without an attachment, or whose attachment does not ask for a frame
            // capture, is left alone.
            if (!model || !(*model)->attachment || !(*model)->attachment->frame_capture) continue;
            // The record is shared read-only with the renderer: the command gets a fresh copy.
            auto own = std::make_shared<draw::VertexOverrides>(*(*model)->attachment);
            // Replaces the old points rather than adding to them; each matching command gets the
            // whole list.
            own->float_uvs.assign(points.begin(), points.end());
            (*model)->attachment = std::move(own);
        }
    });
}

}  // namespace ostwend::world
