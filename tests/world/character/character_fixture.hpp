#pragma once

// The character scenes of the character tests: a "CMP_trall" body with 26 motion clips (0, 2, 5 and 6 loop, the
// entry transition 13 runs 100 frames) and a "MAT_clut" material, a weapon, and a foe member, loaded by the real
// loader through a counting source.

#include "../model/model_fixture.hpp"

#include <fmt/core.h>

#include <string>
#include <vector>

namespace ostwend::world::fixture {

inline constexpr std::uint32_t CHARA_LOOPING_CLIPS = 1u << 0 | 1u << 2 | 1u << 5 | 1u << 6;

inline support::BodyScene chara_body_scene(std::string name = "chara") {
    return {.name = std::move(name), .model_name = "CMP_trall", .material_name = "MAT_clut", .motion_clips = 26,
            .motion_loop_mask = CHARA_LOOPING_CLIPS, .motion_long_mask = 1u << 13};
}

inline CountingSceneSource chara_members() {
    return {.members = {{"chara", support::body_scene(chara_body_scene())},
                        {"wpn", support::weapon_scene()},
                        {"foe01", support::body_scene(chara_body_scene("foe01"))},
                        {"plain", support::body_scene()}}};
}

/// "ANM_m00" to "ANM_m25": one clip per motion state.
inline std::vector<std::string> chara_clip_names() {
    std::vector<std::string> names;
    for (int k = 0; k < 26; ++k) names.push_back(fmt::format("ANM_m{:02}", k));
    return names;
}

}  // namespace ostwend::world::fixture
