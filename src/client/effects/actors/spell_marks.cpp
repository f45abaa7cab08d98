/*
 * Loads the sprites of the level-up and weakness marks and turns one record of the frame into a
 * sprite push. Both draws run the same path: check the index, let mark_alpha combine the record's
 * alpha with the distance fade, stop if the mark is hidden, then pick the sprite. The level-up has
 * a single sprite and a constant scale, while a weakness record brings its own sprite id and
 * scale. The matching load has to come before the first visible draw.
 */
#include "client/effects/actors/spell_marks.hpp"

#include "client/effects/spells/family_clump.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/fades.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace ostwend::client {

namespace {

constexpr std::uint8_t MARK_FADE_FLAGS = 19;

struct WeaknessSprite {
    std::uint16_t id = 0;
    std::string_view sprite;
    std::optional<std::string_view> palette;
};

// The ids are the map's keys and have to stay unique, since a repeated id would replace the
// earlier sprite. The first six entries share one sprite name and differ only in palette; the last
// five name no palette. Loading follows this order, which decides whose error is reported when
// several would fail.
constexpr std::array<WeaknessSprite, 11> WEAKNESS_SPRITES{{
    {237, "EFF_x061", "CLT_x061"},
    {238, "EFF_x061", "CLT_x061c1"},
    {239, "EFF_x061", "CLT_x061c2"},
    {240, "EFF_x061", "CLT_x061c3"},
    {241, "EFF_x061", "CLT_x061c4"},
    {242, "EFF_x061", "CLT_x061c5"},
    {150, "EFF_x055", std::nullopt},
    {151, "EFF_x056", std::nullopt},
    {152, "EFF_x057", std::nullopt},
    {153, "EFF_x058", std::nullopt},
    {154, "EFF_x059", std::nullopt},
}};

// The mark's alpha times its distance fade, or none when the fade hides it.
std::optional<NativeFloat> mark_alpha(const data::NativeVec3& eye, const NativeVec4& point, NativeFloat alpha,
                                      bool visible) {
    // A fresh copy for each call, so no flag state passes from one mark or frame to the next.
    std::uint8_t flags = MARK_FADE_FLAGS;
    const data::DistanceFade fade = data::effect_distance_fade(
        flags, {.p = eye, .q = {point[0], point[1], point[2]}, .visible = static_cast<std::uint8_t>(visible)});
    if (!fade.visible) return std::nullopt;
    return data::native_mul(alpha, fade.alpha);
}

}  // namespace

std::expected<LevelUpState, std::string> load_level_up_assets(const data::WbxIndex& container) {
    auto sprite = load_eff_resource(container, "EFF_x035");
    if (!sprite) return std::unexpected(std::move(sprite.error()));
    // Depth and layer have to be set here, before the sprite moves into a shared pointer to const;
    // after that, holders of the pointer can't change them.
    sprite->depth = draw::Depth::NONE;
    sprite->layer = LEVEL_UP_LAYER;
    return LevelUpState{std::make_shared<const EffSprite>(std::move(*sprite))};
}

std::expected<WeaknessState, std::string> load_weakness_assets(const data::WbxIndex& container) {
    WeaknessState state;
    for (const WeaknessSprite& w : WEAKNESS_SPRITES) {
        auto sprite = load_eff_resource(container, w.sprite, w.palette);
        if (!sprite) return std::unexpected(std::move(sprite.error()));
        // Only the depth is overridden; unlike the level-up's, the layer stays as
        // load_eff_resource set it.
        sprite->depth = draw::Depth::NONE;
        state.sprites.insert_or_assign(w.id, std::make_shared<const EffSprite>(std::move(*sprite)));
    }
    return state;
}

void draw_level_up_mark(const LevelUpState& state, std::span<const LevelUpDraw> records, std::uint64_t index,
                        SpellDrawSink& sink, const data::NativeVec3& eye) {
    if (index >= records.size()) data::invariant_failure("level-up index past the frame's level-up records");
    const LevelUpDraw& record = records[index];
    // The fade is tested before the sprite pointer, so a hidden record returns quietly even when
    // no sprite is loaded; only a visible one makes a missing sprite a failure.
    const std::optional<NativeFloat> alpha = mark_alpha(eye, record.point, record.alpha, record.in_view);
    if (!alpha) return;
    if (state.sprite == nullptr) data::invariant_failure("level-up mark drawn before its sprite was loaded");
    sink.push_spell_sprite(*state.sprite, {.position = {record.point[0], record.point[1], record.point[2]},
                                           .frame = 0,
                                           .alpha = *alpha,
                                           .scale = {LEVEL_UP_SCALE, LEVEL_UP_SCALE},
                                           .roll = data::NATIVE_ZERO});
}

void draw_weakness_mark(const WeaknessState& state, std::span<const WeaknessMarkerDraw> records, std::uint64_t index,
                        SpellDrawSink& sink, const data::NativeVec3& eye) {
    if (index >= records.size()) data::invariant_failure("weakness index past the frame's weakness records");
    const WeaknessMarkerDraw& record = records[index];
    // A record out of view or hidden by distance leaves before the id is looked up, so an id
    // missing from WEAKNESS_SPRITES fails only once its mark would show. An id added for the
    // marker therefore needs a row in that table too.
    const std::optional<NativeFloat> alpha = mark_alpha(eye, record.point, record.alpha, record.in_view);
    if (!alpha) return;
    const auto sprite = state.sprites.find(record.sprite_id);
    if (sprite == state.sprites.end()) data::invariant_failure("no entry found for key");
    // The point's fourth component is dropped, and the one record scale serves both axes, so the
    // mark keeps its proportions.
    sink.push_spell_sprite(*sprite->second, {.position = {record.point[0], record.point[1], record.point[2]},
                                             .frame = 0,
                                             .alpha = *alpha,
                                             .scale = {record.scale, record.scale},
                                             .roll = data::NATIVE_ZERO});
}

}  // namespace ostwend::client
