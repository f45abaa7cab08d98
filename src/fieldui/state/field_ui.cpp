/*
 * Builds the field UI state of a scene and keeps parts of it consistent afterwards. Three builders
 * load fonts, window skins and, for a character, portraits, then move them into a new FieldUi; the
 * two that take a character finish with load_inventory, which can also run again on a live UI.
 * Errors travel up as text in std::expected, and a failed builder returns no partial state. The
 * remaining functions work on a finished FieldUi: they pass a frame's input to the input driver,
 * reset the chat pointer, apply chat options and look up the selected gate words.
 */
#include "fieldui/state/field_ui.hpp"

#include "fieldui/menu/input_driver.hpp"

#include "fieldui/cells/text_canvas.hpp"

#include "data/archive/archive.hpp"
#include "data/tables/offline_tables.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "platform/logging.hpp"

#include <fmt/format.h>

#include <utility>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ostwend::fieldui {

namespace {

// Common start of the two builders that take a menu layout. The swap flag ends up both in the UI
// and in its skins, so a later change to one copy does not reach the other.
FieldUi new_field_ui(std::shared_ptr<const gen::MenuLayout> menu_layout, FieldUiSkins skins) {
    FieldUi ui;
    ui.menu_layout = std::move(menu_layout);
    ui.swap_confirm_cancel = skins.swap_confirm_cancel;
    ui.skins = std::move(skins);
    return ui;
}

// What differs between the two portraits: the kind character that selects the texture name, and
// the texts for the two ways loading can fail. missing_text is a format string and must keep
// exactly two placeholders, for the two parts of the texture name.
struct Portrait {
    char kind;
    const char* appearance_text;
    const char* missing_text;
};
constexpr Portrait PLAYER_PORTRAIT{'f', "invalid authenticated Lathrim portrait appearance",
                                   "Lathrim player portrait {}::{} is missing or invalid"};
constexpr Portrait CARD_PORTRAIT{'p', "invalid authenticated Lathrim Card portrait appearance",
                                 "Lathrim Card portrait {}::{} is missing or invalid"};

std::expected<data::NamedTexture, std::string> load_portrait(const data::Archive& archive,
                                                             const protocol::Appearance& appearance,
                                                             const Portrait& portrait) {
    // An appearance that yields no texture name fails here, before the archive is touched, so the
    // two error texts tell a bad appearance from a bad texture.
    const auto names = protocol::appearance_texture_name(appearance, portrait.kind);
    if (!names) return std::unexpected(std::string(portrait.appearance_text));
    auto texture = data::load_named_texture(archive, text_bytes(names->first), text_bytes(names->second), std::nullopt);
    // The loader's own error is dropped in favour of the portrait's text. The format string comes
    // from a struct member, so fmt cannot check it at compile time; a placeholder too many would
    // throw when the error is reported.
    if (!texture) return std::unexpected(fmt::format(fmt::runtime(portrait.missing_text), names->first, names->second));
    return std::move(*texture);
}

/// The player's portrait and Card portrait, in that order.
std::expected<std::pair<data::NamedTexture, data::NamedTexture>, std::string> load_portraits(
    const data::Archive& archive, const protocol::Appearance& appearance) {
    // The first failure ends the load, so when both portraits are bad only the player's is
    // reported.
    auto portrait = load_portrait(archive, appearance, PLAYER_PORTRAIT);
    if (!portrait) return std::unexpected(std::move(portrait.error()));
    auto card = load_portrait(archive, appearance, CARD_PORTRAIT);
    if (!card) return std::unexpected(std::move(card.error()));
    return std::pair{std::move(*portrait), std::move(*card)};
}

}  // namespace

FieldUi::FieldUi(FieldUi&&) = default;
FieldUi& FieldUi::operator=(FieldUi&&) = default;
FieldUi::~FieldUi() = default;

std::expected<FieldUiSkins, std::string> load_field_ui_skins(const data::Archive&, desktop::FontBundle fonts,
                                                          desktop::FontBundle online_fonts) {
    // The portraits stay absent and the swap flag stays false here; build_character_field_ui adds
    // the portraits later.
    FieldUiSkins skins;
    skins.fonts = std::move(fonts);
    skins.online_fonts = std::move(online_fonts);
    return skins;
}

std::optional<WindowSkins> load_scene_window_skins(const data::Archive& archive, const FieldUiSkins& skins) {
    // The online fonts fill both font parameters, while build_field_ui passes two separate
    // bundles.
    auto loaded = load_window_skins(archive, skins.online_fonts, skins.online_fonts);
    if (loaded) return std::move(*loaded);
    // The flag is static, so the note appears once per process however many scenes are built.
    // Later failures return nullopt silently.
    static std::once_flag noted;
    std::call_once(noted, [&] {
        platform::Logger("ostwend_fieldui::state")
            .info("{}: the field UI windows are drawn without their frames", loaded.error());
    });
    return std::nullopt;
}

std::expected<FieldUi, std::string> build_character_field_ui(std::shared_ptr<const gen::MenuLayout> menu_layout,
                                                             const data::Archive& archive,
                                                             const data::Catalog& catalog,
                                                             const CharacterUiRecord& character,
                                                             desktop::FontBundle fonts,
                                                             desktop::FontBundle online_fonts) {
    auto skins = load_field_ui_skins(archive, std::move(fonts), std::move(online_fonts));
    if (!skins) return std::unexpected(std::move(skins.error()));
    // A missing portrait fails the whole build, whereas missing window skins below only leave the
    // windows without frames.
    auto portraits = load_portraits(archive, character.appearance);
    if (!portraits) return std::unexpected(std::move(portraits.error()));
    std::optional<WindowSkins> window_skins = load_scene_window_skins(archive, *skins);
    if (window_skins) {
        // The window skins take their portraits from the textures while these are still whole; the
        // lines below move them into the field UI skins. The order is player first, Card second,
        // as load_portraits returns them.
        window_skins->portraits = {skin_from_named_texture(portraits->first), skin_from_named_texture(portraits->second)};
    }
    skins->portrait = std::move(portraits->first);
    skins->card_portrait = std::move(portraits->second);

    FieldUi ui = new_field_ui(std::move(menu_layout), std::move(*skins));
    ui.window_skins = std::move(window_skins);
    ui.windows.roster_received = false;  // until the session's first snapshot
    PlayerRecord player{.name = character.name, .admission_value = character.admission_value};
    const auto wire = protocol::appearance_wire_bytes(character.appearance);
    std::copy(wire.begin(), wire.end(), player.appearance_record.begin());
    // The tail's 9 bytes go to positions 4 to 12 and so end exactly at the end of the 13-byte
    // record, behind the appearance's wire bytes.
    std::copy(character.record_tail.begin(), character.record_tail.end(), player.appearance_record.begin() + 4);
    ui.player = std::move(player);
    ui.card_text = character.card_text;
    // The edit copy starts equal to the stored Card text.
    ui.card_edit = character.card_text;
    ui.admission_record = character.admission_record;
    // On a new UI no list page is open, so the cursor work in load_inventory ends at top 0 and
    // index 0.
    if (auto loaded = load_inventory(ui, catalog, character.loadout, character.appearance.character_class); !loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    return ui;
}

std::expected<FieldUi, std::string> build_field_ui(const data::Archive& archive, const data::Catalog& catalog,
                                                   desktop::FontBundle area_server_font,
                                                   desktop::FontBundle small_font, const CharacterUiRecord& character,
                                                   std::uint64_t status_value) {
    // Unlike the scene builders, this one needs the window skins and fails without them. It fills
    // player_slot and identity_bytes, and leaves player, skins and menu_layout unset.
    auto skins = load_window_skins(archive, std::move(area_server_font), std::move(small_font));
    if (!skins) return std::unexpected(std::move(skins.error()));
    auto portraits = load_portraits(archive, character.appearance);
    if (!portraits) return std::unexpected(std::move(portraits.error()));
    skins->portraits = {skin_from_named_texture(portraits->first), skin_from_named_texture(portraits->second)};

    FieldUi ui;
    ui.window_skins = std::move(*skins);
    HudMember slot{.name = character.name};
    // Unpacks the low byte first: 0x0807060504030201 gives status[0] = 1 up to status[7] = 8.
    // Bytes 8 to 15 stay zero.
    for (std::size_t i = 0; i < 8; ++i) slot.status[i] = static_cast<std::uint8_t>(status_value >> (8 * i));
    ui.player_slot = std::move(slot);
    const auto wire = protocol::appearance_wire_bytes(character.appearance);
    std::copy(wire.begin(), wire.end(), ui.identity_bytes.begin());
    std::copy(character.record_tail.begin(), character.record_tail.end(), ui.identity_bytes.begin() + 4);
    ui.card_text = character.card_text;
    ui.card_edit = character.card_text;
    ui.admission_record = character.admission_record;
    if (auto loaded = load_inventory(ui, catalog, character.loadout, character.appearance.character_class); !loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    return ui;
}

std::expected<FieldUi, std::string> build_direct_field_ui(std::shared_ptr<const gen::MenuLayout> menu_layout,
                                                          const data::Archive& archive, desktop::FontBundle fonts,
                                                          desktop::FontBundle online_fonts) {
    auto skins = load_field_ui_skins(archive, std::move(fonts), std::move(online_fonts));
    if (!skins) return std::unexpected(std::move(skins.error()));
    // Must come before the skins are moved into the UI on the next line, because it reads their
    // online fonts.
    std::optional<WindowSkins> window_skins = load_scene_window_skins(archive, *skins);
    FieldUi ui = new_field_ui(std::move(menu_layout), std::move(*skins));
    ui.window_skins = std::move(window_skins);
    return ui;
}

std::expected<void, std::string> load_inventory(FieldUi& ui, const data::Catalog& catalog,
                                                const protocol::Holdings& holdings, std::uint8_t class_index) {
    const CharacterInventory character = character_inventory(holdings);
    // Nothing in the UI is written until the rows are built, so a failure leaves the old
    // inventory, cursors and preferences in place.
    auto built = build_inventory_rows(catalog, character, class_index);
    if (!built) return std::unexpected(std::move(built.error()));
    ui.inventory = std::move(*built);

    NotificationLog& log = ui.notification_feed;
    // A reload for the same character keeps its entries and the menu's state. The has_identity
    // flag makes the first load count as a change even if the identity equals the stored default.
    if (!log.has_identity || log.identity != character.identity) {
        log.entries.clear();
        log.has_identity = true;
        log.identity = character.identity;
        ui.notification_menu_open = false;
        ui.notification_cursor = 0;
    }
    InventoryPreferences& preferences = ui.inventory_preferences;
    // Checked apart from the log, since each record carries its own identity and may belong to a
    // different character than the other.
    if (!preferences.valid || preferences.identity != character.identity) {
        preferences.marks.clear();
        preferences.revision = 0;
        preferences.sort_modes.fill(SortMode::Unsorted);
        preferences.valid = true;
        preferences.identity = character.identity;
    }
    ui.class_index = class_index;
    ui.windows.equipment_focus = 0;
    ui.windows.equipment_from_list = 0;
    ui.windows.equipment_detail_cursor = {};

    // Only an open list page keeps its cursor across a reload; the trail below is cleared either
    // way, as its ghosts belong to the old rows.
    const bool list_page_open = ui.personal_page >= PAGE_SKILLS && ui.personal_page <= PAGE_DISCARD;
    if (!list_page_open) ui.list_cursor = ListCursor{};
    CursorTrail& trail = ui.list_cursor_trail;
    trail.ghosts.fill(CursorGhost{});
    trail.current_ghost = 0;
    trail.last_row = CURSOR_NO_ROW;
    // The tab is limited to 4 before the rows are counted, because the count depends on it.
    if (ui.personal_page == PAGE_SKILLS) ui.list_tab = std::min<std::uint64_t>(ui.list_tab, 4);

    // Counts the rows of the new inventory, so the inventory, preferences, class and tab must all
    // be set by now. An empty list counts as 1, which keeps the unsigned shown - 1 below from
    // wrapping.
    const std::uint64_t shown =
        ui.personal_page == 255
            ? 1
            : std::max<std::uint64_t>(collect_list_rows(&*ui.inventory, preferences, ui.personal_page, ui.list_tab,
                                                        ui.class_index)
                                          .size(),
                                      1);
    // The top keeps the page's last screen full; the cursor moves with it.
    ListCursor& cursor = ui.list_cursor;
    // Example: with top 12 and index 15, a list that shrinks to 10 rows gets top 2. The top moved
    // by 10, so the index becomes 5 and the cursor stays on the fourth line of the screen.
    const std::uint64_t old_top = cursor.top;
    cursor.top = std::min(old_top, shown > 8 ? shown - 8 : 0);
    const std::uint64_t moved = old_top - cursor.top;
    // The comparison stops the unsigned subtraction from wrapping, and the outer limit holds the
    // index on the last row.
    cursor.index = std::min(cursor.index > moved ? cursor.index - moved : 0, shown - 1);
    return {};
}

FieldUiHold update_field_ui(FieldUi& ui, std::uint32_t held, std::uint32_t pressed, std::uint32_t) {
    // The town hands no repeat word: a press is its only repeat. Its catalogue is the field UI's own.
    const UiStepResult step = update_field_ui(ui, FrameInput{.held = held, .pressed = pressed, .repeat = pressed},
                                              UiStepContext{.catalog = ui.catalog});
    FieldUiHold hold;
    // These three flags alone decide holds_pad() here, since word keeps its 0. The menu-closed
    // flag in fourth does not hold the pad.
    hold.flags = {step.pad_taken, step.camera_taken, step.action_taken};
    hold.fourth = step.menu_closed;
    return hold;
}

void reset_chat_pointer(FieldUi& ui) {
    // Pointer state is split between ui.chat and ui.chat_log; both halves are reset together so
    // that neither continues a drag the other has ended.
    ui.chat.pointer_state = 2;
    ui.chat.drag = {};
    ChatLog& log = ui.chat_log;
    log.pointer_present = 0;
    log.dragging = 0;
    log.resizing = 0;
    log.scale_drag.reset();
}

void apply_chat_view_options(FieldUi& ui, const ChatLogLayout& layout) {
    // On false the line being typed, the kept line and a running drag all survive the new options.
    // On true all three are dropped.
    if (!apply_chat_log_view_options(ui.chat_log, layout)) return;
    ui.chat.line.reset();
    ui.chat.cancelled_line.reset();
    reset_chat_pointer(ui);
}

std::array<std::optional<data::LathrimWordAttrs>, 3> selected_gate_words(const FieldUi& ui) {
    std::array<std::optional<data::LathrimWordAttrs>, 3> rows{};
    if (!ui.offline_tables) return rows;
    for (std::size_t part = 0; part < rows.size(); ++part) {
        const auto& id = ui.selected_gate_word_ids[part];
        if (!id) continue;
        // A word's part is its slot: words A, B and C come from slots 0, 1 and 2.
        const auto& words = ui.offline_tables->words;
        // Slot and id must both match: id 7 selected as word B finds only the row with slot 1 and
        // id 7, and a row with id 7 in another slot is passed over. The first match wins.
        const auto row = std::find_if(words.begin(), words.end(), [&](const data::WordRow& w) {
            return w.slot == part && w.id == *id;
        });
        if (row != words.end()) rows[part] = row->attrs;
    }
    return rows;
}

}  // namespace ostwend::fieldui
