/*
 * Resolves a field scene's type, background, variant and save flag to rows of the area
 * directories, and lists the object names to relight for a field type. Both functions return
 * pointers into the directories passed in, so these must outlive the results and stay unmodified.
 * A type outside the table gives no result.
 */
#include "data/tables/field_resources.hpp"

namespace ostwend::data {

std::optional<FieldResourceSelection> field_resource_row(const AreaDirectories& d, std::uint32_t t, std::uint32_t b,
                                                         std::int32_t v, std::uint8_t f) {
    if (t >= FIELD_TYPE_COUNT) return std::nullopt;
    FieldResourceSelection s;
    // The two flags differ for f of 2 or more: the background row is then the alternate one, while
    // materials and backgrounds stay with the normal lists.
    s.alternate = f == 1 || v == 3;
    s.second_row = f != 0 || v == 3;
    s.variant_is_3 = v == 3;
    s.variant_selector = (f == 1 && v == 2) ? 2 : v == 3 ? 1 : 0;
    const auto& materials = (s.alternate ? d.alternate_background_material_names : d.background_material_names).lists[t];
    const auto& backgrounds = (s.alternate ? d.alternate_backgrounds : d.backgrounds).lists[t];
    // variant_selector indexes this array, so the order must match its values: 1 for v == 3, 2 for
    // f == 1 with v == 2, otherwise 0.
    const PerFieldTypeTable<BackgroundEntry>* variants[] = {&d.backgrounds, &d.alternate_backgrounds,
                                                            &d.variant_backgrounds};
    const auto& variant = variants[s.variant_selector]->lists[t];
    // The three lists can differ in length, so b is checked against each.
    if (b >= materials.size() || b >= backgrounds.size() || b >= variant.size()) return std::nullopt;
    s.field_row = s.variant_is_3 ? &d.alternate_field_resource_rows[t] : &d.field_resource_rows[t];
    s.background_row = s.second_row ? &d.alternate_field_resource_rows[t] : &d.field_resource_rows[t];
    s.background = &backgrounds[b];
    s.material_name = &materials[b];
    s.variant_background = &variant[b];
    return s;
}

std::optional<std::vector<const TableText*>> lit_clump_names(const AreaDirectories& d, std::uint32_t t) {
    if (t >= FIELD_TYPE_COUNT) return std::nullopt;
    std::vector<const TableText*> names;
    for (const auto* table : {&d.entrance_rows, &d.base_rows, &d.sub_rows, &d.key_rows, &d.tree_rows})
        for (const ObjectRow& row : table->lists[t]) names.push_back(&row.name);
    if (t == 2 || t == 3 || t == 8 || t == 9 || t == 10)
        for (const ObjectRow& row : d.lake_rows.lists[t]) names.push_back(&row.name);
    for (const TableText& name : d.extra_lighting[t]) names.push_back(&name);
    return names;
}

}  // namespace ostwend::data
