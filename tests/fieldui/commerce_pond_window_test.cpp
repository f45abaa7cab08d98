/*
 * Plays the pond window through its public calls, with a hand-made bag, and checks the states,
 * texts and requests that come out. The window tests build their data with pond_test_ui, open with
 * open_pond and advance through pond_press; some state changes wait in pending_state until enough
 * frames have run the message fade, which is what pond_settle is for. Server states are handed in
 * directly with apply_pond_state. Requests queue up in the window until drain_pond takes them,
 * oldest first. The slot search and the text table are checked without a window.
 */
#include "fieldui/commerce/pond_window.hpp"

#include "data/tables/lathrim_pond_text.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;

// The two low bytes differ, so the byte check of a throw can tell the order: 0xCAFE leaves as FE
// CA followed by six zero bytes.
constexpr std::uint64_t POND_TEST_STAMP = 0xCAFE;

FieldUi pond_test_ui(std::vector<InventoryEntry> bag) {
    FieldUi ui;
    ui.catalog = &inventory_catalog();
    CharacterInventory c;
    c.bag = std::move(bag);
    c.stamp = POND_TEST_STAMP;
    // The result is dereferenced without a check, so a test must pass a bag that
    // build_inventory_rows accepts.
    ui.inventory = *build_inventory_rows(inventory_catalog(), c, 2);
    ui.own_record = OwnPlayerRecord{.name = "Arden", .status = 1};
    return ui;
}

// One game step and the frame after it, which runs the window's message fades.
void pond_press(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat = 0) {
    update_field_ui(ui, FrameInput{.pressed = pressed, .repeat = repeat}, UiStepContext{.catalog = ui.catalog});
    // The step may have closed the window, so it is looked up again before the fade runs.
    // pond_settle depends on this call to bring a pending state to its end.
    if (ui.pond_window) desktop::step_message_window(ui.pond_window->message, 2, 0, data::NATIVE_ZERO);
}

// Steps with no input until the pending fade has switched state.
void pond_settle(FieldUi& ui) {
    // The limit of 16 steps turns a fade that never ends into a failed state check in the caller
    // instead of an endless loop. A window that closes on the way also ends it.
    for (int i = 0; i < 16 && ui.pond_window && ui.pond_window->pending_state != POND_NO_PENDING_STATE; ++i) {
        pond_press(ui, 0);
    }
}

std::vector<std::string> pond_lines(const desktop::MessageWindow& w) {
    std::vector<std::string> out;
    for (const auto& line : w.lines) {
        // Unset lines are skipped, so the expected lists name just the lines that are filled.
        if (line) out.emplace_back(line->begin(), line->end());
    }
    return out;
}

// Taking empties the queue, so tests also call this to throw away earlier requests before they
// count new ones.
std::vector<PondRequest> drain_pond(FieldUi& ui) {
    std::vector<PondRequest> out;
    while (auto r = take_pond_request(ui)) out.push_back(*r);
    return out;
}

TEST(PondWindow, OpensOnlyForServersOneToSix) {
    struct Case {
        std::int32_t level;
        std::uint16_t server;
        const char* keeper;  // nullptr: refused
    };
    // The level picks the keeper (16 still gives Monsieur, 17 gives Grandpa) and the server picks
    // the number, held at 5: server 6 reads Lv. 5. Servers 0 and 7 lie just outside the accepted
    // range.
    const Case cases[] = {
        {5, 1, "Monsieur Lv. 1"}, {16, 5, "Monsieur Lv. 5"}, {17, 3, "Grandpa Lv. 3"},
        {40, 6, "Grandpa Lv. 5"}, {5, 6, "Monsieur Lv. 5"}, {5, 0, nullptr}, {5, 7, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.server);
        // The bag is empty on purpose: having nothing to throw does not stop the window from
        // opening, it is found out after the first OK.
        FieldUi ui = pond_test_ui({});
        const bool opened = open_pond(ui, c.level, c.server);
        EXPECT_EQ(opened, c.keeper != nullptr);
        EXPECT_EQ(ui.pond_window.has_value(), opened);
        if (opened) {
            EXPECT_EQ(ui.pond_window->keeper_name, c.keeper);
            EXPECT_EQ(pond_lines(ui.pond_window->message),
                      (std::vector<std::string>{"This spring has a strange feel to it.", "Throw something in?"}));
            EXPECT_TRUE(ui.windows.pond);
        }
    }
    // A FieldUi that was never given an inventory is refused, and so is a second open while the
    // first window is still up.
    FieldUi no_bag;
    EXPECT_FALSE(open_pond(no_bag, 5, 1));
    FieldUi twice = pond_test_ui({});
    ASSERT_TRUE(open_pond(twice, 5, 1));
    EXPECT_FALSE(open_pond(twice, 5, 1));
}

TEST(PondWindow, WithNothingToThrowItSaysSoAndLeaves) {
    // The bag is not empty, but its one entry is of category 10, which does not count as something
    // to throw.
    FieldUi ui = pond_test_ui({{.id = 3, .category = 10, .slot = 0, .quantity = 1}});
    ASSERT_TRUE(open_pond(ui, 5, 1));
    for (int i = 0; i < 6; ++i) pond_press(ui, 0);
    pond_press(ui, PAD_CIRCLE);  // OK
    pond_settle(ui);
    ASSERT_EQ(ui.pond_window->state, PondState::NothingToThrow);
    EXPECT_EQ(pond_lines(ui.pond_window->message), std::vector<std::string>{"You have nothing to throw in."});
    // Confirm goes down on odd steps only, which leaves idle frames between presses. The loop
    // stops as soon as a request is queued, so the leave request is still there for the checks
    // below.
    for (int i = 0; i < 40 && ui.pond_window && ui.pond_window->outgoing.empty(); ++i) pond_press(ui, i % 2 ? PAD_CIRCLE : 0);
    ASSERT_TRUE(ui.pond_window);
    // The window waits for the scene to take the leave request before it goes.
    for (int i = 0; i < 40; ++i) pond_press(ui, 0);
    EXPECT_TRUE(ui.pond_window);
    EXPECT_EQ(drain_pond(ui), (std::vector<PondRequest>{PondRequest{.kind = POND_LEAVE}}));
    for (int i = 0; i < 40 && ui.pond_window; ++i) pond_press(ui, 0);
    EXPECT_FALSE(ui.pond_window);
    EXPECT_FALSE(ui.windows.pond);
}

TEST(PondWindow, ThrowSlotIsTheChosenOneWhileItHoldsTheItem) {
    // Piece 2:5 sits in bag slots 9 and 4, piece 2:6 in slot 1.
    const FieldUi ui = pond_test_ui({{.id = 5, .category = 2, .slot = 9, .quantity = 1},
                                     {.id = 6, .category = 2, .slot = 1, .quantity = 1},
                                     {.id = 5, .category = 2, .slot = 4, .quantity = 1}});
    struct Case {
        std::uint16_t id;
        std::uint8_t chosen;
        std::optional<std::uint8_t> slot;
    };
    // A chosen slot wins only if it holds the piece. Slot 7 does not hold 2:5, so the search falls
    // back to slot 4, the lower of its two slots, although slot 9 comes first in the bag. Piece
    // 2:7 is not held at all and gives nothing.
    for (const Case c : {Case{5, 9, 9}, Case{5, 4, 4}, Case{5, 7, 4}, Case{6, 3, 1}, Case{7, 0, std::nullopt}}) {
        SCOPED_TRACE(testing::Message() << c.id << " " << int(c.chosen));
        const auto found = find_throw_slot(c.id, 2, c.chosen, *ui.inventory);
        ASSERT_EQ(found.has_value(), c.slot.has_value());
        if (found) {
            EXPECT_EQ(found->first, *c.slot);
            // The inventory's stamp comes back together with the slot, ready to go into the throw
            // request.
            EXPECT_EQ(found->second, POND_TEST_STAMP);
        }
    }
}

TEST(PondWindow, AThrowAndTheAnswersLeaveInOrder) {
    FieldUi ui = pond_test_ui({{.id = 5, .category = 2, .slot = 9, .quantity = 1},
                               {.id = 6, .category = 2, .slot = 1, .quantity = 1}});
    ASSERT_TRUE(open_pond(ui, 5, 2));
    for (int i = 0; i < 6; ++i) pond_press(ui, 0);
    pond_press(ui, PAD_CIRCLE);
    pond_settle(ui);
    ASSERT_EQ(ui.pond_window->state, PondState::ThrowList);
    ASSERT_EQ(ui.pond_window->rows.size(), 2u);
    EXPECT_EQ(ui.pond_window->rows[0].slot, 1);  // by bag slot
    // Movement is read from the repeat bits and Confirm from the pressed bits. Down goes from row
    // 0 (slot 1, piece 2:6) to row 1 (slot 9, piece 2:5), which is why the throw below carries 9
    // and 5.
    pond_press(ui, 0, PAD_DOWN);
    pond_press(ui, PAD_CIRCLE);
    pond_settle(ui);
    ASSERT_EQ(ui.pond_window->state, PondState::ConfirmThrow);
    EXPECT_EQ(pond_lines(ui.pond_window->message), std::vector<std::string>{"Staff 05: throw this in?"});
    for (int i = 0; i < 6; ++i) pond_press(ui, 0);
    pond_press(ui, PAD_CIRCLE);
    ASSERT_EQ(ui.pond_window->state, PondState::AwaitingServer);

    ServerPondState question{.has_text = true, .text = 4, .stage = 4};
    apply_pond_state(ui, question, false, true);
    EXPECT_EQ(ui.pond_window->state, PondState::ServerDialogue);
    EXPECT_EQ(pond_lines(ui.pond_window->message),
              (std::vector<std::string>{"Did you lose a Golden Axe?", "Or was it a Silver Axe?"}));
    // Two Downs move the answer from 0 to 2, the byte expected in the second request.
    pond_press(ui, 0, PAD_DOWN);
    pond_press(ui, 0, PAD_DOWN);
    pond_press(ui, PAD_CIRCLE);  // Silver Axe
    pond_press(ui, PAD_CIRCLE);  // answered: waits for the next state
    const std::vector<PondRequest> sent = drain_pond(ui);
    ASSERT_EQ(sent.size(), 2u);
    // The layout is kind, slot, item id in two bytes with the low one first, category, then the
    // stamp in eight bytes: 13 in all.
    EXPECT_EQ(pond_request_bytes(sent[0]),
              (std::vector<std::uint8_t>{POND_THROW, 9, 5, 0, 2, 0xFE, 0xCA, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(pond_request_bytes(sent[1]), (std::vector<std::uint8_t>{POND_ANSWER, 2}));
}

TEST(PondWindow, AnswerBytesFollowTheMenu) {
    for (std::uint8_t answer = 0; answer < 3; ++answer) {
        SCOPED_TRACE(int(answer));
        FieldUi ui = pond_test_ui({});
        ASSERT_TRUE(open_pond(ui, 5, 1));
        // Anything queued by opening is dropped, so the comparison below sees the answer alone.
        drain_pond(ui);
        apply_pond_state(ui, ServerPondState{.has_text = true, .text = 15, .stage = 4}, false, true);
        // The cursor starts at 0 and each Down adds one, so the number of Downs is the answer
        // byte.
        for (std::uint8_t i = 0; i < answer; ++i) pond_press(ui, 0, PAD_DOWN);
        pond_press(ui, PAD_CIRCLE);
        EXPECT_EQ(drain_pond(ui), (std::vector<PondRequest>{PondRequest{.kind = POND_ANSWER, .answer = answer}}));
    }
}

TEST(PondWindow, RepeatedOrBadStatesDoNotReopenTheText) {
    FieldUi ui = pond_test_ui({});
    ASSERT_TRUE(open_pond(ui, 5, 1));
    const ServerPondState state{.has_text = true, .text = 9, .stage = 6};
    apply_pond_state(ui, state, false, true);
    EXPECT_EQ(pond_lines(ui.pond_window->message), std::vector<std::string>{"Let's see... then is it this?"});
    // Hiding the text by hand makes a reopening visible: if the same state were taken as new,
    // text_state would change again.
    ui.pond_window->message.text_state = desktop::WINDOW_HIDDEN;
    ui.pond_window->message.frame_state = desktop::WINDOW_HIDDEN;
    apply_pond_state(ui, state, false, true);
    EXPECT_EQ(ui.pond_window->message.text_state, desktop::WINDOW_HIDDEN);
    // A text past the last one is ignored, and so is the state that carries it.
    apply_pond_state(ui, ServerPondState{.has_text = true, .text = 29, .stage = 7}, false, true);
    EXPECT_EQ(ui.pond_window->server_state, state);
    EXPECT_TRUE(ui.pond_window->bad_state_logged);
    // Reading the page at a reading stage sends one continue per state, however often Confirm is pressed.
    const std::vector<PondRequest> one_continue{PondRequest{.kind = POND_CONTINUE}};
    drain_pond(ui);
    // These 30 steps hold 15 Confirm presses, yet one continue is expected.
    for (int i = 0; i < 30; ++i) pond_press(ui, i % 2 ? PAD_CIRCLE : 0);
    EXPECT_EQ(drain_pond(ui), one_continue);
    // Text 10 at the same stage 6 differs from the state held, so it counts as new and allows one
    // more continue.
    apply_pond_state(ui, ServerPondState{.has_text = true, .text = 10, .stage = 6}, false, true);
    for (int i = 0; i < 30; ++i) pond_press(ui, i % 2 ? PAD_CIRCLE : 0);
    EXPECT_EQ(drain_pond(ui), one_continue);
}

TEST(PondText, TwentyNineTextsWithTheirPresentation) {
    using enum data::PondTextPresentation;
    struct Case {
        std::size_t n;
        std::string_view first;
        std::string_view second;
        data::PondTextPresentation presentation;
    };
    const Case cases[] = {
        {0, "This spring has a strange feel to it.", "Throw something in?", Confirm},
        {3, " #Wwas thrown in.", "", Confirm},
        {8, "Hmmm...", "", FadeIn},
        {12, "Go to a level much more difficult", "and ask Grandpa.", FadeIn},
        {14, "Till next time.", "Goodbye...", Confirm},
        {24, "In consolation, take this...", "", FadeIn},
        {25, "See you later, alligator...", "", Confirm},
        {28, "Hmm... did this item get", "weaker?", Panel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const auto text = data::pond_text(c.n);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->lines[0], c.first);
        EXPECT_EQ(text->lines[1], c.second);
        EXPECT_EQ(text->presentation, c.presentation);
    }
    // No text uses its third line.
    for (std::size_t n = 0; n < data::POND_TEXT_COUNT; ++n) EXPECT_TRUE(data::pond_text(n)->lines[2].empty());
    EXPECT_TRUE(data::pond_text(2)->item_prefix);
    // The numbers run from 0 to 28, so 29 is the first one without a text.
    EXPECT_FALSE(data::pond_text(29));
}

}  // namespace
}  // namespace ostwend::fieldui
