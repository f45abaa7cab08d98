/*
 * Builds the records of delayed spells and enters them in the cinematic world. A constructor turns
 * away an owner id already in use, fills a record, encodes the spell's opening events as request
 * words and hands both to register_cinematic_owner. There the state is checked against the
 * variant, the record is stored, the requests run on the pool, and three objects that name the
 * record by owner id are inserted. Record, pool and live-object count must agree at the end, so
 * the order of those steps matters.
 */
#include "data/effect/cinematic/delayed_owners.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/cinematic_selector.hpp"
#include "platform/logging.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace ostwend::data {

namespace {

// Given as bit patterns so that the cut-off fractions stay exact: the nearest float to 1/3 would
// be 0x3EAAAAAB, one unit higher than the value used here.
constexpr NativeFloat OWNERS_RAISE{0x41200000u};        // 10.0
constexpr NativeFloat OWNERS_THIRD{0x3EAAAAAAu};        // 1/3, truncated
constexpr NativeFloat OWNERS_FIFTEENTH{0x3D888888u};    // 1/15, truncated
constexpr NativeFloat OWNERS_LARGEST{0x40A00000u};      // 5.0
constexpr NativeFloat OWNERS_PER_TIER{0x42A00000u};     // 80.0

// Fills request words 3 to 6; the wood and dark encoders share it so that both rumbles carry the
// same payload.
void owners_rumble(CinematicRequest& r) {
    constexpr std::array<std::uint32_t, 4> words{2, 2, 20, 2};
    for (std::size_t k = 0; k < words.size(); ++k) set_request_word(r, 3 + k, words[k]);
}

platform::Logger owners_log() { return platform::Logger("ostwend_data::cinematic_world"); }

// Why the programs could not run on the record's state, if they could not.
std::optional<std::string_view> owners_state_fault(const DelayedOwner& record) {
    // The variant number doubles as the index of the state's alternative: a record of variant 2
    // must hold alternative 2. The checks below pick the state by its type and rely on this.
    if (record.state.index() != record.variant) return "its state is not of its variant";
    if (const auto* dark = std::get_if<DelayedDark>(&record.state)) {
        if (record.clocks.size() < dark->orbs.size()) return "fewer orb clocks than orbs";
        // At tier 4 list_delayed_parts reads orbs 0 to 3 and stops with an invariant failure if
        // one is lacking, so such a record is refused here, where a log line is enough.
        if (dark->tier == 4 && dark->orbs.size() < 4) return "a tier-4 dark spell with fewer than four orbs";
        const bool broken_orb = std::ranges::any_of(dark->orbs, [&](const DarkOrb& orb) {
            return dark->tier == 4 && orb.variant == DARK_ORB_CIRCLING && orb.active && (!orb.start || !orb.end);
        });
        if (broken_orb) return "an active circling orb without its leg";
    }
    // step_delayed_points uses one clock per point, by index, and treats a short clock list as a
    // broken invariant. Spare clocks do no harm.
    if (const auto* points = std::get_if<DelayedPoints>(&record.state))
        if (record.clocks.size() < points->points.size()) return "fewer point clocks than points";
    if (const auto* water = std::get_if<DelayedWater>(&record.state))
        if (water->falling && water->falling->element != 8) return "a falling form of another element than water";
    return std::nullopt;
}

// True means refused. The tier is logged as a signed byte, so 255 appears as -1.
bool owners_refuse_tier(std::uint64_t owner, std::uint8_t tier) {
    if (tier == 3 || tier == 4) return false;
    owners_log().warn("delayed owner {}: tier {} is neither 3 nor 4; the spell is not registered", owner,
                      static_cast<int>(static_cast<std::int8_t>(tier)));
    return true;
}

// Raises the third component only; a height of 50.0 becomes 60.0 and the other components are
// kept.
NativeVec4 owners_raised(const NativeVec4& position) {
    NativeVec4 raised = position;
    raised[2] = native_plus(raised[2], OWNERS_RAISE);
    return raised;
}

// The count grows with the tier: 3 gives 240.0 and 4 gives 320.0. An empty emitter counts as a
// broken invariant, so callers have to check the tier before they come here.
CinematicEmitter owners_track(const NativeVec4& position, std::uint8_t tier) {
    const NativeFloat count = native_mul(native_i32_to_f32(tier), OWNERS_PER_TIER);
    std::optional<CinematicEmitter> emitter = new_cinematic_track(
        position, {NativeFloat{0x40400000u}, NATIVE_ONE, count, NATIVE_ZERO},
        {NativeFloat{0x41200000u}, NativeFloat{0x3F000000u}, NativeFloat{0x42C80000u}, NATIVE_ONE},
        {NativeFloat{0x42C80000u}, NativeFloat{0x41A00000u}, NativeFloat{0x43FA0000u}, NativeFloat{0x3F000000u}},
        {NativeFloat{0x41700000u}, NativeFloat{0x41F00000u}, NativeFloat{0x41700000u}, NATIVE_ONE}, 60);
    if (!emitter) invariant_failure("recovered tier");
    return std::move(*emitter);
}

// Encodes one request per item and keeps their order, so the selector receives the events in the
// order the spell listed them.
template <class Item, class Encode>
std::vector<CinematicRequest> owners_requests(std::span<const Item> items, Encode encode) {
    std::vector<CinematicRequest> requests;
    requests.reserve(items.size());
    for (const Item& item : items) requests.push_back(encode(item));
    return requests;
}

}  // namespace

// Leaves state, clocks and clip to the caller. The state has to be set before registration, which
// compares it with the variant.
DelayedOwner tier_delayed_owner(std::uint8_t variant, std::uint8_t tier, const DelayedAnchor& anchor,
                                const NativeVec4& position, bool silent) {
    DelayedOwner record;
    record.variant = variant;
    record.tier = tier;
    record.emitter = owners_track(position, tier);
    record.ring = anchor.ring;
    record.moved_position = anchor.moved_position;
    // Only the trigger's marker is raised; the emitter above was placed at the unraised position.
    init_delayed_trigger(record, owners_raised(position));
    record.silent = silent;
    return record;
}

std::optional<DelayedOwner> build_track_program(std::uint8_t tier, const DelayedAnchor& anchor,
                                                const NativeVec4& position, DelayedPoints payload) {
    // Unlike owners_refuse_tier this gives no log line; the empty result is the only sign. It must
    // come before tier_delayed_owner, whose emitter needs tier 3 or 4.
    if (tier != 3 && tier != 4) return std::nullopt;
    DelayedOwner record = tier_delayed_owner(5, tier, anchor, position, false);
    // Counts the points before the payload is moved into the state on the next line; afterwards
    // its size could no longer be relied on.
    record.clocks.assign(payload.points.size(), AnimationClock{});
    record.state = std::move(payload);
    return record;
}

std::vector<CinematicObject> make_flash_objects(std::span<const CinematicSpark> sparks) {
    std::vector<CinematicObject> objects;
    objects.reserve(sparks.size());
    for (const CinematicSpark& spark : sparks)
        objects.emplace_back(GroundFadeObject{.first = spark.point,
                                              .second = {NATIVE_ZERO, spark.first, spark.second, NATIVE_ONE},
                                              .code = spark.particle});
    return objects;
}

// Starts from a fresh block so that nothing of an earlier trigger remains. Size and alpha are
// equally far from their targets in units of their speeds: 5.0 over a third and 1.0 over a
// fifteenth are both about 15. The live-object count stays 0 until registration sets it.
void init_delayed_trigger(DelayedOwner& record, const NativeVec4& marker) {
    record.trigger = ScaleAlpha{};
    record.trigger.position = marker;
    record.trigger.scale = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    record.trigger.alpha = NATIVE_ZERO;
    record.trigger.scale_speed = OWNERS_THIRD;
    record.trigger.scale_target = OWNERS_LARGEST;
    record.trigger.alpha_speed = OWNERS_FIFTEENTH;
    record.trigger.alpha_target = NATIVE_ONE;
    record.timer = DelayTimer{0, 0, 0, 1};
    record.live_objects = 0;
}

// Takes the record by value, so a refused one simply ends here and the world is unchanged. Both
// refusals come before the first change to the map or the pool.
bool register_cinematic_owner(CinematicWorld& world, std::uint64_t owner, DelayedOwner record,
                              std::span<const CinematicRequest> requests) {
    if (cinematic_owner_registered(world, owner)) return false;
    if (const std::optional<std::string_view> fault = owners_state_fault(record)) {
        owners_log().warn("delayed owner {} (variant {}): {}; the spell is not registered", owner,
                          static_cast<int>(record.variant), *fault);
        return false;
    }
    // Read now because the record is moved into the map on the next line.
    const bool silent = record.silent;
    // The record has to be in the map before the selector and the objects, which are given only
    // the owner id.
    world.delayed_owners.insert_or_assign(owner, std::move(record));
    // The pool is worked on outside the world, which holds an empty one meanwhile. Every path from
    // here must reach the line that puts it back, or its objects are lost.
    CinematicPool pool = std::exchange(world.pool, CinematicPool{});
    select_cinematic_events(world, pool, owner, requests);
    const int placed = static_cast<int>(insert_cinematic_object(world.globals, pool, OwnedCinematicObject<9>{owner})) +
                       static_cast<int>(insert_cinematic_object(world.globals, pool, OwnedCinematicObject<10>{owner}));
    const bool program = insert_cinematic_object(world.globals, pool, OwnedCinematicObject<12>{owner});
    // Looked up only after the selector has had the whole world in hand; at() throws if the record
    // is no longer there.
    DelayedOwner& stored = world.delayed_owners.at(owner);
    // The silent wish counts only if the program object found no slot; with the program in the
    // pool the record is not kept once empty.
    stored.keep_when_empty = program ? false : silent;
    world.pool = pool;
    const int count = placed + (program ? 1 : 0);
    // With trigger and emitter placed but no program, the count is 2. With nothing placed, a
    // silent record stays with count 0 and any other is erased, yet the result is still true.
    if (count > 0 || stored.keep_when_empty) stored.live_objects = static_cast<std::uint64_t>(count);
    else world.delayed_owners.erase(owner);
    return true;
}

bool register_delayed_owner_0(CinematicWorld& world, std::uint64_t owner, DelayedThunder state,
                              std::span<const ThunderEvent> items, const DelayedAnchor& anchor, bool silent) {
    // The id is tested first, so a known owner causes no tier warning. Both tests precede
    // tier_delayed_owner because building the emitter with another tier is an invariant failure.
    if (cinematic_owner_registered(world, owner) || owners_refuse_tier(owner, state.tier)) return false;
    DelayedOwner record = tier_delayed_owner(0, state.tier, anchor, anchor.moved_position, silent);
    record.state = std::move(state);
    const auto requests =
        owners_requests(items, [](const ThunderEvent& e) { return delayed_word_request(3, e); });
    return register_cinematic_owner(world, owner, std::move(record), requests);
}

// Follows the same path as variant 0, but also hands over the clip, whose ownership is shared, and
// encodes its items with delayed_wood_request.
bool register_delayed_owner_1(CinematicWorld& world, std::uint64_t owner, DelayedWood state,
                              std::span<const DelayedWoodItem> items, const DelayedAnchor& anchor,
                              std::shared_ptr<const CinematicClip> animation, bool silent) {
    if (cinematic_owner_registered(world, owner) || owners_refuse_tier(owner, state.tier)) return false;
    DelayedOwner record = tier_delayed_owner(1, state.tier, anchor, anchor.moved_position, silent);
    record.state = std::move(state);
    record.clip = std::move(animation);
    return register_cinematic_owner(world, owner, std::move(record), owners_requests(items, delayed_wood_request));
}

bool register_delayed_owner_2(CinematicWorld& world, std::uint64_t owner, DelayedDarkInput input,
                              std::span<const DelayedEvent> items, const DelayedAnchor& anchor,
                              std::shared_ptr<const CinematicClip> clip, bool silent) {
    if (cinematic_owner_registered(world, owner) || owners_refuse_tier(owner, input.dark.tier)) return false;
    // Marker and emitter stand on the input's own position; the anchor supplies only the ring and
    // the moved position. The tier is read before the state is moved out of the input.
    DelayedOwner record = tier_delayed_owner(2, input.dark.tier, anchor, input.position, silent);
    record.state = std::move(input.dark);
    // The caller chooses the number; fewer clocks than orbs makes the registration fail.
    record.clocks.assign(input.clocks, AnimationClock{});
    record.clip = std::move(clip);
    return register_cinematic_owner(world, owner, std::move(record), owners_requests(items, delayed_dark_request));
}

// Has no tier check, since it builds no emitter track: emitter, trigger and timer are taken as
// given. Too few clocks for the points are still refused at registration.
bool register_delayed_owner_5(CinematicWorld& world, std::uint64_t owner, DelayedPointsInput input,
                              std::span<const PointEvent> items, const DelayedAnchor& anchor, bool silent) {
    if (cinematic_owner_registered(world, owner)) return false;
    DelayedOwner record;
    record.variant = 5;
    record.state = std::move(input.points);
    record.clocks.assign(input.clocks, AnimationClock{});
    record.emitter = std::move(input.emitter);
    record.ring = anchor.ring;
    record.moved_position = anchor.moved_position;
    record.trigger = input.trigger;
    record.timer = input.timer;
    record.silent = silent;
    const auto requests = owners_requests(items, [](const PointEvent& e) { return delayed_word_request(14, e); });
    return register_cinematic_owner(world, owner, std::move(record), requests);
}

void list_delayed_parts(const CinematicWorld& world, std::vector<DelayedPart>& parts) {
    for (const auto& [owner, record] : world.delayed_owners) {
        const auto* dark = std::get_if<DelayedDark>(&record.state);
        if (record.variant != 2 || dark == nullptr) continue;
        for (std::uint64_t p = 0; p < 2; ++p) parts.push_back(DelayedPart{3, owner, p, dark->centre});
        if (dark->tier != 4) continue;
        // Registration already refuses such a record, so this is reached only if the orbs shrank
        // later. Below, part p shows orb p - 2: part 2 is orb 0 and part 5 is orb 3.
        if (dark->orbs.size() < 4) invariant_failure("internal error: entered unreachable code: dark spell parts");
        for (std::uint64_t p = 2; p < 6; ++p) parts.push_back(DelayedPart{3, owner, p, dark->orbs[p - 2].position});
    }
}

// Byte 0 holds the request type and byte 8 the item's tag; what follows depends on the tag, so a
// reader must look at the tag first.
CinematicRequest delayed_wood_request(const DelayedWoodItem& item) {
    CinematicRequest r;
    r.bytes[0] = 4;
    r.bytes[8] = item.tag;
    switch (item.tag) {
        case WOOD_TAG_MOVED:
        case WOOD_TAG_CENTRE: set_request_quad(r, 3, item.position); break;
        case WOOD_TAG_SCORCH:
            set_request_word(r, 3, item.word);
            // The payload is packed without gaps: one word at 3, the position in words 4 to 7, the
            // rotation from word 8.
            set_request_quad(r, 4, item.position);
            set_request_quad(r, 8, item.rotation);
            break;
        case WOOD_TAG_MARK:
            set_request_word(r, 3, item.word);
            set_request_quad(r, 4, item.position);
            break;
        case WOOD_TAG_SHAKE: set_request_word(r, 3, item.word); break;
        case WOOD_TAG_RUMBLE:
            owners_rumble(r);
            break;
        case WOOD_TAG_STAGE: r.bytes[9] = item.stage; break;
        default: break;  // the model items become outputs
    }
    return r;
}

// Laid out like the wood requests, with type 5 and the event kind in byte 8.
CinematicRequest delayed_dark_request(const DelayedEvent& event) {
    CinematicRequest r;
    r.bytes[0] = 5;
    r.bytes[8] = event.kind;
    switch (event.kind) {
        case DARK_EVENT_SOUND:
            set_request_word(r, 3, event.word);
            set_request_quad(r, 4, event.point);
            // A flag word goes ahead of the value so that an absent parameter (0, 0) differs from
            // a parameter of zero (1, 0).
            set_request_word(r, 8, event.parameter ? 1 : 0);
            set_request_word(r, 9, event.parameter.value_or(0));
            break;
        case DARK_EVENT_ARRIVAL:
            set_request_word(r, 3, event.word);
            set_request_quad(r, 4, event.point);
            set_request_quad(r, 8, event.rotation);
            break;
        case DARK_EVENT_SHAKE: set_request_word(r, 3, 20); break;
        case DARK_EVENT_RUMBLE:
            owners_rumble(r);
            break;
        case DARK_EVENT_PART:
            r.bytes[9] = event.sub;
            set_request_u64(r, 16, event.index);
            break;
        case DARK_EVENT_ORB:
            r.bytes[9] = event.sub;
            set_request_u64(r, 16, event.index);
            // The three quads follow one another, four words apart, after the orb's index.
            set_request_quad(r, 6, event.point);
            set_request_quad(r, 10, event.rotation);
            set_request_quad(r, 14, event.scale);
            break;
        // The remaining kinds carry nothing but their point.
        default: set_request_quad(r, 3, event.point); break;
    }
    return r;
}

}  // namespace ostwend::data
