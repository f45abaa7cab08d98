/*
 * Steps one delayed owner and turns what its spell reports into the world's outputs and requests.
 * The record is taken out of the map, the delay timer decides whether the spell runs in this step,
 * the variant picks a program, and the record goes back. The programs share a pattern: empty a
 * scratch list kept in the world, step the spell into it, then translate each entry. The lists are
 * reused, so their contents hold until the same program runs again.
 */
#include "data/effect/cinematic/delayed_owner_program.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/delayed_owners.hpp"
#include <string_view>

namespace ostwend::data {

namespace {

// The asset for model index 0 of a wood spell; the petals' own assets follow from index 1.
constexpr std::string_view PROGRAM_CORE_MODEL = "CMP_x401b_1";

DelayTimerTarget program_delay_target(DelayedOwner& record) {
    return DelayTimerTarget{record.trigger.alpha, record.trigger.alpha_speed, record.trigger.alpha_target.bits,
                            record.trigger.alpha_count, record.trigger.ended};
}

bool program_finished(const DelayedState& state) {
    // Compiles only while every alternative of DelayedState has a finished member.
    return std::visit([](const auto& s) { return s.finished; }, state);
}

// Where the view test of the near flag looks.
NativeVec4 program_near_point(const DelayedOwner& record) {
    // An owner that has moved is tested at its moved position, whatever point its spell holds.
    const auto own = [&](const NativeVec4& point) { return record.moved ? record.moved_position : point; };
    switch (record.state.index()) {
        case 1: return own(std::get<DelayedWood>(record.state).centre);
        case 2: return own(std::get<DelayedDark>(record.state).sound_position);
        case 3: return own(std::get<DelayedShots>(record.state).sound_position);
        // Points use their own position and ignore the move. Variants 0 and 4 must not come here,
        // since std::get would throw on their state.
        default: return std::get<DelayedPoints>(record.state).near_position;
    }
}

void program_thunder(CinematicStepContext& context, CinematicPool& pool, std::uint64_t owner, DelayedOwner& record,
                     DelayedThunder& thunder, const CinematicDraw& draw) {
    CinematicWorld& world = context.world;
    world.step_thunder_events.clear();
    // The batch gets the first try. When it declines, the spell is stepped directly and may insert
    // objects, which are counted on the record. Both ways fill the same event list, so the
    // requests below are made alike.
    const bool batched = world.thunder_batch.step(world, thunder, record.moved_position, record.ring, record.moved,
                                                  context.view, draw, world.step_thunder_events);
    if (!batched) {
        world.step_segments.clear();
        ThunderSpawn spawn{world, pool, owner, 0};
        step_delayed_thunder(thunder, record.moved_position, record.ring, record.moved, context.view, draw, spawn,
                             context.store, world.step_thunder_events, world.step_segments);
        record.live_objects += spawn.inserted;
        for (const ThunderSegment& segment : world.step_segments) world.outputs.emplace_back(segment);
    }
    for (const ThunderEvent& event : world.step_thunder_events)
        world.step_requests.push_back(delayed_word_request(3, event));
}

void program_wood(CinematicWorld& world, DelayedOwner& record, DelayedWood& wood, bool near, const CinematicDraw& draw,
                  ReturnAddressStore& store) {
    std::vector<DelayedWoodItem>& items = world.step_delayed_wood_items;
    items.clear();
    step_delayed_wood(wood, record.moved_position, record.moved, near, record.ring, draw, store, items);
    for (const DelayedWoodItem& item : items) {
        // Wraps the item's word as the bits of a float; the number is not converted.
        const NativeFloat word{item.word};
        if (item.tag == WOOD_TAG_CLIP) {
            // Clip items share the record's single clock, so two of them in one step would advance
            // it twice.
            advance_animation_clock(record.clock, record.clip.get());
            world.outputs.emplace_back(ClipOutput{word, record.clock, item.position, item.rotation, item.scale});
        } else if (item.tag == WOOD_TAG_MODEL) {
            // An index equal to the petal count is valid because 0 is the core: with five petals,
            // 0 to 5 are allowed and 5 reads petals[4].
            if (item.model > wood.petals.size())
                invariant_failure("internal error: entered unreachable code: delayed wood model index");
            const std::string_view asset = item.model == 0 ? PROGRAM_CORE_MODEL : wood.petals[item.model - 1].asset;
            world.outputs.emplace_back(ModelOutput{word, item.position, item.rotation, item.scale, asset});
        } else {
            world.step_requests.push_back(delayed_wood_request(item));
        }
    }
}

void program_dark(CinematicWorld& world, DelayedOwner& record, DelayedDark& dark, bool near, const CinematicDraw& draw,
                  ReturnAddressStore& store) {
    std::vector<DelayedEvent>& events = world.step_dark_events;
    events.clear();
    step_delayed_dark(dark, record.moved_position, record.ring, record.moved, near, draw, record.clocks,
                      record.clip.get(), store, events);
    // Each event becomes a request, in order; an orb frame or a centre adds an output as well.
    for (const DelayedEvent& event : events) {
        if (event.kind == DARK_EVENT_ORB) {
            if (event.index >= record.clocks.size())
                invariant_failure("internal error: entered unreachable code: dark orb clock index");
            AnimationClock& clock = record.clocks[event.index];
            world.outputs.emplace_back(OrbOutput{clock, event.point, event.rotation, event.scale});
            // A nonzero sub means the clip ended in this step. The output is built first, then the
            // clock starts afresh for the next step.
            if (event.sub != 0) clock = AnimationClock{};
        } else if (event.kind == DARK_EVENT_CENTRE) {
            world.outputs.emplace_back(CentreOutput{event.point});
        }
        world.step_requests.push_back(delayed_dark_request(event));
    }
}

void program_shots(CinematicWorld& world, DelayedOwner& record, DelayedShots& shots, bool near,
                   const CinematicDraw& draw, ReturnAddressStore& store) {
    world.step_shot_events.clear();
    world.step_shot_snapshots.clear();
    step_delayed_shots(shots, record.moved_position, record.ring, record.moved, near, draw, store,
                       world.step_shot_events, world.step_shot_snapshots);
    for (const ShotSnapshot& shot : world.step_shot_snapshots) {
        // The snapshot carries no asset, so its index is used to look one up in the spell and has
        // to fit the list.
        if (shot.index >= shots.shots.size())
            invariant_failure("internal error: entered unreachable code: delayed shot index");
        world.outputs.emplace_back(
            ShotOutput{shot.position, shot.rotation, shot.index, shot.fade, shots.shots[shot.index].asset});
    }
    for (const ShotEvent& event : world.step_shot_events) world.step_requests.push_back(delayed_word_request(12, event));
}

void program_water(CinematicWorld& world, DelayedOwner& record, DelayedWater& water, const ViewRecord& view,
                   const CinematicDraw& draw) {
    world.step_water_snapshots.clear();
    world.step_water_events.clear();
    // Water takes the whole view where other programs take a near flag. Its snapshots become
    // outputs and its events become requests.
    step_delayed_water(water, record.moved_position, record.ring, record.moved, view, draw,
                       world.step_water_snapshots, world.step_water_events);
    for (const WaterSnapshot& item : world.step_water_snapshots) world.outputs.emplace_back(WaterSnapshotOutput{item});
    for (const WaterEvent& event : world.step_water_events) world.step_requests.push_back(delayed_word_request(13, event));
}

void program_points(CinematicWorld& world, DelayedOwner& record, DelayedPoints& points, bool near,
                    const CinematicDraw& draw) {
    world.step_point_events.clear();
    // The clip comes from the world here, not from the record as in the dark program, while the
    // clocks are still the record's.
    step_delayed_points(points, record.moved_position, record.ring, record.moved, near, draw, record.clocks,
                        world.clip.get(), world, world.step_point_events);
    for (const PointEvent& event : world.step_point_events) world.step_requests.push_back(delayed_word_request(14, event));
}

}  // namespace

bool advance_delayed_trigger(DelayedOwner& record, bool finished, bool flag, ReturnAddressStore& store) {
    DelayTimerReport report;
    // When the timer returns false the store keeps its old contents; the report is read after a
    // true return alone.
    if (!delay_timer_event(record.timer, program_delay_target(record), finished, flag, report)) return false;
    store.state = report.kind;
    store.payload = report.words;
    return true;
}

void step_delayed_owner(CinematicStepContext& context, std::uint64_t owner, const CinematicDraw& draw,
                        CinematicPool& pool) {
    CinematicWorld& world = context.world;
    // The record stays at its address inside the extracted node, so the reference below holds even
    // if the map changes during the step. Until the insert at the end the owner cannot be found in
    // the map, and an early return would destroy the record with the node.
    auto node = world.delayed_owners.extract(owner);
    if (node.empty()) cinematic_missing_entry();
    DelayedOwner& record = node.mapped();
    // The std::get calls below rely on this match between the variant number and the alternative
    // held.
    if (record.state.index() != record.variant)
        invariant_failure("internal error: entered unreachable code: delayed owner variant");
    // Read before the spell runs, so a finish set during this step reaches the timer on the next
    // one.
    const bool finished = program_finished(record.state);
    // Variants 0 to 3 step the timer alone. From 4 up, the timer's report is also written to the
    // store, and the flag is true for variant 5 alone.
    const bool runs = record.variant <= 3 ? delay_timer_step(record.timer, program_delay_target(record), finished)
                                          : advance_delayed_trigger(record, finished, record.variant == 5, context.store);
    if (runs) {
        // Thunder and water get the view itself and need no near flag. Testing the variant first
        // also keeps program_near_point from reading a state it has no case for.
        const bool near = record.variant != 0 && record.variant != 4 &&
                          within_arc_and_reach(context.view, program_near_point(record));
        switch (record.variant) {
            case 0: program_thunder(context, pool, owner, record, std::get<DelayedThunder>(record.state), draw); break;
            case 1: program_wood(world, record, std::get<DelayedWood>(record.state), near, draw, context.store); break;
            case 2: program_dark(world, record, std::get<DelayedDark>(record.state), near, draw, context.store); break;
            case 3: program_shots(world, record, std::get<DelayedShots>(record.state), near, draw, context.store); break;
            case 4: program_water(world, record, std::get<DelayedWater>(record.state), context.view, draw); break;
            default: program_points(world, record, std::get<DelayedPoints>(record.state), near, draw); break;
        }
    }
    // The node goes back as it came out, so a step allocates nothing; a record registered under the owner
    // meanwhile gives way to this one.
    auto put = world.delayed_owners.insert(std::move(node));
    // A refused insert hands the node back in put.node, so the stepped record is still there to be
    // moved over the one in the map.
    if (!put.inserted) put.position->second = std::move(put.node.mapped());
}

}  // namespace ostwend::data
