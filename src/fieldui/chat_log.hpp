#pragma once

#include "fieldui/chat_types.hpp"

namespace ostwend::fieldui {

/// The window sizes of a layout, before its scale is applied.
ChatLogGeometry chat_log_geometry(const ChatLogLayout& layout);

/// The largest scale at which the whole window, input row included, fits 508 x 444 units (at most 2).
float chat_log_scale_limit(const ChatLogLayout& layout);

/// The nearest position at which the window stays inside the field screen.
void clamp_chat_log_position(const ChatLogLayout& layout, float& x, float& y);

/// The layout with every value brought into its range and the window onto the screen. It cannot fail.
ChatLogLayout clamp_chat_log_layout(ChatLogLayout layout);

}  // namespace ostwend::fieldui
