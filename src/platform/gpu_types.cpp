/*
 * Reduces each descriptor to one hash by folding its fields, in order, into a seed. Nested states
 * are hashed first and enter as one value. Descriptors that compare equal must hash equal, so
 * nothing may be mixed in that operator== ignores.
 */
#include "platform/gpu_types.hpp"

#include <bit>
#include <functional>

namespace ostwend::platform {
namespace {

// Order-dependent mixing of field hashes.
void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2); }

// The cast drops fractions (0.25 and 0.75 both become 0), so floats go through float_bits first.
template <class... T>
std::size_t hash_fields(const T&... fields) {
    std::size_t seed = 0;
    (mix(seed, static_cast<std::size_t>(fields)), ...);
    return seed;
}

// -0.0f equals 0.0f but has other bits, so both give 0.
std::size_t float_bits(float value) { return value == 0.0f ? 0 : std::bit_cast<std::uint32_t>(value); }

std::size_t hash_value(const BlendComponent& c) { return hash_fields(c.source, c.destination, c.op); }

}  // namespace

std::size_t hash_value(const TextureDesc& d) { return hash_fields(d.width, d.height, d.format, d.usage); }

std::size_t hash_value(const SamplerDesc& d) {
    return hash_fields(d.mag_filter, d.min_filter, d.mip_filter, d.address_u, d.address_v, d.address_w,
                       float_bits(d.lod_min), float_bits(d.lod_max));
}

std::size_t hash_value(const BlendState& s) {
    return hash_fields(s.enabled, hash_value(s.colour), hash_value(s.alpha));
}

std::size_t hash_value(const DepthState& s) { return hash_fields(s.compare, s.write); }

std::size_t hash_value(const VertexLayout& layout) {
    std::size_t seed = hash_fields(layout.stride, layout.attribute_count);
    // Slots past attribute_count are mixed in too, as the defaulted operator== also compares them.
    for (const auto& a : layout.attributes) mix(seed, hash_fields(a.location, a.format, a.offset));
    return seed;
}

std::size_t hash_value(const ProgramDesc& d) {
    const std::hash<std::string_view> text;
    return hash_fields(text(d.vertex_source), text(d.fragment_source));
}

// The program counts by address, as in operator==, so identical sources linked twice give
// different keys.
std::size_t hash_value(const PipelineDesc& d) {
    return hash_fields(std::bit_cast<std::uintptr_t>(d.program), hash_value(d.vertex_layout), d.topology,
                       d.colour_format, hash_value(d.blend), d.write_mask, hash_value(d.depth));
}

}  // namespace ostwend::platform
