// The login screen, the OK/Cancel box and a rankings page drawn from the synthetic window skins through the real
// headless frame: every frame is a valid PNG and the same when drawn again.

#include "gs/asset_services.hpp"

#include "draw/draw_list.hpp"
#include "fieldui/account/login_screen.hpp"
#include "fieldui/account/rankings_screen.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

const std::shared_ptr<const data::Archive>& account_frame_archive() {
    static const auto archive = support::scanned_archive("gs-fieldui-account", support::window_skin_members());
    return archive;
}

class AccountFrame : public fixture::GsDrawTest {
protected:
    AssetServices services{GsAssets{.base_archive = account_frame_archive()}};
    GsFrameState state;

    std::vector<std::uint8_t> frame_of(const draw::DrawList& list) {
        render_gs_frame(*renderer, state, services, list);
        return capture();
    }

    // Drawn twice from the same state, the frames match; the first is checked as a PNG.
    template <class Draw>
    void expect_steady_png(const std::string& dir, Draw&& draw) {
        const auto first = frame_of(draw());
        const auto second = frame_of(draw());
        EXPECT_EQ(first, second);
        EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](std::uint8_t b) { return b != 0 && b != 255; }));
        expect_checked_png(dir, first);
    }
};

TEST_F(AccountFrame, LoginScreen) {
    const auto skins = fieldui::load_account_skins(*account_frame_archive(), support::synthetic_font_bundle());
    ASSERT_TRUE(skins.has_value()) << skins.error();
    fieldui::LoginForm form;
    form.username = "wanderer";
    fieldui::push_password_ascii(form.password, "hunter2");
    form.players_online = 321;
    form.status = "Server says: caf\xC3\xA9";
    expect_steady_png("gs-fieldui-login", [&] { return fieldui::draw_login_screen(*skins, form, 1, 128, false, false); });
}

TEST_F(AccountFrame, OkCancelBox) {
    auto skins = fieldui::load_account_skins(*account_frame_archive(), support::synthetic_font_bundle());
    ASSERT_TRUE(skins.has_value()) << skins.error();
    // The cursor moves between frames, so each frame starts from the same trail.
    const fieldui::CursorTrail start = skins->cursor;
    expect_steady_png("gs-fieldui-ok-cancel", [&] {
        skins->cursor = start;
        return fieldui::draw_ok_cancel_dialog(*skins, 1);
    });
}

TEST_F(AccountFrame, RankingsPage) {
    auto made = fieldui::new_rankings_screen(*account_frame_archive(), support::synthetic_font_bundle());
    ASSERT_TRUE(made.has_value()) << made.error();
    fieldui::RankingsScreen screen = std::move(*made);
    protocol::responses::RankingPage page{.board = 0, .title = "Top adventurers", .long_keys = true, .entries = {}};
    for (std::uint8_t i = 0; i < 12; ++i) {
        std::array<std::uint8_t, 16> id{};
        id[0] = i;
        page.entries.push_back({.key = id, .name = "Player " + std::to_string(i + 1)});
    }
    ASSERT_TRUE(fieldui::accept_rankings_page(screen, page));
    for (int i = 0; i < 8; ++i) fieldui::step_rankings(screen, 0, 0, 0x20);
    const fieldui::CursorTrail start = screen.list_cursor;
    expect_steady_png("gs-fieldui-rankings", [&] {
        screen.list_cursor = start;
        return fieldui::draw_rankings(screen);
    });
}

}  // namespace
}  // namespace ostwend::gs
