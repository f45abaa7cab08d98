// The front end through character creation: create on an empty slot, the four screens in turn with their
// moves back, the save request the name entry sends, and the acknowledgement that returns to the slots; with the
// refusals that end the session.

#include "client/frontend/frontend_mode.hpp"

#include "support/creation_archive.hpp"
#include "support/fake_account_session.hpp"
#include "support/font_bundle.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::client {
namespace creation_flow_test {

using namespace std::chrono_literals;

constexpr std::uint32_t CONFIRM = 0x0020;
constexpr std::uint32_t CANCEL = 0x0040;
constexpr std::uint32_t UP = 0x1000;
constexpr std::uint32_t RIGHT = 0x2000;

std::shared_ptr<const data::Archive> flow_archive() {
    // Holds class 0, colour 0, variant 4 with models 0 and 1. Colour 1 is left out on purpose: the
    // preview refusal below depends on its absence.
    static const auto archive =
        support::selector_archive("creation_flow", support::creation_avatar_members({{0, 0, 4, 0}, {0, 0, 4, 1}}));
    return archive;
}

/// A logged-in front end on the file selection with three empty slots and every creation screen loaded.
struct Rig {
    support::FakeFrontendServices fake;
    std::unique_ptr<FrontendMode> mode;
    std::shared_ptr<support::FakeSessionState> session = std::make_shared<support::FakeSessionState>();
    // Initialised before the constructor's body runs, so its data is ready when the class
    // selection screen is loaded from it.
    support::TestRelease release = support::creation_release();

    Rig() {
        const desktop::FontBundle& fonts = support::synthetic_font_bundle();
        FrontendResources resources;
        resources.selector = support::selector_scene(flow_archive());
        resources.archive = flow_archive();
        auto classes = load_class_selection_screen(flow_archive(), fonts, CONFIRM, release.data());
        auto appearance = load_appearance_edit_screen(flow_archive(), fonts, data::sha256_hex(support::top_page_member()));
        auto points = load_point_allocation_screen(flow_archive(), fonts, CONFIRM, nullptr);
        auto name = load_name_entry_screen(flow_archive(), fonts, CONFIRM);
        // A constructor cannot use gtest's ASSERT macros, as they return from the function, so a
        // failed load is reported with EXPECT.
        EXPECT_TRUE(classes && appearance && points && name);
        resources.class_selection = std::move(*classes);
        resources.appearance_edit = std::move(*appearance);
        resources.point_allocation = std::move(*points);
        resources.name_entry = std::move(*name);
        mode = std::make_unique<FrontendMode>(FrontendSetup{
            .connection = {.address = *protocol::SocketAddress::parse("127.0.0.1:24801")},
            .services = fake.services(),
            .resources = std::move(resources)});
        mode->screen = FrontendScreen::CharacterSelect;
        mode->next_query_time = fake.now + 24h;
        mode->session = std::make_unique<support::FakeSession>(session);
        mode->identity = SessionIdentity{.values = {.account_id = 77}};
        mode->authenticated = true;
        // The version of the list the slots are taken to come from; the save request must carry it
        // back as its value.
        mode->list_version = 5;
    }

    draw::DrawList step(std::uint32_t pressed = 0) { return mode->step(input::PadFrame{.held = pressed, .pressed = pressed}); }
    /// Steps without input until the screen changes or the steps run out.
    void step_until(FrontendScreen screen, int steps = 30) {
        // The limit turns a screen that never arrives into a failed test instead of an endless
        // loop.
        for (int i = 0; i < steps && mode->screen != screen; ++i) step();
        // A fatal failure leaves only this helper; the test that called it goes on.
        ASSERT_EQ(mode->screen, screen);
    }
    /// The file selection's create on the cursor slot: the question, Confirm, yes.
    void create() {
        step(CONFIRM);
        // The question opens with the other choice preselected, so up is needed before the
        // confirm.
        step(UP);
        step(CONFIRM);
    }
    void to_appearance() {
        create();
        ASSERT_EQ(mode->screen, FrontendScreen::CharacterClassSelection);
        step(CONFIRM);
        ASSERT_EQ(mode->screen, FrontendScreen::CharacterAppearanceBoundary);
        // The avatar takes a number of steps to appear. The helper waits for it so that the
        // presses that follow meet a screen that is ready.
        for (int i = 0; i < 30 && mode->resources.appearance_edit->avatar_slot != AvatarSlot::Shown; ++i) step();
        ASSERT_EQ(mode->resources.appearance_edit->avatar_slot, AvatarSlot::Shown);
    }
    void to_points() {
        to_appearance();
        step(UP);
        step(CONFIRM);
        // The change to the point screen may take more than one step after the confirm, hence the
        // wait.
        step_until(FrontendScreen::CharacterPointAllocationBoundary);
    }
    void to_name() {
        to_points();
        // Each right puts one point into the first row. These two points come back as points[0] ==
        // 2 and as the first byte of the save's tail.
        step(RIGHT);
        step(RIGHT);
        step(UP);
        step(UP);
        step(CONFIRM);
        ASSERT_EQ(mode->screen, FrontendScreen::CharacterNameEntryBoundary);
        // Text entry opens some steps after the screen does, and a name can be typed only once it
        // is active.
        for (int i = 0; i < 30 && !mode->text_input_active(); ++i) step();
        ASSERT_TRUE(mode->text_input_active());
    }
};

TEST(CreationFlow, TheFourScreensSendTheSaveAndTheAcknowledgementReturnsToTheSlots) {
    Rig rig;
    rig.to_name();
    EXPECT_EQ(rig.mode->creation_state, 4);
    EXPECT_EQ(rig.mode->status_label(), "Character Name Entry - ");
    rig.mode->insert_text("Ardent");
    // The composition is held apart from the name and does not become part of it.
    rig.mode->set_composition("e");
    EXPECT_EQ(rig.mode->resources.name_entry->composition, "e");
    // Erasing takes the last committed letter, so "Ardent" becomes "Arden" and the "t" inserted
    // next restores it. Had only the composition been erased, the label would end in a double t.
    rig.mode->erase_text();
    rig.mode->insert_text("t");
    EXPECT_EQ(rig.mode->status_label(), "Character Name Entry - Ardent");
    EXPECT_TRUE(rig.mode->submit_text());
    // Submitting closes text entry, so the confirms below act on the screen's own choices.
    EXPECT_FALSE(rig.mode->text_input_active());
    rig.step(CONFIRM);  // OK
    rig.step(CONFIRM);  // Yes
    ASSERT_EQ(rig.session->sent.size(), 1u);
    const auto* operation = std::get_if<protocol::requests::CharacterOperation>(&rig.session->sent[0]);
    ASSERT_NE(operation, nullptr);
    const auto* save = std::get_if<protocol::identity::SaveCharacter>(&operation->message.body);
    ASSERT_NE(save, nullptr);
    // The list version set in the Rig, sent back with the save.
    EXPECT_EQ(save->value, 5u);
    EXPECT_EQ(save->byte_value, 1);  // the selection starts on the middle slot
    EXPECT_EQ(save->name, "Ardent");
    EXPECT_EQ(save->appearance, (protocol::Appearance{.character_class = 0, .colour = 0, .variant = 4, .model = 0}));
    // The first byte holds the two points that to_name() spent; the other rows got none.
    EXPECT_EQ(save->tail, (std::array<std::uint8_t, 8>{2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rig.mode->pending.kind, PENDING_CHARACTER_SAVE);
    EXPECT_EQ(rig.mode->pending.data[PENDING_SLOT], 1);

    // The acknowledgement of that slot asks for the list that puts the cursor on it.
    protocol::Nonce nonce{};
    // The front end chose this nonce itself, so the test reads it from the start of the pending
    // data and echoes it in the reply.
    std::copy_n(rig.mode->pending.data.begin(), nonce.size(), nonce.begin());
    rig.session->incoming.push_back(protocol::AccountEvent{protocol::account_event::Response{
        protocol::responses::IdentityReply{.reply = {.kind = 130, .account_id = 77, .nonce = nonce,
                                                     .body = protocol::identity::CharacterWithValue{.value = 1}}}}});
    rig.step();
    // The slots are shown again as soon as the save is acknowledged, while the new list is still
    // being asked for.
    EXPECT_EQ(rig.mode->screen, FrontendScreen::CharacterSelect);
    EXPECT_EQ(rig.mode->creation_state, 3);
    EXPECT_EQ(rig.mode->pending.kind, PENDING_CHARACTER_LIST);
    // The slot is carried over from the save request to the list request.
    EXPECT_EQ(rig.mode->pending.data[PENDING_SLOT], 1);
}

// Each screen gets a Rig of its own, so that no step back depends on the state left by another.
TEST(CreationFlow, EachScreenGoesBack) {
    Rig classes;
    classes.create();
    EXPECT_EQ(classes.mode->status_label(), "Lathrim class selection - Class 0");
    classes.step(CANCEL);
    EXPECT_EQ(classes.mode->screen, FrontendScreen::CharacterSelect);
    EXPECT_EQ(classes.mode->creation_state, 3);

    Rig appearance;
    appearance.to_appearance();
    EXPECT_EQ(appearance.mode->status_label(), "Lathrim Character Edit - Class 0");
    appearance.step(CANCEL);
    // Going back from the appearance screen is not expected within the same step, unlike the
    // cancels on the class and point screens.
    appearance.step_until(FrontendScreen::CharacterClassSelection);

    Rig points;
    points.to_points();
    // Nothing has been spent yet, so all 10 points are still shown.
    EXPECT_EQ(points.mode->status_label(), "Character Point Allocation - 10 points");
    points.step(CANCEL);
    EXPECT_EQ(points.mode->screen, FrontendScreen::CharacterAppearanceBoundary);
    EXPECT_EQ(points.mode->resources.appearance_edit->phase, AppearancePhase::Editing);

    Rig name;
    name.to_name();
    name.mode->insert_text("Ardent");
    name.mode->submit_text();
    // Confirms OK, which opens the question whose preselected answer saves, as the full run above
    // shows. Here the answer is moved before the next confirm.
    name.step(CONFIRM);
    name.step(0);
    // The cursor is moved here by the pad's repeat bits, which step() leaves at zero, so the frame
    // is built by hand.
    name.mode->step(input::PadFrame{.repeat = UP});  // Point Allocation
    name.step(CONFIRM);
    EXPECT_EQ(name.mode->screen, FrontendScreen::CharacterPointAllocationBoundary);
    EXPECT_EQ(name.mode->resources.point_allocation->points[0], 2);  // kept until the next open
    // Turning back from the question must not send a save.
    EXPECT_TRUE(name.session->sent.empty());
}

TEST(CreationFlow, RefusalsEndTheSessionWithTheirTexts) {
    Rig occupied;
    occupied.mode->slots[1] = SlotCharacter{.name = "Ardent", .appearance = {0, 0, 4, 0}};
    // Three cases in turn: slot 1 is occupied, 3 lies past the last slot, which is 2, and 0 is
    // empty and accepted.
    EXPECT_FALSE(select_empty_slot(*occupied.mode, 1));
    EXPECT_FALSE(select_empty_slot(*occupied.mode, 3));
    EXPECT_TRUE(select_empty_slot(*occupied.mode, 0));

    Rig draft;
    draft.to_name();
    draft.mode->insert_text("Ardent");
    draft.mode->submit_text();
    draft.step(CONFIRM);
    // The state is 4 while a character is being made. Putting it back to 3 before the final
    // confirm leaves the save without a draft, which ends the session.
    draft.mode->creation_state = 3;
    draft.step(CONFIRM);
    EXPECT_EQ(draft.mode->screen, FrontendScreen::Login);
    EXPECT_EQ(draft.mode->form.status, "Character draft unavailable");

    // A preview that cannot be built: class 0's second model has a body, its colour 1 none.
    Rig preview;
    preview.to_appearance();
    preview.mode->step(input::PadFrame{.pressed = 0x4000});  // the colour row
    // Moves the colour from 0 to 1, for which flow_archive() holds no body.
    preview.step(RIGHT);
    EXPECT_EQ(preview.mode->screen, FrontendScreen::Login);
    EXPECT_EQ(preview.mode->form.status, "Character Edit asset validation failed");
    EXPECT_FALSE(preview.mode->session);

    Rig unauthenticated;
    unauthenticated.create();
    // Dropped once the class screen is already open, so it is the confirm on that screen that
    // finds the account missing.
    unauthenticated.mode->authenticated = false;
    unauthenticated.step(CONFIRM);
    EXPECT_EQ(unauthenticated.mode->screen, FrontendScreen::Login);
    EXPECT_EQ(unauthenticated.mode->form.status, "Session unavailable");
}

}  // namespace creation_flow_test
}  // namespace ostwend::client
