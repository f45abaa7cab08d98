/*
 * Builds small sfnt fonts in memory, damages one property at a time and checks the exact message
 * the header check gives. The same bytes are then written to scratch files to test reading,
 * including empty, missing and oversized files. The last tests go through fontconfig, first with
 * the machine's own setup and then with private configurations that see only a scratch directory,
 * so lookup and loading can be made to fail separately.
 */
#include "client/options/font_file.hpp"

#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ostwend::client;
namespace fs = std::filesystem;

// Stores the low 16 bits of v with the high byte first, as sfnt files do: 0x1234 becomes 12 34 in
// hexadecimal. The buffer must already reach at + 1, because nothing grows it.
void font_file_put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

void font_file_put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    font_file_put16(b, at, v >> 16);
    font_file_put16(b, at + 2, v & 0xFFFF);
}

// A font of `tables` tables of 4 bytes each after the directory, with the search fields the count asks for.
std::vector<std::uint8_t> font_file_sfnt(std::uint32_t tables, std::uint32_t version = 0x00010000) {
    std::vector<std::uint8_t> b(12 + tables * 16 + tables * 4);
    font_file_put32(b, 0, version);
    font_file_put16(b, 4, tables);
    // Finds the largest power of two that is not above the count. For 5 tables the selector ends
    // at 2, the search range is 16 * 4 = 64 and the range shift is 80 - 64 = 16. With 0 tables the
    // selector stays 0.
    std::uint32_t selector = 0;
    while ((2u << selector) <= tables) ++selector;
    font_file_put16(b, 6, 16u << selector);
    font_file_put16(b, 8, selector);
    font_file_put16(b, 10, tables * 16 - (16u << selector));
    for (std::uint32_t i = 0; i < tables; ++i) {
        // Each 16-byte record holds its offset at byte 8 and its length at byte 12; tag and
        // checksum stay zero. With 3 tables the first data starts at 12 + 48 = 60.
        font_file_put32(b, 12 + i * 16 + 8, 12 + tables * 16 + i * 4);
        font_file_put32(b, 12 + i * 16 + 12, 4);
    }
    return b;
}

TEST(FontFile, SfntChecks) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> expected;
    };
    auto short_header = font_file_sfnt(1);
    // One byte less than the 12-byte header.
    short_header.resize(11);
    auto wrong_range = font_file_sfnt(5);
    // Five tables need 64 here, so 32 disagrees with the count.
    font_file_put16(wrong_range, 6, 32);
    auto wrong_shift = font_file_sfnt(5);
    font_file_put16(wrong_shift, 10, 0);
    auto cut_directory = font_file_sfnt(3);
    // Three tables are declared but only two records fit.
    cut_directory.resize(12 + 2 * 16);
    auto zero_offset = font_file_sfnt(2);
    font_file_put32(zero_offset, 12 + 16 + 8, 0);
    auto table_outside = font_file_sfnt(2);
    // The second table starts at 48 in a 52-byte file, so a length of 5 ends one byte past the
    // end.
    font_file_put32(table_outside, 12 + 16 + 12, 5);
    // The search range would be 16 * 4096 = 65536, which does not fit in 16 bits and is stored as
    // 0.
    auto tiny_tables = font_file_sfnt(4096);
    const Case cases[] = {
        {"truetype", font_file_sfnt(1), std::nullopt},
        {"seven tables", font_file_sfnt(7), std::nullopt},
        {"cff", font_file_sfnt(2, 0x4F54544F), std::nullopt},
        {"short", short_header, "sfnt header"},
        {"collection", font_file_sfnt(1, 0x74746366), "sfnt header"},
        {"no tables", font_file_sfnt(0), "the font declares no tables"},
        {"4096 tables", tiny_tables, "the table count cannot be represented by sfnt search fields"},
        {"search range", wrong_range, "searchRange, entrySelector, or rangeShift disagrees with numTables"},
        {"range shift", wrong_shift, "searchRange, entrySelector, or rangeShift disagrees with numTables"},
        {"cut directory", cut_directory, "sfnt table directory"},
        {"table past the end", table_outside, "sfnt table directory"},
        {"offset zero", zero_offset, "stb_truetype uses offset zero as the missing-table sentinel"},
    };
    for (const auto& c : cases) EXPECT_EQ(check_sfnt_header(c.bytes), c.expected) << c.name;
}

TEST(FontFile, ReadsWholeFileOrSaysWhy) {
    const fs::path dir = ostwend::support::scratch_dir("font_file");
    const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return dir / name;
    };
    auto good = font_file_sfnt(3);
    good.resize((9u << 20) + 3, 0x5A);  // past the first buffer
    const auto read = read_font_file(write("good.ttf", good));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(**read, good);

    const auto empty = read_font_file(write("empty.ttf", {}));
    // An empty file opens and reads without trouble, so it is reported as a format error and not
    // as Io.
    EXPECT_EQ(empty.error(), (FontFileError{FontFileErrorKind::Sfnt, "sfnt header"}));

    const auto missing = read_font_file(dir / "missing.ttf");
    EXPECT_EQ(missing.error(), (FontFileError{FontFileErrorKind::Io, (dir / "missing.ttf").string() +
                                                                          ": No such file or directory"}));

    // Sparse: the length is refused before anything is read.
    const fs::path huge = write("huge.ttf", font_file_sfnt(1));
    // The header stays valid, so only the length, one byte over the limit, can cause the refusal.
    // The message must name both sizes.
    fs::resize_file(huge, MAX_FONT_FILE_BYTES + 1);
    const auto too_large = read_font_file(huge);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().kind, FontFileErrorKind::TooLarge);
    EXPECT_NE(too_large.error().message.find("268435457"), std::string::npos) << too_large.error().message;
    EXPECT_NE(too_large.error().message.find("268435456"), std::string::npos) << too_large.error().message;
}

// Needs a sans-serif font installed on the machine running the test.
TEST(FontFile, SystemSansSerifFace) {
    const auto font = find_ui_font();
    ASSERT_TRUE(font.has_value()) << font.error().message;
    EXPECT_FALSE(font->family.empty());
    const auto bytes = load_ui_font();
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_GT((*bytes)->size(), 1000u);
}

TEST(FontFile, LookupFailures) {
    const fs::path dir = ostwend::support::scratch_dir("font_lookup");
    fs::create_directories(dir / "fonts");
    // The configuration lists a single font directory and keeps its cache in the scratch
    // directory, so installed fonts do not show up in lookups made through it.
    const auto config = [&](const char* name, const fs::path& fonts) {
        std::ofstream(dir / name) << "<?xml version=\"1.0\"?><fontconfig><dir>" << fonts.string()
                                  << "</dir><cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>";
        return dir / name;
    };
    const fs::path none = config("none.conf", dir / "fonts");
    EXPECT_EQ(load_ui_font(&none).error(), "No regular sans-serif system font is available.");

    // A face that fontconfig indexes but whose file then turns out unreadable.
    const auto system = find_ui_font();
    ASSERT_TRUE(system.has_value());
    fs::copy_file(system->file, dir / "fonts" / system->file.filename());
    const fs::path one = config("one.conf", dir / "fonts");
    const auto found = find_ui_font(&one);
    ASSERT_TRUE(found.has_value()) << found.error().message;
    EXPECT_EQ(found->family, system->family);
    EXPECT_TRUE(load_ui_font(&one).has_value());
    // Since the configuration sees only the scratch directory, this cuts the copy and not the
    // installed font. Eight bytes are fewer than the 12-byte header, and the cut comes after a
    // successful load, so the failure has no other cause.
    fs::resize_file(found->file, 8);
    const auto bad = load_ui_font(&one);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "Could not load " + system->family + ": sfnt header");
}

}  // namespace
