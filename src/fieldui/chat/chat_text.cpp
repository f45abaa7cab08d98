/*
 * Draws chat text, either through the desktop font or from glyph atlases that FreeType rasterises
 * out of two embedded font files. `build_chat_font` scales a face, fills a grid of cells with its
 * glyphs, then measures the inked rows and each glyph's extent. `chat_font` keeps one finished
 * font per face for the whole process. `draw_chat_text` finds or adds the atlas among the frame's
 * textures and emits two vertices for each glyph. The measurements also serve to place text
 * vertically in its row and to centre it by its ink.
 */
#include "fieldui/chat/chat_text.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_types.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/chat/chat_layer_walk.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "fieldui/hud/hud_drawings.hpp"
#include "platform/logging.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace ostwend::fieldui {

std::span<const std::uint8_t> cousine_font_file();
std::span<const std::uint8_t> roboto_mono_font_file();

namespace {

constexpr float CHAT_TEXT_ROW_HEIGHT = 18.875f;
// The starting value for the minimum and maximum searches. Where no ink is found it remains, which
// is how a blank glyph is recognised later.
constexpr float CHAT_TEXT_INF = std::numeric_limits<float>::infinity();

[[noreturn]] void chat_text_font_failure() {
    platform::Logger("ostwend_fieldui::chat_text").critical("bundled licensed chat font");
    std::fprintf(stderr, "bundled licensed chat font\n");
    // `abort` is not bound to flush open streams, so the message is flushed first.
    std::fflush(stderr);
    std::abort();
}

struct ChatTextLibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct ChatTextFaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using ChatTextLibrary = std::unique_ptr<std::remove_pointer_t<FT_Library>, ChatTextLibraryCloser>;
using ChatTextFace = std::unique_ptr<std::remove_pointer_t<FT_Face>, ChatTextFaceCloser>;

// The default instance of a variable face: every axis at its default.
void chat_text_default_instance(FT_Library library, FT_Face face) {
    // A face without variation axes has nothing to set and is used as it is.
    if (!FT_HAS_MULTIPLE_MASTERS(face)) return;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face, &mm) != 0) chat_text_font_failure();
    std::vector<FT_Fixed> coords(mm->num_axis);
    for (FT_UInt i = 0; i < mm->num_axis; ++i) coords[i] = mm->axis[i].def;
    const FT_Error error = FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
    // The axis data belongs to FreeType and is released here whether or not the call succeeded;
    // `coords` holds its own values.
    FT_Done_MM_Var(library, mm);
    if (error != 0) chat_text_font_failure();
}

// Rasterises one glyph into its cell; a glyph without an outline leaves the cell empty.
void chat_text_rasterise_glyph(FT_Library library, FT_Face face, std::uint32_t code, float s, float b,
                               std::vector<std::uint8_t>& atlas) {
    // A code the face lacks gives index 0, so the face's missing-glyph shape is drawn in that
    // cell.
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // Without scaling the outline arrives in font units, and it is scaled below by exactly the
    // factor the cell layout uses.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        chat_text_font_failure();
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return;

    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // The baseline is split so that its whole part stays out of the rounding. With `b` at 45.5 and
    // a glyph reaching 30.2 pixels above it, the top is 45 + floor(0.5 - 30.2) = 15. All four
    // edges round outward so that no ink is cut off.
    const float bt = std::trunc(b);
    const float bf = b - bt;
    const auto left = static_cast<std::int32_t>(std::floor(static_cast<float>(box.xMin) * s)) + 2;
    const auto right = static_cast<std::int32_t>(std::ceil(static_cast<float>(box.xMax) * s)) + 2;
    const auto top = static_cast<std::int32_t>(bt + std::floor(bf - static_cast<float>(box.yMax) * s));
    const auto bottom = static_cast<std::int32_t>(bt + std::ceil(bf - static_cast<float>(box.yMin) * s));
    const std::int32_t width = right - left;
    const std::int32_t rows = bottom - top;
    if (width <= 0 || rows <= 0) return;

    // Font units to 26.6 pixels, the pen origin at (2, b) of the cell, y up from the grid's bottom row.
    const auto scale = static_cast<FT_Fixed>(std::lround(static_cast<double>(s) * 64.0 * 65536.0));
    FT_Matrix matrix{scale, 0, 0, scale};
    FT_Outline_Transform(&slot->outline, &matrix);
    // Follows the scaling because the shift is already in 1/64 pixel. It moves the outline so that
    // the grid's lower left corner is its origin: with `bottom` at 50 and `b` at 45.5 the glyph
    // rises by 4.5 * 64 = 288.
    FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(std::lround((2.0 - left) * 64.0)),
                         static_cast<FT_Pos>(std::lround((static_cast<double>(bottom) - b) * 64.0)));

    std::vector<std::uint8_t> grid(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(rows);
    bitmap.width = static_cast<unsigned>(width);
    // A positive pitch makes FreeType store the top row first, which is what the copy below relies
    // on. The renderer does not clear the buffer itself; the vector's zeros do that.
    bitmap.pitch = width;
    bitmap.buffer = grid.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(library, &slot->outline, &bitmap) != 0) chat_text_font_failure();

    // Cells run 16 to a row. 'A' is code 65, so `g` is 33, its column 1 and its row 2, and its
    // cell starts at (32, 128).
    const std::uint32_t g = code - 32;
    const std::uint32_t cx = (g % 16) * CHAT_FONT_CELL_WIDTH;
    const std::uint32_t cy = (g / 16) * CHAT_FONT_CELL_HEIGHT;
    for (std::int32_t py = 0; py < rows; ++py) {
        for (std::int32_t px = 0; px < width; ++px) {
            const std::int32_t x = px + left;
            const std::int32_t y = py + top;
            // Ink outside the cell is dropped, since it would otherwise show up in a neighbouring
            // glyph.
            if (x < 0 || x >= static_cast<std::int32_t>(CHAT_FONT_CELL_WIDTH) || y < 0 ||
                y >= static_cast<std::int32_t>(CHAT_FONT_CELL_HEIGHT))
                continue;
            const float a = static_cast<float>(grid[static_cast<std::size_t>(py) * width + px]) / 255.0f;
            // Full coverage becomes 128. Even the faintest coverage, 1 of 255, rounds up to 1, so
            // the later tests for non-zero alpha miss no inked pixel.
            const float alpha = std::clamp(std::round(std::fabs(a) * 128.0f), 0.0f, 255.0f);
            const std::size_t at = ((cy + y) * CHAT_FONT_ATLAS_SIZE + cx + x) * 4;
            // Colour is white throughout and only alpha carries the shape, so the vertex colour
            // decides how the text looks.
            atlas[at] = atlas[at + 1] = atlas[at + 2] = 255;
            atlas[at + 3] = static_cast<std::uint8_t>(alpha);
        }
    }
}

// Finds the rows of a cell that hold ink in at least one glyph, by folding all atlas rows onto one
// cell height. One band for the whole face keeps the glyphs on a common baseline when only that
// band is drawn.
void chat_text_ink_band(ChatFont& font) {
    std::uint32_t top = 63;
    std::uint32_t bottom = 0;
    for (std::uint32_t r = 0; r < CHAT_FONT_ATLAS_SIZE; ++r) {
        bool inked = false;
        for (std::uint32_t x = 0; x < CHAT_FONT_ATLAS_SIZE && !inked; ++x)
            inked = font.atlas[(r * CHAT_FONT_ATLAS_SIZE + x) * 4 + 3] != 0;
        if (!inked) continue;
        const std::uint32_t t = r % CHAT_FONT_CELL_HEIGHT;
        top = std::min(top, t);
        bottom = std::max(bottom, t);
    }
    // One row of margin is kept on either side where the cell has room. Ink in rows 10 to 52 gives
    // a start of 9 and a height of 52 + 2 - 9 = 45. The limit of 62 keeps the band from running
    // past row 63.
    const std::uint32_t s = top >= 1 ? top - 1 : 0;
    font.ink_top = static_cast<float>(s);
    font.ink_height = static_cast<float>(std::min<std::uint32_t>(bottom, 62) + 2 - s);
}

// Needs the ink band to be set, because it measures glyphs as they will be drawn: 32 columns
// become 8 units and the band's height becomes 16.
void chat_text_glyph_boxes(ChatFont& font) {
    for (std::size_t g = 0; g < CHAT_FONT_GLYPHS; ++g) {
        ChatGlyphBox box{CHAT_TEXT_INF, CHAT_TEXT_INF, -CHAT_TEXT_INF, -CHAT_TEXT_INF};
        const std::size_t cx = (g % 16) * CHAT_FONT_CELL_WIDTH;
        const std::size_t cy = (g / 16) * CHAT_FONT_CELL_HEIGHT;
        for (std::size_t j = 0; j < CHAT_FONT_CELL_HEIGHT; ++j) {
            for (std::size_t k = 0; k < CHAT_FONT_CELL_WIDTH; ++k) {
                if (font.atlas[((cy + j) * CHAT_FONT_ATLAS_SIZE + cx + k) * 4 + 3] == 0) continue;
                const float fj = static_cast<float>(j);
                const float fk = static_cast<float>(k);
                // The minimum takes a pixel's near edge and the maximum its far edge, so a glyph
                // inked only in column 2 spans 0.5 to 0.75. With a band starting at 9 and 45 high,
                // the top of row 18 lies at 3.2.
                box[0] = std::min(box[0], fk * 0.25f);
                box[1] = std::min(box[1], (fj - font.ink_top) * 16.0f / font.ink_height);
                box[2] = std::max(box[2], (fk + 1.0f) * 0.25f);
                box[3] = std::max(box[3], (fj + 1.0f - font.ink_top) * 16.0f / font.ink_height);
            }
        }
        font.boxes[g] = box;
    }
}

// The character must lie within 32..126, as there is no check here and `boxes` has no entry for
// others. Text of unknown content goes through `chat_printable` first.
const ChatGlyphBox& chat_text_box(const ChatFont& font, char c) {
    return font.boxes[static_cast<unsigned char>(c) - 32];
}

void draw_chat_text_desktop(const WindowSkins& skins, desktop::Layers& layers, float x, float y,
                            std::string_view text, std::uint32_t colour, bool shadow, std::int16_t layer) {
    // The mark is taken before drawing so that only the primitives of this text get linear
    // filtering, not what the layers already held.
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    draw_font_text(skins, layers, x, y, text, colour, shadow, layer);
    for_each_chat_prim_since(layers, mark, [](draw::Prim& prim) {
        if (prim.state.texture) prim.state.bilinear = true;
    });
}

// How far below a row's top the glyph cells start: the ink of 'H' to 'g' centred in the row, but the deepest ink
// of the face a unit above the row's end.
float chat_text_drop_of(const ChatFont& font) {
    float ink_bottom = -CHAT_TEXT_INF;
    for (const ChatGlyphBox& box : font.boxes)
        if (std::isfinite(box[3])) ink_bottom = std::max(ink_bottom, box[3]);
    // Glyph boxes end at 16 or above, because the band is stretched to 16 units, so `room` is at
    // least 1.875 and does not push the text upwards.
    const float room = CHAT_TEXT_ROW_HEIGHT - ink_bottom - 1.0f;
    const float centred =
        std::max((CHAT_TEXT_ROW_HEIGHT - chat_text_box(font, 'H')[1] - chat_text_box(font, 'g')[3] - 1.0f) * 0.5f,
                 0.0f);
    // With the top of 'H' at 2 and the bottom of 'g' at 15.5, the centred drop is (18.875 - 2 -
    // 15.5 - 1) / 2 = 0.19. It gives way to `room` only where the face has much deeper ink.
    return std::min(centred, room);
}

// Font 1's or 2's drop, worked out once.
float chat_text_row_drop(std::uint8_t font) {
    if (font == 1) {
        static const float cousine = chat_text_drop_of(chat_font(1));
        return cousine;
    }
    static const float roboto_mono = chat_text_drop_of(chat_font(2));
    return roboto_mono;
}

// A text run is one primitive of sprites, a glyph each: the GS draws the same sprites in the same order as one
// primitive a glyph would.
draw::Prim chat_text_run(std::uint32_t texture, std::size_t sprites) {
    draw::Prim prim;
    prim.state.texture.emplace(std::in_place_type<draw::GeneratedTexture>, draw::GeneratedTexture{texture});
    prim.state.wrap = draw::Wrap{};
    prim.state.tcc = true;
    prim.state.bilinear = true;
    prim.state.function = draw::TextureFunction::Modulate;
    prim.state.scissor = draw::FULL_FRAME_SCISSOR;
    prim.state.depth = draw::Depth::NONE;
    prim.state.blend = draw::Blend::ALPHA;
    prim.state.scale_class = draw::ScaleClass::Centre;
    prim.state.alpha_test = draw::AlphaTest::NONE;
    prim.gouraud = false;
    prim.kind = draw::PrimKind::Sprites;
    // A sprite takes two vertices, its upper left and lower right corners.
    prim.vertices.reserve(2 * sprites);
    return prim;
}

}  // namespace

std::uint32_t chat_font_texture(desktop::Layers& layers, const ChatFont& font) {
    // The layers' textures carry no names: an atlas is known by its size and its most inked row, which no
    // other picture of the frame shares byte for byte.
    constexpr std::size_t row_bytes = static_cast<std::size_t>(CHAT_FONT_ATLAS_SIZE) * 4;
    const std::uint8_t* signature = font.atlas.data() + font.signature_row * row_bytes;
    // The size comparisons must come before the `memcmp`: once the pixel buffer is known to be as
    // long as the atlas, the signature row is sure to lie inside it.
    for (const draw::DrawTexture& texture : layers.textures) {
        if (texture.width != CHAT_FONT_ATLAS_SIZE || texture.height != CHAT_FONT_ATLAS_SIZE ||
            texture.format != draw::DrawTextureFormat::Direct32 || !texture.palette.empty() ||
            texture.pixels.size() != font.atlas.size())
            continue;
        if (std::memcmp(texture.pixels.data() + font.signature_row * row_bytes, signature, row_bytes) == 0)
            return texture.id;
    }
    // The signature row is passed along as a byte range. A row takes 2048 bytes, so row 20 would
    // start at offset 40960.
    return desktop::push_kept_texture(layers,
                                      {.pixels = font.atlas,
                                       .generation = font.generation,
                                       .tell_offset = font.signature_row * row_bytes,
                                       .tell_size = row_bytes},
                                      CHAT_FONT_ATLAS_SIZE, CHAT_FONT_ATLAS_SIZE);
}

std::span<const std::uint8_t> chat_font_file(std::uint8_t font) {
    return font == 1 ? cousine_font_file() : roboto_mono_font_file();
}

ChatFont build_chat_font(std::span<const std::uint8_t> font_data) {
    FT_Library raw_library = nullptr;
    if (FT_Init_FreeType(&raw_library) != 0) chat_text_font_failure();
    // Declared before the face so that it is destroyed after it. Closing the library also closes
    // its faces, and releasing a face after that would free it twice.
    const ChatTextLibrary library(raw_library);
    FT_Face raw_face = nullptr;
    // FreeType reads from this memory without copying it, so the font data has to outlive the
    // face, which ends with this function.
    if (font_data.empty() ||
        FT_New_Memory_Face(library.get(), font_data.data(), static_cast<FT_Long>(font_data.size()), 0, &raw_face) != 0)
        chat_text_font_failure();
    const ChatTextFace face(raw_face);
    if (!FT_IS_SCALABLE(face.get())) chat_text_font_failure();
    // Set before any measuring, so that the advance and the outlines below belong to the same
    // instance.
    chat_text_default_instance(library.get(), face.get());

    const auto a = static_cast<float>(face->ascender);
    const auto d = static_cast<float>(face->descender);
    FT_Fixed advance = 0;
    const FT_UInt m = FT_Get_Char_Index(face.get(), 'M');
    // The height and the advance of 'M' are divisors below, so both must be positive; index 0
    // means the face has no 'M'.
    if (m == 0 || FT_Get_Advance(face.get(), m, FT_LOAD_NO_SCALE, &advance) != 0 || a - d <= 0.0f || advance <= 0)
        chat_text_font_failure();
    const auto w = static_cast<float>(advance);

    ChatFont font;
    // In this order of single-precision operations, so that 'M' advances exactly 26 pixels.
    const float k = 26.0f / ((48.0f / (a - d)) * w) * 48.0f;
    // For an ascender of 1900, a descender of -500 and an advance of 1200, `k` is 26 / 24 * 48 =
    // 52 and `s` is 52 / 2400, which makes 'M' advance 26 pixels.
    const float s = k / (a - d);
    // Centres the face's height in the 64-pixel cell: the same numbers give 41.17 + 6 = 47.17 from
    // the cell's top to the baseline.
    const float b = a * s + (64.0f - k) * 0.5f;
    font.pixel_size = k;
    font.baseline = b;
    font.atlas.assign(static_cast<std::size_t>(CHAT_FONT_ATLAS_SIZE) * CHAT_FONT_ATLAS_SIZE * 4, 0);
    for (std::uint32_t code = 32; code <= 126; ++code)
        chat_text_rasterise_glyph(library.get(), face.get(), code, s, b, font.atlas);
    // The glyph boxes are expressed relative to the ink band, so the band has to come first.
    chat_text_ink_band(font);
    chat_text_glyph_boxes(font);
    std::size_t most = 0;
    for (std::uint32_t r = 0; r < CHAT_FONT_ATLAS_SIZE; ++r) {
        std::size_t inked = 0;
        for (std::uint32_t x = 0; x < CHAT_FONT_ATLAS_SIZE; ++x)
            inked += font.atlas[(r * CHAT_FONT_ATLAS_SIZE + x) * 4 + 3] != 0 ? 1 : 0;
        // On a tie the uppermost row stays, so the same atlas always yields the same signature
        // row.
        if (inked > most) {
            most = inked;
            font.signature_row = r;
        }
    }
    static std::atomic<std::uint64_t> builds{0};
    // Counting starts at 1, which leaves 0 for a `ChatFont` that was never built. The counter is
    // atomic, so builds on different threads still get distinct numbers.
    font.generation = ++builds;
    return font;
}

const ChatFont& chat_font(std::uint8_t font) {
    if (font == 1) {
        // A function-local static is initialised once even if several threads arrive together, and
        // the returned reference stays good until the process ends.
        static const ChatFont cousine = build_chat_font(cousine_font_file());
        return cousine;
    }
    static const ChatFont roboto_mono = build_chat_font(roboto_mono_font_file());
    return roboto_mono;
}

// The length in bytes is preserved, so a byte's index is also its column. A UTF-8 letter of two
// bytes therefore shows as two question marks.
std::string chat_printable(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c > 126) ch = '?';
    }
    return out;
}

float chat_text_center_offset(std::string_view text, std::uint8_t font) {
    if (font != 1 && font != 2) return 0.0f;
    const ChatFont& face = chat_font(font);
    const std::string shown = chat_printable(text);
    float lo = CHAT_TEXT_INF;
    float hi = -CHAT_TEXT_INF;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const ChatGlyphBox& box = chat_text_box(face, shown[i]);
        const float step = 7.0f * static_cast<float>(i);
        // A blank glyph contributes infinities that neither `fmin` nor `fmax` will pick, so
        // leading and trailing spaces count towards the width but not towards the ink.
        lo = std::fmin(lo, box[0] + step);
        hi = std::fmax(hi, box[2] + step);
    }
    if (!std::isfinite(lo)) return 0.0f;
    // Half the difference between the right and left margins. One character inked from 1 to 5
    // gives (7 - 1 - 5) / 2 = 0.5, a shift to the right.
    return (static_cast<float>(shown.size()) * 7.0f - lo - hi) * 0.5f;
}

void draw_chat_text(const WindowSkins& skins, desktop::Layers& layers, float x, float y, std::string_view text,
                    std::uint32_t colour, const ChatLogLayout& layout, std::int16_t layer) {
    if (layout.font != 1 && layout.font != 2) {
        draw_chat_text_desktop(skins, layers, x, y, chat_printable(text), colour, layout.text_shadow, layer);
        return;
    }
    // Empty text leaves before the atlas lookup, so it adds neither a texture nor an empty group.
    if (text.empty()) return;
    const ChatFont& font = chat_font(layout.font);
    const std::uint32_t texture = chat_font_texture(layers, font);
    const std::string_view shown = text;  // bytes outside 32..126 are drawn as '?' below
    const float top = y + chat_text_row_drop(layout.font);

    draw::Prim run = chat_text_run(texture, shown.size() * (layout.text_shadow ? 2 : 1));
    auto emit = [&](float dx, float dy, std::uint32_t c) {
        // Red is the lowest byte of the colour and alpha the highest: 0x80FF0000 is blue with an
        // alpha of 128.
        const std::array<std::uint8_t, 4> rgba{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                               static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)};
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto byte = static_cast<unsigned char>(shown[i]);
            // The same substitution as in `chat_printable`, made here per byte to spare a copy of
            // the string. '?' is code 63 and so glyph 31.
            const std::uint32_t g = (byte < 32 || byte > 126 ? '?' : byte) - 32u;
            const float u = static_cast<float>((g % 16) * CHAT_FONT_CELL_WIDTH);
            const float v = static_cast<float>((g / 16) * CHAT_FONT_CELL_HEIGHT) + font.ink_top;
            // Glyphs advance by 7 units but their sprites are 8 wide, so neighbours overlap by
            // one. The third character covers 14 to 22 from the start of the text.
            const float left = x + 7.0f * static_cast<float>(i) + dx;
            run.vertices.push_back(draw::Vertex{.x = left, .y = top + dy, .z = 0, .u = u, .v = v, .rgba = rgba});
            run.vertices.push_back(draw::Vertex{.x = left + 8.0f,
                                                .y = top + dy + 16.0f,
                                                .z = 0,
                                                .u = u + static_cast<float>(CHAT_FONT_CELL_WIDTH),
                                                .v = v + font.ink_height,
                                                .rgba = rgba});
        }
    };
    // The shadow is emitted first so that the text covers it. It keeps the text's alpha, so
    // 0x80FFFFFF casts 0x80040404 and both fade together.
    if (layout.text_shadow) emit(1.0f, 1.0f, (colour & 0xFF000000u) | 0x040404u);
    emit(0.0f, 0.0f, colour);
    desktop::push_layer_group(layers, layer, draw::Cmd{std::move(run)});
}

}  // namespace ostwend::fieldui
