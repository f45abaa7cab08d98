#pragma once

// A normal field as the field scene builder reads it: area tables naming one field archive "xfield" and one
// background archive "xsky?" (background index 0 gives "xsky1"), both containers, and a keyword that
// generates a field of them.

#include "support/field_scene_tables.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostwend::support {

/// Field archive objects: 0 "ROOT", 1 "MDL_ground" (a chip of 24 vertices, ids in order, over 1200 x 1200
/// units round its centre), 2 "MDL_cover0" and 3 "MDL_cover1" (six vertices over a 600-unit cell), 4
/// "OBJ_rock" (model 5), 5 "MDL_rock" (a lit square with normals (0, 0, 64) and colour 0x80 0x60 0x40),
/// 6 "MAT_ground" (texture 7 of palette 8), 9.. the clumps of the object rows, each of object 4:
/// "CMP_gate", "CMP_pond", "CMP_key0", "CMP_key1", "CMP_sub0", "CMP_base0", "CMP_base1", "CMP_tree",
/// then "ANM_sub1" (a looping clip of 4 frames moving object 4) and "OBJ_bare" (no model record).
inline constexpr std::uint32_t FIELD_SCENE_GROUND = 1;
inline constexpr std::uint32_t FIELD_SCENE_ROCK_MODEL = 5;
inline constexpr std::uint32_t FIELD_SCENE_ROCK = 4;

/// Background archive objects: 0 "ROOT", 1 "ANM_bg" (frame zero: ambient 0x404040, the light "LGT_sun" at
/// angles (45, 30, 0) of colour 0xC0C0C0), 2 "LGT_sun", 3 "MAT_sky" (parameter 0x00100030: U base 0x30, V base
/// 0x10), 4 "TEX_sky", 5 "CLT_sky", 6 "OBJ_sky" (model 7), 7 "MDL_sky" (a square of material 3), 8.. the clumps
/// "CMP_sky0" to "CMP_sky4" and "CMP_aurora0" of object 6, then "LGT_moon".
inline constexpr std::uint32_t FIELD_SCENE_SKY_MATERIAL = 3;
inline constexpr std::uint32_t FIELD_SCENE_SKY_MODEL = 7;

/// With `entrance_dummies`, objects 19 "DMY_inpoint0" at (100, 0, 0) and 20 "DMY_inpoint1" at (-100, 50, 0) follow.
std::vector<std::uint8_t> field_scene_archive(bool entrance_dummies = false);
std::vector<std::uint8_t> field_scene_background();
/// The field effects "field_eff": 0 "ROOT", 1 "ANM_sfwat1_1a" (two looping frames holding object 2 in
/// place), 2 "OBJ_water00" (model 3), 3 "MDL_water00" (a 2400-unit square of material 4), 4 "MAT_water" (scroll
/// bases (0x20, 0x40)), 5 "TEX_sfsmo1" (the mist's 4 x 4 texture of palette 6) and 6 "CLT_sfsmo1".
std::vector<std::uint8_t> field_scene_effects();

/// The members "xfield.wbx", "xsky1.wbx" and "field_eff.wbx".
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> field_scene_members(bool entrance_dummies = false);

/// The field's treasure chest "xgbbox0": 0 "ROOT", 1 "OBJ_xgbbox" (model 2), 2 "MDL_xgbbox" (a lit 120-unit
/// square 60 over the ground, of material 3), 3 "MAT_xgbbox" (texture 4 of palette 5), 6 the clump
/// "CMP_xgbbox00" of object 1, 7 "ANM_xgbbox00" (the closed chest: four looping frames holding object 1 in place)
/// and 8 "ANM_xgbbox02" (the opening: object 1 rises 200 over 20 frames).
std::vector<std::uint8_t> field_chest_member();

/// The enemy's member "xeroad": 0 "ROOT", 1 "OBJ_xeroad" (model 2), 2 "MDL_xeroad" (a lit 140-unit square 120
/// over the ground, of material 3), 3 "MAT_xeroad" (texture 4 of palette 5), 6 the clump "CMP_trall" of object 1,
/// 7 "ANM_xeroad00" (slot 0, standing: four looping frames holding object 1 in place) and 8 "ANM_xeroad01" (slot
/// 1, the attack: object 1 lunges 150 forward and back over 20 frames) and 9 "ANM_xeroad02" (slot 2, the strike:
/// object 1 leaps 250 forward and 60 up and back over 20 frames, with the hit event at frame 10). The other slots'
/// clips are absent.
inline constexpr std::uint32_t FIELD_ENEMY_HIT_EVENT = 0x8003;
std::vector<std::uint8_t> field_enemy_member();

}  // namespace ostwend::support
