#pragma once

// Cell items into sprites: one presentation is one group of the layer its sheet kind names, cut from one skin.

#include <cstdint>
#include <optional>
#include <span>

#include "desktop/scene_view.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/window_skins.hpp"

namespace ostwend::desktop {
struct Layers;
struct MessageWindow;
struct WindowAtlas;
}

namespace ostwend::fieldui {

/// The whole desktop as a scissor, vertical factor 1.0 for sheet kinds 20 and 21 and 6/7 for the others.
desktop::Scissor sheet_scissor(std::uint8_t sheet_kind);
/// The whole desktop with factors 1.0 and 6/7: the scissor of the text layers.
desktop::Scissor text_scissor();

/// The items through the full-screen scissor of their first item's sheet kind; an empty list draws nothing.
void present_cell_batch(std::span<const CellItem> items, const SkinSheets& skins, desktop::Layers& layers, float scale);
/// The same at scale 1.0.
void present_batch_ref(const SkinSheets& skins, std::span<const CellItem> items, desktop::Layers& layers);

/// The items drawn from the first item's sheet kind's skin on its layer; nothing for a kind without one.
void render_batch_with_skin(std::span<const CellItem> items, const SkinSheets& skins, desktop::Layers& layers,
                            float scale, const desktop::Scissor& scissor);

/// The items as one group of sprites of the layer, cut from the skin.
void render_cell_batch(std::span<const CellItem> items, const SkinRecord& skin, desktop::Layers& layers, float scale,
                       const desktop::Scissor& scissor, std::int16_t layer);

/// The message windows' frame texture: the skins' window sheet, when they hold one.
std::optional<desktop::WindowAtlas> window_atlas(const WindowSkins& skins);
/// One step of a message window, drawn in the skins' small fixed font over their window sheet.
/// `colours`: bytes 0..2 the text colour, bytes 4..6 the highlighted choice colour.
void step_skinned_message(desktop::MessageWindow& window, const WindowSkins& skins, std::uint64_t colours,
                          desktop::Layers& layers);

}  // namespace ostwend::fieldui
