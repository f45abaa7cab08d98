/*
 * Checks how a town takes in social snapshots and the pages of dungeon objects.
 * check_field_warp_authority is run first with recording services, which show what it calls and in
 * which order, and then with the real field UI services, where the result is read from the town's
 * UI. The last test feeds pages to apply_dungeon_object_page, which builds on one map from page to
 * page and must leave it alone when a page is invalid.
 */
#include "client/town/town_social.hpp"

#include "client/town/lathrim_town.hpp"
#include "support/archive_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

/// Services that record what the snapshot asked for; the snapshot's application fails when told to.
struct RecordingServices {
    std::vector<std::string> calls;
    std::optional<std::string> refuse;
    // The callbacks hold a pointer to this object, so it must stay in place and alive while they
    // are in use.
    TownSocialServices services() {
        return {.apply_session_snapshot = [this](fieldui::FieldUi&, const data::Archive&, const protocol::Identity&,
                                                 const TownSocialSnapshot&) -> std::expected<void, std::string> {
                    // Recorded before the refusal is looked at, so a refused snapshot still shows
                    // up in calls.
                    calls.push_back("snapshot");
                    if (refuse) return std::unexpected(*refuse);
                    return {};
                },
                .begin_area_server_switch = [this](fieldui::FieldUi&, std::uint16_t n) {
                    calls.push_back("switch " + std::to_string(n));
                },
                .begin_field_warp = [this](fieldui::FieldUi&, const std::array<std::uint8_t, 12>& d) {
                    calls.push_back("warp " + std::to_string(d[0]));
                }};
    }
};

TEST(TownSocial, WarpAuthorityIsCheckedBeforeAnythingIsApplied) {
    const auto archive = support::scanned_archive("town_social_archive", {{"other", {1}}});
    // The town below has id 2, so this origin matches and the other one, 3, doesn't.
    const FieldWarpAuthority home{.destination = {7}, .origin = 2};
    const FieldWarpAuthority elsewhere{.destination = {7}, .origin = 3};
    struct Case {
        const char* label;
        bool identity;
        std::optional<FieldWarpAuthority> warp;
        std::optional<std::uint16_t> server_switch;
        std::optional<std::string> refuse;
        std::string error;  // empty: accepted
        std::vector<std::string> calls;
    };
    // The calls column carries the order: snapshot first, then the server switch, then the warp. A
    // foreign origin or a missing identity leaves it empty, so even the valid switch to 4 isn't
    // begun. A refused snapshot stops after the first call, and its error text is passed on
    // unchanged.
    const Case cases[] = {
        {"plain snapshot", true, std::nullopt, std::nullopt, std::nullopt, "", {"snapshot"}},
        {"switch and warp", true, home, std::uint16_t{4}, std::nullopt, "", {"snapshot", "switch 4", "warp 7"}},
        {"warp from another town", true, elsewhere, std::uint16_t{4}, std::nullopt,
         "field warp authority named a different origin Zere Dezezu", {}},
        {"no identity", false, home, std::nullopt, std::nullopt, "social snapshot reached an unauthenticated town",
         {}},
        {"snapshot refused", true, home, std::uint16_t{4}, "session snapshot: bad portrait", "session snapshot: bad portrait",
         {"snapshot"}},
    };
    for (const Case& c : cases) {
        TownMode town;
        town.town_id = TownId{2};
        if (c.identity) town.identity = fieldui::CharacterIdentity{};
        RecordingServices recorder{.refuse = c.refuse};
        const auto checked = check_field_warp_authority(
            town, *archive, {.warp = c.warp, .server_switch = c.server_switch}, recorder.services());
        EXPECT_EQ(checked.has_value() ? std::string() : checked.error(), c.error) << c.label;
        EXPECT_EQ(recorder.calls, c.calls) << c.label;
    }
}

TEST(TownSocial, TheFieldUiServicesInstallTheSnapshotAndBeginTheDeparture) {
    const auto archive = support::scanned_archive("town_social_field_ui", {{"other", {1}}});
    TownMode town;
    town.town_id = TownId{2};
    town.identity = fieldui::CharacterIdentity{};
    // Asks for a switch to server 3 without a warp, so the departure seen at the end comes from
    // the switch alone.
    TownSocialSnapshot social{.server_switch = 3};
    social.snapshot.addresses = {protocol::AddressEntry{.card = {.identity = {7}, .name = "Birch"}, .online = true}};
    ASSERT_TRUE(check_field_warp_authority(town, *archive, social, field_ui_social_services()).has_value());
    const fieldui::FieldUi& ui = town.ui.field_ui;
    ASSERT_EQ(ui.member_addresses.size(), 1u);
    EXPECT_EQ(ui.member_addresses[0].name, "Birch");
    EXPECT_TRUE(ui.session.has_value());
    // The server may be held as chosen or as pending; the test accepts either, as long as 3
    // arrived in one of them.
    EXPECT_TRUE(ui.rift_gate.chosen_server == 3 || ui.rift_gate.pending_warp_server == 3);
}

// The index of 1 matches the dungeon the pages are applied for; the id is the key in the map.
protocol::DungeonObjectEntry object(std::uint64_t id, float x = 1000.0f) {
    return {.x = x, .y = 1000.0f, .z = 0.0f, .w = 1.0f, .id = id, .index = 1, .floor = 2, .room = 3, .kind = 0};
}

TEST(TownSocial, DungeonObjectPagesFollowTheFirstAndLastPage) {
    const protocol::AreaScene location = protocol::Dungeon{.index = 1};
    DungeonObjectMap map;
    // Id 1 comes back on the second page with another x. Across pages that is an update, so the
    // map ends with 1, 2 and 3 and the later x of 2000.
    const std::vector<protocol::DungeonObjectEntry> first{object(1), object(2)}, last{object(3), object(1, 2000.0f)};
    ASSERT_TRUE(apply_dungeon_object_page(map, location, true, false, first).has_value());
    ASSERT_TRUE(apply_dungeon_object_page(map, location, false, true, last).has_value());
    EXPECT_EQ(map.entries.size(), 3u);
    EXPECT_EQ(map.entries.at(1).x, 2000.0f);
    // A one-page snapshot without 2 and 3 removes them.
    ASSERT_TRUE(apply_dungeon_object_page(map, location, true, true, std::vector{object(1)}).has_value());
    EXPECT_EQ(map.entries.size(), 1u);

    auto other_dungeon = object(4);
    other_dungeon.index = 2;
    // Three separate defects: an id twice within one page, an entry of another dungeon, and the id
    // 0.
    const std::vector<std::vector<protocol::DungeonObjectEntry>> broken{
        {object(5), object(5)}, {object(6), other_dungeon}, {object(0)}};
    for (const auto& page : broken) {
        // Sent as a whole snapshot, so if the page were applied before it was checked, object 1
        // would vanish or 5 or 6 would appear. The good entry ahead of the foreign one must not be
        // kept either.
        const auto applied = apply_dungeon_object_page(map, location, true, true, page);
        ASSERT_FALSE(applied.has_value());
        EXPECT_EQ(applied.error(), "invalid dungeon object map page");
        EXPECT_EQ(map.entries.size(), 1u);
        EXPECT_TRUE(map.entries.contains(1));
    }
}

}  // namespace
}  // namespace ostwend::client
