/*
 * Draws one frame of the field UI as a fixed chain of optional window drawers, and applies the
 * settings that chain reads. Control goes from draw_field_ui through draw_windows to
 * draw_field_hud and draw_menus, and a drawer that reports it drew can end the chain early. Layer
 * marks taken before a group of drawing calls let the group be scaled, greyed or flagged
 * afterwards. Flagged primitives are left out of the menu scale, which is applied last, so every
 * overlay has to be flagged before draw_windows returns.
 */
#include "fieldui/hud/hub.hpp"
#include "fieldui/items/descriptions.hpp"

#include "data/core/invariant.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/hud/hud_drawings.hpp"
#include "fieldui/state/field_ui.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ostwend::fieldui {

namespace {

// The finite test comes first because std::clamp hands a NaN back unchanged; infinities also end
// at 0.5, not at the nearer bound.
float clamp_scale(float scale) { return std::isfinite(scale) ? std::clamp(scale, 0.5f, 1.0f) : 0.5f; }

// Calling an empty std::function would throw, so an unfilled entry is skipped here.
template <typename Fn, typename... Args>
void call(const Fn& fn, Args&&... args) {
    if (fn) fn(std::forward<Args>(args)...);
}

// An unfilled entry counts as not drawn, which lets the chain go on to the next window.
template <typename Fn, typename... Args>
bool drew(const Fn& fn, Args&&... args) {
    return fn && fn(std::forward<Args>(args)...);
}

// The menu message window is up while its first two state words are not both 0.
bool message_shown(const FieldUi& ui) { return !menu_message_at_rest(ui.windows.menu_message); }

void draw_menu_message_if_shown(FieldUi& ui, desktop::Layers& layers, const FieldUiDrawers& d) {
    if (message_shown(ui)) call(d.menu_message, ui, layers);
}

void close_prompt(FieldUi& ui) {
    ui.prompt_window.text_state = 0;
    ui.prompt_window.frame_state = 0;
    ui.prompt_window.close_request = desktop::CLOSE_IDLE;
}

// Runs once a frame, before the label is drawn. An expanded target reaches full alpha in six
// frames (24, 48, 72, 96, 120, 128) and a collapsed one fades out in five (100, 72, 44, 16, 0).
// Losing the target clears the alpha at once, so the next one fades in from 0.
void step_target_label_fade(FieldUi& ui) {
    if (!ui.target) {
        ui.target_label_alpha = 0;
    } else if (ui.target_expanded == 1) {
        ui.target_label_alpha = std::min(ui.target_label_alpha + 24, 128);
    } else {
        ui.target_label_alpha = std::max(ui.target_label_alpha - 28, 0);
    }
}

// The party status slots and their bounding box; everything they draw is an overlay of scale class 2.
HudBounds draw_party_slots(FieldUi& ui, desktop::Layers& layers, const FieldUiDrawers& d) {
    const desktop::LayerMark m1 = desktop::layer_marks(layers);
    if (ui.hud_alpha > 0) {
        if (ui.hud_members.empty()) {
            // Without a member list the player's own slot is drawn alone, with the value 0.
            if (ui.player_slot) call(d.party_member_slot, ui, *ui.player_slot, 0, 0.0f, ui.hud_alpha, ui.slot_styles[0], layers);
        } else {
            const std::size_t shown = std::min<std::size_t>(ui.hud_members.size(), 3);
            for (std::size_t i = 0; i < shown; ++i) {
                const float x = 170.0f * static_cast<float>(i);
                // Roster and member list are matched by index; a member beyond the roster's end
                // counts as online.
                const bool offline =
                    ui.party_roster && i < ui.party_roster->size() && (*ui.party_roster)[i].online != 1;
                if (offline) {
                    call(d.member_disconnected, ui, layers, x, 352.0f + static_cast<float>(ui.slot_styles[i].offset_y),
                         ui.hud_alpha);
                }
                // Marked after the disconnected notice, so that only the slot itself is greyed and
                // the notice keeps its colours.
                const desktop::LayerMark slot = desktop::layer_marks(layers);
                // Copied because the drawer gets a mutable FieldUi; a reference could dangle if
                // the list changed during the call.
                const HudMember member = ui.hud_members[i];
                call(d.party_member_slot, ui, member, member.value, x, ui.hud_alpha, ui.slot_styles[i], layers);
                if (offline) desktop::grey_prims_since(layers, slot);
            }
        }
    }
    const float s = ui.hud_scales.player_status;
    // Offsets of the form (1 - s) * q keep the point q in place when added to coordinates scaled
    // about the origin; here q is (-256, 224). At s = 0.5 they are -128 and 112.
    if (s != 1.0f) desktop::scale_prims_since(layers, m1, s, (1.0f - s) * -256.0f, (1.0f - s) * 224.0f);
    HudBounds bounds;
    // Measured after the scaling, so the chat log gets the box as it appears on screen. A box
    // without a finite minimum x is handed on as not valid.
    bounds.box = desktop::bounds_since(layers, m1, desktop::EMPTY_BOUNDS);
    bounds.valid = std::isfinite(bounds.box[0]);
    desktop::set_scale_class_since(layers, m1, draw::ScaleClass{2});
    desktop::flag_prims_since(layers, m1);
    return bounds;
}

bool banner_allowed(const FieldUi& ui) {
    return ui.in_field == 1 && ui.gate_list_open == 0 && ui.gate_out_choice == 0 &&
           (ui.menu_mode == 0 || ui.action.is_set() || ui.dialog != -1);
}

// Stricter than the banner's rule: with no dialog the menu must be closed, dialog 7 leaves the HUD
// up, and dialogs 0, 1, 2 and 4 do so only while their payload flag is 0.
bool status_hud_allowed(const FieldUi& ui) {
    if (ui.in_field != 1 || ui.gate_list_open != 0 || ui.gate_out_choice != 0) return false;
    switch (ui.dialog) {
    case -1: return ui.menu_mode == 0;
    case 7: return true;
    case 0:
    case 1:
    case 2:
    case 4: return ui.dialog_payload.flag == 0;
    default: return false;
    }
}

// A set action selects the enemy scale even for a friendly target, and so does having no target.
float target_label_scale(const FieldUi& ui) {
    const bool friendly = ui.target && (ui.target->friendly_kind != 0 || ui.target->object != 0);
    return !ui.action.is_set() && friendly ? ui.hud_scales.interaction_labels : ui.hud_scales.enemy_status;
}

void draw_target(FieldUi& ui, desktop::Layers& layers, const FieldUiDrawers& d) {
    if (ui.target_expanded == 1) call(d.target_panel, ui, layers, 1.0f);
    call(d.target_label, ui, layers, ui.target_label_alpha, target_label_scale(ui));
}

// The banner, the target and the status HUD of the field; true when the banner branch ran.
bool draw_field_hud(FieldUi& ui, desktop::Layers& layers, const FieldUiDrawers& d, FieldNumbers* numbers) {
    bool banner_ran = false;
    if (banner_allowed(ui)) {
        banner_ran = true;
        const desktop::LayerMark mark = desktop::layer_marks(layers);
        const float scale = ui.hud_scales.large_announcements;
        draw_banner(*ui.window_skins, ui.notices.banner, ui.banner_kind, ui.banner_arg, scale, layers);
        // The steady strip has already been scaled inside draw_banner, so scaling it here would
        // apply the factor twice. The sliding banner is drawn at full size and shrinks about its
        // own line, y 176. This has to come before draw_target, or the target's primitives would
        // be scaled too.
        if (!(ui.banner_kind == 1 && ui.banner_arg == 0)) desktop::scale_layer_about(layers, mark, scale, 256.0f, 176.0f);
        const bool open = no_window_open(ui);
        // With an action or a dialog the target is drawn regardless. Otherwise no window may be
        // open, and a target with a friendly_kind also needs an idle banner and the lowest bit of
        // interaction_ready.
        if (ui.target && (ui.action.is_set() || ui.dialog != -1 ||
                          (open && (ui.target->friendly_kind == 0 ||
                                    (ui.banner_kind == 0 && (ui.interaction_ready & 1) != 0))))) {
            draw_target(ui, layers, d);
        }
    }
    if (status_hud_allowed(ui)) {
        const desktop::LayerMark mark = desktop::layer_marks(layers);
        call(d.field_status_hud, ui, layers);
        if (numbers && !numbers->draw_number_glyphs(layers, 1.0f)) {
            data::invariant_failure("validated Lathrim numeric glyphs");
        }
        // Keeps the markers and the numbers out of the menu scale.
        desktop::flag_prims_since(layers, mark);
    }
    // Wider than the tests above: the banner's cells are shown for any nonzero in_field, whatever
    // gate list or dialog is up.
    if (ui.in_field != 0) {
        const desktop::LayerMark mark = desktop::layer_marks(layers);
        present_batch_ref(*ui.window_skins, ui.notices.banner.cells, layers);
        desktop::scale_layer_about(layers, mark, ui.hud_scales.large_announcements, 256.0f, 128.0f);
    }
    // Tells draw_menus that the target has had its turn, so that its action branch does not draw
    // it a second time.
    return banner_ran;
}

// Picks the windows by priority, mostly by returning at the first state that matches. The order of
// the tests is the precedence: confirm and discard dialogs, overlays, the gate and return choices,
// the warp list, the closed menu, a set action, and last the personal pages. A page value, list
// page or overlay of 255 means none is open.
void draw_menus(FieldUi& ui, desktop::Layers& layers, const FieldUiDrawers& d, bool banner_ran) {
    if (drew(d.confirm_dialog, ui, layers) || drew(d.discard_dialog, ui, layers)) return;
    if (ui.dialog == 6) {
        call(d.menu_message, ui, layers);
        close_prompt(ui);
    }
    // An open personal page with no overlay and no message jumps straight to the page section. A
    // shown message is drawn first, and the tests below still run.
    bool to_pages = false;
    if (ui.personal_page != 255 && ui.overlay == 255) {
        if (message_shown(ui)) call(d.menu_message, ui, layers);
        else to_pages = true;
    }
    if (!to_pages) {
        if (ui.overlay == 0) {
            if (ui.menu_mode != 0) {
                if (ui.personal_page != 255) call(d.personal_page, ui, layers);
                call(d.list_message, ui, layers);
            } else {
                draw_menu_message_if_shown(ui, layers, d);
            }
            return;
        }
        if (ui.overlay != 255) {
            draw_menu_message_if_shown(ui, layers, d);
            return;
        }
        if (ui.gate_out_choice != 0) {
            call(d.gate_out_choice, ui, layers);
            call(d.menu_message, ui, layers);
            return;
        }
        if (ui.windows.return_dialog) {
            call(d.return_dialog, ui, layers);
            call(d.menu_message, ui, layers);
            return;
        }
        // The prompt does not end the chain; the warp list or the closed-menu windows can follow
        // it in the same frame.
        if (gate_prompt_visible(ui)) call(d.gate_prompt, ui, layers);
        if (ui.gate_list_open != 0) {
            call(d.warp_list, ui, layers);
            return;
        }
        if (ui.menu_mode == 0 && ui.dialog == -1) {
            // The loot-rule window comes first, then a shown message; the shortcut palette and the
            // request notice appear only when neither is up.
            if (!drew(d.loot_rule_window, ui, layers)) {
                if (message_shown(ui)) {
                    call(d.menu_message, ui, layers);
                } else {
                    call(d.shortcut_palette, ui, layers);
                    call(d.pending_requests_notice, ui, layers);
                }
            }
            close_prompt(ui);
            return;
        }
        if (ui.action.is_set()) {
            if (!ui.shortcut_label || (ui.shortcut_suspended & 1) != 0) {
                // Covers the frames in which the banner branch did not run and so left the target
                // undrawn.
                if (!banner_ran && ui.target) {
                    if (ui.target_expanded == 1) call(d.target_panel, ui, layers, 1.0f);
                    call(d.target_label, ui, layers, ui.target_label_alpha, ui.hud_scales.enemy_status);
                }
                call(d.party_panel, ui, layers);
                if (ui.list_page == 255 && (ui.dialog == -1 || ui.dialog == 3)) call(d.selected_name, ui, layers);
                else call(d.list_message, ui, layers);
            } else {
                call(d.shortcut_palette, ui, layers);
            }
            return;
        }
    }
    if (ui.personal_page == 255) {
        call(d.member_addresses, ui, layers);
        call(d.menu_help_line, ui, layers);
        return;
    }
    // The inventory tools take the place of the personal page for as long as they draw.
    if (drew(d.inventory_tools, ui, layers)) {
        close_prompt(ui);
        return;
    }
    call(d.personal_page, ui, layers);
    if (ui.personal_page == 8) {
        close_prompt(ui);
        return;
    }
    if (ui.list_page == 255) call(d.stat_description, ui, layers);
    else call(d.list_message, ui, layers);
}

void draw_windows(FieldUi& ui, desktop::Layers& layers, const FieldUiDrawers& d, FieldNumbers* numbers) {
    call(d.chat_entry_line, ui, layers);
    call(d.message_window, ui, layers);
    step_target_label_fade(ui);
    // Has to precede the chat log, which lays itself out around this frame's box.
    const HudBounds bounds = draw_party_slots(ui, layers, d);
    call(d.chat_log, ui, layers, bounds);

    // Short-circuiting matters: once one of these draws, the later ones are not even called, and
    // the captions, the field HUD and the menus are left out too.
    if (drew(d.trade_window, ui, layers) || drew(d.interaction_menu, ui, layers) ||
        drew(d.choice_message, ui, layers) || drew(d.shop_window, ui, layers)) {
        return;
    }
    call(d.shop_caption, ui, layers);
    call(d.place_caption, ui, layers);
    if (drew(d.idol_window, ui, layers) || drew(d.pond_window, ui, layers)) return;
    const bool banner_ran = draw_field_hud(ui, layers, d, numbers);
    draw_menus(ui, layers, d, banner_ran);
}

}  // namespace

void draw_field_ui(FieldUi& ui, desktop::Layers& layers, const FieldUiDrawers& drawers, FieldNumbers* numbers) {
    const desktop::LayerMark m0 = desktop::layer_marks(layers);
    call(drawers.notification_menu, ui, layers);
    // Everything past the notification menu needs the skins, which draw_field_hud dereferences
    // without a test of its own.
    if (ui.window_skins) draw_windows(ui, layers, drawers, numbers);
    if (ui.hud_scales.menu != 1.0f) desktop::scale_unflagged_since(layers, m0, ui.hud_scales.menu);
    // Must follow the menu scale; flagging everything earlier would leave that scale nothing to
    // act on.
    desktop::flag_prims_since(layers, m0);
}

// The initialiser is positional and all its values are floats, so a swapped pair would still
// compile; keep the order in step with HudScales.
HudScales clamp_hud_scales(const HudScales& s) {
    return {clamp_scale(s.player_status), clamp_scale(s.enemy_status),        clamp_scale(s.minimap),
            clamp_scale(s.shortcut),      clamp_scale(s.menu),                clamp_scale(s.large_announcements),
            clamp_scale(s.interaction_labels)};
}

void set_hud_scales(FieldUi& ui, const HudScales& scales) { ui.hud_scales = clamp_hud_scales(scales); }

void apply_field_ui_settings(FieldUiHost& host, const FieldUiSettings& settings) {
    FieldUi& ui = host.ui;
    ui.display_flags.skin_option = settings.skin_option;
    // The option is kept in display_flags as well, since the skins may not exist yet when settings
    // arrive.
    if (ui.window_skins) ui.window_skins->flag = settings.skin_option;
    ui.wide_marker = settings.wide_marker;
    host.host_value = settings.host_value;
    host.host_word = settings.host_word;
    set_hud_scales(ui, settings.scales);
    // Read back after set_hud_scales so that the host gets the clamped value, not the raw setting.
    host.minimap_scale = ui.hud_scales.minimap;
    apply_chat_view_options(ui, settings.chat);
    ui.display_flags.shortcut_option = settings.shortcut_option;
    ui.display_flags.message_option = settings.message_option;
    ui.display_flags.routing = settings.routing;
    set_chat_filter_system(ui.chat_log, settings.routing[6] != 0);
    host.pending.clear();
}

void post_exp_earned(FieldUi& ui, std::int32_t amount) {
    if (amount == 0) return;
    post_system_notice(ui.chat_log, fmt::format("You earned {} EXP.", amount));
}

BonusEffectLine bonus_effect_text(std::uint32_t kind, std::uint32_t index, BonusEffectLine current) {
    if (kind != 1) return current;
    // Tested only for kind 1, so other kinds may carry any index. The bound follows the table's
    // size, while the message's range is fixed text.
    if (index >= BONUS_EFFECT_TEXTS.size()) data::invariant_failure("bonus effect index must be 0 to 4");
    const DescriptionText& text = BONUS_EFFECT_TEXTS[index];
    return {std::string(text.title), std::string(text.description)};
}

}  // namespace ostwend::fieldui
