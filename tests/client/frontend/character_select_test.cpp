// The front end on the character file selection: the account's character list taken or refused, the step's
// preview failure, the input and its sounds, leaving for the top page, the pad ignored while a request is in
// flight, and the deletion countdown.

#include "client/frontend/frontend_mode.hpp"

#include "support/avatar_archive.hpp"
#include "support/fake_account_session.hpp"
#include "support/selector_scene.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::client {
namespace character_select_test {

using namespace std::chrono_literals;
using Sounds = std::vector<std::pair<std::int32_t, std::uint32_t>>;

// Each button is one bit of the pad's mask, so a value can serve as both the held and the pressed
// word of a frame.
constexpr std::uint32_t CONFIRM = 0x0020;
constexpr std::uint32_t CANCEL = 0x0040;
constexpr std::uint32_t UP = 0x1000;
constexpr std::uint32_t RIGHT = 0x2000;
constexpr std::uint32_t DOWN = 0x4000;

// The nonce that answer() stores in the pending request; a reply has to carry the same bytes to
// count as its answer.
constexpr protocol::Nonce LIST_NONCE{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

/// The disc's containers with the one character class 0, colour 0, body code 4, model 0 needs.
std::shared_ptr<const data::Archive> select_archive() {
    // Built on the first call and then shared by every Rig, which works because the archive is
    // const.
    static const auto archive = support::selector_archive(
        "character_select",
        support::avatar_members({{.model = "ct1eb_rd", .clips = {"ANM_ct1enut2"}, .weapon = "cwdhsw02"}}));
    return archive;
}

protocol::CharacterEntry entry(std::string name, protocol::Appearance appearance, std::uint16_t level) {
    protocol::CharacterEntry e;
    e.name = std::move(name);
    e.appearance = appearance;
    // The entry's number is what the front end shows as the level: 9 here is read back as
    // slots[1]->level.
    e.number = level;
    return e;
}

// Its appearance matches the single avatar in select_archive(), so its preview can be built. Tests
// that need a failing preview change the colour.
const protocol::CharacterEntry KNIGHT = entry("Ardent", {.character_class = 0, .colour = 0, .variant = 4, .model = 0}, 9);

protocol::identity::CharacterList character_list(std::uint64_t version,
                                                 std::array<std::optional<protocol::CharacterEntry>, 3> slots) {
    // The list's version travels in value. A slot left out of the array is nullopt, so passing {}
    // gives three empty slots.
    return protocol::identity::CharacterList{.value = version, .slots = std::move(slots)};
}

/// A logged-in front end on the top page with the selector's scene and the top page loaded.
struct Rig {
    // Declared before mode so that it is destroyed after it, since the front end is built on the
    // services this object hands out.
    support::FakeFrontendServices fake;
    std::unique_ptr<FrontendMode> mode;
    // The test keeps its own reference to the session's state, so it can queue incoming events and
    // read what was sent.
    std::shared_ptr<support::FakeSessionState> session = std::make_shared<support::FakeSessionState>();

    // Puts the front end straight into the logged-in state by setting its fields, without playing
    // through a login. Tests may overwrite these fields afterwards to reach a refusal.
    Rig() {
        FrontendResources resources;
        resources.selector = support::selector_scene(select_archive());
        resources.top_page = *toppage::load_top_page(*select_archive(), CONFIRM);
        resources.archive = select_archive();
        mode = std::make_unique<FrontendMode>(FrontendSetup{
            .connection = {.address = *protocol::SocketAddress::parse("127.0.0.1:24801")},
            .services = fake.services(),
            .resources = std::move(resources)});
        mode->screen = FrontendScreen::WorldTopPage;
        // A day ahead of the fake clock, so the next query does not come due in the middle of a
        // test.
        mode->next_query_time = fake.now + 24h;
        mode->session = std::make_unique<support::FakeSession>(session);
        // The replies built below carry the same account id, 77.
        mode->identity = SessionIdentity{.values = {.account_id = 77}};
        mode->desktop_service = true;
        mode->authenticated = true;
        // Taking a list moves this step on from 2 to 3.
        mode->character_list_step = 2;
    }

    /// A step with the buttons newly pressed (and so held).
    draw::DrawList step(std::uint32_t pressed = 0) { return mode->step(input::PadFrame{.held = pressed, .pressed = pressed}); }
    /// The list answered to a pending list request with its nonce.
    void answer(protocol::identity::CharacterList list, const protocol::Nonce& nonce = LIST_NONCE) {
        // The request is planted directly instead of being sent, so that the reply finds something
        // to answer.
        mode->pending = PendingRequest{.kind = PENDING_CHARACTER_LIST};
        // The pending request holds LIST_NONCE whatever nonce the caller passes, so a different
        // argument produces a reply that does not match.
        std::copy(LIST_NONCE.begin(), LIST_NONCE.end(), mode->pending.data.begin());
        reply(protocol::IdentityReply{.kind = 129, .account_id = 77, .nonce = nonce, .body = std::move(list)});
    }
    void reply(protocol::IdentityReply reply) {
        // The event only waits in the queue; the step that follows, without input, lets the front
        // end handle it.
        session->incoming.push_back(protocol::AccountEvent{
            protocol::account_event::Response{protocol::responses::IdentityReply{.reply = std::move(reply)}}});
        step();
    }
    // Takes the requests gathered so far and keeps those of kind 2 as pairs of kind and a. Tests
    // also call it and drop the result, so that earlier sounds do not mix with the ones they
    // check.
    Sounds sounds() {
        Sounds out;
        for (const auto& r : mode->take_sound_requests())
            if (r.kind == 2) out.emplace_back(r.kind, r.a);
        return out;
    }
};

TEST(CharacterSelect, TheListIsTakenOnTheTopPageAndWhenNotOlderOnTheSelection) {
    // Taken from the top page: the slots, the screen, a fresh selection on the middle slot.
    Rig rig;
    // The cursor starts away from the middle, so finding it on slot 1 afterwards shows that taking
    // the list reset it.
    rig.mode->selector.slot = 2;
    rig.answer(character_list(5, {std::nullopt, KNIGHT, std::nullopt}));
    EXPECT_EQ(rig.mode->screen, FrontendScreen::CharacterSelect);
    EXPECT_EQ(rig.mode->pending.kind, PENDING_NONE);
    EXPECT_EQ(rig.mode->list_version, 5u);
    EXPECT_EQ(rig.mode->character_list_step, 3);
    EXPECT_EQ(rig.mode->selector.slot, 1);
    ASSERT_TRUE(rig.mode->slots[1]);
    EXPECT_EQ(rig.mode->slots[1]->name, "Ardent");
    EXPECT_EQ(rig.mode->slots[1]->level, 9);
    // The four bytes are class, colour, variant and model, in that order.
    EXPECT_EQ(rig.mode->slots[1]->appearance, (std::array<std::uint8_t, 4>{0, 0, 4, 0}));
    EXPECT_FALSE(rig.mode->slots[0] || rig.mode->slots[2]);
    EXPECT_FALSE(rig.mode->notice.text);

    // A refresh of the same version replaces the slots and keeps the cursor.
    rig.step(RIGHT);
    // The cursor must really have left the middle, or the check after the refresh could not tell a
    // kept cursor from a reset one.
    ASSERT_EQ(rig.mode->selector.slot, 2);
    rig.answer(character_list(5, {KNIGHT, std::nullopt, std::nullopt}));
    // Version 5 against 5 is accepted because only a lower version counts as older. The character
    // moves from slot 1 to slot 0, which shows the slots were replaced as a whole.
    EXPECT_TRUE(rig.mode->slots[0] && !rig.mode->slots[1]);
    EXPECT_EQ(rig.mode->selector.slot, 2);

    // An older one changes nothing and says so.
    rig.answer(character_list(4, {std::nullopt, std::nullopt, KNIGHT}));
    // Version 4 is below 5. The refused list had its character in slot 2, so slot 0 still being
    // filled shows the earlier list is in place.
    EXPECT_TRUE(rig.mode->slots[0] && !rig.mode->slots[2]);
    EXPECT_EQ(rig.mode->list_version, 5u);
    EXPECT_EQ(rig.mode->notice.text, "Stale character list rejected.");
    EXPECT_EQ(rig.mode->screen, FrontendScreen::CharacterSelect);
}

// Each case spoils one condition. A missing authentication only refuses the list and leaves a
// notice, while a wrong nonce or a wrong body drops the session and returns to the login.
TEST(CharacterSelect, AListThatDoesNotAnswerTheRequestEndsTheSession) {
    const struct {
        const char* name;
        bool authenticated;
        protocol::Nonce nonce;
        bool list_body;
        FrontendScreen screen;
        std::string text;  // the notice, or the login's status
    } cases[] = {
        {"not yet authenticated", false, LIST_NONCE, true, FrontendScreen::WorldTopPage, "Stale character list rejected."},
        {"another nonce", true, protocol::Nonce{9}, true, FrontendScreen::Login, "Mismatched character response"},
        {"another form", true, LIST_NONCE, false, FrontendScreen::Login, "Unexpected character response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.mode->authenticated = c.authenticated;
        if (c.list_body) {
            rig.answer(character_list(1, {KNIGHT, std::nullopt, std::nullopt}), c.nonce);
        } else {
            // answer() can only send a list, so this case plants the request itself. Nonce and
            // account are right, which leaves the form of the reply as the sole mismatch.
            rig.mode->pending = PendingRequest{.kind = PENDING_CHARACTER_LIST};
            std::copy(LIST_NONCE.begin(), LIST_NONCE.end(), rig.mode->pending.data.begin());
            rig.reply(protocol::IdentityReply{.kind = 135, .account_id = 77, .nonce = LIST_NONCE,
                                              .body = protocol::identity::Acknowledged{}});
        }
        EXPECT_EQ(rig.mode->screen, c.screen);
        // The lists sent here put a character in slot 0, so an empty slot shows that nothing was
        // taken from them.
        EXPECT_FALSE(rig.mode->slots[0]);
        if (c.screen == FrontendScreen::Login) {
            EXPECT_EQ(rig.mode->form.status, c.text);
            EXPECT_FALSE(rig.mode->session);
        } else {
            EXPECT_EQ(rig.mode->notice.text, c.text);
        }
    }
}

TEST(CharacterSelect, APreviewThatCannotBeBuiltReturnsToTheLogin) {
    Rig rig;
    // Class 0's body with colour 1 is not on the disc.
    rig.answer(character_list(1, {std::nullopt, entry("Ardent", {.character_class = 0, .colour = 1, .variant = 4}, 1),
                                  std::nullopt}));
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Login);
    EXPECT_EQ(rig.mode->form.status, "Lathrim selector asset validation failed");
    // The session and the identity are both given up, so the next attempt starts from a full
    // login.
    EXPECT_FALSE(rig.mode->session || rig.mode->identity);
    EXPECT_FALSE(rig.mode->slots[1]);
}

TEST(CharacterSelect, TheSlotsAreBrowsedAndTheDesktopQuestionLeadsToTheTopPage) {
    Rig rig;
    rig.answer(character_list(1, {std::nullopt, KNIGHT, std::nullopt}));
    // Discards the sounds made so far, so that the check below sees just the two cursor moves.
    rig.sounds();
    // The preview is built, then shown.
    rig.step();
    EXPECT_EQ(rig.mode->resources.selector->preview_state[1], 2);
    rig.step(RIGHT);
    EXPECT_EQ(rig.mode->selector.slot, 2);
    // The cursor wraps past the last slot: 1 to 2, then 2 to 0.
    rig.step(RIGHT);
    EXPECT_EQ(rig.mode->selector.slot, 0);
    EXPECT_EQ(rig.sounds(), (Sounds{{2, 17}, {2, 17}}));
    // Cancel asks about the desktop with Cancel chosen; up chooses Confirm, confirm leaves.
    rig.step(CANCEL);
    EXPECT_EQ(rig.mode->selector.state, fieldui::SlotState::LeaveQuestion);
    rig.step(UP);
    rig.step(CONFIRM);
    // The selection's sounds, then the top page's own as it opens.
    const Sounds sounds = rig.sounds();
    // Guards the begin() + 3 below, which would run past the end of a shorter list.
    ASSERT_GE(sounds.size(), 3u);
    // Cancel gives 19, the move to Confirm 17, as a slot move does, and the confirmation 18.
    EXPECT_EQ(Sounds(sounds.begin(), sounds.begin() + 3), (Sounds{{2, 19}, {2, 17}, {2, 18}}));
    EXPECT_EQ(rig.mode->screen, FrontendScreen::WorldTopPage);
    EXPECT_EQ(rig.mode->creation_state, 2);
    // Going back to the top page keeps the account logged in.
    EXPECT_TRUE(rig.mode->identity && rig.mode->session);
}

TEST(CharacterSelect, LeavingWithoutAnAuthenticatedAccountReturnsToTheLogin) {
    Rig rig;
    rig.answer(character_list(1, {}));
    // Cleared only after the list has arrived, since an unauthenticated front end would have
    // refused it.
    rig.mode->authenticated = false;
    // Down reaches Confirm from the preselected Cancel, just as up does in the test above.
    for (const std::uint32_t press : {CANCEL, DOWN, CONFIRM}) rig.step(press);
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Login);
    EXPECT_EQ(rig.mode->form.status, "Session unavailable");
}

TEST(CharacterSelect, ThePadIsIgnoredWhileARequestIsInFlight) {
    Rig rig;
    rig.answer(character_list(1, {}));
    rig.sounds();
    // Set after answer(), which plants a request of its own and sees it settled.
    rig.mode->pending = PendingRequest{.kind = PENDING_CHARACTER_SAVE};
    // With nothing pending, right would move the cursor and cancel would open the leave question,
    // so the unchanged slot and state below show that the presses were dropped.
    for (const std::uint32_t press : {RIGHT, CANCEL, CONFIRM}) rig.step(press);
    EXPECT_EQ(rig.mode->selector.slot, 1);
    EXPECT_EQ(rig.mode->selector.state, fieldui::SlotState::Choosing);
    EXPECT_TRUE(rig.sounds().empty());
}

TEST(CharacterSelect, StartingACharacterAsksTheServerToSelectIt) {
    Rig rig;
    rig.answer(character_list(1, {std::nullopt, KNIGHT, std::nullopt}));
    // The empty step comes first to let the preview be built. The last three presses answer the
    // question: up moves off the preselected choice and confirm accepts.
    for (const std::uint32_t press : {0u, CONFIRM, CONFIRM, UP, CONFIRM}) rig.step(press);
    EXPECT_EQ(rig.mode->selector.state, fieldui::SlotState::StartChosen);
    // The screen stays where it is, because the request has only been sent and no answer has come.
    EXPECT_EQ(rig.mode->screen, FrontendScreen::CharacterSelect);
    ASSERT_EQ(rig.session->sent.size(), 1u);
    const auto& op = std::get<protocol::requests::CharacterOperation>(rig.session->sent[0]);
    EXPECT_EQ(std::get<protocol::identity::StartCharacter>(op.message.body),
              (protocol::identity::StartCharacter{.character = KNIGHT.identity, .value = KNIGHT.value}));
    // The pending request keeps the nonce that was sent, which is what a later reply is matched
    // against.
    EXPECT_EQ(rig.mode->pending, pending_with_nonce(PENDING_CHARACTER_SELECT, op.message.nonce));
}

TEST(CharacterSelect, TheDeletionCountdownShowsTheWholeSecondsLeft) {
    Rig rig;
    rig.answer(character_list(1, {std::nullopt, KNIGHT, std::nullopt}));
    // The time left is rounded up to whole seconds, held at 10 at most and at 0 once the deadline
    // has passed: 3500 ms shows 4, 1 ms shows 1, 15000 ms shows 10 and -2000 ms shows 0.
    const struct {
        std::chrono::milliseconds left;
        std::uint8_t shown;
    } cases[] = {{15000ms, 10}, {3500ms, 4}, {1ms, 1}, {0ms, 0}, {-2000ms, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left.count());
        // Set again on each pass, so that every case starts in the countdown whatever the previous
        // step did to the state.
        rig.mode->selector.state = fieldui::SlotState::DeleteCountdown;
        rig.mode->selector.deadline = rig.fake.now + c.left;
        rig.step();
        EXPECT_EQ(rig.mode->resources.selector->countdown, c.shown);
    }
    rig.mode->selector.state = fieldui::SlotState::Choosing;
    // Outside the countdown there is no deadline to measure against, and the number shown is 0.
    rig.mode->selector.deadline.reset();
    rig.step();
    EXPECT_EQ(rig.mode->resources.selector->countdown, 0);
}

}  // namespace character_select_test
}  // namespace ostwend::client
