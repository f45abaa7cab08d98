#pragma once

// The mode of a normal launch: the title, the login form with its account session, the top page and the screens
// after it. The shell calls its ClientMode operations; every step drains the session, runs the current screen,
// keeps the front end's music right and draws the full-screen fade.

#include "client/frontend/file_selection.hpp"
#include "client/frontend/frontend_state.hpp"
#include "client/frontend/selector_assets.hpp"
#include "client/frontend/session_port.hpp"
#include "client/shell/client_mode.hpp"
#include "protocol/identity/message.hpp"
#include "desktop/desktop_screen.hpp"
#include "desktop/font_text.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/account/login_screen.hpp"
#include "fieldui/account/rankings_screen.hpp"
#include "fieldui/account/slot_menu.hpp"
#include "input/pad_types.hpp"
#include "toppage/title_scene.hpp"
#include "toppage/top_page.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::client {

inline constexpr std::uint32_t CIRCLE_CONFIRM_MASK = 0x0020;
inline constexpr std::uint32_t PAD_START = 0x0800;
inline constexpr std::uint32_t PAD_UP = 0x1000;
inline constexpr std::uint32_t PAD_DOWN = 0x4000;

/// The other face button of the confirm mask.
constexpr std::uint32_t frontend_cancel_mask(std::uint32_t confirm_mask) { return (confirm_mask & 0x0020) + 0x0020; }

inline constexpr std::uint32_t LOGIN_COUNTER_HOLD = 49;
inline constexpr std::size_t PASSWORD_MAX_BYTES = 256;
inline constexpr std::size_t USERNAME_MAX_BYTES = 64;

/// The screens' loaded scenes; a screen whose scene is absent draws nothing.
struct FrontendResources {
    std::shared_ptr<const data::Archive> archive;  // the disc's DATA.BIN, for what is built on demand
    std::optional<desktop::FontBundle> fonts;       // the front end's own font set
    std::optional<SelectorScene> selector;          // the file selection's assets
    std::optional<toppage::TitleScene> title;
    std::optional<desktop::DesktopScreen> desktop;
    std::optional<toppage::TopPage> top_page;
    std::optional<fieldui::AccountSkins> account_skins;
    std::optional<fieldui::MessagePanel> message_panel;
};

/// The settings the shell hands over, kept for the scenes made later.
struct FrontendSettingCopies {
    std::uint32_t visibility_options = 0x04040000;  // bytes 0, 0, 4, 4 from the lowest
    float draw_distance = 24000.0f;
    float shadow_distance = 2000.0f;
    bool distant_lod = true;
    fieldui::HudScales hud_scales;
    fieldui::ChatLogLayout chat_log_layout;
    NotificationOptions notification_options{};
    bool widescreen = false;
    bool swap_confirm_cancel = false;
    bool hold_to_attack = false;
    bool disable_autorun = false;
    bool shortcut_hud = false;
};

struct FrontendSetup {
    AccountConnection connection;
    FrontendServices services;
    FrontendResources resources;
    std::uint32_t confirm_mask = CIRCLE_CONFIRM_MASK;
    bool start_at_login = true;
};

class FrontendMode final : public ClientMode {
public:
    explicit FrontendMode(FrontendSetup setup);
    ~FrontendMode() override;

    draw::DrawList step(const input::PadFrame& pad) override;
    void set_frame_input(const input::PadFrame& pad) override { frame_input = pad; }
    bool take_quit_request() override { return std::exchange(quit_request, false); }
    std::vector<SoundRequest> take_sound_requests() override { return std::exchange(sound_requests, {}); }
    std::uint32_t fields_per_step() override { return 1; }  // no world scene is ever held yet
    std::string status_label() override;
    void set_visibility_options(std::uint32_t options) override { settings.visibility_options = options; }
    void set_widescreen(bool on) override { settings.widescreen = on; }
    void apply_hud_scales(const fieldui::HudScales& scales) override;
    float set_draw_distance(float distance) override;
    float set_shadow_distance(float distance) override;
    void set_distant_lod(bool on) override { settings.distant_lod = on; }
    std::optional<std::string> start_synthetic_crowd(std::uint64_t) override;
    std::optional<std::string> start_route_crowd(std::uint64_t) override;
    void set_notification_options(const NotificationOptions& options) override {
        settings.notification_options = options;
    }
    void set_swap_confirm_cancel(bool on) override { settings.swap_confirm_cancel = on; }
    void set_hold_to_attack(bool on) override { settings.hold_to_attack = on; }
    void set_disable_autorun(bool on) override { settings.disable_autorun = on; }
    void set_shortcut_hud_enabled(bool on) override { settings.shortcut_hud = on; }
    void apply_chat_layout(const fieldui::ChatLogLayout& layout) override;
    bool text_input_active() override;
    void pointer_click(ScreenPoint point) override;
    void insert_text(std::string_view text) override;
    void erase_text() override;
    void on_tab_key() override;
    bool submit_text() override;
    std::string console_command(std::string_view line) override;

    // The state, open to the front end's own parts.
    AccountConnection connection;
    FrontendServices services;
    FrontendResources resources;
    FrontendSettingCopies settings;
    std::uint32_t confirm_mask = CIRCLE_CONFIRM_MASK;
    std::filesystem::path disc_image_path;  // handed to every scene loaded later
    std::optional<std::filesystem::path> notification_store;
    std::optional<std::filesystem::path> preference_store;

    FrontendScreen screen = FrontendScreen::Login;
    std::unique_ptr<AccountSessionPort> session;
    std::unique_ptr<OnlineCountPort> online_query;
    MonotonicTime next_query_time{};
    std::optional<SessionIdentity> identity;
    PendingRequest pending;
    LoginPhase phase;
    fieldui::LoginForm form;
    std::uint8_t focus = 0;  // 0 username, 1 password
    std::uint32_t login_counter = 0;  // held at LOGIN_COUNTER_HOLD
    std::uint64_t dialog_cursor = 0;
    std::vector<std::string> message_shown;  // the lines the message window was opened with; none: closed
    std::optional<PreviousSessionOffer> previous_session;
    std::optional<std::string> disconnect_reason;
    TimedNotice notice;
    std::optional<fieldui::RankingsScreen> rankings;  // open over the top page
    bool coming_soon = false;
    ScreenFade fade;
    bool authenticated = false;
    std::uint8_t creation_state = 0;
    std::uint8_t character_list_step = 0;
    std::array<std::optional<SlotCharacter>, 3> slots;  // the account's characters, from its last list
    std::uint64_t list_version = 0;                     // an older list is refused
    fieldui::SlotMenu selector;                         // the file selection's cursor and questions
    bool desktop_service = false;
    std::uint8_t music_group = 255;  // none recorded yet
    std::uint64_t title_row = 0;
    input::PadFrame frame_input;
    std::vector<SoundRequest> sound_requests;
    bool quit_request = false;

    // Kept from step to step so that a step allocates nothing once warm.
    desktop::Layers fade_layers;
    draw::DrawList fade_list;
};

/// The step of the mode with the step's pad flags.
draw::DrawList frontend_mode_step(FrontendMode& mode, const input::PadFrame& pad);

/// Sends the request and records what it waits for, when nothing is pending and a session runs; otherwise drops
/// it (its password wiped with it). True when sent.
bool send_account_request(FrontendMode& mode, protocol::AccountRequest request, PendingRequest marker);

/// One account response of the session applied to the mode.
void apply_account_response(FrontendMode& mode, protocol::AccountResponse response);

/// The front end's music for its screen; queues the changes only when the group changes.
void update_frontend_music(FrontendMode& mode);
/// Stops the front end's streams and sequences.
void silence_frontend_sounds(std::vector<SoundRequest>& queue);
/// A system sound effect (17 cursor, 18 accept, 19 back).
void queue_system_sound(FrontendMode& mode, std::uint32_t effect);

/// B appended to A: B's callbacks and flagged entries move by A's command count.
void append_draw_list(draw::DrawList& a, draw::DrawList&& b);

/// A notice shown for TIMED_NOTICE_STEPS steps, replacing any other.
void post_timed_notice(FrontendMode& mode, std::string_view text);
/// Appends the notice, if any, to the screen's list and counts it down.
void show_timed_notice(FrontendMode& mode, draw::DrawList& list);
/// The title's chosen actions applied in order (the list left empty).
void apply_title_actions(FrontendMode& mode);
/// The screens of the game's desktop between the title and the character screens.
draw::DrawList step_title_screen(FrontendMode& mode, const input::PadFrame& pad);
draw::DrawList step_desktop_screen(FrontendMode& mode, const input::PadFrame& pad);
draw::DrawList step_top_page_screen(FrontendMode& mode, const input::PadFrame& pad);
/// The open rankings over the top page; they must be open.
draw::DrawList step_rankings_screen(FrontendMode& mode, const input::PadFrame& pad);
/// The rankings' answers (a page, a player's card, an error); false when nothing waited for them.
bool apply_rankings_page(FrontendMode& mode, const protocol::responses::RankingPage& page);
bool apply_ranked_player(FrontendMode& mode, const protocol::responses::RankedPlayer& player);
void fail_rankings_request(FrontendMode& mode);

/// A character list taken on the top page (authenticated) or on the file selection when it is not older than the
/// one shown: the slots replaced, the screen the file selection (a fresh selection when it is entered). False,
/// changing nothing, otherwise.
bool apply_character_list(FrontendMode& mode, const protocol::identity::CharacterList& list);
/// The answer to the pending list request: applied, or the stale-list notice; an answer of another form or
/// without the request's nonce returns to the login.
void apply_character_list_reply(FrontendMode& mode, const protocol::IdentityReply& reply);
/// The file selection's step: the cursor slot's preview, the input while no request is pending, the deletion
/// countdown and the screen's picture. A preview that cannot be built returns to the login.
draw::DrawList step_character_select(FrontendMode& mode, const input::PadFrame& pad);

/// The reset to the login state with a status text (the screen is left to the caller).
void return_to_login(FrontendMode& mode, std::string_view status);
/// The login screen's step and drawing.
draw::DrawList step_login_screen(FrontendMode& mode, const input::PadFrame& pad);
draw::DrawList draw_login_screen(FrontendMode& mode);
void submit_login_form(FrontendMode& mode);
/// The offer of a retained previous session, drawn over the top page.
draw::DrawList step_previous_session_overlay(FrontendMode& mode, const input::PadFrame& pad);
/// The login form's alpha for the login step counter: 0 up to step 31, 127 from step 49.
std::uint32_t login_fade_alpha(std::uint32_t counter);

/// Starts the account session with its first request (a login or an account creation); true when it runs.
bool start_account_session(FrontendMode& mode, protocol::AccountRequest first);
/// Starts the players-online query when the login screen may show it.
void start_online_count_query(FrontendMode& mode);
void poll_online_count_query(FrontendMode& mode);

/// The ending of a session the player had entered: the reason is shown until the player returns to the login.
void disconnect_with_reason(FrontendMode& mode, std::string_view reason);
/// The form's status text, cut to 160 columns.
void set_form_status(FrontendMode& mode, std::string_view text);
/// The form's password overwritten and emptied.
void wipe_form_password(FrontendMode& mode);

}  // namespace ostwend::client
