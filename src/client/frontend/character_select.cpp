/*
 * Runs the character selection screen. apply_character_list fills the slots from the server's list
 * and opens the screen; step_character_select then builds the preview of the slot under the
 * cursor, lets the menu read the pad, acts on what the menu reports and draws. The menu is not
 * stepped while a request is pending, and a report that leaves the screen yields the next screen's
 * picture in the same step.
 */
#include "client/frontend/frontend_mode.hpp"

#include "client/frontend/file_selection.hpp"
#include "client/town/character_list_check.hpp"
#include "platform/logging.hpp"

#include <utility>

namespace ostwend::client {

namespace {

const platform::Logger& select_log() {
    static const platform::Logger log("ostwend_client::frontend");
    return log;
}

// The identity and value are kept because start and delete requests send them back to name the
// character.
SlotCharacter select_slot_character(const protocol::CharacterEntry& entry) {
    const protocol::Appearance& a = entry.appearance;
    return SlotCharacter{.name = entry.name,
                         .appearance = {a.character_class, a.colour, a.variant, a.model},
                         .level = entry.number,
                         .identity = entry.identity,
                         .value = entry.value};
}

/// Acts on the selection's action; a list to draw in place of the screen's when it left the screen.
std::optional<draw::DrawList> select_act(FrontendMode& mode, fieldui::SlotStep action) {
    switch (action.report) {
        case fieldui::SlotReport::None: return std::nullopt;
        case fieldui::SlotReport::Leave:
            if (!mode.authenticated || mode.screen != FrontendScreen::CharacterSelect) {
                return_to_login(mode, "Session unavailable");
                return draw_login_screen(mode);
            }
            mode.creation_state = 2;
            mode.screen = FrontendScreen::WorldTopPage;
            if (mode.resources.top_page) toppage::reset_top_page_menu(*mode.resources.top_page);
            // The next screen is stepped with an empty pad, so the press that left this one does
            // not act there as well. Character creation below does the same.
            return step_top_page_screen(mode, input::PadFrame{});
        case fieldui::SlotReport::Start:
            request_character_select(mode, action.slot);
            return std::nullopt;
        case fieldui::SlotReport::Delete:
            // A failed send may already have returned to login, hence the screen check. Only a
            // menu still on its question is put back to the slots, so that the player can choose
            // again.
            if (!request_character_delete(mode, action.slot) && mode.screen == FrontendScreen::CharacterSelect &&
                (mode.selector.state == fieldui::SlotState::StartChosen ||
                 mode.selector.state == fieldui::SlotState::DeleteRequested)) {
                mode.selector.state = fieldui::SlotState::Choosing;
                mode.selector.deadline.reset();
            }
            return std::nullopt;
        case fieldui::SlotReport::Create:
            if (!select_empty_slot(mode, action.slot) || !mode.resources.class_selection) {
                return_to_login(mode, "Character creation unavailable");
                return draw_login_screen(mode);
            }
            reset_class_selection_screen(*mode.resources.class_selection, 0);
            return step_class_selection_boundary(mode, input::PadFrame{});
    }
    return std::nullopt;
}

}  // namespace

bool apply_character_list(FrontendMode& mode, const protocol::identity::CharacterList& list) {
    const bool listed_screen = mode.screen == FrontendScreen::CharacterSelect ||
                               (mode.screen == FrontendScreen::WorldTopPage && mode.authenticated);
    // Only an older list is refused: with version 7 held, 6 is dropped while 7 and 8 are applied.
    if (!listed_screen || list.value < mode.list_version) return false;
    // Has to be read before the screen is set below, or every list would look like a refresh.
    const bool entering = mode.screen != FrontendScreen::CharacterSelect;
    for (std::size_t i = 0; i < list.slots.size(); ++i)
        mode.slots[i] = list.slots[i] ? std::optional(select_slot_character(*list.slots[i])) : std::nullopt;
    mode.list_version = list.value;
    mode.screen = FrontendScreen::CharacterSelect;
    // A list met on the way in starts a fresh selection; a refresh keeps the cursor where it is.
    if (entering) {
        mode.selector = fieldui::SlotMenu{};
        if (mode.resources.selector) reset_selector_scene(*mode.resources.selector);
    }
    if (mode.character_list_step == 2) mode.character_list_step = 3;
    return true;
}

draw::DrawList step_character_select(FrontendMode& mode, const input::PadFrame& pad) {
    if (!mode.resources.selector) return {};
    SelectorScene& scene = *mode.resources.selector;
    fieldui::SlotMenu& menu = mode.selector;
    const std::uint8_t slot = menu.slot < mode.slots.size() ? menu.slot : 1;
    const SlotCharacter* record = mode.slots[slot] ? &*mode.slots[slot] : nullptr;
    // Comes before the menu step, which takes the slot's preview state as an input.
    if (const auto built = build_selector_preview(scene, slot, record); !built) {
        select_log().error("authenticated selector preview could not be constructed: {}", built.error());
        return_to_login(mode, "Lathrim selector asset validation failed");
        return draw_login_screen(mode);
    }
    const auto now = mode.services.now();
    if (mode.pending.kind == PENDING_NONE) {
        const fieldui::SlotStep action =
            fieldui::step_slot_menu(menu, pad.held, pad.pressed, record != nullptr, scene.preview_state[slot] == 2, now);
        // Taking the cues and leaving an empty list behind makes each one sound once.
        for (const std::uint32_t cue : std::exchange(menu.cues, {})) queue_system_sound(mode, cue);
        if (auto left = select_act(mode, action)) return std::move(*left);
    }
    update_selector_countdown(scene, menu, now);
    // The menu step may have moved the cursor, so the slot and its record are looked up again; an
    // index out of range falls back to slot 1, as above.
    const std::uint8_t shown = menu.slot < mode.slots.size() ? menu.slot : 1;
    const SlotCharacter* shown_record = mode.slots[shown] ? &*mode.slots[shown] : nullptr;
    draw::DrawList list = file_selection_screen(scene, shown, menu.state, menu.answer ? 1 : 0, menu.option ? 1 : 0,
                                                shown_record);
    show_timed_notice(mode, list);
    return list;
}

}  // namespace ostwend::client
