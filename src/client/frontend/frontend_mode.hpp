#pragma once

// The mode of a normal launch: the title, the login form with its account session, the top page and the screens
// after it. The shell calls its ClientMode operations; every step drains the session, runs the current screen,
// keeps the front end's music right and draws the full-screen fade.

#include "client/creation/appearance_edit.hpp"
#include "client/creation/class_selection.hpp"
#include "client/creation/name_entry.hpp"
#include "client/creation/point_allocation.hpp"
#include "client/frontend/file_selection.hpp"
#include "client/frontend/frontend_state.hpp"
#include "client/frontend/selector_assets.hpp"
#include "client/frontend/session_port.hpp"
#include "client/frontend/world_ports.hpp"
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
#include <expected>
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
    // The four creation screens.
    std::optional<ClassSelectionScreen> class_selection;
    std::optional<AppearanceEditScreen> appearance_edit;
    std::optional<PointAllocationScreen> point_allocation;
    std::optional<NameEntryScreen> name_entry;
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
    WorldLoaders world = no_world_loaders();
    std::unique_ptr<LocalRecords> local_records;  // none: nothing is read or kept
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
    std::uint32_t fields_per_step() override;
    std::string status_label() override;
    void set_visibility_options(std::uint32_t options) override { settings.visibility_options = options; }
    void set_widescreen(bool on) override;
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
    // The pointer, wheel and text keys go to the town or field shown, else to the login and name screens.
    std::optional<fieldui::ChatLogLayout> pointer_drag(std::optional<ScreenPoint> point, bool pressed) override;
    std::optional<fieldui::ChatLogLayout> pointer_move(ScreenPoint point, bool pressed) override;
    bool set_pointer_position(std::optional<ScreenPoint> point) override;
    void mouse_wheel(float lines) override;
    bool begin_text_entry() override;
    bool cancel_text_entry() override;
    bool on_up_key() override;
    bool text_input_active() override;
    void pointer_click(ScreenPoint point) override;
    void insert_text(std::string_view text) override;
    void set_composition(std::string_view text) override;
    void erase_text() override;
    void on_tab_key() override;
    bool submit_text() override;
    std::string console_command(std::string_view line) override;
    /// The release's display name of the class; "?" outside them.
    std::string class_display_name(std::uint64_t class_index) const;

    // The state, open to the front end's own parts.
    AccountConnection connection;
    FrontendServices services;
    FrontendResources resources;
    FrontendSettingCopies settings;
    std::uint32_t confirm_mask = CIRCLE_CONFIRM_MASK;
    std::filesystem::path disc_image_path;  // handed to every scene loaded later
    WorldLoaders world;
    std::unique_ptr<LocalRecords> local_records;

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
    std::uint8_t creation_slot = 0;  // the empty slot a new character is made for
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

    // The character in play and its world.
    std::optional<SelectedCharacter> selected;
    bool character_selected = false;  // the selected flag, with the identity below
    protocol::Identity selected_identity{};
    bool admitted = false;  // by an area server, with its area number
    std::uint16_t admitted_area = 0;
    bool awaiting_root_town = false;
    std::optional<protocol::Holdings> character_record;  // the authoritative loadout
    std::unique_ptr<WorldTown> town;
    std::unique_ptr<WorldField> field;
    std::optional<CarriedUiSettings> carried_ui;
    bool report_in_flight = false;
    MonotonicTime next_report_time{};
    std::uint32_t town_sequence = 0;
    std::uint32_t field_sequence = 0;
    std::array<std::uint32_t, 2> report_words{};  // carried in town and field reports
    std::uint64_t field_report_word = 0;
    DeferredResponse deferred;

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
/// The stored reason over the current screen; confirm returns to the login with both world slots emptied.
draw::DrawList show_disconnect_screen(FrontendMode& mode, const input::PadFrame& pad);
/// The form's status text, cut to 160 columns.
void set_form_status(FrontendMode& mode, std::string_view text);
/// The form's password overwritten and emptied.
void wipe_form_password(FrontendMode& mode);


// ---- the character service

/// A fresh nonce from the services' random source; none when it fails.
std::optional<protocol::Nonce> fill_nonce(FrontendMode& mode);
/// Sends a character request whose marker holds its nonce; true when sent. A closed channel returns to the login
/// (a save ends softly with a notice); without a session a save posts its notice and the rest are dropped.
bool send_character_request(FrontendMode& mode, protocol::IdentityRequest request, PendingRequest marker);
/// The list requests: a plain refresh, and the refresh after a change that puts the cursor on a slot.
bool request_character_list(FrontendMode& mode);
bool request_character_list_again(FrontendMode& mode, std::uint8_t slot);
/// Select and delete the character of the slot; false when the slot is empty or the request was not sent.
bool request_character_select(FrontendMode& mode, std::uint8_t slot);
bool request_character_delete(FrontendMode& mode, std::uint8_t slot);
/// The release of the selected character (flag 1 after a scene failure); false when not sent.
bool request_character_release(FrontendMode& mode, bool after_failure);
/// One character-service reply checked against the pending request and applied.
void apply_character_service_reply(FrontendMode& mode, const protocol::IdentityReply& reply);
/// Creation for the empty slot, when authenticated on the file selection: sub-state 4, the slot kept, the screen
/// the class selection. False, changing nothing, otherwise.
bool select_empty_slot(FrontendMode& mode, std::uint8_t slot);
/// The four creation screens' steps and the moves between them; the name entry's create sends the save.
draw::DrawList step_class_selection_boundary(FrontendMode& mode, const input::PadFrame& pad);
draw::DrawList step_appearance_boundary(FrontendMode& mode, const input::PadFrame& pad);
draw::DrawList step_point_allocation_boundary(FrontendMode& mode, const input::PadFrame& pad);
draw::DrawList step_name_entry_boundary(FrontendMode& mode, const input::PadFrame& pad);
/// The save of the new character (pending kind 5 with its slot); false when not sent.
bool request_character_save(FrontendMode& mode);
/// The selected character's boundary: cancel releases it.
draw::DrawList step_character_selected(FrontendMode& mode, const input::PadFrame& pad);

// ---- the world: admissions, reports, transfers and the ways out

/// The area-server transfer of the selected character; false when refused or not sent.
bool request_area_server_transfer(FrontendMode& mode, std::uint16_t destination);
/// The answers 132, 133, 136, 137 and 138.
void apply_area_server_ticket(FrontendMode& mode, const protocol::responses::AreaServerTicket& answer);
void apply_root_town_admission(FrontendMode& mode, const protocol::responses::RootTownAdmission& answer);
void apply_generated_field_admission(FrontendMode& mode, const protocol::responses::GeneratedFieldAdmission& answer);
void apply_town_state(FrontendMode& mode, const protocol::responses::TownState& answer);
void apply_field_state(FrontendMode& mode, const protocol::responses::FieldState& answer);
/// A town or field acknowledgement applied to its scene in order; the first failing step's text, the steps before
/// it left applied. The character record follows the possession.
std::expected<void, std::string> admit_town_presence(WorldTown& town, const protocol::responses::TownState& answer,
                                                     std::optional<protocol::Holdings>& character_record);
std::expected<void, std::string> admit_world_transfer(WorldField& field, const protocol::responses::FieldState& answer,
                                                      std::optional<protocol::Holdings>& character_record);
/// The option values every new scene starts from, from the front end's settings.
void apply_scene_options(FrontendMode& mode, WorldScenePort& scene);
/// Whether two locations are the same scene: the epoch and the tag, with the section or the three room ids.
bool same_world_scene(const protocol::AreaLocation& a, const protocol::AreaLocation& b);

/// The reports and requests of the held town and field, once a step.
void send_town_outbox(FrontendMode& mode);
void send_field_outbox(FrontendMode& mode);
/// The town's leave byte was set.
void release_from_town(FrontendMode& mode);
/// Releases the character after a scene failure, or returns to the list at once when that cannot be sent.
void release_after_scene_failure(FrontendMode& mode, std::string_view text);
void return_to_character_select(FrontendMode& mode, std::string_view text);
/// A response held for the field's exit, applied once it has waited two counted steps.
void deliver_deferred_response(FrontendMode& mode);
/// The town or field screen's step: its outbox, then the scene.
draw::DrawList step_town_screen(FrontendMode& mode, const input::PadFrame& pad);
draw::DrawList step_field_screen(FrontendMode& mode, const input::PadFrame& pad);
/// The loaded scene's notification feed and inventory preferences written when their store says so.
void save_local_records(FrontendMode& mode);
/// The world scene held (the field's over the town's); none.
WorldScenePort* held_scene(FrontendMode& mode);
/// The own mode of the town or field on screen; none on the other screens.
ClientMode* world_scene_mode(FrontendMode& mode);
/// Both world slots emptied and the character's world state cleared.
void leave_world(FrontendMode& mode);

}  // namespace ostwend::client
