#pragma once

// What the field scene needs of the subsystems that are not part of it: the player UI and the closing part of the
// defeat presentation. The scene talks to each through one interface with just the operations it calls; a
// subsystem that is not built yet is stood in for by a null service that logs once that it is missing.

#include "client/shell/client_mode.hpp"
#include "client/sound/sound_request.hpp"

#include "fieldui/chat/chat_types.hpp"
#include "fieldui/state/field_ui_types.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ostwend::client {

/// The player UI as the field's mode hooks see it.
class FieldUiService {
public:
    virtual ~FieldUiService() = default;

    /// Clamps the seven scales, keeps the layout word and applies the scales.
    virtual void apply_hud_scales(const fieldui::HudScales& scales) = 0;
    virtual void apply_chat_view_options(const fieldui::ChatLogLayout& layout) = 0;
    virtual std::optional<fieldui::ChatLogLayout> drag_chat_log(std::optional<ScreenPoint> point, bool pressed) = 0;
    virtual std::optional<fieldui::ChatLogLayout> hover_chat_panel(ScreenPoint point, bool pressed) = 0;
    /// Keeps the pointer (already checked finite and placed); true when it is on the chat panel's grip.
    virtual bool set_pointer(std::optional<ScreenPoint> point) = 0;
    virtual bool wide_layout() const = 0;

    virtual bool chat_panel_shown() const = 0;
    virtual bool idle() const = 0;
    virtual bool menu_open() const = 0;
    virtual void close_menu() = 0;
    virtual void open_menu_first_page() = 0;
    virtual bool edit_field_open() const = 0;
    /// Stamps the chat's activity time and scrolls by whole rows, held to the chat's range.
    virtual void scroll_chat(float rows) = 0;
    virtual std::optional<fieldui::ChatSnapshot> snapshot_chat() = 0;

    virtual bool begin_chat_entry() = 0;
    virtual bool cancel_text_entry() = 0;
    virtual bool text_input_active() const = 0;
    virtual void click_chat_panel(ScreenPoint point) = 0;
    virtual void insert_text_input(std::string_view text) = 0;
    virtual void erase_text_input() = 0;
    virtual bool submit_text_input() = 0;

    /// A Tell entry with a recipient list is being typed.
    virtual bool tell_entry_active() const = 0;
    /// Refreshes the Tell candidates; their number.
    virtual std::size_t find_tell_candidates() = 0;
    virtual std::size_t tell_candidate() const = 0;
    virtual void set_tell_candidate(std::size_t index) = 0;
};

/// The closing part of the local character's defeat presentation.
class DefeatStaticExit {
public:
    virtual ~DefeatStaticExit() = default;
    /// One step; true once the presentation has finished.
    virtual bool step(std::uint64_t& rng_state, std::vector<SoundRequest>& sounds) = 0;
};

/// A UI that refuses every operation, logging once that the field UI is not built.
std::unique_ptr<FieldUiService> null_field_ui_service();

}  // namespace ostwend::client
