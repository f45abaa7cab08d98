/*
 * Builds in memory the archive members a front end loads, as pairs of name and container bytes.
 * Two containers are assembled here: each names its objects first, then adds palette and texture
 * records that refer to those objects by their position in that list. The other members come from
 * the shared screen, skin and portrait builders, and the last function joins them all into one
 * ordered list.
 */
#include "support/frontend_disc.hpp"

#include "data/scene/texture.hpp"
#include "data/scene/wbx_types.hpp"
#include "support/screen_scenes.hpp"
#include "support/wbx_builder.hpp"
#include "support/window_skins.hpp"

namespace ostwend::support {

std::vector<std::uint8_t> frontend_selector_member() {
    WbxBuilder b;
    const std::uint32_t v = b.current_version();
    // The order fixes the numbers used below: CLT_xasc00 is 0, PAL_xasc00 is 1 and TEX_xasc00 is
    // 2. Inserting a name earlier would shift them all.
    b.name("xasc00").object("CLT_xasc00").object("PAL_xasc00").object("TEX_xasc00");
    std::vector<std::uint32_t> font_colours(16);
    // A grey ramp in steps of 8, from 0 to 120, with alpha 0x80 throughout.
    for (std::uint32_t n = 0; n < 16; ++n) font_colours[n] = 0x80000000u | (0x10101u * (n * 8));
    b.record(data::WBX_KIND_PALETTE, palette_payload(v, 0, font_colours));
    std::vector<std::uint32_t> sheet_colours(16);
    for (std::uint32_t e = 0; e < 16; ++e)
        sheet_colours[e] = e * 16 | (255 - e * 16) << 8 | (e * 8) << 16 | 0x80u << 24;
    b.record(data::WBX_KIND_PALETTE, palette_payload(v, 1, sheet_colours));
    // A 4-bit 256 x 256 sheet under palette 1, two texels a byte, the low one first.
    TextureLayout layout{.object = 2, .palette = 1, .format = data::PIXEL_FORMAT_PSMT4, .width_log2 = 8, .height_log2 = 8};
    std::vector<std::uint8_t> level(256u * 256u / 2);
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; x += 2)
            level[(y * 256 + x) / 2] = static_cast<std::uint8_t>((window_skin_texel(x, y) & 0x0F) |
                                                                 (window_skin_texel(x + 1, y) & 0x0F) << 4);
    layout.levels.push_back(std::move(level));
    b.record(data::WBX_KIND_TEXTURE, texture_payload(v, layout));
    return b.build();
}

std::vector<std::uint8_t> frontend_window_member() {
    constexpr std::uint32_t v = 0x100;
    WbxBuilder b;
    b.version(v).name("xwindow");
    // Objects count from 0 here too, so the textures are 0, 2 and 4 and the palettes 1 and 3.
    b.object("TEX_xwindo00").object("PAL_square").object("TEX_xicon00").object("PAL_sheet").object("TEX_xwindo01");
    // The checkerboard uses entries 0 and 1 alone; the other 254 stay zero.
    std::vector<std::uint32_t> square(256, 0);
    square[0] = 0x20u | 0x40u << 8 | 0x60u << 16 | 0x80u << 24;
    square[1] = 0xC0u | 0xA0u << 8 | 0x80u << 16 | 0x80u << 24;
    b.record(data::WBX_KIND_PALETTE, palette_payload(v, 1, square));
    TextureLayout checker{.object = 0, .palette = 1, .width_log2 = 2, .height_log2 = 2};
    std::vector<std::uint8_t> cells(16);
    // Column plus row, modulo 2: texel 5 is column 1, row 1 and takes colour 0, while texel 4
    // takes colour 1.
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>((i % 4 + i / 4) % 2);
    checker.levels.push_back(std::move(cells));
    b.record(data::WBX_KIND_TEXTURE, texture_payload(v, checker));
    std::vector<std::uint32_t> sheet(256);
    // Each entry has its own colour, so a wrong index shows: entry 255 is R 255, G 0, B 127.
    for (std::uint32_t e = 0; e < 256; ++e) sheet[e] = e | (255 - e) << 8 | (e / 2) << 16 | 0x80u << 24;
    b.record(data::WBX_KIND_PALETTE, palette_payload(v, 3, sheet));
    // Both sheets hold the same texels under palette 3 and differ only in the object they belong
    // to.
    for (const std::uint32_t object : {2u, 4u}) {
        TextureLayout layout{.object = object, .palette = 3, .width_log2 = 8, .height_log2 = 9};
        std::vector<std::uint8_t> texels(256u * 512u);
        for (std::uint32_t y = 0; y < 512; ++y)
            for (std::uint32_t x = 0; x < 256; ++x) texels[y * 256 + x] = window_skin_texel(x, y);
        layout.levels.push_back(std::move(texels));
        b.record(data::WBX_KIND_TEXTURE, texture_payload(v, layout));
    }
    return b.build();
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> frontend_archive_members() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members;
    members.emplace_back("xasc00", frontend_selector_member());
    members.emplace_back("xwindow", frontend_window_member());
    // The members are a temporary that lives for the whole loop, so their bytes can be moved out
    // instead of copied.
    for (auto& [name, bytes] : window_skin_members())
        if (name == "xskeybo0" || name == "xwin_bg") members.emplace_back(name, std::move(bytes));
    members.emplace_back("titleo", title_screen_member());
    members.emplace_back("xddesk01", desktop_screen_member());
    members.emplace_back("xddwal00", wall_screen_member());
    members.emplace_back("xdttopen0", top_page_member());
    // The portrait and Card portrait of the look the creation screens start from (class 0, body code 4, colour 0).
    for (auto& [name, bytes] : creation_portrait_members({{"xft1e_rd", "TEX_xft1e_rd"}, {"xpt1e_rd", "TEX_xpt1e_rd"}}))
        members.emplace_back(name, std::move(bytes));
    return members;
}

}  // namespace ostwend::support
