/*
 * Moves and fades a burst piece of element 32, one step per call, with all progress kept in the
 * piece itself. Both public step functions run burst_rise_advance and differ only in the rotation
 * pointer: null settles the piece silently, non-null also reports an event. The returned frame is
 * captured before anything moves, so it trails the piece by one step, while the event carries the
 * new position.
 */
#include "data/effect/cinematic_steps/burst_rise.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic_steps/ramps.hpp"

namespace ostwend::data {

namespace {

constexpr NativeFloat RISE_DEPTH{0xC4924000u};        // −1170
constexpr NativeFloat RISE_LIFT{0x42C80000u};         // 100
constexpr NativeFloat RISE_DRAG{0x3F8CCCCDu};         // 1.1
constexpr NativeFloat RISE_SINK{0xC1200000u};         // −10
constexpr NativeFloat RISE_FADE_OUT{0xBDCCCCCCu};     // −0.099999994
constexpr NativeFloat RISE_MINUS_HALF_PI{0xBFC90FDBu};

BurstRiseFrame burst_rise_advance(BurstRise& piece, const CoordinateSpace& space, std::optional<NativeVec4>* rotation) {
    if (piece.element != 32) invariant_failure("internal error: entered unreachable code: burst rise of element 32");
    BurstRiseFrame frame{piece.position, piece.rotation, piece.scale, piece.fade, std::nullopt};
    // A life of 0 finishes the piece and drops to −1, where counting stops; a negative life never
    // finishes it. The rest of the step runs either way.
    if (piece.life >= 0) {
        if (piece.life == 0) piece.finished = true;
        --piece.life;
    }
    const std::uint32_t c = piece.step++;
    NativeFloat& lift = piece.speed[0];
    NativeFloat& height = piece.offset[2];
    if (c == 0) {
        height = RISE_DEPTH;
        lift = RISE_LIFT;
    } else if (c <= 13) {
        // Thirteen shrinking lifts, 98.9 down to 85.7, add about 1199.9 to −1170 and leave the
        // height near 29.9.
        lift = native_minus(lift, RISE_DRAG);
        height = native_plus(height, lift);
    } else if (c <= 16) {
        // Flipping the sign each step gives heights of about −55.8, 29.9 and −55.8.
        lift = native_mul(lift, NATIVE_MINUS_ONE);
        height = native_plus(height, lift);
    } else if (c <= 26) {
        // Height holds for steps 17 to 26; only the later sinking speed is set.
        lift = RISE_SINK;
    } else {
        height = native_plus(height, lift);
    }

    if (space.kind == COORDINATE_PLAIN) {
        for (std::size_t i = 0; i < 4; ++i) piece.position[i] = native_plus(piece.base[i], piece.offset[i]);
    } else {
        // The offset must be added between the two ring conversions, while the sum is relative to
        // the origin.
        NativeVec4 sum = field_ring_delta(space.origin, piece.base);
        for (std::size_t i = 0; i < 4; ++i) sum[i] = native_plus(sum[i], piece.offset[i]);
        piece.position = field_ring_offset(space.origin, sum);
    }

    if (!piece.settled) {
        // First true at step 14. The fade then stays at 1 until step 28, when the ramp starts
        // running.
        if (c > 13) {
            piece.fade = NATIVE_ONE;
            piece.fade_from = NATIVE_ONE;
            piece.fade_to = NATIVE_ZERO;
            piece.fade_delta = RISE_FADE_OUT;
            piece.fade_active = true;
            piece.settled = true;
            if (rotation != nullptr) {
                // A null pointer means no event is wanted; an empty optional is a failure, tested
                // only on this step.
                if (!*rotation) invariant_failure("native caller rotation");
                frame.event = PieceEvent{1, {piece.position, **rotation, NativeVec4{}, NativeVec4{}}};
                *rotation = NativeVec4{RISE_MINUS_HALF_PI, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
            }
        } else {
            step_piece_fade(piece);
        }
    } else if (c > 27 && step_piece_fade(piece)) {
        piece.finished = true;
    }
    return frame;
}

}  // namespace

bool step_piece_fade(CinematicBurstPiece& piece) {
    Ramp ramp{piece.fade, piece.fade_from, piece.fade_to, piece.fade_delta, static_cast<std::uint8_t>(piece.fade_active)};
    const bool done = ramp_step(ramp);
    // Without this copy back the ramp would restart from the same value on each call.
    piece.fade = ramp.value;
    piece.fade_active = ramp.active != 0;
    return done;
}

BurstRiseFrame burst_rise_step(BurstRise& piece, const CoordinateSpace& space) {
    return burst_rise_advance(piece, space, nullptr);
}

BurstRiseFrame burst_rise_step_with_rotation(BurstRise& piece, const CoordinateSpace& space,
                                             std::optional<NativeVec4>& rotation) {
    return burst_rise_advance(piece, space, &rotation);
}

}  // namespace ostwend::data
