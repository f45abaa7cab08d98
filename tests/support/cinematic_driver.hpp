#pragma once

// A stand-in for the cinematic queue driver and a scripted random source, for tests of the cinematic world.

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/random_streams.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace ostwend::support {

/// One draw a program made: for which owner and from which source.
struct CinematicDrawRecord {
    std::uint64_t owner = 0;
    bool local = true;
    friend constexpr bool operator==(const CinematicDrawRecord&, const CinematicDrawRecord&) = default;
};

/// Local draws from an Mt19937, transported values from a table that the test fills per frame; every draw is
/// recorded. A missing or spent value is recorded as the fault and answers 0.
class ScriptedCinematicRandom : public data::CinematicRandomSource {
public:
    explicit ScriptedCinematicRandom(const data::Mt19937& stream = data::mt19937_seed(1)) : stream(stream) {}

    std::uint32_t next_cinematic_random(std::uint64_t owner, bool local) override;
    std::optional<std::uint64_t> take_fault() override;

    /// The owners whose transported value this frame no draw took.
    std::vector<std::uint64_t> untaken() const;

    data::Mt19937 stream;
    /// The transported values of the frame; a taken value is set to none.
    std::map<std::uint64_t, std::optional<std::uint32_t>> transported;
    std::vector<CinematicDrawRecord> draws;

private:
    std::optional<std::uint64_t> fault_;
};

/// Answers the listed values by draw index (0 for any other draw) and records every draw; it has no
/// transported values.
class ListedCinematicRandom : public data::CinematicRandomSource {
public:
    std::uint32_t next_cinematic_random(std::uint64_t owner, bool local) override;
    std::optional<std::uint64_t> take_fault() override { return std::nullopt; }

    std::map<std::size_t, std::uint32_t> values;
    std::vector<CinematicDrawRecord> draws;
};

/// What one frame left behind.
struct CinematicFrameResult {
    std::vector<data::CinematicOutput> outputs;
    std::vector<data::CinematicEvent> events;
    data::ReturnAddressStore store{};
    /// Burst owners that did not take their transported value.
    std::vector<std::uint64_t> untaken;
    friend bool operator==(const CinematicFrameResult&, const CinematicFrameResult&) = default;
};

/// The driver's frame without keeping a copy of what it left in the world: nothing is allocated beyond the
/// world's own lists, so benchmarks step with it.
void step_cinematic_frame(data::CinematicWorld& world, data::CinematicRandomSource& random,
                          const data::ViewRecord& view, data::ReturnAddressStore& store,
                          const std::optional<data::ViewRecord>& optional_view = std::nullopt);

/// The driver's frame: the pool out of the world (the stored copy zeroed), outputs and events emptied, one
/// step, the pool back; then the burst check (of a scripted source's transported values).
CinematicFrameResult drive_cinematic_frame(data::CinematicWorld& world, data::CinematicRandomSource& random,
                                           const data::ViewRecord& view, data::ReturnAddressStore& store,
                                           const std::optional<data::ViewRecord>& optional_view = std::nullopt);

/// A ground scheduler registered as the driver registers it: its owner record and one kind-0 object.
bool register_ground_scheduler(data::CinematicWorld& world, std::uint64_t owner, const data::GroundOwner& record);

/// A water burst registered as the driver registers it: its record (owner flag, the alternate codes, cleared) and
/// one kind-1 object; false for a known owner or a full world.
bool register_water_burst(data::CinematicWorld& world, std::uint64_t owner, data::WaterOwner record);
/// A homing spell registered as the driver registers it: its record and one kind-8 object.
bool register_homing_spell(data::CinematicWorld& world, std::uint64_t owner, data::HomingRecord record);
/// A falling object registered as the driver registers it: its record (owner flag cleared) and one kind-6 object.
bool register_falling_object(data::CinematicWorld& world, std::uint64_t owner, data::FallingOwner record);
/// Bursts, wood bursts and thunder groups as the driver registers them: refused for a known owner or a full
/// world, the owner flag cleared, bursts and wood bursts counting their one object, then the kind's object.
bool register_burst(data::CinematicWorld& world, std::uint64_t owner, data::BurstOwner record);
bool register_wood_burst(data::CinematicWorld& world, std::uint64_t owner, data::WoodOwner record);
bool register_thunder_group(data::CinematicWorld& world, std::uint64_t owner, data::ThunderOwner record);

}  // namespace ostwend::support
