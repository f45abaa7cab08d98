/*
 * Checks the pieces that outcome handling is built from: translating a wire kind into an outcome
 * code, comparing two outcomes, and finding the item and member names that notices show. The first
 * two work on plain values, while the notice and member tests change one FieldUi step by step, so
 * the order of their statements matters. The notice test also follows a pushed notice to the queue
 * and, for a received item, to the notification feed.
 */
#include "fieldui/server/server_outcomes.hpp"

#include "fieldui/state/field_ui.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace ostwend::fieldui {
namespace {

using protocol::ItemRef;
using protocol::ServerOutcome;

// Checks the mapping in both directions: each listed wire kind gives its code, and whatever the
// table leaves out gives SERVER_OUTCOME_NONE.
TEST(ServerOutcomes, TheWireKindsGiveTheCodes) {
    // Each code with the wire kind that yields it; kind 12 gives code 0, or 1 when its item is present.
    const struct {
        std::uint16_t code;
        std::uint8_t wire;
    } table[] = {
        {0, 12},  {2, 22},  {3, 20},  {4, 21},  {5, 14},  {6, 15},  {7, 16},  {8, 17},  {9, 23},
        {10, 13}, {11, 10}, {12, 1},  {13, 4},  {14, 8},  {15, 5},  {16, 6},  {17, 26}, {18, 18},
        {19, 19}, {20, 24}, {21, 11}, {23, 9},  {24, 25}, {25, 7},  {26, 2},  {27, 3},
    };
    // Indexed by wire kind, so every wire value in the table must stay below
    // SERVER_OUTCOME_TAG_LIMIT.
    std::array<bool, protocol::SERVER_OUTCOME_TAG_LIMIT> used{};
    for (const auto& row : table) {
        // The int conversion makes a failure print the wire kind as a number; a std::uint8_t would
        // be streamed as a character.
        EXPECT_EQ(protocol::server_outcome_kind(row.wire), row.code) << int{row.wire};
        used[row.wire] = true;
    }
    // The one wire kind no code has, and kinds past the table, give no outcome.
    for (std::uint8_t wire = 0; wire < used.size(); ++wire) {
        // Wire kind 0 is in no row, so it is checked here.
        if (!used[wire]) EXPECT_EQ(protocol::server_outcome_kind(wire), protocol::SERVER_OUTCOME_NONE) << int{wire};
    }
    // The limit itself is the first value outside the array, which the loop above cannot reach.
    EXPECT_EQ(protocol::server_outcome_kind(protocol::SERVER_OUTCOME_TAG_LIMIT), protocol::SERVER_OUTCOME_NONE);
}

// Equality depends on the code, since each code uses only some of the fields. Money (5) compares
// outcome_value, so 10 and 11 differ, but a chest's receipt (16) ignores it, so 1 and an unset
// value are equal. Code 25 carries no values, so its outcomes are always equal. For chest boxes
// (23) the slot counts too: a blade in item does not equal a blade in item_2.
TEST(ServerOutcomes, OutcomesCompareByTheValuesTheirVariantCarries) {
    const ItemRef blade{.category = 0, .entry = 4};
    const ItemRef elixir{.category = 10, .entry = 2};
    const protocol::Identity someone{1, 2, 3};
    const struct {
        const char* name;
        ServerOutcome a;
        ServerOutcome b;
        bool equal;
    } cases[] = {
        {"a claim with and without its item", {.kind = 0, .outcome_value = 7}, {.kind = 1, .item = blade, .outcome_value = 7}, false},
        {"two claims without items", {.kind = 0, .outcome_value = 7}, {.kind = 0, .outcome_value = 7}, true},
        {"claims with one item", {.kind = 1, .item = blade, .outcome_value = 7, .flag_b = true},
         {.kind = 1, .item = blade, .outcome_value = 7, .flag_b = true}, true},
        {"claims of other players", {.kind = 0, .outcome_value = 7, .blob = someone}, {.kind = 0, .outcome_value = 7}, false},
        {"claims with other flags", {.kind = 0, .outcome_value = 7, .flag_a = true}, {.kind = 0, .outcome_value = 7}, false},
        {"money", {.kind = 5, .outcome_value = 10}, {.kind = 5, .outcome_value = 11}, false},
        {"money and another variant", {.kind = 5, .outcome_value = 10}, {.kind = 6, .outcome_value = 10}, false},
        {"receipts of one item", {.kind = 16, .item = elixir, .outcome_value = 1}, {.kind = 16, .item = elixir}, true},
        {"receipts of two items", {.kind = 17, .item = elixir}, {.kind = 17, .item = blade}, false},
        {"routed receipts", {.kind = 18, .item = elixir, .route = 1}, {.kind = 18, .item = elixir, .route = 2}, false},
        {"trap boxes with and without a trap", {.kind = 19, .outcome_value = 3, .outcome_code = 1},
         {.kind = 19, .outcome_value = 3}, false},
        {"statues", {.kind = 21, .item = blade, .item_2 = elixir, .item_3 = blade, .outcome_value = 9},
         {.kind = 21, .item = blade, .item_2 = elixir, .item_3 = elixir, .outcome_value = 9}, false},
        {"chests with one item each", {.kind = 23, .item = blade, .outcome_value = 3, .outcome_code = 156},
         {.kind = 23, .item_2 = blade, .outcome_value = 3, .outcome_code = 156}, false},
        {"chests alike", {.kind = 23, .item_2 = blade, .outcome_value = 3, .outcome_code = 156},
         {.kind = 23, .item_2 = blade, .outcome_value = 3, .outcome_code = 156}, true},
        {"a member's receipt", {.kind = 24, .blob = someone}, {.kind = 24, .item = elixir, .blob = someone}, false},
        {"codes without values", {.kind = 25, .outcome_value = 1}, {.kind = 25, .outcome_value = 2}, true},
        {"no outcome", {}, {}, true},
        {"different codes", {.kind = 26}, {.kind = 27}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome_eq(c.a, c.b), c.equal);
        // Repeats the comparison with the sides swapped, so a check that looks at only one side's
        // fields, such as an item present in just one of them, is caught.
        EXPECT_EQ(outcome_eq(c.b, c.a), c.equal);
    }
}

TEST(ServerOutcomes, NoticesNameTheCataloguesEntries) {
    const data::Catalog& catalog = support::inventory_catalog();
    // The entry comes first and the category second, the reverse of ItemRef's field order: (4, 0)
    // is the blade with category 0 and entry 4.
    EXPECT_EQ(catalog_entry_name(catalog, 4, 0), std::optional<std::string>("Blade 04"));
    EXPECT_EQ(catalog_entry_name(catalog, 2, 10), std::optional<std::string>("Elixir 98"));
    EXPECT_EQ(catalog_entry_name(catalog, 900, 10), std::nullopt);
    EXPECT_EQ(catalog_entry_name(catalog, 900, 3), std::nullopt);

    FieldUi ui;
    queue_carry_limit_notice(ui, 2, 10);  // no catalogue: nothing
    EXPECT_TRUE(ui.field_notices.queue.empty());
    ui.catalog = &catalog;
    queue_carry_limit_notice(ui, 900, 10);  // an item the catalogue lacks: nothing
    EXPECT_TRUE(ui.field_notices.queue.empty());
    // The two calls before this queued nothing, so the single notice expected next can only come
    // from this one.
    queue_carry_limit_notice(ui, 2, 10);
    ASSERT_EQ(ui.field_notices.queue.size(), 1u);
    EXPECT_EQ(ui.field_notices.queue[0], (FieldNotice{.kind = NoticeKind::CarryLimit, .first = "Elixir 98"}));

    // A received item is routed as a receipt (kept in the log); any other kind only waits in the queue.
    ui.field_notices.queue.clear();
    // The feed is still empty after this push, which shows that neither the earlier carry-limit
    // notice nor this one is logged.
    push_field_notice(ui, FieldNotice{.kind = NoticeKind::InventoryFull});
    EXPECT_TRUE(ui.notification_feed.entries.empty());
    push_field_notice(ui, FieldNotice{.kind = NoticeKind::ItemObtained, .first = "Elixir 98"});
    ASSERT_EQ(ui.notification_feed.entries.size(), 1u);
    EXPECT_EQ(ui.notification_feed.entries[0].name, "Elixir 98");
    // The queue was cleared before these two pushes, so a size of 2 means the receipt was queued
    // as well as logged.
    EXPECT_EQ(ui.field_notices.queue.size(), 2u);
}

TEST(ServerOutcomes, MembersAreNamedFromThePartyThenThePlayer) {
    FieldUi ui;
    const PlayerId mine{9};
    const PlayerId theirs{4};
    // With no party and no player set yet, the lookup gives no name.
    EXPECT_EQ(find_member_name(ui, theirs), std::nullopt);
    ui.social.party = std::vector<PlayerCard>{{.name = "Ash", .player_id = theirs}};
    // The player's own name is found through this identity: id 9 is not in the party, but it
    // matches here and so gives "Wren".
    ui.local_identity = mine;
    ui.player = PlayerRecord{.name = "Wren"};
    EXPECT_EQ(find_member_name(ui, theirs), std::optional<std::string>("Ash"));
    EXPECT_EQ(find_member_name(ui, mine), std::optional<std::string>("Wren"));
    // Id 5 is neither in the party nor the local player, so the player's name must not be used as
    // a fallback.
    EXPECT_EQ(find_member_name(ui, PlayerId{5}), std::nullopt);
}

}  // namespace
}  // namespace ostwend::fieldui
