#pragma once

// The static models, objects, lights and map icons of a root town, read from DATA/GCMNF.PRG every time the town
// loads and checked against the town's scene container.

#include "gen/placement/overlay_image.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace ostwend::data {
struct DiscImage;
struct DiscRevision;
class Archive;
}  // namespace ostwend::data

namespace ostwend::gen {

inline constexpr std::uint8_t ROOT_TOWN_COUNT = 5;

using data::StaticModelTable;
using data::StaticObjectTable;

struct TownStatics {
    std::shared_ptr<const StaticModelTable> model_table;  // the town keeps further references to it
    StaticObjectTable object_table;
    std::string light_object;
    std::vector<StaticLight> lights;
    std::uint32_t light_table_address = 0;
    std::vector<MapIcon> map_icons;
    std::uint32_t map_icon_table_address = 0;
};

/// The statics of root town `index` (0 to 4), or the first failing step's message: the overlay's identity and
/// header texts, "DATA/GCMNF.PRG loads at {}, manifest says 0x00537600", "Lathrim Root Town index {} is outside
/// 0..5", the table readers' texts, the DrawMap check (town 0), "{container}: {error}", "{container} is missing {n}
/// referenced objects: {names}", the conversion texts.
std::expected<TownStatics, std::string> extract_town_statics(const data::DiscImage& disc, const data::DiscRevision& revision,
                                                             const data::Archive& archive, std::uint8_t index);

}  // namespace ostwend::gen
