/*
 * Loads the window textures from the archive and answers which skin and layer a sheet kind draws
 * with. load_window_skins fills six slots from a fixed table and gives up at the first texture
 * that fails. The remaining sheets and the portraits stay empty there, and sheet_target returns
 * nothing for them until they are filled. The colour table at the top is separate and is reached
 * through ui_colour.
 */
#include "fieldui/cells/window_skins.hpp"

#include <fmt/format.h>

#include "data/archive/archive.hpp"
#include "data/core/invariant.hpp"
#include "data/scene/texture.hpp"

namespace ostwend::fieldui {
namespace {

// A view of the same characters, not a copy, so the string must outlive its use.
data::Bytes skin_name_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

constexpr std::array<std::array<std::uint8_t, 3>, 24> UI_COLOUR_TABLE{{
    {0x48, 0x48, 0x48}, {0x14, 0x18, 0x80}, {0x80, 0x18, 0x14}, {0x80, 0x08, 0x80}, {0x10, 0x80, 0x10},
    {0x00, 0x80, 0x80}, {0x80, 0x80, 0x00}, {0x80, 0x80, 0x80}, {0x20, 0x20, 0x20}, {0x08, 0x08, 0x60},
    {0x60, 0x08, 0x08}, {0x60, 0x00, 0x60}, {0x08, 0x60, 0x08}, {0x00, 0x60, 0x60}, {0x60, 0x60, 0x00},
    {0x00, 0x00, 0x00}, {0x60, 0x60, 0x60}, {0x30, 0x50, 0x80}, {0x80, 0x38, 0x38}, {0x80, 0x40, 0x80},
    {0x48, 0x80, 0x48}, {0x48, 0x80, 0x80}, {0x80, 0x80, 0x48}, {0x80, 0x50, 0x10},
}};

}  // namespace

SkinRecord skin_from_named_texture(const data::NamedTexture& t) {
    return SkinRecord{.texture = draw::DiscTexture{.member = t.member, .texture = static_cast<std::int32_t>(t.texture),
                                                   .palette = static_cast<std::int32_t>(t.palette)},
                      .height = t.height};
}

std::optional<SkinRecord> load_skin(const data::Archive& archive, std::string_view member, std::string_view object) {
    const auto texture = data::load_named_texture(archive, skin_name_bytes(member), skin_name_bytes(object), std::nullopt);
    if (!texture) return std::nullopt;
    return skin_from_named_texture(*texture);
}

// Stops at the first failure, leaving earlier slots filled and later ones untouched. The result
// points into the caller's slots, so it is valid only as long as they are.
const SkinSlot* load_skin_slots(const data::Archive& archive, std::span<const SkinSlot> slots, SkinSheets& sheets) {
    for (const SkinSlot& s : slots) {
        auto skin = load_skin(archive, s.member, s.object);
        if (!skin) return &s;
        // The slot is a pointer to a member of SkinSheets, which lets one table name the
        // destination for any derived skin set too.
        sheets.*(s.slot) = std::move(*skin);
    }
    return nullptr;
}

std::expected<WindowSkins, std::string> load_window_skins(const data::Archive& archive,
                                                          desktop::FontBundle area_server_font,
                                                          desktop::FontBundle small_font) {
    // Static, so the failed entry returned by load_skin_slots can still be read for the error
    // message. The order decides which missing texture is reported.
    static constexpr std::array<SkinSlot, 6> SLOTS{{
        {"xwindow", "TEX_xwindo00", &SkinSheets::window_sheet},
        {"xwindow", "TEX_xicon00", &SkinSheets::icon_sheet},
        {"xwin_bg", "TEX_xwin_bg0", &SkinSheets::background_sheet},
        {"xasc00", "TEX_xasc00", &SkinSheets::ascii_sheet},
        {"xskeybo0", "TEX_xskeybo0", &SkinSheets::keyboard_sheet},
        {"xwindow", "TEX_xwindo01", &SkinSheets::window_sheet_2},
    }};
    WindowSkins skins;
    if (const SkinSlot* failed = load_skin_slots(archive, SLOTS, skins))
        return std::unexpected(fmt::format("Lathrim UI resource {}::{} is missing or invalid", failed->member, failed->object));
    // The fonts are moved in only once every texture has loaded; on failure the partly filled
    // skins are dropped.
    skins.area_server_font = std::move(area_server_font);
    skins.small_font = std::move(small_font);
    skins.name_substitution = desktop::default_name_substitution();
    return skins;
}

std::optional<SheetTarget> sheet_target(const SkinSheets& s, std::uint8_t kind, std::uint8_t index) {
    // Takes the slot by reference because the result points at the record inside the caller's
    // sheets. That pointer must not be kept after the slot is reset or the sheets are destroyed.
    const auto at = [](const std::optional<SkinRecord>& slot, std::int16_t layer) -> std::optional<SheetTarget> {
        if (!slot) return std::nullopt;
        return SheetTarget{&*slot, layer};
    };
    switch (kind) {
        // Several kinds share one sheet and differ in layer or in how they are rendered: 0 and 27
        // both use the window sheet, on layers 242 and 243.
        case 0: case 1: case 2: case 3: case 4: case 26: return at(s.window_sheet, 242);
        case 27: return at(s.window_sheet, 243);
        case 10: case 11: return at(s.ascii_sheet, 242);
        case 21: return at(s.ascii_sheet, 240);
        case 12:
            // Portraits are the one case that uses the index; one past the end draws nothing, as
            // an empty slot does.
            if (index >= s.portraits.size()) return std::nullopt;
            return SheetTarget{&s.portraits[index], 242};
        case 13: case 14: case 15: case 22: return at(s.icon_sheet, 242);
        case 16: return at(s.background_sheet, 242);
        case 17: case 18: return at(s.sheet_17, 242);
        case 19: return at(s.sheet_19, 242);
        case 20: return at(s.sheet_20, 128);
        case 24: return at(s.window_sheet_2, 242);
        case 25: return at(s.sheet_25, 242);
        default: return std::nullopt;
    }
}

std::array<std::uint8_t, 4> ui_colour(std::uint32_t index) {
    // The table has entries 0 to 23, so a larger index would read past its end.
    if (index > 23) data::invariant_failure("Lathrim UI colour index out of range");
    const auto& c = UI_COLOUR_TABLE[index];
    return {c[0], c[1], c[2], 0x80};
}

}  // namespace ostwend::fieldui
