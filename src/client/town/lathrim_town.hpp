#pragma once

// The root town as one complete mode: its state (`TownMode`), loading it from the disc in named stages, and the
// town's behaviour in each of the shell's mode operations.

#include "client/effects/common/town_npcs.hpp"
#include "client/shell/client_mode.hpp"
#include "client/sound/sound_request.hpp"
#include "client/town/root_town_context.hpp"
#include "client/town/town_avatars.hpp"
#include "client/town/town_crowds.hpp"
#include "client/town/town_frame.hpp"
#include "client/town/town_numbers.hpp"
#include "client/town/town_presence.hpp"
#include "client/town/town_route_data.hpp"
#include "client/town/town_snapshots.hpp"
#include "data/disc/release_data.hpp"
#include "desktop/layers.hpp"
#include "data/effect/camera_shake.hpp"
#include "data/effect/random_streams.hpp"
#include "platform/tcp_socket.hpp"
#include "protocol/admission/appearance.hpp"
#include "protocol/admission/session_snapshot.hpp"
#include "protocol/client/town_session.hpp"
#include "protocol/codec/pose.hpp"
#include "world/character/avatar.hpp"
#include "world/character/player_camera.hpp"
#include "world/character/player_motion.hpp"
#include "world/minimap/minimap_textures.hpp"
#include "world/minimap/minimap_types.hpp"
#include "world/town/lathrim_vendors.hpp"
#include "world/town/town_base.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ostwend::data {
class Archive;
}

namespace ostwend::client {

struct TransferEffect;

/// Deletes the town's transfer effect where its type is whole.
struct TransferEffectDelete {
    void operator()(TransferEffect* effect) const noexcept;
};
using TownTransferEffect = std::unique_ptr<TransferEffect, TransferEffectDelete>;

/// The town's own copy of a loaded transfer effect.
TownTransferEffect make_town_transfer_effect(TransferEffect effect);

/// The phases of the town: waiting for the server (0, 1, 2), walking (3), leaving (5), left (6), arriving (8).
enum class TownPhaseTag : std::uint16_t {
    WaitingValue = 0,
    WaitingLocation = 1,
    WaitingReturn = 2,
    Walking = 3,
    Leaving = 5,
    Left = 6,
    Arriving = 8,
};

/// The transition a leaving town posts when its fade-out ends.
enum class TownTransition : std::uint8_t { ServerSwitch = 0, Transfer = 1, Return = 2 };

using TownLocation = std::array<std::uint8_t, 12>;

struct TownPhase {
    TownPhaseTag tag = TownPhaseTag::Walking;
    std::uint16_t value = 0;      // phase 0, and a server switch's Zere Dezezu number
    TownLocation location{};      // phase 1, and a transfer's destination
    std::uint32_t steps = 0;      // waiting phases
    TownTransition transition = TownTransition::Return;  // phase 5
};

enum class TownFade : std::int32_t { None = 0, FadingOut = 1, Black = 2, FadingIn = 3 };
inline constexpr std::uint32_t TOWN_FADE_STEPS = 10;

/// Where the player asked to go; the scene's owner takes it.
enum class DepartureKind : std::uint16_t { ServerSwitch = 0, Transfer = 1, Return = 2, None = 0xFFFF };
struct DepartureRequest {
    DepartureKind kind = DepartureKind::None;
    std::uint16_t value = 0;  // the area server of a switch, the town id of a transfer
    TownLocation location{};  // a transfer's destination
    friend bool operator==(const DepartureRequest&, const DepartureRequest&) = default;
};

struct TownMode {
    std::shared_ptr<const Clock> own_clock;  // the clock the town was loaded with, kept while its session reads it
    RootTownContext ui;
    std::unique_ptr<TownPresence> town_session;
    world::LoadedTown town;
    std::optional<world::TownMinimap> minimap;
    world::Avatar avatar;
    world::PlayerMotion motion;
    std::uint8_t autorun_disabled = 0;
    std::vector<SoundRequest> sound_requests;
    AvatarAssetNames avatar_names;
    std::vector<SyntheticCrowdMember> synthetic_crowd;
    std::vector<TownNpc> town_npcs;
    std::vector<RouteCrowdMember> route_crowd;
    TownRouteData route_data = empty_route_data();
    world::RouteNetwork route_network;  // the route data's graph, made with the route crowd
    std::optional<std::vector<world::TownVendor>> vendors;
    std::optional<std::string> player_name;
    std::optional<std::uint32_t> local_player_id;
    std::optional<TownLocation> transfer_request;
    TownFade fade_state = TownFade::None;
    std::uint32_t fade_step = 0;
    input::PadFrame frame_input{};
    protocol::Pose server_pose{.pose_mode = static_cast<protocol::PoseMode>(255)};
    std::shared_ptr<const data::Archive> archive;
    std::unordered_map<std::uint32_t, RemotePlayer> remote_players;  // by player number
    SentPose sent_pose;
    std::unordered_set<std::uint32_t> seen_players;
    std::unordered_set<std::uint32_t> arrival_serials;
    std::uint64_t pcg_state = 1;
    std::uint64_t frame_counter = 0;
    data::Mt19937 mt = data::mt19937_seed(4352);
    std::optional<std::uint16_t> server_switch_request;
    TownPhase phase;
    world::FollowCamera camera;
    data::CameraShake camera_shake;
    std::uint8_t camera_byte = 255;
    std::array<std::uint8_t, 4> render_scopes{0, 0, 4, 4};
    protocol::Appearance appearance;
    std::int32_t input_holdoff = 0;
    std::array<float, 2> draw_distances{24000.0f, 2000.0f};  // actors, shadows
    TownId town_id;
    std::optional<fieldui::CharacterIdentity> identity;
    std::uint8_t arrival_started = 0;
    std::uint8_t return_requested = 0;
    std::uint8_t player_control = 1;
    std::uint8_t far_animation_throttle = 1;
    std::uint8_t pump_byte = 3;
    const Clock* clock = &steady_clock();
    TownTransferEffect transfer_effect;  // the warp sparkles of the player and the remote players
    std::uint8_t pointer_state = 0;      // the frame input's pointer-state byte; the shell has no pointer flags: 0
    bool storage_view_on = false;        // the storage view as the last step's camera saw it
    protocol::UiRequest pending_request;  // the scene's report of the field UI's request; kind 255: none
    protocol::ItemUseRequest item_use_request;
    DepartureRequest departure_request;
    // Reused every step, so that a warm step allocates nothing.
    std::vector<const data::AnimationClip*> resolved_clips;
    std::vector<FlaggedTownActor> flagged_actors;
    std::vector<fieldui::UiEvent> ui_events;
    std::vector<std::pair<std::uint32_t, world::MinimapMarker>> minimap_scratch;
    std::vector<world::MinimapMarker> minimap_markers;
    desktop::Layers frame_layers;  // renewed every step, its storage kept
    draw::DrawList spare_list;     // a list handed back, whose storage the next step's list reuses
};

// ---- loading

/// The town presence connection of a load; none when no session is wanted.
using TownPresenceOptions = std::optional<platform::SocketAddress>;

/// The arrival pose the server gives; a `pose_mode` of 255 means none was given.
inline constexpr std::uint8_t NO_POSE_MODE = 255;

/// The default arrival of a town number (town ids outside 2..6 take the first row).
protocol::Pose default_arrival_pose(TownNumber town);

/// The four shopkeeper colliders of a town, in spot order.
std::array<world::DynamicCollider, 4> shopkeeper_colliders(TownNumber town);

/// The two tribute figures of the homebrew map; none elsewhere.
std::expected<std::vector<TownNpc>, std::string> spawn_tribute_npcs(const std::shared_ptr<const data::Archive>& archive,
                                                                    world::CollisionWorld& world, TownNumber town);

struct RootTownRequest {
    std::filesystem::path disc_path;
    std::shared_ptr<const data::Archive> archive;
    TownPresenceOptions presence;
    TownNumber town;
    std::optional<std::uint32_t> local_player;
    std::optional<fieldui::CharacterIdentity> identity;
    protocol::Appearance appearance;
    std::optional<std::string> player_name;
    std::optional<AdmittedCharacter> character;
    desktop::FontBundle fonts;
    protocol::Pose arrival{.pose_mode = static_cast<protocol::PoseMode>(NO_POSE_MODE)};
    data::ReleaseData release = data::embedded_release();  // the revision, tables and lighting of the disc
    // A headless run's pacing: the town's clock and its presence session follow the run's steps.
    std::shared_ptr<StepPacing> pacing;
};

/// The whole town in its ten named stages, or the first failure's text; nothing of a failed load survives.
std::expected<std::unique_ptr<TownMode>, std::string> load_root_town(RootTownRequest request);

/// The town of a server's root-town admission; "unsupported Lathrim Zere Dezezu {}" outside 1..6.
std::expected<std::unique_ptr<TownMode>, std::string> load_area_server_town(
    const std::filesystem::path& disc_path, std::shared_ptr<const data::Archive> archive, std::uint32_t local_player,
    const fieldui::CharacterIdentity& identity, AdmittedCharacter character, desktop::FontBundle fonts,
    std::uint16_t area_server, const protocol::Pose& arrival);

/// The town launch mode's town 0 without a character; "QUIL_01.ELF: {}" when that file cannot be read. With a
/// pacing (a headless run) the town keeps the run's time and waits for its presence session's join.
std::expected<std::unique_ptr<TownMode>, std::string> load_direct_town(const std::filesystem::path& disc_path,
                                                                       std::shared_ptr<const data::Archive> archive,
                                                                       TownPresenceOptions presence,
                                                                       const data::ReleaseData& release = data::embedded_release(),
                                                                       std::shared_ptr<StepPacing> pacing = nullptr);

/// The UI context for the field scene; everything else of the town is dropped, its presence session closed.
RootTownContext take_town_ui_context(std::unique_ptr<TownMode> town);

/// Rebuilds the player's avatar and inventory for new holdings of the town's own character; changes nothing on
/// any failure.
std::expected<void, std::string> apply_town_loadout(TownMode& town, const std::shared_ptr<const data::Archive>& archive,
                                                    const protocol::Holdings& holdings);

// ---- the mode's operations

/// True when the player's input may act: walking, no fade, no transfer state, no gate busy, no hold-off.
bool town_accepts_input(const TownMode& town);

/// One game step: the frame, then the hold-off, the waiting phases and the fades.
draw::DrawList town_mode_step(TownMode& town);

/// Gives a step's list back once it is drawn; the next step's list is built in its storage.
void recycle_town_draw_list(TownMode& town, draw::DrawList&& list);

std::string town_mode_label(const TownMode& town);
std::string town_console_command(TownMode& town, std::string_view command);

void set_town_hud_scales(TownMode& town, const fieldui::HudScales& scales);
void set_town_notification_routing(TownMode& town, const NotificationOptions& options);
bool town_pointer_wanted(TownMode& town, std::optional<ScreenPoint> point);
/// The chat window's move and resize drag, and its grip's scale drag; a returned layout is the window's new one.
std::optional<fieldui::ChatLogLayout> town_pointer_drag(TownMode& town, std::optional<ScreenPoint> point,
                                                        bool pressed);
std::optional<fieldui::ChatLogLayout> town_pointer_move(TownMode& town, ScreenPoint point, bool pressed);
void town_pointer_click(TownMode& town, ScreenPoint point);
void town_chat_wheel(TownMode& town, float delta);
bool toggle_town_notification_menu(TownMode& town);
void import_inventory_preferences(TownMode& town, fieldui::InventoryPreferences record);
bool cancel_town_text(TownMode& town);
bool town_text_input_active(const TownMode& town);
bool cycle_town_tell_candidate(TownMode& town);
bool town_cycle_key(TownMode& town);

/// The town as the shell's active mode.
class TownClientMode final : public ClientMode {
public:
    explicit TownClientMode(std::unique_ptr<TownMode> town, std::shared_ptr<data::DiscSource> source = nullptr)
        : town_(std::move(town)), source_(std::move(source)) {}
    TownMode& town() { return *town_; }

    draw::DrawList step(const input::PadFrame& pad) override;
    void set_frame_input(const input::PadFrame& pad) override { town_->frame_input = pad; }
    std::vector<SoundRequest> take_sound_requests() override { return std::exchange(town_->sound_requests, {}); }
    std::uint32_t fields_per_step() override { return 2; }
    std::shared_ptr<data::DiscSource> asset_source() override { return source_; }
    std::string status_label() override { return town_mode_label(*town_); }
    void set_visibility_options(std::uint32_t levels) override;
    void set_widescreen(bool wide) override {
        town_->ui.field_ui.widescreen = wide;
        town_->ui.field_ui.wide_marker = wide ? 1 : 0;
    }
    void apply_hud_scales(const fieldui::HudScales& scales) override { set_town_hud_scales(*town_, scales); }
    float set_draw_distance(float distance) override;
    float set_shadow_distance(float distance) override;
    void set_distant_lod(bool on) override { town_->far_animation_throttle = on ? 1 : 0; }
    std::optional<std::uint64_t> synthetic_crowd_size() override { return town_->synthetic_crowd.size(); }
    std::optional<std::string> start_synthetic_crowd(std::uint64_t count) override {
        return spawn_synthetic_crowd(*town_, count);
    }
    std::optional<std::uint64_t> route_crowd_size() override { return town_->route_crowd.size(); }
    std::optional<std::string> start_route_crowd(std::uint64_t count) override { return spawn_route_crowd(*town_, count); }
    void set_notification_options(const NotificationOptions& options) override {
        set_town_notification_routing(*town_, options);
    }
    void set_swap_confirm_cancel(bool swap) override;
    void set_disable_autorun(bool disabled) override;
    void set_shortcut_hud_enabled(bool on) override { town_->ui.field_ui.shortcut_hud = on; }
    void apply_chat_layout(const fieldui::ChatLogLayout& layout) override {
        fieldui::apply_chat_view_options(town_->ui.field_ui, layout);
    }
    bool set_pointer_position(std::optional<ScreenPoint> point) override { return town_pointer_wanted(*town_, point); }
    std::optional<fieldui::ChatLogLayout> pointer_drag(std::optional<ScreenPoint> point, bool pressed) override {
        return town_pointer_drag(*town_, point, pressed);
    }
    std::optional<fieldui::ChatLogLayout> pointer_move(ScreenPoint point, bool pressed) override {
        return town_pointer_move(*town_, point, pressed);
    }
    void pointer_click(ScreenPoint point) override { town_pointer_click(*town_, point); }
    void mouse_wheel(float lines) override { town_chat_wheel(*town_, lines); }
    std::optional<fieldui::ChatSnapshot> take_chat_snapshot() override;
    void restore_chat_snapshot(fieldui::ChatSnapshot snapshot) override;
    bool menu_request() override { return toggle_town_notification_menu(*town_); }
    std::optional<RecordRevision> inventory_preferences_revision() override;
    std::optional<fieldui::InventoryPreferences> export_inventory_preferences() override {
        return town_->ui.field_ui.inventory_preferences;
    }
    void restore_inventory_preferences(fieldui::InventoryPreferences record) override {
        import_inventory_preferences(*town_, std::move(record));
    }
    std::optional<RecordRevision> notification_feed_revision() override;
    std::optional<fieldui::NotificationFeed> export_notification_feed() override {
        return town_->ui.field_ui.notification_feed;
    }
    void restore_notification_feed(fieldui::NotificationFeed feed) override;
    bool begin_text_entry() override;
    bool cancel_text_entry() override { return cancel_town_text(*town_); }
    bool text_input_active() override { return town_text_input_active(*town_); }
    void insert_text(std::string_view text) override;
    void erase_text() override;
    void on_tab_key() override { cycle_town_tell_candidate(*town_); }
    bool on_up_key() override { return town_cycle_key(*town_); }
    bool submit_text() override;
    std::string console_command(std::string_view command) override { return town_console_command(*town_, command); }

private:
    std::unique_ptr<TownMode> town_;
    std::shared_ptr<data::DiscSource> source_;  // where the renderer's loader reads the town's textures
};

}  // namespace ostwend::client
