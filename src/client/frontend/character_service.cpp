// The character requests of the file selection and the selected character, and the service's replies: each
// reply is checked against the one request waited for, by its nonce, before it moves any screen.

#include "client/frontend/frontend_mode.hpp"

#include "client/town/character_list_check.hpp"
#include "platform/logging.hpp"

#include <algorithm>
#include <utility>

namespace ostwend::client {

namespace {

namespace identity = protocol::identity;

// Reply forms, counted from reply kind 129: a list arrives as kind 129, a saved character as 130
// and a rejection as 136. Form 3 has no name here and is accepted for no request.
constexpr std::uint8_t FORM_LIST = 0;
constexpr std::uint8_t FORM_SAVED = 1;
constexpr std::uint8_t FORM_SELECTED = 2;
constexpr std::uint8_t FORM_DELETE_TOKEN = 4;
constexpr std::uint8_t FORM_DELETED = 5;
constexpr std::uint8_t FORM_RELEASED = 6;
constexpr std::uint8_t FORM_REJECTED = 7;

// Indexed by the low four bits of a rejection's result, so it needs all 16 entries. Entries 0, 2
// and 5 ask for a reconnect, matching the codes in ends_session.
constexpr std::string_view SAVE_REJECTIONS[16] = {
    "Character save rejected; reconnect required.",
    "Character creation was rejected.",
    "Character save rejected; reconnect required.",
    "Character creation was rejected.",
    "Character creation was rejected.",
    "Character save rejected; reconnect required.",
    "Character list changed; character was not saved.",
    "That character slot is no longer empty.",
    "The character limit has been reached.",
    "Character creation was rejected.",
    "The character name was rejected.",
    "The character appearance was rejected.",
    "The point allocation was rejected.",
    "Character creation rules are incompatible.",
    "Character creation was rejected.",
    "Character service unavailable; character was not saved.",
};

std::string_view generic_rejection(std::uint8_t code) {
    switch (code) {
        case 4: return "Character is already in use.";
        case 6: return "Character list changed; refreshed.";
        case 9: return "Character no longer exists; refreshed.";
        case 14: return "Deletion confirmation expired.";
        case 15: return "Character service unavailable.";
        default: return "Character request rejected.";
    }
}

bool ends_session(std::uint8_t code) { return code == 0 || code == 2 || code == 5; }

std::uint64_t token_word(const FrontendMode& mode) { return mode.identity ? mode.identity->values.account_id : 0; }

/// A request of the body with a fresh nonce and its marker; none when the random source fails.
std::optional<std::pair<protocol::IdentityRequest, PendingRequest>> character_request(
    FrontendMode& mode, decltype(protocol::IdentityRequest::body) body, std::uint8_t kind) {
    // One nonce goes into both the request and its marker. send_character_request refuses a pair
    // that differs, and the reply is later matched against the marker's copy.
    const auto nonce = fill_nonce(mode);
    if (!nonce) return std::nullopt;
    return std::pair{protocol::IdentityRequest{.account_id = token_word(mode), .nonce = *nonce, .body = std::move(body)},
                     pending_with_nonce(kind, *nonce)};
}

bool is_save(const protocol::IdentityRequest& request) {
    return std::holds_alternative<identity::SaveCharacter>(request.body);
}

// A failed save does not return to login as other failed sends do: the session is dropped and a
// notice posted, with the screen left as it is.
void fail_save(FrontendMode& mode, std::string_view notice) {
    mode.pending = PendingRequest{};
    mode.selected.reset();
    mode.session.reset();
    post_timed_notice(mode, notice);
}

/// The selection's questions of a start or a delete put back to the slots.
void reset_selection_question(FrontendMode& mode) {
    auto& menu = mode.selector;
    if (menu.state != fieldui::SlotState::StartChosen && menu.state != fieldui::SlotState::DeleteRequested) return;
    menu.state = fieldui::SlotState::Choosing;
    menu.deadline.reset();
    menu.answer = true;
    menu.option = false;
}

bool nonce_is_zero(const protocol::Nonce& nonce) {
    return std::all_of(nonce.begin(), nonce.end(), [](std::uint8_t b) { return b == 0; });
}

// Kinds from the character list to the area server carry a nonce that the reply must repeat; for
// other kinds the reply's nonce must be all zero. The range test relies on the values of the
// PENDING constants: a new kind placed between those two is taken to have a nonce.
bool nonce_answers(const PendingRequest& pending, const protocol::Nonce& nonce) {
    const std::uint8_t kind = pending.kind;
    if (kind >= PENDING_CHARACTER_LIST && kind <= PENDING_AREA_SERVER) return nonce == pending_nonce(pending);
    return nonce_is_zero(nonce);
}

void apply_listed(FrontendMode& mode, const identity::CharacterList& list, const PendingRequest& asked) {
    if (!apply_character_list(mode, list)) {
        post_timed_notice(mode, STALE_CHARACTER_LIST_NOTICE);
        return;
    }
    // The list carries no change flags of its own: the refresh asked for after a change says so.
    const bool changed = asked.data[PENDING_FLAG_A] == 1;
    auto& menu = mode.selector;
    // A changed list, as after a save or a release, starts the menu afresh and puts the cursor on
    // the slot the request named: asked with slot 2 it returns to slot 2, while 3 or more leaves
    // the cursor where the reset put it.
    if (changed) {
        fieldui::reset_slot_menu(menu);
        const std::uint8_t slot = asked.data[PENDING_SLOT];
        if (asked.data[PENDING_FLAG_B] == 1 && slot < 3) {
            menu.slot = slot;
            menu.state = fieldui::SlotState::Choosing;
            menu.deadline.reset();
        }
        if (mode.resources.selector) reset_selector_scene(*mode.resources.selector);
    } else if (menu.state == fieldui::SlotState::DeleteRequested) {
        // A confirmed delete is followed by a plain list request, so its question is closed here.
        menu.state = fieldui::SlotState::Choosing;
        menu.deadline.reset();
        menu.answer = true;
        menu.option = false;
    }
}

void apply_saved(FrontendMode& mode, const identity::CharacterWithValue& saved, const PendingRequest& asked) {
    const std::uint8_t slot = asked.data[PENDING_SLOT];
    // The acknowledged value must be the slot that request_character_save stored in the marker. On
    // a mismatch the identity and session are given up instead of the list being refreshed.
    if (saved.value != slot) {
        mode.selected.reset();
        mode.identity.reset();
        mode.session.reset();
        post_timed_notice(mode, "Character save acknowledgement did not match the draft.");
        return;
    }
    if (!mode.authenticated || mode.screen != FrontendScreen::CharacterNameEntryBoundary || mode.creation_state != 4) {
        return_to_login(mode, "Character refresh failed");
        return;
    }
    // State and screen change before the list is asked for, because apply_character_list accepts
    // one only on the selection screen or the authenticated top page.
    mode.creation_state = 3;
    mode.screen = FrontendScreen::CharacterSelect;
    if (!request_character_list_again(mode, slot)) return_to_login(mode, "Character refresh failed");
}

void apply_selected(FrontendMode& mode, const identity::RetainedCharacter& chosen) {
    mode.character_selected = true;
    mode.selected_identity = chosen.character.identity;
    mode.creation_state = 5;
    mode.screen = FrontendScreen::CharacterSelectedBoundary;
    // The cursor is only the fallback. The slot whose identity matches the reply is preferred, so
    // that a later release returns to the right character.
    std::uint8_t slot = mode.selector.slot;
    for (std::uint8_t i = 0; i < mode.slots.size(); ++i)
        if (mode.slots[i] && mode.slots[i]->identity == chosen.character.identity) slot = i;
    mode.selected = SelectedCharacter{.identity = chosen.character.identity,
                                      .lease = chosen.value,
                                      .data = chosen.data,
                                      .area = chosen.slot,
                                      .slot = slot};
    // The character is held by a lease from here on, so a failed transfer request goes through
    // release_after_scene_failure and does not simply change the screen.
    if (!request_area_server_transfer(mode, chosen.slot))
        release_after_scene_failure(mode, "Root Town admission unavailable.");
}

void apply_delete_token(FrontendMode& mode, const identity::IdentityData& token) {
    if (!mode.identity) {
        return_to_login(mode, "Session unavailable");
        return;
    }
    // The second half of a delete: the service's token goes back unchanged under a fresh nonce,
    // and the answer to this confirmation is what leads to a new list.
    auto request = character_request(mode, identity::OpaqueBlock{.bytes = token.data}, PENDING_DELETE_CONFIRMATION);
    if (!request) return;
    send_character_request(mode, std::move(request->first), request->second);
}

void apply_released(FrontendMode& mode) {
    // Taken out before the world is left, so the slot outlives the selection and the refreshed
    // list can put the cursor back on it. With no selection a plain list is requested.
    const std::optional<SelectedCharacter> released = std::exchange(mode.selected, std::nullopt);
    leave_world(mode);
    mode.character_list_step = 2;
    mode.character_selected = false;
    mode.admitted = false;
    mode.awaiting_root_town = false;
    mode.creation_state = 3;
    mode.screen = FrontendScreen::CharacterSelect;
    const bool sent = released ? request_character_list_again(mode, released->slot) : request_character_list(mode);
    if (!sent) return_to_login(mode, "Could not return to character list");
}

void apply_rejected(FrontendMode& mode, const identity::OperationResult& rejection, std::uint8_t kind) {
    // Only the low four bits count: a result of 0x16 is code 6, and the index into the 16 save
    // texts cannot go out of range.
    const std::uint8_t code = rejection.result & 0x0F;
    const bool lease = rejection.value.has_value();
    if (kind == PENDING_CHARACTER_SAVE) {
        mode.selected.reset();
        if (ends_session(code)) {
            mode.identity.reset();
            mode.session.reset();
        }
        post_timed_notice(mode, SAVE_REJECTIONS[code]);
        return;
    }
    // A refused release goes back to the selection whatever the code, even one that returns other
    // requests to login; the wording depends on whether the rejection carries a value.
    if (kind == PENDING_CHARACTER_RELEASE) {
        return_to_character_select(mode, lease ? "Town admission failed; character lease was not current."
                                               : "Character session ended; returned to File Selection.");
        return;
    }
    if (kind == PENDING_CHARACTER_SELECT || kind == PENDING_CHARACTER_DELETE || kind == PENDING_DELETE_CONFIRMATION)
        reset_selection_question(mode);
    if (ends_session(code)) {
        return_to_login(mode, "Session expired or rejected");
        return;
    }
    post_timed_notice(mode, generic_rejection(code));
    // Codes 6 and 9 mean the slots shown are out of date, so a refused delete asks for a new list.
    // The send is possible because the caller has already cleared the pending request.
    if ((code == 6 || code == 9) && (kind == PENDING_CHARACTER_DELETE || kind == PENDING_DELETE_CONFIRMATION) &&
        mode.identity)
        request_character_list(mode);
}

}  // namespace

// The nonce fills the start of the data. The flag and slot bytes that callers write later must lie
// beyond it, or pending_nonce would read back a changed nonce and the send would be refused.
PendingRequest pending_with_nonce(std::uint8_t kind, const protocol::Nonce& nonce) {
    PendingRequest pending{.kind = kind};
    std::copy(nonce.begin(), nonce.end(), pending.data.begin());
    return pending;
}

protocol::Nonce pending_nonce(const PendingRequest& pending) {
    protocol::Nonce nonce{};
    std::copy_n(pending.data.begin(), nonce.size(), nonce.begin());
    return nonce;
}

std::optional<protocol::Nonce> fill_nonce(FrontendMode& mode) {
    if (mode.services.fill_nonce) return mode.services.fill_nonce();
    return protocol::random_nonce();
}

// Allows one request at a time: while one is pending, or when the marker holds another nonce, the
// call returns false and changes nothing. A missing session is silent except for a save, while a
// failed send of another request has already returned to login when false comes back.
bool send_character_request(FrontendMode& mode, protocol::IdentityRequest request, PendingRequest marker) {
    if (mode.pending.kind != PENDING_NONE || pending_nonce(marker) != request.nonce) return false;
    const bool save = is_save(request);
    if (!mode.session) {
        if (save) {
            fail_save(mode, "Character save connection unavailable.");
        }
        return false;
    }
    if (!mode.session->send(protocol::requests::CharacterOperation{.message = std::move(request)})) {
        if (save) {
            fail_save(mode, "Character save was not acknowledged.");
        } else {
            return_to_login(mode, "Secure session unavailable");
        }
        return false;
    }
    // Set only after the send succeeded, so a failed one does not block the next request.
    mode.pending = marker;
    return true;
}

bool request_character_list(FrontendMode& mode) {
    auto request = character_request(mode, identity::ListCharacters{}, PENDING_CHARACTER_LIST);
    return request && send_character_request(mode, std::move(request->first), request->second);
}

bool request_character_list_again(FrontendMode& mode, std::uint8_t slot) {
    auto request = character_request(mode, identity::ListCharacters{}, PENDING_CHARACTER_LIST);
    if (!request) return false;
    // The flags tell apply_listed that the list has changed and that the cursor goes back to the
    // slot stored with them.
    request->second.data[PENDING_FLAG_A] = 1;
    request->second.data[PENDING_FLAG_B] = 1;
    request->second.data[PENDING_SLOT] = slot;
    return send_character_request(mode, std::move(request->first), request->second);
}

bool request_character_select(FrontendMode& mode, std::uint8_t slot) {
    if (slot >= mode.slots.size() || !mode.slots[slot]) return false;
    const SlotCharacter& record = *mode.slots[slot];
    auto request = character_request(mode, identity::StartCharacter{.character = record.identity, .value = record.value},
                                     PENDING_CHARACTER_SELECT);
    return request && send_character_request(mode, std::move(request->first), request->second);
}

bool request_character_delete(FrontendMode& mode, std::uint8_t slot) {
    if (slot >= mode.slots.size() || !mode.slots[slot]) return false;
    const SlotCharacter& record = *mode.slots[slot];
    auto request = character_request(
        mode, identity::DeleteCharacter{.character = record.identity, .value = record.value}, PENDING_CHARACTER_DELETE);
    return request && send_character_request(mode, std::move(request->first), request->second);
}

bool request_character_save(FrontendMode& mode) {
    if (!mode.resources.appearance_edit || !mode.resources.point_allocation || !mode.resources.name_entry) return false;
    const auto code = data::pack_appearance_code(mode.resources.appearance_edit->appearance);
    if (!code) return false;  // the screens keep the appearance in range
    // Each count is cut to its low byte, so it has to stay at 255 or below: 300 would go out as
    // 44. The array has room for eight counts.
    std::array<std::uint8_t, 8> points{};
    const auto& counts = mode.resources.point_allocation->points;
    std::transform(counts.begin(), counts.end(), points.begin(), [](std::uint16_t p) { return static_cast<std::uint8_t>(p); });
    auto request = character_request(
        mode,
        identity::SaveCharacter{.value = mode.list_version,
                                .byte_value = mode.creation_slot,
                                .name = mode.resources.name_entry->committed,
                                .appearance = {.character_class = (*code)[0], .colour = (*code)[1],
                                               .variant = (*code)[2], .model = (*code)[3]},
                                .tail = points},
        PENDING_CHARACTER_SAVE);
    if (!request) return false;
    // apply_saved compares the acknowledged value with this slot, so it must be the same one the
    // request carries.
    request->second.data[PENDING_SLOT] = mode.creation_slot;
    return send_character_request(mode, std::move(request->first), request->second);
}

bool request_character_release(FrontendMode& mode, bool after_failure) {
    if (!mode.selected) return false;
    auto request = character_request(mode, identity::ReleaseCharacter{.value = mode.selected->lease},
                                     PENDING_CHARACTER_RELEASE);
    if (!request) return false;
    // For a release this byte records whether a failure led to it; for a list request the same
    // byte marks a changed list, so it must be read together with the kind.
    request->second.data[PENDING_FLAG_A] = after_failure ? 1 : 0;
    return send_character_request(mode, std::move(request->first), request->second);
}

void apply_character_service_reply(FrontendMode& mode, const protocol::IdentityReply& reply) {
    // A copy, since the pending request is cleared before the handlers read its slot and flags.
    const PendingRequest asked = mode.pending;
    if (asked.kind == PENDING_NONE) {
        return_to_login(mode, "Unexpected character response");
        return;
    }
    if (!nonce_answers(asked, reply.nonce)) {
        return_to_login(mode, "Mismatched character response");
        return;
    }
    // The difference is cut to a byte: kind 129 becomes form 0 and kind 136 form 7, while 128
    // wraps to 255 and matches no form.
    const std::uint8_t form = static_cast<std::uint8_t>(reply.kind - 129);
    // Called before each handler, because several of them send a follow-up and
    // send_character_request refuses one while another is pending.
    const auto accept = [&] { mode.pending = PendingRequest{}; };
    // A rejection can answer whichever request is pending. One without an operation result falls
    // into the switch, where no case takes its form, and so returns to login.
    if (form == FORM_REJECTED) {
        if (const auto* rejection = std::get_if<identity::OperationResult>(&reply.body)) {
            accept();
            apply_rejected(mode, *rejection, asked.kind);
            return;
        }
    }
    // Both the body type and the form must fit the request asked for; a reply with only one of
    // them right breaks out to the return to login at the end.
    switch (asked.kind) {
        case PENDING_CHARACTER_LIST:
            if (const auto* list = std::get_if<identity::CharacterList>(&reply.body); list && form == FORM_LIST) {
                accept();
                apply_listed(mode, *list, asked);
                return;
            }
            break;
        case PENDING_CHARACTER_SAVE:
            if (const auto* saved = std::get_if<identity::CharacterWithValue>(&reply.body); saved && form == FORM_SAVED) {
                accept();
                apply_saved(mode, *saved, asked);
                return;
            }
            break;
        case PENDING_CHARACTER_SELECT:
            if (const auto* chosen = std::get_if<identity::RetainedCharacter>(&reply.body);
                chosen && form == FORM_SELECTED) {
                accept();
                apply_selected(mode, *chosen);
                return;
            }
            break;
        case PENDING_CHARACTER_DELETE:
            if (const auto* token = std::get_if<identity::IdentityData>(&reply.body); token && form == FORM_DELETE_TOKEN) {
                accept();
                apply_delete_token(mode, *token);
                return;
            }
            break;
        case PENDING_DELETE_CONFIRMATION:
            if (form == FORM_DELETED && std::holds_alternative<identity::IdentityValue>(reply.body)) {
                accept();
                // The slots are not edited after a confirmed delete; they change when the new list
                // arrives.
                if (!mode.identity || !request_character_list(mode)) return_to_login(mode, "Character refresh failed");
                return;
            }
            break;
        case PENDING_CHARACTER_RELEASE:
            if (form == FORM_RELEASED && std::holds_alternative<identity::Acknowledged>(reply.body)) {
                accept();
                apply_released(mode);
                return;
            }
            break;
        default: break;
    }
    return_to_login(mode, "Unexpected character response");
}

// While a request is pending the cancel button is ignored, so a release cannot be sent twice or
// alongside another request. The screen draws nothing of its own but a timed notice.
draw::DrawList step_character_selected(FrontendMode& mode, const input::PadFrame& pad) {
    if (mode.pending.kind == PENDING_NONE && (pad.pressed & frontend_cancel_mask(mode.confirm_mask)) != 0) {
        if (!mode.selected) {
            return_to_login(mode, "Selected character capability missing");
            return draw_login_screen(mode);
        }
        if (!mode.identity) {
            return_to_login(mode, "Session unavailable");
            return draw_login_screen(mode);
        }
        if (!request_character_release(mode, false)) post_timed_notice(mode, "RELEASE REJECTED");
    }
    draw::DrawList list;
    show_timed_notice(mode, list);
    return list;
}

}  // namespace ostwend::client
