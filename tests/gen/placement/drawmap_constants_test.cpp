/*
 * Feeds edited copies of the synthetic offline overlay to the draw-map extraction and compares the
 * error text. A parse failure and an extraction failure come back through the same expected value.
 */
#include "gen/placement/drawmap_constants.hpp"

#include "gen/placement/overlay_image.hpp"
#include "support/elf_builder.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

namespace ostwend::gen {
namespace {

std::expected<void, std::string> drawmap_of(const std::vector<std::uint8_t>& file) {
    auto image = parse_overlay_image(file, "DATA/GCMNF.PRG");
    if (!image) return std::unexpected(image.error());
    return extract_drawmap_constants(*image);
}

TEST(DrawMapConstants, ChecksTheNineWordsInOrder) {
    const auto& files = support::default_sound_disc_files();
    const auto accepted = drawmap_of(files.offline_overlay);
    EXPECT_TRUE(accepted.has_value()) << accepted.error();

    auto width = files.offline_overlay;
    support::patch_program_u32(width, 0x55C724, 0x24050080);
    EXPECT_EQ(drawmap_of(width).error(), "Lathrim Delta map width at 0x0055c724 is 0x24050080, expected 0x2405008c");
    // This copy keeps the width patch too, so two words are wrong; the reported one is at
    // 0x55C5DC, checked ahead of 0x55C724.
    auto two = width;
    support::patch_program_u32(two, 0x55C5DC, 0x108302A8);
    EXPECT_EQ(drawmap_of(two).error(),
              "Lathrim Delta town-map mode check at 0x0055c5dc is 0x108302a8, expected 0x108302a7");

    // The image ends at 0x537600 + 64 header bytes + 0x100 = 0x537740, below the first checked
    // word.
    const auto short_overlay = support::build_mwo3({.load_address = 0x537600, .code = std::vector<std::uint8_t>(0x100, 0)});
    EXPECT_EQ(drawmap_of(short_overlay).error(), "overlay read 0x0055c580..+0x4 exceeds 0x00537740");
}

}  // namespace
}  // namespace ostwend::gen
