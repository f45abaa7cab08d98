// A town state answer of the tests' loopback account server whose session snapshot adds a member address and a
// party event: the front end decodes it and the town applies it through the session update, whose notices the
// field UI shows one at a time. The frame with the first notice is captured headless: pngcheck passes, it draws
// the same twice and differs from the frame before the answer.

#include "client/town/town_loopback.hpp"

#include "fieldui/core/pad_bits.hpp"
#include "fieldui/state/field_ui.hpp"

#include "support/account_records.hpp"
#include "support/account_server_messages.hpp"
#include "support/archive_fixture.hpp"
#include "support/headless_frame.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace ostwend::client {
namespace {

using namespace town_loopback;

/// The server's side: every town report is answered with one town state page. Once `adding` is set, the next
/// answer's snapshot holds Bo's member address and a change of the loot rule; later answers keep the address.
struct AddressScript {
    std::mutex mutex;
    bool adding = false;
    bool added = false;
    int reports = 0;

    std::vector<std::vector<std::uint8_t>> answer(std::span<const std::uint8_t> request) {
        std::lock_guard lock(mutex);
        const auto decoded = support::decode_state_report_message(request);
        if (!decoded || !std::get_if<protocol::requests::TownStateReport>(&*decoded)) return {};
        ++reports;
        protocol::responses::TownState state;
        state.page = {.snapshot_tick = static_cast<std::uint32_t>(reports), .player = LOOP_PLAYER,
                      .first_page = true, .last_page = true};
        if (adding) {
            protocol::MemberCard bo = support::random_member_card(5);
            bo.name = "Bo";
            state.snapshot.addresses = {protocol::AddressEntry{.card = bo, .group = 1, .online = true}};
            if (!added) state.snapshot.notices = {protocol::NoticeState{.state = 2}};
            added = true;
        }
        auto bytes = support::encode_area_response_message(protocol::AccountResponse{std::move(state)});
        if (!bytes) return {};
        return {std::move(*bytes)};
    }
};

std::string message_line(const fieldui::FieldUi& ui, std::size_t row) {
    const auto& line = ui.windows.menu_message.lines[row];
    return line ? std::string(line->begin(), line->end()) : std::string();
}

using TownSessionLoopback = TownLoopbackTest;

TEST_F(TownSessionLoopback, AnAnswerAddingAnAddressAndAPartyEventShowsItsNotices) {
    archive = support::scanned_archive("town_session_loopback", support::window_skin_members());
    AddressScript script;
    auto town = loopback_town(archive);
    // Away from the shops, so that a confirm only answers the notice.
    town->motion.position = {float_word(0.0f), float_word(0.0f), float_word(0.0f), data::NATIVE_ONE};
    LoopbackRun run([&script](std::span<const std::uint8_t> r) { return script.answer(r); }, std::move(town),
                    archive, field_ui_social_services());
    ASSERT_TRUE(run.ready());
    fieldui::FieldUi& ui = run.town->ui.field_ui;

    // The first answers install the session for the player: from then on new addresses are announced.
    ASSERT_TRUE(run.until([&] { return ui.session_identity.has_value(); }));
    for (int i = 0; i < 20; ++i) run.step();
    EXPECT_TRUE(ui.field_notices.queue.empty());
    EXPECT_TRUE(message_line(ui, 0).empty());
    const std::vector<std::uint8_t> before = render(run.last);

    {
        std::lock_guard lock(script.mutex);
        script.adding = true;
    }
    ASSERT_TRUE(run.until([&] { return !message_line(ui, 0).empty(); }));
    ASSERT_TRUE(ui.session);
    ASSERT_EQ(ui.session->addresses.size(), 1u);
    EXPECT_EQ(message_line(ui, 0) + message_line(ui, 1), "You now have #YBo's member address!");
    ASSERT_EQ(ui.field_notices.queue.size(), 1u);  // the party event waits its turn
    EXPECT_EQ(ui.field_notices.queue.front().kind, fieldui::NoticeKind::LootRuleChanged);
    for (int i = 0; i < 20; ++i) run.step();
    const std::vector<std::uint8_t> notice = render(run.last);
    EXPECT_EQ(render(run.last), notice);
    EXPECT_NE(notice, before);

    // Confirmed, the party event's notice follows; the address, sent again, is not announced again.
    run.step(fieldui::PAD_CIRCLE);
    ASSERT_TRUE(run.until([&] { return message_line(ui, 0).starts_with("Loot rules"); }));
    EXPECT_TRUE(ui.field_notices.queue.empty());
    for (int i = 0; i < 60; ++i) run.step();
    EXPECT_TRUE(ui.field_notices.queue.empty());

    run.mode.reset();
    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    support::expect_checked_png(support::scratch_dir("town-session-notice") / "notice.png", notice);
}

}  // namespace
}  // namespace ostwend::client
