/*
 * Draws the keyword panel of the gate window, both while a word is picked for each of three parts
 * and while the finished keyword awaits confirmation. draw_gate_word_panel fills one PanelView per
 * call, and its helpers take fades, stage and word list from that snapshot so they agree within
 * the frame. Text goes straight to the layers, while boxes, hand, frames and markers gather in
 * cell batches presented at the end. The status columns come from the three previewed word rows,
 * reduced to an attribute grid and to ranks by row priority. Drawing also changes state: the
 * cursor trail and the prompt window advance here.
 */
#include "fieldui/gate/keyword_panel.hpp"

#include "data/native/native_float.hpp"
#include "data/tables/native_text.hpp"
#include "data/tables/offline_tables.hpp"
#include "desktop/message.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/gate/gate_window.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr TextColour PANEL_PLAIN{0x80, 0x80, 0x80};
constexpr TextColour PANEL_CAPTION{0x80, 0x50, 0x30};
constexpr TextColour PANEL_DIMMED{0x48, 0x48, 0x48};
constexpr std::uint64_t PANEL_TEXT_COLOURS = 0x8080808080808080ull;
// Indexed by the result of keyword_element, which also picks the icon cell in draw_area_info, so
// names and icon cells must keep the same order.
constexpr std::array<std::string_view, 6> ELEMENT_NAMES{"Earth", "Water", "Fire", "Wood", "Thunder", "Darkness"};
// Row order must match the cases of attribute(), since marker row j is drawn beside label j.
constexpr std::array<std::string_view, 9> AREA_INFO_LABELS{"Field Type", "Dungeon",   "Weather",  "Ground Level",
                                                           "Structures", "Area Level", "Monsters", "Items",
                                                           "Magic Portals"};
constexpr std::array<std::string_view, 3> PART_LABELS{"Part A", "Part B", "Part C"};
// Indexed by the rank from attribute_ranks: entry 0 colours the word with the highest priority for
// an attribute. Three entries suffice because a rank counts at most two other words.
constexpr std::array<std::uint8_t, 3> RANK_COLOURS{2, 4, 17};

// Fade values can lie outside the drawable range, for example the negative start of a fade-in, so
// they are clamped to 0..128 before narrowing to a byte; -24 becomes 0 rather than wrapping to
// 232.
std::uint8_t panel_alpha(std::int32_t alpha) { return static_cast<std::uint8_t>(std::clamp(alpha, 0, 128)); }

// Maps column j of the attribute grid to its field, in the order of AREA_INFO_LABELS. Any j above
// 7 yields circle_ofs, so callers keep j within 0..8.
std::int32_t attribute(const data::LathrimWordAttrs& a, std::size_t j) {
    switch (j) {
        case 0: return a.field_type;
        // A dungeon size of 0 counts as not set, so such a word gets no marker in that row and
        // does not lower the rank of the others.
        case 1: return a.dungeon_size == 0 ? ATTRIBUTE_NOT_SET : a.dungeon_size;
        case 2: return a.weather;
        case 3: return a.ground;
        case 4: return a.object;
        case 5: return a.area_level;
        case 6: return a.enemy_ofs;
        case 7: return a.item_ofs;
        default: return a.circle_ofs;
    }
}

// The display name of a word by its row: none without a row or past the names.
std::string word_name(const GateWordTables& tables, std::uint8_t part, std::uint32_t id) {
    // The row index is checked against both the fixed row count and the loaded names, because the
    // names may be shorter than the table. Callers treat the empty result as nothing to draw.
    const auto index = gate_word_row_index(tables, part, id);
    if (!index || *index >= data::WORD_ROW_COUNT || *index >= tables.names.size()) return {};
    return tables.names[*index];
}

// Per-frame snapshot shared by the drawing helpers. Stages 0..2 name the part being chosen and 4
// is the finished keyword; words is filled only for stages 0..2.
struct PanelView {
    bool read_only = false;
    std::int32_t frame_alpha = 0;
    std::int32_t text_alpha = 0;
    std::uint8_t stage = 0;
    std::vector<std::uint32_t> words;  // the known words of the part being chosen
};

// The texture origin is given in whole units and stored times 16, while the cell size is stored
// unscaled; v = 216 becomes an origin of 3456.
void set_grid(CellBatch& batch, std::int32_t w, std::int32_t h, std::int32_t u, std::int32_t v, std::int32_t columns) {
    batch.grid = CellGrid{.unit_width = w, .unit_height = h, .origin_u = u * 16, .origin_v = v * 16, .columns = columns};
}

// Overwrites the batch's pen and cell size, so nothing carries over from the previous cell; grid,
// colour and alpha stay as the caller set them.
void push_at(CellBatch& batch, std::uint8_t cell, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    batch.pen_x = cell_units(x);
    batch.pen_y = cell_units(y);
    batch.cell_width = cell_units(w);
    batch.cell_height = cell_units(h);
    push_cell(batch, cell, cell_payload(), 0);
}

void boxed(CellBatch& batch, std::int32_t x, std::int32_t y, std::int32_t w, std::uint32_t rows,
           std::optional<std::string_view> caption) {
    batch.pen_x = cell_units(x);
    batch.pen_y = cell_units(y);
    draw_box(batch, w, rows, caption);
}

void draw_boxes(const FieldUi& ui, const PanelView& v, CellBatch& window) {
    const RiftGateState& g = ui.rift_gate;
    boxed(window, 39, 32, 29, 3, std::nullopt);
    if (v.stage == 4) {
        boxed(window, 39, 144, 8, v.read_only ? 2 : 3, std::nullopt);
        boxed(window, 39, 224, 8, 5, std::nullopt);
    } else {
        const std::size_t n = v.words.size();
        // Capping the stage at 2 keeps the scroll index within the three parts for any stage other
        // than 4.
        const std::uint8_t p = std::min<std::uint8_t>(v.stage, 2);
        // Eight words fit on the panel. With more, the box grows from 8 to 9 units wide and the
        // scroll bar goes in at that same width.
        boxed(window, 39, 144, n > 8 ? 9 : 8, 8, "WORD");
        if (n > 8) {
            draw_scroll_bar(window, 9, 8, static_cast<std::int32_t>(g.part_scroll[p]), static_cast<std::int32_t>(n));
        }
    }
    boxed(window, 206, 144, 17, 9, "STATUS");
}

void draw_keyword_line(const FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, const PanelView& v) {
    const RiftGateState& g = ui.rift_gate;
    const GateWordTables& tables = *g.area_word_tables;
    const std::uint8_t t = panel_alpha(v.text_alpha);
    for (std::size_t i = 0; i < 3; ++i) {
        const NativeFloat x = cell_units(104 + 112 * static_cast<std::int32_t>(i));
        draw_text_block(skins, layers, t, x, cell_units(40), PART_LABELS[i], PANEL_CAPTION);
        std::string name;
        const auto part = static_cast<std::uint8_t>(i);
        // Parts already chosen, or all of them at stage 4, show the stored keyword. The part being
        // chosen previews the word under its cursor, and later parts stay blank: at stage 1, A is
        // stored, B is previewed and C is empty.
        if (v.stage == 4 || i < v.stage) {
            name = word_name(tables, part, g.keyword_words[i]);
        } else if (i == v.stage && g.part_cursor[i] < v.words.size()) {
            name = word_name(tables, part, v.words[g.part_cursor[i]]);
        }
        if (!name.empty()) draw_text_block(skins, layers, t, x, cell_units(72), name, PANEL_PLAIN);
    }
    const std::string_view symbol = gate_server_symbol(ui.area_server);
    if (!symbol.empty()) draw_small_text(skins, layers, t, cell_units(64), cell_units(72), symbol);
    const WordListState& state = g.word_list_state;
    // The star needs the word list's state to hold exactly this keyword on this server; the same
    // three words on another server do not earn it.
    if (v.stage == 4 && state.state == 1 && state.words == g.keyword_words && state.server == ui.area_server) {
        draw_small_text(skins, layers, t, cell_units(448), cell_units(72), "★");
    }
}

void draw_left_column(const FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, const PanelView& v) {
    const RiftGateState& g = ui.rift_gate;
    const std::uint8_t t = panel_alpha(v.text_alpha);
    // The read-only view offers no commands, so only its caption is drawn, whatever the stage.
    if (v.read_only) {
        draw_text_block(skins, layers, t, cell_units(53), cell_units(160), "Area Info", PANEL_PLAIN);
        return;
    }
    if (v.stage == 4) {
        draw_text_block(skins, layers, t, cell_units(53), cell_units(160), "Warp", PANEL_PLAIN);
        draw_text_block(skins, layers, t, cell_units(53), cell_units(180), "Cancel", PANEL_PLAIN);
        // The last row toggles with membership in the saved list, and is dimmed while no saved
        // keywords are held.
        draw_text_block(skins, layers, t, cell_units(53), cell_units(200), keyword_in_word_list(g) ? "Remove" : "Word List",
                        g.saved_keywords ? PANEL_PLAIN : PANEL_DIMMED);
        return;
    }
    const std::size_t n = v.words.size();
    // Clamping the scroll to the word count makes the loop draw nothing when the scroll lies past
    // the end of the list, instead of reading beyond it.
    const std::size_t first = std::min<std::size_t>(g.part_scroll[std::min<std::uint8_t>(v.stage, 2)], n);
    for (std::size_t r = first; r < std::min(first + 8, n); ++r) {
        draw_text_block(skins, layers, t, cell_units(53), cell_units(160 + 20 * static_cast<std::int32_t>(r - first)),
                        word_name(*g.area_word_tables, v.stage, v.words[r]), PANEL_PLAIN);
    }
}

// The frames of the column and part being chosen pulse over 24 frames.
std::int32_t pulse_alpha(const FieldUi& ui, std::int32_t frame_alpha) {
    // Triangle wave: t = 6 gives 6 * 128 / 12 = 64, t = 12 the peak of 128, and t = 18 falls back
    // to u = 6 and 64.
    const std::uint32_t t = ui.frame_counter % 24;
    const std::uint32_t u = t < 12 ? t : 24 - t;
    return std::min(frame_alpha, static_cast<std::int32_t>(u * 128 / 12));
}

void draw_column_frames(const FieldUi& ui, const PanelView& v, CellBatch& frames) {
    const std::int32_t pulse = pulse_alpha(ui, v.frame_alpha);
    set_grid(frames, 16, 16, 0, 216, 4);
    if (v.stage <= 2) {
        frames.alpha = static_cast<std::uint32_t>(pulse);
        // Starts 12 left of the word text at 104 + 112 * stage, so the 128-wide frame surrounds
        // the name; stage 1 puts it at 204.
        const std::int32_t x0 = 92 + 112 * v.stage;
        push_at(frames, 0, x0, 59, 16, 16);
        push_at(frames, 4, x0 + 16, 59, 96, 16);
        push_at(frames, 1, x0 + 112, 59, 16, 16);
        push_at(frames, 2, x0, 75, 16, 16);
        push_at(frames, 3, x0 + 112, 75, 16, 16);
        push_at(frames, 6, x0, 91, 16, 16);
        push_at(frames, 5, x0 + 16, 91, 96, 16);
        push_at(frames, 7, x0 + 112, 91, 16, 16);
    }
    for (std::int32_t i = 0; i < 3; ++i) {
        // At stage 4 no column equals the stage, so all three are drawn steady at the window's own
        // fade.
        frames.alpha = static_cast<std::uint32_t>(i == v.stage ? pulse : std::clamp(v.frame_alpha, 0, 128));
        // Each column is 42 wide at a pitch of 44. Its centre, x + 21, is the 357 + 44 * i used
        // for the markers, so the two must move together.
        const std::int32_t x = 336 + 44 * i;
        push_at(frames, 0, x, 148, 16, 16);
        push_at(frames, 4, x + 16, 148, 10, 16);
        push_at(frames, 1, x + 26, 148, 16, 16);
        push_at(frames, 2, x, 164, 16, 168);
        push_at(frames, 3, x + 26, 164, 16, 168);
        push_at(frames, 6, x, 332, 16, 16);
        push_at(frames, 5, x + 16, 332, 10, 16);
        push_at(frames, 7, x + 26, 332, 16, 16);
    }
}

// A marker cell of scale s centred on (cx, cy).
void push_marker(CellBatch& batch, std::uint8_t cell, std::int32_t cx, std::int32_t cy, NativeFloat s) {
    // Size and offset scale together, which keeps the centre fixed: at s = 0.5 the cell is 16 by
    // 12 and its pen lies 8 left of and 6 above (cx, cy).
    batch.cell_width = data::native_mul(cell_units(32), s);
    batch.cell_height = data::native_mul(cell_units(24), s);
    batch.pen_x = data::native_minus(cell_units(cx), data::native_mul(cell_units(16), s));
    batch.pen_y = data::native_minus(cell_units(cy), data::native_mul(cell_units(12), s));
    push_cell(batch, cell, cell_payload(), 0);
}

CellRgb rgb(std::uint32_t index) {
    const auto c = ui_colour(index);
    return {c[0], c[1], c[2]};
}

void draw_attribute_markers(const FieldUi& ui, const PanelView& v, CellBatch& markers) {
    const auto rows = selected_gate_rows(ui);
    const auto grid = word_attribute_grid(rows);
    const auto ranks = attribute_ranks(rows);
    set_grid(markers, 32, 24, 0, 192, 2);
    const std::int32_t a = std::clamp(v.frame_alpha, 0, 128);
    const NativeFloat half = data::native_div(cell_units(1), cell_units(2));
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 9; ++j) {
            if (!ranks[i][j] || grid[i][j] == ATTRIBUTE_NOT_SET) continue;
            const std::int32_t cx = 357 + 44 * static_cast<std::int32_t>(i);
            // Each centre lies 8 below the top of its label's text line, which starts at 160 + 20
            // * j.
            const std::int32_t cy = 168 + 20 * static_cast<std::int32_t>(j);
            markers.base_colour = rgb(7);
            markers.alpha = static_cast<std::uint32_t>(a - a / 8);
            push_marker(markers, 0, cx, cy, half);
            // The cast to unsigned comes before the modulo so that a negative value cannot give a
            // negative remainder. m is 0..599, making the glow scale 1.2 + m / 1000, from 1.2 to
            // 1.799.
            const auto m = static_cast<std::int32_t>(static_cast<std::uint32_t>(ui.gate_word_values[i][j]) % 600);
            const NativeFloat s = data::native_plus(data::native_div(cell_units(12), cell_units(10)),
                                                    data::native_div(cell_units(m), cell_units(1000)));
            markers.base_colour = rgb(RANK_COLOURS[*ranks[i][j]]);
            // The glow is drawn at half the panel's alpha over a core at seven eighths: a full 128
            // gives 64 and 112.
            markers.alpha = static_cast<std::uint32_t>(a - a / 2);
            push_marker(markers, 1, cx, cy, s);
        }
    }
}

void draw_area_info(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, const PanelView& v,
                    std::vector<CellBatch>& batches) {
    const RiftGateState& g = ui.rift_gate;
    const std::uint8_t t = panel_alpha(v.text_alpha);
    // Returning here leaves the STATUS box empty as well, since the labels, columns and markers
    // are all drawn further down.
    if (v.stage == 4 && is_special_keyword(ui.area_server, g.keyword_words)) {
        draw_text_block(skins, layers, t, cell_units(53), cell_units(240), "Special Area", PANEL_PLAIN);
        return;
    }
    std::optional<std::uint8_t> element;
    // Stays empty without keyword attributes or for a field type that keyword_element does not
    // map; the Element caption is then drawn without name or icon.
    if (v.stage == 4 && g.keyword_attrs) element = keyword_element(g.keyword_attrs->attrs);
    if (v.stage == 4) {
        draw_text_block(skins, layers, t, cell_units(53), cell_units(240), "Battle Level:", PANEL_PLAIN);
        draw_text_block(skins, layers, t, cell_units(53), cell_units(300), "Element:", PANEL_PLAIN);
        if (element) draw_text_block(skins, layers, t, cell_units(109), cell_units(320), ELEMENT_NAMES[*element], PANEL_PLAIN);
    }
    CellBatch level = new_cell_batch(10, 0, 8);
    set_grid(level, 12, 16, 0, 0, 16);
    level.cell_width = cell_units(12);
    level.cell_height = cell_units(16);
    level.alpha = t;
    level.pen_x = cell_units(95);
    level.pen_y = cell_units(260);
    if (v.stage == 4) {
        push_cell(level, 0, text_payload("Lv."), 3);
        const auto table = gate_word_table_index(ui);
        if (g.keyword_attrs && table && g.area_word_tables->tables) {
            const auto battle = data::area_battle_level(*g.area_word_tables->tables, *g.keyword_attrs, *table);
            // A negative battle level is raised to 0 before the unsigned cast, which would
            // otherwise turn it into a huge number.
            if (battle) draw_number(level, 2, static_cast<std::uint32_t>(std::max<std::int16_t>(*battle, 0)));
        }
    }
    batches.push_back(std::move(level));
    if (element) {
        CellBatch icon = new_cell_batch(14, 0, 1);
        set_grid(icon, 14, 16, 0, 0, 16);
        icon.alpha = t;
        push_at(icon, *element, 95, 320, 14, 16);
        batches.push_back(std::move(icon));
    }
    for (std::size_t j = 0; j < 8; ++j) {
        draw_text_block(skins, layers, t, cell_units(220), cell_units(160 + 20 * static_cast<std::int32_t>(j)),
                        AREA_INFO_LABELS[j], PANEL_PLAIN);
    }
    // The ninth label sits at 160 + 20 * 8 = 320, continuing the spacing of the loop above.
    draw_text_block(skins, layers, t, cell_units(220), cell_units(320), AREA_INFO_LABELS[8], PANEL_PLAIN);
    CellBatch frames = new_cell_batch(0, 0, 64);
    draw_column_frames(ui, v, frames);
    batches.push_back(std::move(frames));
    // Three words by nine attributes with two cells each make at most 54 cells.
    CellBatch markers = new_cell_batch(2, 0, 54);
    draw_attribute_markers(ui, v, markers);
    batches.push_back(std::move(markers));
}

std::string prompt_line(const FieldUi& ui, const PanelView& v) {
    const RiftGateState& g = ui.rift_gate;
    if (v.stage != 4) return fmt::format("Select word for Part {}.", static_cast<char>('A' + std::min<std::uint8_t>(v.stage, 2)));
    std::string line = fmt::format("#B{}", gate_server_symbol(ui.area_server));
    for (std::uint8_t p = 0; p < 3; ++p) line += "  " + word_name(*g.area_word_tables, p, g.keyword_words[p]);
    return line;
}

void show_prompt(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, const PanelView& v) {
    desktop::MessageWindow& prompt = ui.prompt_window;
    desktop::MessageLines lines;
    lines[0] = message_bytes(data::encode_native_text(prompt_line(ui, v)));
    if (v.stage == 4) lines[1] = message_bytes(data::encode_native_text(" Warp to this server?"));
    // Text is set again only when the window is at rest or the first line changed. Comparing that
    // line is enough, because the second one appears only at stage 4, where the first differs from
    // any selection prompt.
    if (menu_message_at_rest(prompt) || prompt.lines[0] != lines[0]) {
        // A prompt already fading in or shown keeps its fade and only swaps its text, so moving
        // from one part to the next does not restart the fade.
        if (prompt.text_state != desktop::WINDOW_FADING_IN && prompt.text_state != desktop::WINDOW_SHOWN) {
            prompt.text_state = desktop::WINDOW_FADING_IN;
            prompt.frame_state = desktop::WINDOW_FADING_IN;
            prompt.close_request = desktop::CLOSE_IDLE;
            prompt.text_alpha = -24;
            prompt.frame_alpha = -24;
            prompt.delay = 10;
        }
        // y is 240 while set_message_lines runs and 444 by the time the window is stepped, so
        // reordering these assignments changes what one of the two calls sees.
        prompt.x = cell_units(39);
        prompt.y = cell_units(240);
        desktop::set_message_lines(prompt, lines, skins.name_substitution);
        prompt.y = cell_units(444);
    }
    // Runs on every call, even with unchanged text, so that the fade keeps advancing.
    step_skinned_message(prompt, skins, PANEL_TEXT_COLOURS, layers);
}

}  // namespace

// Returns an index into ELEMENT_NAMES, or none for a field type outside 0..11. Weather matters
// only for types 4, 8, 9 and 10: type 9 gives 3 (Wood) at weather 3, 1 (Water) at 5 and 4
// (Thunder) at 6.
std::optional<std::uint8_t> keyword_element(const data::LathrimWordAttrs& attrs) {
    const std::int32_t w = attrs.weather;
    switch (attrs.field_type) {
        case 0:
        case 1:
        case 2:
        case 3: return 2;
        case 4: return w < 6 ? 3 : 4;
        case 5:
        case 6: return 1;
        case 7: return 0;
        case 8: return w < 6 ? 5 : 4;
        case 9: return w < 4 ? 3 : w < 6 ? 1 : 4;
        case 10: return w < 4 ? 3 : w < 6 ? 5 : 4;
        case 11: return 4;
        default: return std::nullopt;
    }
}

// A missing row fills its nine entries with ATTRIBUTE_NOT_SET, so callers can index the grid
// without checking for null rows.
std::array<std::array<std::int32_t, 9>, 3> word_attribute_grid(const std::array<const data::WordRow*, 3>& rows) {
    std::array<std::array<std::int32_t, 9>, 3> grid{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 9; ++j) grid[i][j] = rows[i] ? attribute(rows[i]->attrs, j) : ATTRIBUTE_NOT_SET;
    }
    return grid;
}

std::array<std::array<std::optional<std::uint8_t>, 9>, 3> attribute_ranks(const std::array<const data::WordRow*, 3>& rows) {
    const auto grid = word_attribute_grid(rows);
    std::array<std::array<std::optional<std::uint8_t>, 9>, 3> ranks{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!rows[i]) continue;
        for (std::size_t j = 0; j < 9; ++j) {
            if (grid[i][j] == ATTRIBUTE_NOT_SET) continue;
            std::uint8_t r = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                // Counts the other words that set this attribute with strictly higher priority, so
                // ties share a rank. Priorities 5, 9, 7 give ranks 2, 0, 1; if the second word
                // leaves the attribute unset, the others become 1 and 0.
                if (k != i && rows[k] && grid[k][j] != ATTRIBUTE_NOT_SET && rows[k]->priority > rows[i]->priority) ++r;
            }
            ranks[i][j] = r;
        }
    }
    return ranks;
}

// Order matters: the same three ids in other parts, or on a server other than 1, do not match.
bool is_special_keyword(std::uint16_t server, const std::array<std::uint32_t, 3>& words) {
    return server == 1 && words == std::array<std::uint32_t, 3>{1, 14, 27};
}

void draw_gate_word_panel(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    RiftGateState& g = ui.rift_gate;
    // The helpers dereference the tables without checking, so this return has to stay ahead of
    // them.
    if (!g.area_word_tables) return;
    PanelView v;
    v.read_only = ui.personal_page == WORD_LIST_PAGE;
    // On the Word List page the panel fades with the personal menu; otherwise it follows the gate
    // window's own fade.
    v.frame_alpha = v.read_only ? ui.menu_alpha[0] : g.gate_alpha[0];
    v.text_alpha = v.read_only ? ui.menu_alpha[1] : g.gate_alpha[1];
    v.stage = g.keyword_stage;
    if (v.stage <= 2) v.words = gate_part_words(ui, v.stage);

    CellBatch window = new_cell_batch(0, 0, 256);
    window.alpha = static_cast<std::uint32_t>(std::clamp(v.frame_alpha, 0, 128));
    draw_boxes(ui, v, window);

    CellBatch hand = new_cell_batch(0, 0, 16);
    if (!v.read_only) {
        std::uint64_t k = g.keyword_confirm_cursor;
        if (v.stage <= 2) {
            const std::uint64_t cursor = g.part_cursor[v.stage];
            const std::uint64_t scroll = g.part_scroll[v.stage];
            // The hand's row is relative to the scroll, with a guard against unsigned wraparound
            // when the cursor lies above it. Cursor 10 with scroll 6 gives row 4, at y = 160 + 80
            // = 240.
            k = cursor > scroll ? cursor - scroll : 0;
        }
        draw_cursor(g.trail, hand, cell_units(39), cell_units(160 + 20 * static_cast<std::int32_t>(k)), 8,
                    static_cast<std::int32_t>(k), v.frame_alpha, CURSOR_HAND | CURSOR_BARS, 2, 0x808080);
    }
    draw_keyword_line(ui, skins, layers, v);
    draw_left_column(ui, skins, layers, v);
    // Collected instead of presented at once, so that the boxes and the hand are presented before
    // the status cells.
    std::vector<CellBatch> info;
    draw_area_info(ui, skins, layers, v, info);

    if (v.read_only) {
        // The read-only view asks nothing, so a prompt left over from the gate window is removed
        // without a fade.
        hide_message_at_once(ui.prompt_window);
    } else {
        show_prompt(ui, skins, layers, v);
    }
    present_batch_ref(skins, window.items, layers);
    present_batch_ref(skins, hand.items, layers);
    for (const CellBatch& batch : info) present_batch_ref(skins, batch.items, layers);
}

}  // namespace ostwend::fieldui
