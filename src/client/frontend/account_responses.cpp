/*
 * Moves the frontend on when the account server answers. apply_account_response picks a handler by
 * the response's type, and the handlers kept here check the login phase, the pending request, the
 * identity or the screen before changing the shared mode; an answer that does not fit ends in a
 * status line or a return to login. A successful login runs from the authentication answer to the
 * previous-session check, then either to the world's top page or to an offer whose answer can
 * resume a retained field.
 */
#include "client/frontend/frontend_mode.hpp"

#include "platform/logging.hpp"

#include <chrono>
#include <utility>

namespace ostwend::client {

namespace {

using namespace std::chrono_literals;
namespace responses = protocol::responses;

// Shared by the two answers that postpone a login retry: the session replacement and a repeated
// already-logged-in error.
constexpr auto RETRY_AFTER_REPLACEMENT = 250ms;

const platform::Logger& responses_log() {
    static const platform::Logger log("ostwend_client::frontend");
    return log;
}

// Reached when no retained session was found, or when the retained field answer held no field. The
// identity is already set by then, since both callers check it first.
void enter_world_top_page(FrontendMode& mode) {
    mode.previous_session.reset();
    mode.message_shown.clear();
    mode.authenticated = true;
    mode.creation_state = 2;
    mode.desktop_service = true;
    mode.character_list_step = 2;
    mode.screen = FrontendScreen::WorldTopPage;
    if (mode.resources.top_page) toppage::reenter_top_page(*mode.resources.top_page);
}

// How much is given up depends on how far the login got: with an identity the session is
// abandoned, without one only the attempt is, and replacing the phase destroys any password held
// in it.
void unexpected_secure_response(FrontendMode& mode) {
    if (mode.identity) {
        return_to_login(mode, "Unexpected secure response");
        return;
    }
    // The login's password copy goes with the form's: the next attempt starts from the form again.
    mode.phase = login_phase::Idle{};
    set_form_status(mode, "Authentication failed");
}

void apply_authenticated(FrontendMode& mode, const responses::Authenticated& response) {
    if (mode.identity || mode.screen != FrontendScreen::Login || !mode.form.busy) {
        return_to_login(mode, "Unexpected authentication response");
        return;
    }
    fieldui::mark_connected(mode.form);
    mode.phase = login_phase::Idle{};
    // The identity goes in before the query is sent, because apply_previous_session rejects the
    // reply without it; the marker likewise has to be the kind that handler looks for.
    mode.identity = SessionIdentity{.values = response.session};
    if (!send_account_request(mode, protocol::requests::PreviousSessionQuery{},
                              PendingRequest{.kind = PENDING_PREVIOUS_CHECK}))
        return_to_login(mode, "Could not check the previous session.");
}

void apply_new_password_required(FrontendMode& mode) {
    // Idle is accepted beside LoggingIn as long as the form is busy and no identity exists.
    // Another phase, such as Creating, only gets the error status and keeps its state.
    const bool waiting_phase = std::holds_alternative<login_phase::Idle>(mode.phase) ||
                               std::holds_alternative<login_phase::LoggingIn>(mode.phase);
    if (mode.identity || !mode.form.busy || !waiting_phase) {
        set_form_status(mode, "Unexpected server response.");
        return;
    }
    mode.phase = login_phase::NewPassword{};
    set_form_status(mode, "Enter your new password.");
}

// The phase assignment destroys the phase that was running, so a password held there has to be
// moved out before the call, as apply_account_created does. A changed password passes none.
void show_recovery_code(FrontendMode& mode, const protocol::RecoveryCode& code,
                        std::optional<protocol::SecretString> password, bool created) {
    set_form_status(mode, "");
    mode.message_shown.clear();
    mode.phase = login_phase::RecoveryNotice{
        .code = code, .password = std::move(password), .account_created = created, .steps = 0};
    queue_system_sound(mode, 18);
}

void apply_account_created(FrontendMode& mode, const responses::AccountCreated& response) {
    auto* creating = std::get_if<login_phase::Creating>(&mode.phase);
    if (!creating) {
        set_form_status(mode, "Unexpected server response.");
        return;
    }
    // A trailing _C is cut from the name before it goes back into the form: mira_C has six
    // characters and is resized to four, leaving mira. The form's string is cleared because a
    // moved-from string has unspecified content.
    std::string handle = std::move(mode.form.username);
    if (handle.ends_with("_C")) handle.resize(handle.size() - 2);
    mode.form.username.clear();
    fieldui::push_printable_ascii(mode.form.username, handle, handle.size());
    protocol::SecretString kept = std::move(creating->password);
    show_recovery_code(mode, response.code, std::move(kept), true);
}

void apply_password_changed(FrontendMode& mode, const responses::PasswordChanged& response) {
    if (!std::holds_alternative<login_phase::UpdatingPassword>(mode.phase)) {
        set_form_status(mode, "Unexpected server response.");
        return;
    }
    show_recovery_code(mode, response.code, std::nullopt, false);
}

void apply_session_replaced(FrontendMode& mode) {
    auto* ending = std::get_if<login_phase::EndingPrevious>(&mode.phase);
    if (!ending) {
        return_to_login(mode, "Unexpected session replacement response.");
        return;
    }
    // Only the time is recorded here: an answer at 1000 ms on the mode's clock sets the retry for
    // 1250 ms.
    ending->retry_at = mode.services.now() + RETRY_AFTER_REPLACEMENT;
}

void apply_previous_session(FrontendMode& mode, const responses::PreviousSession& response) {
    if (mode.pending.kind != PENDING_PREVIOUS_CHECK || !mode.identity) {
        return_to_login(mode, "Unexpected reconnect response.");
        return;
    }
    mode.pending = PendingRequest{};
    if (!response.retained) {
        enter_world_top_page(mode);
        return;
    }
    // The wait is widened to 64 bits before it is multiplied and counts from the wall clock, not
    // from the clock used for login retries: 30 seconds at wall time 5000 gives 35000.
    mode.previous_session = PreviousSessionOffer{
        .location = response.retained->area_name,
        .penalty = response.retained->wipe_penalty,
        .next_check_ms = mode.services.wall_ms() + std::uint64_t{response.retained->reconnect_seconds} * 1000};
    mode.message_shown.clear();
    mode.dialog_cursor = 0;
}

void apply_retained_field(FrontendMode& mode, const responses::RetainedField& response) {
    if (mode.pending.kind != PENDING_PREVIOUS_CHOICE || !mode.identity) {
        return_to_login(mode, "Unexpected reconnect response.");
        return;
    }
    mode.pending = PendingRequest{};
    mode.previous_session.reset();
    if (!response.field) {
        enter_world_top_page(mode);
        return;
    }
    const responses::RetainedFieldEntry& retained = *response.field;
    const CarriedUiSettings settings = mode.carried_ui.value_or(
        CarriedUiSettings{.hud_scales = mode.settings.hud_scales, .chat_log_layout = mode.settings.chat_log_layout});
    // A missing resume function becomes the same kind of error as a failed build, so one branch
    // logs and reports both. The mode's field and selection stay untouched until the build has
    // succeeded and the screen has been checked.
    auto built = mode.world.resume_field
                     ? mode.world.resume_field(FieldResume{.retained = retained, .settings = settings})
                     : std::expected<std::unique_ptr<WorldField>, std::string>(
                           std::unexpected(std::string("the world scenes are not built")));
    if (!built) {
        responses_log().error("retained field could not load: {}", built.error());
        return_to_login(mode, "Could not load the retained area.");
        return;
    }
    if (mode.screen != FrontendScreen::Login) {
        return_to_login(mode, "Invalid reconnect transition.");
        return;
    }
    // The lease comes only with a retained character in the reply. Otherwise the identity is taken
    // from the record, and the lease and area are 0.
    const auto* kept = std::get_if<protocol::identity::RetainedCharacter>(&retained.reply.body);
    const protocol::Identity identity = kept ? kept->character.identity : retained.record.identity;
    mode.authenticated = true;
    mode.character_selected = true;
    mode.selected_identity = identity;
    mode.creation_state = 5;
    mode.admitted = false;
    mode.screen = FrontendScreen::Field;
    mode.selected = SelectedCharacter{.identity = identity,
                                      .lease = kept ? kept->value : 0,
                                      .data = kept ? kept->data : std::array<std::uint8_t, 32>{},
                                      .area = kept ? kept->slot : std::uint16_t{0}};
    mode.character_record = retained.holdings;
    // The options are applied while the local result still owns the field; after the move below
    // its pointer is null.
    apply_scene_options(mode, **built);
    mode.field = std::move(*built);
    mode.town.reset();
    mode.deferred = DeferredResponse{};
    mode.report_in_flight = false;
    mode.next_report_time = mode.services.now();
    mode.report_words = {};
    mode.field_report_word = 0;
}

// The pending request decides first: a rankings error stays with the rankings unless its code is
// 8, which returns to login. Next come login errors, recognised by the login screen, a missing
// identity and a busy form. Whatever fits neither returns to login as rejected.
void apply_error(FrontendMode& mode, const protocol::AccountError& error) {
    const auto code = static_cast<std::uint8_t>(error.kind);
    if (mode.pending.kind == PENDING_RANKINGS_PAGE || mode.pending.kind == PENDING_RANKED_PLAYER) {
        mode.pending = PendingRequest{};
        if (code == 8) {
            return_to_login(mode, "Session rejected");
        } else {
            fail_rankings_request(mode);
        }
        return;
    }
    if (mode.screen == FrontendScreen::Login && !mode.identity && mode.form.busy) {
        if (error.kind == protocol::AccountErrorKind::AlreadyLoggedIn) {
            if (auto* ending = std::get_if<login_phase::EndingPrevious>(&mode.phase)) {
                ending->retry_at = mode.services.now() + RETRY_AFTER_REPLACEMENT;
                return;
            }
            if (auto* logging_in = std::get_if<login_phase::LoggingIn>(&mode.phase)) {
                // logging_in points into the phase that the next assignment replaces, so the
                // password is moved out first; the prompt then owns it.
                protocol::SecretString password = std::move(logging_in->password);
                mode.phase = login_phase::AlreadyLoggedIn{.password = std::move(password), .cursor = 0, .steps = 0};
                mode.form.status.clear();
                mode.message_shown.clear();
                mode.dialog_cursor = 0;
                return;
            }
        }
        mode.phase = login_phase::Idle{};
        set_form_status(mode, protocol::account_error_text(error.kind));
        return;
    }
    return_to_login(mode, "Session rejected");
}

}  // namespace

void apply_account_response(FrontendMode& mode, protocol::AccountResponse response) {
    // Tested first so that the description is not built when debug logging is off.
    if (responses_log().enabled(platform::LogLevel::Debug))
        responses_log().debug("account response {}", protocol::describe_account_response(response));
    // The response is taken by value and stays non-const, so R is deduced as the plain
    // alternative. With a const response R would be const-qualified, no is_same_v test would match
    // and everything would fall to the last branch. A new response type also lands there until it
    // gets a branch of its own.
    std::visit(
        [&]<class R>(R& r) {
            if constexpr (std::is_same_v<R, responses::Authenticated>) {
                apply_authenticated(mode, r);
            } else if constexpr (std::is_same_v<R, responses::NewPasswordRequired>) {
                apply_new_password_required(mode);
            } else if constexpr (std::is_same_v<R, responses::AccountCreated>) {
                apply_account_created(mode, r);
            } else if constexpr (std::is_same_v<R, responses::PasswordChanged>) {
                apply_password_changed(mode, r);
            } else if constexpr (std::is_same_v<R, responses::SessionReplaced>) {
                apply_session_replaced(mode);
            } else if constexpr (std::is_same_v<R, responses::PreviousSession>) {
                apply_previous_session(mode, r);
            } else if constexpr (std::is_same_v<R, responses::RetainedField>) {
                apply_retained_field(mode, r);
            } else if constexpr (std::is_same_v<R, responses::RankingPage>) {
                if (!apply_rankings_page(mode, r)) return_to_login(mode, "Unexpected ranking response");
            } else if constexpr (std::is_same_v<R, responses::RankedPlayer>) {
                if (!apply_ranked_player(mode, r)) return_to_login(mode, "Unexpected ranked player response");
            } else if constexpr (std::is_same_v<R, responses::SessionEnded>) {
                disconnect_with_reason(mode, "The server ended this session.");
            } else if constexpr (std::is_same_v<R, responses::Error>) {
                apply_error(mode, r.error);
            } else if constexpr (std::is_same_v<R, responses::IdentityReply>) {
                apply_character_service_reply(mode, r.reply);
            } else if constexpr (std::is_same_v<R, responses::AreaServerTicket>) {
                apply_area_server_ticket(mode, r);
            } else if constexpr (std::is_same_v<R, responses::RootTownAdmission>) {
                apply_root_town_admission(mode, r);
            } else if constexpr (std::is_same_v<R, responses::GeneratedFieldAdmission>) {
                apply_generated_field_admission(mode, r);
            } else if constexpr (std::is_same_v<R, responses::TownState>) {
                apply_town_state(mode, r);
            } else if constexpr (std::is_same_v<R, responses::FieldState>) {
                apply_field_state(mode, r);
            } else {
                unexpected_secure_response(mode);  // 131, 135, 147
            }
        },
        response);
}

}  // namespace ostwend::client
