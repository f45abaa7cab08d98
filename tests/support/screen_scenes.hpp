#pragma once

// Scene containers of the front end's 2D screens ("titleo", "xddesk01", "xddwal00", "xdttopen0") built
// record by record: named animations at short frame counts whose instances show flat quad models. Test
// suites serve them from a gzip archive (support/archive_fixture.hpp's scanned_archive).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/wbx_builder.hpp"

namespace ostwend::support {

/// A rigid model of one quad in model units (vertex scale 4096), texture coordinates 0..uv_max (8.8).
struct ScreenQuad {
    std::int16_t x0 = -16, y0 = -16, x1 = 16, y1 = 16;
    std::optional<std::string> texture;  // bound through a material record "MAT_<texture>"
    std::uint16_t model_flags = 0;       // bit 0 asks the title for its light
    std::uint16_t uv_max = 256;
    bool has_quads = true;        // false: its one mesh has no vertices, so the model has no box
    bool material_record = true;  // false: the mesh names a material that has no record
};

/// One instance of a clip: an object placed at a constant position.
struct ScreenPlacement {
    std::uint32_t object = 0;
    std::array<float, 3> position{};
};

class ScreenSceneBuilder {
public:
    explicit ScreenSceneBuilder(std::string member);

    /// The id of the named object, added when missing.
    std::uint32_t object(const std::string& name);
    /// "OBJ_<suffix>" showing the model "MDL_<suffix>" (or `model_name` when given); the OBJ_ id.
    std::uint32_t drawable(const std::string& suffix, const ScreenQuad& quad = {},
                           std::optional<std::string> model_name = std::nullopt);
    /// The clip stored under `name`, `frames` long, with one constant-position track per placement.
    ScreenSceneBuilder& clip(const std::string& name, std::uint32_t frames, bool loops,
                             const std::vector<ScreenPlacement>& placements);
    /// An 8-bit texture with its own 256-entry palette "CLT_<name>" (R | G << 8 | B << 16 | A << 24, 0x80 opaque).
    ScreenSceneBuilder& texture(const std::string& name, std::uint8_t width_log2, std::uint8_t height_log2,
                                const std::vector<std::uint8_t>& indices, const std::vector<std::uint32_t>& palette);
    /// A texture whose palette record is missing.
    ScreenSceneBuilder& texture_without_palette(const std::string& name, std::uint8_t width_log2,
                                                std::uint8_t height_log2);
    std::vector<std::uint8_t> build() const { return b_.build(); }

    WbxBuilder& wbx() { return b_; }

private:
    WbxBuilder b_;
    std::map<std::string, std::uint32_t> ids_;
    std::uint32_t count_ = 0;
};

/// The title container: every animation the title names at 40 frames (the highlights 40, so a 30-frame jump
/// lands inside), icon sources placing "OBJ_dam_ico_*_" at (10 r + 5, 20, -618) for row r. "ANM_xdt_ne09" is
/// left out (an idle backdrop player); without `outro` "ANM_xdt_ou00" is left out too.
std::vector<std::uint8_t> title_screen_member(bool outro = true, std::uint32_t outro_frames = 4);

/// "xddesk01": opening of `opening_frames`, camera, back, a non-looping tunnel of 3 frames, a looping wave,
/// the three plain, selected and logo icons; "ANM_xddrainb" left out (idle).
std::vector<std::uint8_t> desktop_screen_member(std::uint32_t opening_frames = 5);
/// "xddwal00" with "ANM_xddwal00_a".
std::vector<std::uint8_t> wall_screen_member();

/// What a top-page container varies for the failure cases.
struct TopPageSceneSpec {
    bool panel_object = true;  // "MDL_xdtback0" in the name table
    bool screen_model = true;  // "MDL_xdtscr4" drawn by the menu backdrop
    bool panel_quads = true;   // "MDL_xdtback1" has a mesh
    bool rankings = true;      // the three rankings animations
    std::uint8_t second_parchment_height_log2 = 6;
    bool material_record = true;  // the screen model's material record exists
    std::uint32_t intro_frames = 120;
    bool parchments = true;  // the four parchment textures (most of the member's bytes)
    /// Town texture 4 x 4: the left two columns `town_left`, the right two `town_right` (RGBA, 0x80 opaque).
    std::uint32_t town_left = 0x80204060u;
    std::uint32_t town_right = 0x80A08040u;
    /// The screen model's quad: x -100..100 by default, inside the panel's -200..200.
    std::int16_t screen_half_width = 100;
    bool creation = true;  // the creation screens' animations (creation_clips)
    std::uint32_t creation_entry_frames = 3;
    std::string missing_creation_clip;  // one creation animation or information object left out
};

/// The creation screens' animations added to the builder: the class clips "ANM_xdtcsel0".."5" (4 frames, each
/// showing its "OBJ_class_info_..."), the entry, return and name-entry intro clips of `entry_frames` frames (not
/// looping), the looping stages, statics and colours. The named clip or object is left out.
void creation_clips(ScreenSceneBuilder& b, std::uint32_t entry_frames, const std::string& missing = {});

/// "xdttopen0": the page's animations (the intro "ANM_xdttops2" with the title objects and a backdrop, the
/// menu "ANM_xdttop4a" with the panels, the screens and the title, the five rows, camera and rankings) and
/// the textures of the parchment pairs and the town.
std::vector<std::uint8_t> top_page_member(const TopPageSceneSpec& spec = {});

/// "xwin_f00" with the portrait placeholder "TEX_xwin_f00", and the portrait members of the given appearances'
/// texture names (kind "f").
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> creation_portrait_members(
    const std::vector<std::pair<std::string, std::string>>& portraits = {});

}  // namespace ostwend::support
