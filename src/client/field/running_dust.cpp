/*
 * Turns the foot contacts of a running body into ground dust, and a few skill numbers into element
 * bursts. Dust goes from the posed feet through a ground lookup to the sink, and the caller's
 * latch is the only state kept between steps. A burst is built in two stages, first the request
 * and then the piece made from it, with the request's flag word packing several of the piece's
 * fields.
 */
#include "client/field/running_dust.hpp"

#include "data/native/native_angle.hpp"
#include "data/native/native_float.hpp"
#include "world/effect/ground_queries.hpp"

#include <cstdio>

namespace ostwend::client {

namespace {

constexpr data::NativeFloat DUST_BURST_HEIGHT{0xC1A00000u};  // -20.0
constexpr std::uint32_t DUST_BURST_FLAGS = 0x10000u;

std::optional<std::uint32_t> dust_burst_element(std::uint16_t skill) {
    switch (skill) {
    case 193: case 194: return 2;
    case 225: case 226: return 4;
    case 257: case 258: return 6;
    case 273: case 274: return 7;
    default: return std::nullopt;
    }
}

}  // namespace

void update_running_dust(RunningDustBody& body, RunningDustLatch& latch, std::int16_t motion_state,
                         std::uint32_t motion_frame, const data::NativeVec4& position, data::NativeFloat dust_height,
                         std::uint32_t count, const world::GroundScene& ground, GroundDustSink& sink,
                         data::LcgStream& stream) {
    if (motion_state != MOTION_RUNNING || count == 0) return;
    const auto feet = body.running_foot_positions(motion_frame);
    if (!feet) {
        // Once per body: a broken body would otherwise write a line on every step it runs.
        if (!latch.unresolved_feet_reported) {
            latch.unresolved_feet_reported = true;
            std::fputs("Lathrim player running dust: unresolved foot objects\n", stderr);
        }
        return;
    }
    // Index 2 is the height, and on equal heights the right foot is taken. The ground is looked up
    // under this foot, while the sink also gets the body's own z.
    const data::NativeVec4& foot = data::native_less(feet->left[2], feet->right[2]) ? feet->left : feet->right;
    const world::GroundAttributes attributes = world::ground_attributes_at(ground, {foot[0], foot[1], foot[2]});
    if (!attributes.found) return;
    for (std::uint32_t i = 0; i < count; ++i)
        sink.spawn_ground_dust(foot, position[2], dust_height, attributes.attribute, stream);
}

std::optional<ElementBurstRequest> element_burst_request(std::uint16_t skill, const std::array<std::uint8_t, 16>& key,
                                                         const std::array<data::NativeFloat, 3>& base,
                                                         const std::array<data::NativeFloat, 3>& offset,
                                                         std::uint32_t value, std::uint64_t packed_angles) {
    const auto element = dust_burst_element(skill);
    // The element number becomes a single bit in the mask: skill 193 gives element 2 and mask 4,
    // skill 273 gives element 7 and mask 128.
    if (!element) return std::nullopt;
    const auto angle = [&](int shift) {
        // Each angle is an unsigned 16-bit field, 0 to 65535, and bits 48 to 63 are ignored.
        return data::angle16_to_radians(static_cast<std::int32_t>((packed_angles >> shift) & 0xFFFFu));
    };
    return ElementBurstRequest{
        .key = key,
        .element_mask = 1u << *element,
        .offset = offset,
        .position = {data::native_plus(base[0], offset[0]), data::native_plus(base[1], offset[1]), offset[2]},
        .value = value,
        .angles = {angle(0), angle(16), angle(32)},
        .height = DUST_BURST_HEIGHT,
        .base = base,
        .flags = DUST_BURST_FLAGS,
    };
}

data::AnchoredPiece element_burst_piece(const ElementBurstRequest& request) {
    data::AnchoredPiece piece;
    piece.kind = request.element_mask;
    piece.offset_x = request.offset[0];
    piece.offset_y = request.offset[1];
    piece.height = request.offset[2];
    piece.position = request.position;
    piece.floor = data::NativeFloat{request.value};
    piece.phase = request.angles[0];
    piece.fall_speed = request.height;
    piece.anchor = {request.base[0], request.base[1]};
    piece.actor_height = request.base[2];
    // The flag word splits into age in bits 0 to 15, falling in 16 to 23 and done in 24 to 31. The
    // request's 0x10000 therefore gives age 0, falling true and done false.
    piece.age = static_cast<std::uint16_t>(request.flags);
    piece.falling = ((request.flags >> 16) & 0xFFu) != 0;
    piece.done = ((request.flags >> 24) & 0xFFu) != 0;
    return piece;
}

bool is_grouped_particle_index(std::uint16_t index) {
    // The numbers 90, 92 and 189 are gaps and give false, so the cases cannot be merged into two
    // plain ranges.
    switch (index) {
    case 85: case 86: case 87: case 88: case 89: case 91: case 93:
    case 185: case 186: case 187: case 188: case 190: case 191:
        return true;
    default:
        return false;
    }
}

}  // namespace ostwend::client
