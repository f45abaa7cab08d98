/*
 * Runs a statue's per-frame event program and holds the small calculations beside it. The program
 * is a state machine over idle, active and ending: it updates the StatueState and returns an
 * ordered command list, leaving sounds, animations and particles to the caller. It must run once
 * per frame, since its timing comes from counting calls. The ring points are computed separately
 * and share only the turned centre arm with the program.
 */
#include "data/effect/statue_events.hpp"

#include "data/native/native_angle.hpp"
#include "data/native/native_narrow.hpp"
#include "data/native/native_unit_batch.hpp"
#include "data/native/native_unit_matrix.hpp"

namespace ostwend::data {
namespace {

constexpr NativeVec4 STATUE_CENTRE_ARM{NativeFloat{0}, NativeFloat{0x44480000u}, NativeFloat{0xC4048000u},
                                       NativeFloat{0x3F800000u}};  // (0, 800, −530, 1)
constexpr NativeVec4 STATUE_RING_ARM{NativeFloat{0x42C80000u}, NativeFloat{0}, NativeFloat{0},
                                     NativeFloat{0x3F800000u}};  // (100, 0, 0, 1)
constexpr NativeVec4 STATUE_DRIFT_ARM{NativeFloat{0x40800000u}, NativeFloat{0}, NativeFloat{0},
                                      NativeFloat{0x3F800000u}};  // (4, 0, 0, 1)
constexpr NativeFloat STATUE_EIGHTH_TURN{0x3F490FDBu};  // 0.7853982
constexpr NativeFloat STATUE_PI{0x40490FDBu};
constexpr NativeFloat STATUE_TWO_PI{0x40C90FDBu};
// The single-precision pi widened to double, not the closest double to pi, so the product below
// matches STATUE_PI at the ends of its range.
constexpr double STATUE_PI_DOUBLE = 3.1415927410125732;

constexpr std::uint16_t STATUE_SOUND_START_EVENT = 164;
constexpr std::uint16_t STATUE_SOUND_START = 73;
constexpr std::uint16_t STATUE_SOUND_SETTLE = 56;

// The statue's ring centre arm turned by its angles: z, then y, then x.
NativeVec4 statue_centre_arm(const StatueState& s) {
    const NativeHostUnit unit;  // one switch for the turns and the product
    return vu_vec4_mul_mat4(unit, vu_rotate_matrix_zyx(unit, native_identity_matrix(), s.angles), STATUE_CENTRE_ARM);
}

void statue_push(StatueStep& out, std::uint8_t kind, const NativeVec4& point = {}, std::uint16_t code = 0,
                 std::uint8_t argument = 0) {
    // Nothing checks the bound here, so every path must stay within the ten entries. The longest,
    // the first active frame with a centre announcement, pushes nine.
    out.commands[out.count++] = StatueCommand{.kind = kind, .argument = argument, .code = code, .point = point};
}

}  // namespace

StatueStep step_statue_events(StatueState& s, std::uint32_t event_word) {
    StatueStep out;
    out.flags = static_cast<std::uint8_t>(event_word >> 16);
    // A suppressed frame leaves the whole state alone: no counter advances and the stop bit of
    // this event word is not stored.
    if (out.flags & STATUE_SUPPRESS) return out;

    statue_push(out, 0);
    if (out.flags & STATUE_ANNOUNCE_CENTRE) {
        if (s.centre_flag) {
            const NativeVec4 k = statue_centre_arm(s);
            NativeVec4 centre{};
            for (std::size_t i = 0; i < 4; ++i) centre[i] = native_plus(s.position[i], k[i]);
            statue_push(out, 1, centre);
        }
        // The announce flag is consumed even when centre_flag is clear and no command went out.
        out.flags &= static_cast<std::uint8_t>(~(STATUE_ANNOUNCE_CENTRE | STATUE_SUPPRESS));
    }
    s.previous_position = s.position;

    switch (s.mode) {
    case STATUE_ACTIVE: {
        // Holds the count before the increment, so 0 marks the first active frame.
        const std::uint32_t c = s.count++;
        if (c == 0) {
            if (s.kind == STATUE_EVENT_KIND) {
                statue_push(out, 2, s.position, STATUE_SOUND_START_EVENT);
                statue_push(out, 4, s.position);
            } else {
                statue_push(out, 2, s.position, STATUE_SOUND_START);
                statue_push(out, 3, s.position);
                s.started = 1;
            }
            statue_push(out, 5);
            statue_push(out, 6);
            statue_push(out, 7, {}, 0, 1);
            s.mark = 0;
            s.stop_request = 0;
        } else {
            if (c == 99) {
                statue_push(out, 2, s.position, STATUE_SOUND_SETTLE);
                // Centre announcements cease from the next frame on, because this frame's was
                // handled above.
                s.centre_flag = 0;
            } else if (c >= 100 && (c & 1u)) {
                statue_push(out, 8);
            }
            // Tests the request stored by the previous frame. A stop bit arriving in frame N ends
            // the active mode in N + 1, and the end animation is pushed in N + 2.
            if (s.stop_request) {
                s.mode = STATUE_ENDING;
                s.count = 0;
            }
        }
        break;
    }
    case STATUE_ENDING:
        if (s.count++ == 0) statue_push(out, 7, {}, 0, 2);
        break;
    case STATUE_IDLE:
        ++s.count;
        if (out.flags & STATUE_START_REQUEST) {
            // The start request is consumed whether or not the event code matches; the active
            // mode's first frame is the next call.
            out.flags &= static_cast<std::uint8_t>(~(STATUE_SUPPRESS | STATUE_START_REQUEST));
            if ((event_word & 0xFFFFu) == STATUE_START_CODE) {
                s.mode = STATUE_ACTIVE;
                s.count = 0;
            }
        }
        break;
    default: break;
    }
    // Stored after the mode has run, which gives the one-frame delay and replaces the value
    // cleared on the first active frame.
    s.stop_request = (event_word & STATUE_STOP_BIT) ? 1 : 0;
    statue_push(out, 9);
    statue_push(out, 10);
    return out;
}

std::array<StatueRingPoint, 8> statue_ring_points(const StatueState& s, std::uint32_t random) {
    const NativeVec4 k = statue_centre_arm(s);
    const NativeVec3 centre{native_plus(s.position[0], k[0]), native_plus(s.position[1], k[1]),
                            native_plus(s.position[2], k[2])};
    // The random word read as signed spans -pi to pi: 0x40000000 gives a quarter turn.
    NativeFloat theta =
        native_narrow_toward_zero(static_cast<double>(static_cast<std::int32_t>(random)) * STATUE_PI_DOUBLE / 2147483648.0);
    std::array<StatueRingPoint, 8> out{};
    const NativeHostUnit unit;  // one switch for the eight turns and their sums
    std::array<NativeFloat, 8> thetas;
    for (NativeFloat& t : thetas) {
        t = theta;
        theta = unit.plus(theta, STATUE_EIGHTH_TURN);
        // Keeps the angle at or below pi while eight steps of 45 degrees go once round.
        if (native_less(STATUE_PI, theta)) theta = unit.minus(theta, STATUE_TWO_PI);
    }
    static constexpr std::array<std::uint32_t, 8> about_z{2, 2, 2, 2, 2, 2, 2, 2};
    std::array<NativeMat4, 8> turns;
    vu_rotation_matrices(unit, about_z, thetas, turns);
    for (std::size_t i = 0; i < out.size(); ++i) {
        StatueRingPoint& r = out[i];
        const NativeVec4 p = native_vec4_mul_mat4(unit, turns[i], STATUE_RING_ARM);
        r.point = {unit.plus(centre[0], p[0]), unit.plus(centre[1], p[1]), unit.plus(centre[2], p[2]), NATIVE_ONE};
        r.drift = native_vec4_mul_mat4(unit, turns[i], STATUE_DRIFT_ARM);
        // A turn about axis 2 leaves the arm's third component at 0, so this adds the constant
        // rise of 1.
        r.drift[2] = unit.plus(r.drift[2], NATIVE_ONE);
    }
    return out;
}

NativeSinCos record_heading_sin_cos(std::int16_t heading) { return angle16_sin_cos(heading); }

// The level has to be set first, as both quotients read it. With a = 10, b = 20 and k = 5 the
// level is 5, the rate 0.25 and the ratio 2.
void set_level_and_rates(PondLevels& record, NativeFloat a, std::int32_t b, std::int32_t k) {
    record.level = native_i32_to_f32(k);
    record.rate = native_div(record.level, native_i32_to_f32(b));
    record.ratio = native_div(a, record.level);
}

// Each id is looked up once, so a replacement that is itself a key is not followed further.
// Duplicates stay, and the result is as long as the input.
std::vector<std::uint32_t> remap_ids(std::span<const std::uint32_t> ids,
                                     const std::unordered_map<std::uint32_t, std::uint32_t>& table) {
    std::vector<std::uint32_t> out;
    out.reserve(ids.size());
    for (const std::uint32_t id : ids) {
        const auto entry = table.find(id);
        out.push_back(entry == table.end() ? id : entry->second);
    }
    return out;
}

}  // namespace ostwend::data
