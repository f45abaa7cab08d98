#pragma once

// A small "se1_2": the two floor hit meshes, the three faced markers and the anchor of two section-1 models,
// every placed model of both sections, the background clumps, the two light clips and the section-1 clip.

#include "support/wbx_builder.hpp"

#include <string>

namespace ostwend::support {

struct HolyGroundSceneOptions {
    std::string missing;              // a name left out of the name table (renamed "XXX")
    bool marker01_faced = true;       // false: "DMY_marker01" is a plain dummy without a rotation
    bool marker02_dummy = true;       // false: "DMY_marker02" has no dummy record
    bool scroll_bases = true;         // false: "MAT_se1_2cl1" has no scroll bases
};

/// Markers: "DMY_marker01" (100, 200, 30) facing 90 degrees, "DMY_marker02" (-50, 0, 0) facing 180,
/// "DMY_marker01_2" (7, 8, 9) facing -45; "DMY_marker04_2" at (500, 600, 70). The first floor has two hit
/// records (word1 0x10 first, then 0x11), the second one (word1 0x20). "MDL_se1_2fl1_1" and "MDL_se1_2fl1_2"
/// are lit. Scroll bases: "MAT_se1_2cl1" (0x10, 0x40), "MAT_se1_2wa1" (0x08, 0x100). Section 0's backdrop
/// is "CMP_se1_2bg1_1", "CMP_se1_2wa1_1" and "CMP_se1_2cl1_1" (no "CMP_se1_2cl2_1"); section 1's
/// "CMP_se1_2bg1_2". The clip "ANM_se1_2la1a" loops over 4 frames moving "OBJ_se1_2la1" from (0, 0, 0) to
/// (0, 0, 30).
WbxBuilder holy_ground_scene(const HolyGroundSceneOptions& options = {});

}  // namespace ostwend::support
