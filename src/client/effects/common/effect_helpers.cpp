/*
 * Helpers that hold no state of their own; the one running cursor, that of the random reader,
 * lives in the caller's struct. Failures split in two: a node, a clip or a further random value
 * that is not there is reported in the return value, while an oversized shake value, an unresolved
 * particle id or an absent random pair goes to the invariant failure.
 */
#include "client/effects/common/effect_helpers.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/scene/scene_resource.hpp"

#include <fmt/core.h>

namespace ostwend::client {

namespace {

// The tail a dummy name is compared by; none for names too short to carry a kind prefix.
std::optional<std::string_view> dummy_name_tail(std::string_view name) {
    // The size test keeps substr from throwing. A name of exactly three characters gives an empty
    // tail, which is not equal to none.
    if (name.size() < 3) return std::nullopt;
    return name.substr(3);
}

}  // namespace

std::uint32_t field_shake_argument(std::uint32_t priority, std::uint32_t frequency, std::uint32_t mode,
                                   std::uint32_t length) {
    const std::array<std::uint32_t, 4> values{priority, frequency, mode, length};
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Checked before the OR, since a wider value would spill into the next byte; 1, 2, 3, 4
        // pack to 0x04030201.
        if (values[i] > 0xFF) data::invariant_failure("native shake argument");
        packed |= values[i] << (8 * i);
    }
    return packed;
}

std::optional<std::uint32_t> find_dummy_node(std::span<const std::uint32_t> node_indexes,
                                             std::span<const std::string> names, std::string_view wanted) {
    const std::optional<std::string_view> wanted_tail = dummy_name_tail(wanted);
    std::optional<std::uint32_t> best;
    for (const std::uint32_t index : node_indexes) {
        if (index >= names.size() || names[index].empty()) continue;
        if (dummy_name_tail(names[index]) != wanted_tail) continue;
        // The indexes may come in any order, so the whole list is walked: matches at 7, 3 and 5
        // give 3.
        if (!best || index < *best) best = index;
    }
    return best;
}

std::array<std::expected<std::uint32_t, std::string>, 6> drain_animation_indexes(
    const data::SceneResource& scene, const std::array<std::string_view, 6>& names) {
    std::array<std::expected<std::uint32_t, std::string>, 6> out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each name fills its own slot, so one missing clip leaves the other five usable.
        if (const auto clip = data::scene_animation_index(scene, names[i]))
            out[i] = *clip;
        else
            out[i] = std::unexpected(fmt::format("missing Lathrim {}", names[i]));
    }
    return out;
}

std::uint32_t weakness_skill_element(std::uint16_t skill) {
    switch (skill) {
    case 213: case 214: return 8;
    case 233: case 234: return 16;
    case 245: case 246: return 32;
    case 265: case 266: return 64;
    case 277: case 278: return 128;
    default: return 0;
    }
}

std::array<data::ParticleDefinition, 3> resolve_particle_ids(const std::array<std::uint16_t, 3>& particles) {
    std::array<data::ParticleDefinition, 3> out{};
    for (std::size_t i = 0; i < particles.size(); ++i) {
        out[i] = data::particle_resource_for(particles[i]);
        if (out[i] == data::NO_PARTICLE_DEFINITION) data::invariant_failure("unresolved Lathrim particle id");
    }
    return out;
}

std::optional<std::uint32_t> next_transported_random(TransportedRandoms& values) {
    // Two values to a pair: next = 5 reads the second value of pair 2. The cursor moves only after
    // a value was read, so calls past the end keep returning none.
    const std::size_t pair = values.next / 2;
    if (pair >= values.pairs.size()) return std::nullopt;
    const auto& entry = values.pairs[pair];
    if (!entry) data::invariant_failure("absent Lathrim transported random pair");
    const std::uint32_t value = values.next % 2 == 0 ? entry->first : entry->second;
    ++values.next;
    return value;
}

}  // namespace ostwend::client
