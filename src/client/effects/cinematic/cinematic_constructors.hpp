#pragma once

// The constructors that turn a gathered spell cinematic into its program: the pieces, their positions, tracks
// and sparks worked out from the anchor and from the random values the server drew on the console for the
// cinematic and sent with its parts. Each takes the values in one fixed order, exactly as many as its group
// carries.

#include "data/effect/cinematic/cinematic_spark.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::client {

/// The values of a gathered group: each part's transported value gives its low half, then its high half. Taking
/// past the end, or from a part that never came, stops the program (the driver gathers complete groups only).
class CinematicValues {
public:
    explicit CinematicValues(std::span<const std::optional<std::uint64_t>> parts) : parts_(parts) {}
    std::int32_t next();
    std::size_t taken() const { return taken_; }
    std::size_t left() const { return 2 * parts_.size() - taken_; }

private:
    std::span<const std::optional<std::uint64_t>> parts_;
    std::size_t taken_ = 0;
};

/// v × c × 2^-31 worked in double and rounded toward zero.
data::NativeFloat cinematic_scaled(std::int32_t v, data::NativeFloat c);
/// The angle of a value: cinematic_scaled with the single-precision π.
data::NativeFloat cinematic_angle(std::int32_t v);
/// |x|, a value whose exponent is 0 reading as 0.
data::NativeFloat cinematic_magnitude(data::NativeFloat x);

/// Where a cinematic stands: its anchor A and, on the field ring, the event's origin O (none in plain coordinates).
struct CinematicAnchor {
    data::NativeVec4 anchor{};
    std::optional<data::NativeVec4> origin;
};

/// The working anchor W (A, or A seen from O on the ring) raised by the height, and the absolute anchor B (W
/// turned back with O).
struct AnchorFrame {
    data::NativeVec4 working{};
    data::NativeVec4 absolute{};
};
AnchorFrame cinematic_anchor_frame(const CinematicAnchor& anchor, data::NativeFloat height);
/// A point worked out round W turned back onto the field: unchanged in plain coordinates.
data::NativeVec4 cinematic_turned_back(const CinematicAnchor& anchor, const data::NativeVec4& working);

/// Two values: a whole radius of up to 100 (truncated, saturating) in the direction of the second value's angle.
data::NativeVec4 random_ring_offset(CinematicValues& values);

/// Two values: the angles of a spark of particle 161 at the point.
data::CinematicSpark spark_from_values(const data::NativeVec4& point, CinematicValues& values);

/// What a delayed spell is registered with: its owner record (the coordinates, the tier's track, the trigger and
/// the variant's state) and the sparks thrown at its start.
struct DelayedProgram {
    data::DelayedOwner owner;
    std::vector<data::CinematicSpark> sparks;
};

/// The delayed shots of an earth spell (16 pieces at tier 3, 32 at tier 4, 6 values each): the models first,
/// then per piece its distance of 1000 to 1500, its two turns and a spark. None for another tier.
std::optional<DelayedProgram> spawn_x102_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                   CinematicValues& values);
/// The delayed points (4 pieces at tier 3, 16 at tier 4, 5 values each): distance 100 to 600, two turns, a spark;
/// each point waits (i × 5) / 2 + 1 steps. None for another tier.
std::optional<DelayedProgram> build_track_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                    CinematicValues& values);
/// The delayed thunder: six falls from 2000.0 above B onto ring points round A (four values each), then 8 sparks
/// at tier 3 or 16 at tier 4 (two values each). None for another tier.
std::optional<DelayedProgram> build_ring_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                   CinematicValues& values);

/// The delayed wood spell of the x406 family: 8 sparks at tier 3 (two values each) round the target, which is
/// the event's target or else the anchor; at tier 4 16 sparks, then 32 petals (a model choice each, then four
/// values: a rise of 500 to 1000, a radius of 0 to 1000, a turn and a life of 1 to 29 steps). The core stands
/// 500.0 above the anchor with the petals on their circle round it; each petal flies up to its rise above the
/// core and on down past the point 90.0 above the anchor onto the target. Eight models ring the target at 100.0.
/// None for another tier.
std::optional<DelayedProgram> spawn_x406_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                   const std::optional<data::NativeVec4>& target,
                                                   CinematicValues& values);

/// The water burst (two values a piece): at tier 3 32 pieces of `CMP_x202c` at the anchor, each pitched by
/// |angle(a)| and turned by angle(b); at tier 4 first a main piece of `CMP_x203a` at the anchor, fading in over
/// 15 steps, then 128 pieces of `CMP_x203a` pitched by |scaled(a, 0.9424779)| − π/2, each standing 150.0 from the
/// anchor a quarter turn on from its own turn. Each piece rises 8.0 over 4 steps once switched on and fades in
/// over 5 steps at tier 3, 2 at tier 4. None for another tier.
std::optional<data::WaterOwner> spawn_x203_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                     CinematicValues& values);

/// A dark emitter the point-list spell asks the particle state for: its key, particle and point.
struct PointListEmitter {
    std::uint64_t key = 0;
    std::uint16_t particle = 0;
    data::NativeVec4 point{};
    friend constexpr bool operator==(const PointListEmitter&, const PointListEmitter&) = default;
};

/// The dark point-list spell and the emitters it asks for.
struct PointListProgram {
    data::DelayedOwner owner;
    std::vector<PointListEmitter> emitters;
};

/// The dark spell of the point-list family, its orbs at the anchor raised by 580.0 bound for the target (the
/// event's target or else the anchor): at tier 3 32 homing orbs and no value taken; at tier 4 four circling orbs,
/// one value each for its step of 0.04 + scaled(v, 0.01). Emitters of particle 262 with keys 0 and 1, and at
/// tier 4 one per orb with key i + 2, stand at the orbs' start. The values left are the registration's. None for
/// another tier.
std::optional<PointListProgram> build_point_list_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                           const std::optional<data::NativeVec4>& target,
                                                           CinematicValues& values);

/// The coordinates a program keeps: plain, or the field ring round the event's origin.
data::RingReference cinematic_ring(const CinematicAnchor& anchor);

/// A wood burst at the anchor: three rings at tier 3; at tier 4 four rings after its centre model has risen,
/// grown from nothing by a third a step and faded in.
data::WoodOwner build_x403_program(std::uint8_t tier, const CinematicAnchor& anchor);
/// An earth (4) or dark (128) burst of as many rings as the tier at the anchor.
data::BurstOwner build_x605_program(std::uint8_t tier, std::uint32_t element, const CinematicAnchor& anchor);

/// One bolt of a wave: from the anchor to the part's position, with the group's two words as its segment count
/// and state, at full fade, waiting part index × 5 steps.
data::FallingThunder wave_bolt(const data::NativeVec4& anchor, const data::NativeVec4& part_position,
                               std::uint32_t segment_count, std::uint32_t state, std::uint16_t part_index);
/// The wave's record: its bolts in part order round the anchor.
data::ThunderOwner build_wave_program(std::uint8_t tier, const CinematicAnchor& anchor,
                                      std::span<const data::FallingThunder> bolts);

/// A falling spell's record of the element (8..128) over the shared clip: the pieces in part order (the record
/// holds 15; later parts have no place), the places no part filled already landed, so they neither move nor show.
data::FallingOwner build_falling_program(std::uint32_t element, const CinematicAnchor& anchor,
                                         std::span<const data::FallingPiece> pieces,
                                         std::shared_ptr<const data::CinematicClip> clip);

/// Whether a homing projectile's two state bytes name one of its models or clips (kinds 0 and 2 read the index).
bool clump_asset_known(std::uint8_t asset_kind, std::uint8_t asset_index);
/// A projectile of a homing spell the server placed: it stands at the part's position facing the centre at the
/// given size, fades in after (part index / 2) × 5 steps, and then flies back to the centre and strikes.
data::HomingProjectile clump_projectile(const CinematicAnchor& anchor, const data::NativeVec4& part_position,
                                        std::uint8_t asset_kind, std::uint8_t asset_index, data::NativeFloat scale,
                                        std::uint16_t part_index);
/// A homing spell of variant `tier` (3 or 4) round the anchor, its projectiles in part order.
data::HomingRecord build_clump_program(std::uint8_t tier, std::uint32_t element, const CinematicAnchor& anchor,
                                       std::span<const data::HomingProjectile> projectiles);

}  // namespace ostwend::client
