/*
 * Connects the field scene to its statue, pond and object-ring effects: it loads their models,
 * advances them, and turns the results into sound cues, codes, lights and draw calls. Two service
 * objects apply statue loads and pond snapshots or resets, while the free functions run over the
 * scene itself. The stepping code shares one particle state and one effect id counter, and the
 * statue and pond steps also continue a single random sequence that they copy out and write back.
 * Stepping stores ring quads, ring ids and visibility on the scene objects, and the light and draw
 * functions only read what was last stored.
 */
#include "client/field/field_statues_pond.hpp"

#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "client/effects/statues/idol_draw.hpp"
#include "client/effects/trails/trail_fx.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_scene.hpp"
#include "data/native/host_single.hpp"
#include "platform/logging.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

namespace ostwend::client {
namespace {

const platform::Logger& statues_pond_log() {
    static const platform::Logger log("ostwend_client::lathrim_field");
    return log;
}

// The exchange returns the previous value, so only the first caller gets past the test. Each call
// site owns its own static flag, which limits the message to once per site for the whole run
// instead of once per frame.
void statues_pond_note_once(std::atomic<bool>& noted, std::string_view what) {
    if (noted.exchange(true)) return;
    statues_pond_log().info("the field holds no particle state: {} stand still", what);
}

// A particle state that holds nothing, for finishing the emitters of a field that never had one (it has none).
ParticleFx& statues_pond_empty_fx() {
    // Built on first use and kept for the rest of the process, so all pond resets without a
    // particle state share this one instance.
    static ParticleFx fx = [] {
        ParticleFx empty;
        empty.world = data::new_particle_world();
        return empty;
    }();
    return fx;
}

// Null covers two cases, a place with no particle part and a part that holds no state at the
// moment, so callers need to test one pointer only.
ParticleFx* assets_fx(const FieldEffectAssets& assets) {
    return assets.particles ? assets.particles->particle_fx() : nullptr;
}

// What the services take from a place's assets: the heap parts, which stay where they are while the assets live.
struct PlaceEffects {
    std::shared_ptr<world::SceneResourceCache> cache;
    // The two raw pointers are borrowed from the assets, whereas the cache and the id counter
    // share ownership. Replacing either heap part in the assets would leave this copy pointing at
    // the old one.
    FieldParticleFx* particles = nullptr;
    HomingCinematicAssets* homing = nullptr;
    std::shared_ptr<std::uint64_t> ids;

    explicit PlaceEffects(FieldEffectAssets& assets)
        : cache(assets.scene_resources), particles(assets.particles.get()), homing(assets.homing.get()),
          ids(assets.effect_ids) {}
    // Asked again on each call rather than stored, because the particle part can answer null.
    ParticleFx* fx() const { return particles ? particles->particle_fx() : nullptr; }
};

// Reads four little-endian 32-bit words and keeps them as raw float bits, without numeric
// conversion. Bytes 00 00 80 3F become 0x3F800000, which is 1.0; building the word by shifts makes
// the result independent of the host's byte order.
data::NativeVec4 statues_pond_block(const std::array<std::uint8_t, 16>& block) {
    data::NativeVec4 out{};
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint32_t word = 0;
        for (std::size_t b = 0; b < 4; ++b) word |= std::uint32_t{block[4 * i + b]} << (8 * b);
        out[i] = data::NativeFloat{word};
    }
    return out;
}

// Loads statues through the shared scene cache and ends emitters by generation; it keeps no statue
// itself, the caller receives each one by value.
class SceneStatueEffects final : public StatueEffects {
public:
    explicit SceneStatueEffects(FieldEffectAssets& assets) : place_(assets) {}

    std::expected<FieldStatue, std::string> load_statue_rows(const StatueUpdate& entry) override {
        if (!place_.cache) return std::unexpected(std::string{"no Lathrim scene cache for statues"});
        auto idol = load_statue(*place_.cache, statue_row_of(entry));
        if (!idol) return std::unexpected(std::move(idol.error()));
        FieldStatue statue;
        statue.update = entry;
        statue.kind = entry.kind;
        statue.scene = idol->scene;
        statue.clip = idol->cursor.clip;
        statue.clip_rate = idol->cursor.step;
        statue.phase = idol->state.mode;
        statue.trigger_word = idol->state.mark;
        // The idol moves in last, since the scene, clip, rate, phase and trigger word above are
        // all read from it first.
        statue.idol = std::move(*idol);
        return statue;
    }
    void finish_emitter(std::uint64_t generation) override {
        ParticleFx* fx = place_.fx();
        if (!fx) return;
        // The search stops at the first match, so a generation is expected to name one instance. A
        // generation that is no longer present is ignored.
        for (data::ParticleInstance& i : fx->world.instances)
            if (i.generation == generation) {
                i.emitter.state = 2;
                return;
            }
    }

private:
    PlaceEffects place_;
};

class ScenePondEffects final : public PondEffects {
public:
    explicit ScenePondEffects(FieldEffectAssets& assets) : place_(assets) {}

    // The early returns leave the pond, the codes and the random state untouched, so a missing
    // particle state or a refused snapshot costs nothing but a log line.
    void step_pond(FieldPond& pond, const PondState& state, bool local_player, const PondListener& listener,
                   std::span<const data::NativeVec4> actor_points, std::uint64_t& rng_state,
                   std::vector<std::uint32_t>& codes) override {
        ParticleFx* fx = place_.fx();
        if (!pond.figure) return;
        if (!fx || !place_.homing) {
            static std::atomic<bool> noted{false};
            statues_pond_note_once(noted, "the pond's snapshots");
            return;
        }
        const auto snapshot = read_pond_snapshot(state.record);
        if (!snapshot) {
            statues_pond_log().warn("pond snapshot refused: {}", snapshot.error().text());
            return;
        }
        // The stream works on a copy of the caller's state. It has to be written back after the
        // snapshot is applied, or the next user would draw the same numbers again.
        data::LcgStream random{rng_state};
        const PondContext context{listener.view, actor_points, *fx, place_.homing->cinematics().flash_channels,
                                  *place_.ids, random};
        const std::vector<std::uint32_t> out = apply_pond_snapshot(*pond.figure, *snapshot, local_player, context);
        // Codes are appended, so whatever the caller had already collected stays in front.
        codes.insert(codes.end(), out.begin(), out.end());
        rng_state = random.state;
        pond.busy = pond.figure->remote_driven;
        pond.visible = pond.figure->active;
    }
    void reset_pond(FieldPond& pond, bool ripple) override {
        if (pond.figure) {
            ParticleFx* fx = place_.fx();
            // The reset needs some particle state to work on; the empty one lets the figure return
            // to its start even when the field has none.
            reset_pond_figure(*pond.figure, ripple, fx ? *fx : statues_pond_empty_fx());
            pond.visible = pond.figure->active;
        }
        // Cleared outside the figure test, so a pond without a figure also stops being busy.
        pond.busy = 0;
    }

private:
    PlaceEffects place_;
};

// Rebuilds the list from scratch, with the remote players at their shown positions and the local
// player last. The list therefore holds at least one point, and each has a fourth component of
// one.
void statues_pond_points(const FieldScene& scene, std::vector<data::NativeVec4>& points) {
    points.clear();
    for (const auto& [id, player] : scene.remote_players)
        points.push_back({data::native_word(player.shown[0]), data::native_word(player.shown[1]),
                          data::native_word(player.shown[2]), data::NATIVE_ONE});
    points.push_back({scene.motion.position[0], scene.motion.position[1], scene.motion.position[2], data::NATIVE_ONE});
}

world::LightRig statues_pond_rig(std::span<const world::LightEntry> lights) {
    world::LightRig rig;
    rig.lights.assign(lights.begin(), lights.end());
    return rig;
}

}  // namespace

// Names differ between the two sides: the update's tag becomes the row's state and its owner
// becomes the row's word. The two 16-byte blocks are decoded into position and rotation.
StatueRow statue_row_of(const StatueUpdate& entry) {
    return StatueRow{.state = entry.tag,
                     .word = entry.owner,
                     .identity = entry.id,
                     .position = statues_pond_block(entry.first_block),
                     .rotation = statues_pond_block(entry.second_block),
                     .kind = entry.kind,
                     .tail = entry.tail};
}

// The service borrows parts of the assets, so the assets must outlive it; the same holds for the
// pond service below.
std::unique_ptr<StatueEffects> scene_statue_effects(FieldEffectAssets& assets) {
    return std::make_unique<SceneStatueEffects>(assets);
}

std::unique_ptr<PondEffects> scene_pond_effects(FieldEffectAssets& assets) {
    return std::make_unique<ScenePondEffects>(assets);
}

std::expected<void, std::string> place_field_spring(FieldScene& scene, const data::NativeVec4& position,
                                                    std::int32_t size) {
    // Placing the spring again at the same position succeeds and does nothing, and the new size is
    // not looked at. The comparison is exact, so any difference in position is refused.
    if (scene.pond) {
        if (scene.pond->position != position) return std::unexpected(std::string{SPRING_POSITION_CHANGED});
        return {};
    }
    if (!scene.effects || !scene.effects->scene_resources)
        return std::unexpected(std::string{"no Lathrim scene cache for the spring"});
    auto figure = load_field_water_models(*scene.effects->scene_resources, position, size);
    if (!figure) return std::unexpected(std::move(figure.error()));
    FieldPond pond;
    pond.position = position;
    // Read before the next line moves the figure away. The scene receives the pond only once it is
    // complete, so a failed load leaves the slot empty.
    pond.visible = figure->active;
    pond.figure = std::make_shared<PondFigure>(std::move(*figure));
    scene.pond = std::move(pond);
    return {};
}

// On the surface the space is centred on the local player's current position, so the view must be
// built anew for each step or draw. Other areas keep the default space.
data::ViewFrame field_effect_view(const FieldScene& scene) {
    data::ViewFrame view{.eye = scene.event_listener.eye, .look_at = scene.event_listener.target};
    if (scene.area_kind == AREA_SURFACE)
        view.space = {.kind = data::COORDINATE_FIELD_RING, .origin = scene.motion.position};
    return view;
}

void step_field_statues(FieldScene& scene) {
    ParticleFx* fx = scene.effects ? assets_fx(*scene.effects) : nullptr;
    if (!fx) {
        static std::atomic<bool> noted{false};
        // Logged only when there are statues to hold still, so a field without any does not use up
        // the single message.
        if (!scene.statues.empty()) statues_pond_note_once(noted, "the statues");
        return;
    }
    data::LcgStream random{scene.rng_state};
    const IdolContext context{field_effect_view(scene), *fx, *scene.effects->effect_ids, random};
    for (FieldStatue& statue : scene.statues) {
        if (!statue.idol) continue;
        for (const FieldSoundCue& cue : update_statues(*statue.idol, context))
            scene.actors.cue_list.push_back(
                FieldCue{.code = static_cast<std::uint32_t>(cue.sound),
                         .position = {data::host_single(cue.position[0]), data::host_single(cue.position[1]),
                                      data::host_single(cue.position[2]), data::host_single(cue.position[3])},
                         .flags = {cue.option_tag, cue.option_value},
                         .relative = cue.emitter_mode});
        // Copies the idol's clip and phase back after the update, so that code reading the
        // statue's own fields sees the state just reached.
        statue.clip = statue.idol->cursor.clip;
        statue.phase = statue.idol->state.mode;
    }
    scene.rng_state = random.state;
}

void step_field_pond(FieldScene& scene, FieldPond& pond, std::vector<std::uint32_t>& codes) {
    if (!pond.figure) return;
    ParticleFx* fx = scene.effects ? assets_fx(*scene.effects) : nullptr;
    if (!fx || !scene.effects->homing) {
        static std::atomic<bool> noted{false};
        statues_pond_note_once(noted, "the pond's figure");
        return;
    }
    // Refills the scene's reusable point list before the context is built over it; stale points
    // would place the actors where they stood a step earlier.
    statues_pond_points(scene, scene.actor_points);
    data::LcgStream random{scene.rng_state};
    const PondContext context{field_effect_view(scene), scene.actor_points, *fx,
                              scene.effects->homing->cinematics().flash_channels, *scene.effects->effect_ids, random};
    const std::vector<std::uint32_t> out = update_pond_particles(*pond.figure, context);
    codes.insert(codes.end(), out.begin(), out.end());
    scene.rng_state = random.state;
    pond.visible = pond.figure->active;
}

void draw_field_statues(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                        std::span<const world::LightEntry> lights) {
    const world::LightRig rig = statues_pond_rig(lights);
    const data::CoordinateSpace space = field_effect_view(scene).space;
    for (FieldStatue& statue : scene.statues)
        if (statue.idol) draw_statue_model(*statue.idol, layers, view.view, space, rig);
}

void step_field_object_rings(FieldScene& scene) {
    ParticleFx* fx = scene.effects ? assets_fx(*scene.effects) : nullptr;
    if (!fx) return;
    const data::CoordinateSpace space = field_effect_view(scene).space;
    for (FieldObject& object : scene.actors.field_objects) {
        if (object.ring_tag == OBJECT_NO_RING) continue;
        // Rings draw from the particle state's own random source, so scene.rng_state is neither
        // read nor written back here.
        object.ring_quads = step_idol_orbit(object.ring, fx->random, space);
        if (object.ring.active != 0) {
            // An id is taken only when a ring becomes active, and kept while it stays so. With the
            // counter at 7 the ring gets 7 and the counter moves to 8; after going inactive the
            // ring loses its id, and a later start takes a fresh one.
            if (object.ring_tag != OBJECT_RING_NAMED) {
                object.ring_tag = OBJECT_RING_NAMED;
                object.ring_id = (*scene.effects->effect_ids)++;
            }
        } else {
            object.ring_tag = OBJECT_RING_UNNAMED;
            object.ring_id = 0;
        }
    }
}

void gather_object_ring_lights(const FieldScene& scene, std::vector<KeyedLight>& lights) {
    const bool surface = scene.area_kind == AREA_SURFACE;
    for (const FieldObject& object : scene.actors.field_objects) {
        if (object.ring_tag != OBJECT_RING_NAMED) continue;
        const data::NativeVec4 at = bring_near(surface, scene.motion.position, object.ring.position);
        // The colour is packed with the first component in the low byte, and the top byte is
        // ignored. 0x000080FF gives 1.0, about 0.502 and 0.0.
        const std::uint32_t c = object.ring.inner_colour;
        world::LightEntry light;
        light.position = {data::host_single(at[0]), data::host_single(at[1]),
                          data::host_single(at[2]) + RING_LIGHT_RAISE};
        light.colour = {static_cast<float>(c & 0xFFu) / 255.0f, static_cast<float>((c >> 8) & 0xFFu) / 255.0f,
                        static_cast<float>((c >> 16) & 0xFFu) / 255.0f};
        light.intensity = data::host_single(object.ring.alpha_factor);
        light.range_start = RING_LIGHT_NEAR;
        light.range = RING_LIGHT_RANGE;
        light.kind = 4;
        // Keyed by the ring's id, which stays the same while the ring is active, so the light can
        // be matched from frame to frame. Entries are appended; the caller clears the list.
        lights.push_back({.key = object.ring_id, .order = 0, .light = light});
    }
}

void draw_field_statue_rings(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view) {
    // One buffer serves all rings: it is refilled and emitted per ring, so a ring's quads must go
    // out before the next ring is copied in.
    std::array<data::TrailBlade, ORBIT_QUADS> quads{};
    const auto emit = [&](const RingQuads& ring) {
        for (std::size_t i = 0; i < ORBIT_QUADS; ++i) quads[i] = {.corners = ring[i].corners, .colours = ring[i].colours};
        emit_projected_quads(layers, view.camera.world_to_screen, quads);
    };
    for (const FieldObject& object : scene.actors.field_objects)
        if (object.ring_quads) emit(*object.ring_quads);
    for (const FieldStatue& statue : scene.statues)
        if (statue.idol && statue.idol->orbit_quads) emit(*statue.idol->orbit_quads);
}

void draw_field_pond(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                     std::span<const world::LightEntry> lights) {
    if (!scene.pond || !scene.pond->figure) return;
    present_pond_figure(*scene.pond->figure, layers, view.view, field_effect_view(scene).space,
                        statues_pond_rig(lights));
}

}  // namespace ostwend::client
