/*
 * Steps earth (element 4) and dark (element 128) bursts and the pieces they throw out. One shared
 * function turns the burst's step counter into a list of items: pieces ring by ring, then a sound
 * at each ring's end, with a marker if the owner moved and, for earth, a shake if the centre is in
 * view. The storing variant then walks the new items in order and applies their effects to the
 * store, while the quiet variant stops at the list. Each piece afterwards runs on its own counter,
 * and items are turned into requests at the end.
 */
#include "data/effect/cinematic/burst_cinematic.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic_steps/tracks.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_narrow.hpp"

namespace ostwend::data {

namespace {

constexpr std::array<std::uint32_t, 4> BURST_EARTH_RADII{0x437A0000u, 0x43960000u, 0x43C80000u, 0x43FA0000u};  // 250..500
constexpr std::array<std::uint32_t, 4> BURST_OTHER_RADII{0x43160000u, 0x43480000u, 0x43960000u, 0x43C80000u};  // 150..400
// Read only for bursts of four rings; with three rings every earth piece gets scale 2.
constexpr std::array<std::uint32_t, 4> BURST_EARTH_SCALES{0x3F800000u, 0x40000000u, 0x40400000u, 0x40600000u};  // 1..3.5
constexpr std::uint64_t BURST_RISING_SOUND = 0x01007F7F3C000070ull;
constexpr std::uint32_t BURST_PIECE_ADDRESS = 0x539EBC;
constexpr NativeFloat BURST_EARTH_DEPTH{0xC4924000u};     // −1170
constexpr NativeFloat BURST_DARK_DEPTH{0xC3FA0000u};      // −500
constexpr NativeFloat BURST_EARTH_LIFT{0x42C80000u};      // 100
constexpr NativeFloat BURST_DARK_LIFT{0x42340000u};       // 45
constexpr NativeFloat BURST_DRAG{0x3F8CCCCDu};            // 1.1
constexpr NativeFloat BURST_BOUNCE{0xBF000000u};          // −0.5
constexpr NativeFloat BURST_SINK{0xC1200000u};            // −10
// One unit in the last place smaller in size than 0xBDCCCCCD, the float nearest to −0.1, so keep
// the bits: writing −0.1f would change the fade.
constexpr NativeFloat BURST_FADE_OUT{0xBDCCCCCCu};        // −0.099999994
constexpr NativeFloat BURST_MARK_PITCH{0xBFC90FDBu};      // −π/2
constexpr NativeFloat BURST_MARK_PI{0x40490FDBu};

bool burst_plain(const RingReference& ring) { return ring.mode == COORDINATE_PLAIN; }

// Works out from the step counter which items are due without touching the store, so the storing
// and quiet variants share one timetable. At a ring's end the order is marker, sound, shake, and
// the storing caller applies its effects in that order.
void burst_program(BurstObject& burst, const NativeVec4& moved_position, bool moved, const RingReference& ring,
                   const CinematicDraw& draw, const ViewRecord& view, std::vector<BurstItem>& items) {
    if (burst.finished) return;
    const bool earth = burst.element == 4;
    if ((!earth && burst.element != 128) || (burst.rings != 3 && burst.rings != 4))
        invariant_failure("internal error: entered unreachable code: recovered earth/dark parent");
    // The centre follows the owner while it moves, but pieces still spawn round the origin; only
    // the end-of-ring sounds and the shake test use the centre.
    if (moved) burst.centre = moved_position;
    const std::uint32_t c = burst.step++;
    if (!earth && c == 0) items.push_back({BURST_ITEM_SOUND, {}, burst.origin, 191, 72});
    // Ring t starts at 35 + 20t for earth or 20 + 20t for dark and throws one piece every second
    // step, four in all. For earth, step 59 falls in ring 1, which starts at 55, so it throws
    // piece 4 + 1 + 2 = 7.
    const std::uint32_t start = earth ? 35 : 20;
    for (std::uint32_t t = 0; t < burst.rings; ++t) {
        const std::uint32_t first = start + 20 * t;
        if (c < first || c > first + 6 || (c - first) % 2 != 0) continue;
        items.push_back({BURST_ITEM_PIECE, spawn_burst_piece(burst, 4 * t + 1 + (c - first) / 2, ring, draw), {}, 0, 0});
    }
    // The end comes 14 steps after the ring's first piece for earth and 60 for dark, the counts at
    // which a piece itself settles or begins to sink in step_burst_piece. An earth burst of three
    // rings has its ends at steps 49, 69 and 89.
    const std::uint32_t end = earth ? 49 : 80;
    if (c >= end && (c - end) % 20 == 0 && (c - end) / 20 < burst.rings) {
        if (moved) items.push_back({BURST_ITEM_MARKER, {}, {}, 0, 0});
        items.push_back({BURST_ITEM_SOUND, {}, burst.centre, static_cast<std::uint16_t>(earth ? 56 : 171),
                         static_cast<std::uint8_t>(earth ? 67 : 56)});
        if (earth && within_arc_and_reach(view, burst.centre)) items.push_back({BURST_ITEM_SHAKE, {}, {}, 0, 0});
    }
    if (c == 20u * (burst.rings - 3u) + (earth ? 111u : 126u)) burst.finished = true;
}

}  // namespace

NativeVec4 burst_piece_point(const NativeVec4& origin, std::uint32_t i, NativeFloat radius, bool on_ring,
                             const RingReference& ring) {
    NativeVec4 point = on_ring ? field_ring_delta(ring.origin, origin) : origin;
    const NativeSinCos sc = angle16_sin_cos(BURST_PIECE_ANGLES[i]);
    point[0] = native_plus(point[0], native_mul(radius, sc.cos));
    point[1] = native_plus(point[1], native_mul(radius, sc.sin));
    return on_ring ? field_ring_offset(ring.origin, point) : point;
}

NativeFloat burst_piece_heading(std::uint32_t i) {
    // The angle goes to radians and back to 16-bit units before the quarter turn (0x4000) is taken
    // off, so any rounding on that round trip is part of the result.
    return angle16_to_radians(radians_to_angle16(angle16_to_radians(BURST_PIECE_ANGLES[i])) - 0x4000);
}

void burst_sound_into_store(ReturnAddressStore& store, std::uint64_t descriptor, std::uint8_t byte,
                            const NativeVec4& position, const ViewRecord& view, bool arc_position) {
    const NativeVec3 source{position[0], position[1], position[2]};
    const NativeVec3 eye{view.eye[0], view.eye[1], view.eye[2]};
    if (const auto request = burst_sound_request(descriptor, byte, source, eye)) {
        if (store.state != 0 && store.state != -1)
            invariant_failure("internal error: entered unreachable code: preceding return-address store");
        if (store.state == 0) {
            const auto& q = *request;
            // The request's bits 8..39 and 40..55 (its first byte is not carried); bits 16..23 of the last
            // word are cleared, its top byte stays.
            store.payload[2] = q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<std::uint32_t>(q[3]) << 24);
            store.payload[3] = (store.payload[3] & 0xFF000000u) | q[4] | (q[5] << 8);
        }
    }
    if (arc_position && within_view_arc(view, position, 0x3000)) {
        NativeVec4 relative;
        for (std::size_t k = 0; k < 4; ++k) relative[k] = native_minus(position[k], view.eye[k]);
        store_position(store, relative);
    }
}

CinematicBurstPiece spawn_burst_piece(const BurstObject& burst, std::uint32_t index, const RingReference& ring,
                                      const CinematicDraw& draw) {
    // The index counts from 1; 0 would wrap and read outside the tables. Index 7 becomes i = 6 in
    // ring 1: an earth piece 300 from the origin at angle 8192, an eighth of a turn.
    const std::uint32_t i = index - 1;
    const std::uint32_t t = i / 4;
    const bool earth = burst.element == 4;
    const NativeFloat r{earth ? BURST_EARTH_RADII[t] : BURST_OTHER_RADII[t]};
    const NativeVec4 point = burst_piece_point(burst.origin, i, r, earth && !burst_plain(ring), ring);
    const NativeFloat heading = burst_piece_heading(i);

    const auto v = static_cast<std::int32_t>(cinematic_draw(draw));
    CinematicBurstPiece piece;
    NativeFloat s;
    if (earth) {
        piece.variant = static_cast<std::uint8_t>(v & 3);
        s = NativeFloat{burst.rings == 3 ? 0x40000000u : BURST_EARTH_SCALES[t]};
    } else {
        // f lies between −1.5 and 1.5, and its size plus one gives a scale from 1 to 2.5: a draw
        // of 2^30 makes f 0.75 and the scale 1.75. An f with a zero exponent gives exactly 1.
        const NativeFloat f = native_narrow_toward_zero(static_cast<double>(v) * 1.5 * 0x1p-31);
        s = native_exponent(f) == 0 ? NATIVE_ONE
                                    : native_narrow_toward_zero(native_widen_flushed(native_abs(f)) + 1.0);
    }
    piece.position = piece.base = point;
    piece.rotation = {NATIVE_ZERO, NATIVE_ZERO, heading, NATIVE_ZERO};
    piece.scale = {s, s, s, NATIVE_ONE};
    piece.offset = piece.speed = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    piece.element = burst.element;
    piece.life = 80;
    piece.fade_to = NATIVE_ONE;
    piece.fade_delta = native_div(NATIVE_ONE, native_i32_to_f32(burst.element == 128 ? 6 : 8));
    piece.fade_active = true;
    return piece;
}

void step_burst_object(BurstObject& burst, const NativeVec4& moved_position, bool moved, const RingReference& ring,
                       const CinematicDraw& draw, const ViewRecord& optional_view, ReturnAddressStore& store,
                       std::vector<BurstItem>& items) {
    // The finished flag is read before the program runs, because the program may set it: the
    // finishing step still records this word, and later steps leave the store alone.
    if (!burst.finished && burst.element == 128) record_return_address(store, 0x53C3B4);
    // The caller's list may already hold items, so the walk starts at the first one added now and
    // does not repeat effects for the others.
    const std::size_t first = items.size();
    burst_program(burst, moved_position, moved, ring, draw, optional_view, items);
    const bool earth = burst.element == 4;
    for (std::size_t k = first; k < items.size(); ++k) {
        const BurstItem& item = items[k];
        if (item.tag == BURST_ITEM_PIECE) {
            store_position(store, item.piece.position);
        } else if (item.tag == BURST_ITEM_SOUND) {
            // Sound 191, which opens a dark burst, keeps this descriptor and the word recorded at
            // the top of the function. The end-of-ring sounds first record a word of their own,
            // chosen by element, movement and, for earth, ring count.
            std::uint64_t descriptor = BURST_RISING_SOUND;
            if (item.sound_id == 56 || item.sound_id == 171) {
                const std::uint32_t address = earth ? (burst.rings == 3 ? (moved ? 0x53E6ECu : 0x53E6B8u)
                                                                        : (moved ? 0x53E914u : 0x53E8E0u))
                                                    : (moved ? 0x53C59Cu : 0x53C568u);
                record_return_address(store, address);
                descriptor = item.sound_id == 56 ? BURST_SOUND_WIDE : BURST_SOUND_NARROW;
            } else if (item.sound_id != 191) {
                invariant_failure("internal error: entered unreachable code: recovered burst sound record");
            }
            burst_sound_into_store(store, descriptor, item.sound_byte, item.position, optional_view, earth);
        } else if (item.tag == BURST_ITEM_SHAKE) {
            record_return_address(store, burst.rings == 3 ? 0x53E71Cu : 0x53E944u);
        }
    }
}

void step_burst_object_quiet(BurstObject& burst, const NativeVec4& moved_position, bool moved,
                             const RingReference& ring, const CinematicDraw& draw, const ViewRecord& view,
                             std::vector<BurstItem>& items) {
    burst_program(burst, moved_position, moved, ring, draw, view, items);
}

std::vector<BurstItem> step_burst_object(BurstObject& burst, const NativeVec4& moved_position, bool moved,
                                         const RingReference& ring, const CinematicDraw& draw,
                                         const ViewRecord& optional_view, ReturnAddressStore& store) {
    std::vector<BurstItem> items;
    step_burst_object(burst, moved_position, moved, ring, draw, optional_view, store, items);
    return items;
}

std::vector<BurstItem> step_burst_object_quiet(BurstObject& burst, const NativeVec4& moved_position, bool moved,
                                               const RingReference& ring, const CinematicDraw& draw,
                                               const ViewRecord& view) {
    std::vector<BurstItem> items;
    burst_program(burst, moved_position, moved, ring, draw, view, items);
    return items;
}

BurstRiseFrame step_burst_piece(CinematicBurstPiece& piece, const RingReference& ring, const CinematicDraw& draw,
                                ReturnAddressStore& store) {
    const bool earth = piece.element == 4;
    if (!earth && piece.element != 128) invariant_failure("assertion failed: matches!(self.element, 4 | 128)");
    if (earth) {
        record_return_address(store, BURST_PIECE_ADDRESS);
    } else {
        store.state = 1;
        store.payload[0] = BURST_PIECE_ADDRESS;
        store.payload[1] = 0;
    }
    // The frame is copied before anything moves, so what is shown is the piece as the last step
    // left it; only the event is filled in later.
    BurstRiseFrame frame{piece.position, piece.rotation, piece.scale, piece.fade, std::nullopt};
    if (piece.life >= 0) {
        if (piece.life == 0) piece.finished = true;
        --piece.life;
    }
    // The piece's own counter drives its height: 0 sets the start, 1 to 13 rise, 14 to 16 bounce
    // with the speed halved and reversed each time, then it holds until `end` and sinks by 10 a
    // step. An earth piece climbs from −1170 to about 29.9, then bounces through −13.0 and 8.5 to
    // −2.2.
    const std::uint32_t c = piece.step++;
    const std::uint32_t end = earth ? 27 : 60;
    NativeFloat& speed = piece.speed[0];
    NativeFloat& height = piece.offset[2];
    bool speed_set = true;
    if (c == 0) {
        height = earth ? BURST_EARTH_DEPTH : BURST_DARK_DEPTH;
        speed = earth ? BURST_EARTH_LIFT : BURST_DARK_LIFT;
    } else if (c <= 13) {
        speed = native_minus(speed, BURST_DRAG);
        height = native_plus(height, speed);
    } else if (c <= 16) {
        speed = native_mul(speed, BURST_BOUNCE);
        height = native_plus(height, speed);
    } else if (c < end) {
        // piece.position is not yet updated here, so the dark event carries the position of the
        // step before, while the earth event below carries the new one.
        if (!earth && c == 17) frame.event = PieceEvent{2, {piece.position, {}, {}, {}}};
        speed = BURST_SINK;
    } else {
        height = native_plus(height, speed);
        speed_set = false;
    }
    if (!earth && speed_set) piece.speed[1] = piece.speed[2] = speed;

    NativeVec4 sum = burst_plain(ring) ? piece.base : field_ring_delta(ring.origin, piece.base);
    for (std::size_t i = 0; i < 4; ++i) sum[i] = native_plus(sum[i], piece.offset[i]);
    piece.position = earth ? sum : field_ring_offset(ring.origin, sum);

    // The fade runs in until step 13, is set to 1 at step 14 whatever it had reached, and runs out
    // after `end`. `settled` lets the middle stage happen once; without it an earth piece would
    // draw a value and leave a mark on every later step.
    if (piece.settled) {
        if (c > end && step_piece_fade(piece)) piece.finished = true;
    } else if (c < 14) {
        step_piece_fade(piece);
    } else {
        if (earth) {
            const NativeFloat angle = scale_random(BURST_MARK_PI, static_cast<std::int32_t>(cinematic_draw(draw)));
            frame.event = PieceEvent{0, {piece.position, {BURST_MARK_PITCH, NATIVE_ZERO, angle, NATIVE_ONE},
                                         piece.base, piece.rotation}};
        }
        piece.fade = piece.fade_from = NATIVE_ONE;
        piece.fade_to = NATIVE_ZERO;
        piece.fade_delta = BURST_FADE_OUT;
        piece.fade_active = piece.settled = true;
    }
    return frame;
}

CinematicRequest burst_item_request(const BurstItem& item) {
    CinematicRequest r;
    r.bytes[0] = 6;
    if (item.tag == BURST_ITEM_PIECE) {
        write_burst_piece(r, item.piece);
    } else if (item.tag == BURST_ITEM_SOUND) {
        // The quad fills bytes 4 to 19, so the sound id follows at byte 20, low byte first. A
        // marker has no branch here and carries only its type and tag.
        set_request_quad(r, 1, item.position);
        r.bytes[20] = static_cast<std::uint8_t>(item.sound_id);
        r.bytes[21] = static_cast<std::uint8_t>(item.sound_id >> 8);
        r.bytes[22] = item.sound_byte;
    } else if (item.tag == BURST_ITEM_SHAKE) {
        set_request_word(r, 1, BURST_SHAKE_WORD);
    }
    r.bytes[131] = item.tag;
    return r;
}

}  // namespace ostwend::data
