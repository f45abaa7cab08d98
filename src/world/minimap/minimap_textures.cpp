/*
 * Builds the lasting state of the town and field minimaps from archive data: textures, icons,
 * bindings and empty plans. build_root_town_minimap picks a table row, reorders the icon rows and
 * passes them to build_town_minimap, then adjusts the result for two of the towns.
 * build_field_minimap decodes the terrain texture, has paint_field_heights write the height map
 * over part of it, and sorts the field's objects into icon lists. Either builder returns an error
 * when a texture is not found, so a caller never receives a half-built map.
 */
#include "world/minimap/minimap_textures.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <optional>

#include "data/core/invariant.hpp"
#include "data/core/utf8.hpp"
#include "data/field/field_placement.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/tables/area_directories.hpp"
#include "desktop/scene_view.hpp"
#include "world/minimap/minimap_layers.hpp"

namespace ostwend::world {
namespace {

using data::native_word;

struct RootTownMap {
    std::string_view member;
    std::string_view texture;
    float scale_x;
    float scale_y;
};

// Indexed by the town index, so the order of the rows matters.
constexpr std::array<RootTownMap, 5> ROOT_TOWN_MAPS{{
    {"town01", "TEX_sr1map1", 1.55f, 1.6f},
    {"town02", "TEX_sr2map1", 1.28f, 1.296f},
    {"town03", "TEX_sr3map1", 1.02f, 1.013f},
    {"town04", "TEX_sr4map1", 0.8f, 0.8f},
    {"town05", "TEX_sr5map1", 2.0f, 2.0f},
}};

constexpr std::string_view MINIMAP_ARROW_MEMBER = "xallow0";
constexpr std::string_view MINIMAP_ARROW_TEXTURE = "TEX_xallow0";

data::Bytes minimap_texture_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::optional<data::NamedTexture> minimap_named_texture(const data::Archive& archive, std::string_view member,
                                                        std::string_view texture) {
    return data::load_named_texture(archive, minimap_texture_bytes(member), minimap_texture_bytes(texture), std::nullopt);
}

draw::TextureRef minimap_disc_texture(const data::NamedTexture& t) {
    return draw::DiscTexture{.member = t.member, .texture = static_cast<std::int32_t>(t.texture),
                             .palette = static_cast<std::int32_t>(t.palette)};
}

desktop::Scissor minimap_window_scissor(float x, float y, float w, float h) {
    return desktop::scissor_for_rect(native_word(x), native_word(y), native_word(w), native_word(h),
                                     data::NATIVE_ONE, data::NATIVE_ONE);
}

// Indexed by the kind's number. The error text in build_field_minimap is its one use, and only
// Key, Sub, Base and Tree can reach that.
constexpr std::array<std::string_view, 5> FIELD_OBJECT_KIND_NAMES{"Entrance", "Key", "Sub", "Base", "Tree"};

}  // namespace

// Each plan's layer id equals its place in the array, matching the order in which
// build_town_minimap adds its bindings.
std::array<MinimapPlan, 4> new_town_minimap_plans() {
    return {new_minimap_plan(0, 128, 32), new_minimap_plan(1, 128, 32), new_minimap_plan(2, 6, 6),
            new_minimap_plan(3, 128, 32)};
}

// On the whole map, terrain takes 9 flat requests, the landmark 18, the lake 9 and the frame 1.
// That leaves 475 of the 512, room for 52 actors at nine copies each.
std::array<MinimapPlan, 2> new_field_minimap_plans() { return {new_minimap_plan(0, 512, 64), new_minimap_plan(1, 16, 16)}; }

std::expected<TownMinimap, std::string> build_town_minimap(const data::Archive& archive, std::uint8_t town_kind,
                                                           std::string_view member, std::string_view texture,
                                                           NativeFloat scale_x, NativeFloat scale_y,
                                                           std::vector<TownMinimapIcon> icons) {
    const auto map = minimap_named_texture(archive, member, texture);
    if (!map) return std::unexpected(fmt::format("{}::{}", member, texture));
    const auto arrow = minimap_named_texture(archive, MINIMAP_ARROW_MEMBER, MINIMAP_ARROW_TEXTURE);
    if (!arrow) return std::unexpected(fmt::format("{}::{}", MINIMAP_ARROW_MEMBER, MINIMAP_ARROW_TEXTURE));
    const desktop::Scissor window = minimap_window_scissor(340.0f, 36.0f, 160.0f, 160.0f);
    const desktop::Scissor screen = minimap_window_scissor(0.0f, 0.0f, 512.0f, 384.0f);
    const auto map_height = static_cast<std::int32_t>(map->height);
    TownMinimap town;
    town.plans = new_town_minimap_plans();
    town.icons = std::move(icons);
    town.bindings.push_back({minimap_disc_texture(*map), window, map_height, static_cast<std::int16_t>(town_kind == 0 ? 50 : 40)});
    town.bindings.push_back({minimap_disc_texture(*map), screen, map_height, 240});
    town.bindings.push_back({minimap_disc_texture(*arrow), window, static_cast<std::int32_t>(arrow->height), 50});
    // Kind 0 ends with three bindings, so a lookup by layer id through minimap_entry_at finds none
    // for layer 3.
    if (town_kind != 0) town.bindings.push_back({minimap_disc_texture(*map), screen, map_height, 45});
    if (town_kind == 2) {
        town.offset_x = 16;
        town.offset_y = 46;
    }
    town.arrow_centre = {native_word(town_kind == 2 ? 70.0f : 68.0f), native_word(80.0f)};
    town.town_kind = town_kind;
    town.scale_x = scale_x;
    town.scale_y = scale_y;
    return town;
}

std::expected<TownMinimap, std::string> build_root_town_minimap(const data::Archive& archive, std::uint8_t town_index,
                                                                std::span<const std::array<std::uint32_t, 9>> rows) {
    if (town_index >= ROOT_TOWN_MAPS.size()) return std::unexpected(fmt::format("Lathrim Root Town {}", town_index));
    // The message counts towns from 1: index 0 is reported as RT01.
    if (rows.size() != 5)
        return std::unexpected(fmt::format("Lathrim RT{:02}ICONPOS has {} rows, expected 5", town_index + 1, rows.size()));
    std::vector<TownMinimapIcon> icons;
    for (const auto& row : rows) {
        TownMinimapIcon icon{};
        for (std::size_t k = 0; k < 4; ++k) {
            // Swaps the two groups of four: a row {1, 2, 3, 4, 5, 6, 7, 8, 9} becomes the icon {5,
            // 6, 7, 8, 1, 2, 3, 4, 9}.
            icon[k] = static_cast<std::int32_t>(row[k + 4]);
            icon[k + 4] = static_cast<std::int32_t>(row[k]);
        }
        icon[8] = static_cast<std::int32_t>(row[8]);
        icons.push_back(icon);
    }
    const RootTownMap& map = ROOT_TOWN_MAPS[town_index];
    // The town index doubles as the town kind, so index 0 gets the draw key 50 and index 2 its
    // offset inside the call. Indices 3 and 4 are adjusted below, once the build has succeeded.
    auto town = build_town_minimap(archive, town_index, map.member, map.texture, native_word(map.scale_x),
                                   native_word(map.scale_y), std::move(icons));
    if (!town) return town;
    if (town_index == 3) {
        town->offset_x = 0;
        town->offset_y = 16;
        town->arrow_centre = {native_word(70.0f), native_word(80.0f)};
    } else if (town_index == 4) {
        town->arrow_centre = {native_word(87.0f), native_word(92.0f)};
    }
    return town;
}

// Writes the heights turned and mirrored: row r goes to pixel column 79 - r and column c to pixel
// row 255 - c, so r = 0, c = 0 lands at 256 * 255 + 79 = 65359. The 79 allows for at most 80 rows.
// Pixels outside that block keep the texture's own content.
void paint_field_heights(std::span<std::uint8_t> pixels, std::span<const NativeFloat> heights) {
    constexpr std::size_t side = data::FIELD_HEIGHT_SIDE;
    if (heights.size() < side * side || pixels.size() < FIELD_MINIMAP_PIXELS)
        data::invariant_failure("index out of bounds");
    constexpr NativeFloat step = native_word(127.0f / 2048.0f);
    for (std::size_t r = 0; r < side; ++r) {
        for (std::size_t c = 0; c < side; ++c) {
            const NativeFloat h = heights[r * side + c];
            // Negative heights and those with a zero exponent stay at 128. Positive ones rise from
            // there, 2048 giving 127 + 128 = 255, the top of the byte.
            std::uint8_t value = 128;
            if (data::native_exponent(h) != 0 && data::native_sign(h) == 0)
                value = static_cast<std::uint8_t>(data::native_f32_to_i32(data::native_mul(h, step)) + 128);
            pixels[256 * (255 - c) + (79 - r)] = value;
        }
    }
}

std::expected<FieldMinimap, data::AssetError> build_field_minimap(const data::Archive& archive,
                                                                  const data::LathrimFieldPlacement& field,
                                                                  const data::WbxIndex& container, data::Bytes name,
                                                                  const data::MinimapTables& tables) {
    const std::string name_text(name.begin(), name.end());
    // Checked before the name goes into any error message.
    if (!data::is_valid_utf8(name)) return std::unexpected(data::AssetError::format("Lathrim minimap texture name is not ASCII"));
    auto set = data::decode_texture_set(container);
    if (!set) return std::unexpected(set.error());
    const data::WbxObjectLookup object = name.empty() ? data::WbxObjectLookup{} : data::find_wbx_object(container, name);
    if (!object.found) return std::unexpected(data::AssetError::format(fmt::format("Lathrim field minimap {}", name_text)));
    const auto texture = std::find_if(set->textures.begin(), set->textures.end(),
                                      [&](const data::TextureRecord& t) { return t.object == object.position; });
    if (texture == set->textures.end())
        return std::unexpected(data::AssetError::format(fmt::format("Lathrim field minimap texture {}", name_text)));

    FieldMinimap map;
    if (!texture->levels.empty()) map.pixels = texture->levels[0].indices;
    // Pads or cuts the picture to the fixed size, which also covers a texture without levels;
    // paint_field_heights treats a shorter buffer as a broken invariant.
    map.pixels.resize(FIELD_MINIMAP_PIXELS, 0);
    paint_field_heights(map.pixels, field.terrain.map);
    // A missing palette is not an error; the map's palette is then simply not filled in.
    if (const auto palette = set->palettes.find(texture->palette); palette != set->palettes.end())
        map.palette = palette->second.entries;
    map.field_type = field.terrain.params.field_type;

    // Holds the record's own x and y beside the icon, because the sort needs them and the icon has
    // only world positions and cells.
    struct Sorted {
        std::uint32_t x;
        std::uint32_t y;
        FieldMinimapIcon icon;
    };
    std::vector<Sorted> bases_and_trees;
    for (const data::FieldPlacementRecord& record : field.records) {
        const auto* object = std::get_if<data::FieldObjectRecord>(&record);
        if (object == nullptr) continue;
        const NativeFloat cell = native_word(600.0f);
        FieldMinimapIcon icon{.kind = static_cast<std::uint32_t>(object->kind),
                              .index = object->index,
                              .cell_x = data::native_f32_to_i32(data::native_div(object->world[0], cell)),
                              .cell_y = data::native_f32_to_i32(data::native_div(object->world[1], cell)),
                              .ground_x = object->world[0],
                              .ground_y = object->world[1]};
        switch (object->kind) {
            case data::FieldObjectKind::Key:
            case data::FieldObjectKind::Sub:
            case data::FieldObjectKind::Base:
            case data::FieldObjectKind::Tree: {
                // The icon tables begin at Key, one after Entrance, so the kind's number is
                // lowered by one.
                const std::size_t list = static_cast<std::size_t>(object->kind) - 1;
                // A field type outside the tables gives a null pointer instead of an index past
                // the end, and joins the bad row index in one error that ends the build.
                const std::vector<data::MinimapEntry>* entries =
                    map.field_type < data::FIELD_TYPE_COUNT ? &tables.object_entries[list][map.field_type] : nullptr;
                if (entries == nullptr || object->index >= entries->size())
                    return std::unexpected(data::AssetError::format(
                        fmt::format("Lathrim minimap icon for type {}, {} row {}", map.field_type,
                                    FIELD_OBJECT_KIND_NAMES[static_cast<std::size_t>(object->kind)], object->index)));
                const data::MinimapEntry& e = (*entries)[object->index];
                icon.has_sprite = 1;
                icon.sprite = {e[0], e[1], e[2], e[3]};
                icon.sprite_extra = {e[4], e[5]};
                if (object->kind == data::FieldObjectKind::Base || object->kind == data::FieldObjectKind::Tree)
                    bases_and_trees.push_back({object->x, object->y, icon});
                else
                    map.icons.push_back(icon);
                break;
            }
            case data::FieldObjectKind::Entrance:
                // With several entrances the last one sets the landmark.
                map.landmark_cell = {icon.cell_x, icon.cell_y};
                map.icons.push_back(icon);
                break;
            case data::FieldObjectKind::Lake:
                // Taken before the push, so it is the index the lake is about to get. It stays
                // valid because later icons are only appended and the list is not sorted.
                // plan_field_minimap checks it against the list before use.
                map.lake_index = map.icons.size();
                map.icons.push_back(icon);
                break;
            default:
                break;
        }
    }
    // Orders by x, then y: (1, 5), (2, 0), (2, 3). Being stable, it keeps records at the same
    // place in their original order.
    std::stable_sort(bases_and_trees.begin(), bases_and_trees.end(),
                     [](const Sorted& a, const Sorted& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    for (Sorted& s : bases_and_trees) map.bases_and_trees.push_back(s.icon);

    const auto arrow = minimap_named_texture(archive, MINIMAP_ARROW_MEMBER, MINIMAP_ARROW_TEXTURE);
    if (!arrow)
        return std::unexpected(data::AssetError::format(fmt::format("{}::{}", MINIMAP_ARROW_MEMBER, MINIMAP_ARROW_TEXTURE)));
    const desktop::Scissor window = minimap_window_scissor(340.0f, 28.0f, 160.0f, 160.0f);
    // The texture is left blank here, because the terrain picture gets its id only when it is
    // registered for drawing; minimap_entry_at then fills it in. This entry must stay first, as
    // layer 0 is the one replaced.
    map.bindings.push_back({draw::GeneratedTexture{}, window, 256, 50});
    map.bindings.push_back({minimap_disc_texture(*arrow), window, static_cast<std::int32_t>(arrow->height), 50});
    map.plans = new_field_minimap_plans();
    const data::MinimapEntry& landmark = tables.map_parameters;
    // The first four values are origin and size in texels, the order plan_field_minimap reads them
    // in; the next two are the hotspot it subtracts on the local map.
    map.landmark_sprite = {landmark[0], landmark[1], landmark[2], landmark[3]};
    map.landmark_hotspot = {landmark[4], landmark[5]};
    return map;
}

}  // namespace ostwend::world
