/*
 * Collects the static placement data of one root town and proves that the scene container holds
 * the objects it refers to. The overlay is read from the disc, identified and parsed, then the
 * tables are read at the fixed addresses listed for the town. The names in the raw records are
 * checked against the container's index before conversion, because conversion moves those strings
 * away. Each step returns its message on failure, so the order of steps decides which error a
 * caller sees.
 */
#include "gen/placement/town_statics.hpp"

#include "data/archive/archive.hpp"
#include "data/disc/disc_revision.hpp"
#include "data/scene/wbx_index.hpp"
#include "gen/disc_files.hpp"
#include "gen/main_program.hpp"
#include "gen/placement/drawmap_constants.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace ostwend::gen {
namespace {

// An address in PS2 memory and a record count. The readers look for no end marker, so the count
// must be right: one too high would decode the bytes after the table as a record.
struct TableSource {
    std::uint32_t address = 0;
    std::uint32_t count = 0;
};

// The container is fetched from the archive; the table names and the light object name are only
// copied into the result.
struct RootTownSource {
    const char* container;
    const char* model_table;
    const char* object_table;
    const char* light_object;
    TableSource models, objects, lights, map_icons;
};

// The first town's container is town01 while its table names end in 00; towns 2 and 4 have no objects.
constexpr RootTownSource ROOT_TOWN_SOURCES[ROOT_TOWN_COUNT] = {
    {"town01", "RT_MODELTABLE00", "RT_OBJTABLE00", "town00Light",
     {0x0063A3C0, 32}, {0x0063A640, 11}, {0x0063A770, 6}, {0x0063A7E0, 5}},
    {"town02", "RT_MODELTABLE02", "RT_OBJTABLE02", "town02Light",
     {0x0063A8A0, 20}, {0x0063AA30, 9}, {0x0063AB10, 6}, {0x0063AB80, 5}},
    {"town03", "RT_MODELTABLE03", "RT_OBJTABLE03", "town03Light",
     {0x0063AC40, 34}, {0x0063AEF0, 0}, {0x0063AEF0, 12}, {0x0063AF90, 5}},
    {"town04", "RT_MODELTABLE04", "RT_OBJTABLE04", "town04Light",
     {0x0063B050, 16}, {0x0063B190, 1}, {0x0063B1B0, 6}, {0x0063B200, 5}},
    {"town05", "RT_MODELTABLE05", "RT_OBJTABLE05", "town05Light",
     {0x0063B2C0, 7}, {0x0063B350, 0}, {0x0063B350, 20}, {0x0063B410, 5}},
};

// Names the entries refer to, each noted once in the order first met when the container lacks it.
class MissingTownNames {
public:
    // Stores views of the object names rather than copies, so the index must stay alive and
    // unchanged while this object is in use.
    explicit MissingTownNames(const data::WbxIndex& index) {
        for (const auto& object : index.objects) present_.insert(object.name);
    }
    void require(const std::string& name) {
        // An empty name counts as missing without being looked up. The linear search below removes
        // duplicates while keeping the order of first use, which a set would lose.
        if (!name.empty() && present_.contains(name)) return;
        if (std::ranges::find(missing_, name) == missing_.end()) missing_.push_back(name);
    }
    // An absent name asks for nothing, unlike an empty one, which is recorded as missing.
    void require(const std::optional<std::string>& name) {
        if (name) require(*name);
    }
    const std::vector<std::string>& missing() const { return missing_; }

private:
    std::unordered_set<std::string_view> present_;  // views into the index, which outlives this
    std::vector<std::string> missing_;
};

}  // namespace

std::expected<TownStatics, std::string> extract_town_statics(const data::DiscImage& disc, const data::DiscRevision& revision,
                                                             const data::Archive& archive, std::uint8_t index) {
    auto bytes = read_identified_file(disc, revision, OFFLINE_OVERLAY_PATH, revision.offline_overlay);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto image = parse_overlay_image(std::move(*bytes), OFFLINE_OVERLAY_PATH);
    if (!image) return std::unexpected(std::move(image.error()));
    // The table addresses above are absolute and hold only at this base; at another one the reads
    // would land on unrelated bytes.
    if (image->load_address != OFFLINE_OVERLAY_BASE)
        return std::unexpected(fmt::format("{} loads at {:#010x}, manifest says {:#010x}", OFFLINE_OVERLAY_PATH,
                                           image->load_address, OFFLINE_OVERLAY_BASE));
    // Must come before the index is used on the array. A bad overlay is reported ahead of a bad
    // index.
    if (index >= ROOT_TOWN_COUNT)
        return std::unexpected(fmt::format("Lathrim Root Town index {} is outside 0..5", unsigned{index}));
    const RootTownSource& source = ROOT_TOWN_SOURCES[index];

    auto models = read_static_models(*image, source.models.address, source.models.count);
    if (!models) return std::unexpected(std::move(models.error()));
    auto objects = read_static_objects(*image, source.objects.address, source.objects.count);
    if (!objects) return std::unexpected(std::move(objects.error()));
    auto lights = read_static_lights(*image, source.lights.address, source.lights.count);
    if (!lights) return std::unexpected(std::move(lights.error()));
    // Applies to the first town alone; the other four go straight on to their icons.
    if (index == 0) {
        auto drawmap = extract_drawmap_constants(*image);
        if (!drawmap) return std::unexpected(std::move(drawmap.error()));
    }
    auto icons = read_map_icons(*image, source.map_icons.address, source.map_icons.count);
    if (!icons) return std::unexpected(std::move(icons.error()));

    auto member = data::fetch_archive_member(archive, source.container);
    if (!member) return std::unexpected(fmt::format("{}: {}", source.container, asset_error_text(std::move(member.error()))));
    auto container = data::parse_wbx_index(std::move(*member));
    if (!container)
        return std::unexpected(fmt::format("{}: {}", source.container, asset_error_text(std::move(container.error()))));

    // Gathers the missing names of all three tables before failing, so one message lists them all.
    MissingTownNames names{*container};
    for (const RawStaticModel& model : *models) {
        names.require(model.name);
        names.require(model.native_object);
    }
    for (const RawStaticObject& object : *objects) {
        // The model name decides when there is one, and the object name stands in for it
        // otherwise. An entry with neither adds nothing to the check.
        names.require(object.model_name ? object.model_name : object.object_name);
        names.require(object.native_object);
    }
    for (const StaticLight& light : *lights) names.require(light.name);
    if (!names.missing().empty())
        return std::unexpected(fmt::format("{} is missing {} referenced objects: {}", source.container,
                                           names.missing().size(), fmt::join(names.missing(), ", ")));

    // Filled through a non-const pointer here and handed out as pointer to const, so all entries
    // must be in place before the return.
    auto model_table = std::make_shared<StaticModelTable>();
    model_table->name = source.model_table;
    model_table->containers = {source.container};
    model_table->address = source.models.address;
    for (RawStaticModel& raw : *models) {
        // Moves the strings out of the raw record; models must not be read for names after this
        // loop.
        auto model = convert_static_model(std::move(raw));
        if (!model) return std::unexpected(std::move(model.error()));
        model_table->entries.push_back(std::move(*model));
    }
    StaticObjectTable object_table;
    object_table.name = source.object_table;
    object_table.containers = {source.container};
    object_table.address = source.objects.address;
    // With a source count of 0, as for town03 and town05, the entries stay empty while the table
    // address is still recorded.
    for (RawStaticObject& raw : *objects) {
        auto object = convert_static_object(std::move(raw));
        if (!object) return std::unexpected(std::move(object.error()));
        object_table.entries.push_back(std::move(*object));
    }
    return TownStatics{.model_table = std::move(model_table),
                       .object_table = std::move(object_table),
                       .light_object = source.light_object,
                       .lights = std::move(*lights),
                       .light_table_address = source.lights.address,
                       .map_icons = std::move(*icons),
                       .map_icon_table_address = source.map_icons.address};
}

}  // namespace ostwend::gen
