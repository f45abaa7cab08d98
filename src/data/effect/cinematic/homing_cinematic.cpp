/*
 * Carries a group of projectiles through growing, a first hold or flight, a flight to the centre
 * and a strike, and emits what is shown and what happens on the way. step_homing_cinematic runs
 * homing_pass while projectiles are busy; for variants other than 3 a pass that finds none busy
 * hands over to homing_finale, while variant 3 finishes directly. Outputs are copied before a
 * projectile moves, and their clocks are filled in after the pass. HomingActions appends requests
 * as they arise, so the order of the calls is the order of the requests.
 */
#include "data/effect/cinematic/homing_cinematic.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/native/native_angle.hpp"

#include <array>
#include <optional>

namespace ostwend::data {

namespace {

constexpr std::uint8_t HOMING_REQUEST_TYPE = 15;
constexpr std::uint16_t HOMING_TAG_MARK = 0;
constexpr std::uint16_t HOMING_TAG_SOUND = 1;
constexpr std::uint16_t HOMING_TAG_STRIKE = 2;
constexpr std::uint16_t HOMING_TAG_SINGLE_STRIKE = 3;
constexpr std::uint16_t HOMING_TAG_FINALE = 4;
constexpr std::uint16_t HOMING_TAG_FLASH = 5;
constexpr std::uint16_t HOMING_TAG_SHAKE = 6;
constexpr std::int32_t HOMING_DOWN_ANGLE = 0xC000;
constexpr NativeFloat HOMING_FLIGHT_STEPS{0x41200000u};  // 10

// The step's actions, each made into its request at once; a screen action only within arc and reach.
struct HomingActions {
    std::vector<CinematicRequest>& out;
    const HomingRecord& record;
    const ViewFrame& view;

    // The reference points into the vector, so a caller must fill the request before adding
    // another. Tag and id go low byte first and complete word 2 at bytes 8 to 11, which is why
    // payloads start at word 3.
    CinematicRequest& action(std::uint16_t tag) {
        CinematicRequest& r = out.emplace_back();
        r.bytes[0] = HOMING_REQUEST_TYPE;
        r.bytes[1] = record.variant;
        set_request_word(r, 1, record.element);
        r.bytes[8] = static_cast<std::uint8_t>(tag);
        r.bytes[9] = static_cast<std::uint8_t>(tag >> 8);
        return r;
    }
    void with_id(CinematicRequest& r, std::uint16_t id) {
        r.bytes[10] = static_cast<std::uint8_t>(id);
        r.bytes[11] = static_cast<std::uint8_t>(id >> 8);
    }
    void point(std::uint16_t tag, const NativeVec4& p) { set_request_quad(action(tag), 3, p); }
    void sound(std::uint16_t id, std::optional<std::uint8_t> byte, const NativeVec4& p) {
        CinematicRequest& r = action(HOMING_TAG_SOUND);
        with_id(r, id);
        // A presence flag goes before the value so that no byte and a byte of 0 stay distinct: 52
        // gives 1, 52 and none gives 0, 0.
        r.bytes[12] = byte ? 1 : 0;
        r.bytes[13] = byte.value_or(0);
        set_request_quad(r, 4, p);
    }
    void strike(std::uint16_t id, const NativeVec4& p, NativeFloat a1, NativeFloat a2) {
        CinematicRequest& r = action(HOMING_TAG_STRIKE);
        with_id(r, id);
        set_request_quad(r, 3, p);
        set_request_word(r, 7, 0);
        set_request_word(r, 8, a1.bits);
        set_request_word(r, 9, a2.bits);
        set_request_word(r, 10, NATIVE_ONE.bits);
    }
    void downward(std::uint16_t tag, const NativeVec4& p, NativeFloat a) {
        CinematicRequest& r = action(tag);
        set_request_quad(r, 3, p);
        // In 16-bit angles a full turn is 65536, so 0xC000, which is 49152, is three quarters of a
        // turn.
        set_request_quad(r, 7, {angle16_to_radians(HOMING_DOWN_ANGLE), NATIVE_ZERO, a, NATIVE_ONE});
    }
    void shake(const NativeVec4& p) {
        if (!within_arc_and_reach(view, p)) return;
        CinematicRequest& r = action(HOMING_TAG_SHAKE);
        set_request_word(r, 3, 20);
        r.bytes[16] = 2;
        r.bytes[17] = 2;
        r.bytes[18] = 20;
        r.bytes[19] = 2;
        set_request_quad(r, 5, p);
    }
};

// Element 4 (the earth spells the server sends as homing groups) has no strike mark: its strike leaves none.
std::optional<std::uint16_t> homing_strike_effect(std::uint32_t element) {
    switch (element) {
        case 4: return std::nullopt;
        case 8:
        case 64: return 161;
        case 16: return 162;
        case 32: return 164;
        case 128: return 165;
        default: invariant_failure("internal error: entered unreachable code");
    }
}

// What the client is shown of a projectile, as it was when the step recorded it.
HomingOutput homing_report(const HomingProjectile& p, std::size_t index) {
    return HomingOutput{p.position, p.rotation, p.scale, p.ramp_value, static_cast<std::uint8_t>(index),
                        p.element_index, p.tag, 0, {}};
}

// One less, wrapping as the game's 32-bit counters do.
std::int32_t homing_less_one(std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) - 1u); }

// Counts a start delay down; true while the old delay was 2 or more (the projectile waits).
bool homing_waits(HomingProjectile& p) {
    // Delays 0 and 1 both start at once; a delay of 3 waits for the two calls that see 3 and 2 and
    // starts on the third.
    const std::int32_t old = p.delay;
    p.delay = homing_less_one(old);
    return old >= 2;
}

// A hold or a flight: the timer counts down while the flight runs; true once it has arrived or run out.
bool homing_flight_over(HomingProjectile& p) {
    // A timer of 15 allows sixteen moves, for the old values 15 down to 0; the call that sees −1
    // ends the flight without moving, since the || skips scatter_move_step.
    const std::int32_t old = p.timer;
    p.timer = homing_less_one(old);
    return old < 0 || scatter_move_step(p);
}

void homing_strike(HomingRecord& record, HomingProjectile& p, std::size_t index, const CinematicDraw& draw,
                   HomingActions& actions) {
    const NativeVec4& centre = record.centre;
    if (record.variant != 3) {
        const std::optional<std::uint16_t> effect = homing_strike_effect(record.element);
        // Both draws are made before the effect is looked at, so element 4 uses two random values
        // too although it sends no strike.
        const NativeFloat a1 = random_angle(cinematic_draw(draw));
        const NativeFloat a2 = random_angle(cinematic_draw(draw));
        if (effect) actions.strike(*effect, p.position, a1, a2);
        // Phase 3 has no case in homing_pass: the projectile stays where it struck, is still
        // reported and no longer counts as busy. In variant 3 it is marked done instead and drops
        // out of the reports.
        p.phase = 3;
    } else {
        actions.downward(HOMING_TAG_SINGLE_STRIKE, p.position, random_angle(cinematic_draw(draw)));
        if (index == 7 && record.element == 64) actions.point(HOMING_TAG_FLASH, centre);
        p.done = true;
    }
    if (record.element == 128) {
        actions.sound(170, 52, centre);
    } else if (record.element == 8) {
        if (record.variant != 3) {
            actions.sound(65, std::nullopt, centre);
        } else if (!record.end_sounds_played) {
            // One flag for the whole record keeps the later strikes of variant 3 from repeating
            // these three sounds.
            record.end_sounds_played = true;
            actions.sound(66, 48, centre);
            actions.sound(35, std::nullopt, centre);
            actions.sound(56, 72, centre);
        }
    } else {
        actions.point(HOMING_TAG_MARK, centre);
    }
    actions.shake(centre);
}

void homing_pass(HomingRecord& record, const CinematicDraw& draw, HomingActions& actions,
                 std::vector<CinematicOutput>& reported) {
    const bool single = record.variant == 3;
    bool idle = true;
    std::size_t index = 0;
    for (std::optional<HomingProjectile>& slot : record.projectiles) {
        if (!slot) continue;
        // The index counts filled slots, done ones included, so a projectile keeps its number, and
        // with it its clock, after others finish. homing_finale has to count the same way.
        const std::size_t i = index++;
        HomingProjectile& p = *slot;
        if (p.done) continue;
        if (single) {
            // In variant 3 a waiting projectile is left out of the outputs; the other variants
            // wait inside phase 0, after the report, so theirs show while waiting.
            if (homing_waits(p)) {
                idle = false;
                continue;
            }
            if (!record.launch_sound_played) {
                actions.sound(63, std::nullopt, record.centre);
                record.launch_sound_played = true;
            }
        }
        reported.emplace_back(homing_report(p, i));
        switch (p.phase) {
            case 0: {
                idle = false;
                if (!single) {
                    if (homing_waits(p)) break;
                    if (!record.launch_sound_played) {
                        actions.sound(63, std::nullopt, p.position);
                        record.launch_sound_played = true;
                    }
                }
                // Both steps run before either result is tested; joining the calls with && would
                // hold up the growth until the ramp was done.
                const bool faded = scatter_ramp_step(p);
                const bool grown = scatter_grow_step(p);
                if (!faded || !grown) break;
                if ((i == 0 || !single) && !record.approach_sound_played) {
                    record.approach_sound_played = true;
                    if (record.element == 128) actions.sound(187, 72, record.centre);
                    else actions.sound(64, std::nullopt, p.position);
                }
                p.phase = 1;
                break;
            }
            case 1:
                idle = false;
                if (!homing_flight_over(p)) break;
                p.phase = 2;
                // The target is the centre as it stands in this step, and the new flight first
                // moves on the next pass. The timer of 15 or 30 only bounds it; arriving ends it
                // sooner.
                scatter_retarget(p, record.centre, HOMING_FLIGHT_STEPS);
                scatter_double_speed(p);
                p.timer = single ? 30 : 15;
                break;
            case 2:
                idle = false;
                if (homing_flight_over(p)) homing_strike(record, p, i, draw, actions);
                break;
            default: break;
        }
    }
    // A projectile that strikes still counted as busy in this pass, so the end is noticed one pass
    // after the last strike. A record with no projectiles is idle at once.
    if (!idle) return;
    if (single) record.finished = true;
    else record.all_idle = true;
}

void homing_finale(HomingRecord& record, const CinematicDraw& draw, HomingActions& actions,
                   std::vector<CinematicOutput>& reported) {
    std::size_t index = 0;
    for (const std::optional<HomingProjectile>& slot : record.projectiles)
        if (slot) reported.emplace_back(homing_report(*slot, index++));
    // The old value is compared, so from 0 the first 30 calls only report the resting projectiles
    // and the 31st sends the finale.
    if (record.finale_counter++ != 30) return;
    const NativeVec4& centre = record.centre;
    actions.downward(HOMING_TAG_FINALE, centre, random_angle(cinematic_draw(draw)));
    if (record.element == 64) actions.point(HOMING_TAG_FLASH, centre);
    actions.sound(56, std::nullopt, centre);
    actions.sound(35, std::nullopt, centre);
    if (record.element == 8) actions.sound(66, 48, centre);
    actions.shake(centre);
    record.finished = true;
}

}  // namespace

void step_homing_cinematic(CinematicWorld& world, std::uint64_t owner, const CinematicDraw& draw,
                           const ViewFrame& view, ReturnAddressStore& store) {
    HomingRecord& record = cinematic_owner_entry(world.homing_owners, owner);
    const CoordinateSpace space{record.ring.mode == COORDINATE_PLAIN ? COORDINATE_PLAIN : COORDINATE_FIELD_RING,
                                record.ring.origin};
    for (std::optional<HomingProjectile>& p : record.projectiles)
        if (p) p->space = space;
    // Projectiles are shown as the pass recorded them, with their clocks advanced after the pass.
    const std::size_t first = world.outputs.size();
    if (!record.finished) {
        if (record.moved) record.centre = record.moved_position;
        HomingActions actions{world.step_requests, record, view};
        if (record.variant != 3 && record.all_idle) homing_finale(record, draw, actions, world.outputs);
        else homing_pass(record, draw, actions, world.outputs);
    }
    store_position(store, record.ring.mode == COORDINATE_PLAIN ? record.centre
                                                               : field_ring_delta(record.ring.origin, record.centre));
    // Everything from first on must be a HomingOutput, or std::get throws; nothing else may be
    // appended to the outputs in between.
    for (std::size_t k = first; k < world.outputs.size(); ++k) {
        HomingOutput& output = std::get<HomingOutput>(world.outputs[k]);
        HomingClock& clock = record.clocks[output.index];
        if (!clock.clip) continue;
        const bool finished = advance_animation_clock(clock.clock, clock.clip.get());
        output.has_animation = 1;
        output.clock = clock.clock;
        // Only states 1 and 4 start the clip again; the rest keep their ended clock for later
        // steps.
        if (finished && (output.state == 4 || output.state == 1)) clock.clock = {};
    }
}

std::string_view homing_asset_name(std::uint8_t kind, std::uint8_t index) {
    static constexpr std::array<std::string_view, 4> water{"CMP_x202a", "CMP_x202b", "CMP_x202c", "CMP_x202d"};
    // There is no CMP_x406d: the fourth model of kind 2 is the e.
    static constexpr std::array<std::string_view, 4> earth{"CMP_x406a", "CMP_x406b", "CMP_x406c", "CMP_x406e"};
    switch (kind) {
        case 0:
        case 2:
            // The index matters only to kinds 0 and 2, where a value above 3 stops the program;
            // the others ignore it.
            if (index >= 4) invariant_failure("homing asset index outside 0..3");
            return kind == 0 ? water[index] : earth[index];
        case 1: return "ANM_x300";
        case 3: return "ANM_x502";
        case 4: return "ANM_x603";
        default: invariant_failure("internal error: entered unreachable code");
    }
}

}  // namespace ostwend::data
