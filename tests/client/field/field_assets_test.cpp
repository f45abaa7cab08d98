#include "client/field/field_assets.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

protocol::Appearance look(std::uint8_t c, std::uint8_t model = 0) {
    return {.character_class = c, .colour = 0, .variant = 0, .model = model};
}

TEST(AvatarClipSet, SlotsFollowTheBodyAndTheClass) {
    const std::pair<std::size_t, const char*> suffixes[] = {
        {0, "nut0"},  {1, "nut1"},  {2, "nut2"},  {3, "nut3"},  {4, "nut4"},  {5, "run0"},  {6, "wal0"},  {7, "dmg0"},
        {8, "dmg1"},  {9, "dwn0"},  {10, "dwn0"}, {11, "nut2"}, {12, "nut2"}, {13, "nut2"}, {14, "nut2"}, {15, "atc0"},
        {16, "atc1"}, {17, "mag0"}, {18, "mag1"}, {19, "ski2"}, {20, "ski3"}, {21, "ski4"}};
    for (const std::uint8_t c : {std::uint8_t{4}, std::uint8_t{5}}) {
        const auto set = avatar_clip_set(look(c));
        ASSERT_TRUE(set.has_value()) << set.error();
        EXPECT_EQ(set->names, avatar_asset_names(look(c)).value());
        const std::string& model = set->names.model;
        const std::string base = model.substr(0, model.find('_') - 1);
        const std::size_t filled = c == 5 ? 19 : 22;
        EXPECT_EQ(set->filled, filled);
        for (const auto& [slot, suffix] : suffixes) {
            EXPECT_EQ(field_clip_suffix(slot), suffix);
            EXPECT_EQ(set->clips[slot], slot < filled ? "ANM_" + base + suffix : "") << int{c} << " " << slot;
        }
    }
    EXPECT_EQ(avatar_clip_set(look(6)).error(), "invalid authenticated Lathrim character appearance");
}

}  // namespace
}  // namespace ostwend::client
