#include "world/field/magic_circle.hpp"

#include <bit>

#include "data/field/field_torus.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_records.hpp"
#include "world/field/field_clumps.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_draw.hpp"
#include "world/field/field_helpers.hpp"

namespace ostwend::world {

namespace {

constexpr std::string_view MAGIC_CIRCLE_SCENE = "xmagcir";
constexpr std::string_view MAGIC_CIRCLE_MODEL = "CMP_xmagcir0";
constexpr std::string_view MAGIC_CIRCLE_MATERIAL = "MAT_clut";
constexpr std::string_view MAGIC_CIRCLE_PALETTE = "CLT_x031c2";
constexpr std::string_view MAGIC_CIRCLE_PATTERN = "EFF_xmagpat1";
constexpr std::uint32_t MAGIC_CIRCLE_SEED = 4352;
constexpr std::uint64_t PATTERN_SPRITE_BYTES = 8;  // u, v, alpha and a spare half word
constexpr data::NativeFloat MAGIC_CIRCLE_CULL{0x461C4000u};   // 10000.0
constexpr data::NativeFloat MAGIC_CIRCLE_SHOWN{0x45DAC000u};  // 7000.0
constexpr data::NativeFloat MAGIC_CIRCLE_FADE_SPAN{0x44160000u};  // 600.0
constexpr std::int32_t MAGIC_CIRCLE_HALF_CONE = 0x3000;
constexpr std::int16_t MAGIC_CIRCLE_DEPTH = 20;


std::int32_t magic_circle_heading(const data::NativeVec4& to, const data::NativeVec4& from) {
    return data::radians_to_angle16(
        data::native_atan2(data::native_minus(to[1], from[1]), data::native_minus(to[0], from[0])));
}

Matrix4 magic_circle_host(const data::NativeMat4& m) {
    Matrix4 out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[4 * r + c] = std::bit_cast<float>(m[r][c].bits);
    return out;
}

}  // namespace

draw::Blend pattern_blend(std::uint16_t flags) { return clump_override_blend(static_cast<std::uint8_t>(flags & 7u)); }

std::expected<ParticlePattern, data::AssetError> read_particle_pattern(const data::SceneResource& scene,
                                                                       std::string_view object_name) {
    const std::optional<std::uint32_t> object = scene_object_index(scene, object_name);
    const data::WbxSection section = data::parse_record_section(scene.index);
    const std::span<const std::uint8_t> bytes = scene.index.member();
    const data::WbxRecord* record = object ? find_object_record(section.records, bytes, *object) : nullptr;
    if (record == nullptr) return std::unexpected(data::AssetError::not_found(std::string{object_name}));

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
    bool found = false;
    for (std::size_t i = 0; i < textures->textures.size() && !found; ++i) {
        if (textures->textures[i].object != p.texture_object) continue;
        p.texture_entry = static_cast<std::uint32_t>(i);
        found = true;
    }
    if (!found) return std::unexpected(data::AssetError::not_found(std::string{object_name} + "'s texture"));
    return p;
}

std::expected<MagicCircleAssets, data::AssetError> load_magic_circle_assets(const data::Archive& archive) {
    auto loaded = data::load_scene_resource(archive, MAGIC_CIRCLE_SCENE);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    auto scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    const auto start = read_object_short(*scene, MAGIC_CIRCLE_PATTERN);
    if (!start) return std::unexpected(start.error());
    auto pattern = read_particle_pattern(*scene, MAGIC_CIRCLE_PATTERN);
    if (!pattern) return std::unexpected(std::move(pattern.error()));
    auto model = new_model_instance(scene, MAGIC_CIRCLE_MODEL);
    if (!model) return std::unexpected(std::move(model.error()));
    auto bound = bind_clut_textures(*model, MAGIC_CIRCLE_MATERIAL, MAGIC_CIRCLE_PALETTE);
    if (!bound) return std::unexpected(std::move(bound.error()));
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
    if (plain_offsets) {
        for (std::size_t i = 0; i < 4; ++i) offset[i] = data::native_minus(position[i], camera[i]);
    } else {
        offset = data::wrap_field_delta(position, camera);
    }
    const data::NativeFloat d = data::field_planar_distance(offset);
    if (distance_cull && data::native_less(MAGIC_CIRCLE_CULL, d)) {
        circle.active = 0;
        for (PortalParticle& p : circle.particles) p.alive = 0;
        circle.visible = 0;
        return false;
    }
    if (circle.active == 0) {
        rules.reset(circle, assets.start_value);
        circle.active = 1;
    }
    if (circle.particle_mode >= 1 && circle.particle_mode <= 4) ++circle.particle_count;
    rules.emit(circle, circle.particle_mode, circle.particle_count, position);
    rules.update(circle, plain_offsets ? std::nullopt : std::optional{camera}, assets.generator, assets.pattern);

    circle.visible = data::native_less(d, MAGIC_CIRCLE_SHOWN) || !distance_cull ? 1 : 0;
    if (circle.visible == 0) return false;
    const auto& clips = assets.scene->clips;
    if (circle.clip >= clips.size()) data::invariant_failure("magic circle clip outside the circle scene's clips");
    return advance_field_clip(circle.time, circle.reached_time, circle.step, clips[circle.clip]);
}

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
    const auto difference = static_cast<std::int16_t>(static_cast<std::uint16_t>(h1 - h2));
    return difference > -MAGIC_CIRCLE_HALF_CONE && difference < MAGIC_CIRCLE_HALF_CONE;
}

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
    if (circle.visible == 0) return std::nullopt;
    const CameraSetup& setup = magic_circle_camera(camera);
    if (!magic_circle_in_view(position, setup)) return std::nullopt;
    const data::NativeFloat fade = magic_circle_fade(position, setup);
    if (!data::native_less(data::NATIVE_ZERO, fade)) return std::nullopt;
    const Matrix4 placement = magic_circle_host(magic_circle_matrix(position, angles));
    const ClipCursor cursor{.clip = circle.clip, .frame = circle.time, .sample_frame = circle.time, .step = circle.step};
    present_model(assets.model, layers, MAGIC_CIRCLE_DEPTH, view, cursor, placement, std::bit_cast<float>(fade.bits),
                  std::optional<LightProvider>{field_light_provider(rig)}, ClumpShading{}, std::nullopt);
    return fade;
}

}  // namespace ostwend::world
