#pragma once

// What the field scene needs of the subsystems that are not part of it: the player UI, the closing part of the
// defeat presentation, and the builders and effects of statues, symbol bodies and the pond. The scene talks to each
// through one interface with just the operations it calls.

#include "client/field/field_bridge_types.hpp"
#include "client/field/field_event_types.hpp"
#include "client/effects/ground_spray/ground_spray_fx.hpp"
#include "client/field/field_object_types.hpp"
#include "client/field/field_snapshot_types.hpp"
#include "client/field/field_walking_state.hpp"
#include "client/shell/client_mode.hpp"
#include "client/sound/sound_request.hpp"

#include "fieldui/chat/chat_types.hpp"
#include "fieldui/state/field_ui_types.hpp"
#include "protocol/admission/field_events.hpp"
#include "protocol/admission/session_snapshot.hpp"
#include "world/model/scene_cache.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct OfflineTables;
}
namespace ostwend::fieldui {
struct FieldUi;
}

namespace ostwend::draw {
struct DrawList;
}

namespace ostwend::client {

struct EnemyLabel;
struct EnemyLabelEntry;
struct ObjectLabel;

/// What the player UI takes of the field it is installed into.
struct FieldUiPlace {
    bool dungeon = false;
    std::uint8_t style = 0;
    std::uint16_t origin_server = 0;
    std::uint32_t mode = 4;
    std::uint8_t server_ui_byte = 0;
    std::shared_ptr<const data::OfflineTables> tables;
};

/// One player of the scene's roster, by the character's stable identity.
struct FieldRosterRecord {
    std::uint64_t status = 0;
    std::uint64_t conditions = 0;
    std::uint32_t player = 0;
    std::array<float, 3> position{};
    float constant = 45.0f;
    std::uint8_t state = 0;
    std::uint8_t flag = 0;
    friend bool operator==(const FieldRosterRecord&, const FieldRosterRecord&) = default;
};
using FieldRoster = std::map<std::array<std::uint8_t, 16>, FieldRosterRecord>;

/// The player UI as the field's mode hooks see it.
class FieldUiService {
public:
    virtual ~FieldUiService() = default;

    /// Clamps the seven scales, keeps the layout word and applies the scales.
    virtual void apply_hud_scales(const fieldui::HudScales& scales) = 0;
    virtual void apply_chat_view_options(const fieldui::ChatLogLayout& layout) = 0;
    virtual std::optional<fieldui::ChatLogLayout> drag_chat_log(std::optional<ScreenPoint> point, bool pressed) = 0;
    virtual std::optional<fieldui::ChatLogLayout> hover_chat_panel(ScreenPoint point, bool pressed) = 0;
    /// Keeps the pointer (already checked finite and placed); true when it is on the chat panel's grip.
    virtual bool set_pointer(std::optional<ScreenPoint> point) = 0;
    virtual bool wide_layout() const = 0;

    virtual bool chat_panel_shown() const = 0;
    virtual bool idle() const = 0;
    virtual bool menu_open() const = 0;
    virtual void close_menu() = 0;
    virtual void open_menu_first_page() = 0;
    virtual bool edit_field_open() const = 0;
    /// Stamps the chat's activity time and scrolls by whole rows, held to the chat's range.
    virtual void scroll_chat(float rows) = 0;
    virtual std::optional<fieldui::ChatSnapshot> snapshot_chat() = 0;

    virtual bool begin_chat_entry() = 0;
    virtual bool cancel_text_entry() = 0;
    virtual bool text_input_active() const = 0;
    virtual void click_chat_panel(ScreenPoint point) = 0;
    virtual void insert_text_input(std::string_view text) = 0;
    virtual void erase_text_input() = 0;
    virtual bool submit_text_input() = 0;

    /// A Tell entry with a recipient list is being typed.
    virtual bool tell_entry_active() const = 0;
    /// Refreshes the Tell candidates; their number.
    virtual std::size_t find_tell_candidates() = 0;
    virtual std::size_t tell_candidate() const = 0;
    virtual void set_tell_candidate(std::size_t index) = 0;

    /// Opens the pond dialogue; false when something else is open.
    virtual bool open_pond(std::int32_t area_level, std::uint16_t origin_server) = 0;
    virtual void update_pond_dialogue(const PondDialogue& dialogue, bool first_flag, bool second_flag) = 0;
    /// The pond window's state word, -1 while it is closed.
    virtual std::int32_t pond_window_state() const = 0;
    virtual bool pond_rewards_queued() const = 0;
    virtual void queue_pond_reward(std::uint16_t item, std::uint8_t count) = 0;
    /// Puts the window into a closing state (7 or 8): no choice, its item rows emptied, the closing page.
    virtual void enter_pond_closing(std::int32_t closing_state) = 0;
    virtual void queue_item_receipt(std::uint16_t item, std::uint8_t count) = 0;
    virtual void queue_notice(std::uint8_t kind) = 0;
    /// The pond window's oldest queued request in its wire bytes, taken out; empty when none waits.
    virtual std::vector<std::uint8_t> take_pond_request() { return {}; }

    // What the field's bridge asks of the UI: installing, outcomes and answers, the step's context, the outbox.
    virtual void reset_field_ui() = 0;
    virtual void attach_field(const FieldUiPlace& place) = 0;
    virtual std::uint8_t portal_banner_flag() const = 0;
    virtual void set_portal_banner_flag(std::uint8_t flag) = 0;
    virtual void show_portal_banner(const PortalBanner& banner) = 0;
    /// The settled byte of a scene slot's portals (0 surface and Doze Rivero, 1..3 the dungeon indexes).
    virtual std::uint8_t portal_slot_settled(std::size_t slot) const = 0;
    virtual void set_portal_slot_settled(std::size_t slot, std::uint8_t settled) = 0;
    virtual void set_server_ui_byte(std::uint8_t byte) = 0;
    virtual std::uint8_t server_ui_byte() const = 0;
    /// True when the outcome answered a pending target lock (it is kept as the last lock reply).
    virtual bool take_lock_reply(const protocol::ServerOutcome& outcome) = 0;
    virtual void apply_server_outcome(const protocol::ServerOutcome& outcome) = 0;
    /// The confirmation an admitted area-instance snapshot asks for while its flag is set.
    virtual void apply_snapshot_confirm(std::uint16_t flag) = 0;
    /// The party question's state word (0 and 2: nothing asked).
    virtual std::uint32_t party_question_state() const = 0;
    virtual void answer_party_question(bool accepted) = 0;
    virtual std::expected<GateOutAuthority, std::string> apply_session_snapshot(
        const std::array<std::uint8_t, 16>& identity, const protocol::SessionSnapshot& snapshot) = 0;
    virtual void close_menus_on_transfer() = 0;
    virtual void show_trap_result(const protocol::FieldEvent& event) = 0;
    /// The sequence of the event record the UI keeps for its shortcut rows, if any.
    virtual std::optional<std::uint64_t> event_record_sequence() const = 0;
    virtual void keep_event_record(const protocol::FieldEvent& event) = 0;
    /// Replaces the first word of the kept event record, when there is one.
    virtual void replace_event_record_word(std::uint64_t word) = 0;
    virtual void refresh_shortcut_rows() = 0;
    virtual void set_statue_flags(bool statues_present, bool statue_open) = 0;
    virtual void sync_party_from_snapshot(const FieldRoster& roster) = 0;
    /// Highlights the first party panel showing the member.
    virtual void highlight_party_member(std::uint32_t member) = 0;
    /// Whether the interaction window waits for the object's answer (state 5, or 3 with sub-state 2).
    virtual bool interaction_waits_for(std::uint64_t object) const = 0;
    virtual void set_interaction_result(std::uint64_t object) = 0;
    /// The server's experience notice: the pending id the UI asked for, and "You earned {} EXP.".
    virtual void show_exp_notice(std::uint64_t id, std::uint32_t amount) = 0;
    virtual void step_gate_word_preview(std::uint64_t& rng_state) = 0;
    virtual void set_context_permission(std::uint8_t permission) = 0;
    virtual InputCapture update_field_ui(const std::array<std::uint8_t, 40>& pad, const FieldUiView& view) = 0;
    /// Appends the outgoing queue's events to `out` and empties the queue.
    virtual void take_outgoing_events(std::vector<UiOutgoingEvent>& out) = 0;
    virtual UiRequest take_ui_request() = 0;
    /// True while the interaction window is open or the target list is shown.
    virtual bool selection_shown() const = 0;
    virtual std::optional<ChosenEntry> chosen_entry() const = 0;
    /// Filters the map button with the area's map-cycle kind (0, 1 or 2).
    virtual void filter_map_button(InputCapture& capture, std::uint8_t map_cycle) = 0;
    virtual std::uint8_t map_byte() const = 0;
    virtual std::uint32_t map_window_word() const = 0;
    virtual bool gate_out_or_party_shown() const = 0;
    virtual bool reveal_flag() const = 0;
    virtual std::uint32_t reveal_value() const = 0;
    virtual UiOutgoingItem outgoing_item() const = 0;
    virtual void mark_outgoing_item_sent() = 0;
    virtual void show_enemy_label(const EnemyLabel& label) = 0;
    virtual void show_object_label(const ObjectLabel& label) = 0;
    /// The step's nearest labelled enemies, nearest first (at most twelve), replacing the UI's enemy label list;
    /// a UI without such a list keeps none.
    virtual void show_enemy_labels(std::span<const EnemyLabelEntry> labels) { (void)labels; }
    /// The local character's status value and status bits from a snapshot.
    virtual void apply_character_status(std::uint64_t status, std::uint64_t conditions) = 0;
    virtual void set_action_value(std::uint16_t value) = 0;
    virtual void set_action_hold(std::int16_t hold) = 0;
    /// The combat state (0 out, 1 in, 2 leaving) and its countdown; a non-zero state closes open menus.
    virtual void set_field_combat_state(std::uint32_t state, std::uint32_t countdown) = 0;
    /// The step's walking: whether the character moves (or the server drives it) and the stick's power.
    virtual void set_walking_state(bool walking, std::uint8_t raw_power) = 0;
    virtual FieldWalkingState walking_state() const = 0;

    /// The field UI state the frame draws, none for a UI that has no state of its own.
    virtual fieldui::FieldUi* field_ui_state() { return nullptr; }
};

/// The closing part of the local character's defeat presentation.
class DefeatStaticExit {
public:
    virtual ~DefeatStaticExit() = default;
    /// One step; true once the presentation has finished.
    virtual bool step(std::uint64_t& rng_state, std::vector<SoundRequest>& sounds) = 0;
    /// The steps taken so far; its picture shows from 91 on.
    virtual std::uint8_t progress() const { return 0; }
    /// Appends the picture's quads on top of the finished list.
    virtual void push_overlay(draw::DrawList& list) const { (void)list; }
};

/// The statue builder and the particle emitters statues own.
class StatueEffects {
public:
    virtual ~StatueEffects() = default;
    /// A new statue in its first phase with its row's clip, or the builder's error text.
    virtual std::expected<FieldStatue, std::string> load_statue_rows(const StatueUpdate& entry) = 0;
    /// Puts the particle instance of the emitter generation into its finishing state.
    virtual void finish_emitter(std::uint64_t generation) = 0;
};

/// The symbol body builder.
class SymbolBuilder {
public:
    virtual ~SymbolBuilder() = default;
    /// A new symbol with its body and collider, or the builder's error text.
    virtual std::expected<FieldSymbol, std::string> load_symbol_body(const SymbolUpdate& entry) = 0;
};

/// The pond's visual effects.
class PondEffects {
public:
    virtual ~PondEffects() = default;
    /// One state's effect on the pond; appends the codes it gives to `codes`.
    virtual void step_pond(FieldPond& pond, const PondState& state, bool local_player, const PondListener& listener,
                           std::span<const data::NativeVec4> actor_points, std::uint64_t& rng_state,
                           std::vector<std::uint32_t>& codes) = 0;
    /// Clears the pond's busy state.
    virtual void reset_pond(FieldPond& pond, bool ripple) = 0;
};

/// What a step that builds from the place answers before a place is installed.
inline constexpr std::string_view FIELD_NO_PLACE = "the field has no place installed";

/// A spell-effect request of the combat effects: the kind word and the event's fields the kind takes, in order.
struct SpellEffectRequest {
    std::uint32_t kind = 0;  // 0 and 1 the two-target request by its first target's character flag, else 2..18
    EventTarget target;
    EventTarget second_target;
    std::array<std::array<float, 4>, 4> points{};
    std::uint32_t element = 0;
    std::uint32_t value = 0;
    std::uint16_t half = 0;
    std::uint8_t byte = 0;
    std::uint16_t skill = 0;
    std::uint64_t origin = 0;
    friend bool operator==(const SpellEffectRequest&, const SpellEffectRequest&) = default;
};

/// An element request for the combat effects' travel list.
struct ElementTravelRequest {
    std::uint64_t source = 0;
    std::uint32_t element = 0;
    std::array<float, 3> start{};
    std::array<float, 3> end{};
    std::uint64_t extra = 0;
    std::uint16_t skill = 0;
    friend bool operator==(const ElementTravelRequest&, const ElementTravelRequest&) = default;
};

struct FieldScene;

/// What shared field events start in the combat and field visual effects of the scene's place.
class FieldEventEffects {
public:
    virtual ~FieldEventEffects() = default;
    virtual void queue_spell_effect(FieldScene& scene, const SpellEffectRequest& request) = 0;
    virtual void queue_element_travel(FieldScene& scene, const ElementTravelRequest& request) = 0;
    virtual void spawn_spark_pair(FieldScene& scene, const data::NativeVec4& point) = 0;
    /// The particle of a hit on a character, with the hit's element word and value.
    virtual void spawn_hit_particle(FieldScene& scene, std::uint32_t character, std::uint32_t hit_flags,
                                    std::uint32_t value) = 0;
    /// An emitter of the packed particle definition at the point.
    virtual void register_point_emitter(FieldScene& scene, std::uint64_t definition, const data::NativeVec4& point) = 0;
    virtual void start_cast_effect(FieldScene& scene, const data::NativeVec4& point, std::uint64_t origin,
                                   std::uint16_t skill) = 0;
};

/// The effects of the scene's loaded place (`client/field/field_event_effects`); before a place is loaded they
/// start nothing.
std::unique_ptr<FieldEventEffects> scene_event_effects();

/// Where the field hands the shared field events of a page, one at a time and in page order.
class SharedEventRouter {
public:
    virtual ~SharedEventRouter() = default;
    virtual void apply_shared_event(FieldScene& scene, const protocol::FieldEvent& event) = 0;
};
/// Maps each event to the shared handler's record and applies it to the scene with the field's catalogue.
std::unique_ptr<SharedEventRouter> scene_shared_event_router();

/// Why a remote player's body could not be built; an avatar failure is named after the player.
struct RemoteBodyError {
    bool avatar = false;
    std::string text;
};

/// Builds the body (avatar and weapon ribbon) of another player of the scene.
class RemoteBodyBuilder {
public:
    virtual ~RemoteBodyBuilder() = default;
    virtual std::expected<RemoteBody, RemoteBodyError> build_remote_body(const AdmissionEntry& entry) = 0;
};

/// The effect assets every field loads, each behind the subsystem that owns it: the particle effects with the cast
/// assets, the field effect state with its ground-clump assets, and the homing cinematic assets.
struct FieldParticleState;
struct ParticleFx;
class FieldParticleFx {
public:
    virtual ~FieldParticleFx() = default;
    /// The particle state with its cast effects; none for effects that were not loaded.
    virtual FieldParticleState* particle_state() { return nullptr; }
    /// The particle state's particles; none for effects that were not loaded.
    ParticleFx* particle_fx();
};
struct HomingCinematicFx;
/// The field's homing cinematic state, which the queue driver steps and the frame draws.
class HomingCinematicAssets {
public:
    virtual ~HomingCinematicAssets() = default;
    virtual HomingCinematicFx& cinematics() = 0;
};
class CastAssetLoader {
public:
    virtual ~CastAssetLoader() = default;
    virtual std::expected<std::unique_ptr<FieldParticleFx>, std::string> load_cast_assets(
        const world::SceneSource& source) = 0;
};
class EffectStateBuilder {
public:
    virtual ~EffectStateBuilder() = default;
    virtual std::expected<FieldEffectState, std::string> build_effect_state(const world::SceneSource& source) = 0;
};
class HomingAssetLoader {
public:
    virtual ~HomingAssetLoader() = default;
    virtual std::expected<std::unique_ptr<HomingCinematicAssets>, std::string> load_homing_cinematic_assets(
        const world::SceneSource& source) = 0;
};
/// The particle effects and cast assets of the field's "particle" member (`load_cast_assets`).
std::unique_ptr<CastAssetLoader> cast_asset_loader();
/// The field effect state loaded from the source's effect members (`load_field_effect_state`).
std::unique_ptr<EffectStateBuilder> disc_effect_state_builder();
/// The homing cinematic assets of the field's "particle" member; the loader's message on failure.
std::unique_ptr<HomingAssetLoader> homing_asset_loader();

struct FieldEffectLoaders {
    std::unique_ptr<CastAssetLoader> cast = cast_asset_loader();
    std::unique_ptr<EffectStateBuilder> effect_state = disc_effect_state_builder();
    std::unique_ptr<HomingAssetLoader> homing = homing_asset_loader();
};

}  // namespace ostwend::client
