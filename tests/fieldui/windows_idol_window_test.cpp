/*
 * Follows a statue's window from opening to reward. open_idol_window sets idol_state and
 * windows.idol, and claim_idol_reward then runs once per frame until the statue has been asked.
 * Only after that can an answer be stored, through store_statue_outcome or, from a decoded server
 * outcome, take_statue_outcome. The next frames of claim_idol_reward turn the answer into a
 * notice, an item receipt or a quiet end. Most tests start from asked_statue, because an answer
 * that comes earlier is refused.
 */
#include "fieldui/windows/idol_window.hpp"

#include "fieldui/core/ui_requests.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"
#include "protocol/admission/server_outcome.hpp"
#include "support/inventory_catalog.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

namespace ostwend::fieldui {
namespace {

// Must not be 0, since object 0 never opens a window.
constexpr std::uint64_t STATUE = 5;

// Opens the window and steps it until the statue has been asked and waits for the answer.
FieldUi asked_statue() {
    FieldUi ui;
    // These are EXPECT checks because the helper returns a value, and gtest's ASSERT macros work
    // only in functions returning void.
    EXPECT_TRUE(open_idol_window(ui, STATUE));
    EXPECT_TRUE(ui.windows.idol);
    // The first frames hold the pad while the statue turns to the player.
    EXPECT_TRUE(claim_idol_reward(ui, 0, 0, &support::inventory_catalog()));
    // With the call above this makes 23 frames, after which the step stands at state 10 with input
    // switched off: the state that waits for an answer.
    for (int i = 0; i < 22; ++i) claim_idol_reward(ui, 0, 0, &support::inventory_catalog());
    EXPECT_EQ(ui.idol_state->statue_step.state, 10);
    EXPECT_EQ(ui.idol_state->takes_input, 0);
    return ui;
}

// Packs an item the way statue_items holds it, with the id in the low sixteen bits and the
// category above: entry(1, 11) is 0x000B0001.
std::uint32_t entry(std::uint16_t id, std::uint8_t category) { return std::uint32_t{id} | std::uint32_t{category} << 16; }

TEST(IdolWindow, OpensOnlyForAStatueWhileNothingElseIsUp) {
    const struct {
        const char* name;
        std::uint64_t object;
        // Puts the window's surroundings into the state that should block the opening. The lambdas
        // capture nothing, so they convert to plain function pointers.
        void (*set)(FieldUi&);
    } cases[] = {
        {"object 0", 0, [](FieldUi&) {}},
        {"already open", STATUE, [](FieldUi& ui) { open_idol_window(ui, 9); }},
        {"pond", STATUE, [](FieldUi& ui) { ui.windows.pond = true; }},
        {"menu", STATUE, [](FieldUi& ui) { ui.menu_mode = 1; }},
        {"message", STATUE, [](FieldUi& ui) { ui.windows.menu_message.text_state = 2; }},
    };
    for (const auto& c : cases) {
        FieldUi ui;
        c.set(ui);
        // A refused opening must leave an existing window alone: in the "already open" row the
        // object is 9 before and after, in the others there is no state and both sides read 0.
        const std::uint64_t before = ui.idol_state ? ui.idol_state->statue_object : 0;
        EXPECT_FALSE(open_idol_window(ui, c.object)) << c.name;
        EXPECT_EQ(ui.idol_state ? ui.idol_state->statue_object : 0, before) << c.name;
    }
    FieldUi closed;
    // With no window open the call reports false, here even without a catalog.
    EXPECT_FALSE(claim_idol_reward(closed, 0, 0, nullptr));
}

TEST(IdolWindow, TheAnswerIsStoredOnlyForThisStatueOnceAsked) {
    FieldUi fresh;
    open_idol_window(fresh, STATUE);
    EXPECT_FALSE(store_statue_outcome(fresh, {.value = STATUE, .kind = 1}, 0, {}));  // not asked yet
    FieldUi ui = asked_statue();
    EXPECT_FALSE(store_statue_outcome(ui, {.value = 6, .kind = 1}, 0, {}));
    // The right statue number is not enough; kind 3 is not an answer this window takes.
    EXPECT_FALSE(store_statue_outcome(ui, {.value = STATUE, .kind = 3}, 0, {}));
    // Kind 21 names its statue in the separate argument, not in value. Here that argument is 6, so
    // the answer belongs to another statue.
    EXPECT_FALSE(store_statue_outcome(ui, {.value = 0, .kind = 21}, 6, {}));
    EXPECT_TRUE(store_statue_outcome(ui, {.value = STATUE, .kind = 22}, 0, {}));
    EXPECT_EQ(ui.idol_state->reply_state, STATUE_ANSWERED);
    // The first answer has moved reply_state on from waiting, so a second one cannot overwrite it.
    EXPECT_FALSE(store_statue_outcome(ui, {.value = STATUE, .kind = 1}, 0, {}));  // answered already
}

TEST(IdolWindow, TheRewardEndsTheWindowWithItsNotice) {
    std::array<std::uint8_t, 16> member{};
    // The same sixteen bytes serve as the player id of Rin below; that match is how the notice for
    // a party member gets its name.
    member.fill(3);
    const struct {
        const char* name;
        StatueOutcome outcome;
        // No value here means that the window closes without queueing a notice, as for kind 0
        // without party flags and for kind 22.
        std::optional<NoticeKind> notice;
        std::optional<std::string> first;
    } cases[] = {
        {"own item", {.value = STATUE, .kind = 1, .item_id = 2, .category = 11}, NoticeKind::ItemObtained, "Elixir 98"},
        {"inventory full", {.value = STATUE, .kind = 1, .item_id = 2, .category = 11, .inventory_full = 1},
         NoticeKind::InventoryFull, std::nullopt},
        {"party member", {.value = STATUE, .kind = 0, .item_id = 2, .category = 11, .party_flags = 1, .member = member},
         NoticeKind::MemberReceived, "Rin"},
        {"party absent", {.value = STATUE, .kind = 1, .party_flags = 1, .party_absent = 1}, NoticeKind::GatherAtChest,
         std::nullopt},
        {"kind 0 alone", {.value = STATUE, .kind = 0, .item_id = 2, .category = 11}, std::nullopt, std::nullopt},
        {"kind 22", {.value = STATUE, .kind = 22, .item_id = 2, .category = 11}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        FieldUi ui = asked_statue();
        // Rin is in the party in every case, yet only the party member row may name her.
        ui.party_members.push_back({.name = "Rin", .player_id = member});
        ASSERT_TRUE(store_statue_outcome(ui, c.outcome, 0, {})) << c.name;
        // One frame after the answer is enough to queue the notice and clear both idol_state and
        // windows.idol.
        claim_idol_reward(ui, 0, 0, &support::inventory_catalog());
        EXPECT_FALSE(ui.idol_state) << c.name;
        EXPECT_FALSE(ui.windows.idol) << c.name;
        if (!c.notice) {
            EXPECT_TRUE(ui.field_notices.queue.empty()) << c.name;
            // The queue is empty here, so the checks on its front element below must not run.
            continue;
        }
        ASSERT_EQ(ui.field_notices.queue.size(), 1u) << c.name;
        EXPECT_EQ(ui.field_notices.queue.front().kind, *c.notice) << c.name;
        EXPECT_EQ(ui.field_notices.queue.front().first, c.first) << c.name;
    }
}

// The decoded answers the field hands over: which the window takes, and what it reads of them.
TEST(IdolWindow, DecodedAnswersReachTheWindowAsItReadsThem) {
    std::array<std::uint8_t, 16> member{};
    member.fill(3);
    // Category and entry of the item become category and item_id, and outcome_value becomes the
    // statue number to match.
    const protocol::ServerOutcome claim{.kind = 1, .item = protocol::ItemRef{.category = 11, .entry = 2},
                                        .outcome_value = STATUE, .blob = member, .flag_a = true, .flag_b = true};
    EXPECT_EQ(statue_outcome_of(claim),
              (StatueOutcome{.value = STATUE, .kind = 1, .item_id = 2, .category = 11, .inventory_full = 1,
                             .party_flags = 1, .member = member, .party_absent = 1}));
    // Without an item or a member id the remaining fields keep their defaults.
    EXPECT_EQ(statue_outcome_of({.kind = 0, .outcome_value = STATUE}),
              (StatueOutcome{.value = STATUE, .kind = 0}));

    // A kind 21 outcome carries its items in three separate fields, which end up in statue_items
    // in the same order.
    const protocol::ServerOutcome items{.kind = 21, .item = protocol::ItemRef{.category = 11, .entry = 1},
                                        .item_2 = protocol::ItemRef{.category = 12, .entry = 2},
                                        .item_3 = protocol::ItemRef{.category = 13, .entry = 3},
                                        .outcome_value = STATUE};
    // A refused outcome must leave reply_state at waiting, so that the real answer can still come.
    // The last row names this statue but has kind 16, which shows that the number alone does not
    // decide.
    const struct {
        const char* name;
        protocol::ServerOutcome outcome;
        bool taken;
        std::uint16_t reply;
    } cases[] = {
        {"the claim", claim, true, STATUE_ANSWERED},
        {"another statue's claim", {.kind = 0, .outcome_value = 6}, false, STATUE_WAITING},
        {"the three items", items, true, STATUE_ITEMS},
        {"another code for the statue", {.kind = 16, .item = protocol::ItemRef{.category = 11, .entry = 2},
                                         .outcome_value = STATUE}, false, STATUE_WAITING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = asked_statue();
        EXPECT_EQ(take_statue_outcome(ui, c.outcome), c.taken);
        EXPECT_EQ(ui.idol_state->reply_state, c.reply);
        if (c.reply == STATUE_ITEMS) {
            EXPECT_EQ(ui.idol_state->statue_items,
                      (std::array<std::uint32_t, 3>{entry(1, 11), entry(2, 12), entry(3, 13)}));
        }
    }
    FieldUi closed;
    EXPECT_FALSE(take_statue_outcome(closed, claim));
}

TEST(IdolWindow, ThreeItemsArePresentedLastFirst) {
    FieldUi ui = asked_statue();
    // Each id and category differs, so a wrong order in the receipt cannot go unnoticed.
    const std::array<std::uint32_t, 3> items{entry(1, 11), entry(2, 12), entry(3, 13)};
    // The outcome has no value of its own; the third argument ties it to the statue.
    ASSERT_TRUE(store_statue_outcome(ui, {.kind = 21}, STATUE, items));
    claim_idol_reward(ui, 0, 0, &support::inventory_catalog());  // the answer read
    claim_idol_reward(ui, 0, 0, &support::inventory_catalog());  // the items given
    ASSERT_TRUE(ui.idol_state);
    ASSERT_TRUE(ui.idol_state->idol_receipt);
    // The item sent last stands at the front of the queue: items sent as 1, 2, 3 are presented as
    // 3, 2, 1.
    EXPECT_EQ(ui.idol_state->idol_receipt->items,
              (std::deque<ReceiptItem>{{3, 13}, {2, 12}, {1, 11}}));
    // Input was off while waiting and is on again once the receipt is up.
    EXPECT_EQ(ui.idol_state->takes_input, 1);
}

TEST(IdolWindow, AMissingItemEndsTheWindowQuietlyWithOneLine) {
    // Created before the window runs, so that it can catch the warning.
    support::LogCapture log("ostwend_fieldui::idol");
    FieldUi ui = asked_statue();
    // Only the middle item is missing. The answer is still stored, and the gap is found on the
    // second frame, when the items would be given; the two good items are not presented either.
    const std::array<std::uint32_t, 3> items{entry(1, 11), data::STATUE_NO_ITEM, entry(3, 13)};
    ASSERT_TRUE(store_statue_outcome(ui, {.kind = 21}, STATUE, items));
    claim_idol_reward(ui, 0, 0, &support::inventory_catalog());
    EXPECT_FALSE(claim_idol_reward(ui, 0, 0, &support::inventory_catalog()));
    EXPECT_FALSE(ui.idol_state);
    EXPECT_FALSE(ui.windows.idol);
    // The whole list is compared, so a second log line would fail the test as well.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning statue 5 window ended: native statue reply requires three items"}));
    // The window ends without queueing any event for the interface.
    EXPECT_TRUE(drain_ui_events(ui).empty());
}

}  // namespace
}  // namespace ostwend::fieldui
