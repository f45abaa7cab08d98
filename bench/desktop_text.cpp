// A frame's desktop text: one open four-line message window and 40 pushed lines of 20 glyphs (twelve
// one-byte, eight two-byte, two colours), each rastered into its sheet, laid out and pushed. The builder
// and the list are reused from frame to frame, as the frame driver does.

#include <benchmark/benchmark.h>

#include <vector>

#include "desktop/font_text.hpp"
#include "desktop/kanji.hpp"
#include "desktop/layers.hpp"
#include "desktop/message.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "support/font_bundle.hpp"

namespace ostwend::desktop {
namespace {

constexpr int TEXT_BENCH_LINES = 40;

// Builds 6 + 16 + 8 = 30 bytes for 20 glyphs. Only the digit depends on i, and it repeats every
// ten lines: 3 and 13 give the same text.
std::vector<std::uint8_t> text_bench_line(int i) {
    // "Lv.12 " then eight kanji and hiragana, a colour change, and six more letters.
    std::vector<std::uint8_t> line{'L', 'v', '.', static_cast<std::uint8_t>('0' + i % 10), '2', ' '};
    // Two bytes per glyph, so the table must keep an even length for the letters after it to be
    // read as single bytes.
    const std::uint8_t pairs[] = {0x88, 0x9F, 0x88, 0xA0, 0x82, 0xA0, 0x82, 0xA2,
                                  0x83, 0x41, 0x83, 0x43, 0x8E, 0x9F, 0x90, 0x6C};
    line.insert(line.end(), std::begin(pairs), std::end(pairs));
    line.insert(line.end(), {'#', 'R', 'a', 'b', 'c', 'd', 'e', 'f'});
    return line;
}

// Keeps the fonts, texts, window and builders alive across frames, so that run() measures a frame
// in steady use and not its setup.
struct TextBenchFrame {
    FontBundle font;
    NameSubstitution names = default_name_substitution();
    Scissor scissor = scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO, data::NativeFloat{0x44000000u},
                                       data::NativeFloat{0x43C00000u}, data::NATIVE_ONE, data::NATIVE_ONE);
    std::vector<std::vector<std::uint8_t>> lines;
    // Runs parallel to lines: entry i holds the text state that is used to push line i in every
    // frame.
    std::vector<KanjiText> texts;
    MessageWindow window;
    Layers layers;
    draw::DrawList list;

    TextBenchFrame() {
        font = support::synthetic_font_bundle();
        for (int i = 0; i < TEXT_BENCH_LINES; ++i) {
            lines.push_back(text_bench_line(i));
            KanjiText text = new_kanji_text(32);
            text.sprite_limit = 16;
            texts.push_back(std::move(text));
        }
        const MessageLines message{text_bench_line(1), text_bench_line(2), text_bench_line(3), text_bench_line(4)};
        // The window must be open before it is stepped, both in the loop below and in run().
        open_message_window(window, message, names);
        // Eight steps are taken ahead of the timing; the pieces they return are not drawn.
        for (int i = 0; i < 8; ++i) step_message_window(window, 1, 0x0080'8080'0080'8080ull, data::NATIVE_ZERO);
    }

    // Draws one frame: the window is stepped and rendered first, then the 40 lines are pushed, and
    // finally the layers are finished.
    void run() {
        // The pieces belong to this step only, so they are rendered straight away and fetched anew
        // in the next frame.
        const auto pieces = step_message_window(window, 1, 0x0080'8080'0080'8080ull, data::NATIVE_ZERO);
        render_message_window(pieces, layers, font, names, WindowAtlas{draw::GeneratedTexture{0}, 256},
                              FontKind::LathrimSmallFixed);
        for (int i = 0; i < TEXT_BENCH_LINES; ++i) {
            KanjiText& text = texts[static_cast<std::size_t>(i)];
            text.x = data::native_i32_to_f32(8 + (i % 2) * 256);
            text.y = data::native_i32_to_f32(8 + (i / 2) * 18);
            push_text(layers, font, text, 200, scissor, lines[static_cast<std::size_t>(i)], names);
        }
        // Has to come last, since the list is made from what the window and the lines have put
        // into the layers.
        finish_layers_into(layers, list);
    }
};

void BM_DesktopTextFrame(benchmark::State& state) {
    // Constructed before the loop, so the font bundle, the line bytes and the eight opening steps
    // are not timed.
    TextBenchFrame frame;
    for (auto _ : state) {
        frame.run();
        benchmark::DoNotOptimize(frame.list.cmds.data());
    }
    // Both counters describe the list of the last frame, not a sum over the iterations.
    state.counters["cmds"] = static_cast<double>(frame.list.cmds.size());
    state.counters["textures"] = static_cast<double>(frame.list.textures.size());
    // Counts the 40 pushed lines and the window's four, 44 items per frame.
    state.SetItemsProcessed(state.iterations() * (TEXT_BENCH_LINES + 4));
}
BENCHMARK(BM_DesktopTextFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::desktop

