/*
 * Advances a water burst through the phases of its tier and leaves the results as outputs and
 * byte-packed requests. step_water_burst appends the main piece and the active pieces to the
 * outputs, grows and moves the active ones, then hands the old counter and whether they all rest
 * to water_tier3 or water_tier4. Those switch pieces on ring by ring until a ring finds the list
 * used up, wait, and send the splash that finishes the burst. A phase change resets the counter
 * the two share with their caller, so the order of reading, advancing and resetting it matters.
 */
#include "data/effect/cinematic/water_burst.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/cinematic_steps/ramps.hpp"
#include "data/native/native_narrow.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace ostwend::data {

namespace {

constexpr std::uint8_t WATER_TYPE_ACTION = 1;
constexpr std::uint8_t WATER_TYPE_PIECE = 2;
constexpr std::uint16_t WATER_TAG_MARK = 0;
constexpr std::uint16_t WATER_TAG_SOUND = 1;
constexpr std::uint16_t WATER_TAG_POINT = 2;
constexpr std::uint16_t WATER_TAG_FLASH = 3;
constexpr std::uint16_t WATER_TAG_SHAKE = 4;
constexpr std::uint16_t WATER_TAG_SPLASH = 5;

// Single-precision bit patterns, 0.7853982 here and −1.5707964 below: the tilts of the eight
// flagged splash pieces and the sprays, and of the other 24 pieces.
constexpr NativeFloat WATER_QUARTER_PI{0x3F490FDBu};
constexpr NativeFloat WATER_MINUS_HALF_PI{0xBFC90FDBu};
constexpr std::uint32_t WATER_FLASH_COLOUR = 0x80E0FFFFu;
constexpr std::uint32_t WATER_SPRAY_EFFECT = 161;
// Pieces asked for at each switch-on. A list that is an exact multiple of this needs one more call
// to show that it has run out.
constexpr std::size_t WATER_TIER3_RING = 11;
constexpr std::size_t WATER_TIER4_RING = 43;

struct WaterSplash {
    std::uint32_t moved_code;
    std::uint32_t still_code;
};
constexpr WaterSplash WATER_TIER3_SPLASH{0x53CF04, 0x53CED0};
constexpr WaterSplash WATER_TIER4_SPLASH{0x53D250, 0x53D21C};

// The step's requests, built in the order the actions come; a splash's pieces follow its own request.
struct WaterRequests {
    std::vector<CinematicRequest>& out;
    const CinematicDraw& draw;

    // The reference points into `out`, so the request must be filled before the next one is
    // appended, which may move the vector's storage. The tag is stored low byte first.
    CinematicRequest& action(std::uint16_t tag) {
        CinematicRequest& r = out.emplace_back();
        r.bytes[0] = WATER_TYPE_ACTION;
        r.bytes[4] = static_cast<std::uint8_t>(tag);
        r.bytes[5] = static_cast<std::uint8_t>(tag >> 8);
        return r;
    }
    void mark() { action(WATER_TAG_MARK); }
    // Byte 8 says whether a byte was given, so a given 0 stays distinct from none, though both
    // leave 0 in byte 9.
    void sound(std::uint16_t id, std::optional<std::uint8_t> byte, const NativeVec4& position) {
        CinematicRequest& r = action(WATER_TAG_SOUND);
        r.bytes[6] = static_cast<std::uint8_t>(id);
        r.bytes[7] = static_cast<std::uint8_t>(id >> 8);
        r.bytes[8] = byte ? 1 : 0;
        r.bytes[9] = byte.value_or(0);
        set_request_quad(r, 3, position);
    }
    void point(const NativeVec4& position) { set_request_quad(action(WATER_TAG_POINT), 2, position); }
    void flash() {
        CinematicRequest& r = action(WATER_TAG_FLASH);
        set_request_word(r, 2, 15);
        set_request_word(r, 3, WATER_FLASH_COLOUR);
    }
    void shake() { set_request_word(action(WATER_TAG_SHAKE), 2, 20); }

    NativeFloat heading() { return random_angle(cinematic_draw(draw)); }
    // 1.0 + r × 2 / 2^31, each step narrowed toward zero: within [−1, 3).
    NativeFloat spread() {
        const NativeFloat product = random_fraction(NATIVE_TWO, cinematic_draw(draw));
        return native_narrow_toward_zero(1.0 + native_widen_flushed(product));
    }
    void piece(std::uint8_t flag, const NativeVec4& p, std::uint32_t code, NativeFloat tilt) {
        // Separate statements fix the order of the draws, heading first and scale second; swapped,
        // each would get the other's value.
        const NativeFloat h = heading();
        const NativeFloat s = spread();
        CinematicRequest& r = out.emplace_back();
        r.bytes[0] = WATER_TYPE_PIECE;
        r.bytes[4] = 0;
        r.bytes[5] = flag;
        set_request_quad(r, 2, p);
        set_request_word(r, 6, code);
        set_request_word(r, 7, tilt.bits);
        set_request_word(r, 8, h.bits);
        // One drawn value serves x, y and z, which keeps the piece's proportions.
        set_request_quad(r, 9, {s, s, s, NATIVE_ONE});
    }
    // The 32 pieces take two draws each and the five sprays one each: 32 × 2 + 5 = 69. Changing a
    // count or the order shifts the values of whatever draws later.
    void splash(std::uint32_t code, const NativeVec4& p) {
        CinematicRequest& r = action(WATER_TAG_SPLASH);
        set_request_word(r, 2, code);
        set_request_quad(r, 3, p);
        for (int i = 0; i < 8; ++i) piece(1, p, code, WATER_QUARTER_PI);
        for (int i = 0; i < 24; ++i) piece(0, p, code, WATER_MINUS_HALF_PI);
        for (int i = 0; i < 5; ++i) {
            CinematicRequest& spray = out.emplace_back();
            spray.bytes[0] = WATER_TYPE_PIECE;
            spray.bytes[4] = 1;
            set_request_word(spray, 2, code);
            set_request_word(spray, 3, WATER_QUARTER_PI.bits);
            set_request_word(spray, 4, heading().bits);
            set_request_word(spray, 5, WATER_SPRAY_EFFECT);
            set_request_quad(spray, 6, p);
        }
    }
};

// c + 1 as the game's 32-bit counter wraps, without overflowing ours.
std::int32_t water_next(std::int32_t c) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(c) + 1u); }

// Switches on up to `count` pieces, each the first inactive one; false when the list ran out first.
bool water_switch_on(std::vector<WaterPiece>& pieces, std::size_t count) {
    // The search resumes where the last one stopped, and pieces switched on before the list runs
    // out stay on. With 15 pieces and a count of 11, the first call takes 11 and the second takes
    // 4 and returns false.
    auto next = pieces.begin();
    for (std::size_t i = 0; i < count; ++i) {
        next = std::find_if(next, pieces.end(), [](const WaterPiece& p) { return !p.active; });
        if (next == pieces.end()) return false;
        next->active = true;
    }
    return true;
}

// With alternate codes the tier alone decides, and whether the burst moved no longer counts.
std::uint32_t water_splash_code(const WaterOwner& record, const WaterSplash& codes) {
    const std::uint32_t code = record.moved ? codes.moved_code : codes.still_code;
    if (!record.alternate_codes) return code;
    switch (record.tier) {
        case 3: return 0x7DDE8C;
        case 4: return 0x7DE218;
        default: invariant_failure("internal error: entered unreachable code: native water cinematic tier");
    }
}

// Advances the counter itself, so that phase 2 can hold it; water_tier4 finds it already advanced.
// The tests use c, the count before the advance.
void water_tier3(WaterOwner& record, std::int32_t c, bool all_at_rest, WaterRequests& requests) {
    switch (record.phase) {
        case 0:
            // Advanced first so that the reset at c = 15 stands. Counting from 0, the phase lasts
            // 16 steps.
            record.counter = water_next(c);
            if (c == 15) {
                record.counter = 0;
                record.phase = 1;
            }
            break;
        case 1:
            record.counter = water_next(c);
            // With 33 pieces the rings at 8, 16 and 24 use them up, and the call at 32 finds none
            // and ends the phase. The sound and shake go out on that call too.
            if (c == 8 || c == 16 || c == 24 || c == 32) {
                if (!water_switch_on(record.pieces, WATER_TIER3_RING)) {
                    record.phase = 2;
                    record.counter = 0;
                }
                requests.sound(56, 67, record.sound_position);
                requests.shake();
            }
            // c still holds this step's count, so a phase change just above does not suppress the
            // mark at 24.
            if ((c == 12 || c == 24) && record.moved) requests.mark();
            break;
        case 2:
            // The counter stands still until the pieces rest, so the splash comes on the 31st step
            // at rest, when c is 30. The switch-on that failed left no piece inactive, so the test
            // covers the whole list.
            if (!all_at_rest) break;
            record.counter = water_next(c);
            if (c != 30) break;
            requests.sound(66, 48, record.sound_position);
            requests.sound(35, std::nullopt, record.sound_position);
            if (record.moved) requests.mark();
            requests.splash(water_splash_code(record, WATER_TIER3_SPLASH), record.splash_position);
            record.finished = true;
            break;
        default: break;
    }
}

WaterPiece& water_main_piece(WaterOwner& record) {
    if (!record.main_piece) invariant_failure("tier-4 water burst without its main piece");
    return *record.main_piece;
}

// The caller has already advanced the counter, so it runs on unless a phase change here sets it to
// 0.
void water_tier4(WaterOwner& record, std::int32_t c, bool all_at_rest, WaterRequests& requests) {
    switch (record.phase) {
        case 0: {
            WaterPiece& main = water_main_piece(record);
            if (c == 0) requests.sound(227, std::nullopt, record.sound_position);
            if (c == 15) {
                requests.point(record.splash_position);
                requests.flash();
                record.phase = 1;
                record.counter = 0;
            }
            // The main piece grows in this phase alone, at most 16 times from a count of 0. The
            // count ends the phase, whether or not the growth is complete.
            grow_water_piece(main);
            break;
        }
        case 1:
            // The main piece moves without regard to its active flag. If it is already at rest,
            // the phase lasts one step.
            if (move_water_piece(water_main_piece(record))) {
                record.phase = 2;
                record.counter = 0;
            }
            break;
        case 2:
            // True at 7, 15, 23, 31 and so on: with 129 pieces the first three calls take 43 each
            // and the fourth finds none. The count is tested first, so nothing is switched on in
            // between.
            if ((c & 7) == 7 && !water_switch_on(record.pieces, WATER_TIER4_RING)) {
                record.phase = 3;
                record.counter = 0;
            }
            if (c == 15 || c == 23 || c == 31) {
                requests.sound(56, 67, record.sound_position);
                if (record.moved) requests.mark();
            }
            break;
        case 3:
            if (!all_at_rest || c != 15) break;
            requests.sound(35, std::nullopt, record.sound_position);
            requests.sound(66, 48, record.sound_position);
            if (record.moved) requests.mark();
            requests.splash(water_splash_code(record, WATER_TIER4_SPLASH), record.splash_position);
            record.finished = true;
            break;
        default: break;
    }
}

}  // namespace

WaterPiece new_model_piece(const NativeVec4& anchor, std::string_view model, const NativeVec4& start,
                           const NativeVec4& end, NativeFloat move_steps, NativeFloat fade_steps) {
    WaterPiece piece;
    for (std::size_t i = 0; i < 4; ++i) {
        // The anchor shifts start and end alike and so drops out of the velocity: from −100 to 0
        // in 20 steps gives 5 a step.
        piece.position[i] = native_plus(anchor[i], start[i]);
        piece.target[i] = native_plus(anchor[i], end[i]);
        piece.velocity[i] = native_div(native_minus(end[i], start[i]), move_steps);
    }
    piece.rotation = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    piece.scale = {NATIVE_ONE, NATIVE_ONE, NATIVE_ONE, NATIVE_ONE};
    piece.value = NATIVE_ZERO;
    piece.value_step = native_div(NATIVE_ONE, fade_steps);
    piece.moving = true;
    piece.growing = 1;
    // Only a view is kept, so the model's characters must outlive the piece.
    piece.asset = model;
    return piece;
}

bool grow_water_piece(WaterPiece& piece) {
    if (piece.growing != 1) return true;
    piece.value = native_plus(piece.value, piece.value_step);
    // Strictly above: with a step of 0.25 from 0, the fourth call reaches exactly 1.0 and still
    // returns false; the fifth passes it, is cut back to 1.0 and stops.
    if (!native_less(NATIVE_ONE, piece.value)) return false;
    piece.value = NATIVE_ONE;
    piece.growing = 0;
    return true;
}

bool move_water_piece(WaterPiece& piece) {
    if (!piece.moving) return true;
    for (std::size_t i = 0; i < 4; ++i) piece.position[i] = native_plus(piece.position[i], piece.velocity[i]);
    bool free_axis = false;
    // w moves with the rest but is neither held nor waited for. An axis already held is pushed on
    // by its velocity each step and put back here until all three have arrived together.
    for (std::size_t i = 0; i < 3; ++i) {
        if (ramp_reached(piece.position[i], piece.velocity[i], piece.target[i])) piece.position[i] = piece.target[i];
        else free_axis = true;
    }
    piece.moving = free_axis;
    return !piece.moving;
}

void step_water_burst(CinematicWorld& world, std::uint64_t owner, const CinematicDraw& draw,
                      ReturnAddressStore& store) {
    WaterOwner& record = cinematic_owner_entry(world.water_owners, owner);
    if (record.finished) return;
    clear_store(store);
    if (record.moved) record.sound_position = record.moved_position;
    const std::int32_t c = record.counter;
    // Tier 4's counter must advance before its phase code runs; done afterwards, it would turn a
    // reset to 0 into 1.
    if (record.tier == 4) record.counter = water_next(c);
    if (record.main_piece) world.outputs.emplace_back(WaterPieceOutput{*record.main_piece});
    // Stays true when no piece is active. Inactive pieces are passed over and do not hold the
    // burst back.
    bool all_at_rest = true;
    for (WaterPiece& piece : record.pieces) {
        if (!piece.active) continue;
        world.outputs.emplace_back(WaterPieceOutput{piece});
        // Both calls are made before the results are combined; put inside the && chain, one
        // unfinished piece would stop the later ones from growing and moving.
        const bool grown = grow_water_piece(piece);
        const bool rested = move_water_piece(piece);
        all_at_rest = all_at_rest && grown && rested;
    }
    // The phase code runs after the loop, so a piece it switches on is first shown and stepped on
    // the next step.
    WaterRequests requests{world.step_requests, draw};
    if (record.tier == 4) water_tier4(record, c, all_at_rest, requests);
    else water_tier3(record, c, all_at_rest, requests);
}

}  // namespace ostwend::data
