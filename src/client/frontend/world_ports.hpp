#pragma once

// The town and the field as the front end holds them: what it steps, reports, admits and carries between them.
// The disc-backed forms wrap the town mode and the field scene; the tests hold recording ones.

#include "client/shell/client_mode.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "fieldui/state/field_ui_types.hpp"
#include "protocol/admission/admission_response.hpp"
#include "protocol/admission/request.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostwend::fieldui {
struct FieldUi;
}

namespace ostwend::client {

struct AdmissionEntry;

/// The UI settings a new scene takes over from the one left behind.
struct CarriedUiSettings {
    fieldui::HudScales hud_scales;
    fieldui::ChatLogLayout chat_log_layout;
};

/// A generated-field admission the town asks for.
struct FieldWish {
    std::uint16_t area = 0;
    std::uint64_t value = 0;
    std::uint32_t word = 0;
    friend bool operator==(const FieldWish&, const FieldWish&) = default;
};

/// What both scenes give the front end: their mode for the shell's operations, and the UI they carry over.
class WorldScenePort {
public:
    virtual ~WorldScenePort() = default;
    /// The scene's own mode; none when no mode can step it.
    virtual ClientMode* mode() = 0;
    virtual std::optional<CarriedUiSettings> ui_settings() = 0;
    virtual void apply_ui_settings(const CarriedUiSettings& settings) = 0;
};

/// The root town the front end holds.
class WorldTown : public WorldScenePort {
public:
    /// The generated-field request, cleared as it is taken.
    virtual std::optional<FieldWish> take_field_request() = 0;
    /// The area-server transfer's destination, cleared as it is taken.
    virtual std::optional<std::uint16_t> take_server_switch() = 0;
    virtual std::uint16_t current_area() = 0;
    /// The report of the player's state with its one-shot values taken; none until the town is ready to report.
    virtual std::optional<protocol::requests::TownStateReport> take_report() = 0;
    /// The leave byte, cleared as it is taken.
    virtual bool take_leave() = 0;
    /// The admitted player's number; none before the server gave one.
    virtual std::optional<std::uint32_t> admitted_player() = 0;

    // The steps of a town acknowledgement, in their order.
    /// Whether the snapshot is the player's first arrival, or the check's text.
    virtual std::expected<bool, std::string> check_town_snapshot(const protocol::responses::TownState& state) = 0;
    virtual bool arrival_marked() = 0;
    virtual void start_arrival() = 0;
    virtual std::expected<void, std::string> apply_town_possession(const protocol::Holdings& holdings) = 0;
    virtual void apply_server_outcome(const protocol::ServerOutcome& outcome) = 0;
    /// Moves the town's field UI state out for the field it is handed to; none when the town keeps none.
    virtual std::unique_ptr<fieldui::FieldUi> take_field_ui();
    virtual std::expected<void, std::string> check_field_warp_authority(
        const protocol::responses::TownState& state) = 0;
};

/// The field the front end holds.
class WorldField : public WorldScenePort {
public:
    virtual protocol::AreaLocation location() = 0;
    virtual std::uint32_t player_id() = 0;
    /// The field's report, or none while it waits for the return to the root town with nothing to say.
    virtual std::optional<protocol::requests::FieldStateReport> take_report() = 0;
    /// Whether a choice, an action or a transfer waits to be reported.
    virtual bool has_pending_report() = 0;
    /// The one-shot return to an area server, cleared as it is taken.
    virtual std::optional<std::uint16_t> take_return_request() = 0;
    /// Starts the exit (or the defeat static) toward another location; the answer waits for it.
    virtual void begin_transfer(const protocol::AreaLocation& target) = 0;
    /// Whether a begun transfer's exit has finished with no static shown.
    virtual bool transfer_ready() = 0;
    /// The town's player UI handed over as the field replaces the town.
    virtual std::expected<void, std::string> adopt_town_ui(std::unique_ptr<WorldTown> town) = 0;
    virtual void flush_ui_queue() = 0;

    // The steps of a field acknowledgement, in their order.
    virtual std::expected<void, std::string> admit_surface_transfer(const AdmissionEntry& entry) = 0;
    virtual std::expected<void, std::string> admit_cathedral_transfer(const AdmissionEntry& entry) = 0;
    virtual std::expected<void, std::string> admit_room_transfer(const protocol::DungeonRoomAdmission& room) = 0;
    virtual std::expected<void, std::string> admit_room_snapshot(
        const std::optional<protocol::DungeonRoomAdmission>& room) = 0;
    virtual std::expected<void, std::string> admit_area_instance_snapshot(
        const protocol::responses::FieldState& state) = 0;
    virtual void attach_entrance_effects() = 0;
    virtual std::expected<void, std::string> apply_spring_positions(const protocol::responses::FieldState& state) = 0;
    virtual std::expected<void, std::string> sync_field_symbols(const protocol::responses::FieldState& state) = 0;
    virtual std::expected<void, std::string> sync_field_statues(const protocol::responses::FieldState& state) = 0;
    virtual std::expected<void, std::string> apply_field_world_update(const protocol::responses::FieldState& state) = 0;
    virtual void set_enemy_check(bool on) = 0;
    virtual void apply_field_events(const protocol::responses::FieldState& state) = 0;
    virtual void sync_field_pond(const protocol::responses::FieldState& state, bool has_pond_event) = 0;
    virtual std::expected<void, std::string> apply_field_possession(const protocol::Holdings& holdings) = 0;
    virtual void route_field_ui_event(const protocol::responses::FieldState& state) = 0;
    virtual void forward_field_ui_toggle(bool on) = 0;
    virtual std::expected<void, std::string> admit_field_gate_out(const protocol::responses::FieldState& state) = 0;
};

/// What a root-town admission builds the town from.
struct TownAdmission {
    const protocol::responses::RootTownAdmission& answer;
    protocol::Identity character{};
    std::uint16_t area = 0;
    protocol::Holdings loadout;  // the authoritative one
    protocol::Appearance appearance;
    std::string name;
};

/// What a generated-field admission builds the field from.
struct FieldAdmission {
    const protocol::responses::GeneratedFieldAdmission& answer;
    protocol::Identity character{};
    protocol::Holdings loadout;
    std::uint32_t player = 0;  // the town's admitted player
    protocol::Appearance appearance;
};

/// What a reconnect's retained field is rebuilt from: the answer's field and the UI settings the front end carries.
struct FieldResume {
    const protocol::responses::RetainedFieldEntry& retained;
    CarriedUiSettings settings;
};

/// The builders of the scenes; each gives a complete scene or the first failure's text.
struct WorldLoaders {
    std::function<std::expected<std::unique_ptr<WorldTown>, std::string>(const TownAdmission&)> load_town;
    std::function<std::expected<std::unique_ptr<WorldField>, std::string>(const FieldAdmission&)> load_field;
    std::function<std::expected<std::unique_ptr<WorldField>, std::string>(const FieldResume&)> resume_field;
};

/// Loaders that build nothing: every admission and resume fails with "the world scenes are not part of this front
/// end".
WorldLoaders no_world_loaders();

/// The player's per-character files: the notification feed and the inventory preferences.
class LocalRecords {
public:
    virtual ~LocalRecords() = default;
    /// The stored record of the character, none without a file, or the read's text.
    virtual std::expected<std::optional<fieldui::NotificationFeed>, std::string> read_feed(
        const fieldui::CharacterIdentity& identity) = 0;
    virtual std::expected<std::optional<fieldui::InventoryPreferences>, std::string> read_preferences(
        const fieldui::CharacterIdentity& identity) = 0;
    virtual bool feed_save_due(const RecordRevision& revision) = 0;
    virtual bool preferences_save_due(const RecordRevision& revision) = 0;
    virtual std::expected<void, std::string> write_feed(const fieldui::NotificationFeed& feed) = 0;
    virtual std::expected<void, std::string> write_preferences(const fieldui::InventoryPreferences& preferences) = 0;
};

}  // namespace ostwend::client
