#pragma once

// What the field scene needs of the subsystems that are not part of it: the player UI, the closing part of the
// defeat presentation, and the builders and effects of statues, symbol bodies and the pond. The scene talks to each
// through one interface with just the operations it calls; a subsystem that is not built yet is stood in for by a
// null service that logs once that it is missing.

#include "client/field/field_event_types.hpp"
#include "client/effects/ground_spray/ground_spray_fx.hpp"
#include "client/field/field_object_types.hpp"
#include "client/shell/client_mode.hpp"
#include "client/sound/sound_request.hpp"

#include "fieldui/chat/chat_types.hpp"
#include "fieldui/state/field_ui_types.hpp"
#include "world/model/scene_cache.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::client {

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
};

/// The closing part of the local character's defeat presentation.
class DefeatStaticExit {
public:
    virtual ~DefeatStaticExit() = default;
    /// One step; true once the presentation has finished.
    virtual bool step(std::uint64_t& rng_state, std::vector<SoundRequest>& sounds) = 0;
};

/// Refuses every operation; the base of UIs that answer only a few.
class NullFieldUiService : public FieldUiService {
public:
    NullFieldUiService();
    void apply_hud_scales(const fieldui::HudScales&) override {}
    void apply_chat_view_options(const fieldui::ChatLogLayout&) override {}
    std::optional<fieldui::ChatLogLayout> drag_chat_log(std::optional<ScreenPoint>, bool) override { return {}; }
    std::optional<fieldui::ChatLogLayout> hover_chat_panel(ScreenPoint, bool) override { return {}; }
    bool set_pointer(std::optional<ScreenPoint>) override { return false; }
    bool wide_layout() const override { return false; }
    bool chat_panel_shown() const override { return false; }
    bool idle() const override { return false; }
    bool menu_open() const override { return false; }
    void close_menu() override {}
    void open_menu_first_page() override {}
    bool edit_field_open() const override { return false; }
    void scroll_chat(float) override {}
    std::optional<fieldui::ChatSnapshot> snapshot_chat() override { return {}; }
    bool begin_chat_entry() override { return false; }
    bool cancel_text_entry() override { return false; }
    bool text_input_active() const override { return false; }
    void click_chat_panel(ScreenPoint) override {}
    void insert_text_input(std::string_view) override {}
    void erase_text_input() override {}
    bool submit_text_input() override { return false; }
    bool tell_entry_active() const override { return false; }
    std::size_t find_tell_candidates() override { return 0; }
    std::size_t tell_candidate() const override { return 0; }
    void set_tell_candidate(std::size_t) override {}
    bool open_pond(std::int32_t, std::uint16_t) override { return false; }
    void update_pond_dialogue(const PondDialogue&, bool, bool) override {}
    std::int32_t pond_window_state() const override { return -1; }
    bool pond_rewards_queued() const override { return false; }
    void queue_pond_reward(std::uint16_t, std::uint8_t) override {}
    void enter_pond_closing(std::int32_t) override {}
    void queue_item_receipt(std::uint16_t, std::uint8_t) override {}
    void queue_notice(std::uint8_t) override {}
};

/// A UI that refuses every operation, logging once that the field UI is not built.
std::unique_ptr<FieldUiService> null_field_ui_service();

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

/// Builders that make bare bodies (no model, no clips, no collider) and effects that do nothing, each logging once
/// that its subsystem is not built.
std::unique_ptr<StatueEffects> null_statue_effects();
std::unique_ptr<SymbolBuilder> null_symbol_builder();
std::unique_ptr<PondEffects> null_pond_effects();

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

/// What shared field events start in the combat and field visual effects.
class FieldEventEffects {
public:
    virtual ~FieldEventEffects() = default;
    virtual void queue_spell_effect(const SpellEffectRequest& request) = 0;
    virtual void queue_element_travel(const ElementTravelRequest& request) = 0;
    /// Starts the chest flash in the first free effect slot; false when none was free.
    virtual bool start_chest_flash_slot(const data::NativeVec4& point, bool untrapped) = 0;
    virtual void spawn_spark_pair(const data::NativeVec4& point) = 0;
    virtual void start_cast_effect(const data::NativeVec4& point, std::uint64_t origin, std::uint16_t skill) = 0;
};

/// Effects that start nothing (no slot is ever free), logging once that they are not built.
std::unique_ptr<FieldEventEffects> null_field_event_effects();

/// The effect assets every field loads, each behind the subsystem that owns it: the particle effects with the cast
/// assets, the field effect state with its ground-clump assets, and the homing cinematic assets.
class FieldParticleFx {
public:
    virtual ~FieldParticleFx() = default;
};
class HomingCinematicAssets {
public:
    virtual ~HomingCinematicAssets() = default;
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
/// Loaders that read nothing, each logging once that its subsystem is not built: empty particle effects and homing
/// assets, and an effect state of free slots without ground-clump assets.
std::unique_ptr<CastAssetLoader> null_cast_asset_loader();
std::unique_ptr<EffectStateBuilder> null_effect_state_builder();
std::unique_ptr<HomingAssetLoader> null_homing_asset_loader();

struct FieldEffectLoaders {
    std::unique_ptr<CastAssetLoader> cast = null_cast_asset_loader();
    std::unique_ptr<EffectStateBuilder> effect_state = null_effect_state_builder();
    std::unique_ptr<HomingAssetLoader> homing = null_homing_asset_loader();
};

}  // namespace ostwend::client
