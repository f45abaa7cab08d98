/*
 * Matches the running effects in fx.online_effects against the step's actor rows. That map is the
 * memory between steps: entries whose actor is no longer listed are stopped and erased first, then
 * each newly listed actor gets an entry. An entry records the generations of its particles and the
 * index and serial of its slots, and stopping uses these to find them again, since an instance may
 * have ended or a slot been reused in the meantime.
 */
#include "client/effects/particles/online_particles.hpp"

#include "client/effects/particles/particle_spawn.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/particles/spawn_lists.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace ostwend::client {
namespace {

constexpr std::uint8_t ONLINE_FINISHING = 2;
constexpr std::uint8_t ONLINE_LAST_TYPE = 34;
constexpr std::int16_t ONLINE_TRACK_ID = -1;  // 65535

// The claimed slot is overwritten whole, so fields not named here fall back to their defaults. The
// serial is returned with the index because the index alone cannot tell this use of the slot from
// a later one.
std::optional<std::pair<std::size_t, std::uint32_t>> online_start_slot(FieldEffectState& effects,
                                                                       const data::FrameTargetKey& actor,
                                                                       std::uint16_t particle, std::uint8_t type) {
    const std::optional<ClaimedSlot> claimed = claim_free_slot(effects);
    if (!claimed) return std::nullopt;
    effects.slots[claimed->index] = OnlineTrackSlot{.actor = actor, .particle = particle, .type = type};
    return std::pair{claimed->index, claimed->serial};
}

void online_spawn_tracks(ParticleFx& fx, const data::FrameTargetKey& actor, std::uint8_t type) {
    for (const data::ParticleSpec& spec : data::online_particle_track_table(type, ONLINE_TRACK_ID, 0)) {
        // An empty definition ends the list, so specs after it are not spawned.
        if (spec.definition.none()) break;
        (void)spawn_particle_from_spec(fx, data::actor_class_anchor(type, actor), spec);
    }
}

// Flags a slot the entry started, when it still runs the entry's effect, for the family's next slot step.
void online_flag_slot(FieldEffectState& effects, std::size_t index, std::uint32_t serial) {
    if (index >= effects.activity.size()) return;
    if (index >= effects.stop_flags.size()) data::invariant_failure("effect slot outside its activity and stop flags");
    const SlotActivity& a = effects.activity[index];
    if (a.active == 1 && a.serial == serial) effects.stop_flags[index] = 1;
}

void online_stop(ParticleFx& fx, FieldEffectState& effects, const OnlineEffectEntry& entry) {
    for (const std::uint64_t g : entry.generations) {
        // An instance that is already gone is skipped; one still present is put in state 2, not
        // removed here.
        const auto it = std::ranges::find(fx.world.instances, g, &data::ParticleInstance::generation);
        if (it != fx.world.instances.end()) it->emitter.state = ONLINE_FINISHING;
    }
    if (entry.slot_started) online_flag_slot(effects, entry.slot_index, entry.slot_serial);
    if (entry.track_slot) online_flag_slot(effects, entry.track_slot->first, entry.track_slot->second);
}

OnlineEffectEntry online_start(ParticleFx& fx, FieldEffectState& effects, const data::FrameTargetKey& actor,
                               std::uint8_t type) {
    OnlineEffectEntry entry;
    entry.type = type;
    // The caller stores this empty entry too, so the actor counts as handled and is not tried
    // again on the next step.
    if (type > ONLINE_LAST_TYPE) return entry;  // no table knows it
    for (const data::ParticleSpec& spec : data::particle_resources_for_type(type))
        entry.generations.push_back(spawn_particle_from_spec(fx, data::actor_class_anchor(type, actor), spec));
    if (type == 20 || type == 21) {
        // The rotation moves the first generation to the end, so 5, 6, 7 becomes 6, 7, 5. It needs
        // at least one element, as an empty list has no begin() + 1.
        if (entry.generations.empty()) data::invariant_failure("assertion failed: mid <= self.len()");
        std::ranges::rotate(entry.generations, entry.generations.begin() + 1);
    }
    std::optional<std::pair<std::size_t, std::uint32_t>> slot;
    // Types 0 to 18 spawn their tracks and ask for one slot, and type 19 asks for none. Types 20
    // to 34 ask for the track slot first; without it they get neither tracks nor the second slot.
    if (type <= 18) {
        online_spawn_tracks(fx, actor, type);
        slot = online_start_slot(effects, actor, ONLINE_SLOT_EMIT, type);
    } else if (type >= 20) {
        entry.track_slot = online_start_slot(effects, actor, ONLINE_SLOT_TRACK, type);
        if (entry.track_slot) {
            online_spawn_tracks(fx, actor, type);
            slot = online_start_slot(effects, actor, ONLINE_SLOT_AFTER_TRACK, type);
        }
    }
    if (slot) {
        entry.slot_started = true;
        entry.slot_index = slot->first;
        entry.slot_serial = slot->second;
    }
    return entry;
}

}  // namespace

void sync_online_effect_particles(ParticleFx& fx, FieldEffectState& effects, std::span<const ActorEffectRow> rows) {
    std::vector<data::FrameTargetKey> listed;
    listed.reserve(rows.size());
    for (const ActorEffectRow& r : rows)
        if (r.type != ONLINE_EFFECT_NONE) listed.push_back(r.actor);
    std::ranges::sort(listed);

    for (auto it = fx.online_effects.begin(); it != fx.online_effects.end();) {
        if (std::ranges::binary_search(listed, it->first)) {
            ++it;
            continue;
        }
        online_stop(fx, effects, it->second);
        it = fx.online_effects.erase(it);
    }

    for (const ActorEffectRow& r : rows) {
        // The lookup also covers rows that repeat an actor: the first one with a type wins.
        if (r.type == ONLINE_EFFECT_NONE || fx.online_effects.contains(r.actor)) continue;
        fx.online_effects.emplace(r.actor, online_start(fx, effects, r.actor, r.type));
    }
}

}  // namespace ostwend::client
