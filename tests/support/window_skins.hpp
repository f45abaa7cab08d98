#pragma once

// The window-skin members of the synthetic archive: every skin a power-of-two indexed sheet whose 16 x 16
// texel blocks hold their own block index, so a drawn cell shows where it was cut from.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostwend::support {

using NamedMember = std::pair<std::string, std::vector<std::uint8_t>>;

/// The members xwindow (TEX_xwindo00, TEX_xicon00, TEX_xwindo01), xwin_bg, xasc00, xskeybo0 and xdttopen0
/// (TEX_xwindo02), each sheet 256 x 512 texels; the texture named `omit` is left out of its member. With
/// `grey`, every palette entry is a grey, so that only vertex colours can tint what is drawn.
std::vector<NamedMember> window_skin_members(std::string_view omit = {}, bool grey = false);

/// The block index a texel (x, y) of every sheet holds.
constexpr std::uint8_t window_skin_texel(std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint8_t>((y / 16) * 16 + x / 16);
}

}  // namespace ostwend::support
