#include "data/effect/statue_events.hpp"

namespace ostwend::data {

std::vector<std::uint32_t> remap_ids(std::span<const std::uint32_t> ids,
                                     const std::unordered_map<std::uint32_t, std::uint32_t>& table) {
    std::vector<std::uint32_t> out;
    out.reserve(ids.size());
    for (const std::uint32_t id : ids) {
        const auto entry = table.find(id);
        out.push_back(entry == table.end() ? id : entry->second);
    }
    return out;
}

}  // namespace ostwend::data
