#pragma once

// The first creation screen: the six classes, each shown by its own animation of "xdttopen0", with a one-line
// description of the highlighted class; confirm chooses it, cancel goes back.

#include "client/creation/creation_assets.hpp"
#include "draw/draw_list.hpp"
#include "input/pad_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace ostwend::data {
class Archive;
class ReleaseData;
}  // namespace ostwend::data

namespace ostwend::client {

enum class ClassSelectionTag : std::uint8_t { Chosen = 0, Cancelled = 1, Pending = 2 };

struct ClassSelectionResult {
    ClassSelectionTag tag = ClassSelectionTag::Pending;
    std::uint64_t class_index = 0;  // with Chosen
    friend bool operator==(const ClassSelectionResult&, const ClassSelectionResult&) = default;
};

struct ClassSelectionScreen {
    ClassSelectionResult result;
    desktop::FontBundle fonts;
    desktop::NameSubstitution name_substitution;
    desktop::AnmPlayer camera_clip;  // advanced once at load; only its camera is used
    desktop::AnmPlayer background_clip;
    desktop::AnmPlayer stage_clip;  // advanced once at load
    std::array<desktop::AnmPlayer, 6> class_clips;
    fieldui::SkinRecord window_skin;
    CreationScene scene;
    std::uint64_t cursor = 0;
    std::uint32_t confirm_mask = 0x20;
    std::array<std::string, 6> descriptions;  // by class, from the release
};

/// The screen, or the first failure's text: the archive's, "xdttopen0: original Lathrim creation asset identity
/// mismatch", the scene reader's, "xdttopen0: missing {animation or object}", "xwindow::TEX_xwindo00 is missing",
/// or the release's (its digest and class descriptions).
std::expected<ClassSelectionScreen, std::string> load_class_selection_screen(std::shared_ptr<const data::Archive> source,
                                                                            desktop::FontBundle fonts,
                                                                            std::uint32_t confirm_mask,
                                                                            const data::ReleaseData& release);

/// Re-armed on the class (above 5: 5), the result pending, the background and every class animation restarted.
void reset_class_selection_screen(ClassSelectionScreen& screen, std::uint64_t class_index);

/// One step: the input (left over right, a moving step never confirms), the animations and the picture.
draw::DrawList class_selection_screen(ClassSelectionScreen& screen, const input::PadFrame& pad);

/// Refuses the class-selection development mode after loading what it shares with the front end.
std::string reject_class_selection_comparison(std::shared_ptr<const data::Archive> source, desktop::FontBundle fonts);

}  // namespace ostwend::client
