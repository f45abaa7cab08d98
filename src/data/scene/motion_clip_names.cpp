/*
 * Builds a clip name from a player body's resource name and a motion state, which indexes the
 * suffix table; several states share a suffix.
 */
#include "data/scene/motion_clip_names.hpp"

#include <array>

namespace ostwend::data {
namespace {

constexpr std::array<std::string_view, MOTION_STATE_COUNT> SUFFIXES{
    "nut0", "nut1", "nut2", "nut3", "nut4", "run0", "wal0", "dmg0", "dmg1", "dwn0", "dwn0", "nut2", "nut2",
    "nut2", "nut2", "atc0", "atc1", "mag0", "mag1", "ski2", "ski3", "ski4", "nut2", "nut2", "zev4b", "atc0"};

}  // namespace

std::expected<std::string, AssetError> motion_clip_name(std::string_view body, std::uint32_t state) {
    // Without an underscore, find gives npos and the whole body is the segment. Body "xyb_1" with
    // state 5 gives "ANM_xyrun0".
    const std::string_view segment = body.substr(0, body.find('_'));
    if (segment.empty() || !segment.ends_with('b'))
        return std::unexpected(AssetError::format("invalid Lathrim body resource " + std::string(body)));
    if (state >= MOTION_STATE_COUNT)
        return std::unexpected(AssetError::format("invalid Lathrim player act " + std::to_string(state)));
    std::string name("ANM_");
    name.append(segment.substr(0, segment.size() - 1)).append(SUFFIXES[state]);
    return name;
}

}  // namespace ostwend::data
