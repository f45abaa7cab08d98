#pragma once

// The window-skin textures the field UI cuts its cells from, the sheet kinds that choose a skin and a layer, and
// the UI colour table.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/font_text.hpp"
#include "desktop/kanji.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::data {
class Archive;
struct NamedTexture;
}  // namespace ostwend::data

namespace ostwend::fieldui {

/// One skin texture; its height is a power of two.
struct SkinRecord {
    draw::TextureRef texture;
    std::uint32_t height = 0;
    friend bool operator==(const SkinRecord&, const SkinRecord&) = default;
};

/// A disc texture as a skin record.
SkinRecord skin_from_named_texture(const data::NamedTexture& texture);

/// The texture of (member, object) from the archive, or none.
std::optional<SkinRecord> load_skin(const data::Archive& archive, std::string_view member, std::string_view object);

/// The sheet slots a sheet kind resolves to; an empty slot draws nothing.
struct SkinSheets {
    std::vector<SkinRecord> portraits;  // sheet kind 12, by the batch's sheet index
    std::optional<SkinRecord> window_sheet;
    std::optional<SkinRecord> icon_sheet;
    std::optional<SkinRecord> background_sheet;
    std::optional<SkinRecord> sheet_17;
    std::optional<SkinRecord> ascii_sheet;
    std::optional<SkinRecord> sheet_19;
    std::optional<SkinRecord> sheet_20;
    std::optional<SkinRecord> window_sheet_2;
    std::optional<SkinRecord> sheet_25;
    std::optional<SkinRecord> keyboard_sheet;  // no sheet kind reaches it
};

using PlayerId = std::array<std::uint8_t, 16>;

struct WindowSkins : SkinSheets {
    desktop::FontBundle area_server_font;
    desktop::FontBundle small_font;
    desktop::NameSubstitution name_substitution;
    std::optional<SkinRecord> further_skin_1;
    std::optional<SkinRecord> further_skin_2;
    std::map<PlayerId, SkinRecord> member_portraits;
    std::map<PlayerId, SkinRecord> card_portraits;
    std::uint8_t flag = 0;
};

/// A sheet slot and the texture (member, object) that fills it.
struct SkinSlot {
    std::string_view member;
    std::string_view object;
    std::optional<SkinRecord> SkinSheets::*slot = nullptr;
};

/// Fills the slots in order; the first slot whose texture does not load, or none.
const SkinSlot* load_skin_slots(const data::Archive& archive, std::span<const SkinSlot> slots, SkinSheets& sheets);

/// The six skin textures in their order; "Lathrim UI resource {member}::{object} is missing or invalid" for the
/// first that does not load.
std::expected<WindowSkins, std::string> load_window_skins(const data::Archive& archive,
                                                          desktop::FontBundle area_server_font,
                                                          desktop::FontBundle small_font);

/// Where a sheet kind draws: its skin and layer key, or none for the kinds that draw nothing or an empty slot.
struct SheetTarget {
    const SkinRecord* skin = nullptr;
    std::int16_t layer = 0;
};
std::optional<SheetTarget> sheet_target(const SkinSheets& sheets, std::uint8_t sheet_kind, std::uint8_t sheet_index);

/// The 24-entry UI colour table (alpha 0x80 throughout); an index above 23 is our own fault.
std::array<std::uint8_t, 4> ui_colour(std::uint32_t index);

}  // namespace ostwend::fieldui
