#pragma once

// The one per-frame drawing of a scene's whole field UI, the same chain for the town and the field, and the
// settings side of the field UI: HUD scales, the options a client mode hands in, the experience line.

#include "fieldui/chat/chat_types.hpp"
#include "fieldui/state/field_ui_types.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct FieldUiHost;
struct HudMember;
struct SlotStyle;

/// The box of the party slots as drawn this frame, for the chat log to keep clear of.
struct HudBounds {
    bool valid = false;
    std::array<float, 4> box{};  // min x, min y, max x, max y
};

/// The field's floating numbers, which the field scene owns; the town has none.
class FieldNumbers {
public:
    virtual ~FieldNumbers() = default;
    /// Draws the numbers' glyphs at the scale; false when the glyph texture is not the validated one.
    virtual bool draw_number_glyphs(desktop::Layers& layers, float scale) = 0;
};

/// The window drawers the hub calls in the game's order. Each window fills its entry as it is built; an empty
/// entry draws nothing (and reports that it drew nothing). A drawer returning bool reports whether it drew.
struct FieldUiDrawers {
    using Draw = std::function<void(FieldUi&, desktop::Layers&)>;
    using DrawIf = std::function<bool(FieldUi&, desktop::Layers&)>;

    Draw notification_menu;
    Draw chat_entry_line;
    Draw message_window;
    std::function<void(FieldUi&, const HudMember&, std::uint64_t value, float x, std::int32_t alpha, const SlotStyle&,
                       desktop::Layers&)>
        party_member_slot;
    std::function<void(FieldUi&, desktop::Layers&, float x, float y, std::int32_t alpha)> member_disconnected;
    std::function<void(FieldUi&, desktop::Layers&, const HudBounds&)> chat_log;
    DrawIf trade_window;
    DrawIf interaction_menu;
    DrawIf choice_message;
    DrawIf shop_window;
    Draw shop_caption;
    Draw place_caption;
    DrawIf idol_window;
    DrawIf pond_window;  // true while the pond window is open
    std::function<void(FieldUi&, desktop::Layers&, float scale)> target_panel;
    std::function<void(FieldUi&, desktop::Layers&, std::int32_t alpha, float scale)> target_label;
    Draw field_status_hud;
    DrawIf confirm_dialog;
    DrawIf discard_dialog;
    Draw menu_message;
    Draw personal_page;
    Draw list_message;
    Draw gate_out_choice;
    Draw return_dialog;
    Draw gate_prompt;
    Draw warp_list;
    Draw shortcut_palette;
    Draw pending_requests_notice;
    DrawIf loot_rule_window;  // true while the loot-rule window holds the menu (it then draws its own message)
    Draw party_panel;
    Draw selected_name;
    Draw member_addresses;
    Draw menu_help_line;
    DrawIf inventory_tools;
    Draw stat_description;
};

/// Draws one frame of the field UI in the game's order: the notification menu, the chat entry and message
/// windows, the party slots, the chat log, the first window of the chain that draws, the field HUD, the menus,
/// then the menu scale over what is not an overlay. `numbers` is the field's, none in the town.
void draw_field_ui(FieldUi& ui, desktop::Layers& layers, const FieldUiDrawers& drawers, FieldNumbers* numbers);

/// The seven scales, each into 0.5..1.0; non-finite values become 0.5.
HudScales clamp_hud_scales(const HudScales& scales);
/// Stores the clamped scales.
void set_hud_scales(FieldUi& ui, const HudScales& scales);

/// The UI options a client mode hands to its scenes' field UI.
struct FieldUiSettings {
    ChatLogLayout chat;
    std::uint64_t host_value = 0;
    std::uint32_t host_word = 0;
    HudScales scales;
    std::uint8_t skin_option = 0;
    std::uint8_t wide_marker = 0;
    std::uint8_t shortcut_option = 0;
    std::array<std::uint8_t, 8> routing{};  // the notification routing; its seventh byte filters System lines
    std::uint8_t message_option = 0;
};

/// Applies the options: scales, chat view, routing (the chat log's System filter kept in range), and empties the
/// host's pending entries.
void apply_field_ui_settings(FieldUiHost& host, const FieldUiSettings& settings);

/// "You earned {} EXP." as a System notice; nothing for 0.
void post_exp_earned(FieldUi& ui, std::int32_t amount);

/// The title and description of the status page's bonus-effect line.
struct BonusEffectLine {
    std::string title;
    std::string description;
    friend bool operator==(const BonusEffectLine&, const BonusEffectLine&) = default;
};

/// For kind 1 the texts of bonus effect `index` (0..4; above is an invariant violation), replacing `current`;
/// any other kind gives `current` back unchanged.
BonusEffectLine bonus_effect_text(std::uint32_t kind, std::uint32_t index, BonusEffectLine current);

}  // namespace ostwend::fieldui
