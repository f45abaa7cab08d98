/*
 * Drives a whole FrontendMode one pad frame at a time, with no real server or disc behind it, and
 * checks how the title, desktop, top page and rankings react. A Rig builds the mode over synthetic
 * archives and fake services; its log_in puts in a fake session whose shared state records what
 * was sent and supplies the answers. Tests either plant an input straight in a scene (title
 * events, a desktop result) or walk the top page's menu with button presses, then read the mode's
 * screen, notice, pending marker and sounds. An answer goes through reply, which needs an earlier
 * log_in because it writes to the newest session.
 */
#include "client/frontend/frontend_mode.hpp"

#include "desktop/kanji.hpp"
#include "protocol/identity/message.hpp"
#include "support/archive_fixture.hpp"
#include "support/fake_account_session.hpp"
#include "support/font_bundle.hpp"
#include "support/screen_scenes.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::client {
namespace desktop_services_test {

using namespace std::chrono_literals;
namespace responses = protocol::responses;

// Pad masks for one frame's pressed buttons. CONFIRM is also handed to the scene builders in Rig,
// so the scenes listen for the same bit that step sends.
constexpr std::uint32_t CONFIRM = 0x0020;
constexpr std::uint32_t CANCEL = 0x0040;
constexpr std::uint32_t DOWN = 0x4000;

// Scanned on first use and then shared by the rigs; the scenes built from it belong to one Rig, so
// changing a cursor or a result in one test does not reach another.
std::shared_ptr<const data::Archive> screens_archive() {
    static const auto archive = support::scanned_archive(
        "frontend_desktop_screens", {{"titleo", support::title_screen_member()},
                                     {"xddesk01", support::desktop_screen_member()},
                                     {"xddwal00", support::wall_screen_member()},
                                     {"xdttopen0", support::top_page_member({.intro_frames = 4})}});
    return archive;
}

// Kept apart from the screens so that a Rig can withhold the window sheets simply by handing the
// screens' archive to the rankings.
std::shared_ptr<const data::Archive> skins_archive() {
    static const auto archive = support::scanned_archive("frontend_desktop_skins", support::window_skin_members());
    return archive;
}

/// A front end on the given screen with the title, desktop and top page loaded; the rankings' window sheets
/// come from `rankings_source` (none: they cannot be loaded).
struct Rig {
    // Declared before the mode because members are destroyed in reverse order: the services handed
    // to the mode outlive it.
    support::FakeFrontendServices fake;
    std::unique_ptr<FrontendMode> mode;

    explicit Rig(FrontendScreen screen, bool rankings_source = true) {
        FrontendResources resources;
        const auto& archive = *screens_archive();
        resources.title = *toppage::build_title_scene(archive, CONFIRM);
        resources.desktop = *desktop::load_desktop_scene(archive, CONFIRM);
        resources.top_page = *toppage::load_top_page(archive, CONFIRM);
        resources.fonts = support::synthetic_font_bundle();
        resources.archive = rankings_source ? skins_archive() : screens_archive();
        // Taken from the skins whatever rankings_source says, so a rig without the rankings'
        // sheets still has its message panel.
        resources.message_panel = *fieldui::new_message_panel(*skins_archive(), desktop::default_name_substitution(),
                                                               support::synthetic_font_bundle());
        mode = std::make_unique<FrontendMode>(FrontendSetup{
            .connection = {.address = *protocol::SocketAddress::parse("127.0.0.1:24801")},
            .services = fake.services(),
            .resources = std::move(resources)});
        mode->screen = screen;
        // A day ahead of the fake clock, so that no query falls due while a test is stepping.
        mode->next_query_time = fake.now + 24h;
    }

    /// Logged in: a session that takes requests, the identity and the desktop service.
    support::FakeSessionState& log_in() {
        // The state has two holders, the session given to the mode and the rig's own list. The
        // returned reference therefore stays valid after the mode drops its session, which the
        // quit case relies on when it reads `dropped`.
        const auto state = std::make_shared<support::FakeSessionState>();
        mode->session = std::make_unique<support::FakeSession>(state);
        mode->identity = SessionIdentity{.values = {.account_id = 77}};
        // The flags are set by hand in place of a login exchange, so nothing has been sent yet and
        // a test can count its requests from zero.
        mode->desktop_service = true;
        mode->authenticated = true;
        sessions.push_back(state);
        return *state;
    }

    // One call is one frame, and the buttons count as pressed for that frame alone; without an
    // argument the mode just runs on.
    draw::DrawList step(std::uint32_t pressed = 0) { return mode->step(input::PadFrame{.pressed = pressed}); }
    // Queues the answer on the newest session and runs one step so that the mode takes it before
    // the caller looks. Without a prior log_in the list is empty and back() is undefined.
    void reply(protocol::AccountResponse response) {
        sessions.back()->incoming.push_back(protocol::AccountEvent{protocol::account_event::Response{std::move(response)}});
        step();
    }
    /// The top page's menu row chosen: the intro skipped, the cursor moved down, confirmed, the confirmation run.
    void choose_top_page_row(int row) {
        step(CONFIRM);
        for (int i = 0; i < row; ++i) step(DOWN);
        step(CONFIRM);
        // Stops at the first visible outcome: rankings open, a notice, a quit request, "Coming
        // Soon!" or a pending request. Row 3, for example, takes five frames with buttons
        // (confirm, three downs, confirm) and then up to 40 idle ones. Running out of steps is not
        // reported here; the caller's own checks have to catch it.
        for (int i = 0; i < 40 && !mode->rankings && mode->notice.text == std::nullopt && !mode->quit_request &&
                        !mode->coming_soon && mode->pending.kind == PENDING_NONE;
             ++i)
            step();
    }
    // Reduces the requests to (kind, a) pairs that compare easily. Reading takes them from the
    // mode, so a call whose result is ignored serves to discard earlier sounds.
    std::vector<std::pair<std::int32_t, std::uint32_t>> sounds() {
        std::vector<std::pair<std::int32_t, std::uint32_t>> out;
        for (const auto& r : mode->take_sound_requests()) out.emplace_back(r.kind, r.a);
        return out;
    }
    std::vector<std::shared_ptr<support::FakeSessionState>> sessions;
};

// Calls apply_title_actions directly instead of stepping, so the results show the actions alone,
// with no frame run afterwards.
TEST(FrontendDesktop, TitleActionsApplyInOrder) {
    using Sounds = std::vector<std::pair<std::int32_t, std::uint32_t>>;
    struct Case {
        const char* name;
        FrontendScreen screen;
        std::vector<std::uint8_t> actions;
        FrontendScreen after;
        std::optional<std::string> notice;
        Sounds sounds;
    };
    // Codes are applied in list order: {3, 4} gives the sounds {2, 2} then {2, 4}, and {0, 2}
    // leaves only the second notice. Code 1 opens the login from the title alone; on the desktop
    // it is used up without effect.
    const Case cases[] = {
        {"offline", FrontendScreen::Title, {0}, FrontendScreen::Title, "OFFLINE", {}},
        {"login", FrontendScreen::Title, {1}, FrontendScreen::Login, std::nullopt, {}},
        {"login from elsewhere", FrontendScreen::Desktop, {1}, FrontendScreen::Desktop, std::nullopt, {}},
        {"the area server row", FrontendScreen::Title, {2}, FrontendScreen::Title, "ZERE DEZEZU", {}},
        {"its second code", FrontendScreen::Title, {7}, FrontendScreen::Title, "ZERE DEZEZU", {}},
        {"cursor and confirm", FrontendScreen::Title, {3, 4}, FrontendScreen::Title, std::nullopt, {{2, 2}, {2, 4}}},
        {"music off and on", FrontendScreen::Title, {5, 6}, FrontendScreen::Title, std::nullopt, {{16, 0}, {13, 0}}},
        {"a later notice replaces", FrontendScreen::Title, {0, 2}, FrontendScreen::Title, "ZERE DEZEZU", {}},
    };
    for (const Case& c : cases) {
        Rig rig(c.screen);
        rig.mode->resources.title->events = c.actions;
        apply_title_actions(*rig.mode);
        // Ignored codes must be cleared as well, or they would be applied again on the next call.
        EXPECT_TRUE(rig.mode->resources.title->events.empty()) << c.name;
        EXPECT_EQ(rig.mode->screen, c.after) << c.name;
        EXPECT_EQ(rig.mode->notice.text, c.notice) << c.name;
        // Still the full count, because no step has run since the notice was posted.
        if (c.notice) EXPECT_EQ(rig.mode->notice.steps, TIMED_NOTICE_STEPS) << c.name;
        EXPECT_EQ(rig.sounds(), c.sounds) << c.name;
    }

    // The login keeps the status text of a form that waits on the server.
    Rig rig(FrontendScreen::Title);
    rig.mode->form.status = "Connecting...";
    rig.mode->form.busy = true;
    // A focus other than 0, so that the reset to the first field can be seen even though the
    // status text is kept.
    rig.mode->focus = 1;
    rig.mode->resources.title->events = {1};
    apply_title_actions(*rig.mode);
    EXPECT_EQ(rig.mode->form.status, "Connecting...");
    EXPECT_EQ(rig.mode->focus, 0);
    rig.mode->form.busy = false;
    // The first login action already left the title, and code 1 does nothing on another screen, so
    // the title has to be put back before the second try.
    rig.mode->screen = FrontendScreen::Title;
    rig.mode->resources.title->events = {1};
    apply_title_actions(*rig.mode);
    EXPECT_EQ(rig.mode->form.status, "");
}

TEST(FrontendDesktop, ANoticeIsDrawnOnItsHundredAndTwentyStepsAndAPostRestartsIt) {
    Rig rig(FrontendScreen::Title);
    rig.step();
    // The command count of a frame without a notice; a larger count later means that the notice
    // was drawn.
    const std::size_t plain = rig.step().cmds.size();
    post_timed_notice(*rig.mode, "OFFLINE");
    for (std::uint32_t i = 0; i < 60; ++i) {
        EXPECT_GT(rig.step().cmds.size(), plain) << i;
        EXPECT_EQ(rig.mode->message_shown, std::vector<std::string>{"OFFLINE"});
    }
    // Half of the 120 steps are used up. The next post must start again at 120, or the loop below
    // would find the text gone after 60.
    EXPECT_EQ(rig.mode->notice.steps, 60u);
    post_timed_notice(*rig.mode, "ZERE DEZEZU");
    for (std::uint32_t i = 0; i < TIMED_NOTICE_STEPS; ++i) {
        // Checked before the step, because the last step both draws the notice and clears it:
        // afterwards message_shown still holds the text while notice.text is empty.
        ASSERT_TRUE(rig.mode->notice.text) << i;
        rig.step();
    }
    EXPECT_EQ(rig.mode->message_shown, std::vector<std::string>{"ZERE DEZEZU"});
    EXPECT_FALSE(rig.mode->notice.text);
    EXPECT_EQ(rig.step().cmds.size(), plain);
}

TEST(FrontendDesktop, DesktopResultsAndTheServiceFlag) {
    struct Case {
        const char* name;
        std::uint8_t result;
        bool service;
        FrontendScreen after;
        std::optional<std::string> notice;
    };
    const Case cases[] = {
        {"online icon without a session", 0, false, FrontendScreen::Desktop, "SESSION REQUIRED"},
        {"online icon with the service", 0, true, FrontendScreen::WorldTopPage, std::nullopt},
        {"another icon", 1, true, FrontendScreen::Desktop, "DESKTOP SERVICE"},
        {"no result", desktop::DESKTOP_NO_RESULT, true, FrontendScreen::Desktop, std::nullopt},
    };
    for (const Case& c : cases) {
        Rig rig(FrontendScreen::Desktop);
        // No case logs in, so this flag alone decides whether icon 0 opens the top page or posts
        // the notice.
        rig.mode->desktop_service = c.service;
        // Starts away from 0 so that the menu reset on entering the top page is visible.
        rig.mode->resources.top_page->cursor = 3;
        rig.mode->resources.desktop->result = c.result;
        rig.step();
        EXPECT_EQ(rig.mode->screen, c.after) << c.name;
        EXPECT_EQ(rig.mode->notice.text, c.notice) << c.name;
        // The step consumes the result; left in place, it would open the page or post the notice
        // again on the next frame.
        EXPECT_EQ(rig.mode->resources.desktop->result, desktop::DESKTOP_NO_RESULT) << c.name;
        if (c.after == FrontendScreen::WorldTopPage) {
            EXPECT_EQ(rig.mode->character_list_step, 2) << c.name;
            EXPECT_EQ(rig.mode->resources.top_page->cursor, 0u) << c.name;  // its menu reset
        }
    }
}

TEST(FrontendDesktop, TopPageCommands) {
    // Character selection asks for the list with a fresh nonce the marker keeps.
    {
        Rig rig(FrontendScreen::WorldTopPage);
        auto& session = rig.log_in();
        rig.choose_top_page_row(0);
        ASSERT_EQ(session.sent.size(), 1u);
        const auto* op = std::get_if<protocol::requests::CharacterOperation>(&session.sent[0]);
        ASSERT_NE(op, nullptr);
        EXPECT_TRUE(std::holds_alternative<protocol::identity::ListCharacters>(op->message.body));
        EXPECT_EQ(op->message.account_id, 77u);
        EXPECT_EQ(rig.mode->pending.kind, PENDING_CHARACTER_LIST);
        // The marker begins with the very nonce bytes that were sent, and the two bytes at 16 and
        // 17 stay zero.
        EXPECT_TRUE(std::equal(op->message.nonce.begin(), op->message.nonce.end(), rig.mode->pending.data.begin()));
        EXPECT_EQ(rig.mode->pending.data[16], 0);
        EXPECT_EQ(rig.mode->pending.data[17], 0);
        EXPECT_FALSE(rig.mode->notice.text);
        EXPECT_EQ(rig.mode->screen, FrontendScreen::WorldTopPage);  // the answer moves the screen
    }
    // Without the service, an identity or a session that takes it: the notice.
    for (const int missing : {0, 1}) {
        Rig rig(FrontendScreen::WorldTopPage);
        rig.log_in();
        // Takes away one requirement at a time while the session stays in place, which shows that
        // the flag and the identity are each needed.
        if (missing == 0) rig.mode->desktop_service = false;
        if (missing == 1) rig.mode->identity.reset();
        rig.choose_top_page_row(0);
        EXPECT_EQ(rig.mode->notice.text, "SESSION REQUIRED") << missing;
        EXPECT_EQ(rig.mode->pending.kind, PENDING_NONE) << missing;
    }
    // A session that no longer takes requests ends at the login.
    {
        Rig rig(FrontendScreen::WorldTopPage);
        // Flag and identity are present here, so the request gets as far as the session. Its
        // refusal leads to the login with a status text, not to the notice of the cases above.
        rig.log_in().refuse_sends = true;
        rig.choose_top_page_row(0);
        EXPECT_EQ(rig.mode->screen, FrontendScreen::Login);
        EXPECT_EQ(rig.mode->form.status, "Secure session unavailable");
        EXPECT_FALSE(rig.mode->notice.text);
    }
    // Quit drops the session and the identity and raises the quit request.
    {
        Rig rig(FrontendScreen::WorldTopPage);
        auto& session = rig.log_in();
        rig.choose_top_page_row(4);
        EXPECT_TRUE(rig.mode->take_quit_request());
        EXPECT_TRUE(session.dropped);
        EXPECT_FALSE(rig.mode->identity);
    }
    // "Coming Soon!" holds the page until confirm or cancel, which plays the back sound.
    for (const std::uint32_t button : {CONFIRM, CANCEL}) {
        Rig rig(FrontendScreen::WorldTopPage);
        // No log_in is needed: this row shows its message without a session.
        rig.choose_top_page_row(1);
        ASSERT_TRUE(rig.mode->coming_soon);
        rig.step(DOWN);
        EXPECT_EQ(rig.mode->message_shown, std::vector<std::string>{"Coming Soon!"});
        EXPECT_EQ(rig.mode->resources.top_page->cursor, 1u);  // the page took no input
        // Throws away the sounds of walking the menu, so that the comparison below sees only the
        // one made by closing the message.
        rig.sounds();
        rig.step(button);
        EXPECT_FALSE(rig.mode->coming_soon);
        EXPECT_EQ(rig.sounds(), (std::vector<std::pair<std::int32_t, std::uint32_t>>{{2, 19}}));
    }
    // Rankings whose sheets are missing stay closed with a notice.
    {
        Rig rig(FrontendScreen::WorldTopPage, false);
        // Logged in, so the missing sheets are the only thing left that can keep the rankings
        // closed.
        rig.log_in();
        rig.choose_top_page_row(3);
        EXPECT_FALSE(rig.mode->rankings);
        EXPECT_EQ(rig.mode->notice.text, "Rankings could not be loaded.");
    }
}

// The root board with a single entry, which gives a confirm in the list something to choose.
protocol::AccountResponse root_page() {
    return responses::RankingPage{
        .board = 0, .title = "Rankings", .long_keys = true,
        .entries = {responses::RankingEntry{.key = std::array<std::uint8_t, 16>{9}, .name = "Ada"}}};
}

TEST(FrontendDesktop, RankingsSendTheirRequestsAndTakeTheirAnswers) {
    Rig rig(FrontendScreen::WorldTopPage);
    auto& session = rig.log_in();
    rig.choose_top_page_row(3);
    ASSERT_TRUE(rig.mode->rankings);
    // The root list is asked at once, and the waiting text shows.
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(std::get<protocol::requests::RankingBoardQuery>(session.sent[0]).board, 0);
    EXPECT_EQ(rig.mode->pending.kind, PENDING_RANKINGS_PAGE);
    rig.step();
    EXPECT_EQ(rig.mode->message_shown, std::vector<std::string>{"Retrieving ranking information..."});

    rig.reply(root_page());
    EXPECT_EQ(rig.mode->pending.kind, PENDING_NONE);
    EXPECT_EQ(rig.mode->screen, FrontendScreen::WorldTopPage);
    EXPECT_EQ(rig.mode->rankings->state, fieldui::RankingsState::Browsing);
    // The waiting text is already gone in the frame that took the answer, since reply runs just
    // one step.
    EXPECT_TRUE(rig.mode->message_shown.empty());

    // A player chosen while another request waits: nothing is sent and the failure text shows.
    for (int i = 0; i < 8; ++i) rig.step();
    // Occupies the mode's pending marker with an unrelated request. The player query then cannot
    // go out, and the count of sent requests stays at the one root query.
    rig.mode->pending = PendingRequest{.kind = PENDING_CHARACTER_SAVE};
    rig.step(CONFIRM);
    EXPECT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(rig.mode->rankings->state, fieldui::RankingsState::Failed);
    // Selects the failure text: set, it is the one about player information; clear, as after a
    // failed list, the one about ranking information.
    EXPECT_TRUE(rig.mode->rankings->failed_player);
    rig.step();
    EXPECT_EQ(rig.mode->message_shown, std::vector<std::string>{"Unable to retrieve player information."});

    // Back from the list closes the rankings and restores the top page's menu.
    rig.mode->pending = PendingRequest{};
    rig.step(CANCEL);  // leaves the failure
    rig.step(CANCEL);
    // Closing takes some frames, so the loop allows up to 12 and stops once the view is gone.
    for (int i = 0; i < 12 && rig.mode->rankings; ++i) rig.step();
    EXPECT_FALSE(rig.mode->rankings);
    EXPECT_EQ(rig.mode->resources.top_page->menu_state, toppage::TOP_PAGE_INTRO);
    EXPECT_EQ(session.sent.size(), 1u);
}

TEST(FrontendDesktop, RankingAnswersThatNothingAwaitsReturnToTheLogin) {
    struct Case {
        const char* name;
        bool open;
        std::uint8_t pending;
        protocol::AccountResponse response;
        FrontendScreen screen;
        std::string status;
    };
    // A page is accepted only with both its marker and an open view; the first two cases remove
    // one of them each. The refused list is properly awaited, yet this error kind still ends at
    // the login.
    const Case cases[] = {
        {"a page without its request", true, PENDING_NONE, root_page(), FrontendScreen::Login,
         "Unexpected ranking response"},
        {"a page with the view closed", false, PENDING_RANKINGS_PAGE, root_page(), FrontendScreen::Login,
         "Unexpected ranking response"},
        {"a player nobody asked for", true, PENDING_NONE, responses::RankedPlayer{}, FrontendScreen::Login,
         "Unexpected ranked player response"},
        {"a refused list", true, PENDING_RANKINGS_PAGE,
         responses::Error{.error = {.kind = static_cast<protocol::AccountErrorKind>(8)}}, FrontendScreen::Login,
         "Session rejected"},
    };
    for (const Case& c : cases) {
        Rig rig(FrontendScreen::WorldTopPage);
        rig.log_in();
        if (c.open) rig.choose_top_page_row(3);
        // Overwrites the marker that opening the rankings has just set, so the case alone decides
        // what the mode believes it is waiting for.
        rig.mode->pending = PendingRequest{.kind = c.pending};
        rig.reply(c.response);
        EXPECT_EQ(rig.mode->screen, c.screen) << c.name;
        EXPECT_EQ(rig.mode->form.status, c.status) << c.name;
        // Going back to the login also closes a view that was open.
        EXPECT_FALSE(rig.mode->rankings) << c.name;
    }

    // Any other error marks the waiting list failed and keeps the rankings open.
    Rig rig(FrontendScreen::WorldTopPage);
    rig.log_in();
    rig.choose_top_page_row(3);
    // The marker is left as opening the rankings set it, so the error counts as the list's answer:
    // the view turns to Failed and the marker is freed.
    rig.reply(responses::Error{.error = {.kind = protocol::AccountErrorKind::RetryLater}});
    EXPECT_EQ(rig.mode->screen, FrontendScreen::WorldTopPage);
    ASSERT_TRUE(rig.mode->rankings);
    EXPECT_EQ(rig.mode->rankings->state, fieldui::RankingsState::Failed);
    EXPECT_FALSE(rig.mode->rankings->failed_player);
    EXPECT_EQ(rig.mode->pending.kind, PENDING_NONE);
    rig.step();
    EXPECT_EQ(rig.mode->message_shown, std::vector<std::string>{"Unable to retrieve ranking information."});
}

}  // namespace desktop_services_test
}  // namespace ostwend::client
