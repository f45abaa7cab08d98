#pragma once

// The boss banner rows of six groups (the client's own list of the ids of each group's rows) and four further
// banner names.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace ostwend::data {

struct ProgramImage;

struct BossBannerGroup {
    std::uint32_t key = 0;
    std::uint32_t first_row = 0;
    std::span<const std::uint32_t> ids;  // row i belongs to ids[i]
};

inline constexpr std::uint32_t BOSS_BANNER_IDS_2[] = {156, 157, 158, 159, 160, 161, 162, 163, 164, 165,
                                                     166, 167, 168, 169, 170, 171, 172, 173, 174};
inline constexpr std::uint32_t BOSS_BANNER_IDS_4[] = {157, 158, 160, 227, 219, 203, 259};
inline constexpr std::uint32_t BOSS_BANNER_IDS_5[] = {200, 212, 232, 264, 157, 158, 159, 160};
inline constexpr std::uint32_t BOSS_BANNER_IDS_6[] = {228, 220, 204, 260, 161};
inline constexpr std::uint32_t BOSS_BANNER_IDS_7[] = {157, 158, 160, 276, 284};
inline constexpr std::uint32_t BOSS_BANNER_IDS_8[] = {252, 157, 244};

/// The six groups in reading order.
inline constexpr std::array<BossBannerGroup, 6> BOSS_BANNER_GROUPS = {{
    {2, 0x651040, BOSS_BANNER_IDS_2},
    {4, 0x651130, BOSS_BANNER_IDS_4},
    {5, 0x651190, BOSS_BANNER_IDS_5},
    {6, 0x6511F0, BOSS_BANNER_IDS_6},
    {7, 0x651230, BOSS_BANNER_IDS_7},
    {8, 0x651270, BOSS_BANNER_IDS_8},
}};
inline constexpr std::array<std::uint32_t, 4> BOSS_BANNER_NAMES = {0x6C2488, 0x6C2490, 0x6C2498, 0x6C2160};

struct BossBannerRow {
    std::uint32_t group_key = 0;
    std::uint32_t id = 0;
    std::string first_name;
    std::string second_name;
    std::uint32_t row_address = 0;
    std::uint32_t value = 0;
    friend bool operator==(const BossBannerRow&, const BossBannerRow&) = default;
};

struct BossBannerSet {
    std::vector<BossBannerRow> banners;  // rows with a zero name address left out
    std::array<std::string, 4> names{};
    friend bool operator==(const BossBannerSet&, const BossBannerSet&) = default;
};

/// Every banner and the four names; "invalid Lathrim boss banner name" for a name that is not UTF-8, program read
/// errors.
std::expected<BossBannerSet, AssetError> read_boss_banners(const ProgramImage& combined);

}  // namespace ostwend::data
