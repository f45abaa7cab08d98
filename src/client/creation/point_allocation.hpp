#pragma once

// The third creation screen: ten bonus points spread over the eight combat stats (at most ten on one), with the
// resulting values, a gauge per row, the preview and the status card; "Done" moves on, "Cancel" goes back.

#include "client/creation/creation_assets.hpp"
#include "client/creation/creation_avatar.hpp"
#include "client/creation/creation_cursor.hpp"
#include "data/tables/lathrim_creation.hpp"
#include "draw/draw_list.hpp"
#include "input/pad_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::data {
class Archive;
struct Catalog;
}  // namespace ostwend::data

namespace ostwend::client {

inline constexpr std::uint8_t POINT_ALLOCATION_DONE = 0;
inline constexpr std::uint8_t POINT_ALLOCATION_CANCEL = 1;
inline constexpr std::uint8_t POINT_ALLOCATION_NONE = 2;

struct PointAllocationScreen {
    desktop::FontBundle fonts;
    desktop::NameSubstitution name_substitution;
    fieldui::SkinSheets skin;  // portraits[0] the appearance's portrait, the window and ASCII sheets
    desktop::AnmPlayer camera_clip;
    desktop::AnmPlayer background_clip;
    desktop::AnmPlayer stage_clip;
    std::optional<CreationAvatar> avatar;
    data::CreationAppearance appearance;
    std::vector<SoundRequest> sounds;
    std::optional<std::string> error;
    std::shared_ptr<const data::Archive> source;
    std::shared_ptr<const data::Catalog> catalog;  // the starter equipment's stats
    CreationScene scene;
    CreationCursor cursor;
    std::array<std::uint16_t, 8> points{};
    std::uint16_t remaining = data::CREATION_POINTS;
    std::uint8_t row = 0;  // 0..7 the stats, 8 "Done", 9 "Cancel"
    std::uint32_t confirm_mask = 0x20;
    std::uint8_t result = POINT_ALLOCATION_NONE;
};

/// The screen, or the first failure's text: the scene reader's, "xdttopen0: missing {animation}", or
/// "{member}::{texture} is missing" for xwindow, xasc00 and xwin_f00.
std::expected<PointAllocationScreen, std::string> load_point_allocation_screen(
    std::shared_ptr<const data::Archive> source, desktop::FontBundle fonts, std::uint32_t confirm_mask,
    std::shared_ptr<const data::Catalog> catalog);

/// A new allocation of ten free points for the appearance, with its portrait and preview (failures in `error`).
void open_point_allocation_screen(PointAllocationScreen& screen, const data::CreationAppearance& appearance);

/// One step: the input, then the picture.
draw::DrawList point_allocation_screen(PointAllocationScreen& screen, const input::PadFrame& pad);

/// The value shown for each stat (tenths dropped) and whether it shows above the value without points.
struct AllocationValue {
    std::int16_t value = 0;
    bool raised = false;
    friend bool operator==(const AllocationValue&, const AllocationValue&) = default;
};
std::array<AllocationValue, 8> allocation_values(const PointAllocationScreen& screen);

/// Refuses the point-allocation development mode after loading what it shares with the front end.
std::string reject_point_allocation_comparison(std::shared_ptr<const data::Archive> source, desktop::FontBundle fonts);

}  // namespace ostwend::client
