#pragma once

// The Rift Gate's prompt and the pages of its window (the keyword panel apart), drawn every frame from the
// window's state.

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// The name plate "Rift Gate" with ": Investigate" and the pulsing marker while the window is closed, scaled by
/// the interaction-label scale toward the top-left corner.
void draw_gate_prompt(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

/// The page of the open window: commands, keyword panel, saved list, server list, confirm box, or nothing while
/// waiting for the server.
void draw_warp_list(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
