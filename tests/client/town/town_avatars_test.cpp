/*
 * Checks how a character's appearance, loadout and catalogue entry turn into resource names. An
 * appearance gives a body model, a clip name per state and a starter weapon; a loadout gives an
 * item reference, and the catalogue maps an item to its weapon resource. The tests need no disc or
 * archive, only literal values and a small generated catalogue.
 */
#include "client/town/town_avatars.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "support/catalog_builder.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

// Class and model come first because most callers vary only those; the order differs from that of
// the fields, so the initialisers are named.
protocol::Appearance look(std::uint8_t c, std::uint8_t model, std::uint8_t variant = 0, std::uint8_t colour = 0) {
    return {.character_class = c, .colour = colour, .variant = variant, .model = model};
}

TEST(TownAvatars, ClipNamesFollowTheBodyStem) {
    const auto names = avatar_asset_names(look(0, 0));
    ASSERT_TRUE(names.has_value()) << names.error();
    EXPECT_EQ(names->model, protocol::appearance_model_name(look(0, 0)).value());
    const std::string model = names->model;
    // Drops the underscore and what follows, and also the letter before it: "ct1ab_rd" has its
    // underscore at 5, so four characters remain, "ct1a". Clip names are built on that stem.
    const std::string base = model.substr(0, model.find('_') - 1);
    // Several states share a clip, and states without one of their own use "nut2". The pairs
    // sample both ends of such runs, for example 0 and 4 or 17 and 24.
    const std::pair<std::size_t, const char*> expected[] = {
        {0, "nut2"},  {4, "nut2"},  {5, "run0"},  {6, "wal0"},  {7, "dmg0"},  {8, "dmg1"},  {9, "dwn0"},
        {10, "dwn0"}, {11, "nut2"}, {14, "nut2"}, {15, "atc0"}, {16, "atc1"}, {17, "nut2"}, {24, "nut2"},
        {25, "atc0"}};
    for (const auto& [state, suffix] : expected) EXPECT_EQ(names->clips[state], "ANM_" + base + suffix) << state;
    EXPECT_EQ(names->weapon, "cwdhsw02");

    const auto fixed = body_clip_names("ct1ab_rd");
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ((*fixed)[5], "ANM_ct1arun0");
    EXPECT_EQ((*fixed)[0], "ANM_ct1anut2");
    // A wrong letter before the underscore, or nothing there at all, is refused with the full name
    // in the text. A name without an underscore is accepted and still loses its last letter.
    EXPECT_EQ(body_clip_names("ct1ax_rd").error(), "invalid Lathrim body resource ct1ax_rd");
    EXPECT_EQ(body_clip_names("_rd").error(), "invalid Lathrim body resource _rd");
    EXPECT_EQ(body_clip_names("ct1ab").value()[6], "ANM_ct1awal0");
}

TEST(TownAvatars, StarterWeaponsByClassAndModel) {
    struct Case {
        protocol::Appearance appearance;
        std::string weapon_or_error;
    };
    // The limits are tested from both sides: class 0 takes model 7 but not 8, and class 5 exists
    // but 6 does not. Model 9 is valid for class 1, so the model limit depends on the class.
    const Case cases[] = {
        {look(0, 7), "cwdhkn02_6"},
        {look(5, 0), "cw1hst00_2"},
        {look(5, 3), "cw1hst00_2"},
        {look(1, 9, 3, 2), "cw1hsw03_4"},
        {look(3, 4), "cw2hax04"},
        {look(0, 8), "invalid authenticated Lathrim character appearance"},
        {look(6, 0), "invalid authenticated Lathrim character appearance"},
    };
    for (const Case& c : cases) {
        const auto names = avatar_asset_names(c.appearance);
        // One string column serves both outcomes: the weapon on success, the error text otherwise.
        EXPECT_EQ(names.has_value() ? names->weapon : names.error(), c.weapon_or_error)
            << int{c.appearance.character_class} << "/" << int{c.appearance.model};
        if (names) {
            EXPECT_EQ(names->character_class, c.appearance.character_class);
        }
    }
}

TEST(TownAvatars, LoadoutWeaponIsTheFirstAtPositionFour) {
    protocol::Holdings holdings;
    EXPECT_EQ(loadout_weapon(holdings).error(), "authenticated Lathrim loadout has no weapon");
    // Rows at other positions are not used as a fallback; the error stays the same as for an empty
    // loadout.
    holdings.equipment = {{.position = 2, .item = {1, 5}}, {.position = 3, .item = {2, 6}}};
    EXPECT_EQ(loadout_weapon(holdings).error(), "authenticated Lathrim loadout has no weapon");
    holdings.equipment.push_back({.position = 4, .item = {0, 7}});
    holdings.equipment.push_back({.position = 4, .item = {0, 8}});
    EXPECT_EQ(loadout_weapon(holdings).value(), (protocol::ItemRef{0, 7}));
}

TEST(TownAvatars, EquippedWeaponResourceFromTheCatalogue) {
    // The row is made with 0 first and 12 second, while the lookup below takes them the other way
    // round, as 12, 0.
    auto with_resource = support::equipment_row(0, 12);
    with_resource.set("resource", support::json_string("cw1hsw09"));
    auto without = support::equipment_row(0, 13);
    without.set("resource", support::json_string(""));
    const auto catalog = data::build_catalog(support::catalog_document({with_resource.text(), without.text()}).text());
    ASSERT_TRUE(catalog.has_value()) << catalog.error().debug_text();

    EXPECT_EQ(equipped_weapon_resource(*catalog, 12, 0).value(), "cw1hsw09");
    EXPECT_EQ(equipped_weapon_resource(*catalog, 13, 0).error(), "equipped Lathrim weapon has no render resource");
    EXPECT_EQ(equipped_weapon_resource(*catalog, 14, 0).error(), "equipped weapon is missing from the Lathrim catalog");
    // Both numbers must match: 12 exists under 0 but not under 1.
    EXPECT_EQ(equipped_weapon_resource(*catalog, 12, 1).error(), "equipped weapon is missing from the Lathrim catalog");
    // The build's own catalogue is the test release's.
    EXPECT_EQ(equipped_weapon_resource(0, 0).value(), "wpn01");
}

}  // namespace
}  // namespace ostwend::client
