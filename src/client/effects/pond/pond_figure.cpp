/*
 * Runs the animated water figure of a pond: its model clip, wobble, emitters, lights and drawing.
 * After load_field_water_models, a figure is stepped either locally by update_pond_particles or
 * from received snapshots by apply_pond_snapshot, which sets remote_driven and so turns the local
 * step off until reset_pond_figure. Both paths decide in_view, keep the emitter pair in line with
 * emitters_wanted, run their events through run_pond_events and then hand out light ids. The
 * lights and the drawing read the state left by the last step, so they belong after it.
 */
#include "client/effects/pond/pond_figure.hpp"

#include "client/effects/motion/particle_placement.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/effects/particles/target_choice.hpp"
#include "data/core/byte_read.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/fades.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/particle_initialisers.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_narrow.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "platform/logging.hpp"
#include "world/model/pose.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <limits>

namespace ostwend::client {
namespace {

const platform::Logger& pond_log() {
    // Built on the first call and kept for the rest of the program.
    static const platform::Logger log("ostwend_client::lathrim_field");
    return log;
}

constexpr std::string_view POND_SCENE = "xgwater0";
// Sizes above this use the large model and clip; 16 itself is still small.
constexpr std::int32_t POND_LARGE_SIZE = 16;
constexpr std::uint16_t POND_FIRST_EMITTER = 120;
constexpr std::uint16_t POND_SECOND_EMITTER = 121;
constexpr std::uint16_t POND_EVENT_EMITTER = 118;
constexpr std::uint16_t POND_EVENT_EMITTER_RESOURCE = 101;
constexpr std::uint16_t POND_ONE_SHOT = 94;
constexpr std::uint16_t POND_SPARKLE_RESOURCE = 110;
constexpr std::uint64_t POND_SPARKLE_WORD = 0x6EFFFF;
constexpr std::int16_t POND_HALF_ARC = 0x3000;
constexpr std::uint32_t POND_TINT_IN_OUT = 5;
constexpr std::uint32_t POND_TINT_OUT = 3;
constexpr std::uint32_t POND_WHITE_CLEAR = 0x00FFFFFF;
constexpr std::uint32_t POND_WHITE_HALF = 0x80FFFFFF;
// Pi rounded to single precision and widened to double, not the nearest double to pi.
constexpr double POND_PI = 3.1415927410125732;

constexpr data::NativeFloat POND_FAR{0x45DAC000u};          // 7000.0
constexpr data::NativeFloat POND_SPARKLE_Z{0xC2480000u};     // -50.0
constexpr data::NativeFloat POND_BOB_RATE{0x3C23D70Au};      // 0.01
constexpr data::NativeFloat POND_WOBBLE_X{0x3F99999Au};      // 1.2
constexpr data::NativeFloat POND_WOBBLE_X_AMP{0x3E6147AEu};  // 0.22
constexpr data::NativeFloat POND_WOBBLE_Y{0x3F8CCCCDu};      // 1.1
constexpr data::NativeFloat POND_WOBBLE_Y_AMP{0x3E6B851Fu};  // 0.23
constexpr data::NativeFloat POND_WOBBLE_Z_AMP{0x3DF5C28Fu};  // 0.12
constexpr data::NativeFloat POND_RISE_AMP{0x41A00000u};      // 20.0
constexpr data::NativeFloat POND_HALF{0x3F000000u};          // 0.5
constexpr data::NativeFloat POND_RANGE{0x447A0000u};         // 1000.0
constexpr data::NativeFloat POND_LOW_LIGHT{0xC1F00000u};     // -30.0
constexpr data::NativeFloat POND_HIGH_LIGHT{0x42C80000u};    // 100.0
constexpr data::NativeFloat POND_SPARKLE_SPEED{0x40400000u};  // 3.0
constexpr data::NativeFloat POND_SPARKLE_RADIUS{0x41F00000u};  // 30.0
constexpr data::NativeFloat POND_SCREEN_W{0x44000000u};      // 512.0
constexpr data::NativeFloat POND_SCREEN_H{0x43C00000u};      // 384.0
constexpr std::uint8_t POND_SPARKLE_COUNT = 4;
constexpr std::uint8_t POND_SPARKLE_TAG = 0x23;

// Each mask limits the random part added to one phase per step: 0 to 255 for the first three, 0 to
// 127 for the last.
constexpr std::array<std::uint16_t, 4> POND_JITTER_MASKS{0xFF, 0xFF, 0xFF, 0x7F};
// The fixed part of the same advance. The first phase thus moves by 0x345 to 0x444 per step, and
// as a full turn is 0x10000, one cycle takes roughly 60 to 78 steps.
constexpr std::array<std::uint16_t, 4> POND_PHASE_STEPS{0x345, 0x456, 0x234, 0x456};

// Beyond this many frames the clip's unit count no longer fits its 32-bit words; such a damaged clip is stepped
// one advance at a time, at most this many.
constexpr std::uint64_t POND_DAMAGED_CLIP_ADVANCES = 1u << 16;

data::NativeFloat pond_f32(data::Bytes b, std::size_t at) { return data::NativeFloat{data::load_le_u32(b, at)}; }

data::NativeVec4 pond_vec4(data::Bytes b, std::size_t at) {
    return {pond_f32(b, at), pond_f32(b, at + 4), pond_f32(b, at + 8), pond_f32(b, at + 12)};
}

// v moved toward t by the rate, unless they are already equal.
void pond_approach(data::NativeFloat& v, data::NativeFloat t, data::NativeFloat rate) {
    const data::NativeFloat d = data::native_minus(t, v);
    // The sign bit is masked off, so a difference of negative zero counts as equal.
    if ((d.bits & 0x7FFFFFFFu) == 0) return;
    // Covers a fraction of the gap, so the value closes in without overshooting at a rate below 1:
    // from 10.0 towards 0 at 0.01 the next value is about 9.9.
    v = data::native_plus(v, data::native_mul(d, rate));
}

// Draws on from the figure's own jitter state instead of restarting it, so repeated resets do not
// start from the same phases.
void pond_fresh_phases(PondFigure& pond) {
    for (std::uint16_t& phase : pond.phases) {
        pond.jitter = pond_jitter_next(pond.jitter);
        phase = pond.jitter;
    }
}

// Reads the draw as signed and scales it by 2^-31, which gives a range from -scale up to just
// below scale. With a scale of 100, 0x40000000 gives 50 and 0x80000000 gives -100.
data::NativeFloat pond_signed_scaled(std::uint32_t drawn, double scale) {
    return data::native_narrow_toward_zero(static_cast<double>(std::bit_cast<std::int32_t>(drawn)) * scale * 0x1p-31);
}

// Marks the emitter as finishing and leaves its instance in the list. A generation that is no
// longer there is ignored.
void pond_release(ParticleFx& fx, std::uint64_t generation) {
    for (data::ParticleInstance& i : fx.world.instances)
        if (i.generation == generation) {
            i.emitter.state = 2;
            return;
        }
}

void pond_release_emitters(PondFigure& pond, ParticleFx& fx) {
    // The pair is emptied as it is read, so a second call finds nothing and releases nothing
    // twice.
    const auto emitters = std::exchange(pond.emitters, std::nullopt);
    if (!emitters) return;
    pond_release(fx, emitters->first);
    pond_release(fx, emitters->second);
}

// Registers the pair when it is wanted and absent, and with full set also releases it when it is
// no longer wanted. Both emitters sit at the fixed pond position, not at the bobbing one.
void pond_emitter_upkeep(PondFigure& pond, ParticleFx& fx, bool full) {
    if (!pond.emitters && pond.emitters_wanted != 0) {
        const std::uint64_t first =
            register_particle_emitter(fx, data::particle_resource_for(POND_FIRST_EMITTER), pond.pond_position);
        const std::uint64_t second =
            register_particle_emitter(fx, data::particle_resource_for(POND_SECOND_EMITTER), pond.pond_position);
        pond.emitters = std::pair{first, second};
    } else if (full && pond.emitters && pond.emitters_wanted == 0) {
        pond_release_emitters(pond, fx);
    }
}

// Without points the distance comes back as 10000.0, which is beyond 7000.0, so the figure is out
// of view. A point at exactly 7000.0 still counts as near. The figure must also be active, shown
// and inside the view arc.
std::uint8_t pond_view_test(const PondFigure& pond, const PondContext& c) {
    const PointBearing bearing = nearest_point_bearing(c.view.space, pond.pond_position, c.points, data::NATIVE_ZERO);
    const bool arc = data::within_view_arc(c.view, pond.pond_position, POND_HALF_ARC);
    return arc && pond.active == 1 && pond.shown != 0 && !data::native_less(POND_FAR, bearing.distance) ? 1 : 0;
}

// Takes two consecutive ids from the shared counter the first time the figure is in view and keeps
// them while it is out of view, so its lights stay the same ones. An inactive figure gives them up
// and gets new ones later. Call it after the view test of the step.
void pond_take_ids(PondFigure& pond, std::uint64_t& counter) {
    if (pond.in_view != 0 && !pond.ids) {
        pond.ids = std::pair{counter, counter + 1};
        counter += 2;
    }
    if (pond.active == 0) pond.ids.reset();
}

const data::AnimationClip& pond_clip(const PondFigure& pond) {
    // Guards both the missing scene and the clip index before the reference is formed; the
    // reference lasts as long as the scene does.
    if (!pond.scene || pond.cursor.clip >= pond.scene->clips.size())
        data::invariant_failure("validated Lathrim pond clip outside the scene's clips");
    return pond.scene->clips[pond.cursor.clip];
}

void pond_tint(const PondEvent& e, data::ScreenEffect& flashes) {
    // A channel counting 0 steps would divide by zero when it is played: the event is refused.
    if (e.word_b == 0) {
        pond_log().warn("pond tint event with a step count of 0 (words {}, {}) refused", e.word_a, e.word_b);
        return;
    }
    for (data::ScreenEffectChannel& c : flashes.channels) {
        // The first idle channel takes the flash; with none idle the event is dropped.
        if (c.flags != 0 || c.counter != 0) continue;
        // With word_a set the tint fades in over word_a steps and out over word_b. Without it the
        // tint starts at half white and fades out: words 0 and 20 give a duration of 20 and no
        // second fade.
        const bool in_out = e.word_a != 0;
        c.flags = static_cast<std::uint16_t>(in_out ? POND_TINT_IN_OUT : POND_TINT_OUT);
        c.duration = static_cast<std::int16_t>(in_out ? e.word_a : e.word_b);
        c.fade_out_duration = static_cast<std::int16_t>(in_out ? e.word_b : 0);
        c.start_colour = in_out ? POND_WHITE_CLEAR : POND_WHITE_HALF;
        c.target_colour = in_out ? POND_WHITE_HALF : POND_WHITE_CLEAR;
        c.counter = 0;
        c.rect = {data::NATIVE_ZERO, data::NATIVE_ZERO, POND_SCREEN_W, POND_SCREEN_H};
        return;
    }
}

void pond_sparkle_burst(const data::NativeVec4& at, const PondContext& c) {
    RingEmitter burst{.centre = {at[0], at[1], at[2]},
                      .speed = POND_SPARKLE_SPEED,
                      .radius = POND_SPARKLE_RADIUS,
                      .count = POND_SPARKLE_COUNT,
                      .tag = POND_SPARKLE_TAG};
    // next_ring_spawn keeps its progress in burst and ends the loop by returning nothing.
    while (const std::optional<RingSpawn> spawn = next_ring_spawn(burst, c.fx.random)) {
        // Drawn before the pool is asked, so this draw is spent even when no record is free; the
        // second draw below is not.
        const std::uint32_t first = data::lcg_next(c.random);
        const std::optional<std::size_t> slot = data::take_pool_record(c.fx.world, 0, 0);
        // Goes on with the ring instead of stopping, so the remaining positions still take their
        // turn in the random streams.
        if (!slot) continue;
        const std::uint32_t second = data::lcg_next(c.random);
        const data::ParticleSeed seed{.position = particle_point(spawn->position),
                                      .velocity = particle_point(spawn->velocity),
                                      .scale = spawn->speed,
                                      .life = spawn->tag};
        c.fx.world.online[*slot].particle =
            data::particle_pattern_frame(POND_SPARKLE_WORD, particle_sprite_patterns(c.fx, POND_SPARKLE_RESOURCE), seed,
                                         static_cast<std::int32_t>(first), static_cast<std::int32_t>(second));
    }
}

data::NativeVec4 pond_near_reference(const data::CoordinateSpace& space, const data::NativeVec4& p) {
    if (space.kind == data::COORDINATE_PLAIN) return p;
    // The ground position is rebuilt as the origin plus the ring delta from it, so a figure is
    // placed by that delta instead of its raw coordinates. Height and w pass through unchanged.
    const data::NativeVec4 d = data::field_ring_delta(space.origin, p);
    return {data::native_plus(space.origin[0], d[0]), data::native_plus(space.origin[1], d[1]), p[2], p[3]};
}

}  // namespace

// The length is settled once by read_bytes_at, whose error is passed on; the loads below then use
// fixed offsets inside the record, the last one ending at byte 272.
std::expected<PondSnapshot, data::AssetError> read_pond_snapshot(std::span<const std::uint8_t> bytes) {
    const auto record = data::read_bytes_at(bytes, 0, POND_SNAPSHOT_BYTES);
    if (!record) return std::unexpected(record.error());
    const data::Bytes b = *record;
    PondSnapshot s;
    for (std::size_t i = 0; i < POND_EVENTS; ++i) {
        const std::size_t at = i * 20;
        // Each event takes 20 bytes. word_b and the position both start at byte 4 of it, so the
        // same bytes are read in two ways and the kind decides which reading counts. Event 2
        // starts at 40 and its position at 44.
        s.events[i] = PondEvent{.kind = b[at],
                                .code = b[at + 1],
                                .word_a = data::load_le_u16(b, at + 2),
                                .word_b = data::load_le_u16(b, at + 4),
                                .position = pond_vec4(b, at + 4)};
    }
    // Two little-endian halves, the low one first.
    s.sequence = std::uint64_t{data::load_le_u32(b, 160)} | std::uint64_t{data::load_le_u32(b, 164)} << 32;
    s.state = b[168];
    s.counter = data::load_le_u32(b, 172);
    s.position = pond_vec4(b, 176);
    s.rotation = pond_vec4(b, 192);
    s.scale = pond_vec4(b, 208);
    s.fade = pond_f32(b, 224);
    s.flags = data::load_le_u32(b, 228);
    s.sway = pond_f32(b, 248);
    s.clip_steps = data::load_le_u32(b, 264);
    s.player = data::load_le_u32(b, 268);
    return s;
}

// Translates the snapshot's kinds into the client's and keeps their order. Kinds 1 and 3 pass just
// for the own figure, and kinds without a case, such as 2, are dropped. This must come before
// run_pond_events, which expects client kinds.
std::vector<PondEvent> client_pond_events(const PondSnapshot& snapshot, bool own) {
    std::vector<PondEvent> out;
    for (const PondEvent& e : snapshot.events) {
        PondEvent c = e;
        switch (e.kind) {
        case 0: c.kind = POND_SOUND; break;
        case 1:
            if (!own) continue;
            c.kind = POND_SOUND;
            break;
        case 3:
            if (!own) continue;
            c.kind = POND_TINT;
            break;
        case 4: c.kind = POND_EMITTER; break;
        case 5: c.kind = POND_PARTICLE; break;
        case 6: c.kind = POND_SPARKLE; break;
        default: continue;
        }
        out.push_back(c);
    }
    return out;
}

// Scene, model and clip are all resolved before the figure is filled in, so a failure returns its
// message and no half-built figure.
std::expected<PondFigure, std::string> load_field_water_models(world::SceneResourceCache& cache,
                                                               const data::NativeVec4& position, std::int32_t size) {
    auto scene = world::cached_scene_resource(cache, POND_SCENE);
    if (!scene) return std::unexpected(scene.error().text());
    const bool large = size > POND_LARGE_SIZE;
    auto instance = world::new_model_instance(*scene, large ? "CMP_trall2" : "CMP_trall1");
    if (!instance) return std::unexpected(instance.error().text());
    const std::string_view clip_name = large ? "ANM_xgwater2a" : "ANM_xgwater1a";
    const auto clip = (*scene)->clip_by_name.find(std::string{clip_name});
    if (clip == (*scene)->clip_by_name.end())
        return std::unexpected(fmt::format("Lathrim pond animation {} missing", clip_name));

    PondFigure pond;
    pond.scene = *scene;
    pond.instance = std::make_shared<world::ModelInstance>(std::move(*instance));
    // Cursor frames count in units of 256 to a clip frame, so a step of 256 moves one whole frame
    // per advance.
    pond.cursor = world::ClipCursor{.clip = clip->second, .frame = 0, .sample_frame = 0, .step = 256};
    // pond_position is the fixed home that a reset returns to and the emitters use; position is
    // the one that moves.
    pond.pond_position = position;
    pond.position = position;
    pond.base_position = position;
    pond.scale = {data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE};
    pond.wobble_scale = pond.scale;
    pond_fresh_phases(pond);
    pond.fade = data::NATIVE_ONE;
    pond.height = position[2];
    pond.large = large ? 1 : 0;
    return pond;
}

// Puts the figure back to its starting state, under local control again, with the clip rewound and
// the light ids dropped. With finished set it is left inactive and gone instead.
void reset_pond_figure(PondFigure& pond, bool finished, ParticleFx& fx) {
    pond.remote_driven = 0;
    pond.in_view = 0;
    pond.sway.reset();
    pond.ids.reset();
    pond.steps_done = 0;
    pond.sequence = 0;
    pond.cursor.frame = 0;
    pond.cursor.sample_frame = 0;
    pond.position = pond.pond_position;
    pond.base_position = pond.pond_position;
    pond.rotation = {};
    pond.scale = {data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE};
    pond.wobble_scale = pond.scale;
    pond_fresh_phases(pond);
    pond.counter = 0;
    pond.fade = data::NATIVE_ONE;
    pond.height = pond.pond_position[2];
    pond.bob = data::NATIVE_ZERO;
    pond.state = POND_STATE_IDLE;
    pond.shown = 0;
    pond.active = 1;
    pond.emitters_wanted = 1;
    if (finished) {
        pond.active = 0;
        pond.emitters_wanted = 0;
        pond.state = POND_STATE_GONE;
    }
    // Released in both cases. A figure that goes on still wants emitters, so its next step
    // registers a fresh pair.
    pond_release_emitters(pond, fx);
}

std::vector<std::uint32_t> update_pond_particles(PondFigure& pond, const PondContext& c) {
    // Refreshed even for a remote-driven figure, which otherwise leaves here untouched and is
    // moved by its snapshots.
    pond.in_view = pond_view_test(pond, c);
    if (pond.remote_driven != 0) return {};
    // This first upkeep can just register; releasing waits for the second one, after the state has
    // settled.
    pond_emitter_upkeep(pond, c.fx, false);

    std::array<PondEvent, 1> events{};
    std::size_t count = 0;
    // A gone figure is hidden by its next step whatever its flags.
    if (pond.state == POND_STATE_GONE) {
        pond.shown = 0;
        pond.active = 0;
    }
    if (pond.active == 1) {
        ++pond.counter;
        // Every fourth step scatters one sparkle around the figure, so the one-element event array
        // cannot overflow.
        if (pond.counter % 4 == 0) {
            // Two draws in a fixed order, angle first and radius second; swapping them would
            // change the result for the same stream.
            const std::uint32_t u1 = data::mt19937_next_u32(c.fx.random);
            const std::uint32_t u2 = data::mt19937_next_u32(c.fx.random);
            // The angle lies between -pi and pi and the radius between -100 and 100. A negative
            // radius simply lands on the opposite side.
            const data::NativeFloat angle = pond_signed_scaled(u1, POND_PI);
            const data::NativeFloat radius = pond_signed_scaled(u2, 100.0);
            const data::NativeMat4 r = data::vu_rotate_matrix(data::native_identity_matrix(), 2, angle);
            const data::NativeVec4 v = data::native_vec4_mul_mat4(r, {radius, data::NATIVE_ZERO, data::NATIVE_ZERO,
                                                                      data::NATIVE_ZERO});
            events[count++] = PondEvent{.kind = POND_SPARKLE,
                                        .position = {data::native_plus(pond.base_position[0], v[0]),
                                                     data::native_plus(pond.base_position[1], v[1]), POND_SPARKLE_Z,
                                                     data::NATIVE_ONE}};
        }
        // Rebuilt from the base in each step, so the bob and the rise added below do not pile up.
        pond.position = pond.base_position;
        pond_approach(pond.bob, data::NATIVE_ZERO, POND_BOB_RATE);
        pond.position[2] = data::native_plus(pond.height, pond.bob);
        for (std::size_t k = 0; k < 4; ++k) {
            pond.jitter = pond_jitter_next(pond.jitter);
            // The cast wraps the sum at 16 bits, which is exactly one turn, so the phases run on
            // without a jump.
            pond.phases[k] =
                static_cast<std::uint16_t>(pond.phases[k] + (pond.jitter & POND_JITTER_MASKS[k]) + POND_PHASE_STEPS[k]);
        }
        const data::NativeSinCos p0 = data::angle16_sin_cos(pond.phases[0]);
        const data::NativeSinCos p1 = data::angle16_sin_cos(pond.phases[1]);
        const data::NativeSinCos p2 = data::angle16_sin_cos(pond.phases[2]);
        const data::NativeSinCos p3 = data::angle16_sin_cos(pond.phases[3]);
        // Swings the x scale between 0.98 and 1.42. The next two lines give y 0.87 to 1.33 and z
        // 0.88 to 1.12.
        pond.wobble_scale[0] = data::native_plus(POND_WOBBLE_X, data::native_mul(p0.cos, POND_WOBBLE_X_AMP));
        pond.wobble_scale[1] = data::native_plus(POND_WOBBLE_Y, data::native_mul(p1.cos, POND_WOBBLE_Y_AMP));
        pond.wobble_scale[2] = data::native_plus(data::native_mul(p2.sin, POND_WOBBLE_Z_AMP), data::NATIVE_ONE);
        // Raises or lowers the figure by up to 20.0 on top of the bob; the lights pulse by the
        // same phase.
        pond.position[2] = data::native_plus(pond.position[2], data::native_mul(p3.sin, POND_RISE_AMP));
        for (std::size_t k = 0; k < 3; ++k) pond.scale[k] = pond.wobble_scale[k];
    }

    // Tested again because the step may have hidden the figure, and the upkeep, the clip and the
    // ids below depend on the answer.
    pond.in_view = pond_view_test(pond, c);
    pond_emitter_upkeep(pond, c.fx, true);
    std::vector<std::uint32_t> codes = run_pond_events({events.data(), count}, c);
    // The clip stands still while the figure is out of view.
    if (pond.in_view != 0) world::advance_clip_cursor(pond.cursor, *pond.scene);
    pond_take_ids(pond, c.ids);
    return codes;
}

// Takes over the snapshot's state, then catches the clip up, runs the events and returns the sound
// codes. own lets through the events meant just for the player's own figure.
std::vector<std::uint32_t> apply_pond_snapshot(PondFigure& pond, const PondSnapshot& s, bool own,
                                               const PondContext& c) {
    pond.remote_driven = 1;
    // A new sequence, or a step count lower than the one already played, restarts the clip. With
    // 40 steps done and 30 in the snapshot, the clip rewinds and plays 30.
    if (s.sequence != pond.sequence || pond.steps_done > s.clip_steps) {
        pond.cursor.frame = 0;
        pond.cursor.sample_frame = 0;
        pond.steps_done = 0;
        pond.sequence = s.sequence;
    }
    pond.state = s.state;
    pond.counter = s.counter;
    pond.position = s.position;
    pond.rotation = s.rotation;
    pond.scale = s.scale;
    pond.fade = s.fade;
    pond.shown = (s.flags & POND_SHOWN) != 0 ? 1 : 0;
    pond.active = (s.flags & POND_ACTIVE) != 0 ? 1 : 0;
    pond.emitters_wanted = (s.flags & POND_EMITTERS_WANTED) != 0 ? 1 : 0;
    // From here on the lights follow the received sway instead of the local phase, until a reset
    // clears it.
    pond.sway = s.sway;
    pond.in_view = pond_view_test(pond, c);
    // Plays just the steps added since the last snapshot.
    if (pond.in_view != 0 && s.clip_steps > pond.steps_done)
        advance_clip_cursor_times(pond.cursor, pond_clip(pond), s.clip_steps - pond.steps_done);
    // Set even when out of view, so steps that pass unseen are skipped and not played later:
    // hidden from 40 to 55, a figure back in view at 60 advances by 5.
    pond.steps_done = s.clip_steps;
    const std::vector<PondEvent> events = client_pond_events(s, own);
    pond_emitter_upkeep(pond, c.fx, true);
    std::vector<std::uint32_t> codes = run_pond_events(events, c);
    pond_take_ids(pond, c.ids);
    return codes;
}

std::vector<std::uint32_t> run_pond_events(std::span<const PondEvent> events, const PondContext& c) {
    std::vector<std::uint32_t> codes;
    for (const PondEvent& e : events) {
        // A kind beyond the last known one ends the run and drops the events after it. Without
        // this test the default case would treat it as a sparkle.
        if (e.kind > POND_SPARKLE) break;
        switch (e.kind) {
        // Sounds are not played here; their codes are returned in event order for the caller.
        case POND_SOUND: codes.push_back(e.code); break;
        case POND_TINT: pond_tint(e, c.flashes); break;
        case POND_EMITTER: {
            const data::ParticleDefinition d = data::particle_resource_for(POND_EVENT_EMITTER);
            // Keeps the particle, variant and sheet of the table entry and swaps in resource 101.
            register_particle_emitter(
                c.fx, data::make_particle_definition(d.particle(), POND_EVENT_EMITTER_RESOURCE, d.variant(), d.sheet()),
                e.position);
            break;
        }
        case POND_PARTICLE:
            spawn_particle(c.fx, data::particle_resource_for(POND_ONE_SHOT),
                           data::point_anchor(data::ANCHOR_POINT, particle_point(e.position)), false);
            break;
        default: pond_sparkle_burst(e.position, c); break;
        }
    }
    return codes;
}

// Gives the cursor that count single advances would give, without looping over them, so a long
// catch-up costs the same as a short one.
void advance_clip_cursor_times(world::ClipCursor& cursor, const data::AnimationClip& clip, std::uint64_t count) {
    if (count == 0 || cursor.step == 0) {
        // No step moves the frame: the first advance may still move a frame beyond the clip's end.
        if (count != 0) world::advance_clip_cursor_in(cursor, clip);
        return;
    }
    // The end is the start of the last frame: 31 frames give 30 * 256 = 7680 units. An empty clip
    // ends at 0.
    const std::uint64_t last = clip.frame_count == 0 ? 0 : clip.frame_count - 1;
    const std::uint64_t last_units = last * 256u;
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    if (last_units + cursor.step > limit) {
        for (std::uint64_t i = 0; i < std::min(count, POND_DAMAGED_CLIP_ADVANCES); ++i)
            world::advance_clip_cursor_in(cursor, clip);
        return;
    }
    if (cursor.frame >= last_units) {
        // At or beyond the end: one advance brings the frame to the end or, looping, to the start.
        world::advance_clip_cursor_in(cursor, clip);
        // A clip of one frame or none ends at 0 and always returns here, so the period below is at
        // least 1 and the remainder never divides by zero.
        if (--count == 0 || cursor.frame >= last_units) return;
    }
    const std::uint64_t s = cursor.step;
    const std::uint64_t f = cursor.frame;
    // Rounded up, since a last partial step still reaches the end: from 0 to 7680 by 256 takes 30
    // advances, from 100 also 30.
    const std::uint64_t to_end = (last_units - f + s - 1) / s;  // advances until the end is reached
    if (count < to_end) {
        cursor.frame = static_cast<std::uint32_t>(f + count * s);
        cursor.sample_frame = cursor.frame;
        return;
    }
    cursor.sample_frame = static_cast<std::uint32_t>(last_units);
    // A clip that does not loop stays on its end however many advances are left.
    if (!clip.ends_with_minus_two) {
        cursor.frame = static_cast<std::uint32_t>(last_units);
        return;
    }
    const std::uint64_t period = (last_units + s - 1) / s;
    // From the start it takes period advances to reach the end again. With an end of 7680, a step
    // of 256 and 70 advances from frame 0, 30 reach the end and 40 % 30 = 10 remain, so the frame
    // is 2560.
    const std::uint64_t q = (count - to_end) % period;
    cursor.frame = static_cast<std::uint32_t>(q * s);
    // When the count lands exactly on the end, the frame is already back at 0 but the sample stays
    // on the last frame, so that frame is still shown.
    if (q != 0) cursor.sample_frame = cursor.frame;
}

std::vector<PondLight> pond_figure_lights(const PondFigure& pond, const data::CoordinateSpace& space) {
    if (pond.in_view == 0 || !pond.ids) return {};
    // A sine between -1 and 1 gives an intensity of 0.5 to 2.5 and a range of 1000 to 3000; at 0
    // they are 1.5 and 2000. A received sway replaces the sine.
    const data::NativeFloat a = pond.sway ? *pond.sway : data::angle16_sin_cos(pond.phases[3]).sin;
    const data::NativeFloat b = data::native_plus(a, data::NATIVE_ONE);
    const data::NativeFloat intensity = data::native_plus(b, POND_HALF);
    const data::NativeFloat range = data::native_plus(data::native_mul(b, POND_RANGE), POND_RANGE);
    const data::NativeVec4 p = pond_near_reference(space, pond.position);
    std::array<data::NativeFloat, 4> colour{};
    data::unpack_colour(colour, pond.large != 0 ? 0x8080FFu : 0xFF8080u);
    const data::NativeVec3 rgb{colour[0], colour[1], colour[2]};
    // Two lights share colour, intensity and range, one 30.0 below the figure and one 100.0 above
    // it, and their ids let them be told apart.
    return {PondLight{.id = pond.ids->first,
                      .position = {p[0], p[1], data::native_plus(p[2], POND_LOW_LIGHT)},
                      .colour = rgb,
                      .intensity = intensity,
                      .range = range},
            PondLight{.id = pond.ids->second,
                      .position = {p[0], p[1], data::native_plus(p[2], POND_HIGH_LIGHT)},
                      .colour = rgb,
                      .intensity = intensity,
                      .range = range}};
}

// Converts the native words to host floats for the renderer's light entry and narrows the kind to
// 16 bits.
world::LightEntry pond_light_entry(const PondLight& light) {
    world::LightEntry out;
    out.position = {data::host_single(light.position[0]), data::host_single(light.position[1]),
                    data::host_single(light.position[2])};
    out.colour = {data::host_single(light.colour[0]), data::host_single(light.colour[1]),
                  data::host_single(light.colour[2])};
    out.intensity = data::host_single(light.intensity);
    out.range = data::host_single(light.range);
    out.kind = static_cast<std::int16_t>(light.kind);
    return out;
}

void present_pond_figure(PondFigure& pond, desktop::Layers& layers, const world::Matrix4& view,
                         const data::CoordinateSpace& space, const world::LightRig& rig) {
    if (pond.in_view != 1 || !pond.instance) return;
    // Near the space's origin in x and y, the same shift the lights get, so model and lights stay
    // together.
    const data::NativeVec4 at = pond_near_reference(space, pond.position);
    data::NativeMat4 m = data::native_identity_matrix();
    m = data::vu_rotate_matrix(m, 2, pond.rotation[2]);
    m = data::vu_rotate_matrix(m, 1, pond.rotation[1]);
    m = data::vu_rotate_matrix(m, 0, pond.rotation[0]);
    m[3][0] = data::native_plus(m[3][0], at[0]);
    m[3][1] = data::native_plus(m[3][1], at[1]);
    m[3][2] = data::native_plus(m[3][2], pond.position[2]);
    // Scales the three axis rows and leaves row 3, the translation, alone, so the wobble stretches
    // the figure about its own position without moving it.
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t k = 0; k < 4; ++k) m[r][k] = data::native_mul(m[r][k], pond.scale[r]);
    world::Matrix4 placement{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t k = 0; k < 4; ++k) placement[r * 4 + k] = data::host_single(m[r][k]);
    // Presentations are switched on for this one model and the former setting is put back
    // afterwards; an early return between the two would leave them on for later drawing.
    const std::uint8_t deferral = layers.presentations_enabled;
    layers.presentations_enabled = 1;
    world::present_model_instance(*pond.instance, layers, 30, view, pond.cursor, placement,
                                  data::host_single(pond.fade), rig, world::LIGHTING_NORMAL, std::nullopt);
    layers.presentations_enabled = deferral;
}

}  // namespace ostwend::client
