// Game text from the disc on arbitrary bytes: decoding, rastering into both sheet sizes, layout, and a message
// window and panel that show it, with font blocks of the exact sizes.

#include "desktop/font_text.hpp"
#include "desktop/kanji.hpp"
#include "desktop/layers.hpp"
#include "desktop/message.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Runs the input as game text through measuring and cell layout at two sheet heights, then splits
// it into lines for a window. That one window is opened once and reused for both kinds, each taken
// through twelve rounds of input, step and render. The input's bytes also pick the first name, the
// column limit and other settings.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::desktop;
    // Built on the first call and shared by later ones, as installing the sheets for each input
    // would be slow.
    static const FontBundle font = [] {
        std::vector<std::uint8_t> small(SMALL_FONT_BYTES), sheets(FONT_SHEETS_BYTES), extra(EXTRA_SHEET_BYTES);
        // The cast keeps the low byte, so the sheets hold a varied pattern and not one flat value:
        // i = 7 gives 259, stored as 3.
        for (std::size_t i = 0; i < sheets.size(); ++i) sheets[i] = static_cast<std::uint8_t>(i * 37);
        const std::vector<std::uint32_t> palette(FONT_PALETTE_WORDS, 0x80FFFFFFu);
        return *install_font_sheets(std::move(small), std::move(sheets), std::move(extra), palette);
    }();
    const std::span<const std::uint8_t> text{data, size};
    // The first name is up to six bytes of the input itself, so it can be empty or hold any byte
    // value.
    const NameSubstitution names{.first = std::vector<std::uint8_t>(data, data + std::min<std::size_t>(size, 6)),
                                 .second = {'P', 'l', 'a', 'y', 'e', 'r'}};
    (void)half_width_measure(text, &names);
    const Scissor view = scissor_for_rect(ostwend::data::NATIVE_ZERO, ostwend::data::NATIVE_ZERO,
                                          ostwend::data::NativeFloat{0x44000000u}, ostwend::data::NativeFloat{0x43C00000u},
                                          ostwend::data::NATIVE_ONE, ostwend::data::NATIVE_ONE);
    for (const std::uint64_t height : {32u, 128u}) {
        KanjiText sheet = new_kanji_text(height);
        sheet.sprite_limit = 16;
        // The input's length drives this choice: odd sizes turn the shadow on.
        sheet.shadow = static_cast<std::uint8_t>(size & 1);
        (void)layout_kanji_cells(sheet, font, text, size > 0 ? data[0] : NO_COLUMN_LIMIT, view, &names, size % 3 == 0);
    }

    // Up to four lines split at newlines, in a message window and in a panel.
    MessageLines lines;
    std::size_t line = 0;
    std::vector<std::uint8_t> current;
    for (std::size_t i = 0; i < size && line < 4; ++i) {
        if (data[i] == '\n') {
            lines[line++] = std::move(current);
            // A moved-from vector has an unspecified value, so it is cleared before the next line.
            current.clear();
        } else {
            current.push_back(data[i]);
        }
    }
    // Text after the last newline has no terminator to store it, so it is stored here if a line is
    // still free.
    if (line < 4) lines[line] = std::move(current);
    MessageWindow window;
    open_message_window(window, lines, names);
    for (std::uint16_t kind : {WINDOW_KIND_MESSAGE, WINDOW_KIND_PANEL}) {
        window.kind = kind;
        window.rows = 3;
        set_message_text(window, size > 1 ? data[1] : 0, lines, names);
        Layers layers;
        std::vector<UiSound> sounds;
        // Input, step and render keep this order in each round. The second argument of the step
        // alternates between 1 and 2, and the input differs in round 10 alone.
        for (int step = 0; step < 12; ++step) {
            (void)message_window_input(window, step == 10 ? 0x20u : 0u, 0x4000u, 0x20u, sounds);
            const auto pieces = step_message_window(window, 1 + step % 2, 0x0080'8080'0080'8080ull, ostwend::data::NATIVE_ZERO);
            render_message_window(pieces, layers, font, names, WindowAtlas{ostwend::draw::GeneratedTexture{0}, 256},
                                  FontKind::LathrimSmallType1);
        }
    }
    return 0;
}
