/*
 * Loads a sprite's patterns and texture, projects it as a camera-facing quad and turns that into a
 * draw primitive for the sorted layers. load_eff_resource makes the EffSprite;
 * build_spell_sprite_item gets the corners from facing_sprite_quad and the vertices and GS state
 * from fill_sprite_prim. submit_spell_sprite queues the primitive with a callback through which
 * interpolate_spell_sprite rebuilds it between two poses, while submit_spell_sprite_plain queues
 * it without one. The functions at the end forward view-range and ground-height queries to the
 * data and world code.
 */
#include "client/effects/combat/spell_sprite.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_float.hpp"
#include "data/scene/texture.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_callback.hpp"
#include "client/effects/assets/effect_asset_names.hpp"
#include "world/effect/ground_queries.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include <fmt/format.h>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeMat4;
using data::NativeVec3;

// The GS ALPHA low byte and FIX of each blend mode.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 8> SPELL_SPRITE_BLENDS{{
    {0x44, 0x00},
    {0x48, 0x00},
    {0x42, 0x00},
    {0x09, 0x00},
    {0x09, 0x00},
    {0x64, 0x80},
    {0x68, 0x80},
    {0x62, 0x80},
}};

constexpr std::uint8_t SPELL_SPRITE_CLAMP_FLAG = 0x10;
constexpr std::uint8_t SPELL_SPRITE_ALPHA_GEQUAL = 5;
constexpr std::uint8_t SPELL_SPRITE_FAIL_FB_ONLY = 1;
// The screen origin in GS window coordinates, which carry 4 fraction bits: 0x7000 is pixel 1792
// and 0x7200 below is pixel 1824. fill_sprite_prim subtracts both before dividing by 16.
constexpr std::uint32_t SPELL_SPRITE_SCREEN_X = 0x7000;
constexpr std::uint32_t SPELL_SPRITE_SCREEN_Y = 0x7200;
constexpr std::uint8_t SPELL_SPRITE_MAX_EXPONENT = 11;  // sizes of 2^11 and more give 0
// Pattern u and v count in 4096ths of the texture sheet, whatever its size in texels.
constexpr float SPELL_SPRITE_SHEET_UNITS = 4096.0f;
// In 16-bit angle units, with 0x10000 as a full turn, this is 67.5 degrees.
constexpr std::int16_t SPELL_SPRITE_HALF_ARC = 0x3000;

// 2^exponent as a native word.
NativeFloat spell_sprite_power(std::uint8_t exponent) {
    // The power is built straight from the float's exponent field: exponent 7 gives 134 << 23,
    // which is 0x43000000 or 128.0.
    if (exponent >= SPELL_SPRITE_MAX_EXPONENT) return NativeFloat{};
    return NativeFloat{static_cast<std::uint32_t>(127 + exponent) << 23};
}

// A number whose raised exponent stays below 255 is raised exactly and a zero-exponent word is its signed zero;
// saturating words and the sizes that give 0 take the product.
[[gnu::always_inline]] inline NativeFloat spell_sprite_texel_coordinate(NativeFloat c, std::uint8_t exponent) {
    // Adding to the exponent field multiplies by a power of two without rounding: 0.5 has field
    // 126, and size exponent 7 makes it 133, which is 64.0. In the test below, e - 1u wraps to a
    // huge value when e is 0, so zero-exponent words fall through to the signed-zero case.
    const std::uint32_t e = (c.bits >> 23) & 0xFFu;
    if (exponent < SPELL_SPRITE_MAX_EXPONENT) [[likely]] {
        if (e - 1u < 254u - exponent) [[likely]] return NativeFloat{c.bits + (std::uint32_t{exponent} << 23)};
        if (e == 0) return NativeFloat{c.bits & data::NATIVE_SIGN_BIT};
    }
    return data::native_mul(c, spell_sprite_power(exponent));
}

// The host-float twin of spell_sprite_power. It keeps the same cutoff, so pattern offsets and
// texel coordinates agree on which sizes give 0.
float spell_sprite_texels(std::uint8_t exponent) {
    if (exponent >= SPELL_SPRITE_MAX_EXPONENT) return 0.0f;
    return static_cast<float>(1u << exponent);
}

// The first scale goes in the low 32 bits and the second in the high 32, as raw float words, for
// the billboard matrix call.
std::uint64_t spell_sprite_pack_scale(SpriteScale scale) {
    return std::uint64_t{scale[0].bits} | (std::uint64_t{scale[1].bits} << 32);
}

// Works in host floats; rounding may leave the result at t = 1 slightly off the target, which is
// why interpolate_spell_sprite copies the end pose instead of calling this.
float spell_sprite_lerp(NativeFloat from, NativeFloat to, float t) {
    const float a = data::host_single(from);
    return a + (data::host_single(to) - a) * t;
}

}  // namespace

std::expected<EffSprite, std::string> load_eff_resource(const data::WbxIndex& container, std::string_view name,
                                                        std::optional<std::string_view> palette) {
    // An empty name is treated as missing without a lookup.
    const std::optional<std::uint32_t> object = name.empty() ? std::nullopt : find_object_name(container, name);
    if (!object) return std::unexpected(fmt::format("missing Lathrim {}", name));

    auto record = data::find_eff_record(container, *object);
    if (!record) return std::unexpected(std::move(record.error()).text());
    auto set = data::decode_texture_set(container);
    if (!set) return std::unexpected(std::move(set.error()).text());

    // The sprite record names its texture by object id, so the match is on the texture record's
    // object and not on its position in the set.
    const auto entry = std::ranges::find(set->textures, record->texture, &data::TextureRecord::object);
    if (entry == set->textures.end()) return std::unexpected(fmt::format("missing Lathrim {} texture", name));

    EffSpriteTexture texture{.object = entry->object,
                             .palette = entry->palette,
                             .flags = entry->flags,
                             .alpha_reference = entry->alpha,
                             .width_log2 = entry->width_log2,
                             .height_log2 = entry->height_log2};
    // A named palette replaces the texture's own before the check below, so the palette that will
    // really be drawn with is the one that must exist in the set.
    if (palette) {
        const auto named = find_object_name(container, *palette);
        if (!named) return std::unexpected(fmt::format("missing Lathrim {}", *palette));
        texture.palette = *named;
    }
    if (!set->palettes.contains(texture.palette))
        return std::unexpected(fmt::format("unresolved Lathrim {} palette or mipmap packet", name));

    // The layer and depth that later drawing reads are not set here and keep the defaults of
    // EffSprite.
    return EffSprite{.source = container.name, .object = std::move(*record), .texture = texture};
}

NativeFloat sprite_texel_coordinate(NativeFloat c, std::uint8_t exponent) {
    return spell_sprite_texel_coordinate(c, exponent);
}

draw::Blend spell_sprite_blend(std::uint16_t mode) {
    // Only the low three bits choose the entry, so mode 8 acts as mode 0. The GS blends as (A - B)
    // * C + D with two bits for each selector: 0x44 unpacks to a 0, b 1, c 0, d 1, which is source
    // over destination weighted by source alpha. The last three entries select FIX instead, where
    // 0x80 stands for 1.0.
    const auto [alpha, fix] = SPELL_SPRITE_BLENDS[mode & 7u];
    return draw::Blend{.a = static_cast<std::uint8_t>(alpha & 3u),
                       .b = static_cast<std::uint8_t>((alpha >> 2) & 3u),
                       .c = static_cast<std::uint8_t>((alpha >> 4) & 3u),
                       .d = static_cast<std::uint8_t>((alpha >> 6) & 3u),
                       .fix = fix};
}

std::optional<SpellSpriteItem> build_spell_sprite_item(const EffSprite& sprite, const data::CameraRotation& camera,
                                                       const NativeMat4& view, const NativeVec3& position,
                                                       std::uint16_t frame, NativeFloat alpha, SpriteScale scale,
                                                       NativeFloat angle, const SpriteFog* fog) {
    // Checked before the camera's facing factor is worked out, so an empty sprite costs nothing.
    if (sprite.object.patterns.empty()) return std::nullopt;
    return build_facing_sprite_item(sprite, data::sprite_facing_factor(camera), view, position, frame, alpha, scale,
                                    angle, fog);
}

// For single sprites: it creates the NativeHostUnit itself. A caller drawing many can hold one
// unit and use the overload below, which avoids a switch per sprite.
std::optional<FacingSpriteQuad> facing_sprite_quad(const EffSprite& sprite, const NativeMat4& facing,
                                                  const NativeMat4& view, const NativeVec3& position,
                                                  std::uint16_t frame, NativeFloat alpha, SpriteScale scale,
                                                  NativeFloat angle) {
    if (sprite.object.patterns.empty()) return std::nullopt;
    const data::NativeHostUnit unit;  // one switch for the matrix and the corners
    return facing_sprite_quad(unit, sprite, facing, view, position, frame, alpha, scale, angle);
}

std::optional<FacingSpriteQuad> facing_sprite_quad(const data::NativeHostUnit& unit, const EffSprite& sprite,
                                                  const NativeMat4& facing, const NativeMat4& view,
                                                  const NativeVec3& position, std::uint16_t frame, NativeFloat alpha,
                                                  SpriteScale scale, NativeFloat angle) {
    // Repeated here because this overload is also callable directly, and the matrix would be
    // wasted on a sprite without patterns.
    if (sprite.object.patterns.empty()) return std::nullopt;
    return facing_sprite_quad(
        unit, sprite,
        data::sprite_billboard_matrix_facing(unit, facing, view, position, spell_sprite_pack_scale(scale), angle), frame,
        alpha);
}

std::optional<FacingSpriteQuad> facing_sprite_quad(const data::NativeHostUnit& unit, const EffSprite& sprite,
                                                  const NativeMat4& matrix, std::uint16_t frame, NativeFloat alpha) {
    const std::size_t count = sprite.object.patterns.size();
    // Has to come before the modulo below, which would otherwise divide by zero.
    if (count == 0) return std::nullopt;
    // Frames past the end wrap round: frame 10 of 8 patterns shows pattern 2. The comparison
    // merely spares the division for frames already in range.
    const std::size_t pattern = frame < count ? frame : frame % count;
    const auto quad = data::project_eff_sprite(unit, sprite.object, pattern, matrix, alpha);
    // The projection can refuse a quad; the empty result then travels up, and the submit functions
    // queue nothing.
    if (!quad) return std::nullopt;
    return FacingSpriteQuad{.matrix = matrix, .quad = *quad};
}

namespace {

// Both fill forms; `rgba` is every vertex's colour.
[[gnu::always_inline]] inline void fill_sprite_prim(const EffSprite& sprite, const NativeMat4& matrix,
                                                    const data::EffSpriteQuad& quad, const SpriteFog* fog,
                                                    std::array<std::uint8_t, 4> rgba, draw::Prim& prim) {
    const std::uint8_t width = sprite.texture.width_log2;
    const std::uint8_t height = sprite.texture.height_log2;
    prim.vertices.assign_inline(quad.corners.size(), [&](std::size_t i) {
        const data::EffSpriteCorner& c = quad.corners[i];
        // An x of 0x7080 is 0x80 past the origin, and 128 / 16 puts the vertex at pixel 8. The
        // subtraction is signed, so corners left of or above the screen come out negative.
        return draw::Vertex{.x = static_cast<float>(c.x - static_cast<std::int32_t>(SPELL_SPRITE_SCREEN_X)) / 16.0f,
                            .y = static_cast<float>(c.y - static_cast<std::int32_t>(SPELL_SPRITE_SCREEN_Y)) / 16.0f,
                            .z = static_cast<std::uint32_t>(c.z),
                            .u = data::host_single(spell_sprite_texel_coordinate(c.s, width)),
                            .v = data::host_single(spell_sprite_texel_coordinate(c.t, height)),
                            .rgba = rgba};
    });

    draw::GsState& s = prim.state;
    s.texture.emplace(std::in_place_type<draw::DiscTexture>, sprite.source,
                      static_cast<std::int32_t>(sprite.texture.object), static_cast<std::int32_t>(sprite.texture.palette));
    s.wrap.mode = (sprite.texture.flags & SPELL_SPRITE_CLAMP_FLAG) != 0 ? draw::WrapMode::Clamp : draw::WrapMode::Repeat;
    s.tcc = true;
    s.bilinear = true;
    s.function = draw::TextureFunction::Modulate;
    s.scissor = draw::FULL_FRAME_SCISSOR;
    s.depth = sprite.depth;
    // With no fog given, or with it disabled, s.fog is left as the primitive already had it, so a
    // reused primitive keeps its earlier fog.
    if (fog != nullptr && fog->enabled == 1) {
        const std::int32_t value = data::sprite_fog_value(matrix, fog->params);
        s.fog = draw::Fog{.mode = 1,
                          .factor = static_cast<std::uint8_t>(value),
                          .r = static_cast<std::uint8_t>(fog->colour),
                          .g = static_cast<std::uint8_t>(fog->colour >> 8),
                          .b = static_cast<std::uint8_t>(fog->colour >> 16)};
    }
    const std::uint16_t mode = sprite.object.blend & 7u;
    s.blend = spell_sprite_blend(mode);
    s.scale_class = draw::ScaleClass::Centre;
    // In mode 0 the cutoff fades along with the sprite: a reference of 64 stays 64 at alpha 0x80
    // and drops to 32 at alpha 0x40, so a fading sprite does not lose its pixels to a fixed limit.
    // In the other modes method 0 is the GS test that never passes, and the framebuffer-only fail
    // action then writes colour but leaves the depth buffer alone.
    s.alpha_test = mode == 0
                       ? draw::AlphaTest{.fail = SPELL_SPRITE_FAIL_FB_ONLY,
                                         .method = SPELL_SPRITE_ALPHA_GEQUAL,
                                         .reference = static_cast<std::uint8_t>(
                                             (std::uint32_t{quad.alpha} * sprite.texture.alpha_reference) >> 7)}
                       : draw::AlphaTest{.fail = SPELL_SPRITE_FAIL_FB_ONLY, .method = 0, .reference = 0};
    // Flat shading is enough because every vertex carries the same rgba.
    prim.gouraud = false;
    prim.kind = draw::PrimKind::TriangleStrip;
}

}  // namespace

void fill_facing_sprite_prim(const EffSprite& sprite, const FacingSpriteQuad& projected, const SpriteFog* fog,
                             draw::Prim& prim) {
    // For GS modulation 0x80 is a factor of one, so the texture's colours stay unchanged and only
    // the alpha varies.
    fill_sprite_prim(sprite, projected.matrix, projected.quad, fog, {0x80, 0x80, 0x80, projected.quad.alpha}, prim);
}

// The caller's rgba tints the vertices, but the mode 0 alpha reference still comes from
// quad.alpha, so the two alphas have to be kept in step by the caller.
void fill_facing_sprite_prim(const EffSprite& sprite, const NativeMat4& matrix, const data::EffSpriteQuad& quad,
                             const SpriteFog* fog, std::array<std::uint8_t, 4> rgba, draw::Prim& prim) {
    fill_sprite_prim(sprite, matrix, quad, fog, rgba, prim);
}

std::optional<SpellSpriteItem> build_facing_sprite_item(const EffSprite& sprite, const NativeMat4& facing,
                                                        const NativeMat4& view, const NativeVec3& position,
                                                        std::uint16_t frame, NativeFloat alpha, SpriteScale scale,
                                                        NativeFloat angle, const SpriteFog* fog) {
    const auto projected = facing_sprite_quad(sprite, facing, view, position, frame, alpha, scale, angle);
    if (!projected) return std::nullopt;
    SpellSpriteItem item;
    fill_facing_sprite_prim(sprite, *projected, fog, item.prim);
    // The layers sort by this key, so it has to come from the same projection as the vertices.
    item.sort_key = projected->quad.depth_ratio;
    return item;
}

void interpolate_spell_sprite(const SpellSpriteMotion& m, float t, draw::Prim& prim) {
    const EffSprite& sprite = *m.sprite;
    NativeVec3 position;
    NativeFloat alpha;
    SpriteScale scale;
    NativeFloat angle;
    std::uint16_t frame = m.from.frame;
    // At the end of the step the target pose is copied as it stands, without interpolation error.
    // The frame moves on only when blend_patterns is set; otherwise the start frame is kept even
    // here.
    if (t >= 1.0f) {
        position = m.to.position;
        alpha = m.to.alpha;
        scale = m.to.scale;
        angle = data::angle16_to_radians(m.to.angle);
        if (m.blend_patterns) frame = m.to.frame;
    } else {
        for (std::size_t i = 0; i < 3; ++i)
            position[i] = data::native_word(spell_sprite_lerp(m.from.position[i], m.to.position[i], t));
        alpha = data::native_word(spell_sprite_lerp(m.from.alpha, m.to.alpha, t));
        for (std::size_t i = 0; i < 2; ++i)
            scale[i] = data::native_word(spell_sprite_lerp(m.from.scale[i], m.to.scale[i], t));
        // The signed difference turns the short way round.
        const auto turn = static_cast<std::int16_t>(static_cast<std::uint16_t>(m.to.angle - m.from.angle));
        // From 0xF000 to 0x1000 the wrapped difference is 0x2000, so the sprite turns 45 degrees
        // forward and t = 0.5 adds half of that, where a plain subtraction would turn it 315
        // degrees back.
        angle = data::native_word(data::host_single(data::angle16_to_radians(m.from.angle)) +
                                  data::host_single(data::angle16_to_radians(turn)) * t);
    }

    auto item = build_spell_sprite_item(sprite, m.camera, m.view, position, frame, alpha, scale, angle);
    // Emptying the vertices makes the primitive draw nothing, where leaving them would show the
    // shape of an earlier call.
    if (!item) {
        prim.vertices.clear();
        return;
    }
    const auto& patterns = sprite.object.patterns;
    // Patterns are indexed here without the wrap of facing_sprite_quad, so both frames must be in
    // range; otherwise the start pattern is drawn unblended.
    if (t < 1.0f && m.blend_patterns && m.from.frame != m.to.frame && m.from.frame < patterns.size() &&
        m.to.frame < patterns.size()) {
        const data::EffPattern& a = patterns[m.from.frame];
        const data::EffPattern& b = patterns[m.to.frame];
        // The differences are signed, as the next pattern may lie left of or above the current
        // one. A u step of 256 is 256 / 4096 = 0.0625 of the sheet, which on a texture 128 texels
        // wide becomes an offset of 8 texels.
        const float du = static_cast<float>(std::int32_t{b.u} - std::int32_t{a.u}) / SPELL_SPRITE_SHEET_UNITS;
        const float dv = static_cast<float>(std::int32_t{b.v} - std::int32_t{a.v}) / SPELL_SPRITE_SHEET_UNITS;
        // The quad keeps the start pattern's coordinates; the offset leads from there to the
        // target pattern, and the weight t moves the mix towards it.
        item->prim.state.texture =
            draw::DiscBlendTexture{.member = sprite.source,
                                   .offset = {du * spell_sprite_texels(sprite.texture.width_log2),
                                              dv * spell_sprite_texels(sprite.texture.height_log2)},
                                   .texture = static_cast<std::int32_t>(sprite.texture.object),
                                   .palette = static_cast<std::int32_t>(sprite.texture.palette),
                                   .weight = t};
    }
    // The whole primitive is replaced, state included, so nothing set on it earlier survives a
    // callback.
    prim = std::move(item->prim);
}

void submit_spell_sprite(const SharedEffSprite& sprite, desktop::Layers& layers, const data::CameraRotation& camera,
                         const NativeMat4& view, const SpritePose& from, const SpritePose& to, bool blend_patterns) {
    // The queued primitive and its sort key come from the start pose. The callback changes only
    // the primitive, so the sprite keeps this place in the order while it moves.
    auto item = build_spell_sprite_item(*sprite, camera, view, from.position, from.frame, from.alpha, from.scale,
                                        data::angle16_to_radians(from.angle));
    if (!item) return;
    // The motion lives in the callback's own block of the builder's pool, so a warm step allocates nothing.
    draw::DrawCallback callback = draw::DrawCallback::for_prim(
        layers.callbacks, [motion = SpellSpriteMotion{.sprite = sprite, .camera = camera, .view = view, .from = from,
                                                      .to = to, .blend_patterns = blend_patterns}](
                              float t, draw::Prim& prim) { interpolate_spell_sprite(motion, t, prim); });
    desktop::push_sorted_prim_with_callback(layers, sprite->layer, item->sort_key, draw::Cmd{std::move(item->prim)},
                                            std::move(callback));
}

// The angle is passed on unconverted and so must be in radians, unlike the 16-bit angle of a
// SpritePose. Without a callback the sprite stays at this one pose until it is submitted again.
void submit_spell_sprite_plain(const EffSprite& sprite, desktop::Layers& layers, const data::CameraRotation& camera,
                               const NativeMat4& view, const NativeVec3& position, std::uint16_t frame,
                               NativeFloat alpha, SpriteScale scale, NativeFloat angle) {
    auto item = build_spell_sprite_item(sprite, camera, view, position, frame, alpha, scale, angle);
    if (!item) return;
    desktop::push_sorted_prim(layers, sprite.layer, item->sort_key, draw::Cmd{std::move(item->prim)});
}

// Tests direction only, against the fixed half arc; arc_and_reach_test takes its limits from the
// data code instead.
bool arc_test(const data::ViewFrame& view, const data::NativeVec4& target) {
    return data::within_view_arc(view, target, SPELL_SPRITE_HALF_ARC);
}

bool arc_and_reach_test(const data::ViewFrame& view, const data::NativeVec4& target) {
    return data::within_arc_and_reach(view, target);
}

data::NativeVec4 ring_nearest_position(const data::ViewFrame& view, const data::NativeVec4& position) {
    return data::unwrap_near_origin(view.space, position);
}

data::NativeVec4 stored_position(const StoredPosition& record) { return record.position; }

namespace {

constexpr std::uint64_t SPELL_GROUND_FIELD = 0;

// Terrain is offered only when area_kind is 0. In other areas it is null, so the queries below
// have just the collision meshes to work with, even if the scene holds a placement.
world::GroundScene spell_ground(const SpellGroundScene& scene, world::CollisionWorld* meshes) {
    return {.meshes = meshes, .terrain = scene.area_kind == SPELL_GROUND_FIELD ? scene.placement : nullptr};
}

}  // namespace

data::NativeFloat ground_height_near_scene(const SpellGroundScene& scene, world::CollisionWorld* meshes,
                                           const data::NativeVec4& position, data::NativeFloat height_offset) {
    // The ground queries take three components, so the fourth is dropped here.
    data::NativeVec3 point{position[0], position[1], position[2]};
    return world::ground_height_in_span(spell_ground(scene, meshes), point, height_offset);
}

data::NativeFloat ground_hit_below_scene(const SpellGroundScene& scene, world::CollisionWorld* meshes,
                                         const data::NativeVec4& position) {
    // The mask limits which ground surfaces count for this query; ground_height_near_scene passes
    // none.
    return world::ground_hit_below(spell_ground(scene, meshes), {position[0], position[1], position[2]},
                                   world::GROUND_MASK_HITS);
}

// Each call advances the caller's stream, so an added or removed call changes the numbers that
// later users of that stream get.
std::uint32_t lcg_next_value(data::LcgStream& stream) { return data::lcg_next(stream); }

}  // namespace ostwend::client
