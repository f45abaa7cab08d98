/*
 * Checks the path of an indexed texture from container bytes to RGBA pixels. decode_texture_set
 * collects the texture and palette records of a parsed index, decode_texture_rgba expands one mip
 * level through a palette, and load_named_texture finds both records by object name inside an
 * archive. Hand-typed records keep the expected values independent of the payload builders, which
 * the remaining tests use for variations and damaged input. The decoders report failures with an
 * exact error text, while the lookup by name just returns nothing. flip_rows is tested on its own
 * with plain byte arrays.
 */
#include "data/scene/texture.hpp"

#include "data/scene/wbx_index.hpp"
#include "gs/png_writer.hpp"
#include "support/archive_fixture.hpp"
#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"
#include "support/wbx_builder.hpp"
#include "support/wbx_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace ostwend::data {
namespace {

using support::LeWriter;
using support::palette_payload;
using support::share;
using support::TextureLayout;
using support::texture_payload;
using support::parsed_index;
using support::WbxBuilder;

// A 16-entry palette record of a version 0x96 container, typed from the record layout.
const std::vector<std::uint8_t> PALETTE_RECORD = {
    0x02, 0x00, 0x00, 0x00,  // palette object 2
    0x00, 0x00, 0x00, 0x00,  // not read
    0x07, 0x00, 0x00, 0x00,  // flags, 3 bytes not read
    0x34, 0x12, 0x78, 0x56,  // words a and b
    0x10, 0x00, 0x00, 0x00,  // 16 entries: R, G, B, A
    0x00, 0xFF, 0x00, 0x80,  0x10, 0xFE, 0x01, 0x7F,  0x20, 0xFD, 0x02, 0x00,  0x30, 0xFC, 0x03, 0xFF,
    0x40, 0xFB, 0x04, 0x40,  0x50, 0xFA, 0x05, 0x80,  0x60, 0xF9, 0x06, 0x01,  0x70, 0xF8, 0x07, 0x80,
    0x80, 0xF7, 0x08, 0x80,  0x90, 0xF6, 0x09, 0x80,  0xA0, 0xF5, 0x0A, 0x80,  0xB0, 0xF4, 0x0B, 0x80,
    0xC0, 0xF3, 0x0C, 0x80,  0xD0, 0xF2, 0x0D, 0x80,  0xE0, 0xF1, 0x0E, 0x80,  0xF0, 0xF0, 0x0F, 0x80,
};

// A 4-bit 4 x 2 texture with one mip level, typed the same way.
const std::vector<std::uint8_t> TEXTURE_RECORD = {
    0x01, 0x00, 0x00, 0x00,  // texture object 1
    0x02, 0x00, 0x00, 0x00,  // default palette 2
    0x0D, 0xF0, 0xFE, 0xCA,  // extra word
    0x01, 0x14, 0x01, 0x22, 0x02, 0x01, 0x00, 0x00,  // flags, PSMT4, max level 1, alpha, 2^2 x 2^1
    0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00,  // level 0: words a, b; 1 word of indices
    0x10, 0x32, 0x54, 0x76,                          // texels 0..7, low nibble first
    0x03, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00,  // level 1: 2 x 1 texels in one padded byte
    0xF8, 0x00, 0x00, 0x00,                          // texels 8, 15
};

// The palette expansion of both levels, worked out by hand (alpha 128 and up is 255, else doubled).
const std::vector<std::uint8_t> LEVEL0_RGBA = {
    0x00, 0xFF, 0x00, 0xFF,  0x10, 0xFE, 0x01, 0xFE,  0x20, 0xFD, 0x02, 0x00,  0x30, 0xFC, 0x03, 0xFF,
    0x40, 0xFB, 0x04, 0x80,  0x50, 0xFA, 0x05, 0xFF,  0x60, 0xF9, 0x06, 0x02,  0x70, 0xF8, 0x07, 0xFF,
};
const std::vector<std::uint8_t> LEVEL1_RGBA = {0x80, 0xF7, 0x08, 0xFF, 0xF0, 0xF0, 0x0F, 0xFF};

// Records name objects by position, so the order of the object calls matters: TEX_a is 1 and PAL_a
// is 2, the numbers typed into the two records above. MDL_x and PAL_none get no image record,
// which gives the lookup test names that exist but lead nowhere.
WbxBuilder typed_container() {
    WbxBuilder b;
    b.version(0x96).object("MDL_x").object("TEX_a").object("PAL_a").object("PAL_none");
    b.record(WBX_KIND_TEXTURE, TEXTURE_RECORD).record(WBX_KIND_PALETTE, PALETTE_RECORD);
    return b;
}

// The length comes from the view, so no terminator is counted and an empty name gives a length of
// zero.
Bytes texture_name_bytes(std::string_view name) { return {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}; }

TEST(TextureSet, DecodesRecordsTypedFromTheLayout) {
    const auto set = decode_texture_set(parsed_index(typed_container()));
    ASSERT_TRUE(set.has_value()) << set.error().text();
    ASSERT_EQ(set->textures.size(), 1u);
    const TextureRecord& t = set->textures[0];
    EXPECT_EQ(t.object, 1u);
    EXPECT_EQ(t.palette, 2u);
    // Words are little-endian: the bytes 0D F0 FE CA read as 0xCAFEF00D.
    EXPECT_EQ(t.extra, 0xCAFEF00Du);
    EXPECT_EQ(t.flags, 1);
    EXPECT_EQ(t.format, PIXEL_FORMAT_PSMT4);
    EXPECT_EQ(t.max_level, 1);
    EXPECT_EQ(t.alpha, 0x22);
    EXPECT_EQ(t.width_log2, 2);
    EXPECT_EQ(t.height_log2, 1);
    // The maximum level is the index of the last level, so a value of 1 means two levels.
    ASSERT_EQ(t.levels.size(), 2u);
    EXPECT_EQ(t.levels[0], (MipLevel{{0x10, 0x32, 0x54, 0x76}, 1, 2}));
    // The padding stays in the stored indices. Two 4-bit texels need one byte, but the level is
    // framed in whole words and keeps all four.
    EXPECT_EQ(t.levels[1], (MipLevel{{0xF8, 0, 0, 0}, 3, 4}));
    // Textures are a list in record order, while palettes are looked up by object number; at()
    // throws if the number has no palette, which fails the test.
    const PaletteRecord& p = set->palettes.at(2);
    EXPECT_EQ(p.flags, 7);
    EXPECT_EQ(p.word_a, 0x1234);
    EXPECT_EQ(p.word_b, 0x5678);
    ASSERT_EQ(p.entries.size(), 16u);
    // An entry is packed with red in the lowest byte and alpha in the highest: 10 FE 01 7F becomes
    // 0x7F01FE10.
    EXPECT_EQ(p.entries[1], 0x7F01FE10u);

    // The first index byte, 0x10, yields texel 0 from its low nibble and texel 1 from its high
    // one. Texel 1 then has the stored alpha 0x7F, which doubles to 0xFE.
    const auto level0 = decode_texture_rgba(t, p.entries, 0);
    ASSERT_TRUE(level0.has_value()) << level0.error().text();
    EXPECT_EQ(*level0, LEVEL0_RGBA);
    const auto level1 = decode_texture_rgba(t, p.entries, 1);
    ASSERT_TRUE(level1.has_value()) << level1.error().text();
    EXPECT_EQ(*level1, LEVEL1_RGBA);
}

TEST(TextureSet, DecodedLevelsMakeValidPngFiles) {
    // Both programs are external, so a machine without them skips the test instead of failing it.
    if (!support::have_program("pngcheck") || !support::have_program("ffmpeg")) GTEST_SKIP() << "pngcheck or ffmpeg missing";
    const auto set = decode_texture_set(parsed_index(typed_container()));
    ASSERT_TRUE(set.has_value());
    const auto rgba = decode_texture_rgba(set->textures[0], set->palettes.at(2).entries, 0);
    ASSERT_TRUE(rgba.has_value());
    const auto dir = support::scratch_dir("texture_png");
    const auto path = dir / "level0.png";
    support::write_file(path.string(), gs::write_png_rgba(4, 2, *rgba));
    const auto check = support::run_capture("pngcheck -q '" + path.string() + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    // Decoding the file back to raw RGBA with a separate program compares the pixels themselves. A
    // mistake in the writer can't cancel itself out, as it could if the same code read the file
    // again.
    const auto pixels = support::run_capture("ffmpeg -v error -i '" + path.string() + "' -f rawvideo -pix_fmt rgba -");
    ASSERT_EQ(pixels.status, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.output.begin(), pixels.output.end()), LEVEL0_RGBA);
}

TEST(TextureSet, ExpandsEightBitTexelsThroughTheirPalette) {
    std::vector<std::uint32_t> entries(256);
    // The four channels follow different formulas, so a wrong index or a swapped channel changes
    // the result. Index 0xFE gives red 0xFE, green 0x01, blue 0xA4 and alpha 127, which expands to
    // 0xFE.
    for (std::uint32_t i = 0; i < 256; ++i) entries[i] = i | (255 - i) << 8 | (i ^ 0x5A) << 16 | (i / 2) << 24;  // alpha 0..127
    TextureLayout layout;
    layout.object = 1;
    layout.palette = 2;
    layout.width_log2 = 1;
    layout.height_log2 = 1;
    // Level 0 is 2 x 2 with one byte per texel, and level 1 halves both sides to a single texel.
    // Here the payload gets its levels unpadded.
    layout.levels = {{0x00, 0x01, 0xFE, 0xFF}, {0x80}};
    WbxBuilder b;
    b.version(0x90).object("a").object("b").object("c");
    // The palette comes before the texture here and after it in typed_container; decoding accepts
    // both orders.
    b.record(WBX_KIND_PALETTE, palette_payload(0x90, 2, entries)).record(WBX_KIND_TEXTURE, texture_payload(0x90, layout));
    const auto set = decode_texture_set(parsed_index(b));
    ASSERT_TRUE(set.has_value()) << set.error().text();
    // Version 0x90 texture records have no extra word, so the field must be empty, not zero.
    EXPECT_FALSE(set->textures[0].extra.has_value());
    const auto rgba = decode_texture_rgba(set->textures[0], set->palettes.at(2).entries, 0);
    ASSERT_TRUE(rgba.has_value());
    EXPECT_EQ(*rgba, (std::vector<std::uint8_t>{0x00, 0xFF, 0x5A, 0x00,  0x01, 0xFE, 0x5B, 0x00,
                                                0xFE, 0x01, 0xA4, 0xFE,  0xFF, 0x00, 0xA5, 0xFE}));
    // Index 0x80 has the stored alpha 0x40, which doubles to 0x80.
    EXPECT_EQ(decode_texture_rgba(set->textures[0], set->palettes.at(2).entries, 1).value(),
              (std::vector<std::uint8_t>{0x80, 0x7F, 0xDA, 0x80}));
}

TEST(TextureSet, RejectsBadRecords) {
    // Builds a version 0x96 payload from only the fields the cases vary. Object and palette keep
    // their TextureLayout defaults, so two payloads from here name the same object, as the
    // duplicate case needs.
    const auto texture = [](std::uint8_t format, std::uint8_t w, std::uint8_t h, std::vector<std::vector<std::uint8_t>> levels) {
        TextureLayout layout;
        layout.format = format;
        layout.width_log2 = w;
        layout.height_log2 = h;
        layout.levels = std::move(levels);
        return texture_payload(0x96, layout);
    };
    const std::vector<std::uint32_t> sixteen(16, 0x80808080u);
    std::vector<std::uint8_t> unconsumed = palette_payload(0x96, 2, sixteen);
    // Adding a whole word keeps the record framed correctly, so the failure comes from the palette
    // decoder and not from the walk over the records.
    unconsumed.insert(unconsumed.end(), 4, 0);
    std::vector<std::uint8_t> short_palette = palette_payload(0x96, 2, std::vector<std::uint32_t>(10, 0));
    // Byte 16 is the low byte of the entry count, after the object, the unread word, the flags and
    // the words a and b. The record then promises 64 bytes of entries and holds 40.
    short_palette[16] = 16;  // claims 16 entries
    // An 8 x 4 4-bit level needs 16 index bytes: word count 5 is framed but disagrees.
    std::vector<std::uint8_t> wide_level = texture(0x14, 3, 2, {std::vector<std::uint8_t>(20, 0)});

    const std::string prefix = "format: Lathrim indexed image: ";
    // The limits sit close to the values used. A palette header takes 20 bytes and the short one
    // has 16; a side may be at most 2^10 texels. An 8 x 4 texture has the smaller exponent 2, so
    // its fourth level, number 3, is one too many.
    const struct {
        const char* name;
        WbxBuilder builder;
        std::string text;
    } cases[] = {
        {"short palette header", WbxBuilder{}.record(WBX_KIND_PALETTE, std::vector<std::uint8_t>(16, 0)), "truncated image record"},
        {"17 palette entries", WbxBuilder{}.record(WBX_KIND_PALETTE, palette_payload(0x96, 2, std::vector<std::uint32_t>(17, 0))),
         "unsupported palette entry count"},
        {"missing palette entries", WbxBuilder{}.record(WBX_KIND_PALETTE, short_palette), "truncated image record"},
        {"bytes after the entries", WbxBuilder{}.record(WBX_KIND_PALETTE, unconsumed), "unconsumed image record bytes"},
        {"two palettes of one object",
         WbxBuilder{}.record(WBX_KIND_PALETTE, palette_payload(0x96, 2, sixteen)).record(WBX_KIND_PALETTE, palette_payload(0x96, 2, sixteen)),
         "duplicate palette record"},
        {"direct pixel format", WbxBuilder{}.record(WBX_KIND_TEXTURE, texture(0x00, 0, 0, {{0}})), "unsupported pixel format"},
        {"width log2 11", WbxBuilder{}.record(WBX_KIND_TEXTURE, texture(0x13, 11, 0, {{0}})), "invalid dimensions or mip count"},
        {"max level above the smaller side",
         WbxBuilder{}.record(WBX_KIND_TEXTURE, texture(0x14, 3, 2, {std::vector<std::uint8_t>(16), {0, 0, 0, 0}, {0}, {0}})),
         "invalid dimensions or mip count"},
        {"level span", WbxBuilder{}.record(WBX_KIND_TEXTURE, wide_level), "pixel span disagrees with mip dimensions"},
        {"two textures of one object",
         WbxBuilder{}.record(WBX_KIND_TEXTURE, texture(0x13, 0, 0, {{0}})).record(WBX_KIND_TEXTURE, texture(0x13, 0, 0, {{0}})),
         "duplicate texture record"},
        {"trailing bytes", WbxBuilder{}.trailing({0, 0}), "incomplete container traversal"},
    };
    // The whole text is compared, so a case also fixes which check reports the error. Reordering
    // checks in the decoder can fail a case even though the input is still refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto set = decode_texture_set(parsed_index(c.builder));
        ASSERT_FALSE(set.has_value());
        EXPECT_EQ(set.error().text(), prefix + c.text);
    }

    // Containers older than 0x90 carry no explicit image headers.
    for (const auto& [kind, text] : {std::pair{WBX_KIND_PALETTE, "palette needs an explicit Lathrim header"},
                                     std::pair{WBX_KIND_TEXTURE, "texture needs an explicit Lathrim header"}}) {
        // The container is built and parsed as version 0x90, which the index parser accepts. Only
        // then is the number lowered, so the version check under test is the decoder's own.
        WbxIndex old = parsed_index(WbxBuilder{}.version(0x90).record(kind, kind == WBX_KIND_PALETTE
                                                                          ? palette_payload(0x90, 1, sixteen)
                                                                          : texture_payload(0x90, TextureLayout{.levels = {{0}}})));
        old.version = 0x80;
        const auto set = decode_texture_set(old);
        ASSERT_FALSE(set.has_value());
        EXPECT_EQ(set.error().text(), prefix + text);
    }
}

TEST(TextureSet, AcceptsLevelsThatFitTheirDimensions) {
    TextureLayout layout;
    layout.format = PIXEL_FORMAT_PSMT4;
    layout.width_log2 = 3;
    layout.height_log2 = 2;
    // Thirty-two 4-bit texels fill 16 bytes, or 4 words: the matching good value for the rejected
    // level of 5 words.
    layout.levels = {std::vector<std::uint8_t>(16, 0x11)};  // 8 x 4 4-bit: word count 4
    TextureLayout second = layout;
    // A different object number avoids the duplicate error. The container has no palette record at
    // all, so decoding the set does not require the palette a texture names; a missing one only
    // matters once pixels are expanded.
    second.object = 5;
    const auto set = decode_texture_set(parsed_index(WbxBuilder{}
                                                   .record(WBX_KIND_TEXTURE, texture_payload(0x96, layout))
                                                   .record(WBX_KIND_TEXTURE, texture_payload(0x96, second))));
    ASSERT_TRUE(set.has_value()) << set.error().text();
    EXPECT_EQ(set->textures.size(), 2u);  // two textures may share one palette
    // A container without image records is valid and gives an empty set, not an error.
    EXPECT_TRUE(decode_texture_set(parsed_index(WbxBuilder{})).value().textures.empty());
}

TEST(TextureRgba, RejectsLevelsItCannotExpand) {
    const auto set = decode_texture_set(parsed_index(typed_container()));
    ASSERT_TRUE(set.has_value());
    // The cases below are copies of this record with one field changed, so a failure can be traced
    // to that field.
    const TextureRecord& good = set->textures[0];
    const std::vector<std::uint32_t>& palette = set->palettes.at(2).entries;
    TextureRecord huge = good;
    huge.width_log2 = 11;
    TextureRecord narrow = good;
    // The texture is now 4 x 1. Its second level is still stored, but the height has no exponent
    // left to halve.
    narrow.height_log2 = 0;
    TextureRecord direct = good;
    direct.format = 0x00;
    TextureRecord short_level = good;
    // Eight 4-bit texels need four bytes.
    short_level.levels[0].indices.resize(3);
    const std::vector<std::uint32_t> eight(palette.begin(), palette.begin() + 8);

    // The rows refer to the records and palettes declared above instead of holding copies, so
    // those must stay alive and unchanged until the loop is done. The eight-entry palette fails on
    // level 1 because its texels name entries 8 and 15.
    const struct {
        const char* name;
        const TextureRecord& texture;
        std::span<const std::uint32_t> palette;
        std::uint32_t level;
        const char* text;
    } cases[] = {
        {"level 2 of 2", good, palette, 2, "missing mip level"},
        {"log2 above 10", huge, palette, 0, "invalid mip dimensions"},
        {"level above a side", narrow, palette, 1, "invalid mip dimensions"},
        {"direct format", direct, palette, 0, "unsupported pixel format"},
        {"three index bytes for eight texels", short_level, palette, 0, "incomplete pixel data"},
        {"index 15 of an 8-entry palette", good, eight, 1, "texel references a missing palette entry"},
        {"no palette", good, {}, 0, "texel references a missing palette entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rgba = decode_texture_rgba(c.texture, c.palette, c.level);
        ASSERT_FALSE(rgba.has_value());
        EXPECT_EQ(rgba.error().text(), std::string("format: Lathrim indexed image: ") + c.text);
    }
    // What counts is the entries the texels really use, not the palette size the format could
    // address.
    EXPECT_TRUE(decode_texture_rgba(good, eight, 0).has_value());  // level 0 names entries 0..7 only
}

TEST(NamedTexture, FindsTexturesAndPalettesByNameThroughTheArchive) {
    // The three bytes of broken.wbx are too few for a container header, so this member can be
    // found but not parsed.
    const auto archive = support::archive_of_members(
        "named-texture", {{"pc01.wbx", typed_container().build()}, {"broken.wbx", {1, 2, 3}}});
    const Bytes member_name = texture_name_bytes("PC01.WBX");  // looked up by key: letter case and extension aside
    const NamedTexture expected{.member = "PC01.WBX", .texture = 1, .palette = 2, .height = 2};
    // Without a palette name the texture's own default, object 2, is used. Naming PAL_a leads to
    // the same object, so both calls must give the same result. The height is in texels: 2^1 = 2.
    EXPECT_EQ(load_named_texture(*archive, member_name, texture_name_bytes("TEX_a"), std::nullopt), expected);
    EXPECT_EQ(load_named_texture(*archive, member_name, texture_name_bytes("TEX_a"), texture_name_bytes("PAL_a")), expected);
    const struct {
        const char* name;
        std::string_view member;
        std::string_view texture;
        std::optional<std::string_view> palette;
    } misses[] = {
        {"empty texture name", "pc01.wbx", "", std::nullopt},
        {"unknown texture name", "pc01.wbx", "TEX_b", std::nullopt},
        {"object without a texture record", "pc01.wbx", "MDL_x", std::nullopt},
        {"palette name naming no object", "pc01.wbx", "TEX_a", "PAL_b"},
        {"empty palette name", "pc01.wbx", "TEX_a", ""},
        {"palette object without a record", "pc01.wbx", "TEX_a", "PAL_none"},
        {"member not in the archive", "pc02.wbx", "TEX_a", std::nullopt},
        {"member that is no container", "broken.wbx", "TEX_a", std::nullopt},
    };
    for (const auto& c : misses) {
        SCOPED_TRACE(c.name);
        // Keeps no name and an empty name apart: nullopt asks for the default palette, while an
        // empty string is a name that matches no object and makes the lookup fail.
        const std::optional<Bytes> palette = c.palette ? std::optional<Bytes>{texture_name_bytes(*c.palette)} : std::nullopt;
        EXPECT_FALSE(load_named_texture(*archive, texture_name_bytes(c.member), texture_name_bytes(c.texture), palette).has_value());
    }
    // The member was decoded once and then served from the cache.
    const auto counters = archive->cache().counters();
    ASSERT_TRUE(counters.has_value());
    // Ten lookups were made above, eight of them in pc01.wbx, and only two loads may be counted.
    // Failed name lookups must therefore reuse the decoded member too.
    EXPECT_EQ(counters->loads, 2u);
}

TEST(FlipRows, ReversesWholeRowsOnly) {
    std::vector<std::uint8_t> three(12);
    for (std::uint8_t i = 0; i < 12; ++i) three[i] = i;
    // The width is in pixels of four bytes, so twelve bytes at width 1 are three rows. The outer
    // two swap and the middle one stays.
    flip_rows(three, 1);
    EXPECT_EQ(three, (std::vector<std::uint8_t>{8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3}));
    std::vector<std::uint8_t> five{1, 2, 3, 4, 5};
    // Five bytes hold one whole row and a spare byte, so there is nothing to swap and the spare
    // byte stays where it is.
    flip_rows(five, 1);
    EXPECT_EQ(five, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    std::vector<std::uint8_t> row{1, 2, 3, 4, 5, 6, 7, 8};
    flip_rows(row, 2);
    EXPECT_EQ(row, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // A width of zero gives rows of no bytes; the call must return without dividing by that size
    // and leave the data alone.
    flip_rows(row, 0);
    EXPECT_EQ(row, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace ostwend::data
