#pragma once

// What the spell families share: finding their assets by exact name in the field's effect container, and the
// family clump draw, which places every object of one clump by a single world matrix.

#include "data/native/native_matrix.hpp"
#include "data/view/sprite_billboard.hpp"
#include "draw/draw_types.hpp"

#include <array>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostwend::data {
struct SceneResource;
}
namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::world {
struct ClumpShading;
struct LightRig;
}

namespace ostwend::client {

struct EffSprite;

inline constexpr std::int16_t SPELL_CLUMP_LAYER = 20;

/// The index of the first name of the container equal to `name` byte for byte; none when absent.
std::optional<std::uint32_t> spell_name_index(const data::SceneResource& scene, std::string_view name);

/// The object list of the clump record of the name index; none without one.
const std::vector<std::uint32_t>* spell_clump_objects(const data::SceneResource& scene, std::uint32_t name_index);

/// The group name, or for m > 0 the group name followed by "c" and m in decimal.
std::string spell_suffixed_name(std::string_view group, std::uint32_t m);

/// How a family checks a clump's objects: every one drawable, or at least one drawable and every one naming a
/// model that has a model record.
enum class SpellClumpCheck : std::uint8_t { EveryDrawable, SomeDrawable };

/// A family's three loader messages; "{}" stands for the clump name where a message names it.
struct SpellClumpMessages {
    std::string_view missing_name;
    std::string_view missing_record;
    std::string_view unresolved;
};

/// The object list of the named clump, checked; the first failing step gives its message.
std::expected<std::vector<std::uint32_t>, std::string> load_spell_clump(const data::SceneResource& scene,
                                                                       std::string_view name, SpellClumpCheck check,
                                                                       const SpellClumpMessages& messages);

/// A native matrix as host singles, row by row.
draw::Matrix4 spell_host_matrix(const data::NativeMat4& m);

/// diag(scale, 1) turned about x, then y, then z natively, with the position added to the last row.
data::NativeMat4 spell_native_world(const data::NativeVec3& scale, const data::NativeVec3& rotation,
                                    const data::NativeVec3& position, std::span<const std::uint32_t, 3> axes);

enum class MissingSpellModel : std::uint8_t { Skip, Invariant };

/// One object of a family clump as the families ask for it.
struct SpellClumpRequest {
    std::uint32_t model = 0;
    draw::Matrix4 world{};
    float alpha = 0.0f;
    bool lit = false;            // gather the room's lights at the world matrix
    std::size_t skin_count = 0;  // skinned: this many copies of the world matrix
    std::vector<draw::WordPair> overrides;  // (palette, replacement palette)
    const world::ClumpShading* shading = nullptr;  // the room's environment record, when one is passed
    friend bool operator==(const SpellClumpRequest&, const SpellClumpRequest&) = default;
};

/// One posed object of an animated clump: its own matrix, skin matrices and keyed override items, the clip's
/// texture offsets.
struct SpellPosedClumpRequest {
    std::uint32_t model = 0;
    draw::Matrix4 world{};
    float alpha = 0.0f;
    bool lit = false;                      // gather the room's lights at the object's matrix
    std::vector<draw::Matrix4> skin;       // empty for a rigid model
    const std::unordered_map<std::uint32_t, std::uint16_t>* uv = nullptr;  // material -> offset
    std::vector<draw::WordPair> keyed;     // (model id, word) items of the clip's keyed states
    std::vector<draw::WordPair> palette;   // (palette, replacement palette)
};

/// A sprite of a family piece, drawn facing the camera into the sprite's own layer.
struct SpellSpriteRequest {
    data::NativeVec3 position{};
    std::uint16_t frame = 0;
    data::NativeFloat alpha;
    std::array<data::NativeFloat, 2> scale{};
    data::NativeFloat roll;
};

/// Where the families' clumps and sprites go.
class SpellDrawSink {
public:
    virtual ~SpellDrawSink() = default;
    virtual void push_spell_clump(const data::SceneResource& scene, const SpellClumpRequest& request) = 0;
    virtual void push_spell_sprite(const EffSprite& sprite, const SpellSpriteRequest& request) = 0;
    virtual void push_posed_clump(const data::SceneResource& scene, const SpellPosedClumpRequest& request) = 0;
    /// The shadow float and alpha of everything drawn after this in the frame.
    virtual void set_shadow_params(float value, std::uint8_t alpha) = 0;
    /// The object's shadow group, cast at the matrix when the frame records shadows.
    virtual void push_shadow(const data::SceneResource& scene, std::uint32_t object, const draw::Matrix4& world) = 0;
};

/// The frame's layers. Clumps: depth 20, the frame matrix F = M × T (T moving GS screen coordinates to the frame
/// origin), range 1000.0 and the final flag, as every field clump; sprites: built over the camera and M.
class LayersSpellDrawSink final : public SpellDrawSink {
public:
    LayersSpellDrawSink(desktop::Layers& layers, const data::CameraRotation& camera, const data::NativeMat4& screen,
                        const world::LightRig& lights);
    /// Clumps drawn with the view as it is given; sprites as above.
    LayersSpellDrawSink(desktop::Layers& layers, const data::CameraRotation& camera, const data::NativeMat4& screen,
                        const draw::Matrix4& clump_view, const world::LightRig& lights);
    void push_spell_clump(const data::SceneResource& scene, const SpellClumpRequest& request) override;
    void push_spell_sprite(const EffSprite& sprite, const SpellSpriteRequest& request) override;
    void push_posed_clump(const data::SceneResource& scene, const SpellPosedClumpRequest& request) override;
    void set_shadow_params(float value, std::uint8_t alpha) override;
    void push_shadow(const data::SceneResource& scene, std::uint32_t object, const draw::Matrix4& world) override;

private:
    desktop::Layers& layers_;
    data::CameraRotation camera_;
    data::NativeMat4 screen_;
    draw::Matrix4 frame_;
    const world::LightRig& lights_;
    std::vector<draw::Matrix4> skin_;
};

/// F = M × T in host single precision: the screen matrix moved by (-1792, -1824) to the frame origin.
draw::Matrix4 spell_frame_matrix(const data::NativeMat4& screen);

/// Asks for every object of the clump with W at alpha α, each with its own copy of the palette override pairs;
/// an object without a drawable model is skipped or is a broken invariant with `invariant_text`.
void draw_family_clump(SpellDrawSink& sink, const data::SceneResource& scene, std::span<const std::uint32_t> objects,
                       const draw::Matrix4& world, float alpha, std::span<const draw::WordPair> overrides,
                       MissingSpellModel missing, const char* invariant_text,
                       const world::ClumpShading* shading = nullptr);

/// Every object of a ground-spray model set with W (each must have a drawable model), under the room's
/// environment record when one is given.
void draw_ground_model_set(SpellDrawSink& sink, const data::SceneResource& scene, std::span<const std::uint32_t> objects,
                           const draw::Matrix4& world, float alpha, const world::ClumpShading* shading);

}  // namespace ostwend::client
