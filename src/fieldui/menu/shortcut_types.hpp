#pragma once

// The Shortcuts page's editor as the field UI holds it while the page is open.

#include "fieldui/cells/cursor.hpp"
#include "fieldui/targeting/action_availability.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ostwend::fieldui {

/// One of the editor's three panels (the group windows, the choice box, the help line): fade state 0 hidden,
/// 1 fading out, 2 shown, 3 fading in; the window's and its texts' alphas.
struct ShortcutPanel {
    std::uint8_t fade = 0;
    std::int32_t alpha = 0;
    std::int32_t text_alpha = 0;
    bool operator==(const ShortcutPanel&) const = default;
};

inline constexpr std::size_t SHORTCUT_GROUP_PANEL = 0;
inline constexpr std::size_t SHORTCUT_CHOICE_PANEL = 1;
inline constexpr std::size_t SHORTCUT_HELP_PANEL = 2;
inline constexpr std::uint8_t SHORTCUT_STEP_MESSAGE = 3;
inline constexpr std::uint8_t SHORTCUT_STEP_LIST = 4;
inline constexpr std::uint8_t SHORTCUT_STEP_TARGETING = 5;

/// The Shortcuts page's editor: the message typed in step 3, the choice cursor, the edit step 0..5, the step
/// the choice box belongs to, the selected slot, the entry waiting for its targeting mode, the panels (with the
/// mode their fades were last started for) and the choice box's cursor trail.
struct ShortcutEditor {
    std::string text;
    std::uint64_t choice_cursor = 0;
    std::uint8_t step = 0;
    std::uint8_t choice_kind = 0;
    std::uint8_t slot = 0;
    std::optional<ShortcutEntry> pending;
    std::array<ShortcutPanel, 3> panels{};
    std::uint8_t panel_mode = 255;  // 255: no fade started yet
    CursorTrail choice_trail;
    bool operator==(const ShortcutEditor&) const = default;
};

}  // namespace ostwend::fieldui
