/*
 * Runs normal field generation through the disc-backed steps, with a synthetic archive and tables
 * in place of real assets. The helpers build the archive members, the tables and an admission, and
 * one runner validates the admission, generates the field and hands back the result with the
 * effect calls it made. The first test reads the finished environment, minimap and weather and
 * compares the calls with the placement they came from, then repeats the run. The second breaks
 * one input per case and compares the whole error text.
 */
#include "client/field/normal_field_disc.hpp"

#include "data/archive/archive.hpp"
#include "data/tables/keyword_area.hpp"
#include "data/tables/offline_tables.hpp"

#include "support/archive_fixture.hpp"
#include "support/field_scene.hpp"
#include "support/minimap_sheets.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

// Water and emitters go into one list, so a comparison of that list also checks their order.
// Positions are turned from raw bits back to floats, and the expected lines must be formatted the
// same way to match. Both calls succeed, so a failed run in these tests comes from the steps and
// not from the effects.
class RecordingFieldEffects final : public NormalFieldEffects {
public:
    std::expected<void, std::string> load_field_water(const data::NativeVec4& position, std::int32_t size) override {
        calls.push_back(fmt::format("water {} {} size {}", std::bit_cast<float>(position[0].bits),
                                    std::bit_cast<float>(position[1].bits), size));
        return {};
    }
    void register_emitter(std::uint32_t particle, const data::NativeVec4& position) override {
        calls.push_back(fmt::format("emitter {:#010x} {} {}", particle, std::bit_cast<float>(position[0].bits),
                                    std::bit_cast<float>(position[1].bits)));
    }
    std::vector<std::string> calls;
};

// The synthetic field with its entrance dummies and the minimap arrow's container.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> disc_field_members() {
    // The members stay a plain list so that a test can erase one by name before the archive is
    // built, as the missing sky case does.
    auto members = support::field_scene_members(true);
    members.emplace_back("xallow0.wbx", support::minimap_sheet_member({{.texture_name = "TEX_xallow0",
                                                                        .pixels = std::vector<std::uint8_t>(256, 250)}}));
    return members;
}

// The same texture name goes into every row, so the lookup finds it whatever the field type. A
// name with no texture in the archive, such as TEX_none, makes the minimap step fail.
std::shared_ptr<const data::OfflineTables> disc_field_tables(const std::string& minimap_name) {
    auto tables = std::make_shared<data::OfflineTables>(support::field_scene_tables());
    for (auto& name : tables->area_directories.minimap_texture_names) name.assign(minimap_name.begin(), minimap_name.end());
    // An icon for every object row the synthetic field places.
    for (auto& lists : tables->area_directories.minimap.object_entries)
        for (auto& entries : lists) entries.assign(8, data::MinimapEntry{96, 0, 8, 8, 4, 4});
    return tables;
}

// Words, seed and attributes come from the keyword made for the field type; the other values are
// set by hand to pass validation. Weather and background are both 0 so that they agree. Area class
// 13 and scene kind 2 are needed: the descriptor tests show 12 and 1 being refused.
AreaAdmission disc_field_admission(std::uint32_t field_type) {
    const data::KeywordArea keyword = support::field_scene_keyword(field_type);
    AreaAdmission a;
    a.words = keyword.word_ids;
    a.seed = keyword.field_seed;
    a.attrs = keyword.attrs;
    a.attrs.weather = 0;  // the synthetic disc's background 0, "xsky1"
    a.area_class = 13;
    a.background = 0;
    a.scene_kind = 2;
    return a;
}

// The calls are kept beside the result, so they can be read after the effects object is gone.
struct DiscFieldRun {
    std::expected<GeneratedNormalField, std::string> field;
    std::vector<std::string> calls;
};

// Each run makes its own effects and steps, so nothing carries over between two runs on the same
// archive. A refused descriptor fails the test and returns its error with no calls, which keeps
// the dereference below from touching an empty result. The 9 is the server byte that must come
// back in the surface.
DiscFieldRun disc_field_generate(const std::shared_ptr<const data::Archive>& archive,
                                 const std::shared_ptr<const data::OfflineTables>& tables, std::uint32_t field_type) {
    auto effects = std::make_shared<RecordingFieldEffects>();
    DiscNormalFieldSteps steps(archive, tables, effects);
    const AreaAdmission admission = disc_field_admission(field_type);
    auto descriptor = validate_normal_field_descriptor(admission);
    EXPECT_TRUE(descriptor) << descriptor.error();
    if (!descriptor) return {std::unexpected(descriptor.error()), {}};
    auto field = generate_normal_field(steps, admission, *descriptor, 9);
    return {std::move(field), effects->calls};
}

// The expected values are taken from the generated placement and entrances rather than written
// out, so the test holds for whatever layout the seed gives.
TEST(DiscNormalField, GeneratesTheSyntheticFieldFromItsAdmission) {
    const auto archive = support::archive_of_members("disc-field", disc_field_members());
    const auto tables = disc_field_tables("TEX_ground");
    const DiscFieldRun first = disc_field_generate(archive, tables, 3);
    ASSERT_TRUE(first.field) << first.field.error();
    const GeneratedNormalField& field = *first.field;

    // The field holds its area and minimap by base type. The casts reach the disc types, and a
    // null result means that the steps assembled another type.
    const auto* environment = dynamic_cast<const DiscFieldEnvironment*>(field.area.get());
    ASSERT_NE(environment, nullptr);
    const data::LathrimFieldPlacement& placement = *environment->scene.placement;
    EXPECT_EQ(field.area_kind, 0u);
    EXPECT_EQ(field.start_world, placement.start_world);
    // The word is 4 plus the field type shifted by 8, here 4 + 768 = 772. The background would be
    // added at bit 16, but it is 0 in this admission.
    EXPECT_EQ(field.scene_word, 4u + (3u << 8));
    EXPECT_EQ(field.surface.server_ui_byte, 9);
    const auto* minimap = dynamic_cast<const DiscFieldMinimap*>(field.surface.minimap.get());
    ASSERT_NE(minimap, nullptr);
    EXPECT_EQ(minimap->map.field_type, 3u);
    EXPECT_FALSE(environment->collision.objects.empty());

    // The water at the first water spot, then an emitter on each entrance.
    std::vector<std::string> want;
    // A placement may have no water spot. Then no water line is expected and the emitters come
    // first. The size passed on is the area level.
    if (const data::FieldObjectRecord* spot = field_water_spot(placement))
        want.push_back(fmt::format("water {} {} size {}", std::bit_cast<float>(spot->world[0].bits),
                                   std::bit_cast<float>(spot->world[1].bits), disc_field_admission(3).attrs.area_level));
    for (const data::NativeVec4& point : environment->entrances.points)
        want.push_back(fmt::format("emitter 0x006700ee {} {}", std::bit_cast<float>(point[0].bits),
                                   std::bit_cast<float>(point[1].bits)));
    EXPECT_EQ(first.calls, want);
    // Field type 3 has a mist and no particles or drops; the stream goes on from where generation left it.
    ASSERT_TRUE(environment->weather);
    const FieldWeather& weather = *environment->weather;
    EXPECT_TRUE(weather.mist);
    ASSERT_TRUE(weather.mist_texture);
    EXPECT_EQ(weather.mist_texture->member, "field_eff");
    EXPECT_EQ(weather.mist_texture->object, 5u);
    EXPECT_TRUE(weather.particles.empty());
    EXPECT_TRUE(weather.drops.empty());
    // The weather's count starts from the terrain's, so at least one more draw must show. The
    // exact number is left open.
    EXPECT_GE(weather.rng.count, placement.terrain.rng.count + 1);

    // A second run with fresh steps must give the same start and the same calls, so the result
    // depends on the admission and not on state left by the first run.
    const DiscFieldRun second = disc_field_generate(archive, tables, 3);
    ASSERT_TRUE(second.field) << second.field.error();
    EXPECT_EQ(second.field->start_world, field.start_world);
    EXPECT_EQ(second.calls, first.calls);
}

// The jungle case passes descriptor validation and is refused by generation itself, so its text
// has no step prefix. The other two carry the prefix of the step that failed, followed by the
// asset error.
TEST(DiscNormalField, DiscFailuresCarryTheirStepsPrefix) {
    auto without_sky = disc_field_members();
    // Only the sky sheet is taken out, so the steps before the presentation still succeed.
    std::erase_if(without_sky, [](const auto& member) { return member.first == "xsky1.wbx"; });
    struct Case {
        const char* what;
        std::shared_ptr<const data::Archive> archive;
        std::string minimap_name;
        std::uint32_t field_type;
        std::string error;
    };
    const Case cases[] = {
        {"the jungle", support::archive_of_members("disc-field-a", disc_field_members()), "TEX_ground", 4,
         "jungle area has no ordinary surface"},
        {"no sky", support::archive_of_members("disc-field-b", without_sky), "TEX_ground", 3,
         "Lathrim field presentation: not found: xsky1"},
        {"no minimap texture", support::archive_of_members("disc-field-c", disc_field_members()), "TEX_none",
         3, "Lathrim field minimap: format: Lathrim field minimap TEX_none"},
    };
    for (const Case& c : cases) {
        const DiscFieldRun run = disc_field_generate(c.archive, disc_field_tables(c.minimap_name), c.field_type);
        // The assertion must come before the error is read, because an expected that holds a value
        // has no error to read.
        ASSERT_FALSE(run.field) << c.what;
        EXPECT_EQ(run.field.error(), c.error) << c.what;
    }
}

}  // namespace
}  // namespace ostwend::client
