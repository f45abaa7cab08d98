// The social windows of a town drawn through the real headless frame: the member address book with its Card
// panel, one address's actions, the loot-rule choice, and the interaction hint and menu over a synthetic nearby
// player. Each frame is a valid PNG and the same when drawn again from the same state.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "fieldui/social/party_call.hpp"
#include "fieldui/social/player_interaction.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/personal_menu.hpp"
#include "support/window_skins.hpp"

#include "fieldui_frame_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

const std::shared_ptr<const data::Archive>& social_frame_archive() {
    static const auto archive = support::scanned_archive("gs-fieldui-social", support::window_skin_members());
    return archive;
}

class SocialFrame : public fixture::FieldUiFrameTest {
protected:
    SocialFrame() : FieldUiFrameTest(social_frame_archive()) {}

    // Checks the frame is a PNG and draws the same twice; returns it.
    std::vector<std::uint8_t> checked(const fieldui::FieldUi& ui) {
        const auto first = frame_of(ui);
        EXPECT_EQ(first, frame_of(ui));
        expect_checked_png("gs-fieldui-social", first);
        return first;
    }

    static void press(fieldui::FieldUi& ui, std::uint32_t pressed) {
        press_and_settle(ui, pressed, 6);
    }

    static fieldui::FieldUi town() {
        auto built = fieldui::build_town_field_ui(support::game_root_menu(), *social_frame_archive(),
                                                  support::synthetic_font_bundle(), support::synthetic_font_bundle());
        if (!built) ADD_FAILURE() << built.error();
        fieldui::FieldUi ui = std::move(*built);
        ui.class_names = support::synthetic_class_names();
        ui.member_addresses = support::carded_book(14);
        return ui;
    }
};

TEST_F(SocialFrame, TheBookWithItsCardPanelAndAnAddresssActions) {
    fieldui::FieldUi ui = town();
    const auto blank = frame_of(ui);
    press(ui, fieldui::PAD_TRIANGLE);
    fieldui::show_address_in_book(ui, support::player_id(7));
    press(ui, 0);
    ASSERT_EQ(ui.windows.social_list.kind, fieldui::SocialListKind::MemberAddresses);
    ASSERT_TRUE(fieldui::selected_social_player(ui));
    const auto book = checked(ui);
    EXPECT_NE(book, blank);

    press(ui, fieldui::PAD_DOWN);  // another address: another Card
    const auto next = checked(ui);
    EXPECT_NE(next, book);

    press(ui, fieldui::PAD_CIRCLE);
    ASSERT_EQ(ui.windows.social_list.kind, fieldui::SocialListKind::MemberActions);
    const auto actions = checked(ui);
    EXPECT_NE(actions, next);

    press(ui, fieldui::PAD_CROSS);
    EXPECT_EQ(ui.windows.social_list.kind, fieldui::SocialListKind::MemberAddresses);
}

TEST_F(SocialFrame, TheLootRuleChoice) {
    fieldui::FieldUi ui = town();
    ui.social.reachable_ids = {support::player_id(1)};
    fieldui::choose_loot_rules(ui, support::player_id(1), 0, true);
    for (int i = 0; i < 8; ++i) fieldui::update_field_ui(ui, {}, {});
    ASSERT_TRUE(ui.windows.party_call);
    const auto first = checked(ui);
    press(ui, fieldui::PAD_DOWN);
    EXPECT_NE(checked(ui), first);  // the cursor moved
}

TEST_F(SocialFrame, TheInteractionHintAndMenuOverANearbyPlayer) {
    fieldui::FieldUi ui = town();
    const fieldui::PlayerId rin = support::player_id(40);
    fieldui::PlayerCard player{.name = "Rin", .player_id = rin};
    player.card.status = {30, 60, 5, 10};
    ui.social.players = {player};
    const auto blank = frame_of(ui);
    ui.windows.investigated_player = true;
    ui.investigated_id = rin;
    const auto hint = checked(ui);
    EXPECT_NE(hint, blank);

    ASSERT_TRUE(fieldui::open_player_interaction(ui, rin));
    for (int i = 0; i < 6; ++i) fieldui::update_field_ui(ui, {}, {});
    const auto menu = checked(ui);
    EXPECT_NE(menu, hint);
    press(ui, fieldui::PAD_DOWN);
    EXPECT_NE(checked(ui), menu);  // the cursor on the party row

    ui.social.players[0].online = 0;  // gone: nothing of it is drawn
    EXPECT_EQ(frame_of(ui), blank);
}

}  // namespace
}  // namespace ostwend::gs
