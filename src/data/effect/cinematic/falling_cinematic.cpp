/*
 * Places pieces straight above their landing points, steps them down, and passes the results on to
 * the world. step_falling_object drives step_falling_pieces, which moves the pieces in place and
 * fills a fixed-size FallingStep with snapshots and events; the caller then sets the store from
 * the last snapshot, turns snapshots into outputs and turns events into requests. Random values
 * are drawn only at landings, in piece order, so the order of the piece loop decides which mark
 * gets which angle.
 */
#include "data/effect/cinematic/falling_cinematic.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/cinematic_steps/tracks.hpp"
#include "data/native/native_narrow.hpp"

namespace ostwend::data {

namespace {

constexpr NativeFloat FALLING_SPEED_CAP{0x43480000u};  // 200
constexpr NativeFloat FALLING_SPIN_STEP{0x3DD67750u};  // π/30
constexpr NativeFloat FALLING_TUMBLE_STEP{0x3E567750u};  // π/15
constexpr NativeFloat FALLING_MARK_TILT{0xBFC90FDBu};  // −π/2
constexpr std::uint8_t FALLING_REQUEST_TYPE = 10;
constexpr std::uint32_t FALLING_SPIN_ELEMENT = 16;

// One turn either way is enough here, because the callers add at most π/15 to an angle that is
// already in range; exactly π and −π are left as they are.
NativeFloat falling_wrap(NativeFloat angle) {
    if (native_less(NATIVE_PI, angle)) return native_minus(angle, NATIVE_TWO_PI);
    if (native_less(angle, native_negate(NATIVE_PI))) return native_plus(angle, NATIVE_TWO_PI);
    return angle;
}

NativeVec4 falling_add(const NativeVec4& a, const NativeVec4& b) {
    return {native_plus(a[0], b[0]), native_plus(a[1], b[1]), native_plus(a[2], b[2]), native_plus(a[3], b[3])};
}

void falling_cap_speed(NativeVec4& velocity) {
    const NativeFloat length = vec3_length({velocity[0], velocity[1], velocity[2]});
    if (!native_less(FALLING_SPEED_CAP, length)) return;
    const NativeFloat inverse = native_div(NATIVE_ONE, length);
    for (std::size_t i = 0; i < 3; ++i) velocity[i] = native_mul(native_mul(velocity[i], inverse), FALLING_SPEED_CAP);
    velocity[3] = NATIVE_ONE;
}

constexpr NativeFloat FALLING_DROP_HEIGHT{0x44FA0000u};  // 2000: ten steps at the top speed
constexpr std::int32_t FALLING_STAGGER = 5;

// There is no bounds check: the array's 31 places cover a start and a landing for each of the 15
// pieces and one cue, provided event_count was reset at the start of the step.
void falling_push(FallingStep& out, const FallingEvent& event) { out.events[out.event_count++] = event; }

}  // namespace

FallingPiece build_falling_piece(std::uint8_t element_index, std::uint8_t part_byte, std::uint8_t part_index,
                                 const NativeVec4& anchor, const std::optional<NativeVec4>& ring_anchor,
                                 const NativeVec4& part_point) {
    if (element_index > 4) invariant_failure("assertion failed: a falling piece's element index is 0..4");
    // The drop is straight down, so a field-ring position needs no wrapping: the ring anchor only names the
    // space the owner steps in.
    static_cast<void>(ring_anchor);
    const NativeVec4 landing{part_point[0], part_point[1], part_point[2], NATIVE_ONE};
    FallingPiece piece;
    piece.position = landing;
    piece.position[2] = native_plus(landing[2], FALLING_DROP_HEIGHT);
    piece.second = anchor;
    piece.landing = landing;
    piece.rotation = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    // The w of 0 keeps the position's w at 1 in plain space, since falling_add sums all four
    // components. The speed equals the cap exactly, and falling_cap_speed acts only above it, so
    // this velocity stays unchanged.
    piece.velocity = {NATIVE_ZERO, NATIVE_ZERO, native_negate(FALLING_SPEED_CAP), NATIVE_ZERO};
    piece.acceleration = {};
    piece.further = {NATIVE_ONE, NATIVE_ONE, NATIVE_ONE, NATIVE_ONE};
    // The integer division comes first and pairs the parts: 0 and 1 get 0, 2 and 3 get 5, and 14
    // gets 35.
    piece.delay = part_index / 2 * FALLING_STAGGER;
    piece.drawn = part_byte;
    return piece;
}

void step_falling_pieces(FallingCinematic& falling, const RingReference& ring, bool cue, const CinematicDraw& draw,
                         FallingStep& out) {
    out.snapshot_count = 0;
    out.event_count = 0;
    if (falling.finished) return;
    const std::uint32_t c = falling.step;
    falling.step = c + 1;
    if (falling.resting) {
        // Resting counts in twos from 0, so c runs 0, 2, 4 up to 14 and the eighth resting call
        // finishes; the equality test needs the reset to 0 made when the rest begins.
        falling.step = c + 2;
        if (c == 14) falling.finished = true;
        return;
    }
    const bool plain = ring.mode == COORDINATE_PLAIN;
    const bool quiet = falling.element == 8;
    bool moved = false;
    for (std::size_t i = 0; i < FALLING_PIECES; ++i) {
        FallingPiece& piece = falling.pieces[i];
        if (piece.landed) continue;
        const std::int32_t old = piece.delay;
        piece.delay = static_cast<std::int32_t>(static_cast<std::uint32_t>(old) - 1u);  // wraps as the game's does
        if (old > 0) continue;
        if (!piece.started) {
            if (!quiet) falling_push(out, {FALLING_STARTED, piece.position, {}});
            piece.started = true;
        }
        piece.position = plain ? falling_add(piece.position, piece.velocity)
                               : field_ring_offset(ring.origin, falling_add(field_ring_delta(ring.origin, piece.position),
                                                                            piece.velocity));
        moved = true;
        piece.velocity = falling_add(piece.velocity, piece.acceleration);
        falling_cap_speed(piece.velocity);
        out.snapshots[out.snapshot_count++] = {static_cast<std::uint8_t>(i), piece};
        if (falling.element == FALLING_SPIN_ELEMENT) {
            piece.spin = falling_wrap(native_plus(piece.spin, FALLING_SPIN_STEP));
        } else if (falling.element == 128) {
            piece.rotation[1] = falling_wrap(native_plus(piece.rotation[1], FALLING_TUMBLE_STEP));
            piece.rotation[2] = falling_wrap(native_plus(piece.rotation[2], FALLING_TUMBLE_STEP));
        }
        if (native_widen_flushed(piece.position[2]) <= native_widen_flushed(piece.landing[2])) {
            piece.landed = true;
            const NativeFloat angle = random_angle(cinematic_draw(draw));
            falling_push(out, {FALLING_LANDED, piece.landing, {FALLING_MARK_TILT, NATIVE_ZERO, angle, NATIVE_ONE}});
        }
    }
    if (!quiet && cue && (c == 5 || c == 15 || c == 25 || c == 35)) falling_push(out, {FALLING_CUE, {}, {}});
    // A step without a moving piece starts the rest even if others still wait, so the falls must
    // overlap; built pieces start 5 steps apart and take about ten to come down.
    if (!moved) {
        falling.resting = true;
        falling.step = 0;
    }
}

void step_falling_object(CinematicWorld& world, std::uint64_t owner, const CinematicDraw& draw,
                         ReturnAddressStore& store) {
    FallingOwner& record = cinematic_owner_entry(world.falling_owners, owner);
    FallingStep out;
    step_falling_pieces(record.falling, record.ring, record.moved, draw, out);
    if (out.snapshot_count != 0) {
        const FallingSnapshot& last = out.snapshots[out.snapshot_count - 1];
        NativeVec4 position = last.piece.position;
        // The snapshot was copied before the landing test, so only the live piece tells whether it
        // landed in this step; the store then gets the ground height, not a z that may lie below
        // it.
        const FallingPiece& own = record.falling.pieces[last.index];
        if (own.landed) position[2] = own.landing[2];
        store_position(store, position);
    }
    const std::uint32_t element = record.falling.element;
    for (std::size_t k = 0; k < out.snapshot_count; ++k) {
        const FallingSnapshot& snapshot = out.snapshots[k];
        FallingOutput output{element, snapshot.index, snapshot.piece, 0, {}};
        if (element == FALLING_SPIN_ELEMENT) {
            AnimationClock& clock = record.clocks[snapshot.index];
            const bool finished = advance_animation_clock(clock, record.clip.get());
            output.has_animation = 1;
            output.clock = clock;
            // The output already holds its copy, so it shows the ended clock while the stored one
            // starts again for the next step.
            if (finished) clock = {};
        }
        world.outputs.emplace_back(output);
    }
    for (std::size_t k = 0; k < out.event_count; ++k) {
        const FallingEvent& event = out.events[k];
        CinematicRequest& r = world.step_requests.emplace_back();
        r.bytes[0] = FALLING_REQUEST_TYPE;
        set_request_word(r, 1, element);
        set_request_word(r, 2, event.kind);
        if (event.kind == FALLING_CUE) continue;
        // A quad fills four words, so the point takes words 3 to 6 and the angles start at 7.
        set_request_quad(r, 3, event.point);
        if (event.kind == FALLING_LANDED) set_request_quad(r, 7, event.angles);
    }
}

}  // namespace ostwend::data
