#pragma once

// The records the field and its player UI hand each other: outcomes held back for a later step, the request the
// UI raises for the front end, the UI's outgoing sound events, its chosen entry, the step's filtered pad and the
// portal banner.

#include "fieldui/core/ui_requests.hpp"
#include "protocol/admission/server_outcome.hpp"

#include <array>
#include <cstdint>

namespace ostwend::client {

/// An outcome applied to the player UI once its delay has counted down.
struct DeferredOutcome {
    protocol::ServerOutcome outcome;
    std::uint8_t delay = 0;
    friend bool operator==(const DeferredOutcome&, const DeferredOutcome&) = default;
};

/// The delay the next deferred outcome waits after one has been deferred.
inline constexpr std::uint8_t OPEN_REQUEST_DELAY = 21;

inline constexpr std::uint8_t UI_REQUEST_RETURN = 22;
inline constexpr std::uint8_t UI_REQUEST_GATE_OUT = 24;
inline constexpr std::uint8_t UI_REQUEST_ITEM_USE = 32;
inline constexpr std::uint8_t UI_REQUEST_WARP = 33;

/// The player UI's request slot and its outgoing sound events are the field UI's own records.
using UiRequest = fieldui::UiRequest;
using UiOutgoingEvent = fieldui::UiEvent;

/// The UI's current selection: the interaction window's entry, or the target list's entry under its cursor.
struct ChosenEntry {
    std::uint32_t state = 0;
    std::uint64_t id = 0;
    std::uint64_t word = 0;
    std::uint32_t character = 0;
    friend bool operator==(const ChosenEntry&, const ChosenEntry&) = default;
};

/// The step's pad as the UI filtered it.
struct InputCapture {
    std::uint32_t map_button = 0;
    std::uint32_t button_value = 0;
    std::uint32_t stick_word = 0;
    std::uint8_t stick_power = 0;
    float stick_direction = 0.0f;
    std::uint8_t capture_gameplay = 0;
    std::uint8_t walking_block = 0;
    std::uint8_t capture_interaction = 0;
    std::uint8_t button_mask = 0;
    friend bool operator==(const InputCapture&, const InputCapture&) = default;
};

/// The banner the UI shows over the field once its portals have settled.
struct PortalBanner {
    std::uint32_t first = 1;
    std::uint32_t second = 90;
    float scale = 2.0f;
    std::uint32_t text = 33;
    std::uint32_t sub_text = 0;
    friend bool operator==(const PortalBanner&, const PortalBanner&) = default;
};

/// What a session snapshot says of a Gate Out.
struct GateOutAuthority {
    bool gate_out = false;
    std::uint16_t origin_server = 0;
    friend bool operator==(const GateOutAuthority&, const GateOutAuthority&) = default;
};

/// An item the UI wants reported: tag 2 none, 0 sent, else pending.
struct UiOutgoingItem {
    std::uint64_t tag = 2;
    std::uint64_t value = 0;
    friend bool operator==(const UiOutgoingItem&, const UiOutgoingItem&) = default;
};

/// What the UI reads of the field when it updates.
struct FieldUiView {
    std::uint64_t area_kind = 0;
    std::array<float, 4> position{};
};

}  // namespace ostwend::client
