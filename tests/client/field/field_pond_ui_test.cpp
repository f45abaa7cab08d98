// The spring's dialogue through the field: the server's answer to the opening opens the pond window, the field
// context steps it and takes its requests in order, the field's pond states become the keeper's texts and
// questions, and a closing state presents the rewards before the window goes.

#include "client/field/field_player_ui.hpp"

#include "client/field/field_scene.hpp"
#include "client/field/field_ui_bridge.hpp"
#include "client/field/pond_state.hpp"

#include "fieldui/commerce/pond_window.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

constexpr std::uint32_t POND_PLAYER = 7;
constexpr std::uint64_t POND_KEY = 0xBEEF;

std::array<std::uint8_t, 40> pond_pad(std::uint32_t pressed) {
    std::array<std::uint8_t, 40> pad{};
    for (const std::size_t offset : {std::size_t{0}, std::size_t{4}, std::size_t{12}}) {
        for (std::size_t i = 0; i < 4; ++i) pad[offset + i] = static_cast<std::uint8_t>(pressed >> (8 * i));
    }
    return pad;
}

// A field of area level 20 from server 2, its player carrying a sword in bag slot 3 and an item.
FieldScene pond_field() {
    fieldui::FieldUi ui;
    fieldui::CharacterInventory c;
    c.bag = {{.id = 2, .category = 0, .slot = 3, .quantity = 1}, {.id = 4, .category = 10, .slot = 0, .quantity = 2}};
    c.stamp = POND_KEY;
    ui.inventory = *fieldui::build_inventory_rows(support::inventory_catalog(), c, 0);
    ui.own_record = fieldui::OwnPlayerRecord{.name = "Arden", .status = 1};
    FieldScene scene;
    scene.player_id = POND_PLAYER;
    scene.origin_server = 2;
    scene.area_level = 20;
    install_field_player_ui(scene, std::make_unique<FieldPlayerUi>(std::move(ui), &support::inventory_catalog()));
    return scene;
}

fieldui::FieldUi& pond_ui(FieldScene& scene) { return *scene.ui->field_ui_state(); }

// One field step and the frame's message fade, as the drawn window would run it.
void pond_step(FieldScene& scene, std::uint32_t pressed = 0) {
    (void)update_field_context(scene, pond_pad(pressed), 1);
    if (auto& w = pond_ui(scene).pond_window) desktop::step_message_window(w->message, 2, 0, data::NATIVE_ZERO);
}

void pond_settle(FieldScene& scene, int steps = 12) {
    for (int i = 0; i < steps; ++i) pond_step(scene);
}

std::string pond_first_line(FieldScene& scene) {
    const auto& line = pond_ui(scene).pond_window->message.lines[0];
    return line ? std::string(line->begin(), line->end()) : std::string();
}

void answer_opening(FieldScene& scene) {
    scene.flag_bytes[FLAG_POND_OPEN_PENDING] = 1;
    sync_field_pond(scene, PondUpdate{.spring = 1, .actor = POND_PLAYER, .sequence = 1}, false, false);
}

PondState keeper_state(std::uint64_t sequence, std::uint8_t stage, std::uint8_t choice, std::uint32_t flags = 0) {
    return PondState{.sequence = sequence, .dialogue_byte = stage, .choice = choice, .flags = flags,
                     .actor = POND_PLAYER};
}

TEST(FieldPondUi, ThrowingAnsweringAndTheRewardsGoThroughTheField) {
    FieldScene scene = pond_field();
    answer_opening(scene);
    ASSERT_EQ(scene.ui->pond_window_state(), 0);  // the invitation
    EXPECT_EQ(pond_ui(scene).pond_window->keeper_name, "Grandpa Lv. 2");
    EXPECT_EQ(scene.report_action[0], NO_REPORT_ACTION);

    pond_settle(scene);
    pond_step(scene, fieldui::PAD_CIRCLE);  // OK: the throw list
    pond_settle(scene);
    ASSERT_EQ(pond_ui(scene).pond_window->state, fieldui::PondState::ThrowList);
    ASSERT_EQ(pond_ui(scene).pond_window->rows.size(), 1u);
    pond_step(scene, fieldui::PAD_CIRCLE);
    pond_settle(scene);
    ASSERT_EQ(pond_ui(scene).pond_window->state, fieldui::PondState::ConfirmThrow);
    EXPECT_TRUE(scene.pond_requests.empty());
    pond_step(scene, fieldui::PAD_CIRCLE);  // OK: thrown
    EXPECT_EQ(pond_ui(scene).pond_window->state, fieldui::PondState::AwaitingServer);
    const fieldui::PondRequest thrown{.kind = fieldui::POND_THROW, .slot = 3, .item_id = 2, .category = 0,
                                      .inventory_key = POND_KEY};
    ASSERT_EQ(scene.pond_requests.size(), 1u);
    EXPECT_EQ(scene.pond_requests[0], fieldui::pond_request_bytes(thrown));
    EXPECT_TRUE(pond_ui(scene).pond_window->outgoing.empty());

    // The keeper's question (text 4 at stage 4), answered "Neither".
    apply_pond_state(scene, keeper_state(2, 4, 5));
    ASSERT_EQ(pond_ui(scene).pond_window->state, fieldui::PondState::ServerDialogue);
    EXPECT_EQ(pond_first_line(scene), "Did you lose a Golden Axe?");
    pond_settle(scene);
    pond_step(scene, fieldui::PAD_CIRCLE);
    ASSERT_EQ(scene.pond_requests.size(), 2u);
    EXPECT_EQ(scene.pond_requests[1], fieldui::pond_request_bytes({.kind = fieldui::POND_ANSWER, .answer = 0}));

    // A closing state with a reward: the window presents it, plays the reward cue and goes.
    PondState closing = keeper_state(3, 8, 9, POND_FLAG_CLOSE);
    closing.rewards[0] = PondRewardSlot{.kind = POND_SLOT_ITEM, .item = 5, .count = 1};
    closing.rewards[1] = PondRewardSlot{.kind = POND_SLOT_END};
    closing.rewards[2] = PondRewardSlot{.kind = POND_SLOT_ITEM, .item = 6, .count = 1};  // past the end
    scene.sound_requests.clear();
    apply_pond_state(scene, closing);
    ASSERT_EQ(scene.ui->pond_window_state(), POND_CLOSING_WITH_REWARDS);
    EXPECT_EQ(pond_ui(scene).pond_window->received.size(), 1u);
    for (int i = 0; i < 400 && scene.ui->pond_window_state() != POND_WINDOW_CLOSED; ++i)
        pond_step(scene, i % 8 == 0 ? fieldui::PAD_CIRCLE : 0);
    EXPECT_EQ(scene.ui->pond_window_state(), POND_WINDOW_CLOSED);
    EXPECT_TRUE(std::ranges::any_of(scene.sound_requests, [](const SoundRequest& s) { return s.kind == 2 && s.a == 74; }));
    EXPECT_EQ(scene.pond_requests.size(), 2u);  // the server closed it: nothing more was sent
}

TEST(FieldPondUi, ClosingWithoutRewardsAndRefusedOpenings) {
    // The server's close without rewards fades the window out; its queued requests still leave first.
    FieldScene scene = pond_field();
    answer_opening(scene);
    pond_settle(scene);
    pond_step(scene, fieldui::PAD_CROSS);  // leaves: request 0
    apply_pond_state(scene, keeper_state(2, 14, 15, POND_FLAG_CLOSE));
    EXPECT_NE(scene.ui->pond_window_state(), POND_WINDOW_CLOSED);
    pond_settle(scene, 30);
    EXPECT_EQ(scene.ui->pond_window_state(), POND_WINDOW_CLOSED);
    ASSERT_EQ(scene.pond_requests.size(), 1u);
    EXPECT_EQ(scene.pond_requests[0], std::vector<std::uint8_t>{fieldui::POND_LEAVE});

    // An opening the window refuses (a personal-menu page is open, or the field's server is outside 1..6) is
    // reported back as action 1.
    struct Case {
        const char* label;
        void (*set)(FieldScene&);
    };
    const Case cases[] = {
        {"page open", [](FieldScene& s) { pond_ui(s).personal_page = 3; }},
        {"no inventory", [](FieldScene& s) { pond_ui(s).inventory.reset(); }},
        {"server 7", [](FieldScene& s) { s.origin_server = 7; }},
    };
    for (const Case& c : cases) {
        FieldScene refused = pond_field();
        c.set(refused);
        answer_opening(refused);
        EXPECT_EQ(refused.ui->pond_window_state(), POND_WINDOW_CLOSED) << c.label;
        EXPECT_EQ(refused.report_action[0], 1) << c.label;
    }
}

}  // namespace
}  // namespace ostwend::client
