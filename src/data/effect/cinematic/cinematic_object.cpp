/*
 * Runs one entry of the cinematic pool for one step. The object is lifted out of its slot and its
 * kind picks a step function, which advances the object or the owner record it names and leaves
 * outputs and event requests in the world. The object then goes back, and the requests go to the
 * selector under the owner's id. The step lists used here live in the world as shared scratch
 * space and are emptied before use. A failed random draw takes back the outputs, store changes and
 * requests and drops the object instead.
 */
#include "data/effect/cinematic/cinematic_object.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/burst_cinematic.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_selector.hpp"
#include "data/effect/cinematic/delayed_owner_program.hpp"
#include "data/effect/cinematic/fading_object.hpp"
#include "data/effect/cinematic/homing_cinematic.hpp"
#include "data/effect/cinematic/falling_thunder.hpp"
#include "data/effect/cinematic/thunder_group.hpp"
#include "data/effect/cinematic/wood_burst.hpp"
#include "platform/logging.hpp"

namespace ostwend::data {

namespace {

constexpr NativeFloat OBJECT_HALF{0x3F000000u};
constexpr NativeFloat OBJECT_TWENTIETH{0x3D4CCCCDu};           // 0.05
constexpr std::uint32_t OBJECT_GROUND_FADE_ADDRESS = 0x545BD0;

constexpr std::uint8_t OBJECT_ACTION_PAIR = 0;
constexpr std::uint8_t OBJECT_ACTION_SECONDARY = 1;
constexpr std::uint8_t OBJECT_ACTION_SHAKE = 2;
constexpr std::uint8_t OBJECT_ACTION_RUMBLE = 3;

// Fills in what all ground requests share: the tier in byte 1, the code in word 1, the position in
// words 2 to 5 and the tag in byte 24. Callers finish with the returned reference before they add
// another request, as growing the list may move its elements.
CinematicRequest& object_ground_request(CinematicWorld& world, const GroundOwner& ground, std::uint8_t tag) {
    CinematicRequest& r = world.step_requests.emplace_back();
    r.bytes[0] = 0;
    r.bytes[1] = ground.schedule.tier;
    set_request_word(r, 1, ground.code);
    set_request_quad(r, 2, ground.schedule.position);
    r.bytes[24] = tag;
    return r;
}

void object_step_ground(CinematicStepContext& context, std::uint64_t owner) {
    CinematicWorld& world = context.world;
    GroundOwner& ground = cinematic_owner_entry(world.ground_owners, owner);
    // Kept from before the tick, because the shake below belongs to the step in which the count
    // leaves 40; a schedule that rests at 40 for several steps does not repeat it.
    const std::uint16_t c0 = ground.schedule.tick;
    const Kind0Source source = ground.source_mode == 0   ? Kind0Source::Final
                               : ground.source_mode == 1 ? Kind0Source::Moving
                                                         : Kind0Source::None;
    const Kind0Tick tick = kind0_tick(ground.schedule, source, ground.source);
    // Of the source modes 0 to 2, only 1 and 2 put the position into the store. It is read after
    // the tick, so it is the new position, and it is made relative to the ring origin unless the
    // view's space is plain.
    if (context.optional_view && (ground.source_mode == 2 || (ground.source_mode & 1) != 0)) {
        const ViewRecord& optional = *context.optional_view;
        store_position(context.store, optional.space.kind == COORDINATE_PLAIN
                                          ? ground.schedule.position
                                          : field_ring_delta(optional.space.origin, ground.schedule.position));
    }
    for (std::uint8_t i = 0; i < tick.count; ++i) {
        CinematicRequest& r = object_ground_request(world, ground, OBJECT_ACTION_PAIR);
        r.bytes[25] = tick.events[i].kind;
        r.bytes[26] = tick.events[i].value;
    }
    if (tick.secondary) object_ground_request(world, ground, OBJECT_ACTION_SECONDARY);
    if (c0 == 40 && ground.schedule.tick != 40 && within_arc_and_reach(context.view, ground.schedule.position)) {
        // Word 7 starts at byte 28, the first whole word after the tag and the two bytes a pair
        // request uses. The rumble's first word is 2 for tier 3 and 0 for any other tier; the rest
        // do not depend on the tier.
        set_request_word(object_ground_request(world, ground, OBJECT_ACTION_SHAKE), 7, 20);
        CinematicRequest& rumble = object_ground_request(world, ground, OBJECT_ACTION_RUMBLE);
        set_request_word(rumble, 7, ground.schedule.tier == 3 ? 2 : 0);
        set_request_word(rumble, 8, 2);
        set_request_word(rumble, 9, 20);
        set_request_word(rumble, 10, 2);
    }
}

void object_step_trigger(CinematicStepContext& context, std::uint64_t owner) {
    DelayedOwner& record = cinematic_owner_entry(context.world.delayed_owners, owner);
    const std::optional<ScaleAlphaFrame> frame = scale_alpha_step(record.trigger);
    // Without a frame the trigger leaves both store and outputs untouched, so this return has to
    // stay ahead of the store write.
    if (!frame) return;
    if (record.variant >= DELAYED_VARIANT_ELEMENTS.size())
        invariant_failure("internal error: entered unreachable code: delayed owner variant");
    record_address_word(context.store, 0);
    context.world.outputs.emplace_back(
        TriggerOutput{DELAYED_VARIANT_ELEMENTS[record.variant], frame->position, frame->scale, frame->alpha});
}

// The output mixes two moments: `a` after its growth of 0.5 and `b` before its drop of 0.05. The
// object finishes when `b` falls below 0, not at 0: from 0.05 a step leaves 0, and one more step
// shows that 0 and finishes.
void object_step_ground_fade(CinematicStepContext& context, GroundFadeObject& fade) {
    const NativeFloat b_before = fade.b;
    fade.a = native_plus(fade.a, OBJECT_HALF);
    fade.b = native_minus(fade.b, OBJECT_TWENTIETH);
    fade.finished = native_less(fade.b, NATIVE_ZERO);
    record_return_address(context.store, OBJECT_GROUND_FADE_ADDRESS);
    context.world.outputs.emplace_back(GroundFadeOutput{fade.code, fade.a, b_before, fade.first, fade.second});
}

CoordinateSpace object_space(const RingReference& ring) {
    return CoordinateSpace{ring.mode == COORDINATE_PLAIN ? COORDINATE_PLAIN : COORDINATE_FIELD_RING, ring.origin};
}

void object_push_piece_event(CinematicWorld& world, const PieceEvent& event) {
    CinematicRequest& r = world.step_requests.emplace_back();
    r.bytes[0] = 9;
    set_request_word(r, 1, event.kind);
    for (std::size_t q = 0; q < event.quads.size(); ++q) set_request_quad(r, 2 + 4 * q, event.quads[q]);
}

// Element 32 is a wood piece and finds its ring among the wood owners; other elements look among
// the burst owners, and step_burst_piece accepts only 4 and 128 of them. In both cases the output
// shows the piece as it was before the step.
void object_step_piece(CinematicStepContext& context, BurstPieceObject& object, const CinematicDraw& draw) {
    CinematicWorld& world = context.world;
    CinematicBurstPiece& piece = object.piece;
    if (piece.element != 32) {
        const BurstOwner& owner = cinematic_owner_entry(world.burst_owners, object.owner);
        const BurstRiseFrame frame = step_burst_piece(piece, owner.ring, draw, context.store);
        PieceOutput output{frame.position, frame.rotation, frame.scale, frame.fade, 0, object.clock, {}};
        if (piece.element == 128) {
            // The output was built with the old clock, so the clock is set again once it has
            // advanced. Earth and wood pieces leave has_animation at 0 and do not advance their
            // clock.
            advance_animation_clock(object.clock, &owner.animation);
            output.has_animation = 1;
            output.clock = object.clock;
            output.asset = DARK_PIECE_ANIMATION;
        } else {
            if (piece.variant >= EARTH_PIECE_MODELS.size())
                invariant_failure("internal error: entered unreachable code: burst piece variant");
            output.asset = EARTH_PIECE_MODELS[piece.variant];
        }
        world.outputs.emplace_back(output);
        if (frame.event) object_push_piece_event(world, *frame.event);
        return;
    }
    const RingReference ring = cinematic_owner_entry(world.wood_owners, object.owner).ring;
    const BurstRiseFrame frame = context.optional_view ? step_wood_piece(piece, ring, context.store)
                                                       : step_wood_piece_quiet(piece, ring);
    if (piece.variant >= WOOD_PIECE_MODELS.size())
        invariant_failure("internal error: entered unreachable code: burst piece variant");
    world.outputs.emplace_back(PieceOutput{frame.position, frame.rotation, frame.scale, frame.fade, 0, object.clock,
                                           WOOD_PIECE_MODELS[piece.variant]});
    if (frame.event) object_push_piece_event(world, *frame.event);
}

void object_step_burst(CinematicStepContext& context, std::uint64_t owner, const CinematicDraw& draw) {
    BurstOwner& record = cinematic_owner_entry(context.world.burst_owners, owner);
    // The list is kept in the world so its memory can be reused from step to step; without the
    // clear below, old items would be sent again as requests.
    std::vector<BurstItem>& items = context.world.step_burst_items;
    items.clear();
    // With an optional view the burst also writes its effects to the store and tests the shake
    // against that view; without one the context's own view is used and the store stays as it is.
    if (context.optional_view)
        step_burst_object(record.burst, record.moved_position, record.moved, record.ring, draw,
                          *context.optional_view, context.store, items);
    else
        step_burst_object_quiet(record.burst, record.moved_position, record.moved, record.ring, draw, context.view,
                                items);
    for (const BurstItem& item : items) context.world.step_requests.push_back(burst_item_request(item));
}

void object_step_wood(CinematicStepContext& context, std::uint64_t owner, const CinematicDraw& draw) {
    CinematicWorld& world = context.world;
    WoodOwner& record = cinematic_owner_entry(world.wood_owners, owner);
    WoodBurst& burst = record.burst;
    // Only a burst of four rings shows a core. It is put out before the burst steps, so it appears
    // as the last step left it. The clock advances between the two outputs, so the clip carries
    // the new time, at half the core's scale.
    if (burst.rings == 4) {
        const WoodCore& core = burst.core;
        constexpr NativeVec4 upright{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
        world.outputs.emplace_back(ModelOutput{core.growth.fade, core.position, upright, core.growth.scale, WOOD_CORE_MODEL});
        advance_animation_clock(record.clock, &record.animation);
        world.outputs.emplace_back(
            ClipOutput{core.growth.fade, record.clock, core.position, upright, native_vec4_half(core.growth.scale)});
    }
    std::vector<WoodItem>& items = world.step_wood_items;
    items.clear();
    if (context.optional_view)
        step_wood_burst(burst, record.moved_position, record.moved, record.ring, draw, *context.optional_view,
                        context.store, record.mode_flag ? 1 : 2, items);
    else
        step_wood_burst_quiet(burst, record.moved_position, record.moved, record.ring, draw, context.view, items);
    for (const WoodItem& item : items) world.step_requests.push_back(wood_item_request(item));
}

void object_step_bolt(CinematicStepContext& context, const ThunderBoltObject& object, const CinematicDraw& draw) {
    CinematicWorld& world = context.world;
    // A bolt needs two records: the ring comes from its delayed owner, and the state that advances
    // comes from the bolt's own entry.
    const RingReference ring = cinematic_owner_entry(world.delayed_owners, object.owner).ring;
    FallingThunder& bolt = cinematic_owner_entry(world.thunder_bolts, object.bolt).bolt;
    world.step_segments.clear();
    step_falling_thunder(bolt, ring, draw, context.store, world.step_segments);
    for (const ThunderSegment& segment : world.step_segments) world.outputs.emplace_back(segment);
}

// The centre takes words 1 to 4 here, so the tag sits at byte 20, four bytes earlier than in a
// ground request.
CinematicRequest& object_thunder_request(CinematicWorld& world, const FallingThunderGroup& group, std::uint8_t tag) {
    CinematicRequest& r = world.step_requests.emplace_back();
    r.bytes[0] = 11;
    r.bytes[1] = group.tier;
    set_request_quad(r, 1, group.centre);
    r.bytes[20] = tag;
    return r;
}

void object_step_thunder_group(CinematicStepContext& context, std::uint64_t owner, const CinematicDraw& draw) {
    CinematicWorld& world = context.world;
    ThunderOwner& record = cinematic_owner_entry(world.thunder_owners, owner);
    FallingThunderGroup& group = record.group;
    world.step_segments.clear();
    world.step_group_items.clear();
    step_falling_thunder_group(group, record.moved_position, record.moved, record.ring, draw, context.store,
                               world.step_segments, world.step_group_items);
    for (const ThunderSegment& segment : world.step_segments) world.outputs.emplace_back(segment);
    for (const ThunderGroupItem& item : world.step_group_items) {
        set_request_quad(object_thunder_request(world, group, item.tag), 6, item.point);
        if (item.tag != THUNDER_ITEM_MOVING || !within_arc_and_reach(context.view, group.centre)) continue;
        // A shake and a rumble while the owner moves in view; the word sits aligned after the tag.
        set_request_word(object_thunder_request(world, group, 3), 6, 20);
        CinematicRequest& rumble = object_thunder_request(world, group, 4);
        // The four rumble bytes follow the tag directly, at bytes 21 to 24, whereas an item's
        // point and the shake's 20 start at word 6, which is byte 24.
        for (std::size_t k = 0; k < 4; ++k) rumble.bytes[21 + k] = std::array<std::uint8_t, 4>{2, 2, 20, 2}[k];
    }
}

// Runs the kind's program; answers the owner the selector files the requests under.
std::uint64_t object_run_kind(CinematicStepContext& context, CinematicObject& object, const CinematicDraw& draw,
                              CinematicPool& pool) {
    // Each case reads the alternative of its own number, so the kind numbers and the order of the
    // alternatives must agree. The kinds that answer 0 add outputs but no requests, so they need
    // no owner to file under. Only kind 12 is handed the pool.
    switch (cinematic_kind(object)) {
        case 0: {
            const std::uint64_t owner = std::get<0>(object).owner;
            object_step_ground(context, owner);
            return owner;
        }
        case 1: {
            const std::uint64_t owner = std::get<1>(object).owner;
            step_water_burst(context.world, owner, draw, context.store);
            return owner;
        }
        case 3: {
            const std::uint64_t owner = std::get<3>(object).owner;
            object_step_burst(context, owner, draw);
            return owner;
        }
        case 4: {
            const std::uint64_t owner = std::get<4>(object).owner;
            object_step_wood(context, owner, draw);
            return owner;
        }
        case 5: {
            BurstPieceObject& piece = std::get<5>(object);
            object_step_piece(context, piece, draw);
            return piece.owner;
        }
        case 6: {
            const std::uint64_t owner = std::get<6>(object).owner;
            step_falling_object(context.world, owner, draw, context.store);
            return owner;
        }
        case 8: {
            const std::uint64_t owner = std::get<8>(object).owner;
            step_homing_cinematic(context.world, owner, draw, context.view, context.store);
            return owner;
        }
        case 2: object_step_bolt(context, std::get<2>(object), draw); return 0;
        case 7: {
            const std::uint64_t owner = std::get<7>(object).owner;
            object_step_thunder_group(context, owner, draw);
            return owner;
        }
        case 9: object_step_trigger(context, std::get<9>(object).owner); return 0;
        case 13: object_step_ground_fade(context, std::get<13>(object)); return 0;
        case 14:
            step_fading_object(std::get<14>(object), context.world.clip.get(), context.store, context.world.outputs);
            return 0;
        case 10: {
            DelayedOwner& record = cinematic_owner_entry(context.world.delayed_owners, std::get<10>(object).owner);
            step_cinematic_emitter(record.emitter, delayed_emitter_code(record.variant), draw, context.store,
                                   context.world);
            return 0;
        }
        case 12: {
            const std::uint64_t owner = std::get<12>(object).owner;
            step_delayed_owner(context, owner, draw, pool);
            return owner;
        }
        case 11: {
            FreeEmitterObject& free = std::get<11>(object);
            step_cinematic_emitter(free.emitter, free.code, draw, context.store, context.world);
            return 0;
        }
        // The programs of the other kinds come with their own modules; until then they rest.
        default: return *cinematic_object_owner(object);
    }
}

}  // namespace

BurstRiseFrame step_wood_piece(CinematicBurstPiece& piece, const RingReference& ring, ReturnAddressStore& store) {
    // The four payload words are taken as float bits, passed to the step as the rotation and
    // written back as bits, so the store carries the rotation from one call to the next. The quiet
    // version below works without it.
    std::optional<NativeVec4> rotation = NativeVec4{NativeFloat{store.payload[0]}, NativeFloat{store.payload[1]},
                                                    NativeFloat{store.payload[2]}, NativeFloat{store.payload[3]}};
    const BurstRiseFrame frame = burst_rise_step_with_rotation(piece, object_space(ring), rotation);
    for (std::size_t i = 0; i < 4; ++i) store.payload[i] = (*rotation)[i].bits;
    return frame;
}

BurstRiseFrame step_wood_piece_quiet(CinematicBurstPiece& piece, const RingReference& ring) {
    return burst_rise_step(piece, object_space(ring));
}

void run_cinematic_object(CinematicStepContext& context, std::uint32_t entry, CinematicPool& pool) {
    CinematicWorld& world = context.world;
    // Entries count from 1, so entry 1 names slot 0 and 0 names nothing; the slot must also hold
    // an object.
    if (entry == 0 || entry > CINEMATIC_SLOTS || !world.globals[entry - 1])
        invariant_failure("internal error: entered unreachable code: cinematic pool entry names no object");
    const std::size_t slot = entry - 1;
    // The object is held locally while its program runs, since the program may change the world it
    // came from. Its slot is empty until the object is put back at the end.
    CinematicObject object = std::move(*world.globals[slot]);
    world.globals[slot].reset();
    world.step_requests.clear();

    const std::uint8_t kind = cinematic_kind(object);
    const CinematicDraw draw{&context.random, cinematic_object_owner(object), kind != 3 && kind != 4};
    // Both marks have to be taken before the program runs, because a failed draw is rolled back to
    // them.
    const std::size_t outputs_before = world.outputs.size();
    const ReturnAddressStore store_before = context.store;
    const std::uint64_t selector_owner = object_run_kind(context, object, draw, pool);

    if (const std::optional<std::uint64_t> faulted = context.random.take_fault()) {
        // Server data: the object leaves unseen, no value is invented for it, and the frame goes on.
        world.outputs.erase(world.outputs.begin() + static_cast<std::ptrdiff_t>(outputs_before), world.outputs.end());
        context.store = store_before;
        world.step_requests.clear();
        drop_faulted_cinematic_object(world, object);
        // The slot stays empty on this path, so the pool entry has to be cleared with it; an entry
        // that names an empty slot would fail the check at the top when it is next run.
        pool[slot] = 0;
        platform::Logger("ostwend_data::cinematic_world")
            .warn("cinematic owner {}: the frame carried no unspent spawn value for it; its object is dropped",
                  *faulted);
        return;
    }
    // The object goes back before the selector is called, so the selector is given a world in
    // which this slot is filled again.
    world.globals[slot].emplace(std::move(object));
    select_cinematic_events(world, pool, selector_owner, world.step_requests);
}

}  // namespace ostwend::data
