#pragma once

// Short-lived sprite particles put straight into the pool, without an emitter: a ring of resource particles round
// a centre, one resource particle scattered round a point, and the dust a running actor kicks up in the colour
// class of the ground under it.

#include "client/effects/particles/particle_fx.hpp"

#include <cstdint>
#include <optional>

namespace ostwend::client {

/// A ring of resource particles: the ring placement's speed and radius, its particle count and the particles' mode.
struct ResourceRing {
    data::NativeFloat speed;
    data::NativeFloat radius;
    std::uint8_t count = 0;
    std::uint8_t mode = 0;
};

/// The ring's particles of a resource of 44, 110, 116, 117, 132 or 204..209 (any other stops the program) round
/// the centre, placed with the twister: for each, one draw of the stream, then a free slot (none: the next one),
/// then a second draw.
void emit_resource_particle(ParticleFx& fx, const ResourceRing& ring, const data::NativeVec4& centre,
                            std::uint16_t resource, data::LcgStream& stream);

/// Where a scattered particle starts and flies.
struct ScatterSpec {
    data::NativeVec3 point{};
    data::NativeVec3 motion{};
    data::NativeFloat scale;
};

/// One particle of a resource of 44, 110, 116, 117, 132 or 204..209 (any other stops the program) within 50 of
/// the point on each axis: three draws of the twister and one of the stream, also when the pool is full.
void scatter_resource_particle(ParticleFx& fx, std::uint16_t resource, const ScatterSpec& spec,
                               data::LcgStream& stream);

/// The dust of a ground colour, masked with 0xF0F0F0: resource 4 on stone and metal greys, none on water, ice
/// and the greens of 0xB0C000 and 0xC0D000, resource 133 on everything else.
std::optional<std::uint16_t> running_dust_resource(std::uint32_t ground_colour);

/// A dust particle's flight from the runner's heading and speed and a drawn value.
data::NativeVec3 running_dust_motion(data::NativeFloat speed, data::NativeFloat heading, std::uint32_t drawn);

/// Dust at the foot: nothing drawn on ground without dust; else three draws of the stream (two when the pool
/// is full).
void spawn_running_dust(ParticleFx& fx, const data::NativeVec4& foot, data::NativeFloat heading,
                        data::NativeFloat speed, std::uint32_t ground_colour, data::LcgStream& stream);

}  // namespace ostwend::client
