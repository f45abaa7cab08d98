/*
 * Checks how pond states and pond updates change the field scene, using a UI and an effects object
 * that write their calls into one shared log. A state feeds rewards, dialogue and closing to the
 * UI and steps the pond; an update may carry a state, reset the pond, answer an opening or report
 * a leave. Both are ordered by one sequence number kept in the scene. The tests set the window
 * state, pond and flags first, apply one or more items, then compare the log and the scene.
 */
#include "client/field/pond_state.hpp"

#include "client/field/field_scene.hpp"

#include "support/native_words.hpp"
#include "support/refusing_field_ui.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace ostwend::client {
namespace {

using Calls = std::vector<std::string>;
using support::f;

// The fixture makes this the scene's player id, so an item with this actor concerns the local
// player.
constexpr std::uint32_t LOCAL = 7;
constexpr std::uint32_t POND_OTHER = 8;

// The window state is a reference to the fixture's value. A test can set it between two calls, and
// the UI changes it when a pond opens or closes, as the code under test will then read back.
class PondUi final : public support::RefusingFieldUi {
public:
    PondUi(Calls& calls, std::int32_t& window) : calls_(calls), window_(window) {}
    bool open_pond(std::int32_t level, std::uint16_t server) override {
        calls_.push_back(fmt::format("open {} {}", level, server));
        // A refused opening is still logged but leaves the window as it was.
        if (!accept_open) return false;
        window_ = 0;
        return true;
    }
    void update_pond_dialogue(const PondDialogue& d, bool first, bool second) override {
        calls_.push_back(fmt::format("dialogue choice {} {} close {} byte {} flags {} {}", d.has_choice, d.choice,
                                     d.close, d.dialogue_byte, first, second));
    }
    std::int32_t pond_window_state() const override { return window_; }
    // The count only grows here, so once a reward is queued a closing takes the variant with
    // rewards.
    bool pond_rewards_queued() const override { return rewards > 0; }
    void queue_pond_reward(std::uint16_t item, std::uint8_t count) override {
        // Counts queued slots and not items: a slot of item 40 x2 adds one.
        ++rewards;
        calls_.push_back(fmt::format("reward {} x{}", item, count));
    }
    void enter_pond_closing(std::int32_t state) override {
        window_ = state;
        calls_.push_back(fmt::format("closing {}", state));
    }
    void queue_item_receipt(std::uint16_t item, std::uint8_t count) override {
        calls_.push_back(fmt::format("receipt {} x{}", item, count));
    }
    void queue_notice(std::uint8_t kind) override { calls_.push_back(fmt::format("notice {}", kind)); }

    bool accept_open = true;
    int rewards = 0;

private:
    Calls& calls_;
    std::int32_t& window_;
};

// Stands in for the pond's effects. Each step pushes the state's sequence as a code, so the
// scene's code queue tells which states were stepped, and in what order.
class PondFx final : public PondEffects {
public:
    explicit PondFx(Calls& calls) : calls_(calls) {}
    void step_pond(FieldPond&, const PondState& state, bool local, const PondListener& listener,
                   std::span<const data::NativeVec4> points, std::uint64_t&,
                   std::vector<std::uint32_t>& codes) override {
        calls_.push_back(fmt::format("step {} local {} heard {} points {}", state.sequence, local, listener.valid,
                                     points.size()));
        // The points are copied because a span does not own them and need not stay valid after the
        // call.
        last_points.assign(points.begin(), points.end());
        codes.push_back(static_cast<std::uint32_t>(state.sequence));
    }
    void reset_pond(FieldPond& pond, bool ripple) override {
        calls_.push_back(fmt::format("reset pond ripple {}", ripple));
        // Clears the busy mark as part of the reset, so the pond counts as idle afterwards.
        pond.busy = 0;
    }
    std::vector<data::NativeVec4> last_points;

private:
    Calls& calls_;
};

// The scene owns the UI and the effects; ui and fx only point at them for the tests, and ui stays
// null when no UI is asked for. Both objects hold a reference to calls, and the UI one to window,
// so those members are declared before the scene and outlive it.
struct PondField {
    Calls calls;
    std::int32_t window = POND_WINDOW_CLOSED;
    FieldScene scene;
    PondUi* ui = nullptr;
    PondFx* fx = nullptr;
    // Without a pond no step is logged, which leaves only the UI lines to compare. Without a UI
    // the log holds only the effects.
    explicit PondField(bool with_ui = true, bool with_pond = true) {
        scene.player_id = LOCAL;
        scene.area_level = 12;
        scene.origin_server = 3;
        scene.motion.position = {f(100.0f), f(200.0f), f(5.0f), f(0.0f)};
        if (with_ui) {
            auto made = std::make_unique<PondUi>(calls, window);
            // The pointer must be taken before the move, which leaves the local one empty.
            ui = made.get();
            scene.ui = std::move(made);
        }
        auto effects = std::make_unique<PondFx>(calls);
        fx = effects.get();
        scene.pond_effects = std::move(effects);
        if (with_pond) scene.pond = FieldPond{};
    }
};

// The first slot holds a real item, so applying this state for the local player with an open
// window queues one reward unless a test changes the slots.
PondState pond_state(std::uint64_t sequence, std::uint32_t actor = LOCAL, std::uint32_t flags = 0) {
    PondState s{.sequence = sequence, .dialogue_byte = 9, .flags = flags, .actor = actor};
    s.rewards[0] = PondRewardSlot{.kind = POND_SLOT_ITEM, .item = 40, .count = 2};
    return s;
}

// Carries no state, receipt or leave; a test adds what it needs.
PondUpdate pond_update(std::uint64_t sequence, std::uint32_t actor = LOCAL) {
    return PondUpdate{.spring = 2, .actor = actor, .sequence = sequence};
}

// An item older than the last sequence is dropped, whichever channel it came by, while an equal
// one is applied. After state 5, update 4 changes nothing, update 5 is taken, state 3 is dropped
// and state 5 is stepped again. The last update carries state 8, so it is stepped as well and the
// queue reads 5, 5, 8.
TEST(PondState, BothChannelsShareOneSequence) {
    PondField p;
    const auto step = [&](const std::variant<PondState, PondUpdate>& item) {
        if (const auto* s = std::get_if<PondState>(&item)) {
            apply_pond_state(p.scene, *s);
        } else {
            PondUpdate u = std::get<PondUpdate>(item);
            sync_field_pond(p.scene, u, true, false);
        }
    };
    const struct {
        const char* name;
        std::variant<PondState, PondUpdate> item;
        bool applied;
    } sequence[] = {
        {"state 5", pond_state(5), true},
        {"older update", pond_update(4, POND_OTHER), false},
        {"equal update", pond_update(5, POND_OTHER), true},
        {"older state", pond_state(3), false},
        {"equal state", pond_state(5), true},
        {"newer update", PondUpdate{.spring = 9, .actor = POND_OTHER, .state = pond_state(8), .sequence = 8}, true},
    };
    for (const auto& c : sequence) {
        SCOPED_TRACE(c.name);
        // Taken before the item is applied, so a dropped update can be shown to leave the session
        // alone.
        const auto session = p.scene.pond_session;
        const std::size_t steps = p.scene.code_queue.size();
        step(c.item);
        if (std::holds_alternative<PondUpdate>(c.item)) {
            const PondUpdate& u = std::get<PondUpdate>(c.item);
            // An applied update puts its spring and actor into the session. A dropped one must
            // leave the earlier pair.
            EXPECT_EQ(p.scene.pond_session, c.applied ? (std::array<std::uint32_t, 2>{u.spring, u.actor}) : session);
        } else {
            // One code is pushed for each applied state, so the length of the queue tells whether
            // this one was stepped.
            EXPECT_EQ(p.scene.code_queue.size(), steps + (c.applied ? 1 : 0));
        }
    }
    EXPECT_EQ(p.scene.pond_sequence, 8u);
    EXPECT_EQ(p.scene.pond_state, pond_state(8));
    EXPECT_EQ(p.scene.code_queue, (std::vector<std::uint32_t>{5, 5, 8}));
}

// Rewards go first, then the dialogue, then the closing, whose kind depends on whether a reward is
// queued: 7 with one, 8 without. Choice 3 reaches the UI as 2, and a state that sets no choice
// gives 255 with has_choice false. A window that is already closing still takes rewards and
// dialogue but is not closed again. Another player's state reaches the UI not at all.
TEST(PondState, TheLocalPlayersDialogueAndRewards) {
    PondState choosing = pond_state(1, LOCAL, POND_FLAG_FIRST | POND_FLAG_SECOND);
    choosing.choice = 3;
    const struct {
        const char* name;
        PondState state;
        std::int32_t window;
        Calls calls;
    } cases[] = {
        {"open window takes rewards", pond_state(1), 0,
         {"reward 40 x2", "dialogue choice false 255 close false byte 9 flags false false"}},
        {"closed window takes none", pond_state(1), POND_WINDOW_CLOSED,
         {"dialogue choice false 255 close false byte 9 flags false false"}},
        {"choice and flags", choosing, 0,
         {"reward 40 x2", "dialogue choice true 2 close false byte 9 flags true true"}},
        {"another player's state", pond_state(1, POND_OTHER), 0, {}},
        {"closing with rewards", pond_state(1, LOCAL, POND_FLAG_CLOSE), 0,
         {"reward 40 x2", "dialogue choice false 255 close true byte 9 flags false false", "closing 7"}},
        {"closing without rewards",
         [] {
             PondState s = pond_state(1, LOCAL, POND_FLAG_CLOSE);
             s.rewards[0].kind = POND_SLOT_EMPTY;
             return s;
         }(),
         0, {"dialogue choice false 255 close true byte 9 flags false false", "closing 8"}},
        {"already closing", pond_state(1, LOCAL, POND_FLAG_CLOSE), POND_CLOSING_WITH_REWARDS,
         {"reward 40 x2", "dialogue choice false 255 close true byte 9 flags false false"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PondField p(true, false);
        p.window = c.window;
        apply_pond_state(p.scene, c.state);
        EXPECT_EQ(p.calls, c.calls);
    }

    // The walk skips empty slots and stops at the end marker; later slots are not read.
    PondState walk = pond_state(1);
    // The item number in an empty slot must not matter, since the kind alone decides. The item in
    // slot 3 lies behind the end marker and must stay unread.
    walk.rewards[1] = PondRewardSlot{.kind = POND_SLOT_EMPTY, .item = 99};
    walk.rewards[2] = PondRewardSlot{.kind = POND_SLOT_END};
    walk.rewards[3] = PondRewardSlot{.kind = POND_SLOT_ITEM, .item = 41, .count = 1};
    walk.rewards[4] = PondRewardSlot{.kind = 3, .item = 42};
    PondField p(true, false);
    p.window = 0;
    apply_pond_state(p.scene, walk);
    EXPECT_EQ(p.ui->rewards, 1);
    walk.rewards[2].kind = 3;  // neither an item nor the end
    apply_pond_state(p.scene, walk);
    // The same sequence is accepted again, so slot 0 is queued once more. Slot 2 no longer ends
    // the walk, so slot 3 is queued as well: 1 + 2 = 3. Slot 4, of kind 3, adds nothing.
    EXPECT_EQ(p.ui->rewards, 3);
}

// A state with the close flag that comes again queues nothing more, even with the window open, so
// the count stays 1. A state without the flag is fed on both passes and the count is 2. In both
// cases the stored state stays the same.
TEST(PondState, ARepeatFeedsNoRewardTwice) {
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed);
        PondField p(true, false);
        p.window = 0;
        const PondState s = pond_state(4, LOCAL, closed ? POND_FLAG_CLOSE : 0);
        apply_pond_state(p.scene, s);
        // Needed because the first pass of the closing case leaves the window in a closing state,
        // which would hide whether the repeat is held back by itself.
        p.window = 0;  // the window opened again meanwhile
        apply_pond_state(p.scene, s);
        EXPECT_EQ(p.ui->rewards, closed ? 1 : 2);
        EXPECT_EQ(p.scene.pond_state, s);
    }
}

// The step runs in each area kind, but the listener is valid only in kind 0. The actor is another
// player, so local is false throughout. The one point handed over is the local player's position
// with its fourth component set to 1, although the scene holds 0 there.
TEST(PondState, EffectsHearTheLocalPlayerOnTheSurfaceOnly) {
    for (const std::uint64_t area : {0u, 1u, 2u}) {
        SCOPED_TRACE(area);
        PondField p(false, true);
        p.scene.area_kind = area;
        apply_pond_state(p.scene, pond_state(2, POND_OTHER));
        EXPECT_EQ(p.calls, (Calls{fmt::format("step 2 local false heard {} points 1", area == 0)}));
        EXPECT_EQ(p.fx->last_points, (std::vector<data::NativeVec4>{{f(100.0f), f(200.0f), f(5.0f), f(1.0f)}}));
    }
}

// An update's state is applied to an idle pond, or whenever it is forced, even with no pond. A
// state already in the batch overrules both. The sequence moves to 6 in every case, so an update
// whose state was left out still makes older items stale.
TEST(PondState, UpdatesApplyTheirStateUnlessTheBatchHadOne) {
    const struct {
        const char* name;
        bool force, pond, busy, batch;
        bool applied;
    } cases[] = {
        {"idle pond", false, true, false, false, true},
        {"busy pond", false, true, true, false, false},
        {"busy pond, forced", true, true, true, false, true},
        {"no pond", false, false, false, false, false},
        {"no pond, forced", true, false, false, false, true},
        {"batch held a pond state", true, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PondField p(false, c.pond);
        if (c.pond) p.scene.pond->busy = c.busy ? 1 : 0;
        // An earlier state with a different sequence, so that the check can tell an applied state
        // from one left in place.
        p.scene.pond_state = pond_state(1, POND_OTHER);
        PondUpdate u = pond_update(6, POND_OTHER);
        u.state = pond_state(6, POND_OTHER);
        sync_field_pond(p.scene, u, c.force, c.batch);
        EXPECT_EQ(p.scene.pond_state, c.applied ? pond_state(6, POND_OTHER) : pond_state(1, POND_OTHER));
        EXPECT_EQ(p.scene.pond_sequence, 6u);
    }
}

// An update without a state resets the pond when it is busy, or when a ripple is asked for while
// it is shown. A reset also drops the stored state and closes the open window, with 8 because no
// reward is queued. Otherwise nothing is called and the state stays.
TEST(PondState, UpdatesWithoutAStateResetABusyOrRipplingPond) {
    const struct {
        const char* name;
        std::uint8_t busy, visible, ripple;
        bool reset;
    } cases[] = {
        {"busy", 1, 0, 0, true},
        {"ripple on a shown pond", 0, 1, 1, true},
        {"ripple on a hidden pond", 0, 0, 1, false},
        {"idle and shown", 0, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PondField p;
        // The window must be open, or the closing that follows a reset would not be logged.
        p.window = 0;
        p.scene.pond->busy = c.busy;
        p.scene.pond->visible = c.visible;
        p.scene.pond_state = pond_state(1, POND_OTHER);
        PondUpdate u = pond_update(2, POND_OTHER);
        u.ripple_request = c.ripple;
        sync_field_pond(p.scene, u, false, false);
        const Calls reset{fmt::format("reset pond ripple {}", c.ripple != 0), "closing 8"};
        EXPECT_EQ(p.calls, c.reset ? reset : Calls{});
        EXPECT_EQ(p.scene.pond_state.has_value(), !c.reset);
    }
}

// While an opening is pending, an update by the local player answers it, for an even or an odd
// spring. The UI is asked with area level 12 and server 3 from the fixture. If it refuses, or
// there is no UI, report action 1 is set. The pending flag is cleared in each of these cases. An
// update by another player leaves it at 1, and a leave clears it without opening.
TEST(PondState, TheLocalOpeningIsAnsweredWhateverTheSpring) {
    const struct {
        const char* name;
        std::uint32_t spring, actor;
        std::uint8_t leave;
        bool ui, accept;
        Calls calls;
        std::uint8_t report;
        std::uint8_t pending_after;
    } cases[] = {
        {"even spring", 2, LOCAL, 0, true, true, {"open 12 3"}, NO_REPORT_ACTION, 0},
        {"odd spring", 3, LOCAL, 0, true, true, {"open 12 3"}, NO_REPORT_ACTION, 0},
        {"refused", 4, LOCAL, 0, true, false, {"open 12 3"}, 1, 0},
        {"no UI", 4, LOCAL, 0, false, true, {}, 1, 0},
        {"another player", 4, POND_OTHER, 0, true, true, {}, NO_REPORT_ACTION, 1},
        {"a leave", 4, LOCAL, 1, true, true, {}, NO_REPORT_ACTION, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PondField p(c.ui, false);
        // The pointer is null in the case without a UI, so it is used only when there is one.
        if (c.ui) p.ui->accept_open = c.accept;
        p.scene.flag_bytes[FLAG_POND_OPEN_PENDING] = 1;
        PondUpdate u = pond_update(1, c.actor);
        u.spring = c.spring;
        u.leave = c.leave;
        sync_field_pond(p.scene, u, false, false);
        EXPECT_EQ(p.calls, c.calls);
        EXPECT_EQ(p.scene.report_action[0], c.report);
        EXPECT_EQ(p.scene.flag_bytes[FLAG_POND_OPEN_PENDING], c.pending_after);
        // The answer is no leave: no leave sound.
        EXPECT_EQ(p.scene.sound_requests.size(), c.leave != 0 ? 1u : 0u);
    }
}

// The sound is requested and the pending flag cleared on a leave by another player too, with or
// without a UI. An open window is closed with 8, then the receipt and the notice follow. Only
// notice 1 is shown, as kind 4; a 2 shows nothing. Without a UI the receipt and notice go nowhere.
TEST(PondState, EveryLeaveRequestsTheDecideSound) {
    const struct {
        const char* name;
        bool ui;
        std::int32_t window;
        std::optional<PondReceipt> receipt;
        std::uint8_t notice;
        Calls calls;
    } cases[] = {
        {"open window, receipt and notice", true, 0, PondReceipt{.item = 55, .count = 3}, 1,
         {"closing 8", "receipt 55 x3", "notice 4"}},
        {"closed window", true, POND_WINDOW_CLOSED, std::nullopt, 0, {}},
        {"notice other than 1", true, POND_WINDOW_CLOSED, std::nullopt, 2, {}},
        {"no UI", false, 0, PondReceipt{.item = 55, .count = 3}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PondField p(c.ui, false);
        p.window = c.window;
        p.scene.flag_bytes[FLAG_POND_OPEN_PENDING] = 1;
        PondUpdate u = pond_update(1, POND_OTHER);
        u.leave = 1;
        u.receipt = c.receipt;
        u.notice = c.notice;
        sync_field_pond(p.scene, u, false, false);
        EXPECT_EQ(p.calls, c.calls);
        EXPECT_EQ(p.scene.flag_bytes[FLAG_POND_OPEN_PENDING], 0u);
        // Only these two fields are set and the rest keep their defaults. Comparing the whole list
        // also shows that exactly one sound was requested.
        SoundRequest decide;
        decide.kind = 2;
        decide.a = 18;
        EXPECT_EQ(p.scene.sound_requests, (std::vector<SoundRequest>{decide}));
    }
}

}  // namespace
}  // namespace ostwend::client
