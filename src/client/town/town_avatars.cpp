/*
 * Works out the resource names an avatar is built from, and finds the resource of an equipped
 * weapon. An appearance gives the model name, the model name gives the clip names, and class and
 * model together pick a starter weapon from a fixed table. For a player with holdings, the weapon
 * entry is found first and then looked up in a catalogue. The program's own catalogue is a single
 * shared object, and each lookup reports failure as text.
 */
#include "client/town/town_avatars.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/disc/release_data.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::client {

namespace {

// The state is used directly as an index into the clip array, so it must stay below
// TOWN_MOTION_STATES; 25 is the last valid one.
struct StateSuffix {
    std::size_t state;
    std::string_view suffix;
};

// The states with a clip of their own, in the order they replace the standing clip.
constexpr std::array<StateSuffix, 9> STATE_SUFFIXES{{{5, "run0"},
                                                      {6, "wal0"},
                                                      {7, "dmg0"},
                                                      {8, "dmg1"},
                                                      {9, "dwn0"},
                                                      {10, "dwn0"},
                                                      {15, "atc0"},
                                                      {16, "atc1"},
                                                      {25, "atc0"}}};

// Rows are character classes and columns are appearance models. Rows with fewer than ten names end
// in empty views: the first has 8 names and the fourth 5, so the model must be checked against its
// class's count before indexing.
constexpr std::array<std::array<std::string_view, 10>, 6> STARTER_WEAPONS{{
    {"cwdhsw02", "cwdhsw00", "cwdhkn01_1", "cwdhkn00_2", "cwdhsw00_3", "cwdhsw00_4", "cwdhkn00_5", "cwdhkn02_6"},
    {"cw1hsw00", "cw1hsw02", "cw1hsw00_1", "cw1hsw03_2", "cw1hsw03_3", "cw1hsw03", "cw1hsw04", "cw1hsw01_6",
     "cw1hsw02_5", "cw1hsw03_4"},
    {"cw2hsw00", "cw2hkt00", "cw2hsw00_1", "cw2hsw01", "cw2hsw02_3", "cw2hsw04_4"},
    {"cw2hax00", "cw2hax01", "cw2hax00_1", "cw2hax02_2", "cw2hax04"},
    {"cw2hpw00", "cw2hpw01", "cw2hpw02", "cw2hpw03_2", "cw2hpw04_3", "cw2hpw00_4"},
    {"cw1hst00_2", "cw1hst02_1", "cw1hst00_1", "cw1hst00_2", "cw1hst02_3", "cw1hst02_4"},
}};

}  // namespace

std::expected<std::array<std::string, TOWN_MOTION_STATES>, std::string> body_clip_names(std::string_view model) {
    // Without an underscore, find returns npos and the whole name becomes the stem. A model
    // "xyzb_1" has the stem "xyzb" and the base "xyz", so its standing clip is "ANM_xyznut2".
    const std::string_view stem = model.substr(0, model.find('_'));
    // The empty test must come first, because back() on an empty view is undefined.
    if (stem.empty() || stem.back() != 'b') return std::unexpected(fmt::format("invalid Lathrim body resource {}", model));
    const std::string_view base = stem.substr(0, stem.size() - 1);
    std::array<std::string, TOWN_MOTION_STATES> clips;
    // Every state starts with the standing clip, so states absent from STATE_SUFFIXES, such as 0
    // to 4, keep it.
    clips.fill(fmt::format("ANM_{}nut2", base));
    for (const auto& [state, suffix] : STATE_SUFFIXES) clips[state] = fmt::format("ANM_{}{}", base, suffix);
    return clips;
}

std::expected<AvatarAssetNames, std::string> avatar_asset_names(const protocol::Appearance& appearance) {
    auto model = protocol::appearance_model_name(appearance);
    if (!model) return std::unexpected(std::string("invalid authenticated Lathrim character appearance"));
    auto clips = body_clip_names(*model);
    if (!clips) return std::unexpected(std::move(clips.error()));
    const std::uint8_t c = appearance.character_class;
    // The class is tested first, so a class of 6 or more never reaches the per-class count lookup.
    if (c >= STARTER_WEAPONS.size() || appearance.model >= protocol::APPEARANCE_MODEL_COUNTS[c]) {
        return std::unexpected(std::string("missing authenticated Lathrim starter-weapon mapping"));
    }
    return AvatarAssetNames{.model = std::move(*model),
                            .clips = std::move(*clips),
                            .weapon = std::string(STARTER_WEAPONS[c][appearance.model]),
                            .character_class = c};
}

std::expected<protocol::ItemRef, std::string> loadout_weapon(const protocol::Holdings& holdings) {
    // Stops at the first match, so a second entry at the same position is ignored; an empty
    // equipment list ends in the error below.
    const auto weapon = std::find_if(holdings.equipment.begin(), holdings.equipment.end(),
                                     [](const protocol::EquipmentEntry& e) { return e.position == 4; });
    if (weapon == holdings.equipment.end()) return std::unexpected(std::string("authenticated Lathrim loadout has no weapon"));
    return weapon->item;
}

std::expected<std::string, std::string> equipped_weapon_resource(const data::Catalog& catalog, std::uint16_t entry,
                                                                 std::uint8_t category) {
    const data::Equipment* row = data::catalog_equipment(catalog, category, entry);
    if (row == nullptr) return std::unexpected(std::string("equipped weapon is missing from the Lathrim catalog"));
    // A row without a resource gets its own message, which separates an item that cannot be drawn
    // from one that is not listed.
    if (row->resource.empty()) return std::unexpected(std::string("equipped Lathrim weapon has no render resource"));
    return row->resource;
}

std::expected<std::string, std::string> equipped_weapon_resource(std::uint16_t entry, std::uint8_t category) {
    const auto catalog = program_catalog();
    if (!catalog) return std::unexpected(catalog.error());
    return equipped_weapon_resource(**catalog, entry, category);
}

std::expected<const data::Catalog*, std::string> program_catalog() {
    // Constructed once, on the first call, and kept until the program ends. The returned pointer
    // refers into it, so callers borrow the catalogue and must not free it.
    static const data::BundledCatalog bundled(data::embedded_release());
    const auto& catalog = bundled.get();
    if (!catalog) return std::unexpected(data::catalog_fatal_message(catalog.error()));
    return catalog->get();
}

}  // namespace ostwend::client
