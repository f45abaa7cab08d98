#pragma once

// The field mode's state: what the client keeps while the player is outside a town, the test of whether the player
// is in plain control, the phases the mode step advances, and the field's mode hooks.

#include "client/effects/numbers/field_numbers.hpp"
#include "client/effects/overlays/ribbon_binding.hpp"
#include "client/effects/transfer/transfer_effect.hpp"
#include "client/field/dungeon_admission.hpp"
#include "client/field/field_actors.hpp"
#include "client/field/field_assets.hpp"
#include "client/field/field_event_schedule.hpp"
#include "client/field/field_services.hpp"
#include "client/field/field_snapshot_types.hpp"
#include "client/field/local_character.hpp"
#include "client/field/portal_states.hpp"
#include "client/shell/client_mode.hpp"
#include "client/sound/sound_request.hpp"
#include "client/town/town_social.hpp"

#include "data/field/collision_shape.hpp"
#include "data/native/native_float.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "fieldui/state/field_ui_types.hpp"
#include "protocol/admission/location.hpp"
#include "world/character/avatar.hpp"
#include "world/character/player_camera.hpp"
#include "world/character/player_motion.hpp"
#include "world/collision/collision_types.hpp"
#include "world/field/holy_ground.hpp"
#include "world/minimap/minimap_types.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostwend::client {

struct DefeatReplay;

/// An optional enemy, object or symbol id (tag 1 = present).
struct FieldPendingId {
    std::uint64_t tag = 0;
    std::uint64_t id = 0;
    friend bool operator==(const FieldPendingId&, const FieldPendingId&) = default;
};

/// A hold or request word: a set flag with its frames, camera mode or server number.
struct FieldHold {
    std::int16_t flag = 0;
    std::uint16_t value = 0;
    friend bool operator==(const FieldHold&, const FieldHold&) = default;
};

struct FieldPhase {
    std::uint32_t phase = 0;
    std::uint32_t counter = 0;
    friend bool operator==(const FieldPhase&, const FieldPhase&) = default;
};

inline constexpr std::uint32_t SCENE_SETTLED = 0;
inline constexpr std::uint32_t SCENE_LEAVING = 1;
inline constexpr std::uint32_t SCENE_LEFT = 2;
inline constexpr std::uint32_t SCENE_ENTERING = 3;

inline constexpr std::uint32_t EXIT_NONE = 0;
inline constexpr std::uint32_t EXIT_WAITING = 1;
inline constexpr std::uint32_t EXIT_TIMED_OUT = 2;
inline constexpr std::uint32_t EXIT_RETURN_REQUESTED = 3;

/// What the local character is turned to: kind -1 none, 0 enemy, 1 character, 2 object, 3 symbol, 4 statue, 5 pond.
struct FieldTarget {
    std::int32_t kind = -1;
    std::uint32_t character = 0;
    std::uint64_t object = 0;
    friend bool operator==(const FieldTarget&, const FieldTarget&) = default;
};

/// The local character's defeat presentation: the counters the mode step reads and the replay they follow.
struct DefeatPresentation {
    std::uint32_t tag = 0;  // 1 once the replay has run
    std::uint32_t steps = 0;  // the replay's last index, 0..262 frames past its start frame
    std::array<std::uint8_t, 24> key{};
    std::uint32_t second_steps = 0;
    std::uint32_t seed = 0;  // of the presentation's noise source, one draw of the field's stream
    std::shared_ptr<DefeatReplay> replay;  // none in a presentation made without its picture
    friend bool operator==(const DefeatPresentation&, const DefeatPresentation&) = default;
};

inline constexpr std::uint8_t NO_REPORT_ACTION = 255;
inline constexpr std::uint8_t NO_CHARACTER_EFFECT = 255;
inline constexpr float FIELD_COMBAT_PROXIMITY = 2200.0f;
inline constexpr std::uint32_t FIELD_OPTION_BYTES = 0x04040000u;
inline constexpr std::uint32_t FIELD_FIELDS_PER_STEP = 2;
/// A new motion standing in act 0.
inline world::PlayerMotion standing_motion() {
    world::PlayerMotion motion;
    motion.clock.state = 0;
    return motion;
}

/// The act words of the local motion during which the player gives no input.
inline constexpr std::uint16_t LOCAL_ACT_BLOCKED_A = 12;
inline constexpr std::uint16_t LOCAL_ACT_BLOCKED_B = 13;

/// Where the field's positional sounds are heard from: the active camera view and its mode word.
struct FieldListener {
    data::NativeVec4 eye{};
    data::NativeVec4 target{};
    std::uint32_t mode = 0;
};

struct FieldLoadServices;

/// A full-screen flash of the effects' command record; free while `state` is 0.
struct FieldScreenFlash {
    std::array<float, 4> rect{};
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint32_t state = 0;
    std::uint32_t length = 0;
    friend bool operator==(const FieldScreenFlash&, const FieldScreenFlash&) = default;
};
inline constexpr std::size_t FIELD_SCREEN_FLASHES = 4;

/// The area's static collision instances as the frame last gathered them: the shapes of a surface field's active
/// collision objects or of a dungeon room's meshes, or a Doze Rivero section's instances.
struct FieldCollisionAnswers {
    std::vector<data::CollisionShape> shapes;
    std::vector<world::ShapeInstance> instances;
};

/// The partner the local character faces to talk to, as the HUD shows it.
struct FieldSpeechPartner {
    std::uint8_t shown = 0;
    std::array<float, 4> anchor{};
    friend bool operator==(const FieldSpeechPartner&, const FieldSpeechPartner&) = default;
};

struct FieldScene {
    FieldPendingId pending_enemy_label;
    FieldPendingId pending_breakable_label;
    FieldPendingId pending_target_label;
    FieldPendingId pending_option_item;
    FieldPendingId outgoing_action;
    FieldPendingId outgoing_target;
    FieldPendingId outgoing_item;
    std::uint64_t area_kind = 0;  // 0 generated surface, 1 dungeon room, 2 Doze Rivero section
    std::unique_ptr<FieldUiService> ui;  // none until the front end installs the player UI
    std::optional<DefeatPresentation> defeat_static;
    // Its clock's state is the local act (12 and 13 hold the player's input): a load sets it; a scene no load made
    // stands in act 0.
    world::PlayerMotion motion = standing_motion();
    std::vector<SoundRequest> sound_requests;
    // Nothing in the field makes one yet: the defeat presentation builds it once it exists.
    std::unique_ptr<DefeatStaticExit> defeat_static_exit;
    std::optional<std::uint32_t> arrival_epoch;
    std::optional<std::uint32_t> server_bind;
    std::array<std::uint32_t, 2> pond_session{};  // spring id, player id
    std::array<std::uint32_t, 2> player_target{};  // flag, id
    FieldPhase scene_phase{SCENE_LEFT, 0};
    FieldPhase exit_phase{EXIT_NONE, 0};
    FieldTarget current_target;
    FieldTarget previous_target;
    FieldSpeechPartner speech_partner;
    std::uint32_t option_bytes = FIELD_OPTION_BYTES;
    float draw_distance = MAX_DRAW_DISTANCE;
    float shadow_distance = 2000.0f;
    std::uint8_t distant_lod = 1;
    std::array<std::uint8_t, 40> frame_input{};
    protocol::AreaLocation location;
    std::array<std::uint8_t, 16> report_action{NO_REPORT_ACTION};
    std::uint64_t rng_state = 1;
    std::uint64_t frame_count = 0;
    std::array<std::uint8_t, 16> character_identity{};
    std::uint64_t pond_sequence = 0;
    std::uint64_t conditions = 0;
    FieldHold action_hold;
    FieldHold frame_hold;
    FieldHold return_request;
    FieldHold server_hold;
    std::array<std::uint8_t, 4> appearance{};
    std::uint32_t player_id = 0;
    std::uint32_t input_holdoff = 0;
    std::uint32_t combat_state = 0;
    std::uint32_t combat_countdown = 0;
    float combat_proximity = FIELD_COMBAT_PROXIMITY;
    std::uint16_t origin_server = 0;
    std::uint8_t server_ui_byte = 0;
    std::uint8_t scene_changed = 1;
    std::uint8_t arrival_pending = 0;
    std::uint8_t entering = 0;
    std::uint8_t position_adopted = 0;
    std::uint8_t arrival_released = 0;
    std::uint8_t resumed = 0;
    // pond_open_pending, auto_lock, target_fresh, action sent, target is a live actor, spell_bound, target sent
    std::array<std::uint8_t, 7> flag_bytes{};
    std::uint8_t ui_suspended = 0;
    // transfer-sound latch, camera heading flag, target_blink, the character's effect byte, open_request_code
    std::array<std::uint8_t, 5> tail_bytes{0, 3, 0, NO_CHARACTER_EFFECT, 21};

    std::vector<FieldStatue> statues;
    IdSet statue_seen_ids;
    IdSet pending_statue_triggers;  // statues triggered before their first entry
    std::vector<FieldSymbol> symbols;
    IdSet symbol_seen_ids;
    std::vector<world::DynamicCollider> removed_colliders;  // for the frame to unregister
    FieldCollisionAnswers collision_answers;                 // refilled by the frame each due frame
    std::optional<FieldPond> pond;
    std::optional<PondState> pond_state;
    std::vector<std::uint32_t> code_queue;
    std::vector<std::uint8_t> food_voices;  // voice indexes the food pickups asked for this step
    LocalActionClip local_clip;             // the local action's clip cursor and speed scale
    TransferEffect transfer_effect;         // the transfer sparkles of the local character and the others
    std::array<FieldScreenFlash, FIELD_SCREEN_FLASHES> screen_flashes{};
    std::int32_t area_level = 0;  // the field descriptor's, handed to the pond dialogue
    std::vector<data::NativeVec4> actor_points;  // kept warm for the pond's effects
    // The place's builders and effects (`install_field_effects`); none before a place is installed.
    std::unique_ptr<StatueEffects> statue_effects;
    std::unique_ptr<SymbolBuilder> symbol_builder;
    std::uint64_t symbol_serials = 0;  // the activation serials of the symbols' lights
    std::unique_ptr<PondEffects> pond_effects;
    FieldActors actors;  // enemies, chests, props and food

    // Shared field events
    FieldNumbers event_numbers;
    IdSet opened_chest_ids;  // only grows while the field is loaded
    std::unordered_map<std::uint32_t, TintPair> character_states;
    FieldListener event_listener;  // the active camera view, kept by the frame
    std::unique_ptr<FieldEventEffects> event_effects = scene_event_effects();
    // The place's effect assets (its lists live in the members above), rebuilt with every place.
    std::optional<FieldEffectAssets> effects;
    // Dungeons: the context resolved from the admission at the load, and the admitted room while `area_kind` is 1.
    std::optional<DungeonContext> dungeon_origin;
    std::unique_ptr<ActiveRoom> room;

    // The player UI bridge and the outbox
    std::optional<PortalState> portals;
    std::vector<DeferredOutcome> deferred_outcomes;  // oldest first
    std::array<std::uint8_t, 8> outgoing_notice{2};   // byte 0 = 2: none
    std::optional<protocol::ItemUseRequest> warp_request;
    std::optional<protocol::ItemUseRequest> item_use_request;
    UiRequest pending_request;
    std::vector<std::vector<std::uint8_t>> pond_requests;  // the pond window's requests in wire bytes, oldest first
    FieldEventSchedule event_timeline;
    std::unique_ptr<SharedEventRouter> shared_events = scene_shared_event_router();
    std::vector<protocol::FieldEvent> filed_events;  // kept warm between pages
    std::vector<UiOutgoingEvent> ui_events;          // kept warm between steps
    std::weak_ptr<PreparedDungeon> unmarked_dungeon;  // a dungeon whose map marking failed
    FieldRoster scene_roster;

    // Snapshots and possession
    std::map<std::uint32_t, FieldRemotePlayer> remote_players;  // ascending ids keep draws and sounds in order
    IdSet seen_players;
    DungeonObjectMap object_map;  // the dungeon object map pages, its water springs among them
    FieldServerMotion server_motion;
    ActionTracker local_action;                  // idle: no action
    std::array<float, 2> map_position{};         // the area's map position
    std::unique_ptr<RemoteBodyBuilder> remote_bodies;  // the place's (`install_field_effects`)

    // Loading and transfers: what the field was admitted with, the area beside `room` (one of the three is held,
    // as `area_kind` says), the local player's body and camera, and the services transfers rebuild places with.
    AreaAdmission admission;
    NormalFieldDescriptor field_descriptor;
    std::unique_ptr<NormalFieldEnvironment> surface_area;   // while `area_kind` is 0
    std::unique_ptr<world::HolyGroundSection> holy_ground;  // while `area_kind` is 2
    std::optional<FieldSurfaceRecord> surface_field;        // a generated field's only
    world::Avatar avatar;
    PlayerRibbon ribbon;  // the avatar's weapon ribbon; none bound until a load or possession binds one
    world::FollowCamera camera;
    world::MinimapView minimap_view;  // the minimap's mode words, fade and last layers
    std::shared_ptr<const FieldLoadServices> load_services;
};

inline constexpr std::size_t FLAG_ACTION_SENT = 3;
inline constexpr std::size_t FLAG_TARGET_LIVE = 4;
inline constexpr std::size_t FLAG_SPELL_BOUND = 5;
inline constexpr std::size_t FLAG_TARGET_SENT = 6;
inline constexpr std::size_t TAIL_TRANSFER_SOUND = 0;
inline constexpr std::size_t TAIL_TARGET_BLINK = 2;
inline constexpr std::size_t TAIL_CHARACTER_EFFECT = 3;
inline constexpr std::size_t TAIL_OPEN_REQUEST = 4;

inline constexpr std::size_t FLAG_POND_OPEN_PENDING = 0;

/// The first of the twelve plain-control conditions that fails (1..12), or 0 when all hold.
int failed_control_condition(const FieldScene& scene);
/// The player is in plain control of the character.
bool accepts_player_input(const FieldScene& scene);

/// The part of the mode step before the field frame: the step count and the closing defeat presentation.
void begin_field_step(FieldScene& scene);
/// The part after the field frame: the input hold-off, the defeat and exit counters, the scene phase.
void finish_field_step(FieldScene& scene);

// The field's mode hooks, by the slot of the mode interface they serve.
void field_apply_hud_scales(FieldScene& scene, const fieldui::HudScales& scales);                         // 9
float field_set_draw_distance(FieldScene& scene, float distance);                                         // 10
float field_set_shadow_distance(FieldScene& scene, float distance);                                       // 11
void field_apply_chat_layout(FieldScene& scene, const fieldui::ChatLogLayout& layout);                    // 22
std::optional<fieldui::ChatLogLayout> field_pointer_drag(FieldScene& scene, std::optional<ScreenPoint> point,
                                                         bool pressed);                                   // 23
std::optional<fieldui::ChatLogLayout> field_pointer_move(FieldScene& scene, ScreenPoint point, bool pressed);  // 24
bool field_set_pointer_position(FieldScene& scene, std::optional<ScreenPoint> point);                     // 25
void field_mouse_wheel(FieldScene& scene, float amount);                                                  // 26
std::optional<fieldui::ChatSnapshot> field_take_chat_snapshot(FieldScene& scene);                         // 27
bool field_menu_request(FieldScene& scene);                                                               // 29
bool field_begin_text_entry(FieldScene& scene);                                                           // 36
bool field_cancel_text_entry(FieldScene& scene);                                                          // 37
bool field_text_input_active(FieldScene& scene);                                                          // 38
void field_pointer_click(FieldScene& scene, ScreenPoint point);                                           // 39
void field_insert_text(FieldScene& scene, std::string_view text);                                         // 40
void field_erase_text(FieldScene& scene);                                                                 // 42
void field_completion_key(FieldScene& scene);                                                             // 43
bool field_cycle_key(FieldScene& scene);                                                                  // 44
bool field_submit_chat(FieldScene& scene);                                                                // 45

/// Whether b is nearer to a than r is: plain differences with wrap mode 1, else the field ring's shortest ground
/// differences (z plain), compared as native square roots of native sums of squares.
bool nearer_than(std::uint32_t wrap_mode, const std::array<data::NativeFloat, 3>& a,
                 const std::array<data::NativeFloat, 3>& b, const std::array<data::NativeFloat, 3>& r);

inline constexpr float FIELD_WHEEL_ROWS = 3.0f;

}  // namespace ostwend::client
