/*
 * Loads, binds and steps the effects that play the drain clips and the block clip. A kind number
 * picks the clip; loading checks the clips and hands out their scene with its object pairs, and
 * binding joins an effect to its clip and, where it names one, its actor. Each step then updates
 * the effect and returns what to draw, which the draw function passes to a sink. An effect ends
 * over two steps: one sets the finished flag, the next sees it and releases the binding.
 */
#include "client/effects/cinematic/phase_fx.hpp"

#include "client/effects/spells/family_clump.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/cinematic_steps/falling_models.hpp"
#include "data/effect/fades.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/scene_cache.hpp"

#include <fmt/core.h>

#include <array>
#include <utility>

namespace ostwend::client {

namespace {

constexpr std::array<std::string_view, 6> PHASE_DRAIN_CLIPS{"ANM_xdhpros0", "ANM_xdhprom0", "ANM_xdhprol0",
                                                            "ANM_xdhpros1", "ANM_xdhprom1", "ANM_xdhprol1"};
constexpr std::string_view PHASE_BLOCK_CLIP = "ANM_x071";
constexpr std::uint16_t PHASE_DRAIN_FIRST = 19;
// Of the drain kinds, 19, 20 and 21 fall below this and cue the sound; 22 to 24 do not.
constexpr std::int16_t PHASE_CUED_BELOW = 22;
constexpr std::uint16_t PHASE_CUE_AGE = 30;

std::expected<std::unordered_map<std::uint32_t, std::uint32_t>, std::string> phase_object_pairs(
    const data::SceneResource& scene) {
    auto pairs = data::read_object_pair_map(scene.index);
    if (!pairs) return std::unexpected(pairs.error().text());
    return std::move(*pairs);
}

data::NativeVec3 phase_xyz(const NativeVec4& v) { return {v[0], v[1], v[2]}; }

}  // namespace

// The table's size sets the upper bound: 19 + 6 = 25, so kind 24 is the last drain clip, at index
// 5. Other kinds give no name, which bind_phase_animation treats as a broken invariant.
std::optional<std::string_view> phase_animation_name(std::uint16_t kind) {
    if (kind == PHASE_KIND_BLOCK) return PHASE_BLOCK_CLIP;
    if (kind >= PHASE_DRAIN_FIRST && kind < PHASE_DRAIN_FIRST + PHASE_DRAIN_CLIPS.size())
        return PHASE_DRAIN_CLIPS[kind - PHASE_DRAIN_FIRST];
    return std::nullopt;
}

std::expected<PhaseResource, std::string> load_x071_animation(std::shared_ptr<const data::SceneResource> scene) {
    if (scene == nullptr) data::invariant_failure("block phase resource loaded without a scene");
    if (!data::scene_animation_index(*scene, PHASE_BLOCK_CLIP))
        return std::unexpected(fmt::format("missing Lathrim {}", PHASE_BLOCK_CLIP));
    // The binding only proves that the clip binds; it is dropped again.
    AnimationBinding probe;
    probe.default_step = PHASE_BINDING_STEP;
    if (auto bound = bind_boss_animation(probe, scene, PHASE_BLOCK_CLIP); !bound)
        return std::unexpected(std::move(bound.error()));
    auto pairs = phase_object_pairs(*scene);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    return PhaseResource{.scene = std::move(scene), .object_pairs = std::move(*pairs)};
}

// Checks that all six names exist but, unlike the block loader, binds none of them, so a binding
// failure first shows in bind_phase_animation.
std::expected<PhaseResource, std::string> load_drain_animations(world::SceneResourceCache& loader) {
    auto scene = world::cached_scene_resource(loader, "drain");
    if (!scene) return std::unexpected(scene.error().text());
    for (const std::string_view name : PHASE_DRAIN_CLIPS)
        if (!data::scene_animation_index(**scene, name)) return std::unexpected(fmt::format("missing Lathrim {}", name));
    auto pairs = phase_object_pairs(**scene);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    return PhaseResource{.scene = std::move(*scene), .object_pairs = std::move(*pairs)};
}

// The actor is checked only when the effect names one, and its id must then match. With instance 0
// no binding is made and the scene goes unused; such an effect can be stepped but is not drawn.
std::expected<PhaseAnimation, std::string> bind_phase_animation(std::shared_ptr<const data::SceneResource> scene,
                                                                const PhaseEffect& effect, SharedPhaseActor actor,
                                                                std::uint32_t actor_id) {
    const std::optional<std::string_view> clip = phase_animation_name(effect.kind);
    if (!clip) data::invariant_failure("assertion failed: matches!(effect.kind, 19..=24 | 170)");
    if (effect.actor_id != 0) {
        if (actor == nullptr) data::invariant_failure("phase actor pointer must be bound");
        if (actor_id != effect.actor_id) data::invariant_failure("assertion failed: actor_id == effect.actor_id");
    }
    PhaseAnimation animation{.binding = std::nullopt, .actor = std::move(actor), .bound_actor_id = actor_id, .effect = effect};
    if (effect.instance != 0) {
        AnimationBinding binding;
        binding.default_step = PHASE_BINDING_STEP;
        if (auto bound = bind_boss_animation(binding, std::move(scene), *clip); !bound)
            return std::unexpected(std::move(bound.error()));
        animation.binding = std::move(binding);
    }
    return animation;
}

// A hidden effect skips only the middle part: its clip stands still and nothing is drawn, while
// its age and timer run on and it can still cue the sound.
PhaseDraw step_phase_animation(PhaseAnimation& animation, const PhaseFrame& frame, std::vector<FieldSoundCue>& cues) {
    PhaseEffect& e = animation.effect;
    PhaseDraw draw;
    // Clearing the instance together with the binding keeps the rule checked below, that a nonzero
    // instance has a binding.
    if ((e.flags & PHASE_FINISHED) != 0) {
        e.alive = 0;
        if (e.instance != 0) {
            animation.binding.reset();
            e.instance = 0;
        }
        return draw;
    }
    if (e.actor_id != 0) {
        if (animation.actor == nullptr) data::invariant_failure("phase actor pointer must be bound");
        if (animation.bound_actor_id != e.actor_id)
            data::invariant_failure("phase actor pointer changed without rebinding");
        // Copied afresh each step, so the ring shift below does not build up. Without an actor the
        // shifted position stays and is the next step's starting point.
        e.position = animation.actor->position;
    }

    if ((e.flags & PHASE_HIDDEN) == 0) {
        bool placed = false;
        if (e.instance != 0) {
            e.position = frame.ring_nearest_position(e.position);
            // Mode 0 turns about Z, Y, X; mode 1 about X, Y, Z.
            const std::uint8_t mode = (e.flags & PHASE_TURN_ZYX) != 0 ? 0 : 1;
            draw.world = data::falling_object_transform(e.position, phase_xyz(e.rotation), phase_xyz(e.scale), mode);
            placed = true;
            if (!animation.binding) data::invariant_failure("bound phase animation");
            // Advancing comes before the cursor is read, so the pose drawn is the advanced one.
            // The flag is acted on by the next call, so this step can still draw.
            if (advance(*animation.binding)) e.flags |= PHASE_FINISHED;
        }
        const NativeVec4 camera = frame.stored_position();
        const NativeVec4 far = frame.ring_nearest_position(e.position);
        const bool seen = frame.arc_test(e.position);
        const data::DistanceFade fade = data::effect_distance_fade(
            e.flags, {.p = phase_xyz(camera), .q = phase_xyz(far), .visible = static_cast<std::uint8_t>(seen)});
        if (e.instance != 0 && fade.visible) {
            if (!animation.binding) data::invariant_failure("bound phase animation");
            if (!placed) data::invariant_failure("native transform precedes draw");
            draw.cursor = bound_animation_cursor(*animation.binding);
            draw.alpha = data::native_mul(e.alpha, fade.alpha);
            draw.drawn = true;
        }
    }

    // Tested before the age is raised: an effect starting at age 0 cues on its 31st step, and not
    // again unless the 16-bit age wraps.
    if (static_cast<std::int16_t>(e.kind) < PHASE_CUED_BELOW && e.age == PHASE_CUE_AGE)
        cues.push_back({.sound = PHASE_DRAIN_CUE, .position = e.position});
    e.age = static_cast<std::uint16_t>(e.age + 1);
    // A duration of -1 sets no time limit. The old timer value is compared: with duration 2 and a
    // timer from 0, the steps see 0, 1, 2, 3, so the fourth sets the flag and the fifth retires
    // the effect.
    if (e.duration != -1) {
        const std::uint16_t old = e.timer;
        e.timer = static_cast<std::uint16_t>(old + 1);
        if (e.duration < static_cast<std::int16_t>(old)) e.flags |= PHASE_FINISHED;
    }
    return draw;
}

// Does not look at entry.drawn, so the caller has to leave out undrawn entries, whose cursor was
// not filled in.
AnimatedClumpFaults draw_phase_actor(const PhaseResource& resource, const PhaseDraw& entry, SpellDrawSink& sink) {
    if (resource.scene == nullptr) data::invariant_failure("phase actor drawn before its resource was loaded");
    return draw_animated_clump(sink, *resource.scene, entry.cursor, spell_host_matrix(entry.world), entry.alpha,
                               {.opacity = AnimatedClumpOpacity::NativeCutOff, .palette = {}, .object_pairs = &resource.object_pairs});
}

}  // namespace ostwend::client
