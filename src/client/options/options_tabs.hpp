#pragma once

// The rows of the options window's eight tabs, built each frame from a snapshot of the live options.

#include "client/settings/options_action.hpp"
#include "client/settings/settings.hpp"
#include "fieldui/chat/chat_types.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostwend::client {

/// The live option values the options window reads; the shell fills it every frame.
struct OptionsSnapshot {
    fieldui::ChatLogLayout chat;
    // Renderer values the tabs show.
    std::uint32_t render_scale = 4;
    std::uint32_t hud_render_scale = 4;
    float exposure = 1.0f;
    float crt_thickness = 0.35f;
    std::uint8_t aspect_mode = 0;  // 0 original, 1 widescreen, 2 stretch
    bool edge_aa = false;
    bool hdr_tonemap = false;
    bool crt = false;
    EffectHideScope hide_buff_effects = EffectHideScope::Off;
    EffectHideScope hide_debuff_effects = EffectHideScope::Off;
    RenderDistance entity_distance = RenderDistance::Max;
    RenderDistance scenery_distance = RenderDistance::Max;
    float bgm_volume = 1.0f;
    float se_volume = 1.0f;
    std::uint32_t resolution_width = 960;  // the window's size while borderless
    std::uint32_t resolution_height = 720;
    std::uint32_t fps_cap = 240;  // 0: no cap
    /// Player status, enemy status, minimap, shortcut, menu, large announcements, interaction labels.
    std::array<float, 7> hud_scales{0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    float actor_draw_distance = 24000.0f;
    bool swap_confirm_cancel = false;
    bool hold_to_attack = false;
    bool disable_autorun = false;
    bool disable_dpad_movement = false;
    bool borderless = false;
    bool vsync = true;
    bool fps_counter = false;
    bool shortcut_hud_enabled = true;
    /// Chests, breakables, key items, Hald rewards, party, personal, filter-system.
    std::array<bool, 7> routing{};
    bool silent_chest_disarm = false;
    bool hide_trap_messages = false;
};

enum class OptionRowKind : std::uint8_t { Heading, Button, Combo, Checkbox, Slider, Color, Text };

struct ComboItem {
    std::string label;
    OptionsAction action;

    bool operator==(const ComboItem&) const = default;
};

/// One row of a tab. `value` is the combo preview, the button caption or the text row's text.
struct OptionRow {
    OptionRowKind kind = OptionRowKind::Heading;
    std::string label;
    std::string value;
    std::vector<ComboItem> items;  // combo only
    OptionsAction action;          // button: pressed; checkbox: toggled (the current bool negated)
    float slider_min = 0.0f;
    float slider_max = 0.0f;
    float slider_value = 0.0f;
    std::uint8_t slider_slot = 0;
    fieldui::Rgb8 color;
    std::uint8_t color_tag = 0;  // the tag the colour setter writes
    OptionsAction current;       // the row's current value
};

inline constexpr std::size_t OPTIONS_TAB_COUNT = 8;
inline constexpr std::size_t OPTIONS_CHAT_TAB = 6;

/// Action tag of each slider slot.
inline constexpr std::array<std::uint8_t, 11> OPTIONS_SLIDER_TAGS{0, 1, 15, 17, 18, 19, 20, 21, 45, 22, 23};

/// Whether a slider slot shows its value as a percentage.
bool slider_slot_is_percent(std::uint8_t slot);

/// The rows of one tab in display order: 0 Display, 1 Graphics, 2 Interface, 3 Retro, 4 Game, 5 Controls,
/// 6 Chat, 7 Sound; any other index gives the Retro rows.
std::vector<OptionRow> build_option_rows(std::uint64_t tab, const OptionsSnapshot& snapshot);

/// Equal tags and equal payloads, floats compared by value.
bool same_option_value(const OptionsAction& a, const OptionsAction& b);

/// The action of a colour row for a packed colour (red in the low byte, then green, then blue).
OptionsAction color_row_action(const OptionRow& row, std::uint32_t packed);

std::vector<ComboItem> render_distance_labels(std::span<const RenderDistance> values, std::uint8_t tag);
std::vector<ComboItem> effect_hide_scope_labels(std::span<const EffectHideScope> values, std::uint8_t tag);
std::vector<ComboItem> fps_cap_labels(std::span<const std::uint32_t> values);
std::vector<ComboItem> seconds_labels(std::span<const std::uint16_t> values);
/// "1x" .. for an inclusive range; empty when it is inverted.
std::vector<ComboItem> scale_labels(std::uint32_t first, std::uint32_t last);
/// "4 lines" .. for an inclusive range; empty when it is inverted.
std::vector<ComboItem> line_count_labels(std::uint8_t first, std::uint8_t last);
/// "2x - 1024 x 896" .. render scales of an inclusive range; empty when it is inverted.
std::vector<ComboItem> render_scale_labels(std::uint32_t first, std::uint32_t last);

}  // namespace ostwend::client
