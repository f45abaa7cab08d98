/*
 * Turns a style, alternate flag, origin tier and variant into one appearance. The inputs first
 * choose a table base and record number, whose address finds the fog row; the decoration names and
 * resource name are then picked from the same inputs, and the row's nine words are converted last.
 * The range checks at the top come first because later array indexes rely on them.
 */
#include "data/dungeon/presentation.hpp"

#include "data/dungeon/lathrim_dungeon.hpp"

namespace ostwend::data {

namespace {

// Fog bases by origin tier 2..4, plain then alternate.
constexpr std::array<std::array<std::uint32_t, 2>, 3> DUNGEON_PRESENTATION_FOG_BASES = {{
    {0x6B0070, 0x6B0130},
    {0x6B01C0, 0x6B02E0},
    {0x6B0250, 0x6B0370},
}};
constexpr std::uint32_t DUNGEON_PRESENTATION_VARIANT_BASE = 0x6B0790;
constexpr std::uint32_t DUNGEON_PRESENTATION_RECORD_BYTES = 36;
constexpr NativeFloat DUNGEON_PRESENTATION_COLOUR_SCALE{0x437F0000};  // 255

}  // namespace

std::expected<DungeonAppearance, AssetError> select_dungeon_appearance(const DungeonPresentationTables& tables,
                                                                       std::uint8_t style, std::uint8_t alternate,
                                                                       std::uint8_t origin_tier,
                                                                       std::uint32_t variant) {
    // Tiers 2 to 4 become rows 0 to 2 of the fog bases, so the subtraction below cannot wrap.
    if (origin_tier < 2 || origin_tier > 4) return std::unexpected(AssetError::format("invalid Lathrim dungeon appearance"));
    std::uint32_t base = 0;
    std::uint32_t record = 0;
    if (style <= 3 && alternate <= 1) {
        base = DUNGEON_PRESENTATION_FOG_BASES[origin_tier - 2][alternate];
        record = style;
    } else if (style == 8 && alternate == 0 && variant <= 3) {
        // Here the variant, not the tier, picks the record: variant 2 reads 0x6B0790 + 72 =
        // 0x6B07D8.
        base = DUNGEON_PRESENTATION_VARIANT_BASE;
        record = variant;
    } else if (style == 10 && alternate == 0 && origin_tier == 2) {
        // Record 4 follows the four style records of the plain tier 2 base, at 0x6B0070 + 144 =
        // 0x6B0100.
        base = DUNGEON_PRESENTATION_FOG_BASES[0][0];
        record = 4;
    } else {
        return std::unexpected(AssetError::format("unrecovered Lathrim dungeon presentation route"));
    }
    const auto row = tables.records.find(base + DUNGEON_PRESENTATION_RECORD_BYTES * record);
    if (row == tables.records.end()) return std::unexpected(AssetError::format("missing Lathrim fog row"));

    DungeonAppearance out;
    const std::vector<std::string>* list = nullptr;
    std::size_t suffix = 0;
    // Variants 1 to 3 take suffixes 0 to 2, and tiers 3 and 4 take suffixes 0 and 1. Otherwise
    // list stays null and the decoration fields stay empty.
    if (style == 8 && variant > 0) {
        list = &tables.name_lists[4];
        suffix = variant - 1;
    } else if (style <= 3 && origin_tier >= 3) {
        list = &tables.name_lists[style];
        suffix = origin_tier - 3u;
    }
    // A suffix beyond the texts leaves the decoration out without failing the call.
    if (list != nullptr && suffix < tables.texts.size()) {
        out.decoration_names.reserve(list->size());
        for (const std::string& name : *list) out.decoration_names.push_back(name + tables.texts[suffix]);
        out.decoration_suffix = tables.texts[suffix];
    }

    const char* resource = dungeon_style_name(style, alternate != 0);
    if (resource == nullptr) return std::unexpected(AssetError::format("invalid Lathrim dungeon resource selection"));
    out.resource_name = resource;
    // The route test above has already limited variant to 3 for style 8.
    if (style == 8) out.variant = tables.entries[variant];

    const std::array<std::uint32_t, 9>& words = row->second;
    const auto to_int = [&](std::size_t i) { return static_cast<std::uint32_t>(native_f32_to_i32(NativeFloat{words[i]})); };
    // The third channel is not masked, so its bits above the low byte reach bits 24 to 31. Values
    // 16, 32 and 48 pack to 0x302010.
    out.fog_colour = (to_int(0) & 0xFFu) | ((to_int(1) & 0xFFu) << 8) | (to_int(2) << 16);
    for (std::size_t i = 0; i < 3; ++i)
        out.light[i] = native_div(NativeFloat{words[6 + i]}, DUNGEON_PRESENTATION_COLOUR_SCALE);
    out.ranges = {NativeFloat{words[3]}, NativeFloat{words[4]}};
    out.word = words[5];
    out.fog_base = base;
    out.record_index = static_cast<std::uint8_t>(record);
    return out;
}

}  // namespace ostwend::data
