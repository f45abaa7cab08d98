/*
 * Works out two entrance points by adding the positions of two named dummies to the home of an
 * entrance clump. The clump set must be built first, and the caller gets both points or an error,
 * not one of them.
 */
#include "world/field/field_entrances.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "data/scene/scene_resource.hpp"
#include "world/field/field_clumps.hpp"

namespace ostwend::world {

std::expected<FieldEntrances, data::AssetError> locate_field_entrances(const FieldClumpSet& clumps,
                                                                       const data::SceneResource& field_archive) {
    // The set keeps record order, so the first entrance record decides when there are several.
    const auto entrance = std::find_if(clumps.clumps.begin(), clumps.clumps.end(), [](const FieldClump& c) {
        return c.kind == data::FieldObjectKind::Entrance;
    });
    if (entrance == clumps.clumps.end()) return std::unexpected(data::AssetError::not_found("Lathrim entrance"));
    FieldEntrances out;
    constexpr std::array<std::string_view, 2> names{"DMY_inpoint0", "DMY_inpoint1"};
    for (std::size_t e = 0; e < names.size(); ++e) {
        const auto& objects = field_archive.index.objects;
        const auto object = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.name == names[e]; });
        const auto missing = [&] {
            return std::unexpected(data::AssetError::not_found(fmt::format("{}:{}", field_archive.member_name, names[e])));
        };
        if (object == objects.end()) return missing();
        // Dummies are keyed by object index, which is the distance from the start of the object
        // list. A named object without a dummy entry counts as missing too.
        const auto dummy = field_archive.metadata.dummies.find(static_cast<std::uint32_t>(object - objects.begin()));
        if (dummy == field_archive.metadata.dummies.end()) return missing();
        const auto& p = dummy->second.position;
        out.points[e] = {data::native_plus(p[0], entrance->home[0]), data::native_plus(p[1], entrance->home[1]),
                         data::native_plus(p[2], entrance->home[2]), data::NATIVE_ONE};
    }
    return out;
}

}  // namespace ostwend::world
