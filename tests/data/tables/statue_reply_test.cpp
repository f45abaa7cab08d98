/*
 * Exercises the statue reply state machine one step at a time. step_statue_reply changes the state
 * it is given and returns the actions of that step, or an error. The path runs from state 0
 * through a wait in state 1 to state 10, where a reply either finishes it or leads to state 2, and
 * there three items finish it. State and actions are both compared, so a field changed by mistake
 * shows up too.
 */
#include "data/tables/statue_reply.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::data {
namespace {

StatueAction act(std::uint8_t kind) { return StatueAction{.kind = kind}; }
// A window action has kind 0 and carries its two values in the first bytes; the fields not named
// keep their defaults.
StatueAction window(std::uint8_t a, std::uint8_t b) { return StatueAction{.kind = 0, .bytes = {a, b}}; }

constexpr std::array<std::uint32_t, 3> THREE_ITEMS{11, 22, 33};

TEST(StatueReply, FollowsTheTransitionTable) {
    // Fields left out of a state or input have their defaults, so each expected state also says
    // what is reset. A start with wait 9 ends with wait 0, and without an opening the given target
    // 0x1234 is replaced by STATUE_NO_ITEM.
    const struct {
        const char* name;
        StatueReplyState from;
        StatueReplyInput input;
        StatueReplyState to;
        std::vector<StatueAction> actions;
    } cases[] = {
        {"start with an opening", {.target = 5}, {.opened = 1, .target = 0x1234, .opening_value = 77},
         {.target = 0x1234, .state = 1, .opening_value = 77, .started = 1},
         {window(15, 1), StatueAction{.kind = 1, .value = 77}}},
        {"start without an opening", {.target = 5, .wait = 9}, {.target = 0x1234, .opening_value = 77},
         {.target = STATUE_NO_ITEM, .state = 1, .started = 1}, {}},
        {"waiting", {.state = 1, .wait = 20}, {}, {.state = 1, .wait = 21}, {}},
        {"the wait ends on the 22nd step", {.state = 1, .wait = 21}, {}, {.state = 10, .wait = 22},
         {act(2), act(3)}},
        {"prompts suppressed", {.state = 1, .wait = 21}, {.prompt_suppressed = 1}, {.state = 10, .wait = 22}, {}},
        {"a negative wait counter keeps waiting", {.state = 1, .wait = 0x8000}, {}, {.state = 1, .wait = 0x8001}, {}},
        {"reply 1 waits", {.state = 10}, {.reply = 1}, {.state = 10}, {}},
        {"reply 2 asks for items", {.state = 10}, {.reply = 2}, {.state = 2}, {act(4), act(6), window(0, 0)}},
        {"another reply finishes", {.state = 10}, {.reply = 7}, {.state = 10, .finished = 1},
         {act(5), act(6), window(0, 0)}},
        {"three items", {.state = 2, .replies = 4}, {.items = THREE_ITEMS},
         {.items = THREE_ITEMS, .item_count = 3, .state = 2, .replies = 5, .finished = 1},
         {act(7), StatueAction{.kind = 8, .items = THREE_ITEMS}}},
        {"replies stay at the limit", {.state = 2, .replies = 10000}, {.items = THREE_ITEMS},
         {.items = THREE_ITEMS, .item_count = 3, .state = 2, .replies = 10000, .finished = 1},
         {act(7), StatueAction{.kind = 8, .items = THREE_ITEMS}}},
        {"finished", {.state = 2, .finished = 1}, {.items = THREE_ITEMS}, {.state = 2, .finished = 1}, {}},
        {"state 3", {.state = 3}, {.opened = 1, .reply = 2}, {.state = 3}, {}},
        {"state 9", {.state = 9}, {.opened = 1, .reply = 2}, {.state = 9}, {}},
        {"state 11", {.state = 11}, {.opened = 1, .reply = 2}, {.state = 11}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The step writes to its argument, so the case's starting state is copied.
        StatueReplyState state = c.from;
        const auto actions = step_statue_reply(state, c.input);
        ASSERT_TRUE(actions.has_value()) << actions.error();
        EXPECT_EQ(*actions, c.actions);
        EXPECT_EQ(state, c.to);
    }
}

TEST(StatueReply, MissingItemFailsAndCanBeRepeated) {
    StatueReplyState state{.state = 2, .replies = 3};
    const StatueReplyState before = state;
    // Only the middle item is missing, which shows that one gap is enough to fail the step.
    const auto failed = step_statue_reply(state, StatueReplyInput{.items = {1, STATUE_NO_ITEM, 3}});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "native statue reply requires three items");
    // The reply count must still be 3 after the failure, otherwise repeating the step would count
    // the same reply twice.
    EXPECT_EQ(state, before);
    const auto repeated = step_statue_reply(state, StatueReplyInput{.items = THREE_ITEMS});
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(state.finished, 1);
}

TEST(StatueReply, WholeClaimReachesTheItems) {
    StatueReplyState state;
    std::vector<StatueAction> all;
    std::size_t steps = 0;
    // The same input is given on every step, so opened must have no effect once the start is done.
    // The loop stops at state 10, before any reply is needed.
    while (state.state != 10) {
        auto actions = step_statue_reply(state, StatueReplyInput{.opened = 1, .opening_value = 3});
        ASSERT_TRUE(actions.has_value());
        all.insert(all.end(), actions->begin(), actions->end());
        ++steps;
    }
    EXPECT_EQ(steps, 1u + 22u);  // the start, then 21 waits and the step that ends the wait
    EXPECT_EQ(all, (std::vector<StatueAction>{window(15, 1), StatueAction{.kind = 1, .value = 3}, act(2), act(3)}));
}

}  // namespace
}  // namespace ostwend::data
