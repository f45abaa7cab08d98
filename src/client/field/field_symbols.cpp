/*
 * Keeps a visual body in step with the server's symbol entries. An entry becomes a row, the
 * builder loads a body from that row, and the step hands the field's trigger or reset to the body,
 * advances it and queues its sounds. A change is spotted by comparing two phases: the one on the
 * field's symbol and the one its body last took. Lights, sprites and models are read from the
 * stepped bodies, and symbols without a body are passed over.
 */
#include "client/field/field_symbols.hpp"

#include "client/field/field_particles.hpp"
#include "client/field/field_scene.hpp"
#include "data/native/host_single.hpp"
#include "data/view/sprite_billboard.hpp"
#include "platform/logging.hpp"
#include "world/character/player_camera.hpp"

#include <atomic>

namespace ostwend::client {
namespace {

constexpr std::uint64_t FSYM_TRIGGERED = 1;
constexpr std::uint64_t FSYM_RESET = 2;

// Takes the bits of one half as a single, without converting the value: 0x400000003F800000 gives
// 1.0 from the low half and 2.0 from the high half.
data::NativeFloat fsym_single(std::uint64_t word, bool high) {
    return data::NativeFloat{static_cast<std::uint32_t>(high ? word >> 32 : word)};
}

// Null when the symbol is bare or holds another kind of body, so callers must test the result.
FieldSymbolBody* fsym_body(FieldSymbol& symbol) { return dynamic_cast<FieldSymbolBody*>(symbol.body.get()); }
const FieldSymbolBody* fsym_body(const FieldSymbol& symbol) {
    return dynamic_cast<const FieldSymbolBody*>(symbol.body.get());
}

// The field's phase moved (a trigger or a reset) since the body last took it.
void fsym_take_phase(FieldSymbol& symbol, FieldSymbolBody& held) {
    // Equal phases mean nothing new; without this test a running activation would start again on
    // every step.
    if (symbol.phase == held.phase) return;
    SymbolBody& body = held.body;
    if (symbol.phase == FSYM_TRIGGERED) {
        body.phase = SYMBOL_STATE_ACTIVATING;
        body.counter = 0;
        body.flags[SYMBOL_EVENT_FLAG] = 1;
    } else if (symbol.phase == FSYM_RESET) {
        // A reset goes straight to spent and leaves the counter and the event flag as they are.
        body.phase = SYMBOL_STATE_SPENT;
    } else {
        body.phase = SYMBOL_STATE_IDLE;
    }
    held.phase = symbol.phase;
}

class SceneSymbolBuilder final : public SymbolBuilder {
public:
    SceneSymbolBuilder(std::shared_ptr<world::SceneResourceCache> cache, FieldParticleState* particles)
        : cache_(std::move(cache)), particles_(particles) {}

    std::expected<FieldSymbol, std::string> load_symbol_body(const SymbolUpdate& entry) override {
        FieldSymbol symbol;
        symbol.update = entry;
        // A bare symbol still carries its entry, and its empty body makes stepping, lights and
        // drawing skip it.
        if (!cache_ || particles_ == nullptr) {
            note_bare();
            return symbol;
        }
        auto body = client::load_symbol_body(*cache_, symbol_row(entry), particles_->fx.random);
        if (!body) return std::unexpected(std::move(body.error()));
        auto held = std::make_unique<FieldSymbolBody>(std::move(*body));
        // Both phases start equal, so the first step leaves the loaded state alone unless the
        // field has moved its phase by then.
        held->phase = held->body.phase;
        symbol.phase = held->phase;
        symbol.body = std::move(held);
        return symbol;
    }

private:
    static void note_bare() {
        static std::atomic<bool> noted{false};
        // The flag is shared by all builders, and the exchange lets one caller through even when
        // several arrive together.
        if (noted.exchange(true)) return;
        static const platform::Logger log("ostwend_client::lathrim_field");
        log.info("the place has no particle state; its symbols stand without bodies");
    }
    std::shared_ptr<world::SceneResourceCache> cache_;
    FieldParticleState* particles_;
};

data::CameraRotation fsym_camera(const FieldFrameView& view) {
    return data::sprite_facing_rotation(view.camera.world_to_camera);
}

}  // namespace

void FieldSymbolBody::clear_animation() {
    // Rewinds the cursor alone; the body's phase and counter stay, so an activation under way is
    // not cancelled.
    body.cursor.frame = 0;
    body.cursor.sample_frame = 0;
}

SymbolRow symbol_row(const SymbolUpdate& entry) {
    const auto& p = entry.placement;
    // The value is reread as signed sixteen bits, so 65535 becomes -1.
    return SymbolRow{.claimed = entry.tag,
                     .owner = entry.owner,
                     .identity = entry.id,
                     .position = {fsym_single(p[0], false), fsym_single(p[0], true), fsym_single(p[1], false),
                                  fsym_single(p[1], true)},
                     .kept = {p[2], p[3]},
                     .h = static_cast<std::int16_t>(entry.value),
                     .kind = entry.byte};
}

std::unique_ptr<SymbolBuilder> scene_symbol_builder(std::shared_ptr<world::SceneResourceCache> cache,
                                                    FieldParticleState* particles) {
    return std::make_unique<SceneSymbolBuilder>(std::move(cache), particles);
}

data::ViewFrame field_reference_view(const FieldScene& scene) {
    const world::CameraSlot& slot = world::active_camera_slot(scene.camera);
    const bool surface = scene.area_kind == AREA_SURFACE;
    return data::ViewFrame{
        .space = {.kind = surface ? data::COORDINATE_FIELD_RING : data::COORDINATE_PLAIN, .origin = scene.motion.position},
        .eye = slot.a,
        .look_at = slot.b};
}

void step_field_symbols(FieldScene& scene, std::span<const data::NativeVec4> points) {
    FieldParticleState* particles = field_particle_state(scene);
    // Without particles no phase is taken either, so a trigger waits for the first step that has
    // them.
    if (particles == nullptr) return;
    const data::ViewFrame reference = field_reference_view(scene);
    for (FieldSymbol& symbol : scene.symbols) {
        FieldSymbolBody* held = fsym_body(symbol);
        if (held == nullptr) continue;
        // Taken before the step, so a trigger already acts in the same frame.
        fsym_take_phase(symbol, *held);
        const auto cues = step_symbol_body(held->body, reference, points, particles->fx, scene.symbol_serials);
        // A body that ran out by itself is recorded as reset on both sides. Were the phase left at
        // triggered, a later trigger would compare equal and be missed.
        if (held->body.phase == SYMBOL_STATE_SPENT && held->phase != FSYM_RESET) held->phase = symbol.phase = FSYM_RESET;
        for (const FieldSoundCue& cue : cues)
            scene.actors.cue_list.push_back(
                {.code = static_cast<std::uint32_t>(cue.sound),
                 .position = {data::host_single(cue.position[0]), data::host_single(cue.position[1]),
                              data::host_single(cue.position[2]), data::host_single(cue.position[3])},
                 .flags = {cue.option_tag, cue.option_value},
                 .relative = cue.emitter_mode});
    }
}

void gather_symbol_lights(const FieldScene& scene, std::vector<KeyedLight>& lights) {
    for (const FieldSymbol& symbol : scene.symbols) {
        const FieldSymbolBody* held = fsym_body(symbol);
        if (held == nullptr) continue;
        const auto light = symbol_body_light(held->body);
        if (!light) continue;
        lights.push_back({.key = light->id, .order = light->flag, .light = symbol_light_entry(*light)});
    }
}

void draw_field_symbol_sprites(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view) {
    // Worked out once, since all the sprites of a frame face the same camera.
    const data::CameraRotation camera = fsym_camera(view);
    for (const FieldSymbol& symbol : scene.symbols)
        if (const FieldSymbolBody* held = fsym_body(symbol))
            draw_symbol_sprites(held->body, layers, camera, view.camera.world_to_screen);
}

void draw_field_symbol_models(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                              std::span<const world::LightEntry> lights) {
    // The model draw takes a rig, so the span is copied into one here and shared by all the
    // symbols.
    world::LightRig rig;
    rig.lights.assign(lights.begin(), lights.end());
    for (FieldSymbol& symbol : scene.symbols)
        if (FieldSymbolBody* held = fsym_body(symbol)) draw_symbol_model(held->body, layers, view.view, rig);
}

}  // namespace ostwend::client
