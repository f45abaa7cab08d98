#pragma once

// The field frame's last commands: a shrunken view of the picture inside the viewport with the frame outside it
// blacked out, then the frame's two overlay lists.

#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"

#include <vector>

namespace ostwend::client {

/// What the field frame hands to its overlay step.
struct FieldOverlayFrame {
    bool black_clear = false;  // the frame starts from black
    desktop::Viewport viewport = desktop::DEFAULT_VIEWPORT;
    std::vector<draw::Cmd> first_overlay;
    std::vector<draw::Cmd> second_overlay;
};

/// Sets the black clear when asked; for a viewport other than the default, pushes the picture drawn so far as a
/// sprite scaled about the viewport's centre and clipped to it, and four black sprites over the frame outside the
/// viewport's scissor; then appends both overlay lists in order.
void push_viewport_overlay(const FieldOverlayFrame& frame, draw::DrawList& list);

}  // namespace ostwend::client
