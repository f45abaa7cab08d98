/*
 * Advances a symbol body by one step and turns its state into sprites, a placed model and a light.
 * The step stores the frame's coordinate space and the visibility in the body, where the drawing
 * and light functions read them, so it has to run first. It also moves the phase from activating
 * to spent, starts and ages halo slots, and queues sounds, emitters and particles until its end. A
 * serial held while the body is active decides whether there is a light.
 */
#include "client/effects/actors/symbol_step.hpp"

#include "client/effects/combat/field_props.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/effects/particles/target_choice.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_narrow.hpp"
#include "data/view/sprite_billboard.hpp"
#include "desktop/layers.hpp"
#include "world/character/model_instance.hpp"
#include "world/model/pose.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::client {
namespace {

constexpr data::NativeFloat SYMSTEP_DRAW_DISTANCE{0x45DAC000u};  // 7000.0
constexpr std::int16_t SYMSTEP_HALF_ARC = 0x3000;
// The counter reads 1 after the first activating step and is compared before each later raise, so
// 29 is met on the 30th step.
constexpr std::uint32_t SYMSTEP_LAST_ACTIVATING = 29;
constexpr data::NativeFloat SYMSTEP_DUST_LIFT{0x40000000u};   // 2.0
constexpr data::NativeFloat SYMSTEP_SPARK_LIFT{0x40200000u};  // 2.5
constexpr data::NativeFloat SYMSTEP_GREEN{0x3EFEFEFFu};       // 127 / 255
constexpr data::NativeFloat SYMSTEP_LIGHT_RANGE{0x447A0000u};  // 1000.0

enum class SymstepOutput : std::uint8_t { Cue, Emitters, Dust, Spark };

// One output waiting for the end of the step. The point is used by all kinds but Cue, the
// direction by Dust and Spark only.
struct SymstepQueued {
    SymstepOutput kind = SymstepOutput::Cue;
    SpherePoint at;
};

bool symstep_plain(const SymbolBody& body) { return body.space.kind == data::COORDINATE_PLAIN; }

// x and y brought next to the reference point across the field ring; z and w stay.
data::NativeVec4 symstep_near_reference(const SymbolBody& body, const data::NativeVec4& p) {
    if (symstep_plain(body)) return p;
    const data::NativeVec4& ref = body.space.origin;
    const data::NativeVec4 d = data::field_ring_delta(ref, p);
    return {data::native_plus(ref[0], d[0]), data::native_plus(ref[1], d[1]), p[2], p[3]};
}

// 1.0 plus a signed draw scaled to (-0.2, 0.2) in double precision, narrowed toward zero before the add.
data::NativeFloat symstep_jitter(data::Mt19937& random) {
    // A draw of 0x40000000 gives about 1.1, and the lowest one, 0x80000000, about 0.8.
    const auto r = static_cast<std::int32_t>(data::mt19937_next_u32(random));
    const data::NativeFloat x = data::native_narrow_toward_zero(static_cast<double>(r) * 0.2 * 0x1p-31);
    return data::native_plus(data::NATIVE_ONE, x);
}

}  // namespace

std::vector<FieldSoundCue> step_symbol_body(SymbolBody& body, const data::ViewFrame& reference,
                                            std::span<const data::NativeVec4> points, ParticleFx& particles,
                                            std::uint64_t& serial_counter) {
    const data::NativeVec4& position = body.row.position;
    body.space = reference.space;
    const PointBearing bearing = nearest_point_bearing(reference.space, position, points, data::NATIVE_ZERO);
    // Written as not-less so that a distance of exactly 7000 still counts as near.
    const bool near = !data::native_less(SYMSTEP_DRAW_DISTANCE, bearing.distance);
    body.visible = near && data::within_view_arc(reference, position, SYMSTEP_HALF_ARC) ? 1 : 0;

    std::vector<FieldSoundCue> cues;
    if (body.flags[SYMBOL_FINISHED] != 0) return cues;
    // The entries hold one step only. When the slots are not advanced below, the list stays empty
    // and no halo is drawn.
    body.halo.slots.entries.clear();

    std::array<SymstepQueued, 4> queued{};
    std::size_t count = 0;
    const bool consumed = body.no_assets != 0;
    bool finishing = false;
    // A spent body that is not consumed only lets its halo fade.
    if (consumed || body.phase != SYMBOL_STATE_SPENT) {
        body.halo_scale = symstep_jitter(particles.random);
        // Idle bodies are marked active as well, so they too hold a serial and give light.
        body.flags[SYMBOL_ACTIVE] = 1;
        // A plain symbol finishes one step after it is spent, and that finishing step throws no
        // spark.
        if (consumed && body.phase == SYMBOL_STATE_SPENT) {
            body.flags[SYMBOL_FINISHED] = 1;
            finishing = true;
        } else if (body.phase == SYMBOL_STATE_ACTIVATING) {
            // Idle steps raise this same counter, so a switch from idle to activating has to set
            // it back to 0; with another value the cue and the emitters are skipped.
            if (body.counter == 0) {
                if (!consumed) body.flags[SYMBOL_EVENT_FLAG] = 0;
                queued[count++] = {SymstepOutput::Cue, {}};
                queued[count++] = {SymstepOutput::Emitters, {.point = body.halo.base}};
                body.counter = 1;
            } else {
                const std::uint32_t before = body.counter++;
                if (before == SYMSTEP_LAST_ACTIVATING) {
                    // Clearing the active flag here makes the end of this same step give up the
                    // serial, so the light goes out with the 30th step.
                    body.phase = SYMBOL_STATE_SPENT;
                    body.flags[SYMBOL_ACTIVE] = 0;
                }
            }
            if (!consumed) {
                start_halo_slot(body.halo, particles.random);
                queued[count++] = {SymstepOutput::Dust,
                                   halo_sphere_point(body.halo, SYMSTEP_DUST_LIFT, particles.random)};
            }
        } else if (body.phase == SYMBOL_STATE_IDLE) {
            // A slot starts on every second idle step, when the counter is odd before it is
            // raised.
            if (!consumed && (body.counter & 1u) != 0) start_halo_slot(body.halo, particles.random);
            ++body.counter;
        }
    }
    if (!finishing) {
        if (consumed) {
            // The counter has been raised by now, so a new plain symbol throws its first spark on
            // its second idle step. An activation gives 15 sparks, at counts 2, 4 and so on up to
            // 30, in view or not.
            if ((body.counter & 1u) == 0)
                queued[count++] = {SymstepOutput::Spark,
                                   halo_sphere_point(body.halo, SYMSTEP_SPARK_LIFT, particles.random)};
        } else if (body.visible != 0) {
            // Out of view the slots stand still while new ones may still start, so a hidden idle
            // halo fills its free slots and then makes no more slot draws.
            data::advance_effect_slots(body.halo.slots, true);
        }
    }

    // The clip pauses out of view too, but a spent model in view keeps moving.
    if (body.visible != 0 && body.model && body.animated && body.model->body.scene)
        world::advance_clip_cursor(body.cursor, *body.model->body.scene);

    // The body's own draws are all made by now, before the particle functions receive the same
    // particle state.
    for (std::size_t i = 0; i < count; ++i) {
        const SymstepQueued& q = queued[i];
        switch (q.kind) {
        case SymstepOutput::Cue:
            cues.push_back({.sound = SYMBOL_ACTIVATION_CUE, .position = position, .option_tag = CUE_NO_OPTION});
            break;
        case SymstepOutput::Emitters:
            register_particle_emitter(particles, data::particle_resource_for(SYMBOL_FIRST_EMITTER), q.at.point);
            register_particle_emitter(particles, data::particle_resource_for(SYMBOL_SECOND_EMITTER), q.at.point);
            break;
        case SymstepOutput::Dust:
            spawn_direct_particle(particles, q.at.point, q.at.direction, false);
            break;
        case SymstepOutput::Spark:
            spawn_direct_particle(particles, q.at.point, q.at.direction, true);
            break;
        }
    }

    // A body that stays active keeps its number from step to step. Once it has given the number
    // up, becoming active again takes the next one from the caller's counter.
    if (body.flags[SYMBOL_ACTIVE] != 0 && body.flags[SYMBOL_FINISHED] == 0) {
        if (!body.serial_assigned) {
            body.serial = serial_counter++;
            body.serial_assigned = true;
        }
    } else {
        body.serial_assigned = false;
    }
    return cues;
}

// Works through the entries in runs of up to 16, so 40 entries make runs of 16, 16 and 8. Each run
// computes all its matrices and quads before it places primitives.
void draw_symbol_sprites(const SymbolBody& body, desktop::Layers& layers, const data::CameraRotation& camera,
                         const data::NativeMat4& view) {
    if (body.visible == 0 || !body.sprite || body.halo.slots.entries.empty()) return;
    const EffSprite& sprite = *body.sprite;
    const std::size_t patterns = sprite.object.patterns.size();
    if (patterns == 0) return;  // no quad projects
    const data::NativeMat4 facing = data::sprite_facing_factor(camera);
    const std::span<const data::EffectDrawEntry> entries{body.halo.slots.entries};
    // A run of quads under one switch of the host unit, their primitives after it.
    constexpr std::size_t RUN = 16;
    std::array<data::NativeVec3, RUN> at;
    std::array<std::uint64_t, RUN> scales;
    std::array<std::size_t, RUN> pattern;
    std::array<data::NativeMat4, RUN> matrices;
    std::array<std::optional<data::EffSpriteQuad>, RUN> quads;
    desktop::Layer* layer = nullptr;
    for (std::size_t first = 0; first < entries.size(); first += RUN) {
        const std::span<const data::EffectDrawEntry> run = entries.subspan(first, std::min(RUN, entries.size() - first));
        const std::size_t n = run.size();
        for (std::size_t i = 0; i < n; ++i) {
            const data::NativeVec4 p = symstep_near_reference(body, run[i].base);
            at[i] = {p[0], p[1], p[2]};
            scales[i] = data::native_pack_pair(run[i].scale[0].bits, run[i].scale[1].bits);
            // A frame past the last pattern wraps around: with 8 patterns, frame 13 shows pattern
            // 5.
            pattern[i] = run[i].frame < patterns ? run[i].frame : run[i].frame % patterns;
        }
        {
            const data::NativeHostUnit unit;
            data::sprite_billboard_matrices_facing(unit, facing, view, std::span{at}.first(n), std::span{scales}.first(n),
                                                   matrices);
            data::project_eff_sprites(unit, sprite.object, std::span{pattern}.first(n), std::span{matrices}.first(n),
                                      data::NATIVE_ONE, quads);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!quads[i]) continue;
            // The layer is found (and made) at the first drawn quad only; each primitive is built where it lies.
            if (layer == nullptr) layer = &layers.layers.at(sprite.layer);
            draw::Prim& prim = desktop::place_sorted_prim(*layer, quads[i]->depth_ratio);
            const std::uint32_t colour = run[i].colour;
            // The colour is split from the low byte up: 0x80FF4020 passes 0x20, 0x40, 0xFF and
            // 0x80.
            fill_facing_sprite_prim(sprite, matrices[i], *quads[i], nullptr,
                                    {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                                     static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)},
                                    prim);
        }
    }
}

// Joins the body's turn and its ring-adjusted position into one placement. The translation sits in
// the last row, so X, Y and Z end up at elements 12, 13 and 14 of the flat matrix.
void draw_symbol_model(SymbolBody& body, desktop::Layers& layers, const world::Matrix4& view,
                       const world::LightRig& rig) {
    if (body.visible == 0 || !body.model || !body.animated) return;
    const data::NativeVec4 at = symstep_near_reference(body, body.row.position);
    data::NativeMat4 m = prop_turn(body.rotation);
    for (std::size_t c = 0; c < 3; ++c) m[3][c] = data::native_plus(m[3][c], at[c]);
    world::Matrix4 placement{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) placement[r * 4 + c] = data::host_single(m[r][c]);
    // The switch belongs to the shared layers, so the caller's value is kept and put back after
    // the model is presented.
    const std::uint8_t deferral = layers.presentations_enabled;
    layers.presentations_enabled = 1;
    world::present_model_instance(*body.model, layers, world::BODY_LAYER, view, body.cursor, placement, 1.0f, rig,
                                  world::LIGHTING_NORMAL, std::nullopt);
    layers.presentations_enabled = deferral;
}

// The intensity is the jitter of the latest active step, between about 0.8 and 1.2, so the light
// flickers from step to step.
std::optional<SymbolLight> symbol_body_light(const SymbolBody& body) {
    if (!body.serial_assigned) return std::nullopt;
    return SymbolLight{.id = body.serial,
                       .position = symstep_near_reference(body, body.halo.base),
                       .colour = {data::NATIVE_ONE, SYMSTEP_GREEN, data::NATIVE_ZERO},
                       .intensity = body.halo_scale,
                       .range_start = data::NATIVE_ZERO,
                       .range = SYMSTEP_LIGHT_RANGE};
}

// Converts place, colour, intensity, range and kind. The id, the flag, the zero fields and the
// position's w are not copied.
world::LightEntry symbol_light_entry(const SymbolLight& light) {
    world::LightEntry out;
    out.position = {data::host_single(light.position[0]), data::host_single(light.position[1]),
                    data::host_single(light.position[2])};
    out.colour = {data::host_single(light.colour[0]), data::host_single(light.colour[1]),
                  data::host_single(light.colour[2])};
    out.intensity = data::host_single(light.intensity);
    out.range_start = data::host_single(light.range_start);
    out.range = data::host_single(light.range);
    out.kind = static_cast<std::int16_t>(light.kind);
    return out;
}

}  // namespace ostwend::client
