/*
 * Writes the foes' positions and heights into the actor anchor table, and empties the running part
 * of the particle state while leaving loaded data such as the sprites and cast sets in place.
 */
#include "client/effects/particles/field_effect_helpers.hpp"

#include "client/effects/particles/cast_fx.hpp"
#include "data/native/host_single.hpp"

#include <utility>

namespace ostwend::client {

void record_foe_anchors(std::span<const FoeAnchorSource> foes, const data::CoordinateSpace& ring,
                        data::ActorMap& anchors) {
    const bool on_ring = (ring.kind & 1u) == 0;
    for (const FoeAnchorSource& foe : foes) {
        if (foe.state == FOE_STATE_GONE) continue;
        std::array<float, 3> at = foe.position;
        if (on_ring) {
            const data::NativeVec4 p{data::native_word(at[0]), data::native_word(at[1]), data::native_word(at[2]),
                                     data::NATIVE_ONE};
            // The position becomes the ring's origin plus the delta on the first two axes only;
            // the third keeps the foe's own value.
            const data::NativeVec4 d = data::field_ring_delta(ring.origin, p);
            at[0] = data::host_single(data::native_plus(ring.origin[0], d[0]));
            at[1] = data::host_single(data::native_plus(ring.origin[1], d[1]));
        }
        anchors.insert_or_assign(data::ActorKey::wide(foe.reference), data::ActorAnchor{at, foe.height});
    }
}

void reset_particle_fx(FieldParticleState& state) {
    ParticleFx& fx = state.fx;
    fx.marker = {};
    // Moved out first because assigning a new world would drop the animations; they go back in
    // right after it.
    std::map<std::uint16_t, data::ParticleAnimation> animations = std::move(fx.world.animations);
    fx.world = data::new_particle_world();
    fx.world.animations = std::move(animations);
    fx.viewer.reset();
    fx.camera = {};
    // Swapped out, so that their buffers go too.
    std::map<data::FrameTargetKey, OnlineEffectEntry>{}.swap(fx.online_effects);
    std::map<data::FrameTargetKey, std::vector<std::uint64_t>>{}.swap(fx.keyed_generations);
    clear_cast_frame(state.casts);
}

}  // namespace ostwend::client
