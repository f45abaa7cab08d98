/*
 * Plays one point of a ground effect: the index picks an offset, the shifted point gets a sound
 * cue, and the same offset then goes to two spray starters that share the effect state. The index
 * also decides sound and tier, with the centre set apart from the three outer points.
 */
#include "client/effects/combat/ground_effect.hpp"

#include <array>

#include "client/effects/combat/slot_starters.hpp"
#include "platform/logging.hpp"

namespace ostwend::client {
namespace {

constexpr NativeFloat GROUND_RING_OUT{0x43960000u};    // 300.0
constexpr NativeFloat GROUND_RING_BACK{0xC3160000u};   // −150.0
constexpr NativeFloat GROUND_RING_SIDE{0x4381E75Fu};   // 259.80759
constexpr NativeFloat GROUND_RING_OTHER{0xC381E75Fu};  // −259.80759
constexpr std::array<NativeVec4, 4> GROUND_RING{{
    {GROUND_RING_OUT, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE},
    {GROUND_RING_BACK, GROUND_RING_SIDE, data::NATIVE_ZERO, data::NATIVE_ONE},
    {GROUND_RING_BACK, GROUND_RING_OTHER, data::NATIVE_ZERO, data::NATIVE_ONE},
    {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE},
}};
constexpr std::uint8_t GROUND_CENTRE = 3;

const platform::Logger& ground_effect_log() {
    static const platform::Logger log("ostwend_client::lathrim_field");
    return log;
}

}  // namespace

void update_ground_effect(FieldEffectState& state, std::uint32_t element, std::uint8_t mode, std::uint8_t index,
                          const NativeVec4& position, data::LcgStream& random, std::vector<FieldSoundCue>& cues) {
    if (index >= GROUND_RING.size()) {
        // The frame never asks for one; the ring has four points, so nothing is read past it.
        ground_effect_log().warn("ground effect with ring index {} ignored", index);
        return;
    }
    const NativeVec4& e = GROUND_RING[index];
    const NativeVec4 p{data::native_plus(position[0], e[0]), data::native_plus(position[1], e[1]),
                       data::native_plus(position[2], data::NATIVE_ZERO), data::NATIVE_ONE};
    // Mode 3 is tested first, so it gives 60 even at the centre; in other modes the centre gives
    // 61 and an outer point 59.
    const std::uint64_t sound = mode == 3 ? 60 : index == GROUND_CENTRE ? 61 : 59;
    cues.push_back(FieldSoundCue{.sound = sound, .position = p});
    const std::uint8_t tier = index == GROUND_CENTRE ? 4 : 2;
    // Both starters take the unshifted position and the offset separately, not the sum p that the
    // cue uses.
    start_ground_spray(state, tier, element, position, e);
    start_tiered_ground_spray(state, tier, element, position, e, random, cues);
}

}  // namespace ostwend::client
