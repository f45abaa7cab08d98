/*
 * Claims slots in the shared FieldEffectState pool and writes the starting content of each. The
 * plain starters go through starter_place, which claims and fills in one step; the tiered spray
 * and the element burst claim by hand and check their arguments between the claim and the write. A
 * full pool is an ordinary outcome: nothing is written, and a caller learns of it only from a
 * starter that returns a value. start_cast_effect is a thin layer over start_hit_effects.
 */
#include "client/effects/combat/slot_starters.hpp"

#include "data/core/invariant.hpp"

namespace ostwend::client {
namespace {

// Indexed by element_index: entries 0 to 5 are 4 shifted left by the index, so index 3 gives 32,
// and entry 6 carries no bit. The array size is also the bound start_ground_element_burst checks
// against.
constexpr std::array<std::uint32_t, 7> STARTER_ELEMENT_BITS{4, 8, 16, 32, 64, 128, 0};

template <typename Content>
std::optional<ClaimedSlot> starter_place(FieldEffectState& state, Content&& content) {
    // With a full pool the content is dropped and the empty optional goes back to the caller, so
    // no slot is ever overwritten here.
    const std::optional<ClaimedSlot> slot = claim_free_slot(state);
    if (slot) state.slots[slot->index] = std::forward<Content>(content);
    return slot;
}

// The claim result is discarded, so callers cannot tell whether the part started.
void starter_hit_part(FieldEffectState& state, const data::ActorKey& target, std::uint64_t part,
                      std::uint32_t hit_flags, std::uint32_t value, std::uint8_t mode) {
    starter_place(state, HitPartSlot{.target = target, .part = part, .hit_flags = hit_flags, .value = value,
                                     .mode = mode});
}

}  // namespace

std::optional<ClaimedSlot> start_ground_slot_effect(FieldEffectState& state, const NativeVec4& position,
                                                    std::uint32_t extra) {
    return starter_place(state, PlainGroundSlot{.position = position, .extra = extra});
}

std::optional<ClaimedSlot> start_record_slot(FieldEffectState& state, const SlotRecord& record) {
    return starter_place(state, RecordSlot{record});
}

std::optional<ClaimedSlot> start_block_slot(FieldEffectState& state, const SlotBlock& block) {
    return starter_place(state, BlockSlot{block});
}

std::optional<ClaimedSlot> start_twin_point_slot(FieldEffectState& state, std::uint8_t side, const NativeVec4& a,
                                                 const NativeVec4& b) {
    // Side 0 gives counter 15 and code 3; side 1 gives counter 65535, the largest 16-bit value,
    // and code 19. The code is cut to eight bits, so sides of 16 and more repeat earlier codes.
    return starter_place(state, TwinPointSlot{.a = a,
                                              .b = b,
                                              .counter = static_cast<std::uint16_t>(side == 0 ? 15 : 65535),
                                              .code = static_cast<std::uint8_t>(side * 16 + 3),
                                              .side = side});
}

bool start_point_slot(FieldEffectState& state, const NativeVec4& point, std::uint8_t flag) {
    return starter_place(state, PointSlot{.point = point, .flag = flag}).has_value();
}

void start_hit_effects(FieldEffectState& state, const data::ActorKey& target, std::uint8_t mode,
                       std::uint32_t hit_flags, std::uint32_t value, bool suppress) {
    // Part 3 starts in this mode alone, and no HitSlot goes with it.
    if (mode == HIT_MODE_PART_ONLY) {
        starter_hit_part(state, target, 3, hit_flags, value, mode);
        return;
    }
    starter_hit_part(state, target, 0, hit_flags, value, mode);
    // Needs bit 0 and at least one of bits 10 to 12: 0x0401 gives true and plain_spark 0, while
    // 0x0400 or 0x0001 gives false and plain_spark 1.
    const bool struck_through = (hit_flags & 1u) != 0 && (hit_flags & 0x1C00u) != 0;
    starter_place(state, HitSlot{.target = target,
                                 .value = value,
                                 .hit_flags = hit_flags,
                                 .mode_one = static_cast<std::uint8_t>(mode == 1 ? 1 : 0),
                                 .plain_spark = static_cast<std::uint8_t>(struck_through ? 0 : 1)});
    // The order of the claims decides which parts get the last free slots: with two left, part 0
    // and the hit start, and parts 2 and 1 are dropped.
    if (suppress) return;
    starter_hit_part(state, target, 2, hit_flags, value, mode);
    starter_hit_part(state, target, 1, hit_flags, value, mode);
}

void start_cast_effect(FieldEffectState& state, const data::ActorKey& caster, std::uint32_t element_word) {
    // The element word travels as hit_flags, so the struck_through test reads it too; a word with
    // bit 0 clear keeps plain_spark at 1.
    start_hit_effects(state, caster, 0, element_word, 0, false);
}

void start_ground_spray(FieldEffectState& state, std::uint8_t tier, std::uint32_t value, const NativeVec4& position,
                        const NativeVec4& second) {
    // With three slots free, pieces 0 to 2 start and 3 to 6 are lost without a report.
    for (std::uint64_t piece = 0; piece < GROUND_SPRAY_PIECES; ++piece)
        starter_place(state, GroundSpraySlot{.position = position, .second = second, .origin = position,
                                             .piece = piece, .value = value, .tier = tier});
}

void start_tiered_ground_spray(FieldEffectState& state, std::uint8_t tier, std::uint32_t element,
                               const NativeVec4& position, const NativeVec4& second, data::LcgStream& random,
                               std::vector<FieldSoundCue>& cues) {
    const std::optional<ClaimedSlot> slot = claim_free_slot(state);
    // Leaving here keeps the stream and the cue list untouched. It also skips the tier check, so a
    // bad tier stops the program only when a slot was free.
    if (!slot) return;
    // Checked once the slot is marked, as the console does.
    if (tier < 1 || tier > 4) data::invariant_failure("assertion failed: (1..=4).contains(&tier)");
    if (element != SPRAY_LIGHTNING_ELEMENT) {
        // The tier lands in the top 16 bits of a 64-bit word: tier 2 gives 0x0002000000000000. The
        // lightning form below uses a 32-bit word, where tier 2 gives 0x00020000.
        state.slots[slot->index] = TieredSpraySlot{.position = position, .second = second, .element = element,
                                                   .tier_word = std::uint64_t{tier} << 48};
        return;
    }
    // Removing the draw would shift every later number taken from this stream.
    data::lcg_next(random);  // the console draws here and drops the value
    cues.push_back(FieldSoundCue{.sound = SPRAY_LIGHTNING_SOUND, .position = position});
    state.slots[slot->index] =
        LightningSpraySlot{.position = position, .second = second, .tier_word = std::uint32_t{tier} << 16};
}

std::optional<std::uint32_t> start_ground_element_burst(FieldEffectState& state, std::uint64_t element_index,
                                                        std::uint16_t special, std::uint32_t value,
                                                        const NativeVec4& position) {
    const std::optional<ClaimedSlot> slot = claim_free_slot(state);
    if (!slot) return std::nullopt;
    // This has to stay ahead of the table read in the return statement, which is not
    // bounds-checked itself.
    if (element_index >= STARTER_ELEMENT_BITS.size())
        data::invariant_failure("validated Lathrim element burst index");
    state.slots[slot->index] =
        ElementBurstSlot{.position = position, .element_index = element_index, .value = value, .special = special};
    // Index 6 returns 0 inside a filled optional; the empty optional means a full pool, so callers
    // must not treat the two alike.
    return STARTER_ELEMENT_BITS[element_index];
}

}  // namespace ostwend::client
