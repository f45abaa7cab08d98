#pragma once

// The chat window's pointer input (clicks on its buttons and tabs, moving, resizing and scaling it) and the hand-over
// of the chat between scenes. Pointer positions are field-screen units; in widescreen x is shifted by half the
// extension before use.

#include "fieldui/chat/chat_types.hpp"

#include <optional>

namespace ostwend::fieldui {

struct FieldUi;

struct ChatPointer {
    float x = 0.0f;
    float y = 0.0f;
};

/// A click: a recorded button (last recorded first, half-open), else the tab bar; whether the chat took it.
bool click_chat_panel(FieldUi& ui, float x, float y);

/// A press, a motion, or the release (no pointer) of a move or resize drag; the changed active layout.
std::optional<ChatLogLayout> drag_chat_log(FieldUi& ui, std::optional<ChatPointer> pointer, bool pressed);

/// The grip's scale drag, tried before `drag_chat_log`; the changed active layout.
std::optional<ChatLogLayout> hover_chat_panel(FieldUi& ui, std::optional<ChatPointer> pointer, bool pressed);

/// Whether the chat wants the pointer: over the grip, or a scale drag under way.
bool chat_grip_hovered(FieldUi& ui, std::optional<ChatPointer> pointer);

/// The persistent part of the chat log, copied.
ChatSnapshot snapshot_chat_state(const FieldUi& ui);

/// Installs a snapshot under this field UI's own System filter and layout, its pointer interaction at rest.
void restore_chat_state(FieldUi& ui, ChatSnapshot snapshot);

}  // namespace ostwend::fieldui
