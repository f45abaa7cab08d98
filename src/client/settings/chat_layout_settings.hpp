#pragma once

#include "fieldui/chat/chat_types.hpp"

namespace ostwend::client {

struct Settings;

/// The chat log layout of the record's chat_log keys, values passed through unchecked.
fieldui::ChatLogLayout chat_log_layout_from_settings(const Settings& settings);

/// Stores a layout back into the chat_log keys: the flags as given, sizes, colours and position
/// normalised, and the retired experimental window switched off.
void apply_chat_log_layout(Settings& settings, const fieldui::ChatLogLayout& layout);

}  // namespace ostwend::client
