#pragma once

// Synthetic town containers: a "townNN" scene with model slots, placed and rotated dummies, an animated
// object, a background group, hit meshes, a light clip and "DMY_gate", and the warp-gate scene "chgate".

#include "support/wbx_builder.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <array>

namespace ostwend::support {

/// Objects of the town scene, by id.
enum TownSceneObject : std::uint32_t {
    TOWN_ROOT = 0,
    TOWN_LIGHT_CLIP = 1,  // "ANM_town1": ambient (0x20, 0x40, 0x80), a point light of LGT_lamp, a sun of LGT_sun
    TOWN_LAMP = 2,        // "LGT_lamp": point light at (10, 20, 30), range 50..150, colour red
    TOWN_SUN = 3,         // "LGT_sun": directional, unrotated, colour green
    TOWN_IDLE_LIGHT = 4,  // "LGT_idle": no channel
    TOWN_WALL = 5,        // "MDL_wall": the vertices (0, 0, 0), (64, 0, 0), (0, 64, 0), (64, 64, 0), scale 4096
    TOWN_WALL_DUMMY = 6,  // "DMY_wall" at (100, 200, 0)
    TOWN_GATE_DUMMY = 7,  // "DMY_gate" at (300, -400, 10)
    TOWN_MILL_CLIP = 8,   // "ANM_mill": 4 looping frames of OBJ_mill at (0, 0, 5)
    TOWN_MILL = 9,        // "OBJ_mill", model 10
    TOWN_MILL_MODEL = 10, // "MDL_mill"
    TOWN_MILL_DUMMY = 11, // "DMY_mill" at (1000, 0, 0) turned (0, 0, 90) degrees
    TOWN_BACK_GROUP = 12, // "CMP_back": members 13 and 17
    TOWN_BACK = 13,       // "OBJ_back", model 14
    TOWN_BACK_MODEL = 14, // "MDL_back", lit
    TOWN_MATERIAL = 15,   // "MAT_town"
    TOWN_HIDDEN_MODEL = 16,  // "MDL_hidden", kept out of background lists
    TOWN_HIDDEN = 17,        // "OBJ_hidden", model 16
};

struct TownSceneSpec {
    std::string name = "town07";
    bool gate_dummy = true;
    std::uint32_t hit_meshes = 2;  // each one floor triangle
    bool broken_hit_mesh = false;  // a hit record whose vertex count runs past its payload
    // The first town's names: "ANM_town1" is "ANM_sr1town1a", "CMP_back" is "CMP_sr1bac1", and the merchant
    // dummies "DMY_merchant1" to "DMY_merchant5" (objects 18 to 22) stand unturned at `merchants`.
    bool first_town = false;
    std::array<std::array<float, 3>, 5> merchants{
        {{4599, 0, 0}, {-1000, 0, 0}, {1000, 0, 0}, {4600, 0, 0}, {0, 1000, 0}}};
    std::string missing;  // an object name left out of the name table (renamed "XXX")
};
WbxBuilder town_scene(const TownSceneSpec& spec = {});

/// Objects of the gate scene: 0 "ROOT", 1 to 4 "ANM_xmgtcir1" to "ANM_xmgtcir4", 5 "CMP_xmgtwav0",
/// 6 "CMP_xmgtcir0", 7 "OBJ_ring" (model 8 "MDL_ring", lit), 9 "MAT_ring". Clip 1 loops over 4 frames, clip 2
/// (open) runs `open_frames`, clip 3 loops over 2, clip 4 (close) runs `close_frames`; each moves MDL_ring, whose clump the ring draws directly.
struct GateSceneSpec {
    std::uint32_t open_frames = 40;
    std::uint32_t close_frames = 3;
    std::string missing;  // an object name left out of the name table (renamed "XXX")
};
WbxBuilder gate_scene(const GateSceneSpec& spec = {});

/// The first town's water scene "wat1": 0 "ROOT", 1 "ANM_sr1wat1_a" (4 looping frames moving model 3), 2 "OBJ_wat"
/// (model 3), 3 "MDL_wat00" (the square of `town_scene`), 4 "MAT_wat".
WbxBuilder delta_water_scene(std::string_view missing = {});

}  // namespace ostwend::support
