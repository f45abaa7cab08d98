/*
 * Moves chests and props through their clips, fades and states, and turns the outcome into draws
 * and lights. step_field_objects advances the objects by one step and fills the draw list;
 * present_field_objects then draws that list with the lights it is given, which
 * append_chest_lights can supply from the same object states. A draw refers to its object by
 * index, so the object list must keep its order between the two. Spent objects are marked finished
 * and skipped, not erased here.
 */
#include "client/field/field_object_presentation.hpp"

#include "client/field/field_actors.hpp"
#include "client/field/field_draw_helpers.hpp"
#include "client/town/town_frame.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/effect/fades.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/character/model_instance.hpp"

#include <algorithm>
#include <bit>

namespace ostwend::client {
namespace {

// Kinds 7 to 14, both ends included, are props with a fade level of their own; kinds 0 and 1 are
// chests.
constexpr std::uint8_t OBJPASS_FIRST_PROP = 7;
constexpr std::uint8_t OBJPASS_LAST_PROP = 14;
constexpr std::uint8_t OBJPASS_BREAK_STEPS = 6;
constexpr std::uint16_t OBJPASS_OPENING_STEPS = 30;
constexpr std::uint8_t OBJPASS_FADE_STEPS = 30;
constexpr std::uint8_t OBJPASS_REMOVAL_STEPS = 2;
// Clip time counts 256ths of a frame, so this rate plays one frame a step.
constexpr std::uint32_t OBJPASS_CLIP_RATE = 256;
constexpr data::NativeFloat OBJPASS_GLOW_SCALE{0x3FCCCCCDu};  // 1.6
constexpr data::NativeFloat OBJPASS_THIRTY{0x41F00000u};
constexpr data::NativeFloat OBJPASS_LIGHT_RAISE{0x42820000u};  // 65.0
constexpr data::NativeFloat OBJPASS_LIGHT_INTENSITY{0x3F333333u};  // 0.7

bool objpass_is_prop(std::uint8_t kind) { return kind >= OBJPASS_FIRST_PROP && kind <= OBJPASS_LAST_PROP; }
bool objpass_is_chest(std::uint8_t kind) { return kind == 0 || kind == 1; }

data::NativeVec4 objpass_point(const std::array<float, 4>& p) {
    return {data::native_word(p[0]), data::native_word(p[1]), data::native_word(p[2]), data::native_word(p[3])};
}

// Null covers a missing model, a model without its scene and a clip index past the scene's clips.
const data::AnimationClip* objpass_clip(const FieldObject& object) {
    if (!object.model || !object.model->scene) return nullptr;
    const auto& clips = object.model->scene->clips;
    return object.clip < clips.size() ? &clips[object.clip] : nullptr;
}

// Returns whether this step reached the clip's end; an object without its clip stays where it is.
bool objpass_advance_clip(FieldObject& object) {
    const data::AnimationClip* clip = objpass_clip(object);
    if (clip == nullptr) return false;
    const std::uint32_t frames = std::max(clip->frame_count, 1u);
    // Ten frames give a last time of 9 * 256 = 2304. A clip with no frames counts as one frame, so
    // its last time is 0 and it ends at once.
    const std::uint32_t last = (frames - 1) * 256u;
    // The time is held to the clip's length, since it may stem from a longer clip. The sum below
    // is made in 64 bits, so a large rate cannot wrap it: 2200 + 256 is cut to 2304 and counts as
    // the end.
    const auto time = static_cast<std::uint32_t>(std::min<std::uint64_t>(object.clip_time, last));
    const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{time} + object.clip_rate, last));
    if (end != object.high_water) object.high_water = end;
    // The result is judged by the clamped end and not by this new time, so the end is reported
    // whatever time the clip goes on from.
    object.clip_time = step_clip_time(time, object.clip_rate, clip->frame_count, clip->ends_with_minus_two);
    return end >= last;
}

// The state machine of one step; the alpha to draw with, or a negative value when the object is not drawn.
float objpass_state_step(FieldObject& object, bool ended, bool ended_before) {
    const bool prop = objpass_is_prop(object.update.kind);
    switch (object.state) {
    case OBJECT_BROKEN: {
        // The fade for this step has already run when the mode is set, so it starts with the next
        // step. Of the six steps, that leaves five for a fade of 5 frames.
        if (object.state_steps == 0) object.fade_mode = 2;
        const float alpha = object.fade_level;
        // The step that reaches the limit still returns its alpha, so the object is drawn once
        // more before removal begins.
        if (++object.state_steps >= OBJPASS_BREAK_STEPS) {
            object.state = OBJECT_DONE;
            object.removal = 1;
            object.removal_countdown = OBJPASS_REMOVAL_STEPS;
        }
        return alpha;
    }
    case OBJECT_CLOSED:
        // At the end of its clip a closed object changes to the closed clip for its kind, at time
        // 0. When that clip ends the same lines start it again, so it loops. If the scene has no
        // such clip, the current one stays.
        if (ended && object.model && object.model->scene)
            if (const auto clip = data::scene_animation_index(*object.model->scene,
                                                               treasure_closed_clip(object.update.kind))) {
                object.clip = *clip;
                object.clip_time = 0;
                object.clip_rate = OBJPASS_CLIP_RATE;
            }
        // Props show their fade level, while chests have none and are drawn opaque.
        return prop ? object.fade_level : 1.0f;
    case OBJECT_OPENING:
        // Stops at the largest value; wrapping to 0 would hold the object in this state for
        // another 30 steps.
        if (object.state_frames < UINT16_MAX) ++object.state_frames;
        // Needs both 30 counted steps and an end reached in the step before, so the clip's last
        // frame is shown before the fade. A clip that ends on step 40 lets the fade begin after
        // step 41.
        if (object.state_frames >= OBJPASS_OPENING_STEPS && ended_before) {
            object.state = OBJECT_FADING;
            object.state_steps = 0;
        }
        return 1.0f;
    case OBJECT_FADING: {
        // The alpha is taken before the counter rises: count 0 gives 1.0, 15 gives 0.5 and 29
        // about 0.03. The thirtieth step ends the state, so the fade does not draw a full zero.
        const data::NativeFloat counter = data::native_i32_to_f32(object.state_steps);
        const float alpha = data::host_single(
            data::native_minus(data::NATIVE_ONE, data::native_div(counter, OBJPASS_THIRTY)));
        if (++object.state_steps >= OBJPASS_FADE_STEPS) {
            object.state = OBJECT_DONE;
            object.removal = 1;
            object.removal_countdown = OBJPASS_REMOVAL_STEPS;
        }
        return alpha;
    }
    default:
        // A negative alpha cannot be mistaken for a faded object, as 0 still counts as drawn.
        return -1.0f;
    }
}

// The front end's glow of light on the ground, at the chest's point with the chest's alpha as its strength.
class GroundPropGlow final : public PropGlow {
public:
    void push_prop_glow(desktop::Layers& layers, const world::Matrix4& view, const data::NativeVec4& position,
                        float alpha) override {
        draw_ground_glow(layers, view,
                         {data::host_single(position[0]), data::host_single(position[1]), data::host_single(position[2])},
                         alpha);
    }
};

}  // namespace

data::NativeMat4 field_pose_matrix(const data::NativeVec4& angles, data::NativeFloat scale,
                                   const data::NativeVec4& point) {
    data::NativeMat4 m = data::native_identity_matrix();
    // The turns are applied about axis 2, then 1, then 0. Changing the order changes the pose
    // whenever more than one angle is set.
    m = data::vu_rotate_matrix(m, 2, angles[2]);
    m = data::vu_rotate_matrix(m, 1, angles[1]);
    m = data::vu_rotate_matrix(m, 0, angles[0]);
    if (scale != data::NATIVE_ONE)
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c) m[r][c] = data::native_mul(m[r][c], scale);
    // The point is written after the scaling, so an enlarged object grows in place and does not
    // shift. Row 3 holds the translation.
    m[3] = {point[0], point[1], point[2], data::NATIVE_ONE};
    return m;
}

// On a ring one place can be reached both ways round, so the point is rebuilt as the origin plus
// the ring's delta to it. This keeps an object across the seam beside the viewer. Height and the
// fourth value come from the point unchanged.
data::NativeVec4 field_point_near(bool ring, const data::NativeVec4& origin, const data::NativeVec4& point) {
    if (!ring) return point;
    const data::NativeVec4 d = data::field_ring_delta(origin, point);
    return {data::native_plus(origin[0], d[0]), data::native_plus(origin[1], d[1]), point[2], point[3]};
}

world::Matrix4 field_host_matrix(const data::NativeMat4& m) {
    world::Matrix4 out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r * 4 + c] = data::host_single(m[r][c]);
    return out;
}

void step_field_objects(std::vector<FieldObject>& objects, const ObjectPassView& view,
                        std::vector<FieldObjectDraw>& draws) {
    draws.clear();
    const bool glowing = view.scene_code == GLOWING_CHEST_AREA;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        FieldObject& object = objects[i];
        if (object.finished != 0) continue;
        if (object.removal != 0) {
            // A countdown of 2 passes one step at 1 and finishes the object on the next. Neither
            // step draws it or moves its clip.
            if (object.removal_countdown > 0) --object.removal_countdown;
            if (object.removal_countdown < 1) object.finished = 1;
            continue;
        }
        const std::uint8_t kind = object.update.kind;
        // The fade moves before the state step, so the alpha returned there already includes it.
        // Mode 1 takes 10 frames and the other modes 5.
        if (objpass_is_prop(kind)) {
            const std::int16_t frames = object.fade_mode == 1 ? 10 : 5;
            const data::FadeLevel next =
                data::step_fade_level(data::native_word(object.fade_level), object.fade_mode, frames);
            object.fade_level = data::host_single(next.level);
            object.fade_mode = next.mode;
        }
        // The old flag must be read before the next lines overwrite it, because the opening state
        // waits for an end seen one step earlier.
        const bool ended_before = object.clip_ended != 0;
        const bool ended = objpass_advance_clip(object);
        object.clip_ended = ended ? 1 : 0;
        const float alpha = objpass_state_step(object, ended, ended_before);
        if (alpha < 0.0f) continue;
        const bool glow = glowing && objpass_is_chest(kind);
        const data::NativeVec4 at = field_point_near(view.ring, view.origin, objpass_point(object.update.position));
        const data::NativeVec4 angles = objpass_point(object.update.second);
        draws.push_back({.index = i,
                         .transform = field_pose_matrix(angles, glow ? OBJPASS_GLOW_SCALE : data::NATIVE_ONE, at),
                         .alpha = alpha,
                         .glow = glow});
    }
}

// Adds to the list without clearing it, so the caller has to empty it between steps. Chests in
// other states, such as done ones, keep brightness 0 and add nothing.
void append_chest_lights(const std::vector<FieldObject>& objects, const ObjectPassView& view,
                         std::vector<world::LightEntry>& lights) {
    if (view.scene_code != GLOWING_CHEST_AREA) return;
    for (const FieldObject& object : objects) {
        if (!objpass_is_chest(object.update.kind)) continue;
        data::NativeFloat brightness = data::NATIVE_ZERO;
        if (object.state == OBJECT_CLOSED || object.state == OBJECT_OPENING) {
            brightness = data::NATIVE_ONE;
        } else if (object.state == OBJECT_FADING) {
            const data::NativeFloat counter = data::native_i32_to_f32(object.state_steps);
            // The same fade as the model's alpha, but read from the counter as it stands now.
            // After a step has raised it to 15, the brightness is 0.5 and the intensity 0.35. The
            // clamp covers counts above 30.
            brightness = data::native_minus(data::NATIVE_ONE, data::native_div(counter, OBJPASS_THIRTY));
            if (data::native_less(brightness, data::NATIVE_ZERO)) brightness = data::NATIVE_ZERO;
        }
        if (!data::native_less(data::NATIVE_ZERO, brightness)) continue;
        const data::NativeVec4 at = field_point_near(view.ring, view.origin, objpass_point(object.update.position));
        world::LightEntry light;
        // The light sits 65 units above the chest's point, which was first moved to the viewer's
        // side of the ring.
        light.position = {data::host_single(at[0]), data::host_single(at[1]),
                          data::host_single(data::native_plus(at[2], OBJPASS_LIGHT_RAISE))};
        light.colour = {1.0f, 0.68f, 0.25f};
        light.intensity = data::host_single(data::native_mul(OBJPASS_LIGHT_INTENSITY, brightness));
        light.range_start = 30.0f;
        light.range = 280.0f;
        light.kind = 4;
        lights.push_back(light);
    }
}

std::unique_ptr<PropGlow> ground_prop_glow() { return std::make_unique<GroundPropGlow>(); }

void present_field_objects(const std::vector<FieldObject>& objects, const std::vector<FieldObjectDraw>& draws,
                           desktop::Layers& layers, const world::Matrix4& view,
                           const std::vector<world::LightEntry>& lights, PropGlow& glow) {
    world::LightRig rig;
    rig.lights = lights;
    for (const FieldObjectDraw& draw : draws) {
        // Guards against a list that has become shorter since the draws were made; it cannot
        // notice a changed order.
        if (draw.index >= objects.size()) continue;
        const FieldObject& object = objects[draw.index];
        if (!object.model || !object.model->instance) continue;
        const world::Matrix4 placement = field_host_matrix(draw.transform);
        // Row 3 of the transform is the object's point after the ring adjustment, so glow and
        // model stay together. An object without a model instance was skipped above and gets no
        // glow either.
        if (draw.glow) glow.push_prop_glow(layers, view, draw.transform[3], draw.alpha);
        const auto time = static_cast<std::uint32_t>(object.clip_time);
        const world::ClipCursor cursor{.clip = object.clip, .frame = time, .sample_frame = time, .step = object.clip_rate};
        world::present_model_instance(*object.model->instance, layers, world::BODY_LAYER, view, cursor, placement,
                                      draw.alpha, rig, world::LIGHTING_NORMAL, std::nullopt);
    }
}

}  // namespace ostwend::client
