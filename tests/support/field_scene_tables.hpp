#pragma once

// The area tables and keyword of the synthetic field (support/field_scene builds the archives they name).

#include "data/tables/keyword_area.hpp"
#include "data/tables/offline_tables.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace ostwend::support {

/// The field's enemy of the synthetic tables: enemyTbl row 2 (and row 3, which borrows its presentation) names
/// the model file "XEROAD.MDL" and, in its sixteen name slots, the clips "ANM_xeroad00" to "ANM_xeroad15".
inline constexpr std::uint32_t FIELD_ENEMY_ROW = 2;
inline constexpr std::string_view FIELD_ENEMY_MODEL_FILE = "XEROAD.MDL";
std::string field_enemy_clip_name(std::uint32_t slot);

/// Every field type alike: field archive "xfield.WBX", background archive "xsky?.WBX" (alternate rows the
/// same), base mesh "MDL_ground", covers "MDL_cover0" and "MDL_cover1", material "MAT_sky"; two background
/// entries of each table, clumps "CMP_sky0".."CMP_sky3" (alternate entries add "CMP_sky4"), light "LGT_sun",
/// animation "ANM_bg", fog colour (96, 128, 160), near 2000, far 9000, 40 percent; the object rows of the field
/// archive's clumps (support/field_scene) with the shapes of a real field type; aurora names "CMP_aurora0" to
/// "CMP_aurora5".
data::OfflineTables field_scene_tables();

/// A keyword of the field type with the given seed (weather 2, ground 2, density 2).
data::KeywordArea field_scene_keyword(std::uint32_t field_type, std::uint32_t seed = 0x00C0FFEE);

}  // namespace ostwend::support
