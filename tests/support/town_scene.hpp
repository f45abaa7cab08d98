#pragma once

// Synthetic town containers: a "townNN" scene with model slots, placed and rotated dummies, an animated
// object, a background group, hit meshes, a light clip and "DMY_gate", and the warp-gate scene "chgate".

#include "support/wbx_builder.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <array>
#include <utility>
#include <vector>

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
    std::vector<std::string> extra_objects;  // named after the objects above, in order
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> extra_records;  // (kind, payload), before the clips
};
WbxBuilder town_scene(const TownSceneSpec& spec = {});
/// The id the first extra object of a town scene gets.
std::uint32_t town_scene_extra_object(const TownSceneSpec& spec);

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
/// Objects of the synthetic "town02": the names its builder asks for plus a slot, a dummy and an animated object.
enum Town02SceneObject : std::uint32_t {
    T02_ROOT = 0,
    T02_LIGHT_CLIP = 1,   // "ANM_sr2bac1a": the lights of "ANM_town1"
    T02_LAMP = 2,         // "LGT_lamp"
    T02_SUN_LIGHT = 3,    // "LGT_sun"
    T02_WATER = 4,        // "MDL_sr2wat00": four vertices, material 18
    T02_LIGHT_POINT = 5,  // "DMY_sr2lig_1point" at (2000, 0, 500)
    T02_GATE_DUMMY = 6,   // "DMY_gate" at (300, -400, 10)
    T02_WATER_CLIP = 7,   // "ANM_sr2wat1a": 4 looping frames moving MDL_sr2wat00
    T02_BACK_GROUP = 8,   // "CMP_sr2bac1": member 9
    T02_BACK = 9,         // "OBJ_back", model 10
    T02_BACK_MODEL = 10,  // "MDL_back"
    T02_SUN_GROUP = 11,   // "CMP_sr2sun1": member 12
    T02_SUN = 12,         // "OBJ_sun", model 13
    T02_SUN_MODEL = 13,   // "MDL_sun"
    T02_CLOUD_GROUP = 14, // "CMP_sr2clo_1_1": member 15; "CMP_sr2clo_1_2" has no record
    T02_CLOUD = 15,       // "OBJ_cloud", model 16
    T02_CLOUD_MODEL = 16, // "MDL_cloud", material 17
    T02_CLOUD_MATERIAL = 17,  // "MAT_sr2clo_1", UV base (0x10, 0x30)
    T02_WATER_MATERIAL = 18,  // "MAT_water", UV base (0x20, 0x40)
    T02_WALL = 19,        // "MDL_wall"
    T02_WALL_DUMMY = 20,  // "DMY_wall" at (100, 200, 0)
    T02_MILL_CLIP = 21,   // "ANM_mill": 4 looping frames of OBJ_mill
    T02_MILL = 22,        // "OBJ_mill", model 23
    T02_MILL_MODEL = 23,  // "MDL_mill"
    T02_CLOUD_GROUP_2 = 24,  // "CMP_sr2clo_1_2"
};

/// Town 4 names the same objects in its own words ("ANM_sr4bac1a", "DMY_sr4lig1point", "CMP_sr4bac1",
/// "CMP_sr4sun1", "CMP_sr4clo1_1", "MAT_sr4clo1" with UV base (0x10, 0x30), "CMP_sr4clo2"), member "town04".
struct Town02SceneSpec {
    std::uint32_t town = 2;
    std::string missing;
    std::uint16_t water_vertices = 4;  // more make one long strip  // an object name left out of the name table (renamed "XXX")
};
WbxBuilder town02_scene(const Town02SceneSpec& spec = {});

/// Objects of the synthetic "town05": 0 "ROOT", 1 "ANM_sr5bac1a" (the lights of "ANM_town1"), 2 "LGT_lamp",
/// 3 "LGT_sun", 4 "DMY_gate", 5 "CMP_sr5bac1" (member 6 "OBJ_back", model 7 "MDL_back"), 8 "MDL_wall",
/// 9 "DMY_wall" at (100, 200, 0), 10 "EFF_se1_1ef1" (length record unless `effect_length` is none),
/// 11 "MAT_town", then 12 to 30 "DMY_omnpoint1" to "DMY_omnpoint19", light n at (100 n, 0, 50).
inline constexpr std::uint32_t T05_BACK_MODEL = 7;
inline constexpr std::uint32_t T05_WALL = 8;
struct Town05SceneSpec {
    std::string missing;  // renamed "XXX"
    std::optional<std::uint16_t> effect_length = 8;
};
WbxBuilder town05_scene(const Town05SceneSpec& spec = {});

/// Objects of the synthetic "town03": 0 "ROOT", 1 "ANM_sr3bac1a" (the lights of "ANM_town1"), 2 "LGT_lamp",
/// 3 "LGT_sun", 4 "DMY_gate" at (300, -400, 10), 5 "ANM_sr3wat1a" (4 looping frames moving 6), 6 "MDL_sr3wat00",
/// 7 "CMP_sr3bac1" (member 8 "OBJ_back", model 9 "MDL_back"), 10 "CMP_sr3bac2", 11 "CMP_sr3mou1",
/// 12 "CMP_sr3mou2", 13 to 16 "DMY_marker69" to "DMY_marker72" at (0, 0, 30), (2000, 0, 30), (2000, 4000, 30),
/// (0, 4000, 30), 17 "ANM_sr3shi01_a" (4 looping frames moving 18), 18 "MDL_ship", 19 "MDL_wall",
/// 20 "DMY_wall" at (100, 200, 0), 21 "MAT_town".
inline constexpr std::uint32_t T03_WATER = 6;
inline constexpr std::uint32_t T03_BACK_MODEL = 9;
inline constexpr std::uint32_t T03_SHIP = 18;
inline constexpr std::uint32_t T03_WALL = 19;
struct Town03SceneSpec {
    std::string missing;  // renamed "XXX"
};
WbxBuilder town03_scene(const Town03SceneSpec& spec = {});

/// The effect scene "town_z": "EFF_srzsmo1" with a length record of `smoke_length` frames and the six
/// "EFF_sflenz_N" names; `missing` is renamed "XXX".
WbxBuilder town_effect_scene(std::uint16_t smoke_length = 12, const std::vector<std::string>& missing = {});

}  // namespace ostwend::support
