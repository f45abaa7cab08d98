/*
 * Fills the area tables and a keyword in memory, so that a field can be generated from the
 * synthetic archives. Small helpers make one object row or background entry, and
 * field_scene_tables() gives the same set to each field type. The tables refer to archive objects
 * by name alone, so these strings must match the names declared by the archive builders.
 */
#include "support/field_scene_tables.hpp"

#include <fmt/format.h>

#include <bit>

namespace ostwend::support {
namespace {

data::TableText field_scene_text(std::string_view s) { return {s.begin(), s.end()}; }

// For a clip row the name is stored twice, as the main and the alternative name. Width, height and
// flags occupy the middle three of the five values.
data::ObjectRow field_scene_row(std::string_view name, std::uint32_t w, std::uint32_t h, std::uint32_t flags,
                                bool clip = false) {
    data::ObjectRow row;
    row.name = field_scene_text(name);
    if (clip) row.alternative_name = field_scene_text(name);
    row.values = {0, w, h, flags, 0};
    return row;
}

// `five` adds "CMP_sky4" to the four shared sky clumps, which lets the alternate entries be told
// apart from the others.
data::BackgroundEntry field_scene_entry(bool five) {
    data::BackgroundEntry e;
    for (int k = 0; k < (five ? 5 : 4); ++k) e.names.push_back(field_scene_text("CMP_sky" + std::to_string(k)));
    e.t1 = field_scene_text("LGT_sun");
    e.t2 = field_scene_text("ANM_bg");
    // The numbers are stored as raw float bits, so they go through bit_cast; a plain conversion
    // would store the integer 96 instead of the pattern of 96.0f.
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    e.z = {bits(96.0f), bits(128.0f), bits(160.0f), bits(2000.0f), bits(9000.0f), bits(40.0f)};
    return e;
}

}  // namespace

// Pads to two digits, so slot 3 gives "ANM_xeroad03".
std::string field_enemy_clip_name(std::uint32_t slot) { return fmt::format("ANM_xeroad{:02}", slot); }

data::OfflineTables field_scene_tables() {
    data::OfflineTables tables;
    data::AreaDirectories& d = tables.area_directories;
    for (std::size_t t = 0; t < data::FIELD_TYPE_COUNT; ++t) {
        d.field_resource_rows[t] = {field_scene_text("xfield.WBX"), field_scene_text("xsky?.WBX"), 1};
        // Copied from the row just filled, so the main row must be set first. The alternate
        // materials below work the same way.
        d.alternate_field_resource_rows[t] = d.field_resource_rows[t];
        d.base_mesh_names.lists[t] = {field_scene_text("MDL_ground")};
        d.cover_mesh_names.lists[t] = {field_scene_text("MDL_cover0"), field_scene_text("MDL_cover1")};
        d.background_material_names.lists[t].assign(2, field_scene_text("MAT_sky"));
        d.alternate_background_material_names.lists[t] = d.background_material_names.lists[t];
        d.backgrounds.lists[t].assign(2, field_scene_entry(false));
        d.alternate_backgrounds.lists[t].assign(2, field_scene_entry(true));
        d.variant_backgrounds.lists[t].assign(2, field_scene_entry(false));
        d.entrance_rows.lists[t] = {field_scene_row("CMP_gate", 2, 2, 2)};
        d.lake_rows.lists[t] = {field_scene_row("CMP_pond", 3, 3, 0)};
        d.key_rows.lists[t] = {field_scene_row("CMP_key0", 1, 1, 8), field_scene_row("CMP_key1", 2, 1, 4)};
        d.sub_rows.lists[t] = {field_scene_row("CMP_sub0", 1, 1, 0), field_scene_row("ANM_sub1", 2, 2, 2, true)};
        d.base_rows.lists[t] = {field_scene_row("CMP_base0", 1, 1, 8), field_scene_row("CMP_base1", 3, 2, 0)};
        // Five equal rows, all naming the one tree clump.
        d.tree_rows.lists[t].assign(5, field_scene_row("CMP_tree", 1, 1, 0));
    }
    // The names follow the array's size; of them, the background archive declares only
    // "CMP_aurora0".
    for (std::size_t i = 0; i < d.type6_backgrounds.size(); ++i)
        d.type6_backgrounds[i] = field_scene_text("CMP_aurora" + std::to_string(i));
    return tables;
}

data::KeywordArea field_scene_keyword(std::uint32_t field_type, std::uint32_t seed) {
    data::KeywordArea k;
    k.field_seed = seed;
    k.attrs = {
        .field_type = static_cast<std::int32_t>(field_type), .dungeon_size = 1, .weather = 2, .ground = 2, .object = 2};
    return k;
}

}  // namespace ostwend::support
