/*
 * Runs the extraction of one town's static tables on synthetic discs and archives. The overlay on
 * the disc supplies the tables, and the archive supplies the container whose objects the tables
 * refer to. The accepted towns are compared with their synthetic descriptions, and the refusals
 * pin the order of the checks: overlay hash, town index, table reads, referenced objects, then
 * conversion of kinds.
 */
#include "gen/placement/town_statics.hpp"

#include "data/core/sha256.hpp"
#include "support/ui_disc.hpp"
#include "support/ui_release.hpp"

#include <gtest/gtest.h>

namespace ostwend::gen {
namespace {

using support::SoundDiscFiles;

// Gives each test its own copy of the object names per town, so that names can be erased before an
// archive is built from them.
std::array<std::vector<std::string>, 5> town_objects() {
    std::array<std::vector<std::string>, 5> objects;
    for (std::size_t t = 0; t < 5; ++t) objects[t] = support::synthetic_town(t).container_objects;
    return objects;
}

std::expected<TownStatics, std::string> statics_of(const SoundDiscFiles& files, const data::Archive& archive,
                                                   std::uint8_t index) {
    // The revision is identified from the same files as the disc, so a patched overlay gets past
    // the SHA-256 check and reaches the later ones.
    const auto opened = support::open_identified_disc(files, "gen_town_statics");
    return extract_town_statics(opened.disc, opened.revision, archive, index);
}

TEST(TownStatics, ReadsEachRootTown) {
    const auto& files = support::default_sound_disc_files();
    const auto archive = support::synthetic_town_archive("gen_town_statics_archive");
    const auto opened = support::open_identified_disc(files, "gen_town_statics_accepted");
    // The suffixes are not the index: indexes 0 to 4 stand for 00, 02, 03, 04 and 05, with no 01.
    // These arrays and the two below must stay in step.
    const char* light_objects[] = {"town00Light", "town02Light", "town03Light", "town04Light", "town05Light"};
    const char* model_tables[] = {"RT_MODELTABLE00", "RT_MODELTABLE02", "RT_MODELTABLE03", "RT_MODELTABLE04", "RT_MODELTABLE05"};
    const char* object_tables[] = {"RT_OBJTABLE00", "RT_OBJTABLE02", "RT_OBJTABLE03", "RT_OBJTABLE04", "RT_OBJTABLE05"};
    for (std::uint8_t t = 0; t < 5; ++t) {
        SCOPED_TRACE(int{t});
        const auto statics = extract_town_statics(opened.disc, opened.revision, *archive, t);
        ASSERT_TRUE(statics.has_value()) << statics.error();
        const auto town = support::synthetic_town(t);
        const auto& tables = support::SYNTHETIC_TOWN_TABLES[t];
        // The model table is held by pointer, so it must be present before it is compared by
        // value.
        ASSERT_NE(statics->model_table, nullptr);
        EXPECT_EQ(*statics->model_table,
                  (StaticModelTable{model_tables[t], {tables.container}, town.models, tables.models}));
        EXPECT_EQ(statics->object_table,
                  (StaticObjectTable{object_tables[t], {tables.container}, town.objects, tables.objects}));
        EXPECT_EQ(statics->light_object, light_objects[t]);
        EXPECT_EQ(statics->lights, town.lights);
        EXPECT_EQ(statics->light_table_address, tables.lights);
        EXPECT_EQ(statics->map_icons, town.map_icons);
        EXPECT_EQ(statics->map_icon_table_address, tables.map_icons);
    }
    // Towns 2 and 4 have no objects; their empty table shares the light table's address.
    const auto third = extract_town_statics(opened.disc, opened.revision, *archive, 2);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE(third->object_table.entries.empty());
    // Equal addresses are therefore no sign of a wrong table; the zero entry count is what keeps
    // the object table from reading light rows.
    EXPECT_EQ(third->object_table.address, third->light_table_address);
}

TEST(TownStatics, RunsTheTownMapCheckForTheFirstTownOnly) {
    auto files = support::build_sound_disc_files();
    // Changes the map width word that the draw-map check expects to be 0x2405008c.
    support::patch_program_u32(files.offline_overlay, 0x55C724, 0x24050080);
    const auto archive = support::synthetic_town_archive("gen_town_statics_drawmap");
    const auto first = statics_of(files, *archive, 0);
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error(), "Lathrim Delta map width at 0x0055c724 is 0x24050080, expected 0x2405008c");
    // The same patched overlay is accepted for index 1, so the failure above belongs to index 0
    // alone.
    EXPECT_TRUE(statics_of(files, *archive, 1).has_value());
}

TEST(TownStatics, RefusesFilesTablesAndContainers) {
    const auto& files = support::default_sound_disc_files();
    const auto archive = support::synthetic_town_archive("gen_town_statics_refused");

    auto moved = files;
    // 0x537608 is offset 8 of the header, the load address, which now disagrees with the manifest.
    support::patch_program_u32(moved.offline_overlay, 0x537608, 0x537640);
    auto no_model_name = files;
    // Row 4 of the 20-byte model rows, offset 4: the pointer to the model's name.
    support::patch_program_u32(no_model_name.offline_overlay, 0x63A3C0 + 20 * 4 + 4, 0);
    auto empty_native = files;
    // Model 1 (placement kind 1) names the NUL that ends the first name of the pool.
    support::patch_program_u32(empty_native.offline_overlay, 0x63A3C0 + 20 * 1 + 12, support::UI_DISC_TOWN_NAMES + 4);
    auto draw_kind = files;
    // The first word of row 0 is its draw kind; 4 is one past the highest accepted kind.
    support::patch_program_u32(draw_kind.offline_overlay, 0x63A3C0, 4);
    auto foreign = files;
    // A single flipped bit is enough to change the overlay's hash, which is all this case needs.
    foreign.offline_overlay[200] ^= 1;

    auto missing = town_objects();
    // The archive only lacks these names; the order in the expected message comes from the walk
    // over the tables, not from the order of these lines.
    std::erase(missing[0], "t0pos2");
    std::erase(missing[0], "t0m3");
    std::erase(missing[0], "t0light5");
    const auto lacking = support::synthetic_town_archive("gen_town_statics_lacking", missing);
    auto no_first_model = town_objects();
    // Paired with the bad draw kind below: with both faults present, the missing object is
    // reported.
    std::erase(no_first_model[0], "t0m0");
    const auto lacking_first = support::synthetic_town_archive("gen_town_statics_lacking_first", no_first_model);
    // One archive serves two refusals: town02 is absent, and town01 is present but its three bytes
    // are no valid container.
    const auto without_town02 = support::archive_of_members("gen_town_statics_without", {{"town01.cmp", {1, 2, 3}}});

    // The members are references, so the files and archives above must outlive the table. The loop
    // also tells the foreign case by the address of its files, which a copy would break.
    const struct {
        const char* name;
        const SoundDiscFiles& disc_files;
        const data::Archive& archive;
        std::uint8_t index;
        std::string message;
    } cases[] = {
        {"index 5", files, *archive, 5, "Lathrim Root Town index 5 is outside 0..5"},
        {"foreign overlay before the index", foreign, *archive, 5,
         "format: Lathrim disc: unrecognized DATA/GCMNF.PRG SHA-256 " + data::sha256_hex(foreign.offline_overlay)},
        {"another load address", moved, *archive, 0, "DATA/GCMNF.PRG loads at 0x00537640, manifest says 0x00537600"},
        {"model without a name", no_model_name, *archive, 0, "null model name"},
        {"missing names once each, in order", files, *lacking, 0,
         "town01 is missing 3 referenced objects: t0pos2, t0m3, t0light5"},
        {"empty native name", empty_native, *archive, 0, "town01 is missing 1 referenced objects: "},
        {"bad draw kind", draw_kind, *archive, 0, "unknown Lathrim draw kind 4"},
        {"missing name before the draw kind", draw_kind, *lacking_first, 0, "town01 is missing 1 referenced objects: t0m0"},
        {"container absent", files, *without_town02, 1, "town02: not found: town02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The other cases get a revision made from their own files, so their edits match it. The
        // foreign disc is paired with the revision of the unchanged files, which makes its hash
        // unknown.
        const auto statics = extract_town_statics(support::open_sound_disc(c.disc_files, "gen_town_statics_case"),
                                                  support::sound_revision(&c.disc_files == &foreign ? files : c.disc_files),
                                                  c.archive, c.index);
        ASSERT_FALSE(statics.has_value());
        EXPECT_EQ(statics.error(), c.message);
    }
    const auto broken = statics_of(files, *without_town02, 0);
    ASSERT_FALSE(broken.has_value());
    // Only the container name and the error class are fixed here; the rest of the text is left to
    // the decoder.
    EXPECT_TRUE(broken.error().starts_with("town01: format: ")) << broken.error();
}

}  // namespace
}  // namespace ostwend::gen
