#pragma once

// Delayed spells in the cinematic world: the shared owner record with its trigger (kind 9), emitter (kind 10)
// and program (kind 12) objects, registered with the spell's first requests, and the parts of the dark spells
// the client shows.

#include "data/effect/cinematic/cinematic_spark.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::data {

/// What the driver hands a constructor: the owner's ring reference and moved position.
struct DelayedAnchor {
    RingReference ring{};
    NativeVec4 moved_position{};
    friend constexpr bool operator==(const DelayedAnchor&, const DelayedAnchor&) = default;
};

/// Variant 2's input: its state, the number of orb clocks and the position its marker and emitter stand on.
struct DelayedDarkInput {
    DelayedDark dark;
    std::size_t clocks = 0;
    NativeVec4 position{};
};

/// Variant 5's input: its state, the number of point clocks, and its emitter and trigger as prepared.
struct DelayedPointsInput {
    DelayedPoints points;
    std::size_t clocks = 0;
    CinematicEmitter emitter{};
    ScaleAlpha trigger{};
    DelayTimer timer{};
};

/// A visible part of a dark spell: the owner, the part (0..5) and its point.
struct DelayedPart {
    std::uint32_t tag = 3;
    std::uint64_t owner = 0;
    std::uint64_t part = 0;
    NativeVec4 point{};
    friend constexpr bool operator==(const DelayedPart&, const DelayedPart&) = default;
};

/// Registers the record and its three objects after the selector ran its requests on the pool taken out. False
/// (everything dropped) for an id any owner map knows, or a record whose state its programs could not run on
/// (logged); true otherwise, even when no object found a slot (the record then stays only when kept).
bool register_cinematic_owner(CinematicWorld& world, std::uint64_t owner, DelayedOwner record,
                              std::span<const CinematicRequest> requests);

/// The tier constructors: the marker 10.0 above the position, the emitter's track by the tier, the first
/// requests; a tier other than 3 or 4 is refused as a known id is, with a log line.
bool register_delayed_owner_0(CinematicWorld& world, std::uint64_t owner, DelayedThunder state,
                              std::span<const ThunderEvent> items, const DelayedAnchor& anchor, bool silent);
bool register_delayed_owner_1(CinematicWorld& world, std::uint64_t owner, DelayedWood state,
                              std::span<const DelayedWoodItem> items, const DelayedAnchor& anchor,
                              std::shared_ptr<const CinematicClip> animation, bool silent);
bool register_delayed_owner_2(CinematicWorld& world, std::uint64_t owner, DelayedDarkInput input,
                              std::span<const DelayedEvent> items, const DelayedAnchor& anchor,
                              std::shared_ptr<const CinematicClip> clip, bool silent);
/// Variant 5 brings its own emitter and trigger.
bool register_delayed_owner_5(CinematicWorld& world, std::uint64_t owner, DelayedPointsInput input,
                              std::span<const PointEvent> items, const DelayedAnchor& anchor, bool silent);

/// The record of a tier spell as the constructors start it: the tier's emitter track round the position, the
/// trigger 10.0 above it, the anchor's coordinates; the tier must be 3 or 4.
DelayedOwner tier_delayed_owner(std::uint8_t variant, std::uint8_t tier, const DelayedAnchor& anchor,
                                const NativeVec4& position, bool silent);

/// The owner track program of a point spell: a delayed owner of variant 5 over the points, its track and trigger
/// round the anchor as `tier_delayed_owner` makes them, one clock per point; none for a tier other than 3 or 4.
std::optional<DelayedOwner> build_track_program(std::uint8_t tier, const DelayedAnchor& anchor,
                                                const NativeVec4& position, DelayedPoints payload);

/// The ground fades (kind 13) a spark becomes, one per spark in order: at its point, turned by (0, first, second,
/// 1.0), its particle as the code.
std::vector<CinematicObject> make_flash_objects(std::span<const CinematicSpark> sparks);

/// The trigger block of a new tier spell: the marker at `marker`, growing to 5.0 by a third and fading in by a
/// fifteenth to 1.0; the delay pending.
void init_delayed_trigger(DelayedOwner& record, const NativeVec4& marker);

/// Appends, in ascending owner order, parts 0 and 1 of every dark spell at its centre and, at tier 4, parts 2..5
/// at its first four orbs.
void list_delayed_parts(const CinematicWorld& world, std::vector<DelayedPart>& parts);

/// The requests the delayed programs' items become.
CinematicRequest delayed_wood_request(const DelayedWoodItem& item);
CinematicRequest delayed_dark_request(const DelayedEvent& event);
template <std::size_t N>
CinematicRequest delayed_word_request(std::uint8_t type, const DelayedWordEvent<N>& event) {
    CinematicRequest r;
    r.bytes[0] = type;
    set_request_word(r, 1, event.kind);
    for (std::size_t k = 0; k < N; ++k) set_request_word(r, 2 + k, event.words[k]);
    return r;
}

}  // namespace ostwend::data
