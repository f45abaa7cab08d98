/*
 * Turns the requests of one owner's step into client events and, for some of them, new pool
 * objects. Each request first passes selector_dropped, which looks up the owner's flags in the
 * world; selector_act then picks by type and sub-field what to spawn, and the request is appended
 * to the world's event list. SelectorSink carries the world and pool that the spawning helpers
 * share.
 */
#include "data/effect/cinematic/cinematic_selector.hpp"

#include "data/core/invariant.hpp"

namespace ostwend::data {

namespace {

constexpr NativeFloat SELECTOR_ONE{0x3F800000u};
// Serves three roles below: the second quad of objects that need none of their own, the step of a
// held growth, and the start of a growth from zero scale.
constexpr NativeVec4 SELECTOR_UNIT_W{NativeFloat{0}, NativeFloat{0}, NativeFloat{0}, SELECTOR_ONE};
// Steps of a fifteenth and a thirtieth of four and two, truncated rather than rounded.
constexpr NativeFloat SELECTOR_STEP_WIDE{0x3E888888u};    // 0.26666665
constexpr NativeFloat SELECTOR_STEP_NARROW{0x3E088888u};  // 0.13333333

// The ground triangle round a mark: (300, 0), (−150, ±259.80759), (0, 0).
constexpr std::array<std::array<NativeFloat, 2>, 4> SELECTOR_TRIANGLE{{{NativeFloat{0x43960000u}, NativeFloat{0}},
                                                                       {NativeFloat{0xC3160000u}, NativeFloat{0x4381E75Fu}},
                                                                       {NativeFloat{0xC3160000u}, NativeFloat{0xC381E75Fu}},
                                                                       {NativeFloat{0}, NativeFloat{0}}}};

LimitMove selector_growth(NativeVec4 value, NativeVec4 step, NativeFloat limit, bool active) {
    return LimitMove{value, step, limit, static_cast<std::uint8_t>(active ? 1 : 0)};
}

// Growth starts at 1 on x, y and z, and the zero w step keeps w at 1. Both callers' pairs span
// about fifteen steps: 1 to 5 by 0.26666665, and 1 to 3 by 0.13333333.
LimitMove selector_growth_spread(NativeFloat step, NativeFloat limit) {
    return selector_growth({SELECTOR_ONE, SELECTOR_ONE, SELECTOR_ONE, SELECTOR_ONE},
                           {step, step, step, NativeFloat{0}}, limit, true);
}

// Value and limit are both 2 and the active byte is 0, so the scale is given outright instead of
// being grown to.
LimitMove selector_growth_fixed_two() {
    constexpr NativeFloat two{0x40000000u};
    return selector_growth({two, two, two, SELECTOR_ONE}, SELECTOR_UNIT_W, two, false);
}

struct SelectorSink {
    CinematicWorld& world;
    CinematicPool& pool;

    void ground_fade(const NativeVec4& a, const NativeVec4& b, std::uint32_t code) {
        insert_cinematic_object(world.globals, pool, GroundFadeObject{a, b, code, SELECTOR_ONE, SELECTOR_ONE, false});
    }
    void animated(const NativeVec4& a, const NativeVec4& b, std::uint32_t code, std::uint8_t fade_mode,
                  const LimitMove& growth) {
        AnimatedObject object;
        object.first = a;
        object.second = b;
        object.fade_mode = fade_mode;
        object.code = code;
        object.growing = growth;
        insert_cinematic_object(world.globals, pool, object);
    }
    void animated(const NativeVec4& a, std::uint32_t code, const LimitMove& growth) {
        animated(a, SELECTOR_UNIT_W, code, ANIMATED_FADE_FIXED, growth);
    }
    // Shape G: A = Q(w3..w6), B = Q(w7..w10), code w2.
    void shape_g(const CinematicRequest& r) { ground_fade(request_quad(r, 3), request_quad(r, 7), request_word(r, 2)); }
    // Shape H: A = Q(w4..w7), B = Q(w8..w11), the code chosen by w3, the growth held at w2.
    void shape_h(const CinematicRequest& r) {
        // Only the words 1, 2 and 5 have a code here; a request with another value in word 3 stops
        // at the invariant failure before an object is made.
        std::uint32_t code = 0;
        switch (request_word(r, 3)) {
            case 1: code = 8; break;
            case 2: code = 64; break;
            case 5: code = 4; break;
            default: invariant_failure("internal error: entered unreachable code: recovered delayed selector");
        }
        // The bits of word 2 are taken as a float, not converted: 0x40000000 gives a scale of 2 on
        // x, y and z.
        const NativeFloat s{request_word(r, 2)};
        animated(request_quad(r, 4), request_quad(r, 8), code, ANIMATED_FADE_FIXED,
                 selector_growth({s, s, s, SELECTOR_ONE}, SELECTOR_UNIT_W, s, false));
    }
    void burst_piece(std::uint64_t owner, const CinematicRequest& r) {
        BurstPieceObject object{owner, {}, read_burst_piece(r)};
        // A piece that found no slot must not be counted, so this return comes before the owner's
        // live_objects goes up.
        if (!insert_cinematic_object(world.globals, pool, object)) return;
        // The wood map is asked first, so an owner present in both maps has the piece counted in
        // its wood record only. The owner needs a record in one of them.
        if (const auto wood = world.wood_owners.find(owner); wood != world.wood_owners.end()) {
            ++wood->second.live_objects;
        } else if (const auto burst = world.burst_owners.find(owner); burst != world.burst_owners.end()) {
            ++burst->second.live_objects;
        } else {
            cinematic_missing_entry();
        }
    }
};

// An owner without a record in the map counts as having the flag clear, so its request is kept.
template <class Map>
bool selector_flag_set(const Map& map, std::uint64_t owner, auto flag) {
    const auto it = map.find(owner);
    return it != map.end() && flag(it->second);
}

// Pairs a request type and one sub-field value with a flag of the matching owner map. None of the
// values tested here is one for which selector_act spawns an object, so a drop costs only the
// event. Keep the two switches in step when adding a case to either.
bool selector_dropped(const CinematicWorld& world, std::uint64_t owner, const CinematicRequest& r) {
    const auto silent = [](const DelayedOwner& o) { return o.silent; };
    const auto closing = [](const auto& o) { return o.owner_flag; };
    const std::uint32_t w1 = request_word(r, 1);
    switch (request_type(r)) {
        case 1:
            // The OR is zero only when both bytes are zero; bytes 0 and 1 give 1, and the request
            // is kept.
            return (r.bytes[4] | r.bytes[5]) == 0 &&
                   selector_flag_set(world.water_owners, owner, [](const WaterOwner& o) { return o.alternate_codes; });
        case 3: return w1 == 6 && selector_flag_set(world.delayed_owners, owner, silent);
        case 4:
        case 5: return r.bytes[8] == 0 && selector_flag_set(world.delayed_owners, owner, silent);
        case 6: return r.bytes[131] == 3 && selector_flag_set(world.burst_owners, owner, closing);
        case 7:
            return r.bytes[131] == 3 &&
                   selector_flag_set(world.wood_owners, owner, [](const WoodOwner& o) { return o.mode_flag; });
        case 10: return request_word(r, 2) == 2 && selector_flag_set(world.falling_owners, owner, closing);
        case 11: return r.bytes[20] == 1 && selector_flag_set(world.thunder_owners, owner, closing);
        case 12:
        case 13: return w1 == 5 && selector_flag_set(world.delayed_owners, owner, silent);
        case 14: return w1 == 4 && selector_flag_set(world.delayed_owners, owner, silent);
        default: return false;
    }
}

// Spawns what a request calls for. A type or sub-field value that matches no case adds no object,
// yet the caller still records the event.
void selector_act(SelectorSink& sink, std::uint64_t owner, const CinematicRequest& r) {
    const std::uint32_t w1 = request_word(r, 1);
    switch (request_type(r)) {
        case 0:
            if (r.bytes[24] == 0 && r.bytes[25] == 2) {
                // The triangle table has four entries, index 3 being the mark itself, so the byte
                // is checked before it is used as an index.
                if (r.bytes[26] > 3)
                    invariant_failure("internal error: entered unreachable code: ground triangle index");
                const auto& offset = SELECTOR_TRIANGLE[r.bytes[26]];
                const NativeVec4 p = request_quad(r, 2);
                // Index 1 with a mark at x 1000, y 500 puts the fade at 850, 759.80759. Adding 1
                // to the fourth component turns a w of 0 into 1.
                sink.ground_fade({native_plus(p[0], offset[0]), native_plus(p[1], offset[1]),
                                  native_plus(p[2], NativeFloat{0}), native_plus(p[3], SELECTOR_ONE)},
                                 SELECTOR_UNIT_W, 195);
            }
            break;
        case 2:
            // Only the lowest bit of word 1 decides: 3 makes a fade, 2 does not.
            if ((w1 & 1) != 0) {
                const NativeVec4 b = request_quad(r, 2);
                // The quad at word 6 goes first and the one at word 2 second, its w replaced by 1
                // whatever the request held.
                sink.ground_fade(request_quad(r, 6), {b[0], b[1], b[2], SELECTOR_ONE}, request_word(r, 5));
            }
            break;
        case 3:
            if (w1 == 0) sink.shape_g(r);
            else if (w1 == 1) sink.shape_h(r);
            else if (w1 == 2) {
                // This case makes two objects at the same quad: a ground fade and an animated
                // object growing from 1 to 5.
                sink.ground_fade(request_quad(r, 2), SELECTOR_UNIT_W, 200);
                sink.animated(request_quad(r, 2), 64, selector_growth_spread(SELECTOR_STEP_WIDE, NativeFloat{0x40A00000u}));
            }
            break;
        case 4:
        case 5:
            // Types 4 and 5 share the fade for byte 8 equal to 2, but the growing object for 3
            // belongs to type 5 alone; a type 4 request with 3 leaves just its event.
            if (r.bytes[8] == 2) sink.ground_fade(request_quad(r, 4), request_quad(r, 8), request_word(r, 3));
            else if (request_type(r) == 5 && r.bytes[8] == 3)
                sink.animated(request_quad(r, 3), 128,
                              selector_growth_spread(SELECTOR_STEP_NARROW, NativeFloat{0x40400000u}));
            break;
        case 6:
        case 7:
            // Values 0 and 1 of byte 131 give birth to a piece; 3 is the value selector_dropped
            // tests against the owner's flag.
            if (r.bytes[131] == 0 || r.bytes[131] == 1) sink.burst_piece(owner, r);
            break;
        case 9:
            if (w1 == 0) sink.ground_fade(request_quad(r, 10), request_quad(r, 14), 202);
            break;
        case 10:
            // Word 2 chooses the case here, since word 1 is already taken as the object's code.
            if (request_word(r, 2) == 1) sink.animated(request_quad(r, 3), w1, selector_growth_fixed_two());
            break;
        case 11:
            if (r.bytes[20] == 0) {
                // Byte 1 equal to 4 grows the object from zero scale to 4, about fifteen steps of
                // 0.26666665, in the fading mode; other values show it at a fixed scale of 2.
                if (r.bytes[1] == 4)
                    sink.animated(request_quad(r, 6), SELECTOR_UNIT_W, 64, ANIMATED_FADE_FADING,
                                  selector_growth(SELECTOR_UNIT_W,
                                                  {SELECTOR_STEP_WIDE, SELECTOR_STEP_WIDE, SELECTOR_STEP_WIDE, NativeFloat{0}},
                                                  NativeFloat{0x40800000u}, true));
                else
                    sink.animated(request_quad(r, 6), 64, selector_growth_fixed_two());
            }
            break;
        case 12:
        case 13:
            if (w1 == 0) sink.shape_g(r);
            else if (w1 == 1) sink.shape_h(r);
            break;
        case 14:
            // Unlike types 12 and 13, word 1 equal to 1 spawns nothing for this type.
            if (w1 == 0) sink.shape_g(r);
            break;
        case 15: {
            // The selector is sixteen bits, low byte first, so byte 9 must be zero for a match:
            // bytes 2 and 1 give 258, which fits neither case.
            const auto selector = static_cast<std::uint16_t>(r.bytes[8] | (r.bytes[9] << 8));
            // The code sits in the upper half of word 2: 0x00C80002 gives 200.
            if (selector == 2) sink.ground_fade(request_quad(r, 3), request_quad(r, 7), request_word(r, 2) >> 16);
            else if (selector == 4)
                sink.animated(request_quad(r, 3), w1, selector_growth_spread(SELECTOR_STEP_WIDE, NativeFloat{0x40A00000u}));
            break;
        }
        default: break;
    }
}

}  // namespace

void select_cinematic_events(CinematicWorld& world, CinematicPool& pool, std::uint64_t owner,
                             std::span<const CinematicRequest> requests) {
    SelectorSink sink{world, pool};
    for (const CinematicRequest& request : requests) {
        // Type 255 ends the list, and entries after it are not looked at.
        if (request_type(request) == 255) break;
        // The drop test has to come before selector_act and the append, so that a silenced request
        // leaves neither object nor event.
        if (selector_dropped(world, owner, request)) continue;
        selector_act(sink, owner, request);
        // Events keep the order of the requests, and one is recorded even when its object found no
        // slot.
        world.events.push_back(CinematicEvent{owner, request});
    }
}

}  // namespace ostwend::data
