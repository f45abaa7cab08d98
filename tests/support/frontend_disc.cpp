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
    b.name("xasc00").object("CLT_xasc00").object("PAL_xasc00").object("TEX_xasc00");
    std::vector<std::uint32_t> font_colours(16);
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

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> frontend_archive_members() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members;
    members.emplace_back("xasc00", frontend_selector_member());
    // The window sheet is the renderer's fixture texture, whose English lettering the test release carries.
    members.emplace_back("xwindow", textured_square_scene({}));
    for (auto& [name, bytes] : window_skin_members())
        if (name == "xskeybo0") members.emplace_back(name, std::move(bytes));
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
