/*
 * Checks the path from cell items to draw primitives. Skins are loaded from a synthetic archive,
 * the sheet kind of an item selects a skin and a layer, and rendering turns items into textured
 * primitives collected in layers. Most tests build a single item, present it into fresh layers and
 * inspect the finished primitives. The last test covers bad table data, which ends the process
 * instead of returning an error.
 */
#include "fieldui/cells/cell_render.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

namespace ostwend::fieldui {
namespace {

using data::native_word;

// Leaves out the named member, or nothing when omit is empty. Complete and reduced archives go
// under two different fixture names; the reduced ones all share the second.
std::shared_ptr<const data::Archive> skin_archive(std::string_view omit = {}) {
    return support::scanned_archive(omit.empty() ? "fieldui_skins" : "fieldui_skins_missing",
                                    support::window_skin_members(omit));
}

// Loaded on the first call and shared by the tests afterwards, so it is handed out as const. A
// test that needs other sheets fills its own WindowSkins or copies a record.
const WindowSkins& loaded_skins() {
    static const WindowSkins skins = [] {
        auto made = load_window_skins(*skin_archive(), support::synthetic_font_bundle(), support::synthetic_font_bundle());
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
        return std::move(*made);
    }();
    return skins;
}

// Consumes the layers, since finishing them takes ownership. std::get throws if a command is
// something other than a primitive, so an unexpected command fails the calling test.
std::vector<draw::Prim> prims_of(desktop::Layers&& layers) {
    std::vector<draw::Prim> out;
    for (draw::Cmd& c : desktop::finish_layers(std::move(layers)).cmds) out.push_back(std::get<draw::Prim>(c));
    return out;
}

// Goes through a real batch and push instead of filling a CellItem by hand, so the item carries
// what a push would copy.
CellItem cell_at(std::uint8_t kind, float x, float y, std::uint8_t cell = 0) {
    CellBatch b = new_cell_batch(kind, 0, 1);
    b.grid = CellGrid{.unit_width = 14, .unit_height = 16, .origin_u = 0, .origin_v = 0, .columns = 18};
    b.cell_width = native_word(14.0f);
    b.cell_height = native_word(16.0f);
    b.pen_x = native_word(x);
    b.pen_y = native_word(y);
    push_cell(b, cell, cell_payload(), 1);
    return b.items[0];
}

TEST(WindowSkins, LoadAllSixSheets) {
    const WindowSkins& s = loaded_skins();
    ASSERT_TRUE(s.window_sheet && s.icon_sheet && s.background_sheet && s.ascii_sheet && s.keyboard_sheet && s.window_sheet_2);
    EXPECT_EQ(std::get<draw::DiscTexture>(s.window_sheet->texture).member, "xwindow");
    // Both sheets come from the member xwindow but use different textures inside it, so mixing
    // them up would show here.
    EXPECT_NE(s.window_sheet->texture, s.window_sheet_2->texture);
    EXPECT_EQ(s.window_sheet->height, 512u);
    // These optional sheets and the portraits are not filled by the loader; their kinds have no
    // target until something else sets them.
    EXPECT_FALSE(s.sheet_17 || s.sheet_19 || s.sheet_20 || s.sheet_25);
    EXPECT_TRUE(s.portraits.empty());
    EXPECT_EQ(s.name_substitution.second, (std::vector<std::uint8_t>{'P', 'l', 'a', 'y', 'e', 'r'}));
}

TEST(WindowSkins, AMissingSheetNamesTheFirstThatFailed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"TEX_xwindo00", "xwindow::TEX_xwindo00"}, {"TEX_xicon00", "xwindow::TEX_xicon00"},
        {"TEX_xwin_bg0", "xwin_bg::TEX_xwin_bg0"}, {"TEX_xasc00", "xasc00::TEX_xasc00"},
        {"TEX_xskeybo0", "xskeybo0::TEX_xskeybo0"}, {"TEX_xwindo01", "xwindow::TEX_xwindo01"},
    };
    for (const auto& [omit, named] : cases) {
        SCOPED_TRACE(omit);
        // Both font arguments are empty, yet the error must still name the missing sheet.
        const auto made = load_window_skins(*skin_archive(omit), {}, {});
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error(), "Lathrim UI resource " + named + " is missing or invalid");
    }
}

TEST(WindowSkins, SheetKindsChooseSkinAndLayer) {
    const WindowSkins& s = loaded_skins();
    struct Case {
        std::uint8_t kind;
        const std::optional<SkinRecord>* slot;
        std::int16_t layer;
    };
    // A null slot means the kind must yield no target. Kinds 17 and 20 belong here only because
    // the loaded skins lack those sheets, and kind 12 because there are no portraits. Kinds 0 and
    // 27 share a sheet but differ in layer, as do 10 and 21.
    const std::vector<Case> cases = {
        {0, &s.window_sheet, 242}, {2, &s.window_sheet, 242}, {26, &s.window_sheet, 242}, {27, &s.window_sheet, 243},
        {10, &s.ascii_sheet, 242}, {21, &s.ascii_sheet, 240}, {13, &s.icon_sheet, 242}, {22, &s.icon_sheet, 242},
        {16, &s.background_sheet, 242}, {24, &s.window_sheet_2, 242},
        {5, nullptr, 0}, {9, nullptr, 0}, {23, nullptr, 0}, {28, nullptr, 0}, {17, nullptr, 0}, {20, nullptr, 0},
        {12, nullptr, 0},
    };
    for (const auto& c : cases) {
        // The conversion to int makes the trace print a number; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(int{c.kind});
        const auto target = sheet_target(s, c.kind, 0);
        ASSERT_EQ(target.has_value(), c.slot != nullptr);
        if (!target) continue;
        // Compares addresses, not contents: the target points into the WindowSkins it was made
        // from, so those must outlive it.
        EXPECT_EQ(target->skin, &**c.slot);
        EXPECT_EQ(target->layer, c.layer);
    }
    SkinSheets with_portrait;
    // For kind 12 the sheet index picks the portrait, so with one portrait index 0 resolves and
    // index 1 does not.
    with_portrait.portraits.push_back(*s.window_sheet);
    EXPECT_TRUE(sheet_target(with_portrait, 12, 0).has_value());
    EXPECT_FALSE(sheet_target(with_portrait, 12, 1).has_value());
}

TEST(CellRender, KindsWithoutASkinDrawNothing) {
    for (const std::uint8_t kind : {7, 17, 23, 200}) {
        SCOPED_TRACE(int{kind});
        desktop::Layers layers;
        const std::vector<CellItem> items{cell_at(kind, 10, 10)};
        present_cell_batch(items, loaded_skins(), layers, 1.0f);
        // Not even an empty layer may be created for a kind that resolves to no skin.
        EXPECT_EQ(layers.layers.size(), 0u);
    }
    desktop::Layers layers;
    present_cell_batch({}, loaded_skins(), layers, 1.0f);
    EXPECT_EQ(layers.layers.size(), 0u);
}

TEST(CellRender, TextItemsDrawGlyphCellsAndStepOverBlanks) {
    CellBatch b = new_cell_batch(0, 0, 2);
    b.grid = CellGrid{.unit_width = 14, .unit_height = 16, .origin_u = 0, .origin_v = 0, .columns = 18};
    b.cell_width = native_word(14.0f);
    b.cell_height = native_word(16.0f);
    b.pen_x = native_word(100.0f);
    b.pen_y = native_word(100.0f);
    // The literal is split because a hex escape would otherwise swallow the following C as another
    // hex digit. Of the five characters, the space and the byte 0xC1 draw nothing but still take
    // up a cell, which puts the glyphs at cells 0, 2 and 4.
    push_cell(b, 0, text_payload("A B\xC1" "C"), 0);
    desktop::Layers layers;
    present_batch_ref(loaded_skins(), b.items, layers);
    const auto prims = prims_of(std::move(layers));
    ASSERT_EQ(prims.size(), 3u);
    // Glyph cell 33 is column 15 of row 1, 34 column 16, 35 column 17.
    EXPECT_EQ(prims[0].vertices[0].u, 15.0f * 14.0f);
    EXPECT_EQ(prims[1].vertices[0].u, 16.0f * 14.0f);
    EXPECT_EQ(prims[2].vertices[0].u, 17.0f * 14.0f);
    // A glyph is as wide as one cell advance, so the width of the first one on screen serves as
    // the unit for the gaps.
    const float step = prims[0].vertices[1].x - prims[0].vertices[0].x;
    EXPECT_EQ(prims[1].vertices[0].x - prims[0].vertices[0].x, 2.0f * step);
    EXPECT_EQ(prims[2].vertices[0].x - prims[0].vertices[0].x, 4.0f * step);
}

TEST(CellRender, PivotScalingMovesAndGrowsOnlyFlaggedAxes) {
    const auto drawn = [](CellItem item, float scale) {
        desktop::Layers layers;
        const std::vector<CellItem> items{std::move(item)};
        present_cell_batch(items, loaded_skins(), layers, scale);
        return prims_of(std::move(layers)).at(0);
    };
    // Only x is flagged for scaling, so the width doubles while y must match the unscaled
    // reference. The offset counts before the scaling, as the sum below shows.
    CellItem flagged = cell_at(0, 300, 50);
    flagged.offset_x = native_word(-7.0f);
    flagged.scale_x_about_pivot = 1;
    flagged.pivot_x = native_word(256.0f);
    const draw::Prim scaled = drawn(flagged, 2.0f);
    const draw::Prim reference = drawn(cell_at(0, 330, 50), 1.0f);  // (300 - 7 - 256) x 2 + 256
    EXPECT_EQ(scaled.vertices[0].x, reference.vertices[0].x);
    EXPECT_EQ(scaled.vertices[1].x - scaled.vertices[0].x, 2.0f * (reference.vertices[1].x - reference.vertices[0].x));
    EXPECT_EQ(scaled.vertices[0].y, reference.vertices[0].y);
    // The magnified axis samples half a texel in from each end.
    EXPECT_EQ(scaled.vertices[0].u, reference.vertices[0].u + 0.5f);

    // With no axis flagged, the scale of 2 is ignored and only the offset applies, 100 - 7 = 93;
    // the whole primitive has to match.
    CellItem plain = cell_at(0, 100, 50);
    plain.offset_x = native_word(-7.0f);
    EXPECT_EQ(drawn(plain, 2.0f), drawn(cell_at(0, 93, 50), 1.0f));
}

TEST(CellRender, WidescreenKeepsWideSheetsJustOffScreen) {
    for (const auto& [kind, kept] : std::vector<std::pair<std::uint8_t, bool>>{{3, true}, {4, true}, {0, false}}) {
        SCOPED_TRACE(int{kind});
        desktop::Layers layers;
        layers.widescreen = 1;
        // The cell covers x from -64 to -50, wholly left of the screen edge at 0. Kinds 3 and 4
        // are still drawn there, while kind 0 is dropped.
        const std::vector<CellItem> items{cell_at(kind, -64, 100)};
        present_cell_batch(items, loaded_skins(), layers, 1.0f);
        EXPECT_EQ(prims_of(std::move(layers)).size(), kept ? 1u : 0u);
    }
}

TEST(CellRender, SheetKindDecidesBlendAndScissor) {
    WindowSkins skins;
    skins.window_sheet = loaded_skins().window_sheet;
    // Kind 20 has no sheet in the loaded skins and would draw nothing, so the window sheet stands
    // in to make its scissor visible.
    skins.sheet_20 = loaded_skins().window_sheet;
    const auto first = [&skins](std::uint8_t kind) {
        desktop::Layers layers;
        const std::vector<CellItem> items{cell_at(kind, 10, 10)};
        present_cell_batch(items, skins, layers, 1.0f);
        return prims_of(std::move(layers)).at(0);
    };
    EXPECT_EQ(first(0).state.blend, draw::Blend::ALPHA);
    // Kind 2 uses the same sheet as kind 0, so this difference in blend comes from the kind, not
    // the skin.
    EXPECT_EQ(first(2).state.blend, (draw::Blend{0, 2, 0, 1, 0}));
    EXPECT_EQ(first(0).state.scissor, sheet_scissor(0).gs_register);
    EXPECT_EQ(first(20).state.scissor, sheet_scissor(20).gs_register);
    // Shows that the two scissor checks above expect different values and cannot both pass with
    // one fixed scissor.
    EXPECT_NE(sheet_scissor(20), sheet_scissor(0));
    EXPECT_EQ(sheet_scissor(21), sheet_scissor(20));
}

TEST(CellRender, TableFaultsStop) {
    SkinRecord odd = *loaded_skins().window_sheet;
    // 384 lies between 256 and 512 and is therefore not a power of two.
    odd.height = 384;
    desktop::Layers layers;
    const std::vector<CellItem> items{cell_at(0, 10, 10)};
    // EXPECT_DEATH runs the statement in a child process and matches its error output as a regular
    // expression, hence the escaped parentheses. Rendering is called directly with a skin, which
    // skips the lookup by sheet kind.
    EXPECT_DEATH(render_cell_batch(items, odd, layers, 1.0f, sheet_scissor(0), 242),
                 "assertion failed: height > 0 && \\(height as u32\\).is_power_of_two\\(\\)");
    std::vector<CellItem> no_columns{cell_at(0, 10, 10)};
    // A grid without columns cannot place a cell index in a row, so it must stop instead of
    // drawing.
    no_columns[0].grid.columns = 0;
    EXPECT_DEATH(render_cell_batch(no_columns, *loaded_skins().window_sheet, layers, 1.0f, sheet_scissor(0), 242),
                 "valid Lathrim UI cell grid");
    EXPECT_DEATH(ui_colour(24), "Lathrim UI colour index out of range");
    EXPECT_EQ(ui_colour(17), (std::array<std::uint8_t, 4>{0x30, 0x50, 0x80, 0x80}));
}

}  // namespace
}  // namespace ostwend::fieldui
