/*
 * Runs the front end one step at a time and passes the shell's pointer, wheel and text calls on to
 * the town or field on screen. A step takes in what the account session has received, then draws
 * one of three pictures: the disconnect notice, the previous-session overlay or the current
 * screen, with the full-screen fade appended last. The state lives in FrontendMode, which the free
 * functions here and the screens' own steps change directly, so a screen change made by one shows
 * up in the next. Sounds are not played here but queued in sound_requests for the shell to take. A
 * single account request may be outstanding, tracked by the pending marker.
 */
#include "client/frontend/frontend_mode.hpp"
#include "client/frontend/login_draw.hpp"

#include "desktop/scene_view.hpp"
#include "desktop/screen_fade.hpp"
#include "desktop/screen_frame.hpp"
#include "fieldui/chat/chat_layout.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/hud/hub.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <utility>

namespace ostwend::client {

namespace {

// Indexed by the numeric value of FrontendScreen, so the order here must follow the enumerators; a
// screen inserted in the middle needs its name at the same position.
constexpr std::string_view SCREEN_NAMES[] = {
    "Title",
    "Login",
    "Desktop",
    "WorldTopPage",
    "CharacterSelect",
    "CharacterClassSelection",
    "CharacterAppearanceBoundary",
    "CharacterPointAllocationBoundary",
    "CharacterNameEntryBoundary",
    "CharacterSelectedBoundary",
    "AreaServerSelect",
    "Town",
    "Field",
};

SoundRequest sound_of_kind(std::int32_t kind, std::uint32_t a = 0, std::int64_t b = 0) {
    SoundRequest request;
    request.kind = kind;
    request.a = a;
    request.b = b;
    return request;
}

// Screens in the same group share their music, so going from Login to WorldTopPage (both 2) does
// not restart it. Group 4 marks the world scenes, whose sound the front end leaves alone, and the
// character screens and AreaServerSelect fall to 3.
std::uint8_t music_group_of(FrontendScreen screen) {
    switch (screen) {
        case FrontendScreen::Title: return 0;
        case FrontendScreen::Desktop: return 1;
        case FrontendScreen::Login:
        case FrontendScreen::WorldTopPage: return 2;
        case FrontendScreen::Town:
        case FrontendScreen::Field: return 4;
        default: return 3;
    }
}

draw::DrawList empty_scene() { return draw::DrawList{}; }

// Changes models scaled by Centre and leaves those with another scale class as they are, so
// running it twice on a list does no harm. Callers apply it to the screens before Town and Field.
void mark_screen_models(draw::DrawList& list) {
    for (auto& cmd : list.cmds)
        if (auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&cmd))
            if ((*model)->state.scale_class == draw::ScaleClass::Centre)
                (*model)->state.scale_class = draw::ScaleClass::CentreWithScissor;
}

// There is no default case, which lets a compiler warn when a new screen is not handled here.
draw::DrawList step_current_screen(FrontendMode& mode, const input::PadFrame& pad) {
    switch (mode.screen) {
        case FrontendScreen::Title: return step_title_screen(mode, pad);
        case FrontendScreen::Login: return step_login_screen(mode, pad);
        case FrontendScreen::Desktop: return step_desktop_screen(mode, pad);
        case FrontendScreen::WorldTopPage: return step_top_page_screen(mode, pad);
        case FrontendScreen::CharacterSelect: return step_character_select(mode, pad);
        case FrontendScreen::CharacterClassSelection: return step_class_selection_boundary(mode, pad);
        case FrontendScreen::CharacterAppearanceBoundary: return step_appearance_boundary(mode, pad);
        case FrontendScreen::CharacterPointAllocationBoundary: return step_point_allocation_boundary(mode, pad);
        case FrontendScreen::CharacterNameEntryBoundary: return step_name_entry_boundary(mode, pad);
        case FrontendScreen::CharacterSelectedBoundary: return step_character_selected(mode, pad);
        case FrontendScreen::AreaServerSelect: return empty_scene();
        case FrontendScreen::Town: return step_town_screen(mode, pad);
        case FrontendScreen::Field: return step_field_screen(mode, pad);
    }
    // Reached when the screen holds a value outside the cases above; the step then draws nothing.
    return empty_scene();
}

}  // namespace

// The caller must have checked that disconnect_reason holds a value, since the picture below reads
// it without a test. Until confirm is pressed nothing in the mode is cleared, and the screen the
// player was on stays recorded behind the notice.
draw::DrawList show_disconnect_screen(FrontendMode& mode, const input::PadFrame& pad) {
    if ((pad.pressed & mode.confirm_mask) != 0) {
        silence_frontend_sounds(mode.sound_requests);
        mode.disconnect_reason.reset();
        // A marker left over from the lost session would make send_account_request refuse the next
        // login's requests.
        mode.pending = PendingRequest{};
        mode.selected.reset();
        mode.character_selected = false;
        // Both slots: a field kept here would still count in the pacing and the local saves.
        leave_world(mode);
        mode.identity.reset();
        mode.session.reset();
        mode.notice = TimedNotice{};
        mode.authenticated = false;
        mode.creation_state = 0;
        mode.screen = FrontendScreen::Login;
        mode.focus = 0;
        wipe_form_password(mode);
        mode.form.busy = false;
        set_form_status(mode, "Disconnected from the server");
        // The reason was reset above, so this path has to return its own picture before the code
        // below reads it.
        return draw_login_screen(mode);
    }
    draw::DrawList list = draw_login_layers(
        mode, LoginDrawInput{.kind = LoginDrawKind::Disconnected,
                             .lines = {*mode.disconnect_reason, "Press CONFIRM to return to Login."},
                             .top_page = mode.screen <= FrontendScreen::AreaServerSelect});
    // frontend_mode_step marks the models of ordinary screens only, so this picture has to do it
    // for itself.
    if (mode.screen <= FrontendScreen::AreaServerSelect) mark_screen_models(list);
    return list;
}

namespace {

// A fade runs between 0 and 0x80000000 in ten parts, while FADE_BLACK has both ends at 0x80000000
// and so stays constant. The counter is drawn before it moves: from 0 it is drawn as 0, 1 and so
// on up to 10, eleven steps, and the state changes after the draw at 10.
void draw_screen_fade(FrontendMode& mode, draw::DrawList& list) {
    ScreenFade& fade = mode.fade;
    if (fade.state == FADE_OFF) return;
    std::uint32_t from = 0x80000000u;
    std::uint32_t to = 0x80000000u;
    if (fade.state == FADE_TO_BLACK) from = 0;
    if (fade.state == FADE_FROM_BLACK) to = 0;
    desktop::Layers& layers = mode.fade_layers;
    layers.scene_view = desktop::default_scene_view();
    constexpr data::NativeFloat width{0x44000000u};   // 512
    constexpr data::NativeFloat height{0x43C00000u};  // 384
    desktop::push_screen_fade(layers, 254, data::NATIVE_ZERO, data::NATIVE_ZERO, width, height, from, to,
                              std::min<std::uint32_t>(fade.counter, 10), 10);
    desktop::finish_layers_into(layers, mode.fade_list);
    append_draw_list(list, std::move(mode.fade_list));
    if (fade.state == FADE_TO_BLACK || fade.state == FADE_FROM_BLACK) {
        if (fade.counter < 10) {
            ++fade.counter;
        } else {
            // The counter stays at 10 here, so whoever starts the next fade must set it back to 0;
            // otherwise that fade would last a single step.
            fade.state = fade.state == FADE_TO_BLACK ? FADE_BLACK : FADE_OFF;
        }
    }
}

/// A field answer for another location waits for the field's exit; true when it was held (or refused).
bool defer_transfer_response(FrontendMode& mode, protocol::AccountResponse& response) {
    const auto* state = std::get_if<protocol::responses::FieldState>(&response);
    if (!state) return false;
    // One answer can be held at a time. A second field state arriving meanwhile is dropped and the
    // character released, and true tells the caller not to apply it.
    if (mode.deferred.response) {
        release_after_scene_failure(mode, "Unexpected field response during scene transfer.");
        return true;
    }
    // Holding is for an answer to a report that moves the shown field elsewhere. With no report in
    // flight, a release pending, another screen or the same scene, the answer goes the ordinary
    // way.
    if (!mode.report_in_flight || mode.pending.kind == PENDING_CHARACTER_RELEASE ||
        mode.screen != FrontendScreen::Field || !mode.field || same_world_scene(mode.field->location(), state->location))
        return false;
    // This must come before the response is moved below, because state points into that response.
    mode.field->begin_transfer(state->location);
    mode.deferred = DeferredResponse{.response = std::make_unique<protocol::AccountResponse>(std::move(response)),
                                     .steps = 0};
    return true;
}

// Handles what has queued up in one step, until the session has nothing more to give. The loop
// tests mode.session each time round, so a handler that drops the session also ends the loop.
void drain_account_session(FrontendMode& mode) {
    while (mode.session) {
        SessionItem item = mode.session->try_recv();
        if (std::holds_alternative<SessionNothing>(item)) return;
        auto* event = std::get_if<protocol::AccountEvent>(&item);
        if (event && std::holds_alternative<protocol::account_event::Connected>(*event)) {
            // Progress only: the form keeps waiting.
            if (mode.screen == FrontendScreen::Login && mode.form.busy) mode.form.status = "Connecting...";
            continue;
        }
        if (event && std::holds_alternative<protocol::account_event::Response>(*event)) {
            protocol::AccountResponse response = std::move(std::get<protocol::account_event::Response>(*event).response);
            // When defer_transfer_response returns false it has not moved the response, so it is
            // still whole to be applied here.
            if (!defer_transfer_response(mode, response)) apply_account_response(mode, std::move(response));
            continue;
        }
        // A connection failure, an exchange failure or a session thread that is gone.
        if (mode.identity) {
            // With an identity the player is already past the login, so the loss becomes a reason
            // to be confirmed on the disconnect screen instead of a status line on the form.
            disconnect_with_reason(mode, "Connection to the server was lost.");
            return;
        }
        const auto phase = login_phase_number(mode.phase);
        // The failure is written on the form only if the form was busy or the login was in one of
        // these phases. Otherwise the session is dropped quietly and the form keeps the text it
        // had.
        if (mode.form.busy || phase == 2 || phase == 5 || phase == 6 || phase == 7) {
            mode.phase = login_phase::Idle{};
            wipe_form_password(mode);
            mode.form.busy = false;
            set_form_status(mode, "Server unavailable.");
        }
        mode.session.reset();
        return;
    }
}

}  // namespace

std::string_view frontend_screen_name(FrontendScreen screen) {
    const auto index = static_cast<std::size_t>(screen);
    return index < std::size(SCREEN_NAMES) ? SCREEN_NAMES[index] : std::string_view("unknown");
}

// The numbers 2 and 8 are written out by hand while the other phases print their position in the
// variant, so reordering the variant's alternatives means changing these texts too.
std::string describe_login_phase(const LoginPhase& phase) {
    return std::visit(
        [&]<class P>(const P& p) -> std::string {
            if constexpr (std::is_same_v<P, login_phase::AlreadyLoggedIn>) {
                return fmt::format("phase 2 (cursor {}, step {})", p.cursor, p.steps);
            } else if constexpr (std::is_same_v<P, login_phase::RecoveryNotice>) {
                return fmt::format("phase 8 (step {})", p.steps);
            } else {
                return fmt::format("phase {}", phase.index());
            }
        },
        phase);
}

// The setup is taken by value and its parts moved into the members. disc_image_path is not part of
// the setup and stays empty until it is assigned on the finished mode.
FrontendMode::FrontendMode(FrontendSetup setup)
    : connection(std::move(setup.connection)),
      services(std::move(setup.services)),
      resources(std::move(setup.resources)),
      confirm_mask(setup.confirm_mask),
      world(std::move(setup.world)),
      local_records(std::move(setup.local_records)),
      screen(setup.start_at_login ? FrontendScreen::Login : FrontendScreen::Title) {
    // Uses the member services, as the setup's own copy has been moved from by now. Starting at
    // the current time means the first online-count query has no interval to wait out.
    next_query_time = services.now();
}

FrontendMode::~FrontendMode() = default;

draw::DrawList FrontendMode::step(const input::PadFrame& pad) { return frontend_mode_step(*this, pad); }

// The clamped scales are kept in the settings; unlike a chat layout, they are not passed to the
// scene on screen.
void FrontendMode::apply_hud_scales(const fieldui::HudScales& scales) {
    settings.hud_scales = fieldui::clamp_hud_scales(scales);
}

// Returns the distance actually stored, which can differ from the one asked for, so the caller
// should go on with the returned value.
float FrontendMode::set_draw_distance(float distance) {
    settings.draw_distance = hold_draw_distance(distance);
    return settings.draw_distance;
}

float FrontendMode::set_shadow_distance(float distance) {
    settings.shadow_distance = hold_shadow_distance(distance);
    return settings.shadow_distance;
}

std::optional<std::string> FrontendMode::start_synthetic_crowd(std::uint64_t) {
    if (screen == FrontendScreen::Town) return std::string("the Lathrim town is not loaded");
    return std::string("the synthetic crowd is available only after entering a Lathrim town");
}

std::optional<std::string> FrontendMode::start_route_crowd(std::uint64_t) {
    if (screen == FrontendScreen::Town) return std::string("the Lathrim town is not loaded");
    return std::string("the Lathrim route crowd is available only after entering a Lathrim town");
}

namespace {

// A layout the scene's chat window took is the one the next scenes start from.
std::optional<fieldui::ChatLogLayout> keep_chat_layout(FrontendMode& mode,
                                                       std::optional<fieldui::ChatLogLayout> layout) {
    if (layout) {
        mode.settings.chat_log_layout = *layout;
        // The carried settings hold their own copy of the layout, which would otherwise still be
        // the old one.
        if (mode.carried_ui) mode.carried_ui->chat_log_layout = *layout;
    }
    return layout;
}

}  // namespace

// Clamps once, then gives the same clamped layout to the settings, the carried copy and the scene
// on screen, so the three cannot disagree.
void FrontendMode::apply_chat_layout(const fieldui::ChatLogLayout& layout) {
    settings.chat_log_layout = fieldui::clamp_chat_log_layout(layout);
    if (carried_ui) carried_ui->chat_log_layout = settings.chat_log_layout;
    if (ClientMode* scene = world_scene_mode(*this)) scene->apply_chat_layout(settings.chat_log_layout);
}

void FrontendMode::set_widescreen(bool on) {
    settings.widescreen = on;
    if (ClientMode* scene = world_scene_mode(*this)) scene->set_widescreen(on);
}

// Null also when the Town or Field screen is showing but its slot is empty or its scene has no
// mode, so callers must test the result. It goes by the screen, whereas held_scene goes by what is
// held.
ClientMode* world_scene_mode(FrontendMode& mode) {
    if (mode.screen == FrontendScreen::Town) return mode.town ? mode.town->mode() : nullptr;
    if (mode.screen == FrontendScreen::Field) return mode.field ? mode.field->mode() : nullptr;
    return nullptr;
}

// An empty result means either that no world scene is on screen or that the scene gave no new
// layout; the caller cannot tell them apart.
std::optional<fieldui::ChatLogLayout> FrontendMode::pointer_drag(std::optional<ScreenPoint> point, bool pressed) {
    ClientMode* scene = world_scene_mode(*this);
    return scene ? keep_chat_layout(*this, scene->pointer_drag(point, pressed)) : std::nullopt;
}

std::optional<fieldui::ChatLogLayout> FrontendMode::pointer_move(ScreenPoint point, bool pressed) {
    ClientMode* scene = world_scene_mode(*this);
    return scene ? keep_chat_layout(*this, scene->pointer_move(point, pressed)) : std::nullopt;
}

bool FrontendMode::set_pointer_position(std::optional<ScreenPoint> point) {
    ClientMode* scene = world_scene_mode(*this);
    return scene && scene->set_pointer_position(point);
}

void FrontendMode::mouse_wheel(float lines) {
    if (ClientMode* scene = world_scene_mode(*this)) scene->mouse_wheel(lines);
}

bool FrontendMode::begin_text_entry() {
    ClientMode* scene = world_scene_mode(*this);
    return scene && scene->begin_text_entry();
}

bool FrontendMode::cancel_text_entry() {
    ClientMode* scene = world_scene_mode(*this);
    return scene && scene->cancel_text_entry();
}

bool FrontendMode::on_up_key() {
    ClientMode* scene = world_scene_mode(*this);
    return scene && scene->on_up_key();
}

std::string FrontendMode::console_command(std::string_view line) {
    if (screen == FrontendScreen::Town && town && town->mode()) return town->mode()->console_command(line);
    return "no town console commands here";
}

// Asks the held scene instead of the one on screen, so a town or field still held behind another
// screen keeps setting the pace. Without a scene or its mode the answer is 1.
std::uint32_t FrontendMode::fields_per_step() {
    WorldScenePort* scene = held_scene(*this);
    return scene && scene->mode() ? scene->mode()->fields_per_step() : 1;
}

std::string FrontendMode::class_display_name(std::uint64_t class_index) const {
    if (!resources.selector || class_index >= resources.selector->class_names.size()) return "?";
    return resources.selector->class_names[class_index];
}

std::string FrontendMode::status_label() {
    // A held town with a mode answers first, whatever screen is showing; the texts below are for
    // when there is none.
    if (town && town->mode()) return town->mode()->status_label();
    switch (screen) {
        case FrontendScreen::Title: return fmt::format("Lathrim title - row {}", title_row);
        case FrontendScreen::Login: return "Lathrim Login";
        case FrontendScreen::WorldTopPage:
            return fmt::format("Lathrim top page - command {}",
                               resources.top_page ? resources.top_page->cursor : std::uint64_t{0});
        case FrontendScreen::CharacterSelect: return "Lathrim character selection";
        case FrontendScreen::CharacterClassSelection:
            return fmt::format("Lathrim class selection - {}",
                               class_display_name(resources.class_selection ? resources.class_selection->cursor : 0));
        case FrontendScreen::CharacterAppearanceBoundary:
            return fmt::format("Lathrim Character Edit - {}",
                               class_display_name(resources.appearance_edit ? resources.appearance_edit->class_index : 0));
        case FrontendScreen::CharacterPointAllocationBoundary:
            return fmt::format("Character Point Allocation - {} points",
                               resources.point_allocation ? resources.point_allocation->remaining : 0);
        case FrontendScreen::CharacterNameEntryBoundary:
            return fmt::format("Character Name Entry - {}",
                               resources.name_entry ? resources.name_entry->committed : std::string());
        case FrontendScreen::CharacterSelectedBoundary: return "Authenticated Character Selected boundary";
        default: return fmt::format("Lathrim front end - {}", frontend_screen_name(screen));
    }
}

draw::DrawList frontend_mode_step(FrontendMode& mode, const input::PadFrame& pad) {
    // Comes first so that news from the session shapes this very step: a disconnect reason set
    // here is already tested below.
    drain_account_session(mode);
    poll_online_count_query(mode);
    start_online_count_query(mode);

    draw::DrawList list;
    if (mode.disconnect_reason) {
        list = show_disconnect_screen(mode, pad);
    } else if (mode.previous_session || mode.pending.kind == PENDING_PREVIOUS_CHECK ||
               mode.pending.kind == PENDING_PREVIOUS_CHOICE) {
        // While the offer or one of its requests is open, the current screen is not stepped, the
        // music is not updated and local records are not saved.
        list = step_previous_session_overlay(mode, pad);
    } else {
        // Called before and after the screen's step because the session's answers and the step
        // itself can each change the screen. A call that finds the group unchanged queues nothing.
        update_frontend_music(mode);
        // During a fade, FADE_BLACK included, the screen still steps but sees no buttons, so a
        // press cannot set off a second move halfway through.
        const input::PadFrame screen_pad = mode.fade.state != FADE_OFF ? input::PadFrame{} : pad;
        list = step_current_screen(mode, screen_pad);
        save_local_records(mode);
        if (mode.screen <= FrontendScreen::AreaServerSelect) mark_screen_models(list);
        update_frontend_music(mode);
    }
    // Appended after the chosen picture, so the fade also covers, and keeps advancing over, the
    // disconnect notice and the overlay.
    draw_screen_fade(mode, list);
    return list;
}

bool send_account_request(FrontendMode& mode, protocol::AccountRequest request, PendingRequest marker) {
    if (mode.pending.kind != PENDING_NONE || !mode.session) return false;
    auto sent = mode.session->send(std::move(request));
    if (!sent) return false;  // the request given back wipes its password as it goes
    // Recorded only once the send has succeeded; after a failed send pending stays empty and
    // another request can still be made.
    mode.pending = marker;
    return true;
}

void silence_frontend_sounds(std::vector<SoundRequest>& queue) {
    queue.push_back(sound_of_kind(18));
    queue.push_back(sound_of_kind(12, 0));
    for (std::uint32_t slot = 0; slot < 3; ++slot) queue.push_back(sound_of_kind(16, slot));
}

void update_frontend_music(FrontendMode& mode) {
    const std::uint8_t group = music_group_of(mode.screen);
    if (group == mode.music_group) return;
    // Recorded before the return for group 4, so that leaving a town for the character selection
    // counts as a change from 4 to 3 and starts the music again. The initial 255 matches no group,
    // which makes the first call queue its sounds.
    mode.music_group = group;
    if (group == 4) return;
    auto& queue = mode.sound_requests;
    // The stops have to be queued ahead of the starts below, or they would silence the new music.
    silence_frontend_sounds(queue);
    switch (group) {
        case 0:
            queue.push_back(sound_of_kind(9, 2));
            queue.push_back(sound_of_kind(13, 0));
            break;
        case 1: queue.push_back(sound_of_kind(5, 50)); break;
        case 2:
            queue.push_back(sound_of_kind(9, 0));
            queue.push_back(sound_of_kind(11));
            queue.push_back(sound_of_kind(10, 0, 1));
            break;
        default: queue.push_back(sound_of_kind(5, 36)); break;
    }
}

void queue_system_sound(FrontendMode& mode, std::uint32_t effect) {
    mode.sound_requests.push_back(sound_of_kind(2, effect));
}

// The two must be different lists, since a grows while b is being read. With 5 commands and 2
// model callbacks in a, b's primitive callback at 0 moves to 5, its flagged entry 3 to 8 and a
// model's callback 1 to 3. Rebuild jobs and textures are appended unchanged.
void append_draw_list(draw::DrawList& a, draw::DrawList&& b) {
    // Both counts are taken before anything is appended; read later, they would include b's own
    // entries and shift the indices too far.
    const std::uint64_t command_shift = a.cmds.size();
    const std::uint64_t model_shift = a.model_callbacks.size();
    for (auto& cmd : b.cmds) {
        // Model callbacks are numbered in their own list, hence the separate shift. It is applied
        // before the command is moved, while model still points into it.
        if (auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&cmd); model && (*model)->callback)
            *(*model)->callback += model_shift;
        a.cmds.push_back(std::move(cmd));
    }
    for (auto& callback : b.prim_callbacks) {
        callback.index += command_shift;
        a.prim_callbacks.push_back(std::move(callback));
    }
    for (const std::uint64_t flagged : b.flagged) a.flagged.push_back(flagged + command_shift);
    for (auto& callback : b.model_callbacks) a.model_callbacks.push_back(std::move(callback));
    for (auto& job : b.rebuild_jobs) a.rebuild_jobs.push_back(std::move(job));
    for (auto& texture : b.textures) a.textures.push_back(std::move(texture));
    // Emptied explicitly because moving the elements out leaves b with its old sizes, and
    // fade_list, passed here as b, is used again on the next step.
    b.cmds.clear();
    b.prim_callbacks.clear();
    b.flagged.clear();
    b.model_callbacks.clear();
    b.rebuild_jobs.clear();
    b.textures.clear();
}

}  // namespace ostwend::client
