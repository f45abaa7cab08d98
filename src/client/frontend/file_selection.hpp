#pragma once

// The character file selection screen: the panels' fades by selector mode, the countdown before a deletion may
// be confirmed, where and how a slot's preview stands (read from the server's appearance code), and the
// drawing of one step: the background, the preview on its backdrop, the slot window, the information panel,
// the dialog and the two choice windows.

#include "client/frontend/selector_assets.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/account/slot_menu.hpp"
#include "protocol/admission/message.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::client {

/// What the screen reads of a slot's character from the account's character list.
struct SlotCharacter {
    std::string name;
    std::array<std::uint8_t, 4> appearance{};  // class 0..5, colour, body code, model, as the server sent them
    std::uint16_t level = 0;
    protocol::Identity identity{};  // what the select and delete requests name it by
    std::uint64_t value = 0;
};

/// One step of the preview of the slot under the cursor (0..2): an empty slot drops its preview; a preview built
/// in the last step is shown from this one; a shown preview whose code changed is dropped, to be rebuilt by the
/// next call; otherwise the avatar is built ("invalid server-authoritative character appearance" for a code
/// that names no model, else the creation avatar's failures), and a failure changes nothing.
std::expected<void, std::string> build_selector_preview(SelectorScene& scene, std::uint8_t slot,
                                                        const SlotCharacter* record);

/// One step of a shown preview's idle clip, as a field clip steps; when the clip ends it starts again from its
/// first frame.
void step_preview_clip(SlotPreview& preview);

/// One step of the five panels' fades for the selector mode (0..9): a panel that shows rises by 24, one that does
/// not falls by 28, within 0..128.
void step_selector_fades(SelectorScene& scene, std::uint8_t mode);

/// The scene's countdown of the step: the whole seconds to the deadline rounded up, at most 10, while the mode
/// asks to confirm the deletion again; 0 otherwise.
void update_selector_countdown(SelectorScene& scene, const fieldui::SlotMenu& menu, fieldui::SlotClock::time_point now);

/// Where a slot's preview stands and how it is turned.
struct PreviewPlacement {
    std::array<float, 3> position{};
    float angle = 0.0f;  // radians about the vertical axis
    friend bool operator==(const PreviewPlacement&, const PreviewPlacement&) = default;
};

/// The placement of an appearance code (class, colour, body code, model); none for a class outside 0..5, which
/// the server may send and no table holds.
std::optional<PreviewPlacement> preview_placement(const std::array<std::uint8_t, 4>& appearance);

using SelectorRgb = std::array<std::uint8_t, 3>;

/// The text in the scene's font set at (x, y) on the desktop, as one group of layer 242 of the builder.
void draw_selector_label(const SelectorScene& scene, desktop::Layers& layers, std::string_view text, float x, float y,
                         std::uint8_t alpha, SelectorRgb colour);

inline constexpr std::uint8_t CHOICE_START_DELETE = 0;
inline constexpr std::uint8_t CHOICE_CONFIRM_CANCEL = 1;

/// A CHOICE window of the kind (Start/Delete or Confirm/Cancel) with its cursor trail on the row; nothing at
/// alpha 0.
void draw_choice_window(SelectorScene& scene, desktop::Layers& layers, std::uint8_t kind, std::uint8_t row,
                        std::uint8_t alpha);

/// One step of the screen for the slot under the cursor (0..2) and its character, or none for an empty slot:
/// the fades move, the background and a shown preview's clip advance, and the step's picture is returned. A
/// missing preview or record leaves its parts out.
draw::DrawList file_selection_screen(SelectorScene& scene, std::uint8_t slot, fieldui::SlotState mode,
                                     std::uint8_t confirm_choice, std::uint8_t action_choice,
                                     const SlotCharacter* record);

}  // namespace ostwend::client
