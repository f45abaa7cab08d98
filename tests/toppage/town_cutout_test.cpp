/*
 * Checks the picture that stands in a hole of the parchment: how its art is inflated, how town,
 * rim and shadow are composed, and how it becomes a sprite. Small hand-made masks and rims give
 * pixels that can be worked out on paper, while the embedded art is checked for size and
 * placement. Where a function has a stepwise twin, the two are compared over many inputs, and the
 * parchment decoder is compared with a decode done in separate steps. Images are 512 by 300 pixels
 * in row order, so a pixel's index is row * 512 + column, times four for colour images.
 */
#include "toppage/ui/town_cutout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <random>
#include <utility>

#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/texture.hpp"

#include "screen_fixture.hpp"
#include "support/screen_scenes.hpp"
#include "support/wbx_builder.hpp"
#include "support/zlib_tools.hpp"
#include "toppage/top_page.hpp"

namespace ostwend::toppage {
namespace {

using CutoutPixel = std::array<std::uint8_t, 4>;

// Row 150 lies well inside the hole's rows 50..249, so the rim pixel must show over the town
// rather than over parchment.
constexpr std::size_t CUTOUT_TEST_RIM_ROW = 150;
constexpr std::size_t CUTOUT_TEST_RIM_COLUMN = 200;

/// A hole over rows 50..249 of every column, and a rim of one opaque (10, 20, 30) pixel inside it.
struct CutoutTestArt {
    // The art travels as zlib streams, one byte per pixel for the mask and four for the rim, so
    // the test images are compressed before use.
    std::vector<std::uint8_t> mask = support::python_zlib_stream(cutout_test_mask());
    std::vector<std::uint8_t> rim = support::python_zlib_stream(cutout_test_rim());
    CutoutArt art() const { return {mask, rim}; }

    static std::vector<std::uint8_t> cutout_test_mask() {
        std::vector<std::uint8_t> m(CUTOUT_PIXELS, 0);
        // The end is exclusive: bytes 25600 to 127999 are set, which are rows 50 to 249.
        std::fill(m.begin() + 50 * 512, m.begin() + 250 * 512, 255);
        return m;
    }
    static std::vector<std::uint8_t> cutout_test_rim() {
        std::vector<std::uint8_t> r(CUTOUT_PIXELS * 4, 0);
        // Times four for the colour bytes: (150 * 512 + 200) * 4 = 308000.
        const std::size_t p = (CUTOUT_TEST_RIM_ROW * 512 + CUTOUT_TEST_RIM_COLUMN) * 4;
        r[p] = 10, r[p + 1] = 20, r[p + 2] = 30, r[p + 3] = 255;
        return r;
    }
};

// Loads a whole page with the given art and keeps its cutout, so the composition runs on the
// scene's real panel, screen and parchment bounds.
TownCutout cutout_test_compose(const CutoutArt& art) {
    const auto archive = support::scanned_archive("town-cutout", {{"xdttopen0", support::top_page_member({})}});
    auto page = load_top_page(*archive, 0x20, art);
    EXPECT_TRUE(page.has_value()) << (page ? std::string{} : page.error());
    return std::move(page).value().cutout;
}

CutoutPixel cutout_test_pixel(const TownCutout& cutout, std::size_t row, std::size_t column) {
    const std::size_t p = (row * 512 + column) * 4;
    return {cutout.pixels[p], cutout.pixels[p + 1], cutout.pixels[p + 2], cutout.pixels[p + 3]};
}

TEST(TownCutout, InflatedImagesMustHaveTheirExactLength) {
    // An image of 512 by 300 has 153600 bytes. One byte less and one byte more must both be
    // refused, so a check on the minimum alone would not do.
    const struct {
        std::size_t length;
        const char* error;  // empty: accepted
    } cases[] = {{153599, "Invalid project town cutout dimensions"},
                 {153601, "Invalid project town cutout dimensions"},
                 {153600, ""}};
    for (const auto& c : cases) {
        const auto stream = support::python_zlib_stream(std::vector<std::uint8_t>(c.length, 7));
        const auto inflated = inflate_cutout_image(stream, CUTOUT_PIXELS);
        if (*c.error == '\0') {
            ASSERT_TRUE(inflated.has_value()) << inflated.error();
            EXPECT_EQ(inflated->size(), CUTOUT_PIXELS);
        } else {
            ASSERT_FALSE(inflated.has_value()) << c.length;
            EXPECT_EQ(inflated.error(), c.error);
        }
    }
    auto stream = support::python_zlib_stream(std::vector<std::uint8_t>(CUTOUT_PIXELS, 7));
    // Half a stream ends before its final block is finished, which must be told apart from bytes
    // that make no sense.
    stream.resize(stream.size() / 2);
    EXPECT_EQ(inflate_cutout_image(stream, CUTOUT_PIXELS).error(), "incomplete deflate stream");
    // Bytes of 0xFF fit neither a zlib header, whose method has to be 8, nor a deflate block,
    // whose type 3 is reserved.
    stream.assign(40, 0xFF);
    EXPECT_EQ(inflate_cutout_image(stream, CUTOUT_PIXELS).error(), "corrupt deflate stream");
}

TEST(TownCutout, EmbeddedImagesInflate) {
    const CutoutArt art = embedded_cutout_art();
    const auto mask = inflate_cutout_image(art.hole_mask, CUTOUT_PIXELS);
    ASSERT_TRUE(mask.has_value()) << mask.error();
    ASSERT_TRUE(inflate_cutout_image(art.burnt_rim, CUTOUT_PIXELS * 4).has_value());
    // The hole lies inside columns 175..472 and rows 63..272.
    for (std::size_t p = 0; p < CUTOUT_PIXELS; ++p) {
        // Zero means parchment; only pixels of the hole have to lie within the box.
        if ((*mask)[p] == 0) continue;
        ASSERT_GE(p % 512, 175u);
        ASSERT_LE(p % 512, 472u);
        ASSERT_GE(p / 512, 63u);
        ASSERT_LE(p / 512, 272u);
    }
    // A pixel in the middle must be fully open. Without this check an all-zero mask would pass the
    // loop above.
    EXPECT_EQ((*mask)[167 * 512 + 321], 255);
}

TEST(TownCutout, CompositionOfTownRimAndShadow) {
    // The art is a named object that outlives the composition, since the streams belong to it.
    const CutoutTestArt art;
    const TownCutout cutout = cutout_test_compose(art.art());
    // The panel spans x 56..456 and the screen x 156..356: the outer columns clamp to the town's border texels
    // (left half 0x60, 0x40, 0x20, right half 0x40, 0x80, 0xA0, both opaque).
    const struct {
        // An alpha of 128 is full opacity here. In the shadow band the weight is 0.5 * 8 / 12, a
        // third, and a third of 128 is 42.67, rounded to 43. Column 150 lies near x 173, inside
        // the screen and left of its middle at 256, so it shows the left colour. Row 2 is 48 rows
        // above the hole and row 297 is 48 below its last row, and there the shadow has ended.
        const char* name;
        std::size_t row, column;
        CutoutPixel pixel;
    } cases[] = {
        {"beyond the screen's left edge", 100, 0, {0x60, 0x40, 0x20, 128}},
        {"beyond the screen's right edge", 100, 511, {0x40, 0x80, 0xA0, 128}},
        {"inside, on the left texels", 200, 150, {0x60, 0x40, 0x20, 128}},
        {"the rim over the town", CUTOUT_TEST_RIM_ROW, CUTOUT_TEST_RIM_COLUMN, {10, 20, 30, 128}},
        // 40 pixels from the hole: the shadow alone, k 0.5 (the shadowed parchment half as bright), band 8/12.
        {"in the shadow band", 10, 300, {0, 0, 0, 43}},
        {"beyond the band", 2, 300, {0, 0, 0, 0}},
        {"48 pixels below the hole", 297, 20, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(cutout_test_pixel(cutout, c.row, c.column), c.pixel) << c.name;
    // The shadow fades towards the band's edge (47 pixels away: row 3).
    EXPECT_GT(cutout_test_pixel(cutout, 3, 300)[3], 0);
    // Row 3 is 47 rows away, one twelfth of the band against eight twelfths at row 10, so it must
    // be fainter but still there.
    EXPECT_LT(cutout_test_pixel(cutout, 3, 300)[3], cutout_test_pixel(cutout, 10, 300)[3]);
}

TEST(TownCutout, ShadowWeightsFollowTheCityBlockDistance) {
    std::vector<std::uint8_t> mask(CUTOUT_PIXELS, 0);
    // A single pixel makes each distance easy to count; its value of 200 matters only in the last
    // check.
    mask[150 * 512 + 256] = 200;  // one hole pixel
    std::vector<std::uint8_t> plain(CUTOUT_PIXELS * 4, 0);
    std::vector<std::uint8_t> shadowed(CUTOUT_PIXELS * 4, 0);
    for (std::size_t p = 0; p < CUTOUT_PIXELS; ++p) {
        // Only red carries brightness, 200 plain against 100 shadowed, so the shadow takes away
        // half and k is 0.5.
        plain[p * 4] = 200, plain[p * 4 + 3] = 255;
        shadowed[p * 4] = 100, shadowed[p * 4 + 3] = 255;
    }
    const auto weights = parchment_shadow_weights(mask, plain, shadowed);
    // Takes signed numbers so that offsets on either side of the hole can be written directly.
    const auto at = [&](int row, int column) { return weights[static_cast<std::size_t>(row * 512 + column)]; };
    EXPECT_FLOAT_EQ(at(150, 256), 0.5f);
    EXPECT_FLOAT_EQ(at(150 + 20, 256 + 20), 0.5f * 8.0f / 12.0f);  // distance 40, not 28 on the diagonal
    // At distance 47 one twelfth of the band is left: (48 - 47) / 12.
    EXPECT_FLOAT_EQ(at(150 - 47, 256), 0.5f / 12.0f);
    EXPECT_EQ(at(150 - 24, 256 + 24), 0.0f);  // distance 48
    // Where the shadowed parchment is not opaque the mask decides: nothing counts, k = mask / 255.
    for (std::size_t p = 0; p < CUTOUT_PIXELS; ++p) shadowed[p * 4 + 3] = 239;
    // With an alpha of 239 on every shadowed pixel no brightness is compared, so k falls back to
    // the mask: 200 / 255, about 0.784.
    const auto by_mask = parchment_shadow_weights(mask, plain, shadowed);
    EXPECT_FLOAT_EQ(by_mask[150 * 512 + 256], 200.0f / 255.0f);
}

// The row-sum form against the one-neighbour-at-a-time form, bit for bit, over holes at the edges and corners
// and none, alphas on either side of 240, sums of zero and the largest sums.
TEST(TownCutout, ShadowWeightsOfRowSumsAreTheStepwiseWeights) {
    enum class Hole { Seeded, Corners, Edges, Whole, None };
    struct Case {
        const char* name;
        Hole hole;
        std::uint32_t seed;
    };
    // The seed is part of the case and is printed on a mismatch, so a failing image can be made
    // again.
    const Case cases[] = {
        {"seeded holes", Hole::Seeded, 1},  {"seeded holes", Hole::Seeded, 2},   {"seeded holes", Hole::Seeded, 3},
        {"corner holes", Hole::Corners, 4}, {"edge rows and columns", Hole::Edges, 5},
        {"all hole", Hole::Whole, 6},       {"no hole", Hole::None, 7},
    };
    constexpr std::array<std::uint8_t, 8> edge_bytes{0, 1, 127, 128, 239, 240, 254, 255};
    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        // Draws from the boundary bytes or from the whole range 0..255.
        const auto pick = [&](bool edge) {
            return edge ? edge_bytes[random() % edge_bytes.size()] : static_cast<std::uint8_t>(random());
        };
        std::vector<std::uint8_t> mask(CUTOUT_PIXELS, 0);
        // Boxes are cut off at the right and bottom edges, so a start near a border is fine. About
        // half the pixels take boundary bytes, zero among them, so a box can itself contain gaps.
        const auto fill_box = [&](std::size_t row, std::size_t column, std::size_t rows, std::size_t columns) {
            for (std::size_t r = row; r < std::min<std::size_t>(row + rows, CUTOUT_HEIGHT); ++r)
                for (std::size_t x = column; x < std::min<std::size_t>(column + columns, CUTOUT_WIDTH); ++x)
                    mask[r * CUTOUT_WIDTH + x] = pick(random() % 2 == 0);
        };
        switch (c.hole) {
            case Hole::Seeded:
                for (int i = 0; i < 12; ++i)
                    fill_box(random() % CUTOUT_HEIGHT, random() % CUTOUT_WIDTH, 1 + random() % 60, 1 + random() % 90);
                break;
            case Hole::Corners:
                // Boxes of different sizes touch all four corners, where a window around a pixel
                // loses both a row side and a column side.
                fill_box(0, 0, 3, 3);
                fill_box(0, CUTOUT_WIDTH - 2, 2, 2);
                fill_box(CUTOUT_HEIGHT - 1, 0, 1, 1);
                fill_box(CUTOUT_HEIGHT - 4, CUTOUT_WIDTH - 4, 4, 4);
                break;
            case Hole::Edges:
                // Thin lines along the borders, one of them the full last row, put holes where the
                // window is cut on one side only.
                fill_box(0, 100, 1, 300);
                fill_box(CUTOUT_HEIGHT - 1, 0, 1, CUTOUT_WIDTH);
                fill_box(40, 0, 200, 1);
                fill_box(20, CUTOUT_WIDTH - 1, 250, 1);
                break;
            case Hole::Whole: std::fill(mask.begin(), mask.end(), 255); break;
            case Hole::None: break;
        }
        std::vector<std::uint8_t> plain(CUTOUT_PIXELS * 4);
        std::vector<std::uint8_t> shadowed(CUTOUT_PIXELS * 4);
        for (std::size_t p = 0; p < CUTOUT_PIXELS; ++p) {
            // Runs of plain black (sums of zero) and of the largest bytes beside seeded and edge bytes.
            const std::size_t region = p / CUTOUT_WIDTH / 25 % 4;
            // The images change in bands of 25 rows that repeat every 100. Row 30 falls in region
            // 1, where both images are all 255; region 0 has black plain colours with a seeded
            // alpha; region 2 uses boundary bytes in both; region 3 is seeded in both.
            for (std::size_t k = 0; k < 4; ++k) {
                plain[p * 4 + k] = region == 0 && k < 3 ? 0 : region == 1 ? 255 : pick(region == 2);
                shadowed[p * 4 + k] = region == 1 ? 255 : pick(region != 3);
            }
        }
        const auto weights = parchment_shadow_weights(mask, plain, shadowed);
        const auto stepwise = parchment_shadow_weights_stepwise(mask, plain, shadowed);
        ASSERT_EQ(weights.size(), stepwise.size());
        std::size_t shaded = 0;
        for (std::size_t p = 0; p < weights.size(); ++p) {
            // Comparing the words instead of the floats also tells 0.0 from -0.0 and allows no
            // rounding difference at all.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(weights[p]), std::bit_cast<std::uint32_t>(stepwise[p]))
                << c.name << " seed " << c.seed << " row " << p / CUTOUT_WIDTH << " column " << p % CUTOUT_WIDTH;
            if (weights[p] != 0.0f) ++shaded;
        }
        // Two results of nothing but zeros would agree too, so a case with a hole must shade at
        // least one pixel.
        if (c.hole != Hole::None) EXPECT_GT(shaded, 0u) << c.name << " seed " << c.seed;
    }
}

// Every word within 300 words of each half from -0.5 to 256.5 and of the held ends, the signed zeros, the
// smallest and largest words, infinities and NaNs, and seeded words of every exponent.
TEST(TownCutout, ComposedBytesRoundAsTheLibraryRounds) {
    std::vector<std::uint32_t> words = {0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007fffff, 0x00800000,
                                        0x7f7fffff, 0xff7fffff, 0x7f800000, 0xff800000, 0x7fc00000, 0xffc00000,
                                        0x7f800001, 0x7fbfffff, 0xffffffff};
    for (int k = -1; k <= 257; ++k) {
        for (const float at : {static_cast<float>(k) + 0.5f, static_cast<float>(k)}) {
            // Neighbouring floats have neighbouring words, so adding to the word walks through the
            // closest values: 0x3f000000 is 0.5 and 0x3f000001 the next float above it. For
            // negative values the sign of d is turned to keep the walk rising. From 0.0 the
            // downward steps wrap to words such as 0xffffffff, which are NaNs.
            const auto word = std::bit_cast<std::int32_t>(at);
            for (std::int32_t d = -300; d <= 300; ++d)
                words.push_back(static_cast<std::uint32_t>(word + (at < 0.0f ? -d : d)));
        }
    }
    std::mt19937 random(60);
    // Seeded words cover signs and exponents far away from the byte range.
    for (int i = 0; i < 200000; ++i) words.push_back(static_cast<std::uint32_t>(random()));
    for (const std::uint32_t word : words) {
        const float v = std::bit_cast<float>(word);
        // The failing word is printed in hex, because a decimal float would not show which
        // neighbour it was.
        ASSERT_EQ(cutout_byte(v), cutout_byte_stepwise(v)) << std::hex << "word 0x" << word;
    }
}

TEST(TownCutout, SpriteTakesTheNextTextureIdAndThePanelsAlpha) {
    const auto archive = support::scanned_archive("town-cutout-sprite", {{"xdttopen0", support::top_page_member({})}});
    const TopPage page = load_top_page(*archive, 0x20).value();
    draw::ModelDraw panel;
    panel.clump_id =
        static_cast<std::uint32_t>(std::find_if(page.scene->index.objects.begin(), page.scene->index.objects.end(),
                                                [](const auto& o) { return o.name == "MDL_xdtback1"; }) -
                                   page.scene->index.objects.begin());
    // Indices 0, 5, 10 and 15 are the diagonal, which makes the matrix the identity before the
    // offsets go in.
    for (std::size_t i = 0; i < 16; i += 5) panel.model_view[i] = 1.0f;  // model units are frame pixels
    // Moves the model's origin to (256, 224). The panel reaches 200 units to either side, hence x
    // 56 and 456 below.
    panel.model_view[12] = 256.0f, panel.model_view[13] = 224.0f;
    // Two parts with different alphas show which one counts: the sprite's 64 is 0.5 * 128, from
    // the first part.
    panel.parts = {{.alpha = 0.5f}, {.alpha = 1.0f}};
    draw::DrawList list;
    // Two textures are already in the list, so the new one must get id 2 and the sprite must refer
    // to 2, not 0.
    list.textures.resize(2);
    const auto sprite = push_cutout_sprite(page.cutout, *page.scene, panel, list, -69.0f);
    ASSERT_EQ(list.textures.size(), 3u);
    EXPECT_EQ(list.textures[2].id, 2u);
    EXPECT_EQ(list.textures[2].format, draw::DrawTextureFormat::Direct32);
    ASSERT_TRUE(sprite.has_value());
    const auto& prim = std::get<draw::Prim>(*sprite);
    ASSERT_EQ(prim.vertices.size(), 2u);
    EXPECT_EQ(prim.vertices[0].x, 56.0f - 69.0f);
    EXPECT_EQ(prim.vertices[0].y, 124.0f);
    EXPECT_EQ(prim.vertices[1].x, 456.0f - 69.0f);
    // Texture coordinates are in texels, so the far corner is the image's full size.
    EXPECT_EQ(prim.vertices[1].u, 512.0f);
    EXPECT_EQ(prim.vertices[1].v, 300.0f);
    EXPECT_EQ(prim.vertices[1].rgba, (std::array<std::uint8_t, 4>{128, 128, 128, 64}));
    EXPECT_EQ(prim.state.wrap.mode, draw::WrapMode::Clamp);
    EXPECT_TRUE(prim.state.bilinear);
    EXPECT_EQ(prim.state.blend, draw::Blend::ALPHA);
    EXPECT_EQ(prim.state.texture, (std::optional<draw::TextureRef>{draw::GeneratedTexture{2}}));

    panel.parts.clear();  // no material parts: the texture is added, no sprite
    // The call still appends its texture, which makes four, so a missing sprite does not mean an
    // unchanged list.
    EXPECT_FALSE(push_cutout_sprite(page.cutout, *page.scene, panel, list, -69.0f).has_value());
    EXPECT_EQ(list.textures.size(), 4u);
}

// The page decodes two textures straight into one image of 300 rows. This test builds the same
// image the long way, with a buffer and a flip for each texture, and asks for identical bytes.
TEST(TownCutout, ParchmentsDecodedInPlaceEqualTheTexturesDecodedAndFlippedApart) {
    data::LoadProfile profile("test", "xdttopen0", false);
    const auto scene =
        data::build_scene_resource("xdttopen0", support::share(support::top_page_member({})), profile);
    ASSERT_TRUE(scene.has_value()) << scene.error().text();
    const auto textures = data::decode_texture_set(scene->index);
    ASSERT_TRUE(textures.has_value());
    // Each texture expanded into a buffer of its own, flipped, and its rows appended: 256 of the first, 44 of
    // the second.
    const auto apart = [&](std::string_view name, std::size_t rows, std::vector<std::uint8_t>& out) {
        // Textures are found by the name of their scene object. A name that is missing fails here
        // and leaves the expected image short, so the comparison at the end fails as well.
        const auto texture = std::find_if(textures->textures.begin(), textures->textures.end(),
                                          [&](const auto& t) { return scene_object_name(*scene, t.object) == name; });
        ASSERT_NE(texture, textures->textures.end()) << name;
        auto rgba = data::decode_texture_rgba(*texture, textures->palettes.at(texture->palette).entries, 0);
        ASSERT_TRUE(rgba.has_value()) << name;
        // The flip comes before the cut: the rows kept are the first ones of the flipped picture,
        // which are the last ones as decoded.
        data::flip_rows(*rgba, CUTOUT_WIDTH);
        out.insert(out.end(), rgba->begin(), rgba->begin() + static_cast<std::ptrdiff_t>(rows * CUTOUT_WIDTH * 4));
    };
    // Both parchments, plain and shadowed, are split the same way over two textures: 256 rows from
    // the first and 300 - 256 = 44 from the second.
    for (const auto& [first, second] : {std::pair{"TEX_xdtback0", "TEX_xdtback1"},
                                        std::pair{"TEX_xdtback20", "TEX_xdtback21"}}) {
        SCOPED_TRACE(first);
        std::vector<std::uint8_t> expected;
        apart(first, 256, expected);
        apart(second, CUTOUT_HEIGHT - 256, expected);
        const auto in_place = load_parchment(*textures, *scene, first, second);
        ASSERT_TRUE(in_place.has_value()) << in_place.error();
        EXPECT_TRUE(*in_place == expected);
    }
}

}  // namespace
}  // namespace ostwend::toppage
