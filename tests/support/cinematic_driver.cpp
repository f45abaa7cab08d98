/*
 * Steps a cinematic world frame by frame and registers owners in it. A frame lifts the pool out of
 * the world, empties the outputs and events, runs data::step_cinematic_world on the lifted pool
 * and puts it back. Draws made in the step go to the random source: ScriptedCinematicRandom
 * answers from its generator or from a table by owner, ListedCinematicRandom by draw index. The
 * register functions pair an owner record with one pool object and keep no record when the object
 * is refused.
 */
#include "support/cinematic_driver.hpp"

namespace ostwend::support {

std::uint32_t ScriptedCinematicRandom::next_cinematic_random(std::uint64_t owner, bool local) {
    // Recorded before it is answered, so a draw that ends in a fault is in the list too.
    draws.push_back({owner, local});
    if (local) return data::mt19937_next_u32(stream);
    const auto it = transported.find(owner);
    if (it == transported.end() || !it->second) {
        // The first fault is kept until take_fault clears it; later ones do not replace it. With 5
        // transported for owner 7, the first draw answers 5, and a second answers 0 and makes 7
        // the fault.
        if (!fault_) fault_ = owner;
        return 0;
    }
    const std::uint32_t value = *it->second;
    // The key stays in the table without a value, which is how untaken tells a taken value from
    // one left over.
    it->second.reset();
    return value;
}

std::uint32_t ListedCinematicRandom::next_cinematic_random(std::uint64_t owner, bool local) {
    // Looked up before the draw is recorded, so indices start at 0 and local and transported draws
    // share one count. With only values[2] = 9, the third draw answers 9 and the others 0.
    const auto it = values.find(draws.size());
    draws.push_back({owner, local});
    return it == values.end() ? 0 : it->second;
}

std::optional<std::uint64_t> ScriptedCinematicRandom::take_fault() { return std::exchange(fault_, std::nullopt); }

std::vector<std::uint64_t> ScriptedCinematicRandom::untaken() const {
    std::vector<std::uint64_t> owners;
    for (const auto& [owner, value] : transported)
        if (value) owners.push_back(owner);
    return owners;
}

void step_cinematic_frame(data::CinematicWorld& world, data::CinematicRandomSource& random,
                          const data::ViewRecord& view, data::ReturnAddressStore& store,
                          const std::optional<data::ViewRecord>& optional_view) {
    // The step works on this copy, while the context refers to the world with its stored pool
    // zeroed. Anything written to world.pool during the step is lost when the copy goes back.
    data::CinematicPool pool = world.pool;
    world.pool.fill(0);
    world.outputs.clear();
    world.events.clear();
    data::CinematicStepContext context{world, random, view, store, optional_view};
    data::step_cinematic_world(pool, context);
    world.pool = pool;
}

CinematicFrameResult drive_cinematic_frame(data::CinematicWorld& world, data::CinematicRandomSource& random,
                                           const data::ViewRecord& view, data::ReturnAddressStore& store,
                                           const std::optional<data::ViewRecord>& optional_view) {
    step_cinematic_frame(world, random, view, store, optional_view);
    // Asked after the step, when the taken values are already cleared. Another kind of source has
    // no such table and reports an empty list.
    const auto* scripted = dynamic_cast<const ScriptedCinematicRandom*>(&random);
    CinematicFrameResult result{world.outputs, world.events, store,
                                scripted != nullptr ? scripted->untaken() : std::vector<std::uint64_t>{}};
    return result;
}

namespace {

template <class Map, class Object>
bool driver_register_owner(data::CinematicWorld& world, Map& map, std::uint64_t owner,
                           typename Map::mapped_type record, Object object) {
    if (data::cinematic_owner_registered(world, owner)) return false;
    // The object goes in first and the record follows only on success, so a full world leaves the
    // map untouched.
    if (!data::insert_cinematic_object(world.globals, world.pool, std::move(object))) return false;
    map.emplace(owner, std::move(record));
    return true;
}

}  // namespace

bool register_water_burst(data::CinematicWorld& world, std::uint64_t owner, data::WaterOwner record) {
    // Cleared whatever the caller passed; the record is a copy, so the caller's own keeps its
    // value.
    record.alternate_codes = false;
    return driver_register_owner(world, world.water_owners, owner, std::move(record),
                                 data::OwnedCinematicObject<1>{owner});
}

bool register_homing_spell(data::CinematicWorld& world, std::uint64_t owner, data::HomingRecord record) {
    return driver_register_owner(world, world.homing_owners, owner, std::move(record),
                                 data::OwnedCinematicObject<8>{owner});
}

bool register_falling_object(data::CinematicWorld& world, std::uint64_t owner, data::FallingOwner record) {
    record.owner_flag = false;
    return driver_register_owner(world, world.falling_owners, owner, std::move(record),
                                 data::OwnedCinematicObject<6>{owner});
}

bool register_ground_scheduler(data::CinematicWorld& world, std::uint64_t owner, const data::GroundOwner& record) {
    if (data::cinematic_owner_registered(world, owner)) return false;
    if (!data::insert_cinematic_object(world.globals, world.pool, data::OwnedCinematicObject<0>{owner})) return false;
    world.ground_owners.emplace(owner, record);
    return true;
}

namespace {

template <class Map, class Object>
bool driver_register(data::CinematicWorld& world, Map& map, std::uint64_t owner, typename Map::mapped_type record,
                     Object object) {
    if (data::cinematic_owner_registered(world, owner)) return false;
    // Here the record is in the map before its object is inserted, the reverse of
    // driver_register_owner, so a refused insert has to erase it again.
    map.insert_or_assign(owner, std::move(record));
    if (data::insert_cinematic_object(world.globals, world.pool, object)) return true;
    map.erase(owner);
    return false;
}

}  // namespace

bool register_burst(data::CinematicWorld& world, std::uint64_t owner, data::BurstOwner record) {
    record.owner_flag = false;
    // Matches the single object inserted below, whatever count the caller's record held.
    record.live_objects = 1;
    return driver_register(world, world.burst_owners, owner, record, data::OwnedCinematicObject<3>{owner});
}

bool register_wood_burst(data::CinematicWorld& world, std::uint64_t owner, data::WoodOwner record) {
    record.mode_flag = false;
    record.live_objects = 1;
    return driver_register(world, world.wood_owners, owner, record, data::OwnedCinematicObject<4>{owner});
}

bool register_thunder_group(data::CinematicWorld& world, std::uint64_t owner, data::ThunderOwner record) {
    record.owner_flag = false;
    return driver_register(world, world.thunder_owners, owner, record, data::OwnedCinematicObject<7>{owner});
}

}  // namespace ostwend::support
