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

/// The six groups in reading order.
extern const std::array<BossBannerGroup, 6> BOSS_BANNER_GROUPS;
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
