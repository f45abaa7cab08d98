// The creation flow of the front end: each creation screen's step, then its result moves the flow forward or
// back; every move checks that the account is authenticated on the screen the step belongs to.

#include "client/frontend/frontend_mode.hpp"

#include "platform/logging.hpp"

#include <utility>

namespace ostwend::client {

namespace {

// The logger is a function-local static, built on the first call and shared by every later one.
const platform::Logger& creation_log() {
    static const platform::Logger log("ostwend_client::frontend");
    return log;
}

/// True when the mode is authenticated on the screen; otherwise back to the login.
bool creation_still_on(FrontendMode& mode, FrontendScreen screen) {
    if (mode.authenticated && mode.screen == screen) return true;
    return_to_login(mode, "Session unavailable");
    return false;
}

// Moves the sounds a screen queued onto the mode's queue in their order. The screen outlives the
// step, so without the clear the same sounds would be pushed again next time.
void creation_take_sounds(FrontendMode& mode, std::vector<SoundRequest>& sounds) {
    for (SoundRequest& sound : sounds) mode.sound_requests.push_back(sound);
    sounds.clear();
}

/// A screen's preview failure ends the session with its own text.
bool creation_preview_failed(FrontendMode& mode, std::optional<std::string>& error, std::string_view log_text,
                    std::string_view status) {
    // No error is the usual case and changes nothing. A present error is logged in full, while the
    // player sees only the short status on the login screen.
    if (!error) return false;
    creation_log().error("{}: {}", log_text, *error);
    // The screen stays in mode.resources after the session ends, so an error left here would end
    // the next session that reaches it.
    error.reset();
    return_to_login(mode, status);
    return true;
}

// Used when a step finds its screen resource missing. It returns the login drawing, so the caller
// still has a full frame for this step.
draw::DrawList creation_unavailable(FrontendMode& mode) {
    return_to_login(mode, "Character creation unavailable");
    return draw_login_screen(mode);
}

}  // namespace

bool select_empty_slot(FrontendMode& mode, std::uint8_t slot) {
    if (!mode.authenticated || mode.screen != FrontendScreen::CharacterSelect) return false;
    // The range test must come first because it guards the index. With four slots, slot 4 is
    // refused before mode.slots[4] is read; an occupied slot is refused too, and the mode stays
    // unchanged.
    if (slot >= mode.slots.size() || mode.slots[slot]) return false;
    // State 4 marks an open draft. The name entry step refuses to save without it, and cancelling
    // class selection puts the state back to 3.
    mode.creation_state = 4;
    mode.creation_slot = slot;
    mode.screen = FrontendScreen::CharacterClassSelection;
    return true;
}

draw::DrawList step_class_selection_boundary(FrontendMode& mode, const input::PadFrame& pad) {
    if (!mode.resources.class_selection) return creation_unavailable(mode);
    ClassSelectionScreen& screen = *mode.resources.class_selection;
    draw::DrawList list = class_selection_screen(screen, pad);
    // Taking the result leaves a default one behind, so one choice is acted on once and not again
    // on the next step.
    const ClassSelectionResult result = std::exchange(screen.result, ClassSelectionResult{});
    if (result.tag == ClassSelectionTag::Chosen) {
        // On a failed check the list already drawn for this screen is dropped and the login is
        // drawn instead, matching where the mode now is.
        if (!creation_still_on(mode, FrontendScreen::CharacterClassSelection)) return draw_login_screen(mode);
        mode.screen = FrontendScreen::CharacterAppearanceBoundary;
        // The screen has moved on even when the appearance resource is absent;
        // step_appearance_boundary then finds it missing and goes to the login.
        if (mode.resources.appearance_edit) open_appearance_edit_screen(*mode.resources.appearance_edit, result.class_index);
    } else if (result.tag == ClassSelectionTag::Cancelled) {
        if (!creation_still_on(mode, FrontendScreen::CharacterClassSelection)) return draw_login_screen(mode);
        mode.creation_state = 3;
        mode.screen = FrontendScreen::CharacterSelect;
    }
    // After a move this is still the class screen's drawing. The new screen is first drawn by its
    // own step.
    return list;
}

draw::DrawList step_appearance_boundary(FrontendMode& mode, const input::PadFrame& pad) {
    if (!mode.resources.appearance_edit) return creation_unavailable(mode);
    AppearanceEditScreen& screen = *mode.resources.appearance_edit;
    draw::DrawList list = appearance_edit_screen(screen, pad);
    // Sounds are taken before the failure check, so they leave the screen's queue even when this
    // step ends at the login.
    creation_take_sounds(mode, screen.sound_requests);
    if (creation_preview_failed(mode, screen.avatar_error, "authenticated Character Edit preview could not be constructed",
                       "Character Edit asset validation failed"))
        return draw_login_screen(mode);
    const AppearanceResult result = std::exchange(screen.result, AppearanceResult::Pending);
    if (result == AppearanceResult::Confirmed) {
        // The point allocation screen starts from the appearance just confirmed here, which later
        // passes on to name entry in the same way.
        if (mode.resources.point_allocation) open_point_allocation_screen(*mode.resources.point_allocation, screen.appearance);
        if (!creation_still_on(mode, FrontendScreen::CharacterAppearanceBoundary)) return draw_login_screen(mode);
        mode.screen = FrontendScreen::CharacterPointAllocationBoundary;
    } else if (result == AppearanceResult::Cancelled) {
        if (!creation_still_on(mode, FrontendScreen::CharacterAppearanceBoundary)) return draw_login_screen(mode);
        mode.screen = FrontendScreen::CharacterClassSelection;
        // Going back hands over the class index of the current appearance, so the class screen is
        // reset with the class this draft was using.
        if (mode.resources.class_selection)
            reset_class_selection_screen(*mode.resources.class_selection, screen.appearance.class_index);
    }
    return list;
}

draw::DrawList step_point_allocation_boundary(FrontendMode& mode, const input::PadFrame& pad) {
    if (!mode.resources.point_allocation) return creation_unavailable(mode);
    PointAllocationScreen& screen = *mode.resources.point_allocation;
    draw::DrawList list = point_allocation_screen(screen, pad);
    creation_take_sounds(mode, screen.sounds);
    if (creation_preview_failed(mode, screen.error, "authenticated Point Allocation preview could not be constructed",
                       "Point Allocation asset validation failed"))
        return draw_login_screen(mode);
    const std::uint8_t result = std::exchange(screen.result, POINT_ALLOCATION_NONE);
    if (result == POINT_ALLOCATION_DONE) {
        if (mode.resources.name_entry) open_name_entry_screen(*mode.resources.name_entry, screen.appearance);
        if (!creation_still_on(mode, FrontendScreen::CharacterPointAllocationBoundary)) return draw_login_screen(mode);
        mode.screen = FrontendScreen::CharacterNameEntryBoundary;
    } else if (result == POINT_ALLOCATION_CANCEL) {
        if (!creation_still_on(mode, FrontendScreen::CharacterPointAllocationBoundary)) return draw_login_screen(mode);
        mode.screen = FrontendScreen::CharacterAppearanceBoundary;
        // Coming back uses resume, not open: open takes a class index for a new edit, while resume
        // takes no new data and relies on what the edit screen already holds.
        if (mode.resources.appearance_edit) resume_appearance_edit_screen(*mode.resources.appearance_edit);
    }
    return list;
}

draw::DrawList step_name_entry_boundary(FrontendMode& mode, const input::PadFrame& pad) {
    if (!mode.resources.name_entry) return creation_unavailable(mode);
    NameEntryScreen& screen = *mode.resources.name_entry;
    // While a request is pending the screen gets an empty pad. It is still drawn, but a button
    // press cannot start a second save or leave the screen before the answer.
    draw::DrawList list = name_entry_screen(screen, mode.pending.kind == PENDING_NONE ? pad : input::PadFrame{});
    if (creation_preview_failed(mode, screen.error, "authenticated Character Name Entry preview could not be constructed",
                       "Character Name Entry asset validation failed"))
        return draw_login_screen(mode);
    const std::uint8_t result = std::exchange(screen.result, NAME_ENTRY_NONE);
    if (result == NAME_ENTRY_POINT_ALLOCATION) {
        if (!creation_still_on(mode, FrontendScreen::CharacterNameEntryBoundary)) return draw_login_screen(mode);
        // The point allocation screen is neither opened nor reset on this way back, so it
        // continues from the state it last held.
        mode.screen = FrontendScreen::CharacterPointAllocationBoundary;
    } else if (result == NAME_ENTRY_CLASS_SELECTION) {
        if (mode.resources.class_selection)
            reset_class_selection_screen(*mode.resources.class_selection, screen.appearance.class_index);
        if (!creation_still_on(mode, FrontendScreen::CharacterNameEntryBoundary)) return draw_login_screen(mode);
        mode.screen = FrontendScreen::CharacterClassSelection;
    } else if (result == NAME_ENTRY_CREATE) {
        // Saving needs the draft that select_empty_slot opened. In any other state there is no
        // chosen slot to rely on, so the session ends at the login.
        if (mode.creation_state != 4) {
            return_to_login(mode, "Character draft unavailable");
            return draw_login_screen(mode);
        }
        // Without an identity connection no save is requested. Clearing the pending request also
        // lets the pad through again, and the mode stays on name entry with a notice.
        if (!mode.identity) {
            mode.pending = PendingRequest{};
            mode.selected.reset();
            mode.session.reset();
            post_timed_notice(mode, "Character save connection unavailable.");
        } else {
            request_character_save(mode);
        }
    }
    // Runs after the result is handled, so a notice posted above is already part of this step's
    // drawing.
    show_timed_notice(mode, list);
    return list;
}

// Composition text reaches the name field only while name entry is the current screen; at other
// times it is dropped.
void FrontendMode::set_composition(std::string_view text) {
    if (screen == FrontendScreen::CharacterNameEntryBoundary && resources.name_entry)
        set_name_composition(*resources.name_entry, text);
}

}  // namespace ostwend::client
