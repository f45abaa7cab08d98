#pragma once

// What the town's crowds need in tests and benchmarks: archives holding the avatars of the first crowd members
// (each size built once), a floor with an optional wall, and route data of landmarks on one line. Header-only:
// only the client's suites include it.

#include "client/town/town_avatars.hpp"
#include "client/town/town_crowds.hpp"
#include "client/town/town_route_data.hpp"
#include "support/avatar_archive.hpp"
#include "support/ground_scene.hpp"

#include <bit>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostwend::support {

/// The avatars of the first synthetic and route members, each body and weapon once.
inline std::vector<AvatarMembers> crowd_avatar_list(std::uint32_t synthetic, std::uint32_t route) {
    std::vector<std::uint32_t> members;
    for (std::uint32_t k = 0; k < synthetic; ++k) members.push_back(k);
    for (std::uint32_t j = 0; j < route; ++j) members.push_back(j + 17);  // route members look like k = j + 17
    std::vector<AvatarMembers> avatars;
    std::set<std::string> seen;
    for (const std::uint32_t k : members) {
        const auto b = client::crowd_appearance(k);
        const auto names =
            client::avatar_asset_names({.character_class = b[0], .colour = b[1], .variant = b[2], .model = b[3]});
        if (!names || !seen.insert(names->model + "/" + names->weapon).second) continue;
        avatars.push_back({names->model, {names->clips.begin(), names->clips.end()}, names->weapon});
    }
    return avatars;
}

inline std::shared_ptr<const data::Archive> crowd_avatar_archive(std::uint32_t synthetic = client::SYNTHETIC_CROWD_MAX,
                                                                 std::uint32_t route = client::ROUTE_CROWD_MAX) {
    static std::map<std::pair<std::uint32_t, std::uint32_t>, std::shared_ptr<const data::Archive>> made;
    auto& archive = made[{synthetic, route}];
    if (!archive)
        archive = avatar_archive("crowd_avatars_" + std::to_string(synthetic) + "_" + std::to_string(route),
                                 crowd_avatar_list(synthetic, route));
    return archive;
}

/// A floor from -3000 to 3000 and, when asked, a wall across x = 200 facing -x.
inline world::CollisionWorld crowd_floor_world(bool wall) {
    std::vector<std::vector<HitGroup>> meshes{{ground_floor(-3000, -3000, 3000, 3000, 0.0f, 1)}};
    if (wall)
        meshes.push_back({hit_scene_group(1, {{{{200, -3000, -64}, {200, 3000, 512}, {200, 3000, -64}}},
                                              {{{200, -3000, -64}, {200, -3000, 512}, {200, 3000, 512}}}})});
    return ground_world(meshes);
}

/// Route data of `count` landmarks 1..count on one line, 400 apart along x from (400, 0); every one a
/// destination, every spawn word 0xFFFFFFFF.
inline client::TownRouteData line_route_data(std::uint8_t count) {
    client::TownRouteData data = client::empty_route_data();
    data.destination_count = count;
    data.landmarks.resize(std::size_t{count} + 1);
    std::vector<std::uint8_t> line{0, 0, 0, count};
    for (std::uint8_t i = 1; i <= count; ++i) {
        client::RouteLandmark& l = data.landmarks[i];
        l.position = {data::NativeFloat{std::bit_cast<std::uint32_t>(400.0f * i)}, data::NATIVE_ZERO, data::NATIVE_ZERO,
                      data::NATIVE_ONE};
        // The neighbours beside it, ended by -1; its own main-line node; line 0.
        std::array<std::uint8_t, 8> neighbours;
        neighbours.fill(0xFF);
        std::size_t n = 0;
        if (i > 1) neighbours[n++] = static_cast<std::uint8_t>(i - 1);
        if (i < count) neighbours[n++] = static_cast<std::uint8_t>(i + 1);
        l.word = neighbours[0] | neighbours[1] << 8 | neighbours[2] << 16 | static_cast<std::uint32_t>(neighbours[3]) << 24;
        std::copy(neighbours.begin() + 4, neighbours.end(), l.bytes.begin());
        l.values = {i, 0xFFFFFF00u};
        line.push_back(i);
    }
    data.route_records = {line};
    return data;
}

}  // namespace ostwend::support
