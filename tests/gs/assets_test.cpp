/*
 * Covers the asset loader from archive member to RGBA pixels, and the expansion and hashing of
 * textures carried in the draw list. The loader caches both loaded members and failures, so the
 * tests compare pointers and log lines over repeated calls. The hash is checked twice: against
 * Python's own bytes hash, and against a plain byte-at-a-time version over many lengths.
 */
#include "gs/assets.hpp"

#include "data/scene/wbx_index.hpp"
#include "draw/draw_types.hpp"
#include "support/archive_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/test_paths.hpp"
#include "support/wbx_builder.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <random>
#include <sstream>
#include <string>

namespace ostwend::gs {
namespace {

using Texel = std::array<std::uint8_t, 4>;

// Builds a 4 x 4 RGBA image row by row, dark where column plus row is even, so the first pixel is
// dark.
std::vector<std::uint8_t> checkerboard(Texel dark, Texel light) {
    std::vector<std::uint8_t> image;
    for (int i = 0; i < 16; ++i) {
        const Texel& c = (i % 4 + i / 4) % 2 == 0 ? dark : light;
        image.insert(image.end(), c.begin(), c.end());
    }
    return image;
}

constexpr Texel DARK{0x20, 0x40, 0x60, 0xFF}, LIGHT{0xC0, 0xA0, 0x80, 0xFF};

// The fixture texture as the release's English delta leaves it: three pixels of lettering.
std::vector<std::uint8_t> lettered() {
    auto image = checkerboard(DARK, LIGHT);
    // Four bytes make a pixel: bytes 20 to 27 are pixels 5 and 6, turned opaque white, and byte 60
    // starts pixel 15, the last one.
    std::fill(image.begin() + 20, image.begin() + 28, 0xFF);
    const Texel blue{0, 0, 0xFF, 0xFF};
    std::copy(blue.begin(), blue.end(), image.begin() + 60);
    return image;
}

// Named so that a test can parse the same bytes directly and learn the error text to expect.
const std::vector<std::uint8_t> BROKEN_MEMBER{'n', 'o', 't', ' ', 'w', 'b', 'x'};

// Built on first use and shared by the tests. Each test makes its own loader, so cached members
// and reported failures do not leak from one test to another.
std::shared_ptr<const data::Archive> asset_archive() {
    static const auto archive = support::scanned_archive(
        "gs-assets", {{"xwindow", support::textured_square_scene({})},
                      {"plainwin", support::textured_square_scene({.name = "plainwin"})},
                      {"broken", BROKEN_MEMBER}});
    return archive;
}

TEST(AssetLoader, LoadsAMemberOnceWithWhatTheModelPassReads) {
    AssetLoader assets{GsAssets{asset_archive()}};
    const auto scene = assets.scene_for_file("xwindow");
    ASSERT_NE(scene, nullptr);
    // The same pointer, not just an equal scene, shows that the second call did not load again.
    EXPECT_EQ(assets.scene_for_file("xwindow"), scene);
    EXPECT_EQ(scene->index.objects.at(0).name, "TEX_xwindo00");
    ASSERT_TRUE(scene->records.contains(4));
    EXPECT_EQ(scene->records.at(4).meshes.size(), 1u);
    ASSERT_EQ(scene->materials.at(4).size(), 1u);
    EXPECT_EQ(scene->materials.at(4)[0].kind, 1u);
    EXPECT_EQ(scene->materials.at(4)[0].texture, 0u);
    EXPECT_EQ(scene->texture_palettes.at(0), 1u);
    // The container has no palette 99, which is what the fallback cases further down rely on.
    EXPECT_EQ(scene->texture_palettes.at(6), 99u);
}

TEST(AssetLoader, AFailedMemberIsReportedOnceAndNeverRetried) {
    support::LogCapture log{"ostwend_gs::assets"};
    AssetLoader assets{GsAssets{asset_archive()}};
    // Takes the expected message from the parser itself, so the test does not fix its wording.
    const auto bad_container = data::parse_wbx_index(support::share(BROKEN_MEMBER));
    ASSERT_FALSE(bad_container.has_value());
    // Six calls fail in all, through both entry points, and leave just one line per member.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(assets.scene_for_file("absent"), nullptr);
        EXPECT_EQ(assets.scene_for_file("broken"), nullptr);
        EXPECT_FALSE(assets.decode_disc_texture("absent", 0, 1).has_value());
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning absent: not found: absent",
                                                     "warning broken: " + bad_container.error().text()}));
}

TEST(AssetLoader, DecodesDiscTexturesThroughTheirPalettes) {
    support::LogCapture log{"ostwend_gs::assets"};
    AssetLoader assets{GsAssets{asset_archive()}};
    const auto plain = checkerboard(DARK, LIGHT);
    // The requested palette is tried first, then the texture's own. Texture 0 with 77 falls back
    // to palette 1; texture 6 owns the absent 99, so it decodes with 1 and is refused with 77. A
    // case without pixels expects a refusal. The lettering depends on the container as well as the
    // texture name, so plainwin keeps the plain image.
    const struct {
        const char* name;
        const char* file;
        std::uint32_t texture;
        std::uint32_t clut;
        std::optional<std::vector<std::uint8_t>> rgba;
    } cases[] = {
        {"lettered by the release", "xwindow", 0, 1, lettered()},
        {"unknown clut falls back to the texture's own", "xwindow", 0, 77, lettered()},
        {"texture without a delta", "xwindow", 5, 1, plain},
        {"delta texture name in another container", "plainwin", 0, 1, plain},
        {"texture not in the scene", "xwindow", 3, 1, std::nullopt},
        {"neither palette exists", "xwindow", 6, 77, std::nullopt},
        {"clut found when the own palette is missing", "xwindow", 6, 1, plain},
        {"texture number past the name table", "xwindow", 40, 1, std::nullopt},
        {"member that fails", "broken", 0, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = assets.decode_disc_texture(c.file, c.texture, c.clut);
        ASSERT_EQ(decoded.has_value(), c.rgba.has_value());
        if (!decoded) continue;
        EXPECT_EQ(decoded->width, 4u);
        EXPECT_EQ(decoded->height, 4u);
        EXPECT_EQ(decoded->pixels, *c.rgba);
    }
    EXPECT_EQ(log.lines().size(), 1u);  // the broken member's warning; refusals are the renderer's to report
}

TEST(AssetLoader, ATextureThatIsNotTheDeltasSourceIsRefused) {
    // The changed alpha of the dark colour makes the decoded pixels differ from those the delta
    // was made for. The lettering must then not be applied, and the texture is refused rather than
    // shown plain.
    const auto archive = support::scanned_archive("gs-assets-other-disc",
                                                  {{"xwindow", support::textured_square_scene({.dark_alpha = 0x7F})}});
    support::LogCapture log{"ostwend_gs::assets"};
    AssetLoader assets{GsAssets{archive}};
    EXPECT_FALSE(assets.decode_disc_texture("xwindow", 0, 1).has_value());
    // Texture 5 has no delta, so the same altered palette does not stop it.
    EXPECT_TRUE(assets.decode_disc_texture("xwindow", 5, 1).has_value());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error Lathrim English UI source mismatch: xwindow::TEX_xwindo00"});
}

// Fixes the id at 3, a value the packed Python expression in the hash test repeats.
draw::DrawTexture draw_texture(draw::DrawTextureFormat format, std::uint16_t w, std::uint16_t h,
                               std::vector<std::uint8_t> pixels, std::vector<std::array<std::uint8_t, 4>> palette) {
    return {.id = 3, .width = w, .height = h, .format = format, .pixels = std::move(pixels), .palette = std::move(palette)};
}

TEST(AssetLoader, ExpandsDrawListTextures) {
    using F = draw::DrawTextureFormat;
    // The three alphas cover the expansion: 0x80 becomes 255, 0x7F becomes 254 and 0 stays 0.
    const std::vector<std::array<std::uint8_t, 4>> palette{{1, 2, 3, 0x80}, {4, 5, 6, 0x7F}, {7, 8, 9, 0}};
    // Worked through: byte 0x21 gives index 1, then index 2, and the two pixels without data take
    // index 0. With three palette entries index 3 is out of range. In the direct case the lone
    // byte 70 is not a whole pixel, so that pixel is zero in full.
    const struct {
        const char* name;
        draw::DrawTexture texture;
        std::vector<std::uint8_t> rgba;
    } cases[] = {
        {"4-bit, low nibble first, short pixels give entry 0", draw_texture(F::Indexed4, 4, 1, {0x21}, palette),
         {4, 5, 6, 254, 7, 8, 9, 0, 1, 2, 3, 255, 1, 2, 3, 255}},
        {"8-bit, index past the palette is transparent black", draw_texture(F::Indexed8, 3, 1, {1, 3, 0}, palette),
         {4, 5, 6, 254, 0, 0, 0, 0, 1, 2, 3, 255}},
        {"direct, alpha expanded, missing pixels zero",
         draw_texture(F::Direct32, 3, 1, {10, 20, 30, 0x80, 40, 50, 60, 0x7F, 70}, {}),
         {10, 20, 30, 255, 40, 50, 60, 254, 0, 0, 0, 0}},
        {"empty", draw_texture(F::Direct32, 0, 5, {1, 2, 3, 4}, {}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedTexture out = expand_draw_texture(c.texture);
        EXPECT_EQ(out.width, c.texture.width);
        EXPECT_EQ(out.height, c.texture.height);
        EXPECT_EQ(out.pixels, c.rgba);
    }
}

// CPython 3.11 hashes non-empty bytes with SipHash-1-3, whose keys are zero under PYTHONHASHSEED=0.
std::vector<std::uint64_t> python_hashes(const std::vector<std::string>& bytes_expressions) {
    std::string program = "import struct";
    // Python's hash is signed; the mask turns it into the unsigned 64-bit value that the C++ side
    // returns.
    for (const auto& e : bytes_expressions) program += fmt::format("; print(hash({}) & 0xFFFFFFFFFFFFFFFF)", e);
    // The program sits inside double quotes on the shell's command line, so the expressions may
    // only use single quotes.
    const auto result = support::run_capture(fmt::format("PYTHONHASHSEED=0 python3 -c \"{}\"", program));
    EXPECT_EQ(result.status, 0);
    std::vector<std::uint64_t> hashes;
    std::istringstream lines{result.output};
    // Reads one number per line until none is left; a failed run gives too few hashes and the
    // comparison fails as well.
    for (std::uint64_t h = 0; lines >> h;) hashes.push_back(h);
    return hashes;
}

TEST(AssetLoader, DrawTextureHashIsSipHash13OverItsFields) {
    const auto texture = draw_texture(draw::DrawTextureFormat::Indexed8, 2, 1, {0, 1}, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    // Spells out the hashed layout: id, width, height, format and pixel count, the pixels, the
    // palette's entry count, then for each entry its length 4 and its bytes. The format and the
    // counts take 8 bytes each.
    std::vector<std::string> expressions{
        "struct.pack('<IHHQQ', 3, 2, 1, 1, 2) + bytes([0, 1]) + struct.pack('<Q', 2) + "
        "struct.pack('<Q', 4) + bytes([1, 2, 3, 4]) + struct.pack('<Q', 4) + bytes([5, 6, 7, 8])"};
    std::vector<std::uint64_t> ours{draw_texture_hash(texture)};
    // Lengths below, at and just above the 8-byte word, and some longer ones. Zero is left out
    // because Python does not run SipHash on empty bytes.
    for (const std::size_t n : {1, 7, 8, 9, 16, 100}) {
        std::vector<std::uint8_t> bytes(n);
        // The cast wraps at 256, which matches the % 256 of the Python expression below.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 5);
        expressions.push_back(fmt::format("bytes((i * 37 + 5) % 256 for i in range({}))", n));
        ours.push_back(siphash13(bytes));
    }
    EXPECT_EQ(ours, python_hashes(expressions));
    auto same = texture;
    EXPECT_EQ(draw_texture_hash(same), draw_texture_hash(texture));
    // The id is part of the hash, so textures with the same pixels and different ids do not count
    // as equal.
    same.id = 4;
    EXPECT_NE(draw_texture_hash(same), draw_texture_hash(texture));
}

// SipHash-1-3 with zero keys, one byte at a time: the plain form the word-fed hash must match.
std::uint64_t byte_fed_siphash13(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t v0 = 0x736F6D6570736575ull, v1 = 0x646F72616E646F6Dull, v2 = 0x6C7967656E657261ull,
                  v3 = 0x7465646279746573ull;
    // One SipHash round; the order of the steps matters, as each uses the values the earlier ones
    // have just changed.
    const auto round = [&] {
        v0 += v1, v1 = std::rotl(v1, 13) ^ v0, v0 = std::rotl(v0, 32);
        v2 += v3, v3 = std::rotl(v3, 16) ^ v2;
        v0 += v3, v3 = std::rotl(v3, 21) ^ v0;
        v2 += v1, v1 = std::rotl(v1, 17) ^ v2, v2 = std::rotl(v2, 32);
    };
    // The word goes into v3 before the round and into v0 after it; one round per word is the 1 in
    // the name.
    const auto compress = [&](std::uint64_t m) { v3 ^= m, round(), v0 ^= m; };
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        word |= std::uint64_t{bytes[i]} << (8 * (i % 8));
        // A full word is mixed in at once and cleared, so after the loop the word holds at most
        // seven leftover bytes.
        if (i % 8 == 7) compress(word), word = 0;
    }
    // This last word is fed even when no bytes are left over. Its top byte is the length modulo
    // 256, as the shift drops the higher bits. With 9 bytes it holds byte 8 at the bottom and 9 at
    // the top.
    compress(word | std::uint64_t{bytes.size()} << 56);
    v2 ^= 0xFF;
    // Three closing rounds are the 3 in the name.
    round(), round(), round();
    return v0 ^ v1 ^ v2 ^ v3;
}

void append_le(std::vector<std::uint8_t>& out, std::uint64_t value, int size) {
    // Writes the lowest byte first and drops what lies above the given size, which may be at most
    // 8 bytes.
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

TEST(AssetLoader, WordFedHashMatchesTheByteFedOne) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937_64 random{60};
    // Kind 0 is all zeros, kind 1 all 0xFF and kind 2 random; the first two would show a wrong
    // length or a sign-extended byte.
    const auto bytes_of = [&](std::size_t n, int kind) {
        std::vector<std::uint8_t> bytes(n, kind == 0 ? 0x00 : 0xFF);
        if (kind == 2) for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        return bytes;
    };
    // Up to 79 bytes, so each remainder modulo 8 occurs ten times, the empty input included.
    for (std::size_t n = 0; n < 80; ++n) {
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(fmt::format("{} bytes, kind {}", n, kind));
            const auto bytes = bytes_of(n, kind);
            EXPECT_EQ(siphash13(bytes), byte_fed_siphash13(bytes));
        }
    }
    // The fields arrive in pieces; pixel runs of every length leave the palette's pieces at every offset in a word.
    for (std::size_t pixels = 0; pixels < 40; ++pixels) {
        // The fields before the pixels take 24 bytes, three whole words, so the pixel count alone
        // sets the offset of what follows. A palette entry adds 8 + 4 = 12 bytes and so moves the
        // next one by half a word.
        for (std::size_t entries = 0; entries < 4; ++entries) {
            SCOPED_TRACE(fmt::format("{} pixel bytes, {} palette entries", pixels, entries));
            draw::DrawTexture t;
            t.id = static_cast<std::uint32_t>(random());
            t.width = static_cast<std::uint16_t>(random());
            t.height = 0xFFFF;
            t.format = draw::DrawTextureFormat::Indexed4;
            t.pixels = bytes_of(pixels, 2);
            for (std::size_t e = 0; e < entries; ++e) {
                const auto entry = bytes_of(4, 2);
                t.palette.push_back({entry[0], entry[1], entry[2], entry[3]});
            }
            // Rebuilds the field sequence as one flat buffer; the order and sizes must match what
            // the texture hash feeds, or the two hashes differ.
            std::vector<std::uint8_t> fields;
            append_le(fields, t.id, 4);
            append_le(fields, t.width, 2);
            append_le(fields, t.height, 2);
            append_le(fields, static_cast<std::uint64_t>(t.format), 8);
            append_le(fields, t.pixels.size(), 8);
            fields.insert(fields.end(), t.pixels.begin(), t.pixels.end());
            append_le(fields, t.palette.size(), 8);
            for (const auto& entry : t.palette) {
                // Each entry is preceded by its own length, 4, written as 8 bytes.
                append_le(fields, 4, 8);
                fields.insert(fields.end(), entry.begin(), entry.end());
            }
            EXPECT_EQ(draw_texture_hash(t), byte_fed_siphash13(fields));
        }
    }
}

}  // namespace
}  // namespace ostwend::gs
