#include "world/dungeon/dungeon_presentation.hpp"

#include "data/dungeon/presentation.hpp"
#include "data/native/host_single.hpp"
#include "data/tables/dungeon_room_catalog.hpp"

#include <bit>
#include <string>

namespace ostwend::world {

std::expected<RoomPresentation, data::AssetError> dungeon_presentation(const data::DungeonPresentationTables& tables,
                                                                       std::uint8_t style, std::uint8_t alternate,
                                                                       std::uint8_t tier, std::uint32_t variant) {
    auto appearance = data::select_dungeon_appearance(tables, style, alternate, tier, variant);
    if (!appearance) return std::unexpected(std::move(appearance.error()));
    RoomPresentation out;
    out.resource_name = std::move(appearance->resource_name);

    // Each decoration texture of the list takes its tier's twin, the same name with the suffix.
    const std::size_t suffix = appearance->decoration_suffix.size();
    out.settings.palettes.reserve(appearance->decoration_names.size());
    for (std::string& twin : appearance->decoration_names) {
        std::string plain = twin.substr(0, twin.size() - suffix);
        out.settings.palettes.push_back({std::move(plain), std::move(twin)});
    }

    // The record is laid out as a field's fog row: the fog reaches its percentage (the record's word, an f32)
    // at the far range and starts clear at the near one, as the field's own fog does.
    out.settings.fog_start = data::host_single(appearance->ranges[0]);
    out.settings.fog_end = data::host_single(appearance->ranges[1]);
    out.settings.fog_start_percent = std::bit_cast<float>(appearance->zero);
    out.settings.fog_end_percent = std::bit_cast<float>(appearance->word);
    out.settings.fog_colour = appearance->fog_colour;
    for (std::size_t k = 0; k < 3; ++k) out.settings.ambient[k] = data::host_single(appearance->light[k]);

    // Style 8's variant record is its jungle backdrop: four layer names, their angles, the material, the speed.
    if (appearance->variant) {
        const data::DungeonPresentationEntry& entry = *appearance->variant;
        JungleBackgroundSpec spec;
        for (std::size_t layer = 0; layer < JUNGLE_LAYERS; ++layer) {
            spec.layer_names[layer] = entry.texts[layer];
            for (std::size_t axis = 0; axis < 3; ++axis)
                spec.layer_angles[layer][axis] = data::NativeFloat{entry.words[3 * layer + axis]};
        }
        spec.material_name = entry.label;
        spec.speed = data::NativeFloat{entry.word};
        out.background = std::move(spec);
    }
    return out;
}

}  // namespace ostwend::world
