/*
 * Turns the gate state in ui.rift_gate into draw calls for the floating prompt and for one page of
 * the open window. draw_warp_list picks the page from gate_page. A page builds a batch for its
 * frame and one for the cursor, draws its text straight into the layers, and then presents the two
 * batches. Drawing is not free of side effects: the pages hide the message windows they do not
 * use, and the cursor works on the trail kept in the gate state. Input is handled in
 * gate_window.cpp, whose row numbers and 8-row list window must match the layout here.
 */
#include "fieldui/gate/gate_pages.hpp"

#include "data/tables/native_text.hpp"
#include "data/tables/offline_tables.hpp"
#include "data/tables/tables_release.hpp"
#include "desktop/layers.hpp"
#include "desktop/message.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/gate/gate_window.hpp"
#include "fieldui/gate/keyword_panel.hpp"
#include "fieldui/lists/menu_entries.hpp"
#include "fieldui/lists/list_operations.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr TextColour GATE_PLAIN{0x80, 0x80, 0x80};
constexpr TextColour DIMMED{0x48, 0x48, 0x48};
constexpr std::uint64_t GATE_TEXT_COLOURS = 0x8080808080808080ull;


// The alpha is clamped before the cast because a negative value would turn into a huge unsigned
// one. The batch is returned without being presented, so a caller can still add to it, as the
// saved list does with its scroll bar.
CellBatch framed_box(std::int32_t x, std::int32_t y, std::int32_t w, std::uint32_t rows, std::int32_t alpha) {
    CellBatch box = new_cell_batch(0, 0, 64);
    box.pen_x = cell_units(x);
    box.pen_y = cell_units(y);
    box.alpha = static_cast<std::uint32_t>(std::clamp(alpha, 0, 128));
    draw_box(box, w, rows, std::nullopt);
    return box;
}

// The pages drawn here share the one trail in rift_gate, which is why gate_window.cpp resets it
// when it switches between lists. The cursor fades with the frame's alpha, gate_alpha[0], and not
// with the text's.
CellBatch gate_cursor(FieldUi& ui, std::int32_t x, std::int32_t y, std::int32_t w, std::uint64_t row) {
    CellBatch hand = new_cell_batch(0, 0, 16);
    draw_cursor(ui.rift_gate.trail, hand, cell_units(x), cell_units(y), static_cast<std::uint32_t>(w),
                static_cast<std::int32_t>(row), ui.rift_gate.gate_alpha[0], CURSOR_HAND | CURSOR_BARS, 2, 0x808080);
    return hand;
}

void present(const WindowSkins& skins, desktop::Layers& layers, const CellBatch& box, const CellBatch& hand) {
    present_batch_ref(skins, box.items, layers);
    present_batch_ref(skins, hand.items, layers);
}

// The interaction-label scale toward the top-left corner, then the overlay marks the menu scale skips.
void finish_scaled(FieldUi& ui, desktop::Layers& layers, const desktop::LayerMark& mark) {
    desktop::scale_layer_about(layers, mark, ui.hud_scales.interaction_labels, 0.0f, 0.0f);
    desktop::set_scale_class_since(layers, mark, draw::ScaleClass::Left);
    desktop::flag_prims_since(layers, mark);
}

// Decides the colour of a row and nothing else; step_command_menu makes its own checks when the
// row is chosen. The number is the row on screen, not the label index from the layout. A bright
// row 0 can still be refused, since random_gate_words also needs a known word for every part.
bool command_available(const FieldUi& ui, std::size_t row) {
    const RiftGateState& g = ui.rift_gate;
    switch (row) {
        case 0:
        case 1: return g.area_word_tables && ui.known_keywords;
        case 2: return g.saved_keywords && !g.saved_keywords->word_list.empty();
        case 3: return g.saved_keywords && !g.saved_keywords->warp_history.empty();
        case 4: return !g.server_rows.empty();
        default: return false;
    }
}

void draw_command_page(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    const RiftGateState& g = ui.rift_gate;
    if (!g.gate_menu_layout) return;
    // The mark has to be taken before anything is drawn, because finish_scaled treats what was
    // added after it.
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    hide_message_at_once(ui.prompt_window);
    hide_message_at_once(ui.windows.menu_message);
    std::vector<std::string_view> labels;
    for (const std::uint8_t label : g.gate_menu_layout->labels) labels.push_back(gate_entry_label(label));
    const std::int32_t w = widest_gate_entry_cells(g.gate_menu_layout->labels);
    const CellBatch box = framed_box(39, 114, w, static_cast<std::uint32_t>(labels.size()), g.gate_alpha[0]);
    // Cursor and text use the same 20-unit row pitch, so row 2 puts both at 130 + 40 = 170. A
    // change to one has to be made to the other.
    const CellBatch hand = gate_cursor(ui, 39, 130 + 20 * static_cast<std::int32_t>(g.gate_cursor), w, g.gate_cursor);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        draw_text_block(skins, layers, alpha_byte(g.gate_alpha[1]), cell_units(53),
                        cell_units(130 + 20 * static_cast<std::int32_t>(i)), labels[i],
                        command_available(ui, i) ? GATE_PLAIN : DIMMED);
    }
    present(skins, layers, box, hand);
    finish_scaled(ui, layers, mark);
}

void draw_saved_list_page(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    const RiftGateState& g = ui.rift_gate;
    // The origin selects the list further down, so any value but 2 and 3 leaves the page undrawn.
    // The tables are needed as well, because the saved entries are bare word ids.
    if (!g.area_word_tables || !g.area_word_tables->tables || !g.saved_keywords ||
        (g.keyword_origin != 2 && g.keyword_origin != 3)) {
        return;
    }
    hide_message_at_once(ui.prompt_window);
    hide_message_at_once(ui.windows.menu_message);
    const std::vector<KeywordTriple>& list =
        g.keyword_origin == 2 ? g.saved_keywords->word_list : g.saved_keywords->warp_history;
    // The texts are later read with positions of the list, so they must stay in the list's order,
    // one for each entry.
    const std::vector<std::string> texts =
        format_keyword_text(list, g.area_word_tables->tables->words, g.area_word_tables->names);
    const std::int32_t w = widest_text_cells(texts);
    const std::size_t n = list.size();
    // A list of 12 shows 8 rows in a box one cell wider than its text, with the extra cell for the
    // scroll bar. A list of 8 or fewer gets a box of its own length and no bar.
    const std::size_t visible = std::min<std::size_t>(n, 8);
    CellBatch box = framed_box(39, 96, n > 8 ? w + 1 : w, static_cast<std::uint32_t>(visible), g.gate_alpha[0]);
    if (n > 8) {
        // The scroll bar is placed from the same corner as the box, so the pen is set there again
        // after the box has been drawn.
        box.pen_x = cell_units(39);
        box.pen_y = cell_units(96);
        draw_scroll_bar(box, w + 1, 8, static_cast<std::int32_t>(g.keyword_list_scroll), static_cast<std::int32_t>(n));
    }
    // The subtraction is unsigned, so a cursor above the scroll position is shown on row 0 instead
    // of wrapping round. With cursor 9 and scroll 4 the hand is on visible row 5, at 112 + 100 =
    // 212.
    const std::uint64_t k = g.keyword_list_cursor > g.keyword_list_scroll ? g.keyword_list_cursor - g.keyword_list_scroll : 0;
    const CellBatch hand = gate_cursor(ui, 39, 112 + 20 * static_cast<std::int32_t>(k), w, k);
    const std::uint8_t text_alpha = alpha_byte(g.gate_alpha[1]);
    // The second condition keeps the index inside the texts when the scroll position leaves fewer
    // entries than visible rows: with 12 entries and scroll 6, drawing stops after 6 rows.
    for (std::size_t j = 0; j < visible && g.keyword_list_scroll + j < n; ++j) {
        const NativeFloat y = cell_units(112 + 20 * static_cast<std::int32_t>(j));
        draw_small_text(skins, layers, text_alpha, cell_units(53), y, gate_server_symbol(ui.area_server));
        draw_text_block(skins, layers, text_alpha, cell_units(73), y, texts[g.keyword_list_scroll + j], GATE_PLAIN);
    }
    present(skins, layers, box, hand);
}

// The description of the server under the cursor in the prompt window, opened unless it is closing.
void show_server_description(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint16_t id) {
    desktop::MessageWindow& prompt = ui.prompt_window;
    desktop::MessageLines lines;
    const auto& texts = ui.rift_gate.server_texts;
    for (std::size_t l = 0; l < 2; ++l) {
        // Server ids start at 1 and the texts at index 0. An id out of range or missing texts give
        // two empty lines, so the steps below run the same way.
        const std::string text = id >= 1 && id <= GATE_SERVER_COUNT && texts ? texts->descriptions[id - 1][l] : "";
        lines[l] = message_bytes(data::encode_native_text(text));
    }
    // A window that is fading out is neither reopened nor moved, but it is still stepped below so
    // that its fade can go on. Otherwise it is opened from rest only, since this runs on every
    // draw of the page.
    if (prompt.text_state != desktop::WINDOW_FADING_OUT) {
        if (menu_message_at_rest(prompt)) desktop::open_message_window(prompt, lines, skins.name_substitution);
        prompt.style = 3;
        prompt.x = cell_units(39);
        prompt.y = cell_units(328);
    }
    // The text is set again on every draw, so moving the cursor changes the description in the
    // window that is already open.
    desktop::set_message_text(prompt, 0x100, lines, skins.name_substitution);
    step_skinned_message(prompt, skins, GATE_TEXT_COLOURS, layers);
}

void draw_server_list_page(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    const RiftGateState& g = ui.rift_gate;
    // The prompt window is left alone here, unlike on the other pages, because it carries the
    // server description.
    hide_message_at_once(ui.windows.menu_message);
    std::vector<std::string> labels;
    std::vector<std::uint16_t> all;
    // The width is measured over all six servers and not just the listed ones, so the box keeps
    // its width when the visible rows change.
    for (std::uint16_t id = 1; id <= GATE_SERVER_COUNT; ++id) {
        labels.push_back(gate_server_name(ui, id));
        all.push_back(id);
    }
    const std::int32_t w = widest_server_label_cells(all, labels);
    const CellBatch box = framed_box(39, 96, w, static_cast<std::uint32_t>(g.server_rows.size()), g.gate_alpha[0]);
    const CellBatch hand = gate_cursor(ui, 39, 112 + 20 * static_cast<std::int32_t>(g.gate_cursor), w, g.gate_cursor);
    const std::int32_t text_alpha = std::clamp(g.gate_alpha[1], 0, 128);
    for (std::size_t i = 0; i < g.server_rows.size(); ++i) {
        const std::uint16_t id = g.server_rows[i];
        // A server that the character may not enter stays in the list at half strength: full text
        // alpha 128 becomes 64.
        const std::int32_t alpha = gate_server_enterable(ui, id) ? text_alpha : text_alpha / 2;
        draw_small_text(skins, layers, alpha_byte(alpha), cell_units(53), cell_units(112 + 20 * static_cast<std::int32_t>(i)),
                        gate_server_name(ui, id));
    }
    // The cursor can lie outside the rows, for instance when the list is empty, and indexing it
    // then would read past the end.
    if (g.gate_cursor < g.server_rows.size()) show_server_description(ui, skins, layers, g.server_rows[g.gate_cursor]);
    present(skins, layers, box, hand);
}

// The question above the two rows is the menu message opened by step_server_list, so this page
// draws that message and hides only the prompt with the description. The rows stand in the order
// step_server_confirm expects: 0 accepts, 1 goes back.
void draw_confirm_page(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    const RiftGateState& g = ui.rift_gate;
    hide_message_at_once(ui.prompt_window);
    const CellBatch box = framed_box(39, 96, 11, 2, g.gate_alpha[0]);
    const CellBatch hand = gate_cursor(ui, 39, 112 + 20 * static_cast<std::int32_t>(g.gate_cursor), 11, g.gate_cursor);
    const std::uint8_t text_alpha = alpha_byte(g.gate_alpha[1]);
    draw_text_block(skins, layers, text_alpha, cell_units(53), cell_units(112), "OK", GATE_PLAIN);
    draw_text_block(skins, layers, text_alpha, cell_units(53), cell_units(132), "Cancel", GATE_PLAIN);
    present(skins, layers, box, hand);
    draw_menu_message(ui, skins, layers);
}

}  // namespace

void draw_gate_prompt(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    const std::int32_t alpha = std::clamp(ui.rift_gate.gate_prompt_alpha, 0, 128);
    CellBatch batch = new_cell_batch(0, 0, 64);
    batch.alpha = static_cast<std::uint32_t>(alpha);
    batch.pen_x = cell_units(35);
    batch.pen_y = cell_units(96);
    draw_full_cell_name(batch, 5, false);
    // In the opening, open and closing states, 1 to 3, the name plate stays while the marker and
    // the hint are left out.
    const bool closed = ui.gate_list_open == 0;
    if (closed) {
        batch.pen_x = cell_units(47);
        batch.pen_y = cell_units(132);
        draw_pulsing_cursor(batch, 3u * skins.flag, ui.frame_counter, 2);
    }
    draw_text_block(skins, layers, alpha_byte(alpha), cell_units(60), cell_units(102), "Rift Gate", GATE_PLAIN);
    if (closed) {
        draw_text_block(skins, layers, alpha_byte(alpha), cell_units(59), cell_units(126), ": Investigate",
                        GATE_PLAIN);
    }
    present_batch_ref(skins, batch.items, layers);
    finish_scaled(ui, layers, mark);
}

// Page 5, the wait for an answer, falls into the default branch, which hides both message windows
// so that nothing of the previous page stays on screen.
void draw_warp_list(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    switch (ui.rift_gate.gate_page) {
        case 0: draw_command_page(ui, skins, layers); break;
        case 1:
            hide_message_at_once(ui.windows.menu_message);
            draw_gate_word_panel(ui, skins, layers);
            break;
        case 2: draw_saved_list_page(ui, skins, layers); break;
        case 3: draw_server_list_page(ui, skins, layers); break;
        case 4: draw_confirm_page(ui, skins, layers); break;
        default:
            hide_message_at_once(ui.prompt_window);
            hide_message_at_once(ui.windows.menu_message);
            break;
    }
}

}  // namespace ostwend::fieldui
