#pragma once

// A party member's status panel (portrait, name plate, the two gauges and their numbers), the per-frame step of
// a slot's colours and shake, and where a world marker lands on the screen.

#include "data/native/native_matrix.hpp"
#include "fieldui/cells/cell_batch.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostwend::data {
struct ScreenTransform;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct HudMember;
struct SkinRecord;
struct SlotStyle;
struct WindowSkins;

/// Longest name, in bytes, a name plate is sized for; longer server names are drawn on a plate of this size.
inline constexpr std::size_t STATUS_NAME_PLATE_BYTES = 32;

/// The panel's cells: the portrait, the name plate with the gauges, and the numbers.
struct StatusPanelCells {
    std::vector<CellItem> portrait;
    std::vector<CellItem> plate;
    std::vector<CellItem> numbers;
};
StatusPanelCells build_status_panel_cells(const HudMember& member, std::uint8_t portrait, float x, float y,
                                          std::int32_t alpha, std::uint32_t portrait_colour, std::uint32_t tint);

/// Draws the panel of `member` with its top-left at (x, y) in desktop units: portrait `portrait` of the skins
/// (or `portrait_skin`) in `portrait_colour` + `tint`, the framed name plate, HP and SP gauges and numbers.
/// `alpha` is held to 0..128; maxima below 1 count as 1.
void draw_status_panel(const WindowSkins& skins, const HudMember& member, std::uint8_t portrait, float x, float y,
                       desktop::Layers& layers, std::int32_t alpha, const std::optional<SkinRecord>& portrait_skin,
                       std::uint32_t portrait_colour, std::uint32_t tint);

/// One frame of a slot's style: its timers count down; when enabled, the faded red, the low-HP pulse (28
/// frames a period, by `frame`) or the plain grey, the hit flash and the shake.
void step_slot_style(SlotStyle& style, bool faded, std::int32_t hp, std::int32_t max_hp, std::uint32_t frame,
                     bool enabled);

enum class MarkerKind : std::uint8_t { OnScreen, OffScreen };

/// Where a marker lands, in pixels of the 512 x 448 screen: a label of `size` 12..102, or an edge arrow.
struct MarkerPlacement {
    MarkerKind kind = MarkerKind::OffScreen;
    std::int32_t size = 0;  // OnScreen only
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const MarkerPlacement&) const = default;
};

/// What `place_marker` places: the target's position, its label height and its distance from the camera.
struct MarkerTarget {
    data::NativeVec4 position{};
    data::NativeFloat height;
    data::NativeFloat distance;
};

/// The marker of `target` seen through `view` from the camera at `camera` facing `heading` radians; `wide` lets
/// it stray 85 pixels further to either side.
MarkerPlacement place_marker(const data::ScreenTransform& view, const MarkerTarget& target,
                             const data::NativeVec4& camera, data::NativeFloat heading, bool wide);

}  // namespace ostwend::fieldui
