/*
 * Assembles the window-skin members from a fixed layout of member and texture names, drawing each
 * sheet with window_skin_texel.
 */
#include "support/window_skins.hpp"

#include "support/minimap_sheets.hpp"

namespace ostwend::support {

std::vector<NamedMember> window_skin_members(std::string_view omit, bool grey) {
    const auto sheet = [grey](std::string name) {
        MinimapSheet s{.texture_name = std::move(name), .width_log2 = 8, .height_log2 = 9, .grey_palette = grey};
        s.pixels.resize(256u * 512u);
        // Texel (20, 40) lies in column 1, row 2 of the blocks and gets 33. The index is cut to 8
        // bits, so rows from 256 on repeat the upper half.
        for (std::uint32_t y = 0; y < 512; ++y)
            for (std::uint32_t x = 0; x < 256; ++x) s.pixels[y * 256 + x] = window_skin_texel(x, y);
        return s;
    };
    const std::vector<std::pair<std::string, std::vector<std::string>>> layout = {
        {"xwindow", {"TEX_xwindo00", "TEX_xicon00", "TEX_xwindo01"}},
        {"xwin_bg", {"TEX_xwin_bg0"}},
        {"xasc00", {"TEX_xasc00"}},
        {"xskeybo0", {"TEX_xskeybo0"}},
        {"xdttopen0", {"TEX_xwindo02"}},
    };
    std::vector<NamedMember> members;
    for (const auto& [member, textures] : layout) {
        // An omitted texture leaves its member in the list, with an empty sheet list if it was the
        // only one.
        std::vector<MinimapSheet> sheets;
        for (const std::string& t : textures)
            if (t != omit) sheets.push_back(sheet(t));
        members.emplace_back(member, minimap_sheet_member(sheets));
    }
    return members;
}

}  // namespace ostwend::support
