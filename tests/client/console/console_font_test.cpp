/*
 * Checks how the selector font is put together from three inputs: an ELF image holding the glyph
 * blocks, an archive member holding the palette, and a stored SHA-256 digest that the image has to
 * match. The helpers build each input from one spec, and load_selector_fixture joins them and
 * calls the loader. The default spec loads. The failure table departs from it one point at a time,
 * so each error text can be tied to one cause.
 */
#include "client/console/console_font.hpp"

#include "data/core/sha256.hpp"
#include "data/scene/wbx_types.hpp"
#include "support/archive_fixture.hpp"
#include "support/elf_builder.hpp"
#include "support/font_blocks.hpp"
#include "support/synthetic_archive.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

/// What the selector fixture leaves out or changes.
struct SelectorFixtureSpec {
    bool sheets = true;
    std::vector<std::string> names{"MDL_xasc00", "CLT_xasc00"};
    // The object number is an index into names, so {1, 16} hangs a palette of 16 entries on
    // CLT_xasc00.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> palettes{{1, 16}};  // object, entries
    bool member = true;
};

std::vector<std::uint8_t> selector_executable(bool sheets) {
    const support::FontBlocks blocks = support::synthetic_font_blocks();
    support::ElfBuilder elf;
    elf.entry(0x100000).segment({.vaddr = 0x100000, .bytes = std::vector<std::uint8_t>(16, 0)});
    // The sheets have a segment of their own, so leaving them out still gives an image that
    // builds, with nothing mapped at their address.
    if (sheets) elf.segment({.vaddr = SELECTOR_FONT_SHEETS_ADDRESS, .bytes = blocks.sheets});
    elf.segment({.vaddr = SELECTOR_GLYPH_TABLE_ADDRESS, .bytes = blocks.extra_sheet});
    elf.segment({.vaddr = SELECTOR_SMALL_FONT_ADDRESS, .bytes = blocks.small_font});
    return elf.build();
}

std::vector<std::uint8_t> selector_member(const SelectorFixtureSpec& spec) {
    constexpr std::uint32_t version = 0x100;
    support::WbxBuilder b;
    b.version(version).name("xasc00");
    for (const auto& name : spec.names) b.object(name);
    for (const auto& [object, count] : spec.palettes) {
        std::vector<std::uint32_t> entries(count);
        // Each entry carries its own index in the low bits, so a shifted or swapped palette shows:
        // entry 5 is 0x80000005.
        for (std::uint32_t i = 0; i < count; ++i) entries[i] = 0x80000000u | i;
        b.record(data::WBX_KIND_PALETTE, support::palette_payload(version, object, entries));
    }
    return b.build();
}

std::string selector_digest(const std::vector<std::uint8_t>& bytes) {
    data::Sha256 sha;
    sha.update(bytes);
    return sha.hex_digest();
}

std::expected<GameFont, std::string> load_selector_fixture(const SelectorFixtureSpec& spec,
                                                           std::optional<std::string> digest = std::nullopt) {
    const auto exe = selector_executable(spec.sheets);
    // The unrelated member keeps the archive from being empty when xasc00 is left out.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members{{"framebuf", {1, 2, 3}}};
    if (spec.member) members.emplace_back("xasc00", selector_member(spec));
    const auto archive = support::scanned_archive("selector_assets", members);
    support::TestRelease release;
    // The default digest is taken from the image just built, even one without sheets, so such a
    // case gets past the identity check and fails later. The line feed added here is accepted, as
    // is the bare digest of the next-but-one test.
    release.add(std::string(SELECTOR_DIGEST_FILE), digest.value_or(selector_digest(exe) + "\n"));
    return load_selector_assets(*archive, exe, release.data());
}

TEST(SelectorAssets, BuildsTheBundleFromTheCheckedExecutable) {
    const auto font = load_selector_fixture({});
    ASSERT_TRUE(font) << font.error();
    EXPECT_EQ(font->palette[5], 0x80000005u);
    const auto cells = font_glyph_cells(*font, 'A');
    ASSERT_TRUE(cells);
    const auto expected = desktop::glyph_bitmap(
        *desktop::install_font_sheets(support::synthetic_font_blocks().small_font, support::synthetic_font_blocks().sheets,
                                      support::synthetic_font_blocks().extra_sheet, font->palette),
        'A');
    // The expected glyph goes through the desktop functions with the same blocks and the loaded
    // palette, so only the assembly by the loader is under test.
    EXPECT_EQ(*cells, *expected);
    EXPECT_FALSE(font_glyph_cells(*font, 0x1F));
    EXPECT_FALSE(font_glyph_cells(*font, 0x80));
}

TEST(SelectorAssets, TheSyntheticArchivesMemberGivesThePalette) {
    const auto exe = selector_executable(true);
    const auto archive = support::scanned_archive("selector_synthetic", {{"xasc00", support::synthetic_selector_member()}});
    support::TestRelease release;
    release.add(std::string(SELECTOR_DIGEST_FILE), selector_digest(exe));
    const auto font = load_selector_assets(*archive, exe, release.data());
    ASSERT_TRUE(font) << font.error();
    // The synthetic member's palette rises by 8 in each colour byte per entry: 2 * 8 = 0x10 and 15
    // * 8 = 0x78.
    EXPECT_EQ(font->palette[2], 0x80101010u);
    EXPECT_EQ(font->palette[15], 0x80787878u);
}

TEST(SelectorAssets, EachFailureHasItsText) {
    struct Case {
        const char* name;
        SelectorFixtureSpec spec;
        std::optional<std::string> digest;
        std::string error;  // a prefix
    };
    // As long as a SHA-256 in hex, so it is refused for its value and not for its length.
    const std::string other(64, 'a');
    const std::vector<Case> cases = {
        {"another executable", {}, other, "QUIL_01.ELF: original Lathrim selector identity mismatch"},
        {"no stored digest", {}, std::string(), "QUIL_01.ELF: original Lathrim selector identity mismatch"},
        {"no member", {.member = false}, std::nullopt, "not found: "},
        {"no palette object", {.names = {"MDL_xasc00", "TEX_xasc00"}}, std::nullopt, "xasc00::CLT_xasc00 is missing"},
        {"no palette record", {.palettes = {{0, 16}}}, std::nullopt, "xasc00 selector palette is missing"},
        {"a palette of 256", {.palettes = {{1, 256}}}, std::nullopt, "invalid authenticated Lathrim font sheets"},
        {"no font sheets", {.sheets = false}, std::nullopt, "format: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with nullopt gets the matching digest, so its error comes from a step after the
        // identity check.
        const auto font = load_selector_fixture(c.spec, c.digest);
        ASSERT_FALSE(font);
        EXPECT_TRUE(font.error().starts_with(c.error)) << font.error();
    }
}

}  // namespace
}  // namespace ostwend::client
