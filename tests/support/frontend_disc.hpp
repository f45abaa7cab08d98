#pragma once

// The containers of DATA/DATA.BIN the whole front end loads when it is built: the selector's palette beside the
// ASCII sheet, the window sheets, the title, desktop and top-page scenes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

/// "xasc00": the 16-colour palette "CLT_xasc00" of the selector's font, and the sheet "TEX_xasc00" (the window-skin
/// texels, 4-bit, 256 x 256) under its own 16 colours, as the field's numbers find it (object 2, palette 1).
std::vector<std::uint8_t> frontend_selector_member();

/// "xwindow": the 4 x 4 window sheet "TEX_xwindo00" the test release's English delta letters (the renderer's
/// fixture texture's checkerboard under the same two colours), and the 256 x 512 icon and second window sheets
/// "TEX_xicon00" and "TEX_xwindo01" of the window-skin texels.
std::vector<std::uint8_t> frontend_window_member();

/// The members by name (no extension), in the order DATA.BIN stores them: xasc00, xwindow, xskeybo0, xwin_bg
/// (the window-skin background sheet), titleo, xddesk01, xddwal00, xdttopen0 (with the creation screens'
/// animations), xwin_f00, and the
/// first look's portraits xft1e_rd and xpt1e_rd.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> frontend_archive_members();

}  // namespace ostwend::support
