#pragma once

// The UI context of a scene: the field UI with its window skins, fonts and layouts, the game tables the windows
// need, and the town-side extras (the minimap view, a second font copy, the button latch).

#include "desktop/font_text.hpp"
#include "client/town/town_focus.hpp"
#include "client/town/town_numbers.hpp"
#include "fieldui/state/field_ui.hpp"
#include "protocol/admission/appearance.hpp"
#include "world/minimap/minimap_types.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::data {
class Archive;
struct DiscImage;
struct DiscRevision;
struct EnemyRecordLocations;
}  // namespace ostwend::data

namespace ostwend::client {

/// The town minimap's drawing state as a built context starts it: no layers, the three mode words 0 (the first
/// is the counter the input gate flips), zoom 0 (the town frame rewrites it) and scale 0.5 (the HUD scales set it).
world::MinimapView initial_minimap_view();

struct RootTownContext {
    fieldui::FieldUi field_ui;
    world::MinimapView minimap_view = initial_minimap_view();
    desktop::FontBundle spare_fonts;
    std::uint8_t button_latch = 0;
    TownFocus focus;  // the town frame's focus results, until the field UI keeps them
};

/// The character a root town is loaded for, as admitted by the area server.
using AdmittedCharacter = fieldui::CharacterUiRecord;

/// Where the extractors read the game's programs: the opened disc, its revision and the enemy record locations.
struct GameProgramSource {
    const data::DiscImage& disc;
    const data::DiscRevision& revision;
    const data::EnemyRecordLocations& record_locations;
};

/// Builds the context in its fixed order; the first failing step's text (the offline tables' wrapped in
/// "authenticated Lathrim Offline area tables: {}"). The fonts are consumed either way.
std::expected<RootTownContext, std::string> build_root_town_context(const GameProgramSource& source,
                                                                    const data::Archive& archive,
                                                                    const std::optional<AdmittedCharacter>& character,
                                                                    desktop::FontBundle fonts,
                                                                    TownNumber town);


}  // namespace ostwend::client
