#pragma once

// The classic chat entry line under the field screen, drawn when the chat window shows no input row of its own:
// the line being typed (or the kept line fading out) in the channel's colour, the caret and the two-row box.

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// Draws the entry line into layer 242 while the chat is on in its classic form and no window is open: the open
/// line with the caret during the second half of its blink, else the kept line; nothing at entry alpha 0.
void draw_chat_entry_line(const FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
