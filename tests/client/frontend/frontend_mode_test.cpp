/*
 * Drives a front end mode one step at a time against fake services and checks what it shows, sends
 * and plays. A Rig owns the fake services and the mode. Actions type, press, answer or move the
 * fake clock, and short lists of them bring a fresh Rig to the state a test needs. Answers are
 * queued on the newest fake session and take effect only when the mode steps, so nearly every
 * helper that queues one also steps. The larger tests are tables whose rows name the actions and
 * the expected screen, status and other results, while the later tests cover settings, typing,
 * drawing, music and draw list merging.
 */
#include "client/frontend/frontend_mode.hpp"

#include "desktop/screen_fade.hpp"
#include "desktop/kanji.hpp"
#include "support/archive_fixture.hpp"
#include "support/fake_account_session.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"
#include "support/log_capture.hpp"
#include "support/tls_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

using namespace std::chrono_literals;
namespace responses = protocol::responses;

constexpr std::uint32_t CONFIRM = 0x0020;
constexpr std::uint32_t CANCEL = 0x0040;
constexpr std::uint32_t UP = 0x1000;

// The PEM is read once, on the first call, and the static keeps the returned reference valid for
// every Rig that follows.
const std::string& test_anchor() {
    static const std::string pem = support::read_text_file(support::TlsCertificates::shared().ca_cert);
    return pem;
}

// The fake is declared before the mode, so it is destroyed after it and the mode can still reach
// its services while it shuts down. Keep that order.
struct Rig {
    support::FakeFrontendServices fake;
    std::unique_ptr<FrontendMode> mode;

    // Without arguments the mode gets only the built-in anchor and no server name. The built-in
    // anchor is set even when a path is given, which lets a test show that the path wins.
    explicit Rig(std::optional<std::filesystem::path> anchor_path = std::nullopt,
                 std::optional<std::string> server_name = std::nullopt) {
        FrontendSetup setup{
            .connection = {.address = *protocol::SocketAddress::parse("127.0.0.1:24801"),
                           .server_name = std::move(server_name),
                           .trust_anchor_path = std::move(anchor_path),
                           .built_in_anchor = test_anchor()},
            .services = fake.services()};
        mode = std::make_unique<FrontendMode>(std::move(setup));
    }

    // One step with the given newly pressed buttons; the draw list is thrown away, so drawing
    // tests call the mode's own step instead.
    void step(std::uint32_t pressed = 0) { mode->step(input::PadFrame{.pressed = pressed}); }
    // The newest session started, even one the mode has already dropped, or null before the first
    // start. The reply and event helpers use the result unchecked, so a login or an account
    // creation has to come first.
    support::FakeSessionState* session() {
        return fake.sessions.empty() ? nullptr : fake.sessions.back().state.get();
    }
    // Queues the answer and runs the one step that reads it. That step counts: after the answer
    // that opens the terminate dialog, the dialog is already at step 1.
    void reply(protocol::AccountResponse response) {
        session()->incoming.push_back(protocol::AccountEvent{protocol::account_event::Response{std::move(response)}});
        step();
    }
    // The same as a reply, for events that are not responses, such as a failed connection.
    void event(protocol::AccountEvent event) {
        session()->incoming.push_back(std::move(event));
        step();
    }
    /// The first request of every session and every request sent on it, by kind.
    std::string requests() const {
        // Requests are grouped by session in order of start, not strictly by time. "1 18" is one
        // session whose first request was a login (1) and which then sent a replacement (18); "14
        // 1" is a creation on one session and a login on the next. The separator is the same in
        // both cases, so the text does not tell them apart.
        std::string out;
        for (const auto& s : fake.sessions) {
            out += (out.empty() ? "" : " ") + std::to_string(protocol::account_request_kind(s.first));
            for (const auto& r : s.state->sent) out += " " + std::to_string(protocol::account_request_kind(r));
        }
        return out;
    }
    // Takes the whole queue, so requests of other kinds, such as the music's, are discarded too,
    // and a second call returns only what was queued since. Some tests call it just to empty the
    // queue.
    std::vector<std::uint32_t> system_sounds() {
        std::vector<std::uint32_t> out;
        // Kind 2 carries the effect number in its first value: the tests expect 17 for a cursor
        // move, 18 for an accepted confirm or a recovery code notice, and 19 for a cancel or an
        // abandon.
        for (const auto& r : mode->take_sound_requests())
            if (r.kind == 2) out.push_back(r.a);
        return out;
    }
};

using Action = std::function<void(Rig&)>;

// Inserting appends to what a field already holds, so this assumes empty fields. The focus ends on
// the password, where a single confirm submits; on the username it would only move the focus.
Action type_in(std::string user, std::string password) {
    // Captures by value, because the action runs long after the arguments are gone.
    return [=](Rig& rig) {
        rig.mode->focus = 0;
        rig.mode->insert_text(user);
        rig.mode->focus = 1;
        rig.mode->insert_text(password);
    };
}
// Leaves the username alone. The tests that enter a password repeatedly depend on the form
// emptying the field after each submit; otherwise the second "new1" would read "new1new1" and
// never match.
Action type_password(std::string password) {
    return [=](Rig& rig) {
        rig.mode->focus = 1;
        rig.mode->insert_text(password);
    };
}
Action press(std::uint32_t bits) {
    return [=](Rig& rig) { rig.step(bits); };
}
// Steps with nothing pressed, used to pass the time during which a notice or dialog ignores
// confirm.
Action steps(int n) {
    return [=](Rig& rig) {
        for (int i = 0; i < n; ++i) rig.step();
    };
}
// Takes a function rather than a response, so the answer is built when the action runs and helpers
// such as the authenticated one can be passed by name.
Action reply(std::function<protocol::AccountResponse()> make) {
    return [=](Rig& rig) { rig.reply(make()); };
}
Action connection_event(protocol::AccountEvent e) {
    return [=](Rig& rig) { rig.event(e); };
}
// Only moves the clock. The mode notices the new time in its next step, so a wait needs a step
// after it to have an effect.
Action wait(std::chrono::milliseconds ms) {
    return [=](Rig& rig) { rig.fake.now += ms; };
}

protocol::RecoveryCode recovery_code() {
    const std::array<std::uint8_t, 16> wire{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',
                                            'J', 'K', 'L', 'M', 'N', 'P', 'Q', 'R'};
    return *protocol::recovery_code_from_wire(wire);
}

protocol::AccountResponse authenticated() { return responses::Authenticated{}; }
// An answer with no retained field means there is nothing to reconnect to, and the mode goes on to
// the top page.
protocol::AccountResponse no_previous_session() { return responses::PreviousSession{}; }
protocol::AccountResponse error_of(protocol::AccountErrorKind kind) {
    return responses::Error{.error = {.kind = kind}};
}
std::function<protocol::AccountResponse()> error_reply(protocol::AccountErrorKind kind) {
    return [=] { return error_of(kind); };
}
// The 5 seconds matter: the offer test moves the wall clock by 5000 ms to make this offer run out.
protocol::AccountResponse retained_cave() {
    return responses::PreviousSession{
        .retained = responses::RetainedFieldInfo{.area_name = "Cave", .wipe_penalty = true, .reconnect_seconds = 5}};
}

// One row of the login table: the actions run in order on a fresh Rig, and the other members are
// the state expected after the last one.
struct FlowCase {
    const char* name;
    std::vector<Action> actions;
    FrontendScreen screen;
    // As the rows use it: 0 is the idle form, 1 a login under way, 2 the terminate dialog, 3 the
    // ending of the other connection, 4 an account creation, 5 and 6 the two entries of a new
    // password, 7 its update and 8 the recovery code notice.
    int phase;
    std::string status;
    std::string requests;
    // What the mode still waits for after the identity; rows that leave it out expect nothing
    // outstanding.
    std::uint8_t pending = PENDING_NONE;
    std::vector<std::uint32_t> sounds = {};  // the system effects queued, in order
};

// Leaves the mode in phase 1 with one session started. The shared states below build on each
// other, so a change here reaches most of the tables.
const Action LOGIN = [](Rig& rig) {
    type_in("abc", "pw")(rig);
    rig.step(CONFIRM);
};
// Still on the login screen: the mode has asked for a previous session (request 12) and reaches
// the top page only after that answer.
const Action LOGGED_IN = [](Rig& rig) {
    LOGIN(rig);
    rig.reply(authenticated());
};
// This error opens the dialog only as the answer to a login; after an account creation it is just
// a status text.
const Action DIALOG = [](Rig& rig) {
    LOGIN(rig);
    rig.reply(error_of(protocol::AccountErrorKind::AlreadyLoggedIn));
};
// The 20 idle steps carry the dialog past the 19 in which confirm is ignored. With the step of the
// reply, the confirm falls on step 1 + 20 + 1 = 22.
const Action TERMINATING = [](Rig& rig) {
    DIALOG(rig);
    steps(20)(rig);
    rig.step(CONFIRM);
};
// Ends in phase 5 with the password field empty, ready for the first entry of the new password.
const Action NEW_PASSWORD = [](Rig& rig) {
    LOGIN(rig);
    rig.reply(responses::NewPasswordRequired{});
};

// Rows are independent, so one can be added or moved freely. Phase, status, requests, pending
// answer and sounds are compared together, which catches a transition that looks right on screen
// but sends or plays something extra.
TEST(FrontendLogin, PhasesFollowThePressesAndTheServersAnswers) {
    using K = protocol::AccountErrorKind;
    // 64 bytes is the longest name accepted, so the pair sits on either side of the limit: 65 is
    // refused before any session starts, 64 sends a login.
    const std::string long_name(65, 'n');
    const std::string longest_name(64, 'n');
    // Timed rows probe both sides of a limit. In the dialog, the reply is step 1, so 17 idle steps
    // put the confirm on step 19, which is ignored, and 18 put it on step 20, which is taken. For
    // the retry, a step at 249 ms must not yet log in, and the steps after one more millisecond
    // must. A terminate that has no login after 10 s returns to the form.
    const FlowCase cases[] = {
        {"a submit from the username moves to the password", {type_in("abc", "pw"), press(CONFIRM)},
         FrontendScreen::Login, 1, "Connecting...", "1"},
        {"the first confirm on the username only moves the focus",
         {[](Rig& rig) { rig.mode->focus = 0; }, press(CONFIRM)}, FrontendScreen::Login, 0, "", ""},
        {"an empty password is the form's own refusal", {type_in("abc", ""), press(CONFIRM)},
         FrontendScreen::Login, 0, "login handle and password are required", ""},
        {"a login without a previous session reaches the top page", {LOGGED_IN, reply(no_previous_session)},
         FrontendScreen::WorldTopPage, 0, "Connected", "1 12"},
        {"authenticated waits for the previous-session answer", {LOGGED_IN}, FrontendScreen::Login, 0, "Connected",
         "1 12", PENDING_PREVIOUS_CHECK},
        {"a wrong password", {LOGIN, reply(error_reply(K::IncorrectPassword))}, FrontendScreen::Login, 0,
         "Incorrect Password.", "1"},
        {"codes 7 to 18 are all unavailability", {LOGIN, reply(error_reply(K::Unavailable11))},
         FrontendScreen::Login, 0, "Server unavailable.", "1"},
        {"a connect failure before an identity", {LOGIN, connection_event(protocol::account_event::ConnectFailed{})},
         FrontendScreen::Login, 0, "Server unavailable.", "1"},
        {"a handshake failure after the connection notice",
         {LOGIN, connection_event(protocol::account_event::Connected{}),
          connection_event(protocol::account_event::SessionFailed{})},
         FrontendScreen::Login, 0, "Server unavailable.", "1"},
        {"the connection notice keeps the form waiting",
         {LOGIN, connection_event(protocol::account_event::Connected{}), reply(authenticated)},
         FrontendScreen::Login, 0, "Connected", "1 12", PENDING_PREVIOUS_CHECK},
        {"already logged in opens the terminate dialog", {DIALOG}, FrontendScreen::Login, 2, "", "1"},
        {"code 6 outside a login is only a text", {type_in("abc_C", "pw"), press(CONFIRM), reply(error_reply(K::AlreadyLoggedIn))},
         FrontendScreen::Login, 0, "Account currently logged in.", "14"},
        {"an error after the login failed rejects the session",
         {LOGIN, reply(error_reply(K::IncorrectPassword)), reply(error_reply(K::AlreadyLoggedIn))},
         FrontendScreen::Login, 0, "Session rejected", "1"},
        {"confirm in the dialog's first 19 steps is ignored", {DIALOG, steps(17), press(CONFIRM)},
         FrontendScreen::Login, 2, "", "1"},
        {"confirm in the dialog's 20th step is taken", {DIALOG, steps(18), press(CONFIRM)},
         FrontendScreen::Login, 3, "Ending previous connection...", "1 18", PENDING_NONE, {18}},
        {"terminate ends the other connection and retries", {TERMINATING}, FrontendScreen::Login, 3,
         "Ending previous connection...", "1 18", PENDING_NONE, {18}},
        {"a replaced session retries the login 250 ms later",
         {TERMINATING, reply([] { return protocol::AccountResponse{responses::SessionReplaced{}}; }), wait(249ms),
          steps(1), wait(1ms), steps(2)},
         FrontendScreen::Login, 3, "Ending previous connection...", "1 18 1", PENDING_NONE, {18}},
        {"the retry logs in", {TERMINATING, reply([] { return protocol::AccountResponse{responses::SessionReplaced{}}; }),
          wait(250ms), steps(1), reply(authenticated), reply(no_previous_session)},
         FrontendScreen::WorldTopPage, 0, "Connected", "1 18 1 12", PENDING_NONE, {18}},
        {"a terminate without a login in 10 s gives up", {TERMINATING, wait(10s), steps(1)}, FrontendScreen::Login, 0,
         "Could not end the previous connection. Try again.", "1 18", PENDING_NONE, {18}},
        {"keep in the dialog", {DIALOG, press(CANCEL)}, FrontendScreen::Login, 0, "Previous connection kept.", "1", PENDING_NONE, {19}},
        {"keep chosen with the cursor", {DIALOG, press(UP), steps(20), press(CONFIRM)}, FrontendScreen::Login, 0,
         "Previous connection kept.", "1", PENDING_NONE, {17, 19}},
        {"an account is created from a handle ending _C", {type_in("abc_C", "pw"), press(CONFIRM)},
         FrontendScreen::Login, 4, "Connecting...", "14"},
        {"_C alone names no account", {type_in("_C", "pw"), press(CONFIRM)}, FrontendScreen::Login, 0,
         "Enter a username.", ""},
        {"a 65-byte name is too long", {type_in(long_name, "pw"), press(CONFIRM)}, FrontendScreen::Login, 0,
         "Username is too long.", ""},
        {"a 65-byte name with _C is too long", {type_in(long_name + "_C", "pw"), press(CONFIRM)},
         FrontendScreen::Login, 0, "Username is too long.", ""},
        {"a 64-byte name logs in", {type_in(longest_name, "pw"), press(CONFIRM)}, FrontendScreen::Login, 1,
         "Connecting...", "1"},
        {"a created account shows its recovery code",
         {type_in("abc_C", "pw"), press(CONFIRM),
          reply([] { return protocol::AccountResponse{responses::AccountCreated{.code = recovery_code()}}; })},
         FrontendScreen::Login, 8, "", "14", PENDING_NONE, {18}},
        {"the notice ignores confirm for 20 steps",
         {type_in("abc_C", "pw"), press(CONFIRM),
          reply([] { return protocol::AccountResponse{responses::AccountCreated{.code = recovery_code()}}; }),
          steps(17), press(CONFIRM)},
         FrontendScreen::Login, 8, "", "14", PENDING_NONE, {18}},
        {"confirming the notice logs in with the kept password",
         {type_in("abc_C", "pw"), press(CONFIRM),
          reply([] { return protocol::AccountResponse{responses::AccountCreated{.code = recovery_code()}}; }),
          steps(20), press(CONFIRM)},
         FrontendScreen::Login, 1, "Connecting...", "14 1", PENDING_NONE, {18}},
        {"a password change is asked for", {NEW_PASSWORD}, FrontendScreen::Login, 5, "Enter your new password.", "1"},
        {"the new password is asked again", {NEW_PASSWORD, type_password("new1"), press(CONFIRM)},
         FrontendScreen::Login, 6, "Confirm your new password.", "1"},
        {"two different entries start again",
         {NEW_PASSWORD, type_password("new1"), press(CONFIRM), type_password("new2"), press(CONFIRM)},
         FrontendScreen::Login, 5, "Mismatch. Enter a new password.", "1"},
        {"two equal entries update the password",
         {NEW_PASSWORD, type_password("new1"), press(CONFIRM), type_password("new1"), press(CONFIRM)},
         FrontendScreen::Login, 7, "Updating password...", "1 15"},
        {"a changed password shows its recovery code",
         {NEW_PASSWORD, type_password("new1"), press(CONFIRM), type_password("new1"), press(CONFIRM),
          reply([] { return protocol::AccountResponse{responses::PasswordChanged{.code = recovery_code()}}; })},
         FrontendScreen::Login, 8, "", "1 15", PENDING_NONE, {18}},
        {"confirming a changed password's notice asks for the password",
         {NEW_PASSWORD, type_password("new1"), press(CONFIRM), type_password("new1"), press(CONFIRM),
          reply([] { return protocol::AccountResponse{responses::PasswordChanged{.code = recovery_code()}}; }),
          steps(20), press(CONFIRM)},
         FrontendScreen::Login, 0, "Enter your password.", "1 15", PENDING_NONE, {18}},
        {"cancel clears the form", {type_in("abc", "pw"), press(CANCEL)}, FrontendScreen::Login, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        for (const auto& action : c.actions) action(rig);
        EXPECT_EQ(rig.mode->screen, c.screen);
        // The description is printed on failure because the number alone hides details such as the
        // dialog's cursor and step.
        EXPECT_EQ(login_phase_number(rig.mode->phase), c.phase) << describe_login_phase(rig.mode->phase);
        EXPECT_EQ(rig.mode->form.status, c.status);
        EXPECT_EQ(rig.requests(), c.requests);
        EXPECT_EQ(rig.mode->pending.kind, c.pending);
        // Nothing has taken the queue before, so this is every system effect of the whole row, in
        // order.
        EXPECT_EQ(rig.system_sounds(), c.sounds);
    }
}

TEST(FrontendLogin, TheNoticeAndTheDialogKeepTheirCredentials) {
    // A created account keeps the handle without its suffix and only its printable characters.
    Rig rig;
    // Eight bytes are typed and five stay: the space and the two bytes outside ASCII are dropped.
    // The literal is split because c is a hex digit and would otherwise be read as part of the
    // escape before it.
    type_in("a b\xC3\xA9" "c_C", "pw")(rig);
    rig.step(CONFIRM);
    // The suffix stays in the form until the server confirms the creation.
    EXPECT_EQ(rig.mode->form.username, "abc_C");
    rig.reply(responses::AccountCreated{.code = recovery_code()});
    EXPECT_EQ(rig.mode->form.username, "abc");
    EXPECT_EQ(rig.system_sounds(), std::vector<std::uint32_t>{18});
    steps(20)(rig);
    rig.step(CONFIRM);
    // Confirming the notice starts a new session, so the login is that session's first request and
    // not one sent on the session that created the account.
    const auto& login = std::get<protocol::requests::Login>(rig.fake.sessions.back().first);
    EXPECT_EQ(login.user_name, "abc");
    EXPECT_EQ(login.password, protocol::SecretBytes(std::string_view("pw")));

    // Terminate-and-login carries the password the dialog kept.
    Rig dialog;
    // The password was typed before the dialog opened and nothing is typed after, so the
    // replacement can only carry what the mode kept.
    TERMINATING(dialog);
    // An assertion, not an expectation, because the next line indexes the list.
    ASSERT_EQ(dialog.session()->sent.size(), 1u);
    const auto& replace = std::get<protocol::requests::ReplaceSession>(dialog.session()->sent[0]);
    EXPECT_EQ(replace.user_name, "abc");
    EXPECT_EQ(replace.password, protocol::SecretBytes(std::string_view("pw")));
    EXPECT_EQ(dialog.system_sounds(), std::vector<std::uint32_t>{18});
}

TEST(FrontendLogin, TheDialogCursorMovesWithSoundAndCancelDropsTheSession) {
    Rig rig;
    DIALOG(rig);
    // Empties the queue so that the next check sees the cursor's sound alone.
    rig.system_sounds();
    // This is the dialog's second step. Only confirm is held back during the first 19; the cursor
    // and cancel work at once.
    rig.step(UP);
    EXPECT_EQ(std::get<login_phase::AlreadyLoggedIn>(rig.mode->phase).cursor, 1);
    EXPECT_EQ(rig.system_sounds(), std::vector<std::uint32_t>{17});
    rig.step(CANCEL);
    EXPECT_EQ(rig.system_sounds(), std::vector<std::uint32_t>{19});
    // The fake still holds the state of a session the mode has let go, which is what makes the
    // drop observable.
    EXPECT_TRUE(rig.fake.sessions.back().state->dropped);
    EXPECT_FALSE(rig.mode->session);
}

// Like the login table, but with a single answer under test, applied after the actions that set up
// the state.
struct ResponseCase {
    const char* name;
    std::vector<Action> before;
    std::function<protocol::AccountResponse()> response;
    FrontendScreen screen;
    std::string status;
    // Whether the mode still holds its session afterwards; some refusals end only the login
    // attempt and leave the session running.
    bool session_kept;
};

TEST(FrontendResponses, RowsApplyToTheStatesTheyName) {
    using K = protocol::AccountErrorKind;
    const auto entry_list = [] { return protocol::AccountResponse{responses::EntryList{}}; };
    // The same answer can end differently by state. An entry list during a login only fails that
    // login and keeps the session, but after the identity it drops the session and returns to the
    // login screen. A request for a new password after the identity is the milder case: the top
    // page and the session both stay and only the status changes.
    const ResponseCase cases[] = {
        {"a stray response before an identity fails the login", {LOGIN}, entry_list, FrontendScreen::Login,
         "Authentication failed", true},
        {"a stray response after the identity returns to the login", {LOGGED_IN, reply(no_previous_session)},
         entry_list, FrontendScreen::Login, "Unexpected secure response", false},
        {"a second authentication", {LOGGED_IN, reply(no_previous_session)}, authenticated, FrontendScreen::Login,
         "Unexpected authentication response", false},
        {"authentication without a waiting form", {LOGIN, reply(error_reply(K::IncorrectPassword))}, authenticated,
         FrontendScreen::Login, "Unexpected authentication response", false},
        {"a late ranking page", {LOGGED_IN, reply(no_previous_session)},
         [] { return protocol::AccountResponse{responses::RankingPage{}}; }, FrontendScreen::Login,
         "Unexpected ranking response", false},
        {"a ranked player nobody asked for", {LOGGED_IN, reply(no_previous_session)},
         [] { return protocol::AccountResponse{responses::RankedPlayer{}}; }, FrontendScreen::Login,
         "Unexpected ranked player response", false},
        {"a previous-session answer nobody asked for", {LOGGED_IN, reply(no_previous_session)}, no_previous_session,
         FrontendScreen::Login, "Unexpected reconnect response.", false},
        {"a replacement outside the terminate", {LOGIN},
         [] { return protocol::AccountResponse{responses::SessionReplaced{}}; }, FrontendScreen::Login,
         "Unexpected session replacement response.", false},
        {"an account created without a creation", {LOGIN},
         [] { return protocol::AccountResponse{responses::AccountCreated{.code = recovery_code()}}; },
         FrontendScreen::Login, "Unexpected server response.", true},
        {"a password change asked for after the identity", {LOGGED_IN, reply(no_previous_session)},
         [] { return protocol::AccountResponse{responses::NewPasswordRequired{}}; }, FrontendScreen::WorldTopPage,
         "Unexpected server response.", true},
        {"an error on the top page", {LOGGED_IN, reply(no_previous_session)}, error_reply(K::IncorrectPassword),
         FrontendScreen::Login, "Session rejected", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        for (const auto& action : c.before) action(rig);
        rig.reply(c.response());
        EXPECT_EQ(rig.mode->screen, c.screen);
        EXPECT_EQ(rig.mode->form.status, c.status);
        EXPECT_EQ(rig.mode->session != nullptr, c.session_kept);
        // Holds for every row, including those that keep the session: no answer may leave a typed
        // password in the form.
        EXPECT_TRUE(rig.mode->form.password.empty());
    }
}

// Seen through the phase: it is 1 while the login waits and must be 0 after the stray answer, even
// though the session itself goes on.
TEST(FrontendResponses, AFailedLoginWipesThePasswordCopyOfTheLoginPhase) {
    Rig rig;
    LOGIN(rig);
    ASSERT_EQ(login_phase_number(rig.mode->phase), 1);
    rig.reply(responses::EntryList{});
    EXPECT_EQ(login_phase_number(rig.mode->phase), 0);
    EXPECT_TRUE(rig.mode->session);
}

TEST(FrontendResponses, ARetainedSessionIsOfferedAndChosen) {
    Rig rig;
    LOGGED_IN(rig);
    rig.reply(retained_cave());
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Login);
    ASSERT_TRUE(rig.mode->previous_session);
    EXPECT_EQ(rig.mode->previous_session->location, "Cave");
    EXPECT_TRUE(rig.mode->previous_session->penalty);
    rig.system_sounds();

    // The offer asks again once its time has passed.
    rig.fake.wall_ms += 5000;
    rig.step();
    EXPECT_EQ(rig.requests(), "1 12 12");
    // Answers the second request, so that the choice below is made on a fresh offer.
    rig.reply(retained_cave());

    rig.step(UP);
    rig.step(CONFIRM);  // the cursor is on abandon
    // Abandoning plays 19, the cancel effect, although it was chosen with confirm.
    EXPECT_EQ(rig.system_sounds(), (std::vector<std::uint32_t>{17, 19}));
    EXPECT_EQ(rig.requests(), "1 12 12 13");
    // Choice 0 is abandon, the row the cursor was moved to.
    EXPECT_EQ(std::get<protocol::requests::PreviousSessionChoice>(rig.session()->sent.back()).choice, 0);
    EXPECT_EQ(rig.mode->pending.kind, PENDING_PREVIOUS_CHOICE);
    rig.reply(responses::RetainedField{});
    EXPECT_EQ(rig.mode->screen, FrontendScreen::WorldTopPage);
    EXPECT_FALSE(rig.mode->previous_session);

    // A choice that cannot be sent.
    Rig refused;
    LOGGED_IN(refused);
    refused.reply(retained_cave());
    // Set only now, because the request for the previous session had to go out first. The choice
    // is then the first send to fail, and the mode drops the session instead of waiting for an
    // answer that cannot come.
    refused.session()->refuse_sends = true;
    refused.step(CONFIRM);
    EXPECT_EQ(refused.mode->form.status, "Could not resolve the previous session.");
    EXPECT_FALSE(refused.mode->session);
}

// Three ways to lose a session after the identity, which share one notice and one way back to the
// login.
TEST(FrontendResponses, TheEndOfASessionAndALostLineShowTheDisconnectNotice) {
    const struct {
        const char* name;
        Action end;
        std::string reason;
    } cases[] = {
        {"the server ends the session",
         reply([] { return protocol::AccountResponse{responses::SessionEnded{}}; }), "The server ended this session."},
        {"the line drops", connection_event(protocol::account_event::SessionFailed{}),
         "Connection to the server was lost."},
        {"the session thread is gone", [](Rig& rig) {
             // No event is queued here; the closed channel itself must be noticed, and that takes
             // a step of its own.
             rig.session()->closed = true;
             rig.step();
         }, "Connection to the server was lost."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        LOGGED_IN(rig);
        rig.reply(no_previous_session());
        c.end(rig);
        EXPECT_EQ(rig.mode->disconnect_reason, c.reason);
        EXPECT_FALSE(rig.mode->session);
        // A step without a press must neither clear nor replace the reason.
        rig.step();
        EXPECT_EQ(rig.mode->disconnect_reason, c.reason);
        EXPECT_EQ(rig.mode->message_shown, (std::vector<std::string>{c.reason, "Press CONFIRM to return to Login."}));
        // Only this confirm leaves the notice; it clears the reason and brings the login screen
        // back.
        rig.step(CONFIRM);
        EXPECT_FALSE(rig.mode->disconnect_reason);
        EXPECT_EQ(rig.mode->screen, FrontendScreen::Login);
        EXPECT_FALSE(rig.mode->identity);
        EXPECT_EQ(rig.mode->form.status, "Disconnected from the server");
    }
}

TEST(FrontendSession, TheTrustAnchorAndTheServerNameOfEveryStart) {
    // No server name: the peer is checked against the address's IP.
    Rig rig;
    LOGIN(rig);
    ASSERT_EQ(rig.fake.sessions.size(), 1u);
    // The port is left off, since only the host part is compared with the certificate.
    EXPECT_EQ(rig.fake.sessions[0].target.server_name, "127.0.0.1");
    // The single step of the login also started the players-online query, and it must check the
    // same peer name.
    ASSERT_EQ(rig.fake.query_targets.size(), 1u);
    EXPECT_EQ(rig.fake.query_targets[0].server_name, "127.0.0.1");
    // For IPv6 the brackets go as well as the port.
    const AccountConnection v6{.address = *protocol::SocketAddress::parse("[::1]:9000")};
    EXPECT_EQ(verified_peer_name(v6), "::1");

    Rig named(std::nullopt, "accounts.example");
    LOGIN(named);
    EXPECT_EQ(named.fake.sessions[0].target.server_name, "accounts.example");

    // A trust anchor that cannot be read refuses every login and leaves the count unknown.
    Rig missing(std::filesystem::path("/nonexistent/ca.pem"));
    LOGIN(missing);
    EXPECT_TRUE(missing.fake.sessions.empty());
    EXPECT_TRUE(missing.fake.queries.empty());
    EXPECT_EQ(missing.mode->form.status, "Server unavailable.");
    EXPECT_EQ(login_phase_number(missing.mode->phase), 0);
    EXPECT_FALSE(missing.mode->form.players_online);
    EXPECT_TRUE(missing.mode->form.password.empty());
}

TEST(FrontendSession, ANewSessionReplacesTheRunningOne) {
    Rig rig;
    LOGIN(rig);
    // A wrong password leaves the first session running, so there is one to replace.
    rig.reply(error_of(protocol::AccountErrorKind::IncorrectPassword));
    // A copy of the smart pointer, not a reference into the list, because the second login adds an
    // element and may move the others.
    auto first = rig.fake.sessions[0].state;
    // Only the password is typed again; the failed login emptied it but kept the username.
    type_password("again")(rig);
    rig.step(CONFIRM);
    EXPECT_TRUE(first->dropped);
    ASSERT_EQ(rig.fake.sessions.size(), 2u);
    // A late answer of the first session is never read once the second runs.
    const std::size_t polls = first->polls;
    // Queued directly and not through the Rig, which by now would deliver it to the second
    // session. An unchanged poll count proves that the old channel is not even looked at.
    first->incoming.push_back(protocol::AccountEvent{protocol::account_event::Response{authenticated()}});
    rig.step();
    EXPECT_EQ(first->polls, polls);
    EXPECT_FALSE(rig.mode->identity);
}

TEST(FrontendSession, TheOnlineCountIsAskedEveryThirtySecondsOnTheLoginScreen) {
    Rig rig;
    rig.step();
    ASSERT_EQ(rig.fake.queries.size(), 1u);
    // An engaged value is a count. The query is dropped as soon as it has answered.
    rig.fake.queries[0]->incoming.push_back(std::optional<std::uint32_t>(42));
    rig.step();
    EXPECT_EQ(rig.mode->form.players_online, 42u);
    EXPECT_TRUE(rig.fake.queries[0]->dropped);

    // 29 s is one second short of the interval; the further second below makes exactly 30 and
    // starts the second query.
    rig.fake.now += 29s;
    rig.step();
    EXPECT_EQ(rig.fake.queries.size(), 1u);
    rig.fake.now += 1s;
    rig.step();
    ASSERT_EQ(rig.fake.queries.size(), 2u);
    // A query that ends without an answer clears the count rather than leaving the old 42 on show.
    rig.fake.queries[1]->incoming.push_back(SessionClosed{});
    rig.step();
    EXPECT_FALSE(rig.mode->form.players_online);

    // No query while the form waits, nor after the identity.
    LOGIN(rig);
    // The next query would be due now, so it is the waiting form alone that holds it back; after
    // the identity the same 30 s pass again without one.
    rig.fake.now += 30s;
    rig.step();
    rig.reply(authenticated());
    rig.fake.now += 30s;
    rig.step();
    EXPECT_EQ(rig.fake.queries.size(), 2u);
}

TEST(FrontendSession, AStepWithoutASessionTouchesNoChannel) {
    Rig rig;
    // The first step would otherwise start a query at once, as the test above shows.
    rig.mode->next_query_time = rig.fake.now + 1h;
    rig.step();
    EXPECT_TRUE(rig.fake.sessions.empty());
    EXPECT_TRUE(rig.fake.queries.empty());
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Login);
}

TEST(FrontendSession, TwoResponsesOfOneStepAreBothApplied) {
    Rig rig;
    LOGIN(rig);
    // Both are queued before a single step, which the Rig's reply cannot do. Their order matters:
    // the previous-session answer is expected only once the authentication has been applied, and
    // would be refused before it.
    rig.session()->incoming.push_back(protocol::AccountEvent{protocol::account_event::Response{authenticated()}});
    rig.session()->incoming.push_back(
        protocol::AccountEvent{protocol::account_event::Response{no_previous_session()}});
    rig.step();
    EXPECT_EQ(rig.mode->screen, FrontendScreen::WorldTopPage);
}

TEST(FrontendSecrets, AFailedLoginNeverLogsThePassword) {
    const std::string secret = "hunter2-Secret";
    // Capturing starts before the Rig exists, and the level is lowered to trace, so that even the
    // most detailed lines are searched.
    support::LogCapture capture("ostwend_client::frontend");
    platform::logger("ostwend_client::frontend")->set_level(spdlog::level::trace);
    Rig rig;
    type_in("abc", secret)(rig);
    rig.step(CONFIRM);
    rig.reply(error_of(protocol::AccountErrorKind::AlreadyLoggedIn));
    // Taken while the dialog is open, the phase that keeps the password for a later replacement.
    const std::string described = describe_login_phase(rig.mode->phase);
    rig.event(protocol::account_event::ConnectFailed{});
    const auto lines = capture.lines();
    // Without this the search below would pass on an empty log.
    EXPECT_FALSE(lines.empty());
    for (const auto& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(described.find(secret), std::string::npos);
    // Step 1 is the step that read the server's answer.
    EXPECT_EQ(described, "phase 2 (cursor 0, step 1)");
    EXPECT_EQ(rig.mode->form.status, "Server unavailable.");
}

TEST(FrontendOperations, SettingsAreHeldToTheirRanges) {
    // Every ordered comparison with NaN is false, so a plain bounds check would let it through;
    // each setting must fall to its lower bound instead.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float given;
        float draw;
        float shadow;
        float hud;
    } cases[] = {
        {100.0f, 250.0f, 100.0f, 1.0f}, {30000.0f, 24000.0f, 24000.0f, 1.0f}, {-5.0f, 250.0f, 0.0f, 0.5f},
        {0.75f, 250.0f, 0.75f, 0.75f},  {nan, 250.0f, 0.0f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        Rig rig;
        // The setters return the value they stored, so the caller can show what was really
        // applied.
        EXPECT_EQ(rig.mode->set_draw_distance(c.given), c.draw);
        EXPECT_EQ(rig.mode->settings.draw_distance, c.draw);
        EXPECT_EQ(rig.mode->set_shadow_distance(c.given), c.shadow);
        EXPECT_EQ(rig.mode->settings.shadow_distance, c.shadow);
        rig.mode->apply_hud_scales(fieldui::HudScales{.player_status = c.given, .interaction_labels = c.given});
        EXPECT_EQ(rig.mode->settings.hud_scales.player_status, c.hud);
        EXPECT_EQ(rig.mode->settings.hud_scales.interaction_labels, c.hud);
    }
}

TEST(FrontendOperations, TheCrowdHarnessesAndThePace) {
    Rig rig;
    EXPECT_EQ(rig.mode->fields_per_step(), 1u);
    EXPECT_EQ(rig.mode->start_route_crowd(4),
              "the Lathrim route crowd is available only after entering a Lathrim town");
    EXPECT_EQ(rig.mode->start_synthetic_crowd(4),
              "the synthetic crowd is available only after entering a Lathrim town");
    // Setting the screen by hand skips the loading of a town, which gives the second refusal: the
    // right screen, but no town behind it.
    rig.mode->screen = FrontendScreen::Town;
    EXPECT_EQ(rig.mode->start_route_crowd(4), "the Lathrim town is not loaded");
    EXPECT_EQ(rig.mode->console_command("help"), "no town console commands here");
    EXPECT_EQ(rig.mode->status_label(), "Lathrim front end - Town");
}

TEST(FrontendOperations, TypingAndClicksFollowTheFormsState) {
    Rig rig;
    // The space and the tab are dropped from a username; in a password, further down, a space is
    // kept.
    rig.mode->insert_text("a b\tc");
    EXPECT_EQ(rig.mode->form.username, "abc");
    rig.mode->insert_text(std::string(70, 'x'));
    // 3 + 70 characters are cut to 66, room for a 64-byte name and the two characters of _C.
    EXPECT_EQ(rig.mode->form.username.size(), 66u);
    rig.mode->erase_text();
    EXPECT_EQ(rig.mode->form.username.size(), 65u);
    rig.mode->on_tab_key();
    EXPECT_EQ(rig.mode->focus, 1);
    rig.mode->insert_text("p w");
    EXPECT_EQ(rig.mode->form.password.size(), 3u);
    rig.mode->insert_text(std::string(300, 'q'));
    // 3 + 300 characters are cut to 256.
    EXPECT_EQ(rig.mode->form.password.size(), 256u);

    // A click in the first 32 steps is ignored; from the 33rd on it focuses the row under it.
    ScreenPoint username_box{250.0f, 0.0f};
    while (username_box.y < 448.0f && fieldui::login_row_at(username_box.x, username_box.y) != 0) username_box.y += 1.0f;
    ASSERT_LT(username_box.y, 448.0f);
    // No step has run in this Rig yet, so the first click falls after 31 steps and is ignored; one
    // more step makes 32 and the second click counts. The focus was left on the password so that a
    // change can be seen.
    for (int i = 0; i < 31; ++i) rig.step();
    rig.mode->pointer_click(username_box);
    EXPECT_EQ(rig.mode->focus, 1);
    rig.step();
    rig.mode->pointer_click(username_box);
    EXPECT_EQ(rig.mode->focus, 0);

    // While the form waits, typing changes nothing.
    Rig waiting;
    LOGIN(waiting);
    EXPECT_FALSE(waiting.mode->text_input_active());
    // The focus is put on the username directly, so only the waiting state can be what stops the
    // typing.
    waiting.mode->focus = 0;
    waiting.mode->insert_text("zz");
    waiting.mode->erase_text();
    EXPECT_EQ(waiting.mode->form.username, "abc");
}

TEST(FrontendOperations, SubmitTextIsTheLoginConfirm) {
    Rig rig;
    type_in("abc", "pw")(rig);
    // No step runs here: the login starts within the call itself.
    EXPECT_TRUE(rig.mode->submit_text());
    EXPECT_EQ(rig.requests(), "1");
}

// The table fits a straight line over 18 counts, 127 * (counter - 31) / 18, rounded and held at
// both ends: 40 gives 9 * 127 / 18 = 63.5, so 64, and 49 reaches the full 127.
TEST(FrontendDrawing, TheLoginFormFadesInToAlpha127) {
    const struct {
        std::uint32_t counter;
        std::uint32_t alpha;
    } cases[] = {{0, 0}, {31, 0}, {32, 7}, {40, 64}, {48, 120}, {49, 127}, {200, 127}};
    for (const auto& c : cases) EXPECT_EQ(login_fade_alpha(c.counter), c.alpha) << c.counter;
}

TEST(FrontendDrawing, TheScreenFadeDrawsElevenStepsOnLayer254) {
    const struct {
        std::uint32_t state;
        std::uint32_t from;
        std::uint32_t to;
        std::uint32_t end_state;
    } cases[] = {{FADE_TO_BLACK, 0x00000000u, 0x80000000u, FADE_BLACK},
                 {FADE_FROM_BLACK, 0x80000000u, 0x00000000u, FADE_OFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Rig rig;
        rig.mode->fade = ScreenFade{.state = c.state, .counter = 0};
        // The counter runs from 0 to 10 inclusive, so both end colours are drawn and a fade takes
        // eleven steps.
        for (std::uint32_t i = 0; i <= 10; ++i) {
            const draw::DrawList list = rig.mode->step(input::PadFrame{});
            ASSERT_FALSE(list.cmds.empty());
            // The fade is the last command, so it covers whatever the screen drew before it.
            const auto& prim = std::get<draw::Prim>(list.cmds.back());
            // The alpha is the top byte of the packed colour, hence the shift by 24; it runs
            // between 0 and 0x80.
            EXPECT_EQ(prim.vertices[0].rgba[3], desktop::fade_step_colour(c.from, c.to, i, 10) >> 24) << i;
        }
        EXPECT_EQ(rig.mode->fade.state, c.end_state);
    }
    // Black stays black; the screens get no input meanwhile.
    Rig black;
    type_in("abc", "pw")(black);
    black.mode->fade = ScreenFade{.state = FADE_BLACK, .counter = 10};
    // The focus is on the password, so a confirm that got through would start a session at once.
    black.step(CONFIRM);
    black.step(CONFIRM);
    EXPECT_EQ(black.mode->fade.state, FADE_BLACK);
    EXPECT_TRUE(black.fake.sessions.empty());
}

TEST(FrontendMusic, TheGroupChangesOnlyWithTheScreensGroup) {
    // Reduces each request to its kind and first two values so that whole lists compare in one go.
    const auto kinds = [](const std::vector<SoundRequest>& list) {
        std::vector<std::array<std::int64_t, 3>> out;
        for (const auto& r : list) out.push_back({r.kind, r.a, r.b});
        return out;
    };
    // Queued ahead of the new group's own requests whenever a screen's group starts in the rows
    // below.
    const std::vector<std::array<std::int64_t, 3>> silence = {{18, 0, 0}, {12, 0, 0}, {16, 0, 0}, {16, 1, 0},
                                                               {16, 2, 0}};
    const struct {
        FrontendScreen screen;
        std::vector<std::array<std::int64_t, 3>> after_silence;
    } cases[] = {
        {FrontendScreen::Title, {{9, 2, 0}, {13, 0, 0}}},
        {FrontendScreen::Desktop, {{5, 50, 0}}},
        {FrontendScreen::Login, {{9, 0, 0}, {11, 0, 0}, {10, 0, 1}}},
        {FrontendScreen::CharacterSelect, {{5, 36, 0}}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.mode->screen = c.screen;
        // Called directly and not through a step, so the list holds the music's requests and
        // nothing a screen might add.
        update_frontend_music(*rig.mode);
        auto expected = silence;
        expected.insert(expected.end(), c.after_silence.begin(), c.after_silence.end());
        EXPECT_EQ(kinds(rig.mode->take_sound_requests()), expected) << frontend_screen_name(c.screen);
    }
    // Login and the top page share a group; the town's group only records itself.
    Rig rig;
    rig.step();
    // Takes the requests of the login group, so that anything found later must come from a change
    // of screen.
    rig.mode->take_sound_requests();
    rig.mode->screen = FrontendScreen::WorldTopPage;
    rig.step();
    EXPECT_TRUE(rig.mode->take_sound_requests().empty());
    rig.mode->screen = FrontendScreen::Town;
    update_frontend_music(*rig.mode);
    EXPECT_TRUE(rig.mode->take_sound_requests().empty());
    // The group is recorded although nothing was queued for it.
    EXPECT_EQ(rig.mode->music_group, 4);
}

TEST(FrontendDrawing, TheFormFadesInAndTheDialogsDrawTheirWindows) {
    const auto archive = support::scanned_archive("frontend_account", support::window_skin_members());
    Rig rig;
    rig.mode->resources.account_skins = *fieldui::load_account_skins(*archive, support::synthetic_font_bundle());
    rig.mode->resources.message_panel =
        *fieldui::new_message_panel(*archive, desktop::default_name_substitution(), support::synthetic_font_bundle());
    // Keeps the players-online query out of this test.
    rig.mode->next_query_time = rig.fake.now + 1h;
    // Nothing of the form before its fade-in starts, then its window.
    for (int i = 0; i < 31; ++i) EXPECT_TRUE(rig.mode->step(input::PadFrame{}).cmds.empty()) << i;
    EXPECT_FALSE(rig.mode->step(input::PadFrame{}).cmds.empty());

    // The dialog opens the message window with its three lines and draws the OK/Cancel box.
    DIALOG(rig);
    EXPECT_EQ(rig.mode->message_shown,
              (std::vector<std::string>{"Account already logged in.", "Terminate the existing connection?",
                                        "Field sessions can reconnect afterward."}));
    EXPECT_FALSE(rig.mode->step(input::PadFrame{}).cmds.empty());
}

// Two kinds of index need shifting when lists are joined. Those that point at commands move by the
// 3 commands already in the first list, so 0 becomes 3 and the flagged 1 becomes 4. A model's
// callback number moves by the one callback already there, from 0 to 1. Without the shift, a
// callback would run on the wrong command.
TEST(FrontendDrawing, AppendedListsKeepTheirCallbacksOnTheirCommands) {
    draw::DrawList a;
    a.cmds.resize(3);
    const auto model_callback = draw::DrawCallback::for_model([](float, draw::ModelDraw&) {});
    a.model_callbacks.push_back(model_callback);
    draw::DrawList b;
    b.cmds.emplace_back(draw::Prim{});
    b.cmds.emplace_back(draw::Box<draw::ModelDraw>(draw::ModelDraw{.callback = 0}));
    b.prim_callbacks.push_back(
        draw::PrimCallback{.index = 0, .callback = draw::DrawCallback::for_prim([](float, draw::Prim&) {})});
    b.flagged = {1};
    b.model_callbacks.push_back(draw::DrawCallback::for_model([](float, draw::ModelDraw&) {}));
    append_draw_list(a, std::move(b));
    ASSERT_EQ(a.cmds.size(), 5u);
    EXPECT_EQ(a.prim_callbacks.at(0).index, 3u);
    EXPECT_EQ(a.flagged, std::vector<std::uint64_t>{4});
    EXPECT_EQ(std::get<draw::Box<draw::ModelDraw>>(a.cmds[4])->callback, 1u);
    EXPECT_EQ(a.model_callbacks.size(), 2u);
    // The appended list is left without commands, so they cannot be drawn a second time from it.
    EXPECT_TRUE(b.cmds.empty());
}

}  // namespace
}  // namespace ostwend::client
