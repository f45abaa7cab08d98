/*
 * Loads the special ring's sprites, clumps and palette pairs, steps ring children into draw
 * records and draws those records. A child goes through make_ring_child_draw, which advances its
 * state and copies the result into a SpecialRingDraw; draw_special_ring then places and fades that
 * record and picks a sprite or a clump by its piece number. The single ring model takes a shorter
 * path with neither placement nor fade. Both clump paths end in draw_ring_clump, which adds the
 * palette pair.
 */
#include "client/effects/spells/special_ring.hpp"

#include "client/effects/spells/family_clump.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/special_delayed.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_operators.hpp"
#include "data/scene/scene_resource.hpp"

#include <fmt/core.h>

namespace ostwend::client {

namespace {

// The fade is (5000 - d) / 2000 held to 0..1: full up to 3000 units, 0.5 at 4000 and 0 from 5000
// on.
constexpr NativeFloat RING_FADE_NEAR{0x459C4000u};   // 5000.0
constexpr NativeFloat RING_FADE_SPAN{0x44FA0000u};   // 2000.0
constexpr float RING_MIN_ALPHA = 0.0078125f;         // 1/128
// The one piece number that selects the second clump; draw_special_ring sends every other
// non-sprite piece to the first.
constexpr std::uint16_t RING_FAR_CLUMP_PIECE = 172;  // "CMP_x707"
constexpr std::array<std::uint32_t, 3> RING_PIECE_AXES{2, 1, 0};
constexpr std::array<std::uint32_t, 3> RING_MODEL_AXES{0, 1, 2};

// The special delayed decoder's view of a loaded sprite: its pattern count and its layer as the last word.
struct RingDelayedSprite {
    // Wraps the sprite so that the decoder can ask for these two values, while the loader still
    // gets the whole sprite back afterwards.
    EffSprite sprite;
    std::uint16_t pattern_count() const { return static_cast<std::uint16_t>(sprite.object.patterns.size()); }
    // The layer passes through 16 bits first, so the upper half of the word is zero whatever the
    // layer holds.
    std::uint32_t last_word() const { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(sprite.layer)); }
};

// The ring's own fade: no hiding distance, just 0 from 5000 units on.
NativeFloat ring_fade(const data::NativeVec3& eye, const data::NativeVec3& at) {
    using namespace data::native_operators;
    const NativeFloat dx = eye[0] - at[0], dy = eye[1] - at[1], dz = eye[2] - at[2];
    const NativeFloat d = data::native_sqrt((dx * dx + dy * dy) + dz * dz);
    const NativeFloat a = (RING_FADE_NEAR - d) / RING_FADE_SPAN;
    // Beyond 5000 units the quotient is negative and below 3000 it exceeds 1; both ends are cut so
    // that the fade can neither flip nor raise the record's alpha.
    if (data::native_less(a, data::NATIVE_ZERO)) return data::NATIVE_ZERO;
    if (data::native_less(data::NATIVE_ONE, a)) return data::NATIVE_ONE;
    return a;
}

}  // namespace

std::expected<std::vector<std::uint32_t>, std::string> load_clump_objects(const data::SceneResource& scene,
                                                                         std::string_view name) {
    return load_spell_clump(scene, name, SpellClumpCheck::EveryDrawable,
                            {"missing Lathrim {}", "missing Lathrim {} clump", "unresolved Lathrim {} models"});
}

std::expected<SpecialRingAssets, std::string> load_special_ring_assets(std::shared_ptr<const data::SceneResource> scene) {
    SpecialRingAssets assets;
    // The order matters: draw_special_ring finds a sprite at piece - 166, so 166 has to fill the
    // first slot and 167 the second.
    const std::uint16_t effects[] = {166, 167};
    std::span<const std::uint16_t> cursor{effects};
    const auto load = [&](std::string_view name) -> std::expected<RingDelayedSprite, data::AssetError> {
        auto sprite = load_eff_resource(scene->index, name);
        // The loader's error is turned into the decoder's error type here; its message comes back
        // out of this function unchanged if decoding fails.
        if (!sprite) return std::unexpected(data::AssetError::format(std::move(sprite.error())));
        return RingDelayedSprite{std::move(*sprite)};
    };
    for (SharedEffSprite& sprite : assets.sprites) {
        auto decoded = data::decode_special_delayed(cursor, load);
        if (!decoded) return std::unexpected(std::move(decoded.error().message));
        sprite = std::make_shared<const EffSprite>(std::move(decoded->effect.sprite));
    }
    for (std::size_t i = 0; i < assets.clumps.size(); ++i) {
        auto objects = load_clump_objects(*scene, i == 0 ? "CMP_x037" : "CMP_x707");
        if (!objects) return std::unexpected(std::move(objects.error()));
        assets.clumps[i] = std::move(*objects);
    }
    // The unsuffixed palette is the first half of each pair, so every variant replaces the same
    // palette and they differ just in what replaces it.
    const std::optional<std::uint32_t> base = spell_name_index(*scene, "CLT_x037");
    if (!base) return std::unexpected(std::string{"missing Lathrim CLT_x037"});
    // Suffixes run from 1 to 6 and are stored one slot lower, so variant 6 sits in overrides[5].
    // The wave's palettes count from suffix 0 instead.
    for (std::uint32_t v = 1; v <= assets.overrides.size(); ++v) {
        const std::string name = spell_suffixed_name("CLT_x037", v);
        const std::optional<std::uint32_t> index = spell_name_index(*scene, name);
        if (!index) return std::unexpected(fmt::format("missing Lathrim {}", name));
        assets.overrides[v - 1] = {*base, *index};
    }
    assets.scene = std::move(scene);
    return assets;
}

// Steps the child's state first and copies the stepped values after, so each call moves the child
// on; call it once per step, not once per look. The kind must match the alternative held in state,
// since std::get throws on a mismatch. The position is copied as it stands before the step.
SpecialRingDraw make_ring_child_draw(RingChild& child) {
    SpecialRingDraw draw{.position = child.position};
    switch (child.kind) {
        case 1: {
            auto& sprite = std::get<data::RingSpriteChild>(child.state);
            data::step_ring_sprite_child(sprite);
            draw.size = sprite.size;
            draw.alpha = sprite.alpha;
            draw.piece = sprite.piece;
            draw.sprite_frame = sprite.sprite_frame;
            break;
        }
        case 2: {
            auto& clump = std::get<data::RingClumpChild>(child.state);
            data::step_ring_clump_child(clump);
            draw.size = clump.size;
            draw.alpha = clump.alpha;
            draw.piece = RING_FAR_CLUMP_PIECE;
            break;
        }
        case 3: {
            auto& spray = std::get<data::SprayGrowth>(child.state);
            data::ground_spray_growth(spray);
            draw.size = spray.size;
            draw.alpha = spray.alpha;
            // Both numbers draw the first clump, as neither is 166, 167 or 172; the marker changes
            // the record but not the model chosen.
            draw.piece = spray.marker != 0 ? 7 : 171;
            // A variant outside 1 to 6 leaves the clump with its own palette. The narrowed variant
            // below is then not read, so its value doesn't matter.
            draw.override_present = spray.variant >= 1 && spray.variant <= 6;
            draw.override_variant = static_cast<std::uint8_t>(spray.variant);
            break;
        }
        default:
            // Kind 0 ends here, as does any unknown kind: callers must filter out emitters before
            // asking for a record.
            data::invariant_failure("internal error: entered unreachable code: ring emits child requests, not a draw");
    }
    return draw;
}

void draw_special_ring(const SpecialRingAssets& assets, const SpecialRingDraw& record, const SpellFamilyFrame& frame) {
    const NativeVec4 placed = spell_family_placement(frame.space, record.position);
    const data::NativeVec3 at{placed[0], placed[1], placed[2]};
    const NativeFloat alpha = data::native_mul(record.alpha, ring_fade(frame.eye, at));
    // Sprites leave before the alpha test below, so a sprite is still pushed when its faded alpha
    // is 0.
    if (record.piece == 166 || record.piece == 167) {
        frame.sink.push_spell_sprite(*assets.sprites[record.piece - 166u],
                                     {.position = at, .frame = record.sprite_frame, .alpha = alpha,
                                      .scale = {record.size, record.size}, .roll = data::NATIVE_ZERO});
        return;
    }
    // The comparison is strict: an alpha of exactly 1/128 draws nothing. With a record alpha of 1,
    // that cutoff falls a little short of 5000 units, at about 4984.
    if (!(data::host_single(alpha) > RING_MIN_ALPHA)) return;
    const data::NativeMat4 world = spell_native_world({record.size, record.size, record.size},
                                                      {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO}, at,
                                                      RING_PIECE_AXES);
    draw_ring_clump(assets, record.piece == RING_FAR_CLUMP_PIECE ? 1 : 0, spell_host_matrix(world),
                    data::host_single(alpha), record.override_present, record.override_variant, frame.sink);
}

void draw_ring_model(const SpecialRingAssets& assets, const RingModelDraw& record, SpellDrawSink& sink) {
    const float alpha = data::host_single(record.alpha);
    if (!(alpha > RING_MIN_ALPHA)) return;
    const data::NativeMat4 world = spell_native_world({record.scale[0], record.scale[1], record.scale[2]},
                                                      {record.rotation[0], record.rotation[1], record.rotation[2]},
                                                      {record.position[0], record.position[1], record.position[2]},
                                                      RING_MODEL_AXES);
    // The first clump is fixed, and so is variant 1, which swaps in the palette with suffix 1.
    draw_ring_clump(assets, 0, spell_host_matrix(world), alpha, true, 1, sink);
}

void draw_ring_clump(const SpecialRingAssets& assets, std::size_t clump, const draw::Matrix4& world, float alpha,
                     bool override_present, std::uint8_t variant, SpellDrawSink& sink) {
    std::vector<draw::WordPair> overrides;
    if (override_present) {
        // The variant is checked just when an override is asked for, because it indexes the pairs
        // at variant - 1; 0 would otherwise wrap far past the array.
        if (variant < 1 || variant > assets.overrides.size()) data::invariant_failure("special ring variant outside 1..6");
        overrides.push_back(assets.overrides[variant - 1u]);
    }
    draw_family_clump(sink, *assets.scene, assets.clumps[clump], world, alpha, overrides, MissingSpellModel::Invariant,
                      "validated special spell clump");
}

}  // namespace ostwend::client
