#pragma once

// Three fixed game rules of the field: dust under the lower foot of a running character, the element burst a
// few skills of the shared field events ask for, and the one group of particle indexes the combat effects treat
// alike.

#include "data/effect/pieces/homing_motion.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::world {
struct GroundScene;
}

namespace ostwend::client {

inline constexpr std::int16_t MOTION_RUNNING = 5;

/// The left and right foot of a body, each (x, y, z, 1.0).
struct RunningFeet {
    data::NativeVec4 left{};
    data::NativeVec4 right{};
};

/// A character body as the running dust sees it.
class RunningDustBody {
public:
    virtual ~RunningDustBody() = default;
    /// The feet of the body posed in the running motion at the frame; none when a foot object is missing.
    virtual std::optional<RunningFeet> running_foot_positions(std::uint32_t motion_frame) = 0;
};

/// Where dust goes: one ground dust particle per call, its kind by the ground's material class.
class GroundDustSink {
public:
    virtual ~GroundDustSink() = default;
    virtual void spawn_ground_dust(const data::NativeVec4& foot, data::NativeFloat z, data::NativeFloat dust_height,
                                   std::uint32_t attribute, data::LcgStream& stream) = 0;
};

/// What the running dust keeps per body: whether the missing feet were reported.
struct RunningDustLatch {
    bool unresolved_feet_reported = false;
};

/// One step of dust: `count` particles under the lower foot while the motion state is running; a body without
/// its feet is reported on standard error once per latch.
void update_running_dust(RunningDustBody& body, RunningDustLatch& latch, std::int16_t motion_state,
                         std::uint32_t motion_frame, const data::NativeVec4& position, data::NativeFloat dust_height,
                         std::uint32_t count, const world::GroundScene& ground, GroundDustSink& sink,
                         data::LcgStream& stream);

struct ElementBurstRequest {
    std::array<std::uint8_t, 16> key{};
    std::uint32_t element_mask = 0;
    std::array<data::NativeFloat, 3> offset{};
    std::array<data::NativeFloat, 3> position{};
    std::uint32_t value = 0;
    std::array<data::NativeFloat, 3> angles{};  // radians
    data::NativeFloat height{};
    std::array<data::NativeFloat, 3> base{};
    std::uint32_t flags = 0;
    friend bool operator==(const ElementBurstRequest&, const ElementBurstRequest&) = default;
};

/// The burst of skills 193, 194, 225, 226, 257, 258, 273 and 274; none for any other skill. The packed angles
/// hold the first angle in bits 0..15, the second in 16..31 and the third in 32..47.
std::optional<ElementBurstRequest> element_burst_request(std::uint16_t skill, const std::array<std::uint8_t, 16>& key,
                                                         const std::array<data::NativeFloat, 3>& base,
                                                         const std::array<data::NativeFloat, 3>& offset,
                                                         std::uint32_t value, std::uint64_t packed_angles);

/// The strike piece a burst request becomes, its fields in the request's order: the element as its kind, the
/// offset's x and y and its z as the starting height, the position, the value's bits as the floor, the first angle
/// as its phase, the request's height (−20.0) as its fall speed, the base's x and y as its anchor and its z as the
/// actor's height, falling as the flags' third byte says.
data::AnchoredPiece element_burst_piece(const ElementBurstRequest& request);

/// True for the particle indexes 85..89, 91, 93, 185..188, 190 and 191.
bool is_grouped_particle_index(std::uint16_t index);

}  // namespace ostwend::client
