/*
 * Draws model clumps through a sink, either as a fixed node set under one matrix or as a posed
 * clip, and supplies the opacity and palette helpers for the fixed form. static_clump_opacity
 * yields a value or none, and none means there is nothing to draw. The animated draw evaluates
 * texture offsets, keyed states and pose once from the cursor, then filters, skins and pushes the
 * posed objects one by one. It reads the cursor without moving it, so the clip has to be advanced
 * separately.
 */
#include "client/effects/clumps/effect_clumps.hpp"

#include "client/effects/spells/family_clump.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/fades.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/clump_switches.hpp"
#include "world/model/pose.hpp"
#include "world/model/posed_matrices.hpp"

namespace ostwend::client {

namespace {

constexpr data::NativeFloat ANIMATED_CUTOFF{0x3C000000u};  // 1/128
constexpr std::uint16_t ANIMATED_LIT = 0x1;
// A mask of two bits: either one set makes the object take skin matrices.
constexpr std::uint16_t ANIMATED_SKINNED = 0x6;
constexpr std::uint8_t STATIC_FADE_FLAGS = 0x13;

// One static empty map, so the animated draw can bind a reference whether or not its user brought
// pairs, without copying a map.
const std::unordered_map<std::uint32_t, std::uint32_t>& no_object_pairs() {
    static const std::unordered_map<std::uint32_t, std::uint32_t> none;
    return none;
}

}  // namespace

std::optional<draw::WordPair> clump_palette_swap(const ClumpModelSet& set, std::uint64_t variant) {
    if (variant == 0) return std::nullopt;
    // Variants count from 1, so an index equal to the size is still valid: with three variants, 3
    // picks variants[2] and 4 stops the program.
    if (variant > set.variants.size()) data::invariant_failure("clump palette variant past its set's variants");
    return draw::WordPair{set.base, set.variants[variant - 1]};
}

std::optional<data::NativeFloat> static_clump_opacity(const data::NativeVec3& eye, const data::NativeVec3& position,
                                                      bool seen, data::NativeFloat alpha) {
    // A fresh copy for each call, so no fade state carries over from one frame to the next.
    std::uint8_t flags = STATIC_FADE_FLAGS;
    const data::DistanceFade fade =
        data::effect_distance_fade(flags, {.p = eye, .q = position, .visible = static_cast<std::uint8_t>(seen)});
    if (!fade.visible) return std::nullopt;
    const data::NativeFloat opacity = data::native_mul(alpha, fade.alpha);
    // Written as zero less than the product, so a negative product gives no opacity just as zero
    // does.
    if (!data::native_less(data::NATIVE_ZERO, opacity)) return std::nullopt;
    return opacity;
}

void draw_static_clump(SpellDrawSink& sink, const data::SceneResource& scene, const ClumpModelSet& set,
                       const draw::Matrix4& world, float opacity, std::optional<draw::WordPair> swap,
                       const char* missing_model) {
    // The span points into this function's own swap parameter, so the pair must not be referred to
    // after the call returns.
    const std::span<const draw::WordPair> pairs =
        swap ? std::span<const draw::WordPair>{&*swap, 1} : std::span<const draw::WordPair>{};
    draw_family_clump(sink, scene, set.nodes, world, opacity, pairs, MissingSpellModel::Invariant, missing_model);
}

AnimatedClumpFaults draw_animated_clump(SpellDrawSink& sink, const data::SceneResource& scene,
                                        const world::ClipCursor& cursor, const draw::Matrix4& world,
                                        data::NativeFloat alpha, const AnimatedClumpUser& user) {
    if (cursor.clip >= scene.clips.size()) data::invariant_failure("animated clump clip outside its scene's clips");
    const data::AnimationClip& clip = scene.clips[cursor.clip];
    const world::UvOffsetMap uv = world::evaluate_uv_animations(clip.uv_scrolls, scene, cursor);
    // The shift drops the low 8 bits of sample_frame: 0x0280 looks up the keyed states at 2.
    const std::vector<world::ClumpSwitch> switches =
        world::own_keyed_states(data::collect_keyed_states_at(clip.morphs, cursor.sample_frame >> 8));
    const std::vector<world::PosedObject> pose = world::evaluate_clip_pose(cursor, scene, world);
    const auto& pairs = user.object_pairs != nullptr ? *user.object_pairs : no_object_pairs();
    const float plain_alpha = data::host_single(alpha);

    AnimatedClumpFaults faults;
    for (const world::PosedObject& posed : pose) {
        const data::SceneObjectModel model = data::scene_object_model(scene, posed.object_id);
        if (model.link == nullptr) continue;
        float opacity = 0.0f;
        if (user.opacity == AnimatedClumpOpacity::NativeCutOff) {
            const data::NativeFloat o = data::native_mul(data::native_word(posed.scalar), alpha);
            // The product must lie above the cutoff: a scalar of 0.5 with an alpha of 1/64 gives
            // exactly 1/128 and is skipped. The test comes before the conversion to a host float.
            if (!data::native_less(ANIMATED_CUTOFF, o)) continue;
            opacity = data::host_single(o);
        } else {
            // Nothing is filtered here, so an object with a scalar of 0 is still pushed, with
            // opacity 0.
            opacity = posed.scalar * plain_alpha;
        }
        std::vector<draw::Matrix4> skin;
        if ((model.link->flags & ANIMATED_SKINNED) != 0) {
            const std::vector<std::uint32_t>* group = data::find_group_containing(scene.id_groups, posed.object_id);
            if (group == nullptr) {
                // Later ungrouped objects are skipped as well but not reported; the loop goes on,
                // so one such object does not cost the rest of the clip its draw.
                if (!faults.ungrouped_skin) faults.ungrouped_skin = posed.object_id;
                continue;
            }
            // The group's matrices are composed over this frame's pose (posing again would give the same).
            const world::ObjectTransformMap map =
                world::pose_objects_into_map(cursor, scene, world, *group, world::index_pose_object_slice(pose));
            world::posed_matrices_into(*group, map, world::IDENTITY_MATRIX, skin);
        }
        // The sink receives a pointer to uv, a local shared by the objects of this call, so the
        // offsets must be used or copied before the function returns. The skin is moved over and
        // stays empty for an unskinned object.
        sink.push_posed_clump(scene, {.model = model.id,
                                      .world = posed.world,
                                      .alpha = opacity,
                                      .lit = (model.link->flags & ANIMATED_LIT) != 0,
                                      .skin = std::move(skin),
                                      .uv = &uv,
                                      .keyed = world::collect_switched_clumps(switches, pairs, model.id),
                                      .palette = {user.palette.begin(), user.palette.end()}});
    }
    return faults;
}

}  // namespace ostwend::client
