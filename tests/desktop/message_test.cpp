/*
 * Tests for a message window that fades in, reveals its text, waits for a confirm or a choice and
 * fades out. MessageScript keeps the window and the sounds it asks for; input passes buttons in,
 * and step moves the window on and returns the pieces to draw. A test opens the window, alternates
 * input and step as frames, and checks the window's fields, the pieces, or the input result, which
 * is 0 while the window is still busy. The last test renders the pieces into layers and reads the
 * finished draw list.
 */
#include "desktop/message.hpp"

#include <gtest/gtest.h>

#include "desktop/layers.hpp"
#include "support/font_bundle.hpp"
#include "support/native_words.hpp"

namespace ostwend::desktop {
namespace {

// The pieces carry NativeFloat values, so expected coordinates are converted before they are
// compared.
constexpr data::NativeFloat message_f(float v) { return support::f(v); }

// Each colour takes 32 bits with its first component in the lowest byte, so the high half
// 0x00304050 reads as 50 40 30.
constexpr std::uint64_t MESSAGE_TEST_COLOURS = 0x0030'4050'0080'8080ull;  // text 80 80 80, choice 50 40 30
constexpr std::uint32_t MESSAGE_CONFIRM = 0x20;

MessageLines message_lines(std::initializer_list<std::string_view> texts) {
    MessageLines lines;
    std::size_t i = 0;
    for (const std::string_view t : texts) {
        // An empty text leaves its line without a value but still uses up its index, so the texts
        // after it keep their rows. The index is not checked, so a caller must not pass more texts
        // than there are lines.
        if (!t.empty()) lines[i] = std::vector<std::uint8_t>(t.begin(), t.end());
        ++i;
    }
    return lines;
}

// Frames of input and step, as the owners run them.
struct MessageScript {
    MessageWindow window;
    std::vector<UiSound> sounds;
    // Passed to every step; with 2, the page marker gains 16 in a step instead of 8.
    std::uint32_t fields = 1;

    // Sounds pile up over the calls and are not cleared, so a test can check a whole run at its
    // end.
    std::uint32_t input(std::uint32_t pressed = 0, std::uint32_t held = 0) {
        return message_window_input(window, pressed, held, MESSAGE_CONFIRM, sounds);
    }
    std::vector<WindowPiece> step() { return step_message_window(window, fields, MESSAGE_TEST_COLOURS, message_f(28.0f)); }
    // Input and step until the window takes input (the tenth frame after opening).
    void pass_delay() {
        // Confirm is pressed in each of the nine frames and must give 0, so every test that uses
        // this also checks that early presses are ignored. The tenth input call is left to the
        // test.
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(input(MESSAGE_CONFIRM), 0u);
            step();
        }
    }
};

// Keeps the order of the pieces, so a test can find a frame cell by row and column as 3 × row +
// column.
std::vector<CellPiece> message_cells(const std::vector<WindowPiece>& pieces) {
    std::vector<CellPiece> out;
    for (const WindowPiece& p : pieces)
        if (const auto* c = std::get_if<CellPiece>(&p)) out.push_back(*c);
    return out;
}
std::vector<TextPiece> message_texts(const std::vector<WindowPiece>& pieces) {
    std::vector<TextPiece> out;
    for (const WindowPiece& p : pieces)
        if (const auto* t = std::get_if<TextPiece>(&p)) out.push_back(*t);
    return out;
}

// The alpha starts at -24 and gains 24 a step, so the first step shows 0. The seventh would reach
// 144, is held at 128, and turns the state to shown.
TEST(MessageWindow, FadesInOverSevenSteps) {
    MessageScript s;
    open_message_window(s.window, message_lines({"Hello"}), default_name_substitution());
    const std::int16_t alphas[] = {0, 24, 48, 72, 96, 120, 128, 128};
    for (std::size_t i = 0; i < std::size(alphas); ++i) {
        SCOPED_TRACE(i);
        s.step();
        EXPECT_EQ(s.window.text_alpha, alphas[i]);
        EXPECT_EQ(s.window.frame_alpha, alphas[i]);
        EXPECT_EQ(s.window.text_state, i >= 6 ? WINDOW_SHOWN : WINDOW_FADING_IN);
    }
    // Reopening while the frame is up restarts only the text.
    open_message_window(s.window, message_lines({"Again"}), default_name_substitution());
    EXPECT_EQ(s.window.frame_alpha, 128);
    EXPECT_EQ(s.window.frame_state, WINDOW_SHOWN);
    EXPECT_EQ(s.window.text_alpha, -24);
}

TEST(MessageWindow, FrameAndTextGeometry) {
    const struct {
        const char* name;
        MessageLines lines;
        std::vector<std::array<float, 2>> rows;  // y, height of each row of three cells
        // The absent line gives no text piece and so has no entry here, yet it takes up its row:
        // the second text stays at 201.
        std::vector<float> text_y;
    } cases[] = {
        {"one line", message_lines({"Hi"}), {{188, 16}, {204, 16}, {220, 16}}, {200}},
        {"two lines", message_lines({"Hi", "there"}), {{168, 16}, {184, 36}, {220, 16}}, {180, 201}},
        {"an absent line still counts", message_lines({"", "there"}), {{168, 16}, {184, 36}, {220, 16}}, {201}},
    };
    // The frame grows upwards. Its bottom row stays at 220, and a second line makes the middle row
    // 36 high instead of 16, which lifts the top from 188 to 168.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageScript s;
        open_message_window(s.window, c.lines, default_name_substitution());
        // The first step brings the alpha just to 0, and a text that is still transparent gives no
        // piece, so a second step is needed.
        s.step();
        const auto pieces = s.step();  // text alpha 24
        const auto cells = message_cells(pieces);
        ASSERT_EQ(cells.size(), 3 * c.rows.size());
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            for (std::size_t k = 0; k < 3; ++k) {
                const CellPiece& cell = cells[3 * r + k];
                EXPECT_EQ(cell.y, message_f(c.rows[r][0]));
                EXPECT_EQ(cell.height, message_f(c.rows[r][1]));
                EXPECT_EQ(cell.alpha, 24);
                EXPECT_EQ(cell.block, WINDOW_MAIN_BLOCK);
            }
            // The columns meet without a gap: 39 + 14 = 53 and 53 + 406 = 459. The right one ends
            // at 473, which centres the frame on x 256.
            EXPECT_EQ((std::array{cells[3 * r].x, cells[3 * r + 1].x, cells[3 * r + 2].x}),
                      (std::array{message_f(39), message_f(53), message_f(459)}));
            EXPECT_EQ((std::array{cells[3 * r].width, cells[3 * r + 1].width, cells[3 * r + 2].width}),
                      (std::array{message_f(14), message_f(406), message_f(14)}));
        }
        EXPECT_EQ((std::array{cells[0].cell, cells[1].cell, cells[2].cell}), (std::array<std::uint8_t, 3>{2, 6, 3}));
        const auto texts = message_texts(pieces);
        ASSERT_EQ(texts.size(), c.text_y.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].y, message_f(c.text_y[i]));
            EXPECT_EQ(texts[i].x, message_f(256));
            EXPECT_EQ(texts[i].centred, 1);
            // -1 means that the text is shown without a limit.
            EXPECT_EQ(texts[i].column_limit, -1);
            EXPECT_EQ(texts[i].alpha, 24);
            EXPECT_EQ(texts[i].colour, (std::array<std::uint8_t, 3>{0x80, 0x80, 0x80}));
        }
        EXPECT_TRUE(std::holds_alternative<EndPiece>(pieces.back()));
    }
}

TEST(MessageWindow, ChoiceRunFromOpenToClose) {
    MessageScript s;
    open_message_window(s.window, message_lines({"Go in?", "", "Yes", "No"}), default_name_substitution());
    // Sets the same lines again with a second argument that opening does not take. The window then
    // waits with response 4, where the one in the page marker test waits with 2.
    set_message_text(s.window, 0x100 | 3, message_lines({"Go in?", "", "Yes", "No"}), default_name_substitution());
    s.pass_delay();  // confirm held down through the delay is ignored
    EXPECT_EQ(s.window.response, 0);
    EXPECT_EQ(s.input(MESSAGE_CONFIRM), 0u);  // the first confirm reveals everything and offers the choice
    EXPECT_EQ(s.window.response, 4);
    EXPECT_EQ(s.window.reveal, (std::array<std::int16_t, 4>{-1, -1, -1, -1}));
    s.step();
    // The cursor moves on a held button; nothing is passed as pressed.
    EXPECT_EQ(s.input(0, 0x4000), 0u);  // down to the second row
    EXPECT_EQ(s.window.cursor, 1);
    const auto pieces = s.step();
    EXPECT_EQ(message_cells(pieces).size(), 9u);  // no page marker while choosing
    EXPECT_EQ(s.input(MESSAGE_CONFIRM), 0u);      // arms the confirm
    s.step();
    // The answer comes two input calls after the one that arms the confirm. This call still gives
    // 0, and the next one returns the row even though no button is down.
    EXPECT_EQ(s.input(MESSAGE_CONFIRM), 0u);
    s.step();
    EXPECT_EQ(s.input(), 2u);  // the second row
    // The cursor is already back at the first row, so the caller has to take the choice from the
    // returned value, which counts rows from 1.
    EXPECT_EQ(s.window.cursor, 0);
    EXPECT_EQ(s.window.text_state, WINDOW_FADING_OUT);
    EXPECT_EQ(s.window.frame_state, WINDOW_FADING_OUT);
    // Sound 17 belongs to the cursor move and 18 to the confirm that answers; the confirm that
    // revealed the text asked for none.
    EXPECT_EQ(s.sounds, (std::vector<UiSound>{{0, 17}, {0, 18}}));
    // Each step takes 28 off, starting from 128; the last would be 16 - 28 = -12 and is held at 0.
    const std::int16_t fading[] = {100, 72, 44, 16, 0};
    for (const std::int16_t a : fading) {
        s.step();
        EXPECT_EQ(s.window.text_alpha, a);
    }
    EXPECT_EQ(s.window.frame_state, WINDOW_HIDDEN);
    EXPECT_EQ(message_cells(s.step()).size(), 0u);
    EXPECT_EQ(s.input(MESSAGE_CONFIRM), 1u);  // closed
}

// The marker's alpha rises by 8 for each field up to 128 and then falls by 4 for each field, so
// with two fields a step it goes up by 16 and down by 8.
TEST(MessageWindow, PageMarkerPulsesAndConfirmCloses) {
    const struct {
        std::uint32_t fields;
        std::vector<std::int16_t> alphas;
    } cases[] = {
        {1, {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120, 128, 124, 120}},
        {2, {0, 16, 32, 48, 64, 80, 96, 112, 128, 120, 112}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        MessageScript s;
        s.fields = c.fields;
        open_message_window(s.window, message_lines({"Welcome"}), default_name_substitution());
        s.pass_delay();
        for (const std::int16_t a : c.alphas) {
            EXPECT_EQ(s.input(), 0u);
            EXPECT_EQ(s.window.response, 2);
            const auto cells = message_cells(s.step());
            // Nine frame cells and then the marker, which is listed even while its alpha is 0.
            ASSERT_EQ(cells.size(), 10u);
            const CellPiece& marker = cells.back();
            EXPECT_EQ(marker.cell, 24);
            EXPECT_EQ(marker.alpha, a);
            // The division is in whole numbers: alpha 24 gives a width of 480 / 128 = 3 and a y of
            // 220 + 144 / 128 = 221.
            EXPECT_EQ(marker.width, message_f(static_cast<float>(a * 20 / 128)));
            EXPECT_EQ(marker.y, message_f(static_cast<float>(220 + a * 6 / 128)));
        }
        // The same wait as for a choice: the confirm acts on the second input call after it, here
        // with 1 because there is no row to report.
        EXPECT_EQ(s.input(MESSAGE_CONFIRM), 0u);
        s.step();
        EXPECT_EQ(s.input(), 0u);
        s.step();
        EXPECT_EQ(s.input(), 1u);
        EXPECT_EQ(s.window.text_state, WINDOW_FADING_OUT);
        EXPECT_EQ(s.sounds, (std::vector<UiSound>{{0, 18}}));
    }
}

// The first step just passes the request on. The second clears it, starts the fade and already
// takes off the first 28, leaving 100.
TEST(MessageWindow, OwnerCloseRequestActsTwoStepsLater) {
    MessageScript s;
    open_message_window(s.window, message_lines({"Bye"}), default_name_substitution());
    // The window is fully shown after seven steps, so the request meets a settled window.
    for (int i = 0; i < 8; ++i) s.step();
    s.window.close_request = CLOSE_REQUESTED;
    s.step();
    EXPECT_EQ(s.window.close_request, CLOSE_NEXT_STEP);
    EXPECT_EQ(s.window.text_state, WINDOW_SHOWN);
    s.step();
    EXPECT_EQ(s.window.close_request, CLOSE_IDLE);
    EXPECT_EQ(s.window.text_state, WINDOW_FADING_OUT);
    EXPECT_EQ(s.window.frame_state, WINDOW_FADING_OUT);
    EXPECT_EQ(s.window.text_alpha, 100);
}

TEST(MessageWindow, PanelDropsWideLinesAndTypesTheRest) {
    // The two texts sit on either side of the limit: 73 units are dropped and 72 are kept.
    const std::string wide(73, 'w');
    const std::string fits(72, 'f');
    MessageScript s;
    open_message_window(s.window, {}, default_name_substitution());
    s.window.kind = WINDOW_KIND_PANEL;
    s.window.rows = 2;
    set_message_text(s.window, 0, message_lines({"Title", "ab", wide, fits}), default_name_substitution());
    EXPECT_FALSE(s.window.lines[2].has_value());
    EXPECT_EQ(s.window.widths, (std::array<std::int16_t, 4>{5, 2, 0, 72}));
    EXPECT_EQ(s.window.reveal_line, 1);

    // Line 0 shows at once; the others gain one half-width unit a step (the first while the text is still
    // transparent), the dropped line 2 taking one step of its own.
    std::vector<std::vector<std::int32_t>> limits;
    for (int i = 0; i < 4; ++i) {
        std::vector<std::int32_t> step_limits;
        for (const TextPiece& t : message_texts(s.step())) step_limits.push_back(t.column_limit);
        limits.push_back(step_limits);
    }
    EXPECT_EQ(limits, (std::vector<std::vector<std::int32_t>>{{}, {-1, 2}, {-1, 2}, {-1, 2, 1}}));

    // Titled: the title rows come from the title block above a body sized for two rows.
    const auto cells = message_cells(s.step());
    // Two rows of three cells for the body come first, then two for the title. The body's upper
    // row runs from 260 over 56 to the lower row at 316.
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ((std::array{cells[0].y, cells[0].height, cells[3].y, cells[6].y, cells[9].y}),
              (std::array{message_f(260), message_f(56), message_f(316), message_f(240), message_f(256)}));
    EXPECT_EQ(cells[6].block, WINDOW_TITLE_BLOCK);
    const auto texts = message_texts(s.step());
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ((std::array{texts[0].x, texts[0].y, texts[1].y}), (std::array{message_f(67), message_f(246), message_f(275)}));
    EXPECT_EQ(texts[0].centred, 0);
}


TEST(MessageWindow, RendersTextsOverTheirFrame) {
    MessageScript s;
    open_message_window(s.window, message_lines({"Hi", "you"}), default_name_substitution());
    // Seven steps bring the window to full alpha, and the eighth supplies the pieces.
    for (int i = 0; i < 7; ++i) s.step();
    const auto pieces = s.step();
    // Number 90 keeps the frame's sprites apart from the texts, whose textures are numbered 0 and
    // 1.
    const WindowAtlas atlas{.texture = draw::GeneratedTexture{90}, .height = 256};
    const struct {
        const char* name;
        std::optional<WindowAtlas> atlas;
        std::size_t frame_sprites;
    } cases[] = {{"with the skin", atlas, 9}, {"without a skin only the texts", std::nullopt, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layers layers;
        render_message_window(pieces, layers, support::synthetic_font_bundle(), default_name_substitution(), c.atlas,
                              FontKind::LathrimSmallFixed);
        // Counted before finish_layers takes the builder: one texture per line of text, with or
        // without a skin.
        ASSERT_EQ(layers.textures.size(), 2u);
        const draw::DrawList list = finish_layers(std::move(layers));
        // Each text is one sprite plus its shadow; the frame group is newest, so it is drawn first.
        ASSERT_EQ(list.cmds.size(), c.frame_sprites + 4);
        for (std::size_t i = 0; i < list.cmds.size(); ++i) {
            const auto& prim = std::get<draw::Prim>(list.cmds[i]);
            const bool frame = i < c.frame_sprites;
            // The texts follow the frame newest first, so the second line's pair with texture 1
            // comes before the first line's pair with texture 0.
            EXPECT_EQ(prim.state.texture.value(),
                      frame ? draw::TextureRef(draw::GeneratedTexture{90})
                            : draw::TextureRef(draw::GeneratedTexture{i < c.frame_sprites + 2 ? 1u : 0u}));
        }
        // "you" is 21 pixels wide, centred on 256 from 246; its line is the second, at GS line 201.
        const auto& you = std::get<draw::Prim>(list.cmds[c.frame_sprites + 1]);
        // Half of 21 is 10.5, but the left edge lands on the whole pixel 256 - 10 = 246.
        EXPECT_EQ((std::array{you.vertices[0].x, you.vertices[0].y}), (std::array{246.0f + 0.875f, 201.0f + 0.875f}));
        EXPECT_EQ(you.vertices[1].x - you.vertices[0].x, 21.0f);
    }
}

}  // namespace
}  // namespace ostwend::desktop
