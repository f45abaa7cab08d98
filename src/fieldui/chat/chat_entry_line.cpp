/*
 * Draws the chat input line with its caret and box when the layout uses this simple form and no
 * window is open. Text, caret and box share one layer, so their drawing order is what tells them
 * apart here. The box and text fade together through entry_fade.
 */
#include "fieldui/chat/chat_entry_line.hpp"

#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/chat/chat_text.hpp"
#include "fieldui/chat/chat_window.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/hud/hud_drawings.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace ostwend::fieldui {

namespace {

constexpr std::int16_t CHAT_ENTRY_LAYER = 242;
constexpr float CHAT_ENTRY_TEXT_X = 78.0f;
constexpr float CHAT_ENTRY_TEXT_Y = 305.0f;

}  // namespace

void draw_chat_entry_line(const FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    const ChatLog& log = ui.chat_log;
    const ChatLogLayout& layout = log.layout;
    if (!layout.enabled || layout.direct_input || layout.experimental_window || any_window_open(ui)) return;
    // A cancelled line stays visible until its fade reaches 0; it gets no caret below.
    const std::optional<std::string>& text = ui.chat.line ? ui.chat.line : ui.chat.cancelled_line;
    const std::uint8_t alpha = ui.chat.entry_fade;
    if (!text || alpha == 0) return;

    // While a recipient is typed the line already has the Tell colour, whatever channel is still
    // set.
    const Rgb8 colour = log.tell_query ? CHAT_WINDOW_TELL_COLOUR : chat_window_channel_colour(layout, log.channel.channel);
    draw_chat_text(skins, layers, CHAT_ENTRY_TEXT_X, CHAT_ENTRY_TEXT_Y, *text, chat_window_text_word(colour, alpha),
                   layout, CHAT_ENTRY_LAYER);

    // Without the sheet the text still appears, but neither caret nor box.
    if (!skins.window_sheet) return;
    const desktop::Scissor scissor = sheet_scissor(0);
    if (ui.chat.line) {
        const std::vector<CellItem> caret = draw_chat_caret(text->size(), ui.chat.caret_blink);
        render_cell_batch(caret, *skins.window_sheet, layers, 1.0f, scissor, CHAT_ENTRY_LAYER);
    }
    std::vector<CellItem> box = draw_chat_entry_box(alpha);
    std::ranges::reverse(box);
    render_cell_batch(box, *skins.window_sheet, layers, 1.0f, scissor, CHAT_ENTRY_LAYER);
}

}  // namespace ostwend::fieldui
