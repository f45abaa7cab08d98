/*
 * Turns the lit vertex lists of the named objects into shared colour records, consuming the source
 * lists on the way.
 */
#include "world/field/vertex_overrides.hpp"

#include <utility>

namespace ostwend::world {

void collect_vertex_overrides(VertexOverrideIndex& index, std::span<const std::uint32_t> objects,
                              LitVertexLists& source) {
    for (const std::uint32_t object : objects) {
        const auto found = source.find(object);
        if (found == source.end()) continue;
        // The lists are moved out before the erase ends `found`. An object named twice finds no
        // entry the second time and keeps its first record.
        const std::vector<std::vector<LitVertexValue>> meshes = std::move(found->second);
        source.erase(found);
        auto record = std::make_shared<draw::VertexOverrides>();
        for (std::size_t m = 0; m < meshes.size(); ++m)
            for (std::size_t v = 0; v < meshes[m].size(); ++v) {
                const LitVertexValue& value = meshes[m][v];
                // A `value` of 0x1234 with a `byte` of 0x56 becomes the colour {0x34, 0x12, 0x56}.
                record->colours.push_back({.object = static_cast<std::uint32_t>(m),
                                           .vertex = static_cast<std::uint32_t>(v),
                                           .rgb = {static_cast<std::uint8_t>(value.value & 0xFFu),
                                                   static_cast<std::uint8_t>(value.value >> 8), value.byte}});
            }
        index.insert_or_assign(object, std::move(record));
    }
}

}  // namespace ostwend::world
