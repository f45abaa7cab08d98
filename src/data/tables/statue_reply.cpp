/*
 * Runs a reply sequence one call at a time: the caller keeps the state, passes the input and
 * receives the actions in order. A run goes from state 0 through the wait in state 1 to state 10,
 * where the reply either ends it or leads to state 2, which stores the items and ends it. Once
 * finished is set, further calls change nothing and return no actions.
 */
#include "data/tables/statue_reply.hpp"

#include <algorithm>

namespace ostwend::data {
namespace {

constexpr std::int16_t STATUE_WAIT_STEPS = 20;

StatueAction statue_window_action(std::uint8_t first, std::uint8_t second) {
    return StatueAction{.kind = 0, .bytes = {first, second}};
}

StatueAction statue_plain_action(std::uint8_t kind) { return StatueAction{.kind = kind}; }

}  // namespace

std::expected<std::vector<StatueAction>, std::string> step_statue_reply(StatueReplyState& state,
                                                                      const StatueReplyInput& input) {
    std::vector<StatueAction> actions;
    if (state.finished != 0) return actions;
    switch (state.state) {
    case 0:
        state.started = 1;
        state.target = STATUE_NO_ITEM;
        if (input.opened != 0) {
            state.target = input.target;
            state.opening_value = input.opening_value;
            actions.push_back(statue_window_action(15, 1));
            actions.push_back(StatueAction{.kind = 1, .value = input.opening_value});
        }
        state.state = 1;
        state.wait = 0;
        break;
    case 1: {
        // The count is tested as it was before the increment, so values 0 to 20 keep waiting: 21
        // calls stay in this state and the 22nd moves on.
        const auto waited = static_cast<std::int16_t>(state.wait);
        state.wait = static_cast<std::uint16_t>(state.wait + 1);
        if (waited <= STATUE_WAIT_STEPS) break;
        if (input.prompt_suppressed == 0) {
            actions.push_back(statue_plain_action(2));
            actions.push_back(statue_plain_action(3));
        }
        state.state = 10;
        break;
    }
    case 2:
        // Tested before anything is written, which is what leaves the state untouched on the
        // error.
        if (std::ranges::find(input.items, STATUE_NO_ITEM) != input.items.end())
            return std::unexpected(std::string("native statue reply requires three items"));
        // The sum is formed in 32 bits and then capped, so the counter stays at 10000 instead of
        // wrapping.
        state.replies = static_cast<std::uint16_t>(std::min<std::uint32_t>(state.replies + 1u, STATUE_REPLY_LIMIT));
        state.items = input.items;
        state.item_count = 3;
        state.finished = 1;
        actions.push_back(statue_plain_action(7));
        actions.push_back(StatueAction{.kind = 8, .items = input.items});
        break;
    case 10:
        // Reply 1 holds the machine here with no actions; 2 goes on to the items, and any other
        // value, 0 included, finishes.
        if (input.reply == 1) break;
        if (input.reply == 2) {
            actions.push_back(statue_plain_action(4));
            state.state = 2;
        } else {
            actions.push_back(statue_plain_action(5));
            state.finished = 1;
        }
        actions.push_back(statue_plain_action(6));
        actions.push_back(statue_window_action(0, 0));
        break;
    default:
        break;
    }
    return actions;
}

}  // namespace ostwend::data
