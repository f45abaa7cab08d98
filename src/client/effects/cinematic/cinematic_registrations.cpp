/*
 * Builds the owner records of the spell cinematics, stores them in the cinematic world and later
 * refreshes the steering of those that run. Apart from the ground scheduler, which starts from its
 * anchor alone, a registration first writes the steering input into the program, so it is already
 * steered when it enters the world. Most families then share one placement path that keeps the
 * owner's map entry and its pool object together, while delayed spells are handed to the
 * delayed-owner registration. Later input finds the record by owner and overwrites the same two
 * steering fields.
 */
#include "client/effects/cinematic/cinematic_registrations.hpp"

#include "data/effect/cinematic/delayed_owners.hpp"

#include <utility>

namespace ostwend::client {

namespace {

// Works on any record with the two moved fields, both for a new program and for a running one. The
// target is stored even when the steer byte is 0; only the flag depends on it, so steer 2 sets
// moved and a later steer 0 clears it again.
template <class Record>
void registration_steer(Record& record, const SteeringInput& input) {
    record.moved_position = input.target;
    record.moved = input.steer != 0;
}

// The program goes into its map first; the object is placed on the pool taken out, and without a slot the map
// entry leaves again.
template <class Map, class Object>
bool registration_place(data::CinematicWorld& world, Map& map, std::uint64_t owner, typename Map::mapped_type record,
                        Object object) {
    // This test has to precede the insert, because insert_or_assign would replace a program the
    // map already holds for the owner.
    if (data::cinematic_owner_registered(world, owner)) return false;
    map.insert_or_assign(owner, std::move(record));
    // From here until the pool is written back, world.pool is an empty default, so nothing in
    // between may rely on it.
    data::CinematicPool pool = std::exchange(world.pool, data::CinematicPool{});
    const bool placed = data::insert_cinematic_object(world.globals, pool, std::move(object));
    // Written back whether or not the object found a slot; skipping this on failure would lose the
    // objects already in the pool.
    world.pool = pool;
    if (!placed) map.erase(owner);
    return placed;
}

}  // namespace

// Takes no steering input: the anchor serves both as the source and as the schedule's starting
// position.
bool register_point_cinematic(data::CinematicWorld& world, std::uint64_t owner, const data::NativeVec4& anchor,
                              std::uint8_t tier, std::uint32_t element) {
    data::GroundOwner record;
    record.code = element;
    record.source = anchor;
    record.source_mode = 1;
    record.schedule.position = anchor;
    record.schedule.tier = tier;
    return registration_place(world, world.ground_owners, owner, record, data::OwnedCinematicObject<0>{owner});
}

bool register_x203_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::WaterOwner program,
                             const SteeringInput& input) {
    registration_steer(program, input);
    program.alternate_codes = false;
    return registration_place(world, world.water_owners, owner, std::move(program),
                              data::OwnedCinematicObject<1>{owner});
}

bool register_x605_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::BurstOwner program,
                             const SteeringInput& input, const data::CinematicClip& clip) {
    registration_steer(program, input);
    program.animation = clip;
    // Matches the single pool object placed below.
    program.live_objects = 1;
    program.owner_flag = false;
    return registration_place(world, world.burst_owners, owner, program, data::OwnedCinematicObject<3>{owner});
}

bool register_x403_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::WoodOwner program,
                             const SteeringInput& input, const data::CinematicClip& clip) {
    registration_steer(program, input);
    program.animation = clip;
    program.live_objects = 1;
    program.mode_flag = false;
    return registration_place(world, world.wood_owners, owner, program, data::OwnedCinematicObject<4>{owner});
}

// The clip is shared, not copied: each projectile's clock that gets it holds its own reference.
bool register_clump_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::HomingRecord program,
                              const SteeringInput& input, std::shared_ptr<const data::CinematicClip> clip) {
    registration_steer(program, input);
    // Only the projectiles that show a clip (kinds 1, 3 and 4) play it; the model kinds 0 and 2 have none to play.
    for (std::size_t i = 0; i < program.projectiles.size(); ++i) {
        const std::optional<data::HomingProjectile>& p = program.projectiles[i];
        // Projectile and clock share the index i. With kinds 3, 2 and an empty slot, only clock 0
        // receives the clip; the other two keep what the constructor gave them.
        if (p && p->element_index != 0 && p->element_index != 2) program.clocks[i].clip = clip;
    }
    return registration_place(world, world.homing_owners, owner, std::move(program),
                              data::OwnedCinematicObject<8>{owner});
}

bool register_wave_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::ThunderOwner program,
                             const SteeringInput& input) {
    registration_steer(program, input);
    program.owner_flag = false;
    return registration_place(world, world.thunder_owners, owner, program, data::OwnedCinematicObject<7>{owner});
}

bool register_falling_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::FallingOwner program,
                                const SteeringInput& input) {
    registration_steer(program, input);
    program.owner_flag = false;
    return registration_place(world, world.falling_owners, owner, std::move(program),
                              data::OwnedCinematicObject<6>{owner});
}

// Bypasses the shared placement helper, so the map entry and the pool objects are left to the
// called registration.
bool register_x102_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::DelayedOwner program,
                             const SteeringInput& input) {
    registration_steer(program, input);
    return data::register_cinematic_owner(world, owner, std::move(program), {});
}

bool register_x406_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::DelayedOwner program,
                             const SteeringInput& input, std::shared_ptr<const data::CinematicClip> clip) {
    // The clip must be in the program before the call below moves it away.
    program.clip = std::move(clip);
    return register_x102_cinematic(world, owner, std::move(program), input);
}

bool register_point_list_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::DelayedOwner program,
                                   CinematicValues& rest, const SteeringInput& input,
                                   std::shared_ptr<const data::CinematicClip> clip) {
    // Only a program in the dark state drains the values; with another state, rest stays unread.
    if (auto* dark = std::get_if<data::DelayedDark>(&program.state)) {
        // Reserves once for the whole remainder, then empties rest in order. The values are
        // consumed even if the registration below fails.
        dark->values.reserve(rest.left());
        while (rest.left() != 0) dark->values.push_back(static_cast<std::uint32_t>(rest.next()));
    }
    program.clip = std::move(clip);
    return register_x102_cinematic(world, owner, std::move(program), input);
}

bool set_cinematic_input(data::CinematicWorld& world, std::uint64_t owner, const SteeringInput& input) {
    // Generic so that one body serves maps with different record types.
    const auto steer = [&](auto& map) {
        const auto it = map.find(owner);
        if (it == map.end()) return false;
        registration_steer(it->second, input);
        return true;
    };
    // The short circuit stops at the first map that holds the owner, so at most one record changes
    // per call.
    return steer(world.water_owners) || steer(world.wood_owners) || steer(world.burst_owners) ||
           steer(world.delayed_owners) || steer(world.falling_owners) || steer(world.homing_owners) ||
           steer(world.thunder_owners);
}

}  // namespace ostwend::client
