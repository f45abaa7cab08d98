#pragma once

// The target picker's window, listing the targets of the skill or item being aimed, and the server's answer to
// a target action.

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// Draws the picker's frame, cursor and target names (an extra empty first row for a party member target), scaled
/// by the enemy-status HUD scale about the top-left corner, as overlay entries of scale class 2.
void draw_target_picker(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

/// The server's answer to the action sent in target action state 3 (other states ignore it): accepted, the state
/// moves on by the action's kind and the menu gives way to the HUD; refused, the picker closes, and a shortcut's
/// action also closes every window with sound 20.
void answer_target_action(FieldUi& ui, bool accepted);

}  // namespace ostwend::fieldui
