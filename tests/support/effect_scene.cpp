#include "support/effect_scene.hpp"

#include "data/native/host_single.hpp"
#include "data/scene/wbx_index.hpp"
#include "support/wbx_builder.hpp"

#include <bit>
#include <stdexcept>

namespace ostwend::support {
namespace {

constexpr std::uint32_t EFFECT_SCENE_VERSION = 0x100;
constexpr std::uint8_t EFFECT_SCENE_SHEET_LOG2 = 4;

// Top left, top right, bottom left, bottom right.
constexpr std::uint32_t EFFECT_SCENE_COLOURS[] = {0xE02010u, 0x20D040u, 0x3040F0u, 0xF0E0E0u};
constexpr std::uint32_t EFFECT_SCENE_ALT_COLOURS[] = {0x10F0F0u, 0xF010F0u, 0xF0F010u, 0x101010u};

std::vector<std::uint32_t> effect_scene_palette(const std::uint32_t (&colours)[4], std::uint8_t alpha) {
    std::vector<std::uint32_t> entries(256, 0);
    for (std::size_t i = 0; i < 4; ++i) entries[i] = colours[i] | std::uint32_t{alpha} << 24;
    return entries;
}

}  // namespace

std::vector<std::uint8_t> eff_object_payload(const EffSceneSprite& sprite, std::uint32_t id) {
    const std::uint32_t lo = std::bit_cast<std::uint32_t>(-sprite.half_size);
    const std::uint32_t hi = std::bit_cast<std::uint32_t>(sprite.half_size);
    LeWriter out;
    out.u32(id).u32(sprite.texture.value_or(EFFECT_SCENE_SHEET)).u16(sprite.blend).zeros(4);
    out.u16(sprite.count.value_or(static_cast<std::uint16_t>(sprite.patterns.size())));
    out.u32(lo).u32(lo).u32(hi).u32(hi).u16(2048).u16(2048);
    for (const data::EffPattern& p : sprite.patterns) out.u16(p.u).u16(p.v).u16(p.level).u16(0);
    return out.take();
}

std::vector<std::uint8_t> effect_scene(const EffScene& scene) {
    WbxBuilder b;
    b.version(EFFECT_SCENE_VERSION).name(scene.name);
    b.object("TEX_particle00").object("CLT_particle00").object("CLT_particle01");
    for (const EffSceneSprite& s : scene.sprites) b.object(s.name);
    for (const std::string& p : scene.palettes) b.object(p);

    b.record(data::WBX_KIND_PALETTE, palette_payload(EFFECT_SCENE_VERSION, EFFECT_SCENE_PALETTE,
                                                      effect_scene_palette(EFFECT_SCENE_COLOURS, scene.quadrant_alpha)));
    b.record(data::WBX_KIND_PALETTE,
             palette_payload(EFFECT_SCENE_VERSION, EFFECT_SCENE_ALT_PALETTE,
                             effect_scene_palette(EFFECT_SCENE_ALT_COLOURS, scene.quadrant_alpha)));
    for (std::size_t i = 0; i < scene.palettes.size(); ++i)
        b.record(data::WBX_KIND_PALETTE,
                 palette_payload(EFFECT_SCENE_VERSION,
                                 EFFECT_SCENE_FIRST_SPRITE + static_cast<std::uint32_t>(scene.sprites.size() + i),
                                 effect_scene_palette(EFFECT_SCENE_COLOURS, scene.quadrant_alpha)));
    const std::size_t side = std::size_t{1} << EFFECT_SCENE_SHEET_LOG2;
    std::vector<std::uint8_t> indices(side * side);
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x)
            indices[y * side + x] = static_cast<std::uint8_t>((x >= side / 2 ? 1 : 0) + (y >= side / 2 ? 2 : 0));
    TextureLayout sheet{.object = EFFECT_SCENE_SHEET,
                        .palette = scene.sheet_palette,
                        .flags = scene.sheet_flags,
                        .alpha = scene.alpha_reference,
                        .width_log2 = EFFECT_SCENE_SHEET_LOG2,
                        .height_log2 = EFFECT_SCENE_SHEET_LOG2};
    sheet.levels.push_back(std::move(indices));
    b.record(data::WBX_KIND_TEXTURE, texture_payload(EFFECT_SCENE_VERSION, sheet));

    for (std::size_t i = 0; i < scene.sprites.size(); ++i)
        if (scene.sprites[i].record)
            b.record(data::WBX_KIND_0E00,
                     eff_object_payload(scene.sprites[i], EFFECT_SCENE_FIRST_SPRITE + static_cast<std::uint32_t>(i)));
    return b.build();
}

data::CameraRotation effect_scene_camera() {
    using data::native_word;
    return {data::NativeVec3{native_word(1), native_word(0), native_word(0)},
            data::NativeVec3{native_word(0), native_word(1), native_word(0)},
            data::NativeVec3{native_word(0), native_word(0), native_word(1)}};
}

data::NativeMat4 effect_scene_view() {
    using data::native_word;
    data::NativeMat4 m{};
    m[0][0] = native_word(8);
    m[1][1] = native_word(8);
    m[2][2] = native_word(1);
    m[3] = {native_word(16384), native_word(16384), native_word(4), native_word(8)};
    return m;
}

data::WbxIndex effect_scene_index(const EffScene& scene) {
    auto index = data::parse_wbx_index(share(effect_scene(scene)));
    if (!index) throw std::runtime_error(index.error().text());
    return std::move(*index);
}

}  // namespace ostwend::support
