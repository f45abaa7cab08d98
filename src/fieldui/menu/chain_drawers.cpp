/*
 * Fills the window chain's drawer table and builds the town's field UI state. The table's entries
 * are lambdas without captures that take the state as an argument, fetch the window skins from it
 * and pass both to the window's drawing function. A town frame goes through draw_town_field_ui,
 * which hands the table to draw_field_ui. The state must hold its skins before that, and
 * build_town_field_ui is what stores them there. Drawers with a bool result pass the window
 * function's own answer back to the chain.
 */
#include "fieldui/menu/chain_drawers.hpp"

#include "data/core/invariant.hpp"
#include "desktop/message.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/chat/chat_entry_line.hpp"
#include "fieldui/chat/chat_window.hpp"
#include "fieldui/commerce/pond_window.hpp"
#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/gate/gate_pages.hpp"
#include "fieldui/notices/notification_menu.hpp"
#include "fieldui/notices/notification_log.hpp"
#include "fieldui/windows/idol_window.hpp"
#include "fieldui/windows/message_windows.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/items/inventory_tools.hpp"
#include "fieldui/hud/party_hud_drawers.hpp"
#include "fieldui/menu/list_pages.hpp"
#include "fieldui/menu/personal_page.hpp"
#include "fieldui/targeting/target_picker.hpp"
#include "fieldui/menu/choice_boxes.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/menu/return_dialog.hpp"
#include "fieldui/menu/menu_labels.hpp"
#include "fieldui/menu/menu_window.hpp"
#include "fieldui/menu/shortcuts.hpp"
#include "fieldui/social/party_call.hpp"
#include "fieldui/social/player_interaction.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr std::uint64_t CHAIN_TEXT_COLOURS = 0x8080808080808080ull;

// The skins are read from the state at each draw, so the table itself keeps no reference to them.
// Missing skins are an invariant failure here, not a window left out.
const WindowSkins& skins_of(const FieldUi& ui) {
    if (!ui.window_skins) data::invariant_failure("validated Lathrim field UI window skins");
    return *ui.window_skins;
}


}  // namespace

void draw_menu_message(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    step_skinned_message(ui.windows.menu_message, skins, CHAIN_TEXT_COLOURS, layers);
}

void draw_list_message(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    step_skinned_message(ui.list_message, skins, CHAIN_TEXT_COLOURS, layers);
}

// The message is optional here, unlike the menu and list messages, so the test must come before
// the dereference; the result tells the caller whether a message was stepped.
bool draw_choice_message(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    if (!ui.choice_message) return false;
    step_skinned_message(*ui.choice_message, skins, CHAIN_TEXT_COLOURS, layers);
    return true;
}

FieldUiDrawers personal_menu_drawers() {
    // A drawer not assigned here or in add_party_hud_drawers keeps the table's default value.
    FieldUiDrawers d;
    d.choice_message = [](FieldUi& ui, desktop::Layers& layers) {
        return draw_choice_message(ui, skins_of(ui), layers);
    };
    d.discard_dialog = [](FieldUi& ui, desktop::Layers& layers) {
        return draw_discard_dialog(ui, skins_of(ui), layers);
    };
    d.menu_message = [](FieldUi& ui, desktop::Layers& layers) { draw_menu_message(ui, skins_of(ui), layers); };
    d.list_message = [](FieldUi& ui, desktop::Layers& layers) { draw_list_message(ui, skins_of(ui), layers); };
    d.gate_out_choice = [](FieldUi& ui, desktop::Layers& layers) { draw_gate_out_choice(ui, skins_of(ui), layers); };
    d.return_dialog = [](FieldUi& ui, desktop::Layers& layers) { draw_return_dialog(ui, skins_of(ui), layers); };
    d.pending_requests_notice = [](FieldUi& ui, desktop::Layers& layers) {
        draw_pending_requests_notice(ui, skins_of(ui), layers);
    };
    // The two alphas are passed separately: entries 0 and 1 of menu_alpha both go through
    // alpha_byte before the window gets them.
    d.member_addresses = [](FieldUi& ui, desktop::Layers& layers) {
        draw_personal_menu_window(ui, skins_of(ui), layers, static_cast<std::uint32_t>(alpha_byte(ui.menu_alpha[0])),
                                  alpha_byte(ui.menu_alpha[1]));
    };
    d.menu_help_line = [](FieldUi& ui, desktop::Layers& layers) { draw_menu_help_line(ui, skins_of(ui), layers); };
    d.personal_page = [](FieldUi& ui, desktop::Layers& layers) {
        draw_personal_page(ui, skins_of(ui), layers, alpha_byte(ui.menu_alpha[0]), ui.personal_page);
    };
    d.stat_description = [](FieldUi& ui, desktop::Layers& layers) {
        draw_stat_description(ui, skins_of(ui), layers, ui.personal_page);
    };
    d.party_panel = [](FieldUi& ui, desktop::Layers& layers) { draw_target_picker(ui, skins_of(ui), layers); };
    // The party HUD adds its drawers to the same table, so an assignment to one of those members
    // below this call would replace what it put there.
    add_party_hud_drawers(d);
    d.chat_log = [](FieldUi& ui, desktop::Layers& layers, const HudBounds& bounds) {
        // Bounds not marked valid are passed as no box at all, so draw_chat_log does not see their
        // contents.
        draw_chat_log(ui, skins_of(ui), layers, bounds.valid ? std::optional(bounds.box) : std::nullopt);
    };
    d.interaction_menu = [](FieldUi& ui, desktop::Layers& layers) {
        return draw_interaction_menu(ui, skins_of(ui), layers);
    };
    d.loot_rule_window = [](FieldUi& ui, desktop::Layers& layers) {
        // The menu message is stepped and drawn only after the window reports true, and after the
        // window itself; on false the chain gets its false without any message step.
        if (!draw_loot_rule_window(ui, skins_of(ui), layers)) return false;
        draw_menu_message(ui, skins_of(ui), layers);
        return true;
    };
    d.gate_prompt = [](FieldUi& ui, desktop::Layers& layers) { draw_gate_prompt(ui, skins_of(ui), layers); };
    d.shortcut_palette = [](FieldUi& ui, desktop::Layers& layers) {
        draw_shortcut_palette(ui, skins_of(ui), layers);
    };
    d.warp_list = [](FieldUi& ui, desktop::Layers& layers) { draw_warp_list(ui, skins_of(ui), layers); };
    d.idol_window = [](FieldUi& ui, desktop::Layers& layers) { return draw_idol_window(ui, skins_of(ui), layers); };
    d.shop_window = [](FieldUi& ui, desktop::Layers& layers) { return draw_shop_window(ui, skins_of(ui), layers); };
    d.pond_window = [](FieldUi& ui, desktop::Layers& layers) { return draw_pond_window(ui, skins_of(ui), layers); };
    d.trade_window = [](FieldUi& ui, desktop::Layers& layers) { return draw_trade_window(ui, skins_of(ui), layers); };
    d.shop_caption = [](FieldUi& ui, desktop::Layers& layers) { draw_shop_caption(ui, skins_of(ui), layers); };
    d.place_caption = [](FieldUi& ui, desktop::Layers& layers) { draw_place_caption(ui, skins_of(ui), layers); };
    d.confirm_dialog = [](FieldUi& ui, desktop::Layers& layers) {
        return draw_confirm_dialog(ui, skins_of(ui), layers);
    };
    d.chat_entry_line = [](FieldUi& ui, desktop::Layers& layers) {
        draw_chat_entry_line(ui, skins_of(ui), layers);
    };
    d.message_window = [](FieldUi& ui, desktop::Layers& layers) { draw_message_window(ui, skins_of(ui), layers); };
    d.notification_menu = [](FieldUi& ui, desktop::Layers& layers) {
        // Does its own test instead of calling skins_of, so without skins the menu is left out and
        // no invariant failure is raised.
        if (ui.window_skins) draw_notification_menu(ui, *ui.window_skins, layers, notification_icons(ui));
    };
    d.inventory_tools = [](FieldUi& ui, desktop::Layers& layers) {
        // The order of the operands matters: skins and catalogue are tested before they are
        // dereferenced, and a missing one gives false.
        return ui.window_skins && ui.catalog && draw_inventory_tools(ui, *ui.window_skins, layers, *ui.catalog);
    };
    return d;
}

void draw_town_field_ui(FieldUi& ui, desktop::Layers& layers) {
    // Built once, on the first call, and reused for later frames; this works because the lambdas
    // hold no state of their own.
    static const FieldUiDrawers drawers = personal_menu_drawers();
    draw_field_ui(ui, layers, drawers, nullptr);
}

std::expected<FieldUi, std::string> build_town_field_ui(std::vector<RootMenuRecord> root_menu,
                                                        const data::Archive& archive, desktop::FontBundle fonts,
                                                        desktop::FontBundle small_font) {
    // Both font bundles are moved into the loader, so they must not be used after this call, even
    // when it fails.
    auto skins = load_window_skins(archive, std::move(fonts), std::move(small_font));
    if (!skins) return std::unexpected(std::move(skins.error()));
    FieldUi ui;
    ui.window_skins = std::move(*skins);
    ui.root_menu = std::move(root_menu);
    return ui;
}

}  // namespace ostwend::fieldui
