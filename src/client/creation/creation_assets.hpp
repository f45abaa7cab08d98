#pragma once

// What the four creation screens load and draw alike: the "xdttopen0" scene (checked against the release's digest
// by the screens that own its identity), its named players, the textures of their skins, and their texts.

#include "client/sound/sound_request.hpp"
#include "desktop/anm.hpp"
#include "desktop/font_text.hpp"
#include "desktop/kanji.hpp"
#include "desktop/scene_view.hpp"
#include "fieldui/cells/window_skins.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::data {
class Archive;
struct SceneResource;
}  // namespace ostwend::data

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

inline constexpr std::string_view CREATION_MEMBER = "xdttopen0";
inline constexpr std::string_view CREATION_CAMERA = "ANM_xdtcame0";
inline constexpr std::string_view CREATION_BACKGROUND = "ANM_xdtbak0a";
inline constexpr std::string_view CREATION_STEADY_STAGE = "ANM_xdtstce1";
inline constexpr std::array<std::uint8_t, 4> CREATION_GREY{128, 128, 128, 128};

inline constexpr std::uint32_t CREATION_SOUND_MOVE = 17;
inline constexpr std::uint32_t CREATION_SOUND_CONFIRM = 18;
inline constexpr std::uint32_t CREATION_SOUND_CANCEL = 19;

/// A system sound effect (kind 2).
constexpr SoundRequest creation_sound(std::uint32_t effect) { return SoundRequest{.kind = 2, .a = effect}; }

using CreationScene = std::shared_ptr<const data::SceneResource>;

/// The scene of "xdttopen0" whose decoded bytes have the SHA-256 `digest`: the archive's error text, "xdttopen0:
/// original Lathrim creation asset identity mismatch", or the scene reader's text.
std::expected<CreationScene, std::string> load_verified_creation_scene(const data::Archive& archive,
                                                                       std::string_view digest);
/// The scene of "xdttopen0" unchecked; the scene reader's text.
std::expected<CreationScene, std::string> load_creation_scene(const data::Archive& archive);

/// A player with the label playing the animation from its first frame; "xdttopen0: missing {animation}".
std::expected<desktop::AnmPlayer, std::string> new_named_anm_player(const CreationScene& scene, std::string_view label,
                                                                    std::string_view animation);

/// The texture as a skin; "{member}::{texture} is missing".
std::expected<fieldui::SkinRecord, std::string> load_creation_skin(const data::Archive& archive, std::string_view member,
                                                                   std::string_view texture);

/// The face portrait of a 4-byte appearance code into `portrait`, or its load's text into `error`; a code that names
/// no portrait leaves both.
void load_code_portrait(const data::Archive& archive, const std::array<std::uint8_t, 4>& code,
                        fieldui::SkinRecord& portrait, std::optional<std::string>& error);

/// What the allocation and name screens share: the creation scene with its camera and stage clips (advanced to
/// their first frame) and background clip, labelled "lathrim-{screen}-camera" and so on, and the window, ASCII and
/// portrait sheets.
struct CreationStage {
    CreationScene scene;
    desktop::AnmPlayer camera_clip;
    desktop::AnmPlayer stage_clip;
    desktop::AnmPlayer background_clip;
    fieldui::SkinRecord window_sheet;
    fieldui::SkinRecord ascii_sheet;
    fieldui::SkinRecord portrait;
};

/// The stage, or the first failure's text: the scene reader's, "xdttopen0: missing {animation}", or
/// "{member}::{texture} is missing" for xwindow, xasc00 and xwin_f00.
std::expected<CreationStage, std::string> load_creation_stage(const data::Archive& archive, std::string_view screen);

/// The width of the text as drawn: 10 per glyph code below 256, 20 per wider one, other entries 0; saturating.
std::int32_t creation_text_width(std::span<const std::uint8_t> text, const desktop::NameSubstitution& names);

/// The encoded text laid out at (x, y) in the layer, scale 1, through an 8,192-byte glyph buffer, clipped to the
/// whole desktop with the vertical factor 6/7.
void draw_creation_text(desktop::Layers& layers, const desktop::FontBundle& fonts,
                        const desktop::NameSubstitution& names, std::span<const std::uint8_t> text, float x, float y,
                        std::int16_t layer, const std::array<std::uint8_t, 4>& colour);
/// The same through the given scissor.
void draw_creation_text(desktop::Layers& layers, const desktop::FontBundle& fonts,
                        const desktop::NameSubstitution& names, std::span<const std::uint8_t> text, float x, float y,
                        std::int16_t layer, const std::array<std::uint8_t, 4>& colour, const desktop::Scissor& scissor);
/// The whole desktop with both factors 1.0.
desktop::Scissor creation_full_scissor();
void draw_creation_text(desktop::Layers& layers, const desktop::FontBundle& fonts,
                        const desktop::NameSubstitution& names, std::string_view text, float x, float y,
                        std::int16_t layer, const std::array<std::uint8_t, 4>& colour);

}  // namespace ostwend::client
