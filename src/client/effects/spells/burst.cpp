/*
 * Loads the ring-spell clumps and draws one of them per record. The load fills the object lists in
 * the order of the name table and keeps the scene beside them; a draw needs both from a load that
 * succeeded. A draw places the record, lifts it, fades it by its distance from the eye, then turns
 * the chosen clump about z and hands it to the shared clump draw. The fade step also serves the
 * falling spells.
 */
#include "client/effects/spells/burst.hpp"

#include "client/effects/spells/family_clump.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/fades.hpp"
#include "data/native/host_single.hpp"
#include "data/native/host_trig.hpp"

#include <fmt/core.h>

namespace ostwend::client {

namespace {

// The order fixes the clump numbers: entry i answers to 29 + i, so CMP_x101a is 29 and CMP_x601 is
// 41.
constexpr std::array<const char*, 13> BURST_CLUMP_NAMES{
    "CMP_x101a", "CMP_x101b", "CMP_x101c", "CMP_x101d", "CMP_x201a",   "CMP_x201b",   "CMP_x201c",
    "CMP_x201d", "CMP_x401a_1", "CMP_x401b_1", "CMP_x401c_1", "CMP_x401d_1", "CMP_x601"};

}  // namespace

std::optional<float> spell_family_alpha(const SpellFamilyFrame& frame, const data::NativeVec3& placed, NativeFloat alpha) {
    std::uint8_t fade_flags = data::EFFECT_DISTANCE_FADE | data::EFFECT_VISIBLE;
    const data::DistanceFade fade = data::effect_distance_fade(fade_flags, {.p = frame.eye, .q = placed, .visible = 1});
    if (!fade.visible) return std::nullopt;
    const float faded = data::host_single(data::native_mul(alpha, fade.alpha));
    // Written as a negated test so that a NaN is turned away together with zero and negative
    // values.
    if (!(faded > 0.0f)) return std::nullopt;
    return faded;
}

std::expected<BurstAssets, std::string> load_burst_assets(std::shared_ptr<const data::SceneResource> scene) {
    BurstAssets assets;
    for (std::size_t i = 0; i < BURST_CLUMP_NAMES.size(); ++i) {
        auto objects = load_spell_clump(*scene, BURST_CLUMP_NAMES[i], SpellClumpCheck::SomeDrawable,
                                        {"missing Lathrim ring-spell clump {}", "missing Lathrim ring-spell nodes",
                                         "unresolved Lathrim ring-spell model {}"});
        if (!objects) return std::unexpected(std::move(objects.error()));
        assets.clumps[i] = std::move(*objects);
    }
    assets.scene = std::move(scene);
    return assets;
}

void draw_burst(const BurstAssets& assets, const BurstDraw& record, const SpellFamilyFrame& frame) {
    const NativeVec4 placed =
        spell_family_placement(frame.space, {record.position[0], record.position[1], record.position[2], data::NATIVE_ONE});
    // The height is added after the placement, so the frame's space does not act on it, and the
    // fade measures to the lifted point.
    const NativeFloat z = data::native_plus(record.position[2], record.height);
    const std::optional<float> alpha = spell_family_alpha(frame, {placed[0], placed[1], z}, record.alpha);
    if (!alpha) return;
    // Runs after the fade, so a hidden record returns before its clump number is looked at.
    if (record.clump < BURST_FIRST_CLUMP || record.clump >= BURST_FIRST_CLUMP + assets.clumps.size())
        data::invariant_failure("burst clump outside 29..41");
    const float yaw = data::host_single(record.yaw);
    const float s = data::host_sinf(yaw), c = data::host_cosf(yaw);
    const draw::Matrix4 world{c,    s,    0.0f, 0.0f,  //
                              -s,   c,    0.0f, 0.0f,  //
                              0.0f, 0.0f, 1.0f, 0.0f,  //
                              data::host_single(placed[0]), data::host_single(placed[1]), data::host_single(z), 1.0f};
    draw_family_clump(frame.sink, *assets.scene,
                      assets.clumps[record.clump - BURST_FIRST_CLUMP], world, *alpha, {}, MissingSpellModel::Skip, "");
}

}  // namespace ostwend::client
