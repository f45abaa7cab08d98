#pragma once

// The field's bridge to the player UI and the front end: installing the UI, routing the server's outcomes and
// answers into it (at once or after a delay), the Gate Out check, the per-step UI context, each world update
// (portals, breakable objects and their labels, the portal banner), the split of a page's field events between
// the shared-event handler and the event timeline, and the outbox the front end's status report drains.

#include "client/field/field_scene.hpp"

#include "protocol/admission/field_events.hpp"
#include "protocol/admission/server_outcome.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace ostwend::client {

inline constexpr std::string_view FIELD_UI_MISSING = "player UI installed before entering field";
inline constexpr std::string_view FIELD_UI_MISSING_FOR_WORLD = "field UI installed before world updates";
inline constexpr std::string_view GATE_OUT_OTHER_ORIGIN =
    "field Gate Out authority named a different origin Zere Dezezu";

/// The UI context of one field step.
struct FieldUiContext {
    std::uint8_t target_request = 2;  // 2 nothing shown; 1 an entry with an odd state word is chosen; else 0
    std::uint64_t target_id = 0;
    std::uint8_t target_cancel = 2;   // 2 nothing shown; 1 the chosen entry's state word is 2; else 0
    std::optional<std::uint64_t> entry_reference;
    InputCapture capture;
    std::uint8_t character_target = 0;
    std::uint32_t character_id = 0;
    std::uint8_t map_mode = 1;
    std::uint8_t gate_out = 0;
    friend bool operator==(const FieldUiContext&, const FieldUiContext&) = default;
};

/// What the status report sends for the field.
struct FieldOutbox {
    FieldPendingId action;
    FieldPendingId target;
    FieldPendingId item;
    FieldPendingId ui_item;
    std::array<std::uint8_t, 8> notice{};
    std::array<float, 4> position{};
    friend bool operator==(const FieldOutbox&, const FieldOutbox&) = default;
};

/// The page's closed-frame mark.
struct ClosedFrameMark {
    std::uint8_t tag = 0;  // 1: the frame is closed
    std::uint64_t frame = 0;
};

/// Resets the UI, hands it the field's place and makes it the field's UI (a previous one is dropped).
void install_field_player_ui(FieldScene& scene, std::unique_ptr<FieldUiService> ui);

/// Routes the page's outcome: a target-lock reply stays in the UI; kinds 9, 16, 17 and 25 wait
/// `open_request_code` steps; everything else reaches the UI at once.
void route_field_ui_event(FieldScene& scene, std::uint8_t server_ui_byte, const protocol::ServerOutcome& outcome);

/// Answers the UI's party question with the page's byte (255 none; 0 accepts).
void apply_party_answer(FieldScene& scene, std::uint8_t answer);

/// The page's session snapshot for the UI, and its Gate Out.
std::expected<void, std::string> admit_field_gate_out(FieldScene& scene, const protocol::SessionSnapshot& snapshot);

/// Applies every deferred outcome at once, in order, up to one of kind 0xFFFF (dropped with all after it).
void flush_field_ui_queue(FieldScene& scene);

/// The step's UI context; `pad` is the frame input while the player is in plain control, else all zero.
FieldUiContext update_field_context(FieldScene& scene, const std::array<std::uint8_t, 40>& pad,
                                    std::uint8_t permission);

/// Portals, breakable objects and pending labels of one world update.
std::expected<void, std::string> apply_field_world_update(FieldScene& scene, bool reset, bool complete,
                                                          std::span<const PortalRecord> portals,
                                                          std::span<const EnemyUpdate> enemies,
                                                          std::span<const PickupUpdate> objects);

/// The page's field events: the shared kinds to the shared handler at once, the others into the timeline.
void apply_field_events(FieldScene& scene, std::span<const protocol::FieldEvent> events, ClosedFrameMark mark);

/// Drains what the status report sends.
void take_field_outbox(FieldScene& scene, FieldOutbox& out);

/// True for the kinds handed at once to the shared handler.
bool is_shared_field_event_kind(std::uint8_t kind);

/// The first player a decoded event names (a player field, or an actor that is a player).
std::optional<std::uint32_t> field_event_player(const protocol::FieldEvent& event);

}  // namespace ostwend::client
