/*
 * Looks up an actor's anchor and converts its position to native words with w set to 1.0; a
 * missing key gives no point, so callers can tell the actor is absent.
 */
#include "client/effects/actors/actor_map.hpp"

#include "data/native/host_single.hpp"

namespace ostwend::client {

std::optional<data::NativeVec4> find_actor_point(const data::ActorMap& actors, const data::ActorKey& key) {
    const std::optional<data::ActorAnchor> anchor = data::find_actor_anchor(actors, key);
    if (!anchor) return std::nullopt;
    return data::NativeVec4{data::native_word(anchor->position[0]), data::native_word(anchor->position[1]),
                            data::native_word(anchor->position[2]), data::NATIVE_ONE};
}

}  // namespace ostwend::client
