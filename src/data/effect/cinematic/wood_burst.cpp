/*
 * Steps a wood burst and reports each event as an item, which can then be walked into the store or
 * packed as a request. wood_program drives it: a three-ring burst goes straight to wood_rings,
 * while a four-ring one first raises its core in wood_rise, then runs the rings, then shrinks the
 * core until it rests. The step counter restarts when the rise ends, so both kinds share one ring
 * timetable. The quiet forms run the same program and leave the store alone.
 */
#include "data/effect/cinematic/wood_burst.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/burst_cinematic.hpp"

namespace ostwend::data {

namespace {

constexpr std::array<std::uint32_t, 4> WOOD_RADII{0x43E10000u, 0x43FA0000u, 0x44160000u, 0x442F0000u};  // 450..700
// The suffix is the burst's ring count, not the value: pieces of a three-ring burst are scaled by
// 3.0, those of a four-ring burst by 2.0.
constexpr NativeFloat WOOD_SCALE_THREE{0x40400000u};   // 3.0
constexpr NativeFloat WOOD_SCALE_FOUR{0x40000000u};    // 2.0
constexpr NativeFloat WOOD_FADE_IN{0x3E000000u};       // 0.125
constexpr NativeFloat WOOD_DEPTH{0xC3FA0000u};         // −500
constexpr NativeFloat WOOD_RISE{0x41C80000u};          // 25
constexpr NativeFloat WOOD_SHRINK_FROM{0x40A00000u};   // 5.0
constexpr NativeFloat WOOD_SHRINK_STEP{0xBF000000u};   // −0.5
constexpr std::uint64_t WOOD_SOUND = 0x00C07F603C00002Cull;

bool wood_plain(const RingReference& ring) { return ring.mode == COORDINATE_PLAIN; }

WoodItem wood_sound(const NativeVec4& position, std::uint16_t id, std::optional<std::uint8_t> byte) {
    WoodItem item;
    item.tag = WOOD_ITEM_SOUND;
    item.position = position;
    item.sound_id = id;
    item.sound_byte = byte;
    return item;
}

WoodItem wood_tag(std::uint8_t tag) {
    WoodItem item;
    item.tag = tag;
    return item;
}

void wood_rise(WoodBurst& burst, std::uint32_t c, const RingReference& ring, std::vector<WoodItem>& items) {
    NativeFloat& height = burst.core_offset[2];
    if (c == 0) {
        height = WOOD_DEPTH;
        items.push_back(wood_sound(burst.centre, 56, std::nullopt));
        items.push_back(wood_sound(burst.centre, 67, std::nullopt));
    } else {
        // From −500 at c = 0, 25 a step reaches 0 at c = 20. Writing NATIVE_ZERO itself at or past
        // 0 gives the exact bits the test for the end of the rise looks for.
        height = native_plus(height, WOOD_RISE);
        if (!native_less(height, NATIVE_ZERO)) height = NATIVE_ZERO;
    }
    // Unless the coordinates are plain, the offset is added to the origin's difference from the
    // ring origin, and the sum is then turned back into a position.
    NativeVec4 sum = wood_plain(ring) ? burst.origin : field_ring_delta(ring.origin, burst.origin);
    for (std::size_t i = 0; i < 4; ++i) sum[i] = native_plus(sum[i], burst.core_offset[i]);
    burst.core.position = wood_plain(ring) ? sum : field_ring_offset(ring.origin, sum);
    const bool rest = step_wood_core(burst.core);
    // The core must also have come to rest, so the rise can last beyond c = 20. The step set to 0
    // here is the count wood_rings starts from.
    if (c != 0 && rest && height.bits == 0) {
        burst.step = 0;
        burst.phase = WOOD_PHASE_LATE_RINGS;
        items.push_back(wood_tag(WOOD_ITEM_RISEN));
    }
}

void wood_rings(WoodBurst& burst, std::uint32_t c, bool moved, const RingReference& ring, const CinematicDraw& draw,
                const ViewRecord& view, std::vector<WoodItem>& items) {
    for (std::uint32_t t = 0; t < burst.rings; ++t) {
        // Ring t places its four pieces on steps 35 + 20t, +2, +4 and +6. At c = 59 ring 1 started
        // at 55, so the piece is 4 + 1 + 4 / 2 = 7.
        const std::uint32_t first = 35 + 20 * t;
        // The lower bound is tested first because the subtraction is unsigned and would wrap for
        // an earlier step.
        if (c < first || c > first + 6 || (c - first) % 2 != 0) continue;
        WoodItem item;
        item.piece = spawn_wood_piece(burst, 4 * t + 1 + (c - first) / 2, ring, draw);
        items.push_back(item);
    }
    // Each ring's sound comes 8 steps after its last piece: 49, 69 and 89, and 109 for a fourth
    // ring.
    if (c >= 49 && (c - 49) % 20 == 0 && (c - 49) / 20 < burst.rings) {
        if (moved) items.push_back(wood_tag(WOOD_ITEM_MARKER));
        items.push_back(wood_sound(burst.centre, 56, 67));
        if (within_arc_and_reach(view, burst.centre)) items.push_back(wood_tag(WOOD_ITEM_SHAKE));
    }
    // Both ends come 22 steps after the last ring's sound: 89 + 22 = 111 and 109 + 22 = 131.
    if (burst.rings == 3 && c == 111) {
        burst.finished = true;
    } else if (burst.rings == 4 && c == 131) {
        // The core has not been stepped since the rise ended, so its growth is set up afresh here;
        // the shrink itself starts on the next step.
        GrowFade& growth = burst.core.growth;
        growth.scale = {WOOD_SHRINK_FROM, WOOD_SHRINK_FROM, WOOD_SHRINK_FROM, NATIVE_ONE};
        growth.rate[0] = growth.rate[1] = growth.rate[2] = WOOD_SHRINK_STEP;
        growth.fade = NATIVE_ONE;
        growth.growing = growth.fading = growth.shrinking = 1;
        burst.phase = WOOD_PHASE_SHRINK;
    }
}

void wood_program(WoodBurst& burst, const NativeVec4& moved_position, bool moved, const RingReference& ring,
                  const CinematicDraw& draw, const ViewRecord& view, std::vector<WoodItem>& items) {
    if (burst.finished) return;
    if (burst.rings != 3 && burst.rings != 4)
        invariant_failure("internal error: entered unreachable code: wood burst ring count");
    // Only the centre, where the sounds and the shake test are placed, follows the movement; the
    // pieces and the core stay with the origin.
    if (moved) burst.centre = moved_position;
    const bool four = burst.rings == 4;
    // The shrink ends when the core rests, not by the count, so this phase returns before the step
    // counter is advanced.
    if (four && burst.phase == WOOD_PHASE_SHRINK) {
        burst.finished = step_wood_core(burst.core);
        return;
    }
    // Advanced before the phase code, so that the reset at the end of the rise is not undone.
    const std::uint32_t c = burst.step++;
    // The same starting phase means the rise for a four-ring burst and the rings for a three-ring
    // one.
    if (four && burst.phase == WOOD_PHASE_RINGS) wood_rise(burst, c, ring, items);
    else wood_rings(burst, c, moved, ring, draw, view, items);
}

}  // namespace

bool step_wood_core(WoodCore& core) { return grow_fade_step(core.growth); }

CinematicBurstPiece spawn_wood_piece(const WoodBurst& burst, std::uint32_t index, const RingReference& ring,
                                     const CinematicDraw& draw) {
    const auto v = static_cast<std::int32_t>(cinematic_draw(draw));
    // An index of 0 would wrap here and run past the radii. Index 7 gives i = 6 and so radius 6 /
    // 4 = 1, which is 500.
    const std::uint32_t i = index - 1;
    const NativeVec4 point = burst_piece_point(burst.origin, i, NativeFloat{WOOD_RADII[i / 4]}, !wood_plain(ring), ring);
    const NativeFloat s = burst.rings == 3 ? WOOD_SCALE_THREE : WOOD_SCALE_FOUR;
    CinematicBurstPiece piece;
    piece.position = piece.base = point;
    piece.rotation = {NATIVE_ZERO, NATIVE_ZERO, burst_piece_heading(i), NATIVE_ZERO};
    piece.scale = {s, s, s, NATIVE_ONE};
    piece.offset = piece.speed = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    piece.element = 32;
    piece.life = 80;
    piece.fade_to = NATIVE_ONE;
    piece.fade_delta = WOOD_FADE_IN;
    // The low two bits of the draw pick one of four variants, 0 to 3, also when v is negative.
    piece.variant = static_cast<std::uint8_t>(v & 3);
    piece.fade_active = true;
    return piece;
}

void step_wood_burst(WoodBurst& burst, const NativeVec4& moved_position, bool moved, const RingReference& ring,
                     const CinematicDraw& draw, const ViewRecord& optional_view, ReturnAddressStore& store,
                     std::uint32_t mode, std::vector<WoodItem>& items) {
    if (burst.finished) return;
    // The caller's vector may already hold items; only those added from here on are walked into
    // the store.
    const std::size_t first = items.size();
    wood_program(burst, moved_position, moved, ring, draw, optional_view, items);
    // A four-ring burst stores one fixed position whatever it reported. Its rise emits sounds
    // without a byte and a risen tag, which wood_items_into_store would reject.
    if (burst.rings == 4) store_position(store, {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE});
    else wood_items_into_store(std::span(items).subspan(first), moved, optional_view, store, mode);
}

void step_wood_burst_quiet(WoodBurst& burst, const NativeVec4& moved_position, bool moved, const RingReference& ring,
                           const CinematicDraw& draw, const ViewRecord& view, std::vector<WoodItem>& items) {
    wood_program(burst, moved_position, moved, ring, draw, view, items);
}

std::vector<WoodItem> step_wood_burst(WoodBurst& burst, const NativeVec4& moved_position, bool moved,
                                      const RingReference& ring, const CinematicDraw& draw,
                                      const ViewRecord& optional_view, ReturnAddressStore& store, std::uint32_t mode) {
    std::vector<WoodItem> items;
    step_wood_burst(burst, moved_position, moved, ring, draw, optional_view, store, mode, items);
    return items;
}

void wood_items_into_store(std::span<const WoodItem> items, bool moved, const ViewRecord& view,
                           ReturnAddressStore& store, std::uint32_t mode) {
    for (const WoodItem& item : items) {
        if (item.tag == WOOD_ITEM_PIECE) {
            store_position(store, item.piece.position);
        } else if (item.tag == WOOD_ITEM_SOUND && item.sound_id == 56 && item.sound_byte) {
            // Mode 1 has one address whether or not the burst moved; in other modes the movement
            // chooses.
            record_return_address(store, mode == 1 ? 0x7DEA28u : (moved ? 0x53DA9Cu : 0x53DA68u));
            burst_sound_into_store(store, WOOD_SOUND, *item.sound_byte, item.position, view, true);
        } else if (item.tag == WOOD_ITEM_SHAKE) {
            // A marker passes through without touching the store; any other item left at this
            // point fails the invariant.
            record_return_address(store, mode == 1 ? 0x7DEAA8u : 0x53DACCu);
        } else if (item.tag != WOOD_ITEM_MARKER) {
            invariant_failure("internal error: entered unreachable code: recovered tier-three wood services");
        }
    }
}

std::vector<WoodItem> step_wood_burst_quiet(WoodBurst& burst, const NativeVec4& moved_position, bool moved,
                                            const RingReference& ring, const CinematicDraw& draw,
                                            const ViewRecord& view) {
    std::vector<WoodItem> items;
    wood_program(burst, moved_position, moved, ring, draw, view, items);
    return items;
}

CinematicRequest wood_item_request(const WoodItem& item) {
    CinematicRequest r;
    r.bytes[0] = 7;
    if (item.tag == WOOD_ITEM_PIECE) {
        write_burst_piece(r, item.piece);
    } else if (item.tag == WOOD_ITEM_SOUND) {
        set_request_quad(r, 1, item.position);
        r.bytes[20] = static_cast<std::uint8_t>(item.sound_id);
        r.bytes[21] = static_cast<std::uint8_t>(item.sound_id >> 8);
        r.bytes[22] = item.sound_byte ? 1 : 0;
        r.bytes[23] = item.sound_byte.value_or(0);
    } else if (item.tag == WOOD_ITEM_SHAKE) {
        set_request_word(r, 1, 0);
        set_request_word(r, 2, 2);
        set_request_u64(r, 12, 10);
    }
    // The tag is written last, so it stands whatever the payload put there. Items other than
    // pieces, sounds and shakes carry just the type and this tag.
    r.bytes[131] = item.tag;
    return r;
}

}  // namespace ostwend::data
