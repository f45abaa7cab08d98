/*
 * Walks the fixed banner groups row by row, follows the two name addresses in each row, and then
 * reads four more names from fixed addresses. All of it goes into one BossBannerSet, and the first
 * failed read discards the set. An id can occur in several groups, as 157 does, so a row is
 * identified by group key and id together.
 */
#include "data/tables/boss_banners.hpp"

#include "data/disc/exe.hpp"
#include "data/tables/lathrim_boss_script.hpp"

namespace ostwend::data {
namespace {

std::expected<std::string, AssetError> boss_banner_name_at(const ProgramImage& image, std::uint32_t address) {
    auto banner = read_boss_banner(image, address);
    if (!banner) return std::unexpected(std::move(banner.error()));
    return std::move(banner->name);
}

}  // namespace

std::expected<BossBannerSet, AssetError> read_boss_banners(const ProgramImage& combined) {
    BossBannerSet set;
    for (const BossBannerGroup& group : BOSS_BANNER_GROUPS) {
        for (std::uint32_t i = 0; i < group.ids.size(); ++i) {
            // A row is three words: two name addresses and a value. In group 4, id 219 has index
            // 4, so its row is 0x651130 + 48 = 0x651160.
            const std::uint32_t row = group.first_row + 12 * i;
            auto first = read_program_u32(combined, row);
            if (!first) return std::unexpected(std::move(first.error()));
            auto second = read_program_u32(combined, row + 4);
            if (!second) return std::unexpected(std::move(second.error()));
            // Skipping leaves i in step with group.ids, so later rows keep their own ids; only the
            // positions in set.banners close up.
            if (*first == 0 || *second == 0) continue;
                        auto first_name = boss_banner_name_at(combined, *first);
            if (!first_name) return std::unexpected(std::move(first_name.error()));
            auto second_name = boss_banner_name_at(combined, *second);
            if (!second_name) return std::unexpected(std::move(second_name.error()));
            auto value = read_program_u32(combined, row + 8);
            if (!value) return std::unexpected(std::move(value.error()));
            set.banners.push_back(BossBannerRow{.group_key = group.key,
                                                .id = group.ids[i],
                                                .first_name = std::move(*first_name),
                                                .second_name = std::move(*second_name),
                                                .row_address = row,
                                                .value = *value});
        }
    }
    for (std::size_t k = 0; k < BOSS_BANNER_NAMES.size(); ++k) {
        // Unlike the rows, these addresses are constants with no zero case, so each name must be
        // readable.
        auto name = boss_banner_name_at(combined, BOSS_BANNER_NAMES[k]);
        if (!name) return std::unexpected(std::move(name.error()));
        set.names[k] = std::move(*name);
    }
    return set;
}

}  // namespace ostwend::data
