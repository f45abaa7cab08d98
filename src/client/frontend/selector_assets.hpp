#pragma once

// What the character file selection draws with, loaded once with the front end: the window sheet, the font set
// every front-end text shares, the camera and background players of "xdttopen0", the two cursor trails and the
// panels' fades.

#include "client/creation/creation_avatar.hpp"
#include "desktop/anm.hpp"
#include "desktop/font_text.hpp"
#include "desktop/kanji.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_skins.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace ostwend::data {
class Archive;
class ReleaseData;
struct SceneResource;
}  // namespace ostwend::data

namespace ostwend::client {

inline constexpr std::size_t SELECTOR_PANELS = 5;  // slot window, dialog, Confirm/Cancel, Start/Delete, information

/// A slot's character shown in the file selection: its avatar playing the idle clip, and the appearance code it
/// was built from.
struct SlotPreview {
    CreationAvatar avatar;
    std::array<std::uint8_t, 4> appearance{};
};

struct SelectorScene {
    fieldui::SkinSheets skin;  // the window sheet only
    desktop::FontBundle fonts;
    desktop::NameSubstitution name_substitution;
    desktop::AnmPlayer camera_clip;      // advanced once at load; only its camera is used
    desktop::AnmPlayer background_clip;  // advanced and drawn every step of the screen
    fieldui::CursorTrail confirm_cursor;
    fieldui::CursorTrail choice_cursor;
    std::shared_ptr<const data::Archive> source;
    std::shared_ptr<const data::SceneResource> scene;  // "xdttopen0"
    std::array<std::uint8_t, 3> preview_state{};       // per slot: 0 none, 1 built this step, 2 shown
    std::array<std::optional<SlotPreview>, 3> previews;
    std::uint8_t countdown = 0;                        // seconds before a deletion may be confirmed
    std::array<std::string, 6> class_names;            // display names by class, from the release
    std::array<std::uint8_t, SELECTOR_PANELS> fade{};  // 0..128
};

/// The selector's scene, or the first failure's text: the selector font's (QUIL_01.ELF's identity first), the
/// scene container's, "xdttopen0: missing {animation}", "xwindow::TEX_xwindo00 is missing", the release's class
/// names'.
std::expected<SelectorScene, std::string> load_file_selection_assets(std::shared_ptr<const data::Archive> archive,
                                                                    std::span<const std::uint8_t> executable,
                                                                    const data::ReleaseData& release);

/// Back to the freshly loaded state: fades and preview states 0, both trails cleared, the background from its
/// first frame. The camera keeps its state.
void reset_selector_scene(SelectorScene& scene);

/// A copy of the scene's font set for another holder: the glyph tables are shared, the palette is its own, and
/// a later install into the copy changes only the copy.
desktop::FontBundle shared_font_bundle(const SelectorScene& scene);

}  // namespace ostwend::client
