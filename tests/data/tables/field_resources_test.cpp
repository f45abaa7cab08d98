/*
 * Fills area directories with labelled text and checks which labels field_resource_row and
 * lit_clump_names pick out. A label names the table it sits in, and those for fields, backgrounds
 * and materials also carry the field type, so a wrong table or index shows up as a wrong string.
 * Both tests build their data with resources_directories and turn the returned pointers into text
 * with resources_string.
 */
#include "data/tables/field_resources.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TableText resources_text(const std::string& s) { return {s.begin(), s.end()}; }

BackgroundEntry resources_background(const std::string& s) {
    BackgroundEntry e;
    e.t1 = resources_text(s);
    return e;
}

AreaDirectories resources_directories() {
    AreaDirectories d;
    for (std::size_t t = 0; t < FIELD_TYPE_COUNT; ++t) {
        const std::string n = std::to_string(t);
        d.field_resource_rows[t].first_name = resources_text("field" + n);
        d.alternate_field_resource_rows[t].first_name = resources_text("altfield" + n);
        // Two entries per list make index 1 exist here, while the alternate material list below
        // gets a single entry per type. The first test relies on that difference.
        for (int b = 0; b < 2; ++b) {
            d.background_material_names.lists[t].push_back(resources_text("mat" + n));
            d.backgrounds.lists[t].push_back(resources_background("bg" + n));
            d.alternate_backgrounds.lists[t].push_back(resources_background("altbg" + n));
            d.variant_backgrounds.lists[t].push_back(resources_background("varbg" + n));
        }
        d.alternate_background_material_names.lists[t].push_back(resources_text("altmat" + n));
        // The six tables must share one type for this pointer list to compile, and comparing
        // addresses then picks the label. Lake rows are filled for every field type, so a result
        // without "lake" comes from the selection rule and not from missing data.
        for (auto* table : {&d.entrance_rows, &d.base_rows, &d.sub_rows, &d.key_rows, &d.tree_rows, &d.lake_rows}) {
            ObjectRow row;
            row.name = resources_text(std::string(table == &d.entrance_rows ? "ent"
                                                  : table == &d.base_rows   ? "base"
                                                  : table == &d.sub_rows    ? "sub"
                                                  : table == &d.key_rows    ? "key"
                                                  : table == &d.tree_rows   ? "tree"
                                                                            : "lake"));
            table->lists[t].push_back(row);
        }
    }
    d.extra_lighting[7] = {resources_text("lit0"), resources_text("lit1"), resources_text("lit2")};
    return d;
}

// A null pointer becomes "-", so an entry that was not selected fails as an ordinary mismatch
// instead of being dereferenced.
std::string resources_string(const TableText* t) { return t ? std::string(t->begin(), t->end()) : "-"; }
std::string resources_string(const BackgroundEntry* e) { return e ? resources_string(&e->t1) : "-"; }

TEST(FieldResources, SelectsThePlainAlternateAndVariantRows) {
    const AreaDirectories d = resources_directories();
    // With v = 3 all columns move to the alternate set and the selector is 1, even when f = 0.
    // With f = 1 the background side alone changes, and v = 2 then also brings in the variant
    // background with selector 2. v = 2 without f changes nothing, and f = 2 takes the alternate
    // row but keeps the plain background and material.
    const struct {
        std::int32_t v;
        std::uint8_t f;
        const char *field, *background_row, *background, *material, *variant;
        std::uint8_t selector;
    } cases[] = {
        {0, 0, "field3", "field3", "bg3", "mat3", "bg3", 0},
        {0, 1, "field3", "altfield3", "altbg3", "altmat3", "bg3", 0},
        {2, 1, "field3", "altfield3", "altbg3", "altmat3", "varbg3", 2},
        {2, 0, "field3", "field3", "bg3", "mat3", "bg3", 0},
        {3, 0, "altfield3", "altfield3", "altbg3", "altmat3", "altbg3", 1},
        {0, 2, "field3", "altfield3", "bg3", "mat3", "bg3", 0},
    };
    for (const auto& c : cases) {
        // The braces turn the byte into an int, which would otherwise print as a character.
        SCOPED_TRACE(testing::Message() << c.v << "/" << int{c.f});
        const auto s = field_resource_row(d, 3, 0, c.v, c.f);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(resources_string(&s->field_row->first_name), c.field);
        EXPECT_EQ(resources_string(&s->background_row->first_name), c.background_row);
        EXPECT_EQ(resources_string(s->background), c.background);
        EXPECT_EQ(resources_string(s->material_name), c.material);
        EXPECT_EQ(resources_string(s->variant_background), c.variant);
        EXPECT_EQ(s->variant_selector, c.selector);
    }
    // The alternate material list has one name: b = 1 fails there, though the background lists have two.
    EXPECT_TRUE(field_resource_row(d, 3, 1, 0, 0).has_value());
    EXPECT_FALSE(field_resource_row(d, 3, 1, 0, 1).has_value());
    EXPECT_FALSE(field_resource_row(d, 12, 0, 0, 0).has_value());
}

TEST(FieldResources, LitClumpNamesInListOrder) {
    const AreaDirectories d = resources_directories();
    // The list is dereferenced unchecked, so this helper suits types that have one; type 12 is
    // tested without it.
    const auto names = [&](std::uint32_t t) {
        std::vector<std::string> out;
        const auto list = lit_clump_names(d, t);
        for (const TableText* n : *list) out.push_back(resources_string(n));
        return out;
    };
    EXPECT_EQ(names(1), (std::vector<std::string>{"ent", "base", "sub", "key", "tree"}));
    EXPECT_EQ(names(9), (std::vector<std::string>{"ent", "base", "sub", "key", "tree", "lake"}));
    EXPECT_EQ(names(7), (std::vector<std::string>{"ent", "base", "sub", "key", "tree", "lit0", "lit1", "lit2"}));
    EXPECT_FALSE(lit_clump_names(d, 12).has_value());
}

}  // namespace
}  // namespace ostwend::data
