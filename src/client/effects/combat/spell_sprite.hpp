#pragma once

// EFF sprites of the scene containers: loading one by object name, the camera-facing primitive of one of its
// frames in the game's eight blend modes, and the display callback that redraws it between two game steps.

#include "data/effect/coordinate_space.hpp"
#include "data/effect/eff_record.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/native_matrix.hpp"
#include "data/scene/wbx_types.hpp"
#include "data/view/sprite_billboard.hpp"
#include "draw/draw_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::data {
struct LathrimFieldPlacement;
}
namespace ostwend::world {
struct CollisionWorld;
}

namespace ostwend::client {

/// What a sprite reads of its texture record.
struct EffSpriteTexture {
    std::uint32_t object = 0;
    std::uint32_t palette = 0;  // the resolved palette's object id
    std::uint8_t flags = 0;     // bit 4: clamped addressing
    std::uint8_t alpha_reference = 0;
    std::uint8_t width_log2 = 0;
    std::uint8_t height_log2 = 0;
};

/// A loaded sprite; shared by every display callback drawing it, never changed after its owner's overrides.
struct EffSprite {
    std::string source;  // the container's name, the texture name of every primitive
    data::EffRecord object;
    EffSpriteTexture texture;
    draw::Depth depth{true, 2};
    std::int16_t layer = 20;
};

using SharedEffSprite = std::shared_ptr<const EffSprite>;

/// The sprite of the object named `name` over its texture, with the palette named `palette` when given.
/// Messages: "missing Lathrim {name}", an asset error's text, "missing Lathrim {name} texture", "missing
/// Lathrim {palette}", "unresolved Lathrim {name} palette or mipmap packet".
std::expected<EffSprite, std::string> load_eff_resource(const data::WbxIndex& container, std::string_view name,
                                                        std::optional<std::string_view> palette = std::nullopt);

/// Fog of a sprite build: on only when `enabled` is 1; `colour` is 24-bit RGB, red in the low byte.
struct SpriteFog {
    std::uint32_t enabled = 0;
    data::SpriteFog params;
    std::uint32_t colour = 0;
};

/// The two size factors of a quad, horizontal first.
using SpriteScale = std::array<data::NativeFloat, 2>;

struct SpellSpriteItem {
    data::NativeFloat sort_key{};
    draw::Prim prim;
};

/// The primitive of one frame (frame modulo the pattern count) at the position; none when the quad leaves the
/// drawable range or the sprite has no patterns. `angle` is in radians.
std::optional<SpellSpriteItem> build_spell_sprite_item(const EffSprite& sprite, const data::CameraRotation& camera,
                                                       const data::NativeMat4& view, const data::NativeVec3& position,
                                                       std::uint16_t frame, data::NativeFloat alpha, SpriteScale scale,
                                                       data::NativeFloat angle, const SpriteFog* fog = nullptr);

/// The same from the camera's facing factor (data::sprite_facing_factor), for many sprites of one camera.
std::optional<SpellSpriteItem> build_facing_sprite_item(const EffSprite& sprite, const data::NativeMat4& facing,
                                                        const data::NativeMat4& view, const data::NativeVec3& position,
                                                        std::uint16_t frame, data::NativeFloat alpha, SpriteScale scale,
                                                        data::NativeFloat angle, const SpriteFog* fog = nullptr);

/// What build_facing_sprite_item projects before it builds the primitive.
struct FacingSpriteQuad {
    data::NativeMat4 matrix{};
    data::EffSpriteQuad quad;
};
std::optional<FacingSpriteQuad> facing_sprite_quad(const EffSprite& sprite, const data::NativeMat4& facing,
                                                  const data::NativeMat4& view, const data::NativeVec3& position,
                                                  std::uint16_t frame, data::NativeFloat alpha, SpriteScale scale,
                                                  data::NativeFloat angle);
/// The same inside the caller's switch of the host unit.
std::optional<FacingSpriteQuad> facing_sprite_quad(const data::NativeHostUnit& unit, const EffSprite& sprite,
                                                  const data::NativeMat4& facing, const data::NativeMat4& view,
                                                  const data::NativeVec3& position, std::uint16_t frame,
                                                  data::NativeFloat alpha, SpriteScale scale, data::NativeFloat angle);
/// The same from the sprite's matrix (data::sprite_billboard_matrix_facing of its place, scale and angle).
std::optional<FacingSpriteQuad> facing_sprite_quad(const data::NativeHostUnit& unit, const EffSprite& sprite,
                                                  const data::NativeMat4& matrix, std::uint16_t frame,
                                                  data::NativeFloat alpha);
/// A sheet coordinate in texels of a texture 2^exponent wide: c × 2^exponent natively (0 from 2^11 on).
data::NativeFloat sprite_texel_coordinate(data::NativeFloat c, std::uint8_t exponent);
/// Its primitive into an empty `prim`, as build_facing_sprite_item builds it; the sort key is the quad's depth ratio.
void fill_facing_sprite_prim(const EffSprite& sprite, const FacingSpriteQuad& projected, const SpriteFog* fog,
                             draw::Prim& prim);
/// The same from the quad and its matrix apart, every vertex taking `rgba` in place of the grey with the quad's
/// alpha (the alpha test still reads the quad's alpha).
void fill_facing_sprite_prim(const EffSprite& sprite, const data::NativeMat4& matrix, const data::EffSpriteQuad& quad,
                             const SpriteFog* fog, std::array<std::uint8_t, 4> rgba, draw::Prim& prim);

/// One step's pose of a drawn sprite.
struct SpritePose {
    data::NativeVec3 position{};
    data::NativeFloat alpha{};
    SpriteScale scale{};
    std::uint32_t extra = 0;
    std::uint16_t frame = 0;
    std::uint16_t angle = 0;  // 65,536 units a turn
};

/// What the display callback keeps of a submitted sprite.
struct SpellSpriteMotion {
    SharedEffSprite sprite;
    data::CameraRotation camera{};
    data::NativeMat4 view{};
    SpritePose from;
    SpritePose to;
    bool blend_patterns = false;
};

/// Rewrites the entry's primitive for the fraction t (0 < t ≤ 1) in host single precision; a quad that stops
/// projecting leaves the entry without vertices.
void interpolate_spell_sprite(const SpellSpriteMotion& motion, float t, draw::Prim& prim);

/// Draws the sprite at the from pose into its layer with a display callback toward the to pose; nothing when
/// the quad does not project.
void submit_spell_sprite(const SharedEffSprite& sprite, desktop::Layers& layers, const data::CameraRotation& camera,
                         const data::NativeMat4& view, const SpritePose& from, const SpritePose& to, bool blend_patterns);

/// The same without a callback; `angle` is in radians.
void submit_spell_sprite_plain(const EffSprite& sprite, desktop::Layers& layers, const data::CameraRotation& camera,
                               const data::NativeMat4& view, const data::NativeVec3& position, std::uint16_t frame,
                               data::NativeFloat alpha, SpriteScale scale, data::NativeFloat angle);

/// The blend of the low three bits of an EFF blend mode.
draw::Blend spell_sprite_blend(std::uint16_t mode);

/// The spell spawners' view tests: within the view's half arc 0x3000, and within its arc and reach.
bool arc_test(const data::ViewFrame& view, const data::NativeVec4& target);
bool arc_and_reach_test(const data::ViewFrame& view, const data::NativeVec4& target);
/// The position as is in a plain space; on the ring, its ground axes moved next to the space's origin (the
/// origin plus the folded difference), z and w kept.
data::NativeVec4 ring_nearest_position(const data::ViewFrame& view, const data::NativeVec4& position);

/// A position a spawner callback keeps, handed back as it was stored.
struct StoredPosition {
    data::NativeVec4 position{};
};
data::NativeVec4 stored_position(const StoredPosition& record);

/// What the spell spawners' ground callbacks read of the scene: the kind of place (0 a generated field, 1 a
/// dungeon room, 2 a Doze Rivero section) and its placement; only a field's terrain is asked.
struct SpellGroundScene {
    std::uint64_t area_kind = 0;
    const data::LathrimFieldPlacement* placement = nullptr;
};

/// The ground height within the height offset (negative) below the position, 9900.0 when none; in a field
/// the ground axes are folded onto the ring first.
data::NativeFloat ground_height_near_scene(const SpellGroundScene& scene, world::CollisionWorld* meshes,
                                           const data::NativeVec4& position, data::NativeFloat height_offset);
/// The height of the ground hit (the floor of hit effects) from 105 above to 1000 below the position.
data::NativeFloat ground_hit_below_scene(const SpellGroundScene& scene, world::CollisionWorld* meshes,
                                         const data::NativeVec4& position);

/// One step of the field's stream, handed out as the effects' random source.
std::uint32_t lcg_next_value(data::LcgStream& stream);

}  // namespace ostwend::client
