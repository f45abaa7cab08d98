/*
 * Loads the shared circle model and particle pattern, steps each circle's particles and clip, and
 * draws both for a camera. The result of load_magic_circle_assets goes into every later update and
 * draw. update_magic_circle must run before present_magic_circle, because it sets the visible flag
 * and the clip time that the draw reads. Circles updated with the same assets take their random
 * numbers from one generator, so the order of their updates affects their particles. Stepping and
 * fading use NativeFloat arithmetic, and the values become host floats only for the drawing
 * geometry.
 */
#include "world/field/magic_circle.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "data/field/field_torus.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/saturating_cast.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_records.hpp"
#include "desktop/layers.hpp"
#include "world/field/field_clumps.hpp"
#include "world/field/field_helpers.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/host_matrix.hpp"

namespace ostwend::world {

namespace {

constexpr std::string_view MAGIC_CIRCLE_SCENE = "xmagcir";
constexpr std::string_view MAGIC_CIRCLE_MODEL = "CMP_xmagcir0";
constexpr std::string_view MAGIC_CIRCLE_MATERIAL = "MAT_clut";
constexpr std::string_view MAGIC_CIRCLE_PALETTE = "CLT_x031c2";
constexpr std::string_view MAGIC_CIRCLE_PATTERN = "EFF_xmagpat1";
constexpr std::uint32_t MAGIC_CIRCLE_SEED = 4352;
constexpr std::uint64_t PATTERN_SPRITE_BYTES = 8;  // u, v, alpha and a spare half word
// The cull distance lies beyond the shown distance on purpose of state: between 7000 and 10000
// units a culled circle is hidden but its particles keep stepping, so they are already in motion
// when it comes into range.
constexpr data::NativeFloat MAGIC_CIRCLE_CULL{0x461C4000u};   // 10000.0
constexpr data::NativeFloat MAGIC_CIRCLE_SHOWN{0x45DAC000u};  // 7000.0
constexpr data::NativeFloat MAGIC_CIRCLE_FADE_SPAN{0x44160000u};  // 600.0
constexpr std::int32_t MAGIC_CIRCLE_HALF_CONE = 0x3000;
// The model and the particles go into the same layer depth.
constexpr std::int16_t MAGIC_CIRCLE_DEPTH = 20;
constexpr float MAGIC_CIRCLE_TEXEL_UNITS = 128.0f;  // sprite coordinates are 1/128 texels


// Only the first two lanes count, so a height difference in the third lane does not change the
// heading. The result is in 16-bit angle units, 65536 to the full turn.
std::int32_t magic_circle_heading(const data::NativeVec4& to, const data::NativeVec4& from) {
    return data::radians_to_angle16(
        data::native_atan2(data::native_minus(to[1], from[1]), data::native_minus(to[0], from[0])));
}

// Copies each lane bit for bit with rows and columns in place, so no value is rounded or converted
// on the way.
Matrix4 magic_circle_host(const data::NativeMat4& m) {
    Matrix4 out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[4 * r + c] = std::bit_cast<float>(m[r][c].bits);
    return out;
}

// The inverse of a host matrix by cofactors; none when it is singular or not finite.
std::optional<Matrix4> magic_circle_inverse(const Matrix4& m) {
    const auto at = [&](int r, int c) { return m[static_cast<std::size_t>(4 * r + c)]; };
    Matrix4 cof{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The nine elements outside row r and column c, gathered row by row, so minor[0..2] is
            // the first remaining row and det3 can be expanded along it.
            float minor[9];
            int k = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    if (i != r && j != c) minor[k++] = at(i, j);
            const float det3 = minor[0] * (minor[4] * minor[8] - minor[5] * minor[7]) -
                               minor[1] * (minor[3] * minor[8] - minor[5] * minor[6]) +
                               minor[2] * (minor[3] * minor[7] - minor[4] * minor[6]);
            // Signs alternate like a chessboard: plus where r + c is even, minus where it is odd.
            cof[static_cast<std::size_t>(4 * r + c)] = ((r + c) % 2 == 0) ? det3 : -det3;
        }
    float det = 0.0f;
    // Expansion along the first row; the first four cofactors are already there, so no further
    // minors are needed.
    for (int c = 0; c < 4; ++c) det += at(0, c) * cof[static_cast<std::size_t>(c)];
    // The negated comparison also turns away NaN, which a plain test for det == 0 would let
    // through.
    if (!(std::fabs(det) > 0.0f) || !std::isfinite(det)) return std::nullopt;
    Matrix4 out{};
    // Reads the cofactors transposed, [4 * c + r], and divides by the determinant. For a diagonal
    // matrix of 2, 1, 1, 1 the determinant is 2, cof[0] is 1 and cof[5] is 2, which gives 0.5 and
    // 1.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[static_cast<std::size_t>(4 * r + c)] = cof[static_cast<std::size_t>(4 * c + r)] / det;
    return out;
}

// Normalises the first three lanes of a row and ignores the fourth. A row of length zero, or one
// whose length is NaN or infinite, gives none instead of a division that would spread bad values
// into the quads.
std::optional<std::array<float, 3>> magic_circle_unit_row(const Matrix4& m, std::size_t row) {
    const std::array<float, 3> v{m[4 * row], m[4 * row + 1], m[4 * row + 2]};
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) return std::nullopt;
    return std::array<float, 3>{v[0] / length, v[1] / length, v[2] / length};
}

// A projected corner: x and y after the divide by w, and the depth as an unsigned integer, as the
// vertices take it.
struct MagicCircleCorner {
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t z = 0;
};

// A point through the view lies in front of the eye, with every lane finite.
bool magic_circle_in_front(const std::array<float, 4>& q) {
    return q[3] > 0.0f && std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]) && std::isfinite(q[3]);
}

// A corner through the view: (x / w, y / w) and the depth 16 z / w; none behind the eye or not finite.
std::optional<MagicCircleCorner> magic_circle_project(const std::array<float, 3>& p, const Matrix4& view) {
    const std::array<float, 4> q = host_point_mul(p, view);
    if (!magic_circle_in_front(q)) return std::nullopt;
    // A negative depth must become 0 before the unsigned conversion. With z 50 and w 2 the depth
    // is 400.
    const float depth = 16.0f * q[2] / q[3];
    return MagicCircleCorner{.x = q[0] / q[3], .y = q[1] / q[3],
                             .z = depth > 0.0f ? data::saturating_cast<std::uint32_t>(depth) : 0u};
}

// Builds one quad per live particle from the camera's own axes. With points multiplied as row
// vectors, the first two rows of the inverted view are the world directions that the view maps to
// its first two axes, so offsets along them face the camera. A view without an inverse, or with a
// degenerate axis, draws no particles.
void magic_circle_push_particles(const MagicCircle& circle, const MagicCircleAssets& assets, desktop::Layers& layers,
                                 const Matrix4& view, data::NativeFloat fade) {
    const auto inverse = magic_circle_inverse(view);
    if (!inverse) return;
    const auto right = magic_circle_unit_row(*inverse, 0);
    const auto up = magic_circle_unit_row(*inverse, 1);
    if (!right || !up) return;
    const ParticlePattern& pattern = assets.pattern;
    const std::array<float, 4> factors{data::host_single(pattern.size_factors[0]), data::host_single(pattern.size_factors[1]),
                                       data::host_single(pattern.size_factors[2]), data::host_single(pattern.size_factors[3])};
    draw::GsState state;
    state.texture = draw::DiscTexture{.member = assets.scene->member_name,
                                      .texture = static_cast<std::int32_t>(pattern.texture_object),
                                      .palette = static_cast<std::int32_t>(pattern.texture_palette)};
    // The quads are tested against the depth buffer but do not write to it, so overlapping
    // particles do not cut holes in one another.
    state.depth = draw::Depth{.write = false, .test = 2};
    state.blend = pattern.blend;

    for (const PortalParticle& p : circle.particles.slots) {
        // Kind 0 marks a free slot; update_magic_circle frees slots in the same way when it culls.
        if (p.kind == 0) continue;
        // Opacity is the particle's own factor times the circle's distance fade, held to 0..1. A
        // result of 0 skips the particle before any geometry is worked out.
        data::NativeFloat a = data::native_mul(p.drawing_factor, fade);
        if (data::native_less(a, data::NATIVE_ZERO)) a = data::NATIVE_ZERO;
        if (data::native_less(data::NATIVE_ONE, a)) a = data::NATIVE_ONE;
        if (!data::native_less(data::NATIVE_ZERO, a)) continue;
        // A frame past the end of the sprite list takes an all-zero sprite, so its quad goes out
        // with alpha 0 and nothing is read out of range.
        const PatternSprite sprite =
            p.pattern_frame < pattern.sprites.size() ? pattern.sprites[p.pattern_frame] : PatternSprite{};
        const std::array<float, 3> centre{data::host_single(p.position[0]), data::host_single(p.position[1]),
                                          data::host_single(p.position[2])};
        const std::array<float, 4> c = host_point_mul(centre, view);
        // The centre is tested apart from the corners because its z / w becomes the sort key
        // below, which needs a positive, finite w.
        if (!magic_circle_in_front(c)) continue;

        const float turn = data::host_single(p.spin);
        const float cs = std::cos(turn), sn = std::sin(turn);
        std::array<float, 3> turned_right{}, turned_up{};
        // Turns the two axes within the plane of the quad. At spin 0 they stay as they are; at a
        // quarter turn turned_right becomes up and turned_up becomes minus right.
        for (std::size_t k = 0; k < 3; ++k) {
            turned_right[k] = (*right)[k] * cs + (*up)[k] * sn;
            turned_up[k] = (*up)[k] * cs - (*right)[k] * sn;
        }
        const float width = data::host_single(p.scale[0]), height = data::host_single(p.scale[1]);
        // Left and right: the first size times the third and first factors; top and bottom: the second size
        // times the fourth and second.
        const std::array<float, 2> across{-width * factors[2], width * factors[0]};
        // Unequal factors put the quad off centre: height 10 with factors[3] 1.0 and factors[1]
        // 0.5 runs from -10 to 5. The spin still turns about the particle's position, not about
        // the middle of the quad.
        const std::array<float, 2> down{-height * factors[3], height * factors[1]};
        const float u0 = static_cast<float>(sprite.u) / MAGIC_CIRCLE_TEXEL_UNITS;
        const float v0 = static_cast<float>(sprite.v) / MAGIC_CIRCLE_TEXEL_UNITS;
        // The sum is made in int, so it cannot wrap at 16 bits. A sprite u of 256 with an offset
        // of 4096 spans texels 2 to 34.
        const float u1 = static_cast<float>(sprite.u + pattern.offsets[0]) / MAGIC_CIRCLE_TEXEL_UNITS;
        const float v1 = static_cast<float>(sprite.v + pattern.offsets[1]) / MAGIC_CIRCLE_TEXEL_UNITS;
        // Sprite alpha carries five extra low bits, dropped by the shift after scaling. 4096 at
        // opacity 0.5 becomes 2048 and then 64; a value of 8160 or more at full opacity reaches
        // 255. The clamp makes the narrowing to a byte below lossless.
        const std::int32_t alpha = std::clamp(
            data::saturating_cast<std::int32_t>(static_cast<float>(sprite.alpha) * data::host_single(a)) >> 5, 0, 255);
        const std::array<std::uint8_t, 4> rgba{p.colour[0], p.colour[1], p.colour[2], static_cast<std::uint8_t>(alpha)};

        draw::Prim prim;
        prim.kind = draw::PrimKind::TriangleStrip;
        prim.state = state;
        bool valid = true;
        // Corners run (0,0), (1,0), (0,1), (1,1) in (i, j), the order in which a strip makes two
        // triangles sharing the diagonal between corners 1 and 2. i picks the side and its u, j
        // the edge and its v, so both must follow the same numbering.
        for (std::size_t corner = 0; corner < 4; ++corner) {
            const std::size_t i = corner % 2, j = corner / 2;
            std::array<float, 3> point{};
            for (std::size_t k = 0; k < 3; ++k)
                point[k] = centre[k] + turned_right[k] * across[i] + turned_up[k] * down[j];
            const auto projected = magic_circle_project(point, view);
            // There is no clipping: one corner behind the eye drops the whole quad, since a strip
            // with a missing vertex would draw the wrong shape.
            if (!projected) {
                valid = false;
                break;
            }
            prim.vertices.push_back({.x = projected->x, .y = projected->y, .z = projected->z,
                                     .u = i == 0 ? u0 : u1, .v = j == 0 ? v0 : v1, .rgba = rgba});
        }
        if (!valid) continue;
        // The whole quad sorts by its centre's z / w, without the factor of 16 that the vertex
        // depths carry. Its float bits are passed on unchanged as the key.
        const float sort = c[2] / c[3];
        desktop::push_sorted_prim(layers, MAGIC_CIRCLE_DEPTH, data::NativeFloat{std::bit_cast<std::uint32_t>(sort)},
                                  draw::Cmd{std::move(prim)});
    }
}

}  // namespace

// Works on the particle state alone; the circle's clip, time, mode, count and active flag keep
// their values.
void reset_portal_particles(MagicCircle& circle, std::uint16_t start_value) {
    data::reset_portal_particles(circle.particles, start_value);
}

void emit_portal_particles(MagicCircle& circle, std::uint32_t mode, std::int32_t count,
                           const data::NativeVec4& position) {
    data::spawn_portal_particles(circle.particles, mode, count, position);
}

void update_portal_particles(MagicCircle& circle, const std::optional<data::NativeVec4>& camera,
                             data::Mt19937& generator, const ParticlePattern&) {
    // Without a camera the space is marked plain and the origin stays zero. With one, the camera
    // is the origin of the ring space. The pattern parameter is unnamed because the motion does
    // not depend on it.
    const data::PortalParticleSpace space{.plain = camera ? std::uint8_t{0} : std::uint8_t{1},
                                          .origin = camera.value_or(data::NativeVec4{})};
    data::step_portal_particles(circle.particles, space, generator);
}

// The three overrides pass straight on to the free functions, so stepping through the rules
// interface and calling the functions directly have the same effect.
void CirclePortalParticleRules::reset(MagicCircle& circle, std::uint16_t start_value) {
    reset_portal_particles(circle, start_value);
}

void CirclePortalParticleRules::emit(MagicCircle& circle, std::uint32_t mode, std::int32_t count,
                                     const data::NativeVec4& position) {
    emit_portal_particles(circle, mode, count, position);
}

void CirclePortalParticleRules::update(MagicCircle& circle, const std::optional<data::NativeVec4>& camera,
                                       data::Mt19937& generator, const ParticlePattern& pattern) {
    update_portal_particles(circle, camera, generator, pattern);
}

// Only the low three bits choose the blend: flags 0x0D give blend 5. Bit 3 is masked off here and
// kept separately as the pattern's additive flag.
draw::Blend pattern_blend(std::uint16_t flags) { return clump_override_blend(static_cast<std::uint8_t>(flags & 7u)); }

std::expected<ParticlePattern, data::AssetError> read_particle_pattern(const data::SceneResource& scene,
                                                                       std::string_view object_name) {
    const std::optional<std::uint32_t> object = scene_object_index(scene, object_name);
    const data::WbxSection section = data::parse_record_section(scene.index);
    const std::span<const std::uint8_t> bytes = scene.index.member();
    // An unknown object name and an object without a record both end in the same NotFound error.
    const data::WbxRecord* record = object ? find_object_record(section.records, bytes, *object) : nullptr;
    if (record == nullptr) return std::unexpected(data::AssetError::not_found(std::string{object_name}));

    // Offsets from the record's start: texture object at 12, flags at 16, sprite count at 22, four
    // size factors from 24, two texel offsets at 40 and 42, and sprites from 44. Each read reports
    // its own error, so a record cut short fails the load and no half-filled pattern is returned.
    const std::uint64_t at = record->start;
    ParticlePattern p;
    auto texture = read_wbx_u32(bytes, object_name, at + 12);
    if (!texture) return std::unexpected(texture.error());
    auto flags = read_wbx_u16(bytes, object_name, at + 16);
    if (!flags) return std::unexpected(flags.error());
    auto count = read_wbx_u16(bytes, object_name, at + 22);
    if (!count) return std::unexpected(count.error());
    for (std::size_t i = 0; i < 4; ++i) {
        auto factor = read_wbx_u32(bytes, object_name, at + 24 + 4 * i);
        if (!factor) return std::unexpected(factor.error());
        p.size_factors[i] = data::NativeFloat{*factor};
    }
    for (std::size_t i = 0; i < 2; ++i) {
        auto offset = read_wbx_u16(bytes, object_name, at + 40 + 2 * i);
        if (!offset) return std::unexpected(offset.error());
        p.offsets[i] = *offset;
    }
    p.sprites.reserve(*count);
    for (std::uint64_t s = 0; s < *count; ++s) {
        // Entries are 8 bytes apart although only 6 are read, so sprite 3 starts at 44 + 24 = 68.
        const std::uint64_t entry = at + 44 + PATTERN_SPRITE_BYTES * s;
        std::array<std::uint16_t, 3> words{};
        for (std::size_t k = 0; k < 3; ++k) {
            auto word = read_wbx_u16(bytes, object_name, entry + 2 * k);
            if (!word) return std::unexpected(word.error());
            words[k] = *word;
        }
        p.sprites.push_back({words[0], words[1], words[2]});
    }
    p.texture_object = *texture;
    p.additive = (*flags & 8u) != 0;
    p.blend = pattern_blend(*flags);

    auto textures = data::decode_texture_set(scene.index);
    if (!textures) return std::unexpected(textures.error());
    // The first texture with the wanted object number wins. Its place in the decoded set and its
    // default palette are kept, and the draw names the texture by object and palette. A pattern
    // whose texture is not in the scene is an error.
    bool found = false;
    for (std::size_t i = 0; i < textures->textures.size() && !found; ++i) {
        if (textures->textures[i].object != p.texture_object) continue;
        p.texture_entry = static_cast<std::uint32_t>(i);
        p.texture_palette = textures->textures[i].palette;
        found = true;
    }
    if (!found) return std::unexpected(data::AssetError::not_found(std::string{object_name} + "'s texture"));
    return p;
}

std::expected<MagicCircleAssets, data::AssetError> load_magic_circle_assets(const data::Archive& archive) {
    auto loaded = data::load_scene_resource(archive, MAGIC_CIRCLE_SCENE);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    // The scene moves into shared ownership before the model is made, so that the model instance
    // and the returned assets refer to the same one.
    auto scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    const auto start = read_object_short(*scene, MAGIC_CIRCLE_PATTERN);
    if (!start) return std::unexpected(start.error());
    auto pattern = read_particle_pattern(*scene, MAGIC_CIRCLE_PATTERN);
    if (!pattern) return std::unexpected(std::move(pattern.error()));
    auto model = new_model_instance(scene, MAGIC_CIRCLE_MODEL);
    if (!model) return std::unexpected(std::move(model.error()));
    auto bound = bind_clut_textures(*model, MAGIC_CIRCLE_MATERIAL, MAGIC_CIRCLE_PALETTE);
    if (!bound) return std::unexpected(std::move(bound.error()));
    // The generator starts from a fixed seed, so each load begins the same random sequence.
    return MagicCircleAssets{.model = std::move(*model),
                             .scene = std::move(scene),
                             .pattern = std::move(*pattern),
                             .generator = data::mt19937_seed(MAGIC_CIRCLE_SEED),
                             .start_value = *start};
}

bool update_magic_circle(MagicCircle& circle, MagicCircleAssets& assets, PortalParticleRules& rules,
                         const data::NativeVec4& position, const data::NativeVec4& camera, bool plain_offsets,
                         bool distance_cull) {
    data::NativeVec4 offset{};
    // Plain offsets subtract directly; otherwise the difference is wrapped around the field ring,
    // so a circle just across the seam counts as near.
    if (plain_offsets) {
        for (std::size_t i = 0; i < 4; ++i) offset[i] = data::native_minus(position[i], camera[i]);
    } else {
        offset = data::wrap_field_delta(position, camera);
    }
    const data::NativeFloat d = data::field_planar_distance(offset);
    // Beyond the cull distance the particles are freed and active is cleared, which makes the
    // first step back in range go through reset again. The particle count and the clip time are
    // left alone. A distance of exactly 10000 is not culled.
    if (distance_cull && data::native_less(MAGIC_CIRCLE_CULL, d)) {
        circle.active = 0;
        for (PortalParticle& p : circle.particles.slots) p.kind = 0;
        circle.visible = 0;
        return false;
    }
    // Reset has to come before emit, or it would free the particles emitted in this same step.
    if (circle.active == 0) {
        rules.reset(circle, assets.start_value);
        circle.active = 1;
    }
    // The count goes up before it is used, so a circle starting from 0 emits with 1 first. In
    // other modes it stands still, yet emit is still called with it.
    if (circle.particle_mode >= 1 && circle.particle_mode <= 4) ++circle.particle_count;
    rules.emit(circle, circle.particle_mode, circle.particle_count, position);
    // Update follows emit, so this step already sees the new particles. The camera is passed only
    // when offsets are wrapped, which keeps the particle space in line with the distance measured
    // above.
    rules.update(circle, plain_offsets ? std::nullopt : std::optional{camera}, assets.generator, assets.pattern);

    // Without distance culling the circle is visible at any distance. With it, a circle at 8000
    // units has had its particles stepped but returns here with its clip time frozen.
    circle.visible = data::native_less(d, MAGIC_CIRCLE_SHOWN) || !distance_cull ? 1 : 0;
    if (circle.visible == 0) return false;
    const auto& clips = assets.scene->clips;
    if (circle.clip >= clips.size()) data::invariant_failure("magic circle clip outside the circle scene's clips");
    return advance_field_clip(circle.time, circle.reached_time, circle.step, clips[circle.clip]);
}

// Returns a reference into the given record, so it must not outlive that record.
const CameraSetup& magic_circle_camera(const CameraRecord& camera) {
    switch (camera.mode) {
        case 2: return camera.setups[2];
        case 3: return camera.setups[1];
        default: return camera.setups[0];
    }
}

bool magic_circle_in_view(const data::NativeVec4& point, const CameraSetup& setup) {
    const std::int32_t h1 = magic_circle_heading(point, setup.eye);
    const std::int32_t h2 = magic_circle_heading(setup.target, setup.eye);
    // The narrowing to 16 bits takes the short way round the circle. Headings 0x7000 and -0x7000
    // differ by 0xE000, which becomes -0x2000 and lies inside the cone, while the raw difference
    // would fall outside. Both bounds are strict, so exactly 0x3000 is out of view.
    const auto difference = static_cast<std::int16_t>(static_cast<std::uint16_t>(h1 - h2));
    return difference > -MAGIC_CIRCLE_HALF_CONE && difference < MAGIC_CIRCLE_HALF_CONE;
}

// Measures from the setup's eye over three lanes, unlike the planar distance in
// update_magic_circle. At 7300 units 300 of the 600 are left, which gives 0.5; from 7600 on the
// result is 0 and never negative.
data::NativeFloat magic_circle_fade(const data::NativeVec4& point, const CameraSetup& setup) {
    data::NativeFloat sum = data::NATIVE_ZERO;
    for (std::size_t i = 0; i < 3; ++i) {
        const data::NativeFloat d = data::native_minus(point[i], setup.eye[i]);
        sum = data::native_plus(sum, data::native_mul(d, d));
    }
    const data::NativeFloat distance = data::native_sqrt(sum);
    if (!data::native_less(MAGIC_CIRCLE_SHOWN, distance)) return data::NATIVE_ONE;
    const data::NativeFloat left = data::native_minus(data::native_plus(MAGIC_CIRCLE_SHOWN, MAGIC_CIRCLE_FADE_SPAN), distance);
    if (!data::native_less(data::NATIVE_ZERO, left)) return data::NATIVE_ZERO;
    return data::native_div(left, MAGIC_CIRCLE_FADE_SPAN);
}

data::NativeMat4 magic_circle_matrix(const data::NativeVec4& position, const data::NativeVec3& angles) {
    return vu_placement(position, angles);
}

std::optional<data::NativeFloat> present_magic_circle(const MagicCircle& circle, MagicCircleAssets& assets,
                                                      desktop::Layers& layers, const Matrix4& view,
                                                      const CameraRecord& camera, const data::NativeVec4& position,
                                                      const data::NativeVec3& angles, const LightRig& rig) {
    // Relies on the flag left by the latest update_magic_circle; a freshly made circle is not
    // visible until then.
    if (circle.visible == 0) return std::nullopt;
    const CameraSetup& setup = magic_circle_camera(camera);
    if (!magic_circle_in_view(position, setup)) return std::nullopt;
    const data::NativeFloat fade = magic_circle_fade(position, setup);
    // A fade of 0 stops here, so a returned value is greater than 0.
    if (!data::native_less(data::NATIVE_ZERO, fade)) return std::nullopt;
    const Matrix4 placement = magic_circle_host(magic_circle_matrix(position, angles));
    const ClipCursor cursor{.clip = circle.clip, .frame = circle.time, .sample_frame = circle.time, .step = circle.step};
    // The same fade goes to the model and then to the particles, so both fade together. It is
    // returned even when no particle made a quad.
    present_model(assets.model, layers, MAGIC_CIRCLE_DEPTH, view, cursor, placement, std::bit_cast<float>(fade.bits),
                  std::optional<LightProvider>{field_light_provider(rig)}, ClumpShading{}, std::nullopt);
    magic_circle_push_particles(circle, assets, layers, view, fade);
    return fade;
}

}  // namespace ostwend::world
