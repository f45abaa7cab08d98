/*
 * Runs the login form, its follow-up dialogs and the offer to resume a previous session.
 * mode.phase decides what input means: step_login_screen reads the pad, counts or times the
 * current phase and passes confirm to submit_login_form, which answers a dialog or reads the form.
 * The keyboard and pointer methods at the end let a world scene take the input first, then work on
 * the same form and phase. Assigning a new phase destroys the old payload, so whatever is still
 * needed from it must be moved or copied out beforehand.
 */
#include "client/frontend/frontend_mode.hpp"
#include "client/frontend/login_draw.hpp"

#include "desktop/anm.hpp"
#include "platform/logging.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace ostwend::client {

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t DIALOG_GUARD_STEPS = 19;  // confirm is taken from the 20th step on
constexpr std::uint32_t TOP_PAGE_BACKDROP_LAST_FRAME = 0x64FF;
constexpr std::size_t USERNAME_TYPED_LIMIT = fieldui::USERNAME_LIMIT;

struct LoginPad {
    bool confirm = false;
    bool cancel = false;
    bool toggle = false;
};

// Start counts as confirm whatever mode.confirm_mask holds. Up and down both mean toggle, because
// the form and the dialogs have just two positions to switch between.
LoginPad login_pad(const FrontendMode& mode, const input::PadFrame& pad) {
    return LoginPad{.confirm = (pad.pressed & (mode.confirm_mask | PAD_START)) != 0,
                    .cancel = (pad.pressed & frontend_cancel_mask(mode.confirm_mask)) != 0,
                    .toggle = (pad.pressed & (PAD_UP | PAD_DOWN)) != 0};
}

// The animation advances until its frame passes the last one and then stands still. The counter
// runs on even without a top page, because login_fade_alpha and pointer_click depend on it, and it
// stops at LOGIN_COUNTER_HOLD.
void advance_login_backdrop(FrontendMode& mode) {
    if (mode.resources.top_page) {
        auto& backdrop = mode.resources.top_page->title_only;
        if (backdrop.scene && backdrop.frame <= TOP_PAGE_BACKDROP_LAST_FRAME) desktop::advance_animation(backdrop);
    }
    mode.login_counter = std::min(mode.login_counter + 1, LOGIN_COUNTER_HOLD);
}

// Tests the phase by its index in LoginPhase: 0 is Idle, 2 AlreadyLoggedIn, 3 EndingPrevious, 5
// NewPassword, 6 ConfirmPassword, 7 UpdatingPassword and 8 RecoveryNotice. Reordering the
// variant's alternatives would change what the callers' number lists mean without a compile error.
bool phase_is(const FrontendMode& mode, std::initializer_list<std::uint8_t> numbers) {
    const std::uint8_t number = login_phase_number(mode.phase);
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

protocol::SecretBytes secret_bytes(const protocol::SecretString& text) { return protocol::SecretBytes(text.bytes()); }

// The counterpart of secret_bytes: phases keep a SecretString while requests take SecretBytes, and
// converting by copy lets both hold the password independently.
protocol::SecretString secret_string(const protocol::SecretBytes& bytes) {
    protocol::SecretString out;
    for (const std::uint8_t byte : bytes.bytes()) out.push_back(byte);
    return out;
}

/// The form's username and password, the password taken out of the form; or the form's own status text.
std::optional<fieldui::LoginSubmission> read_form(FrontendMode& mode) {
    auto read = fieldui::submit_login(mode.form);
    if (!read) {
        // The status is set here, so a caller that gets nullopt simply returns.
        set_form_status(mode, read.error());
        return std::nullopt;
    }
    return std::move(*read);
}

/// Sends a request on the running session outside the pending-request bookkeeping; false when it cannot.
bool send_on_session(FrontendMode& mode, protocol::AccountRequest request) {
    return mode.session && mode.session->send(std::move(request)).has_value();
}

void start_login(FrontendMode& mode, std::string username, protocol::SecretBytes password) {
    mode.form.busy = true;
    mode.form.status = "Connecting...";
    start_account_session(mode,
                          protocol::requests::Login{.user_name = std::move(username), .password = std::move(password)});
}

// Uses the form according to the phase: a first new password, its confirmation, or otherwise a
// login or an account creation. The two password phases return before the username is looked at.
void submit_typed_credentials(FrontendMode& mode) {
    auto read = read_form(mode);
    if (!read) return;
    std::string& username = read->username;
    protocol::SecretBytes& password = read->password;
    if (std::holds_alternative<login_phase::NewPassword>(mode.phase)) {
        mode.phase = login_phase::ConfirmPassword{.new_password = secret_string(password)};
        set_form_status(mode, "Confirm your new password.");
        return;
    }
    if (auto* confirm = std::get_if<login_phase::ConfirmPassword>(&mode.phase)) {
        // A mismatch drops both entries and starts over at NewPassword, since either of them may
        // be the mistyped one.
        if (!std::ranges::equal(confirm->new_password.bytes(), password.bytes())) {
            mode.phase = login_phase::NewPassword{};
            set_form_status(mode, "Mismatch. Enter a new password.");
            return;
        }
        protocol::requests::SetPassword request{.password = std::move(password)};
        mode.phase = login_phase::UpdatingPassword{};
        set_form_status(mode, "Updating password...");
        mode.form.busy = true;
        if (!send_on_session(mode, std::move(request))) {
            mode.phase = login_phase::Idle{};
            set_form_status(mode, "Server unavailable.");
        }
        return;
    }
    // A username ending in "_C" asks for a new account under the name before the suffix: "Bob_C"
    // creates "Bob". The suffix alone would leave an empty name and is refused, and the length
    // limit applies to what remains after the cut.
    if (username.ends_with("_C")) {
        if (username == "_C") {
            set_form_status(mode, "Enter a username.");
            return;
        }
        std::string name = username.substr(0, username.size() - 2);
        if (name.size() > USERNAME_MAX_BYTES) {
            set_form_status(mode, "Username is too long.");
            return;
        }
        mode.form.busy = true;
        mode.form.status = "Connecting...";
        // The phase's copy has to be made before the next statement moves the password into the
        // request.
        mode.phase = login_phase::Creating{.password = secret_string(password)};
        protocol::requests::CreateAccount request{.user_name = std::move(name), .password = std::move(password)};
        start_account_session(mode, std::move(request));
        return;
    }
    if (username.size() > USERNAME_MAX_BYTES) {
        set_form_status(mode, "Username is too long.");
        return;
    }
    start_login(mode, std::move(username), std::move(password));
}

// Sends 1 to reconnect or 0 to decline. The marker's kind tells this request apart from the
// periodic check, and a send that fails gives up the offer by going back to the login form.
void choose_previous_session(FrontendMode& mode, bool reconnect) {
    queue_system_sound(mode, reconnect ? 18 : 19);
    PendingRequest marker{.kind = PENDING_PREVIOUS_CHOICE};
    if (!send_account_request(mode, protocol::requests::PreviousSessionChoice{.choice = reconnect ? std::uint8_t{1}
                                                                                                   : std::uint8_t{0}},
                              marker))
        return_to_login(mode, "Could not resolve the previous session.");
}

// Without an offer there is no cursor either, so the "Checking" message appears without the
// OK/Cancel dialog.
draw::DrawList draw_previous_session(FrontendMode& mode) {
    LoginDrawInput input{.kind = LoginDrawKind::PreviousSession};
    if (mode.previous_session) {
        input.lines = {"Reconnect to " + mode.previous_session->location + "?"};
        if (mode.previous_session->penalty) input.lines.emplace_back("Cancel applies the dungeon wipe penalty in town.");
        input.dialog_cursor = static_cast<std::uint8_t>(mode.dialog_cursor);
    } else {
        input.lines = {"Checking previous session..."};
    }
    return draw_login_layers(mode, input);
}

}  // namespace

// Gives the form's opacity for the login counter: 0 up to step 31, then a rise over 18 steps.
// Multiplying by 3641 and shifting by 16 stands in for dividing by 18. At counter 40, n is 9 and
// (9 * 128 * 3641) >> 16 gives 64; from counter 49 on the result stays at 127.
std::uint32_t login_fade_alpha(std::uint32_t counter) {
    const std::uint32_t n = std::min<std::uint32_t>(counter > 31 ? counter - 31 : 0, 18);
    // The formula gives 128 at 18 steps; the form takes 0..127.
    return std::min<std::uint32_t>((n * 128 * 3641) >> 16, 127);
}

void set_form_status(FrontendMode& mode, std::string_view text) { fieldui::set_status_text(mode.form, text); }

void wipe_form_password(FrontendMode& mode) { mode.form.password.clear(); }

// Drops the session and the account, character and world state together, so that nothing of the
// old login survives into the next. The username is not cleared here. The phase is replaced as
// well, so a caller holding a pointer into mode.phase must not use it after this call.
void return_to_login(FrontendMode& mode, std::string_view status) {
    mode.previous_session.reset();
    silence_frontend_sounds(mode.sound_requests);
    mode.pending = PendingRequest{};
    mode.rankings.reset();
    mode.coming_soon = false;
    mode.identity.reset();
    mode.session.reset();
    mode.authenticated = false;
    mode.creation_state = 0;
    mode.slots = {};
    mode.list_version = 0;
    mode.selected.reset();
    mode.character_selected = false;
    mode.admitted = false;
    mode.awaiting_root_town = false;
    leave_world(mode);
    mode.screen = FrontendScreen::Login;
    mode.phase = login_phase::Idle{};
    set_form_status(mode, status);
}

// Handles one step of input for the current phase and then draws from the phase as it stands
// afterwards, so a change made by a button shows in the same step.
draw::DrawList step_login_screen(FrontendMode& mode, const input::PadFrame& pad) {
    advance_login_backdrop(mode);
    const LoginPad keys = login_pad(mode, pad);
    const auto now = mode.services.now();
    if (auto* notice = std::get_if<login_phase::RecoveryNotice>(&mode.phase)) {
        // Counting comes before the confirm test, so on the 20th step the count is 20 and passes
        // the guard in submit_login_form. Stopping at 0xFFFF keeps it from wrapping to 0, which
        // would bring the guard back.
        if (notice->steps < 0xFFFF) ++notice->steps;
        if (keys.confirm) submit_login_form(mode);
    } else if (auto* ending = std::get_if<login_phase::EndingPrevious>(&mode.phase)) {
        if (now < ending->deadline) {
            if (ending->retry_at && now >= *ending->retry_at) {
                // Clearing the time first allows one retry for each time that is set; otherwise
                // the login would go out again on each step until the deadline.
                ending->retry_at.reset();
                protocol::requests::Login retry{.user_name = mode.form.username,
                                                .password = secret_bytes(ending->password)};
                if (!send_on_session(mode, std::move(retry))) return_to_login(mode, "Server unavailable.");
            }
        } else {
            return_to_login(mode, "Could not end the previous connection. Try again.");
        }
    } else if (auto* dialog = std::get_if<login_phase::AlreadyLoggedIn>(&mode.phase)) {
        if (dialog->steps < 0xFFFF) ++dialog->steps;
        if (keys.toggle) {
            dialog->cursor ^= 1;
            queue_system_sound(mode, 17);
        }
        // Cancel is tested before confirm, so it wins when both are pressed, and unlike confirm it
        // does not wait for the step guard.
        if (keys.cancel) {
            mode.phase = login_phase::Idle{};
            mode.session.reset();
            set_form_status(mode, "Previous connection kept.");
            queue_system_sound(mode, 19);
        } else if (keys.confirm) {
            submit_login_form(mode);
        }
    } else {
        // Phases 5 to 7 deal with a new password only, so the focus must not move to the username
        // there.
        if (keys.toggle && !phase_is(mode, {5, 6, 7}) && !mode.form.busy) mode.focus ^= 1;
        if (keys.confirm) {
            submit_login_form(mode);
        } else if (keys.cancel && !mode.form.busy) {
            mode.phase = login_phase::Idle{};
            mode.form.username.clear();
            set_form_status(mode, "");
            mode.session.reset();
        }
    }
    return draw_login_screen(mode);
}

draw::DrawList draw_login_screen(FrontendMode& mode) {
    LoginDrawInput input;
    if (const auto* notice = std::get_if<login_phase::RecoveryNotice>(&mode.phase)) {
        input.kind = LoginDrawKind::RecoveryNotice;
        input.lines = {notice->account_created ? "Account Created!" : "Password Changed",
                       "Please write down this recovery code", "in case you forget your password.",
                       notice->code.display()};
    } else if (const auto* dialog = std::get_if<login_phase::AlreadyLoggedIn>(&mode.phase)) {
        input.kind = LoginDrawKind::AlreadyLoggedIn;
        input.lines = {"Account already logged in.", "Terminate the existing connection?",
                       "Field sessions can reconnect afterward."};
        input.dialog_cursor = dialog->cursor;
    } else {
        input.kind = LoginDrawKind::Form;
        // In phase 6 both flags are set; in phases 5 and 7 only new_password is.
        input.new_password = phase_is(mode, {5, 6, 7});
        input.confirm_password = phase_is(mode, {6});
        input.alpha = login_fade_alpha(mode.login_counter);
    }
    return draw_login_layers(mode, input);
}

// Carries out confirm for whatever is showing: the recovery notice, the dialog or the form. Both
// the pad and submit_text come through here, which is why the step guards and the busy check sit
// here and not in the callers.
void submit_login_form(FrontendMode& mode) {
    if (auto* notice = std::get_if<login_phase::RecoveryNotice>(&mode.phase)) {
        if (notice->steps <= DIALOG_GUARD_STEPS) return;
        // The password is moved out first, because assigning Idle destroys the notice that holds
        // it. When one was kept, the login starts at once; when not, the player has to type it.
        std::optional<protocol::SecretString> kept = std::move(notice->password);
        mode.phase = login_phase::Idle{};
        mode.focus = 1;
        if (kept) {
            start_login(mode, mode.form.username, secret_bytes(*kept));
        } else if (!mode.form.busy) {
            set_form_status(mode, "Enter your password.");
        }
        return;
    }
    if (auto* dialog = std::get_if<login_phase::AlreadyLoggedIn>(&mode.phase)) {
        if (dialog->steps <= DIALOG_GUARD_STEPS) return;
        login_phase::AlreadyLoggedIn taken = std::move(*dialog);
        mode.phase = login_phase::Idle{};
        if (taken.cursor == 0) {
            queue_system_sound(mode, 18);
            // The request copies the password before it is moved into EndingPrevious, which needs
            // it for the later retry. From here step_login_screen allows 10 seconds before it
            // gives up.
            protocol::requests::ReplaceSession request{.user_name = mode.form.username,
                                                       .password = secret_bytes(taken.password)};
            mode.phase = login_phase::EndingPrevious{
                .password = std::move(taken.password), .deadline = mode.services.now() + 10s, .retry_at = {}};
            if (mode.form.busy) mode.form.status = "Ending previous connection...";
            mode.form.busy = true;
            if (!send_on_session(mode, std::move(request))) return_to_login(mode, "Server unavailable.");
        } else {
            mode.session.reset();
            set_form_status(mode, "Previous connection kept.");
            queue_system_sound(mode, 19);
        }
        return;
    }
    if (mode.form.busy) return;
    // With the focus on the username, confirm only moves on to the password. In the new-password
    // phases it submits wherever the focus is.
    if (phase_is(mode, {5, 6, 7}) || mode.focus == 1) {
        submit_typed_credentials(mode);
    } else {
        mode.focus = 1;
    }
}

// Steps the resume offer. Input is ignored while a request is pending. Otherwise cancel comes
// before confirm, and the offer is checked again only in a step with neither, once the wall clock
// reaches next_check_ms.
draw::DrawList step_previous_session_overlay(FrontendMode& mode, const input::PadFrame& pad) {
    advance_login_backdrop(mode);
    if (mode.pending.kind != PENDING_NONE) return draw_previous_session(mode);
    const LoginPad keys = login_pad(mode, pad);
    if (mode.previous_session && keys.toggle) {
        mode.dialog_cursor ^= 1;
        queue_system_sound(mode, 17);
    }
    if (mode.previous_session && keys.cancel) {
        choose_previous_session(mode, false);
    } else if (mode.previous_session && keys.confirm) {
        choose_previous_session(mode, mode.dialog_cursor == 0);
    } else if (mode.previous_session && mode.services.wall_ms() >= mode.previous_session->next_check_ms) {
        if (!send_account_request(mode, protocol::requests::PreviousSessionQuery{},
                                  PendingRequest{.kind = PENDING_PREVIOUS_CHECK}))
            return_to_login(mode, "Could not check the previous session.");
    }
    // A failed send above ends in return_to_login, which clears the offer and selects the Login
    // screen; this draws the form in that same step instead of the "Checking" message.
    if (mode.screen == FrontendScreen::Login && !mode.previous_session && mode.pending.kind == PENDING_NONE)
        return draw_login_screen(mode);
    return draw_previous_session(mode);
}

namespace {

// Returns null unless the name entry screen is both current and loaded. The pointer refers to an
// object held by mode.resources, so it must not be kept beyond that.
NameEntryScreen* typing_name(FrontendMode& mode) {
    if (mode.screen != FrontendScreen::CharacterNameEntryBoundary || !mode.resources.name_entry) return nullptr;
    return &*mode.resources.name_entry;
}

}  // namespace

// Tells whether typed text has somewhere to go, asking the world scene first, then the name entry,
// then the login form. Phases 2 and 3 are excluded because they use the form's username for
// requests of their own.
bool FrontendMode::text_input_active() {
    if (ClientMode* scene = world_scene_mode(*this)) return scene->text_input_active();
    if (NameEntryScreen* name = typing_name(*this)) return name->state == NameEntryState::Editing;
    return screen == FrontendScreen::Login && !identity && !form.busy && !phase_is(*this, {2, 3});
}

void FrontendMode::pointer_click(ScreenPoint point) {
    if (ClientMode* scene = world_scene_mode(*this)) {
        scene->pointer_click(point);
        return;
    }
    if (screen != FrontendScreen::Login || identity || form.busy || phase_is(*this, {2, 3, 8})) return;
    // Up to counter 31 login_fade_alpha gives 0, so a click would hit a form that is not visible
    // yet.
    if (login_counter <= 31) return;
    const std::uint8_t row = fieldui::login_row_at(point.x, point.y);
    if (row == 0 && !phase_is(*this, {5, 6, 7})) focus = 0;
    if (row == 1) focus = 1;
}

void FrontendMode::insert_text(std::string_view text) {
    if (ClientMode* scene = world_scene_mode(*this)) {
        scene->insert_text(text);
        return;
    }
    if (NameEntryScreen* name = typing_name(*this)) {
        insert_name_text(*name, text);
        return;
    }
    if (!text_input_active()) return;
    if (focus == 1) {
        fieldui::push_password_ascii(form.password, text);
    } else {
        // The sizes are unsigned: without the comparison, a username already longer than the limit
        // would make the subtraction wrap to a huge room.
        const std::size_t room =
            form.username.size() < USERNAME_TYPED_LIMIT ? USERNAME_TYPED_LIMIT - form.username.size() : 0;
        fieldui::push_printable_ascii(form.username, text, room);
    }
}

void FrontendMode::erase_text() {
    if (ClientMode* scene = world_scene_mode(*this)) {
        scene->erase_text();
        return;
    }
    if (NameEntryScreen* name = typing_name(*this)) {
        name_entry_backspace(*name);
        return;
    }
    if (!text_input_active()) return;
    if (focus == 1) {
        if (!form.password.empty()) form.password.pop_back();
    } else if (!form.username.empty()) {
        form.username.pop_back();  // the username holds ASCII only
    }
}

void FrontendMode::on_tab_key() {
    if (ClientMode* scene = world_scene_mode(*this)) {
        scene->on_tab_key();
        return;
    }
    if (screen == FrontendScreen::Login && !identity && !form.busy && phase_is(*this, {0})) focus ^= 1;
}

// Handles the submit key and returns whether it was taken. A waiting offer is answered first, with
// cursor 0 meaning reconnect, and a running check or choice refuses the key. On the login screen
// the result is true even when submit_login_form ignores the key because of a guard or a busy
// form.
bool FrontendMode::submit_text() {
    if (ClientMode* scene = world_scene_mode(*this)) return scene->submit_text();
    if (previous_session && pending.kind == PENDING_NONE) {
        choose_previous_session(*this, dialog_cursor == 0);
        return true;
    }
    if (pending.kind == PENDING_PREVIOUS_CHECK || pending.kind == PENDING_PREVIOUS_CHOICE) return false;
    if (NameEntryScreen* name = typing_name(*this)) return submit_name_entry(*name);
    if (screen != FrontendScreen::Login) return false;
    submit_login_form(*this);
    return true;
}

}  // namespace ostwend::client
