// The front end's world built from the disc: a root-town admission reaches the town's build with the admitted
// character's look and area server, and a loader without the front end's fonts builds nothing.

#include "client/frontend/world_disc.hpp"

#include "data/archive/archive_verify.hpp"
#include "data/disc/iso.hpp"
#include "support/font_bundle.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

struct SyntheticWorld {
    std::filesystem::path path;
    std::shared_ptr<const data::Archive> archive;
};

const SyntheticWorld& synthetic_world() {
    static const SyntheticWorld world = [] {
        SyntheticWorld w;
        w.path = support::scratch_dir("frontend_world_disc") / "lathrim.iso";
        support::write_file(w.path.string(), support::synthetic_lathrim_disc(1).bytes);
        auto image = data::open_disc_image_at(w.path);
        if (image) {
            auto archive = data::open_disc_archive(*image, "DATA/DATA.BIN");
            if (archive) w.archive = *archive;
        }
        return w;
    }();
    return world;
}

TEST(WorldDisc, TheAdmittedCharactersLookReachesTheTownsBuild) {
    if (!data::embedded_release().text("discs.json")) GTEST_SKIP() << "this build embeds no test release";
    const SyntheticWorld& world = synthetic_world();
    ASSERT_TRUE(world.archive);
    WorldLoaders loaders = disc_world_loaders(
        DiscWorldSetup{.image_path = world.path, .archive = world.archive, .fonts = support::synthetic_font_bundle()});
    const protocol::responses::RootTownAdmission answer{.player = 52, .character = {7}, .area_server = 1};
    // The synthetic disc holds the first town and the portraits of the admitted look (class 0, body code 4,
    // colour 0): the load gets as far as the character's weapon, which an admission without holdings lacks.
    const auto town = loaders.load_town(TownAdmission{.answer = answer,
                                                      .character = answer.character,
                                                      .area = 1,
                                                      .appearance = {.character_class = 0, .colour = 0, .variant = 4},
                                                      .name = "Ardent"});
    ASSERT_FALSE(town.has_value());
    EXPECT_EQ(town.error(), "authenticated Lathrim loadout has no weapon");
    // An area server outside the six fails before the disc is read.
    const protocol::responses::RootTownAdmission far{.player = 52, .character = {7}, .area_server = 9};
    const auto other = loaders.load_town(TownAdmission{.answer = far, .character = far.character, .area = 9});
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error(), "unsupported Lathrim Zere Dezezu 9");
}

TEST(WorldDisc, WithoutTheFrontEndsFontsNoTownIsBuilt) {
    WorldLoaders loaders = disc_world_loaders(DiscWorldSetup{.image_path = "/nonexistent.iso"});
    const protocol::responses::RootTownAdmission answer{.player = 52, .area_server = 1};
    const auto town = loaders.load_town(TownAdmission{.answer = answer, .area = 1});
    ASSERT_FALSE(town.has_value());
    EXPECT_EQ(town.error(), "the front end's fonts are not loaded");
}

}  // namespace
}  // namespace ostwend::client
